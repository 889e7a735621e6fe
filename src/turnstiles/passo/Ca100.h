#pragma once

#include "turnstiles/MakerLibrary.h"

#include <QByteArray>
#include <QStringList>

namespace turnstiles {

// The PASSO terminals' library as the station calls it, one method per function under its
// name. A terminal number goes as a 16-bit integer, texts as 8-bit characters; a reading
// comes back in a buffer of BufferSize characters. The calls block: they run on the
// MakerLibrary's worker only.
class Ca100
{
public:
    static constexpr int BufferSize = 250; // BufferLeituraPasso

    // The library's functions in the order of MakerLibrary::functions().
    static const QStringList &functionNames();

    explicit Ca100(const MakerLibrary::Functions &functions);

    // 0: open; 2: port not found; 5: port busy; other: another failure.
    int StartCom() const;
    int EndCom() const;
    // The number of terminals, 0 to 255.
    int NTerm() const;
    // Above 0: reading holds the terminal's reading, the text before the buffer's first NUL.
    int ReadFromTerm(int terminal, QByteArray &reading) const;
    int SendToTerm(int terminal, const QByteArray &text) const;
    // Not 0: the communication failed.
    quint8 CommError() const;

private:
    MakerLibrary::Functions m_functions;
};

} // namespace turnstiles
