/*
 * Builds the flat drop-down: FlatCombo stacks a FlatList (a QComboBox that paints only its text
 * and filters typed characters) and a painted arrow label inside a frame, placing each from twip
 * rectangles in a Look. Its VB-style properties work on the inner list, and a bad index or text
 * writes one error-log line named after the control. Item loading keeps the selection unless the
 * list is refilled, and width changes relay out the frame and the arrow. ComboFlat and ComboFlat14
 * only supply their Look and a few extra members.
 */
#include "widgets/FlatCombo.h"

#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/Twips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStylePainter>

#include <algorithm>

namespace widgets {

namespace {

// Each coordinate and size is converted separately with core::twips.
QRect fromTwips(const QRect &place)
{
    return QRect(core::twips(place.x()), core::twips(place.y()), core::twips(place.width()),
                 core::twips(place.height()));
}

// The key that types a character: letters by their capital, and the control characters.
int keyFor(int keyAscii)
{
    // ASCII 8, 13 and 27 map to the keys that type them. The Unicode of a capital letter equals
    // Qt's key code, so 'a' becomes Qt::Key_A.
    switch (keyAscii) {
    case 8:
        return Qt::Key_Backspace;
    case 13:
        return Qt::Key_Return;
    case 27:
        return Qt::Key_Escape;
    default:
        return QChar(keyAscii).toUpper().unicode();
    }
}

// The dark down-arrow on the grey of the arrow block, 18 pixels wide.
QPixmap arrowPicture(int height)
{
    QPixmap picture(18, height);
    picture.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&picture);
    // Four rows 8, 6, 4 and 2 pixels wide, starting at x 5 to 8, form a centred triangle; with
    // height 18 the top row is at y 7.
    const int top = (height - 4) / 2;
    for (int row = 0; row < 4; ++row)
        painter.fillRect(5 + row, top + row, 8 - 2 * row, 1, QColor(0x30, 0x30, 0x30));
    return picture;
}

} // namespace

// Combo1: a plain field with the chosen text (its border and arrow button are hidden anyway),
// which hands each typed character to the KeyPress handler before acting on it.
class FlatList : public QComboBox
{
public:
    using QComboBox::QComboBox;

    FlatCombo::KeyPressHandler keyPress;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        // Only the base fill and the label are drawn, so the box shows no frame and no arrow of
        // its own.
        painter.fillRect(rect(), palette().color(QPalette::Base));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Keys without exactly one character (arrows, function keys) bypass the handler.
        if (!keyPress || event->text().size() != 1) {
            QComboBox::keyPressEvent(event);
            return;
        }
        const int typed = event->text().at(0).unicode();
        int keyAscii = typed;
        keyPress(keyAscii);
        // A dropped character never reaches the list.
        if (keyAscii == 0)
            return;
        if (keyAscii == typed) {
            QComboBox::keyPressEvent(event);
            return;
        }
        // A changed character is sent as a new event with the matching key code, and its
        // acceptance is copied back to the original event.
        QKeyEvent changed(event->type(), keyFor(keyAscii), event->modifiers(), QString(QChar(keyAscii)),
                          event->isAutoRepeat());
        QComboBox::keyPressEvent(&changed);
        event->setAccepted(changed.isAccepted());
    }
};

FlatCombo::FlatCombo(const Look &look, QWidget *parent) : QWidget(parent), m_look(look), m_picture1(new QWidget(this))
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // look.control is in twips; the arrow picture's height, by contrast, is in pixels.
    resize(core::twips(look.control.width()), core::twips(look.control.height()));

    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setAutoFillBackground(true);
    if (look.frameInWindowColour)
        m_picture1->setBackgroundRole(QPalette::Base);
    m_picture1->setGeometry(fromTwips(look.frame));

    m_combo1 = new FlatList(m_picture1);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    QFont listFont(QStringLiteral("DejaVu Sans"));
    listFont.setPointSizeF(look.listPoints);
    // Marking every property as resolved keeps the list from inheriting later font changes of the
    // control.
    listFont.setResolveMask(QFont::AllPropertiesResolved); // the control's own font is not the list's
    m_combo1->setFont(listFont);
    m_combo1->setGeometry(fromTwips(look.list));
    // activated fires only on a user's pick; selections set by code emit Click in setListIndex.
    connect(m_combo1, &QComboBox::activated, this, &FlatCombo::Click);
    setFocusProxy(m_combo1);

    m_picDesce = new QLabel(m_picture1);
    m_picDesce->setObjectName(QStringLiteral("PicDesce"));
    m_picDesce->setAutoFillBackground(true);
    QPalette grey = m_picDesce->palette();
    grey.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    m_picDesce->setPalette(grey);
    m_picDesce->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picDesce->setPixmap(arrowPicture(look.arrowPictureHeight));
    m_picDesce->setGeometry(fromTwips(look.arrow));
    // The filter turns clicks on the arrow block into opening the list.
    m_picDesce->installEventFilter(this);
}

void FlatCombo::setListaPtoVirgula(const QString &items)
{
    m_listaPtoVirgula = items;
    CarregaListaPtoVirgula();
}

QString FlatCombo::Text() const
{
    return m_combo1->currentText();
}

void FlatCombo::setText(const QString &text)
{
    // MatchFixedString compares without regard to case.
    const int index = m_combo1->findText(text, Qt::MatchFixedString);
    if (index < 0) {
        logRefusal("Text", core::ErrorNumber::NotInList,
                   QStringLiteral("O texto \"%1\" não é item da lista").arg(text));
        return;
    }
    setListIndex(index);
}

int FlatCombo::ListIndex() const
{
    return m_combo1->currentIndex();
}

void FlatCombo::setListIndex(int index)
{
    if (index < -1) {
        logRefusal("ListIndex", core::ErrorNumber::InvalidPropertyValue,
                   QStringLiteral("Valor de propriedade inválido: %1").arg(index));
        return;
    }
    // Indices past the end are clamped: with 3 items, 7 selects item 2. On an empty list every
    // index clamps to -1, clearing the selection. Click is emitted even when the index did not
    // change.
    m_combo1->setCurrentIndex(std::min(index, ListCount() - 1));
    emit Click();
}

int FlatCombo::ListCount() const
{
    return m_combo1->count();
}

QString FlatCombo::List(int index) const
{
    return isItem(index, "List") ? m_combo1->itemText(index) : QString();
}

int FlatCombo::ItemData(int index) const
{
    return isItem(index, "ItemData") ? m_combo1->itemData(index).toInt() : 0;
}

void FlatCombo::setItemData(int index, int value)
{
    if (isItem(index, "ItemData"))
        m_combo1->setItemData(index, value);
}

void FlatCombo::AddItem(const QString &item)
{
    appendItems({item});
}

void FlatCombo::AddItemEmBlocoPtoVirgula(const QString &items)
{
    // The text is split on every ";", so "a;;b" appends three items, the middle one empty.
    if (!items.isEmpty())
        appendItems(items.split(QLatin1Char(';')));
}

void FlatCombo::Clear()
{
    // ListaPtoVirgula is kept, so the text no longer matches the list.
    m_combo1->clear();
}

QComboBox *FlatCombo::combo1() const
{
    return m_combo1;
}

void FlatCombo::setKeyPressHandler(KeyPressHandler handler)
{
    m_combo1->keyPress = std::move(handler);
}

bool FlatCombo::isItem(int index, const char *property) const
{
    if (index >= 0 && index < ListCount())
        return true;
    logRefusal(property, core::ErrorNumber::InvalidPropertyIndex,
               QStringLiteral("Índice fora da lista: %1").arg(index));
    return false;
}

void FlatCombo::logRefusal(const char *property, int number, const QString &description) const
{
    // The source reads as the control's name and the property, for example "ComboFlat.List".
    core::logError(QLatin1String(m_look.name) + QLatin1Char('.') + QLatin1String(property), description, number);
}

// The layout follows the width only; the height is the control's own.
void FlatCombo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The guard also ends the relayout caused by the resize at the end, which changes only the
    // height.
    if (width() == m_laidOutWidth)
        return;
    m_laidOutWidth = width();
    // Pixels back to twips at 15 per pixel: a width of 314 pixels is 4710 twips.
    const int widthInTwips = width() * 15;
    m_picture1->resize(core::twips(widthInTwips - m_look.frameNarrowing), m_picture1->height());
    m_combo1->resize(width(), m_combo1->height());
    // The arrow block is kept 315 twips in from the right edge.
    m_picDesce->move(core::twips(widthInTwips - 315), m_picDesce->y());
    resize(width(), core::twips(m_look.heightAfterLayout));
}

bool FlatCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_picDesce && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_picDesce->rect().contains(mouse->position().toPoint()))
            openList();
        // Every release on the arrow block is consumed; the list opens only when the left button
        // is let go inside the block, so dragging out cancels.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The list opens only while it is enabled, and takes the focus.
void FlatCombo::openList()
{
    if (!m_combo1->isEnabled())
        return;
    // Focus goes to the list before the popup so that keys reach it while open.
    m_combo1->setFocus(Qt::MouseFocusReason);
    m_combo1->showPopup();
}

// Refills the list from ListaPtoVirgula, empty items included, and leaves nothing selected.
// An empty text keeps the list as it is.
void FlatCombo::CarregaListaPtoVirgula()
{
    if (m_listaPtoVirgula.isEmpty())
        return;
    m_combo1->clear();
    // appendItems restores the index of -1 left by clear, so nothing ends up selected.
    appendItems(m_listaPtoVirgula.split(QLatin1Char(';')));
}

// Qt's list selects the first item put into an empty list; the selection stays as it was.
void FlatCombo::appendItems(const QStringList &items)
{
    // Restoring the index after addItems also keeps -1 when the list was empty.
    const int selected = m_combo1->currentIndex();
    m_combo1->addItems(items);
    m_combo1->setCurrentIndex(selected);
}

ComboFlat::ComboFlat(QWidget *parent)
    : FlatCombo(Look{.name = "ComboFlat",
                     .control = {4710, 300},
                     .frame = {15, 0, 4725, 300},
                     .list = {-30, -30, 4800, 315},
                     .arrow = {4425, 0, 750, 420},
                     .listPoints = 8.25,
                     .arrowPictureHeight = 18,
                     .frameInWindowColour = false,
                     .frameNarrowing = 0,
                     .heightAfterLayout = 300},
                parent)
{
}

void ComboFlat::setList(int index, const QString &text)
{
    if (isItem(index, "List"))
        combo1()->setItemText(index, text);
}

ComboFlat14::ComboFlat14(QWidget *parent)
    : FlatCombo(Look{.name = "ComboFlat14",
                     .control = {4755, 435},
                     .frame = {15, 15, 4755, 405},
                     .list = {-30, -45, 4800, 465},
                     .arrow = {4440, -15, 750, 420},
                     .listPoints = 14.25,
                     .arrowPictureHeight = 30,
                     .frameInWindowColour = true,
                     .frameNarrowing = 60,
                     .heightAfterLayout = 450},
                parent)
{
    // Scrolling the open list also emits Click, and no item is picked by it.
    connect(combo1()->view()->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &FlatCombo::Click);
}

void ComboFlat14::TrocaTextoAtual(const QString &novoTexto)
{
    const int selected = combo1()->currentIndex();
    // Only the text changes; the item's data and its position stay.
    if (selected >= 0)
        combo1()->setItemText(selected, novoTexto);
}

} // namespace widgets
