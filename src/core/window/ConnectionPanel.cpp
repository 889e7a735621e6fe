/*
 * A per-family status frame that stays hidden until something is reported. showAttempt numbers the
 * attempt, shows a reload icon and paints the header for connecting; showFailure repaints the
 * header, hides the icon and shows the details; showConnected hides the whole panel. The getters
 * read their state back from the widgets, so no separate copy of text, colour or attempt state
 * exists.
 */
#include "core/window/ConnectionPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace core {

namespace {

// Object names built from the family keep the labels of several panels apart, for example
// "LblConta" followed by the family.
QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

void paint(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    // Copies the palette, changes one role and sets it back, because a widget's palette cannot be
    // edited in place.
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

ConnectionPanel::ConnectionPanel(const QString &family, const QFont &font, QWidget *parent)
    : QFrame(parent)
    , m_header(new QFrame(this))
    , m_connecting(namedLabel(QStringLiteral("PicConectanto") + family, {}, m_header))
    , m_count(namedLabel(QStringLiteral("LblConta") + family, QStringLiteral("#0"), m_header))
    , m_details(
          namedLabel(QStringLiteral("LblDados") + family, QStringLiteral("Iniciando conexão com a catraca"), this))
    , m_status(namedLabel(QStringLiteral("LblStat") + family, {}, this))
{
    setObjectName(QStringLiteral("Pic") + family);
    setFont(font);
    // autoFillBackground is needed for the Window colour to be painted on the frame; the header
    // sets it for the same reason.
    setAutoFillBackground(true);
    paint(this, QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
    m_header->setObjectName(QStringLiteral("PicFundo") + family);
    m_header->setAutoFillBackground(true);
    paintHeader(Connecting);

    QLabel *title = namedLabel(QStringLiteral("LblTitulo") + family, family, m_header);
    QFont bold = font;
    bold.setBold(true);
    title->setFont(bold);
    for (QLabel *onHeader : {title, m_count})
        paint(onHeader, QPalette::WindowText, Qt::white);
    const int iconSize = title->fontMetrics().height();
    m_connecting->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(iconSize, iconSize));
    m_connecting->hide();

    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(4, 1, 4, 1);
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addWidget(m_connecting);
    headerLayout->addWidget(m_count);

    for (QLabel *line : {m_details, m_status})
        line->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(1);
    layout->addWidget(m_header);
    layout->addWidget(m_details);
    layout->addWidget(m_status);
    layout->addStretch();
    // Starts hidden; the first showAttempt or showFailure reveals it.
    hide();
}

void ConnectionPanel::showAttempt(quint32 attempt, const QString &status)
{
    m_count->setText(QStringLiteral("#%1").arg(attempt));
    m_status->setText(status);
    paintHeader(Connecting);
    // showConnected leaves this icon shown, so attemptRunning stays true after a connection until
    // a failure hides the icon.
    m_connecting->show();
    show();
}

void ConnectionPanel::showConnected()
{
    hide();
}

void ConnectionPanel::showFailure(const QString &details, const QString &status)
{
    paintHeader(Failed);
    m_connecting->hide();
    m_details->setText(details);
    m_status->setText(status);
    show();
}

QColor ConnectionPanel::headerColour() const
{
    return m_header->palette().color(QPalette::Window);
}

bool ConnectionPanel::attemptRunning() const
{
    // isHidden reflects the icon's own show and hide calls, not the panel's, so this still answers
    // while the panel itself is hidden.
    return !m_connecting->isHidden();
}

QString ConnectionPanel::count() const
{
    return m_count->text();
}

QString ConnectionPanel::details() const
{
    return m_details->text();
}

QString ConnectionPanel::status() const
{
    return m_status->text();
}

void ConnectionPanel::paintHeader(const QColor &colour)
{
    paint(m_header, QPalette::Window, colour);
}

} // namespace core
