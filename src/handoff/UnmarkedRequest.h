#pragma once

#include <QString>

#include <optional>

namespace handoff {

// A mailbox's request that could not be marked as taken (its store cannot be written): it was
// taken once, and the same text left in the mailbox is not taken again. Any other text read
// there (another request, or the mailbox emptied) ends that.
class UnmarkedRequest
{
public:
    // Whether text is the request already taken; reading another text forgets it.
    bool alreadyTaken(const QString &text)
    {
        if (m_text == text)
            return true;
        m_text.reset();
        return false;
    }
    void keep(const QString &text) { m_text = text; }

private:
    std::optional<QString> m_text;
};

} // namespace handoff
