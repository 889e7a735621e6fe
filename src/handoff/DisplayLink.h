#pragma once

#include <QString>

namespace handoff {

// The link to the member-card display program: a local socket on which the display program
// listens. Each poke is one connection carrying the item name, a line feed and the text in
// Windows-1252; closing the connection ends the text.
class DisplayLink
{
public:
    static inline const QString ServerName = QStringLiteral("Vespralino|Receber");
    // The display program's text box as the member card names it; log lines keep the item
    // the link already has, "TxtRecebe" until the first card.
    static inline const QString CardItem = QStringLiteral("txtRecebe");
    static inline const QString InitialItem = QStringLiteral("TxtRecebe");
    static constexpr int TimeoutMs = 1000;

    explicit DisplayLink(QString serverName = ServerName) : m_serverName(std::move(serverName)) {}

    void setItem(const QString &item) { m_item = item; }

    // Sends text to the current item. False when no display program listens or the text
    // could not be delivered within TimeoutMs.
    bool poke(const QString &text) const;

private:
    QString m_serverName;
    QString m_item = InitialItem;
};

} // namespace handoff
