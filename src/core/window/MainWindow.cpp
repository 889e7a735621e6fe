/*
 * Builds the station's frameless main window. Each control is created at its designed position and
 * font size, then scaled by one LayoutScale taken from the screen, so the layout keeps its
 * proportions on any display. The build runs in a fixed order: title strip, LED banner, background
 * with photo area, status bar, hidden controls, timers. Only then are the message label, PIN box
 * and asterisks handed to ScreenMessage, which the message and PIN methods here forward to. Three
 * timers drive the window: Timer3 for the devices and the banner, TimerHora for the clock,
 * TimerNegado for the collision notice.
 */
#include "core/window/MainWindow.h"

#include "core/Clock.h"
#include "core/window/ConnectionPanel.h"
#include "core/window/DesignColours.h"
#include "core/window/DragLabel.h"
#include "core/window/KeyboardReturn.h"
#include "core/window/LedBanner.h"
#include "core/window/ScreenMessage.h"
#include "core/window/StatusLine.h"
#include "core/Twips.h"
#include "core/window/WindowScale.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <algorithm>

namespace core {

namespace {

const QColor TitleBlue(0x1F, 0x5F, 0xA8);
const QColor Alert(0xC0, 0x10, 0x10);
const QString Family = QStringLiteral("DejaVu Sans");
// lblMensagem and LblAvisoL are both placed in this rectangle, so whichever is shown covers the
// same area.
const QRect MessageArea(twips(960), twips(4125), twips(13485), twips(5610));
constexpr int TitleHeight = 68; // the title strip; the banner follows, then PicFundo at 1725 twips

void paintWith(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    // The widget's own palette is copied and only one role is changed, so the other roles stay as
    // they were.
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
    // A Window colour only shows once the widget fills its own background.
    if (role == QPalette::Window)
        widget->setAutoFillBackground(true);
}

// Makes the window's controls from their designed geometry and font sizes, at the layout scale.
class ControlMaker
{
public:
    explicit ControlMaker(const LayoutScale &scale) : m_scale(scale) {}

    QFont font(qreal points, bool bold = false) const
    {
        QFont f(Family);
        // Font sizes scale like lengths: 9 points at factor 1.2 become 10.8.
        f.setPointSizeF(m_scale.points(points));
        f.setBold(bold);
        return f;
    }

    // Goes through LayoutScale::rect, so controls that meet in the design still meet after
    // scaling.
    void place(QWidget *widget, const QRect &design) const { widget->setGeometry(m_scale.rect(design)); }

    template<class Label = QLabel>
    Label *label(QWidget *parent, const QString &name, const QString &text, const QRect &design, const QFont &labelFont,
                 const QColor &color = DarkGrey) const
    {
        // Created with its parent, so Qt deletes it together with that parent.
        auto *label = new Label(parent);
        label->setText(text);
        label->setObjectName(name);
        place(label, design);
        label->setFont(labelFont);
        // The text colour defaults to DarkGrey; the title strip's labels pass white.
        paintWith(label, QPalette::WindowText, color);
        return label;
    }

    QFrame *panel(QWidget *parent, const QString &name, const QRect &design, const QColor &background) const
    {
        auto *panel = new QFrame(parent);
        panel->setObjectName(name);
        place(panel, design);
        paintWith(panel, QPalette::Window, background);
        return panel;
    }

private:
    LayoutScale m_scale;
};

QPixmap roundMark(const QColor &color, int size)
{
    QPixmap mark(size, size);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    // Inset by one pixel so the antialiased edge is not cut off at the pixmap border.
    painter.drawEllipse(mark.rect().adjusted(1, 1, -1, -1));
    return mark;
}

enum class Glyph { Minimise, Close };

// The title strip's minimise and close marks, drawn white so they stand out on its blue.
QIcon titleGlyph(Glyph glyph, int size)
{
    QPixmap mark(size, size);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the icon and at least 2 pixels: a 20-pixel icon gets 2.5.
    painter.setPen(QPen(Qt::white, std::max(2.0, size / 8.0), Qt::SolidLine, Qt::RoundCap));
    // Strokes run from 22% to 78% of the icon each way, e.g. 4.4 to 15.6 at 20 pixels.
    const qreal low = size * 0.22;
    const qreal high = size - low;
    if (glyph == Glyph::Minimise) {
        painter.drawLine(QPointF(low, high), QPointF(high, high));
    } else {
        painter.drawLine(QPointF(low, low), QPointF(high, high));
        painter.drawLine(QPointF(high, low), QPointF(low, high));
    }
    return QIcon(mark);
}

QString nameOf(Screen::Label which)
{
    // Gives each status label its object name; a value outside the switch gets an empty name.
    switch (which) {
    case Screen::Label::InfoExtra:
        return QStringLiteral("LblInfoExtra");
    case Screen::Label::Tempo:
        return QStringLiteral("LblTempo");
    case Screen::Label::Leitor:
        return QStringLiteral("LblLeitor");
    case Screen::Label::Flag:
        return QStringLiteral("lblFlag");
    case Screen::Label::Tpo:
        return QStringLiteral("LblTpo");
    case Screen::Label::IP:
        return QStringLiteral("LblIP");
    case Screen::Label::Sockets:
        return QStringLiteral("lblSockets");
    }
    return {};
}

QRect availableArea(const QWidget *parent)
{
    // Without a parent the primary screen is used. With no screen at all an invalid rectangle
    // comes back, and the constructor then skips centring.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

// Measures the available area on the parent's screen and hands it to the main constructor.
MainWindow::MainWindow(QWidget *parent) : MainWindow(availableArea(parent), parent)
{
}

MainWindow::MainWindow(const QRect &available, QWidget *parent)
    : QWidget(parent)
    , m_scale(stationScale(available))
{
    setObjectName(QStringLiteral("formPrincipal"));
    setWindowTitle(QStringLiteral("Controle de acesso"));
    // Without a window frame, the title strip with its drag strip and buttons does the frame's
    // work.
    setWindowFlag(Qt::FramelessWindowHint);
    // A kiosk's window is often not the active one (no window manager gives it the focus): its
    // tool tips, the whole status lines among them, show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // A 9-point font at layout scale is the default for every child that sets no font of its own.
    setFont(ControlMaker(m_scale).font(9));
    paintWith(this, QPalette::Window, Qt::white);
    // Fixed at the scaled design size; a factor of 1.2 makes every designed length 20% larger.
    setFixedSize(m_scale.size(QSize(DesignWidth, DesignHeight)));
    // With a valid area the window is centred in it; otherwise it stays where Qt placed it.
    if (available.isValid()) {
        QRect placed = rect();
        placed.moveCenter(available.center());
        move(placed.topLeft());
    }

    // Later builders use controls made earlier: buildTimers uses the banner, and ScreenMessage
    // below needs the message label, asterisks and PIN box. Siblings made later also stack above
    // earlier ones, so PicEmCad covers the background.
    buildTitleStrip();
    buildBanner();
    buildBackground();
    buildStatusBar();
    buildHiddenControls();
    buildTimers();

    // Made only after every control it is given exists.
    m_message = new ScreenMessage(m_messageLabel, m_pinBox, m_asterisks, m_scale, this);
    // Fills the clock and date at once instead of after the first second.
    TimerHora_Timer();
    // The PIN box has the keyboard from the start.
    m_pinBox->setFocus();
    // Its constructor parents it to this window, so it lives as long as the window.
    new KeyboardReturn(*this, *m_pinBox);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTitleStrip()
{
    const ControlMaker make(m_scale);
    QFrame *strip = make.panel(this, QStringLiteral("PicTitulo"), QRect(0, 0, DesignWidth, TitleHeight), TitleBlue);
    const QFont status = make.font(9, true);
    // LblTempo holds up to three lines: the person, the time and a check-in note.
    for (auto [which, design] :
         {std::pair{Label::InfoExtra, QRect(10, 2, 600, 18)}, std::pair{Label::Tempo, QRect(10, 20, 600, 47)}}) {
        // These two labels are StatusLines and go in both maps: setLabel and label use their full
        // text, while statusLabel still returns them as plain QLabels.
        auto *line = make.label<StatusLine>(strip, nameOf(which), {}, design, status, Qt::white);
        m_statusLines.insert(which, line);
        m_statusLabels.insert(which, line);
    }
    for (auto [which, design] :
         {std::pair{Label::IP, QRect(620, 4, 150, 18)}, std::pair{Label::Tpo, QRect(620, 23, 150, 18)}})
        m_statusLabels.insert(which, make.label(strip, nameOf(which), {}, design, status, Qt::white));
    QLabel *tempo = m_statusLabels.value(Label::Tempo);
    tempo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At small sizes the accents of capitals ("FÁBIO") rise above the font's ascent: the first
    // line gets room for them, or the label's top edge cuts them off.
    const QFontMetrics metrics(status);
    // How far the accented capitals rise above the ascent. The tight box's top is negative above
    // the baseline, so a top of -14 with an ascent of 12 gives a 2-pixel top margin; zero or less
    // adds none.
    const int accentsAbove = -metrics.tightBoundingRect(QStringLiteral("ÁÉÍÓÚÂÊÔÃÕ")).top() - metrics.ascent();
    tempo->setContentsMargins(0, std::max(0, accentsAbove), 0, 0);
    // lblFlag starts out showing "N".
    m_statusLabels.insert(Label::Flag, make.label(strip, nameOf(Label::Flag), QStringLiteral("N"),
                                                  QRect(780, 4, 40, 18), status, Qt::white));
    m_statusLabels.insert(Label::Sockets,
                          make.label(strip, nameOf(Label::Sockets), {}, QRect(820, 4, 110, 18), status, Qt::white));
    // TpoApaga is kept only as a member and is not in the label maps, so setLabel cannot reach it.
    m_tpoApaga = make.label(strip, QStringLiteral("TpoApaga"), {}, QRect(780, 23, 150, 18), status, Qt::white);

    auto *fecha = new QToolBar(strip);
    fecha->setObjectName(QStringLiteral("Fecha"));
    fecha->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Icons are 20 design pixels, scaled; the drawn minimise and close marks use the same height.
    const QSize iconSize = m_scale.size(QSize(20, 20));
    fecha->setIconSize(iconSize);
    // White labels on the blue strip: hovering lightens the strip under a button rather than
    // whitening it, and a disabled button fades.
    fecha->setStyleSheet(QStringLiteral("QToolBar#Fecha { background: transparent; border: none; }"
                                        "QToolBar#Fecha QToolButton { color: white; background: transparent;"
                                        " border: none; border-radius: %1px; padding: 0px; }"
                                        "QToolBar#Fecha QToolButton:hover { background: rgba(255, 255, 255, 60); }"
                                        "QToolBar#Fecha QToolButton:pressed { background: rgba(0, 0, 0, 60); }"
                                        "QToolBar#Fecha QToolButton:disabled { color: rgba(255, 255, 255, 100); }")
                             .arg(std::max(2, m_scale.length(4))));
    struct Button
    {
        QString caption;
        QString tip;
        QIcon icon;
        bool enabled;
    };
    // Uses the current style's standard icons, so their look follows the platform style.
    const auto standard = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    // Order matters. Each button signals its index plus one, so Liberar acesso is 1 and Fechar is
    // 6. Liberar acesso and Att digitais start disabled.
    const QList<Button> buttons = {
        {QStringLiteral("Liberar acesso"), {}, standard(QStyle::SP_DialogOkButton), false},
        {QStringLiteral("Salva pos"), QStringLiteral("Salvar a posição na tela"), standard(QStyle::SP_DialogSaveButton),
         true},
        {QStringLiteral("Att digitais"), QStringLiteral("Atualizar as digitais em memória"),
         standard(QStyle::SP_BrowserReload), false},
        {{}, QStringLiteral("Mostrar as portas seriais deste computador"), standard(QStyle::SP_ComputerIcon), true},
        {{}, QStringLiteral("Minimizar"), titleGlyph(Glyph::Minimise, iconSize.height()), true},
        {{}, QStringLiteral("Fechar"), titleGlyph(Glyph::Close, iconSize.height()), true},
    };
    for (int i = 0; i < buttons.size(); ++i) {
        const Button &button = buttons.at(i);
        QAction *action = fecha->addAction(button.icon, button.caption);
        // A button without a caption shows its tip; a captioned button without a tip uses its
        // caption as the tip.
        action->setToolTip(button.tip.isEmpty() ? button.caption : button.tip);
        action->setEnabled(button.enabled);
        // The number is captured by value for each action, so each button emits its own position.
        connect(action, &QAction::triggered, this, [this, number = i + 1] { emit fechaButtonClicked(number); });
        m_fechaButtons.append(action);
    }
    // Sized to its buttons before being placed flush right, 4 scaled pixels from the edge and
    // centred vertically.
    fecha->adjustSize();
    fecha->move(strip->width() - fecha->width() - m_scale.length(4), (strip->height() - fecha->height()) / 2);

    // Covers the strip up to the toolbar's left edge, so it must come after the toolbar is placed.
    // Made last, it lies over the status labels, and DragLabel passes their tool tips through.
    auto *move = new DragLabel(strip);
    move->setObjectName(QStringLiteral("LblMove"));
    move->setGeometry(0, 0, fecha->x(), strip->height());
}

void MainWindow::buildBanner()
{
    const ControlMaker make(m_scale);
    // The dark frame sits directly below the title strip.
    QFrame *frame = make.panel(this, QStringLiteral("PicLetreiro"), QRect(0, TitleHeight, DesignWidth, 46),
                               QColor(0x20, 0x20, 0x20));
    m_banner = new LedBanner(frame);
    // The banner's size is its bitmap times the scale, so the scale must be set before the banner
    // is centred.
    m_banner->setScale(m_scale);
    // Centred in the frame; a banner wider than the frame gets a negative x and is cut equally on
    // both sides.
    m_banner->move((frame->width() - m_banner->width()) / 2, (frame->height() - m_banner->height()) / 2);
}

void MainWindow::buildBackground()
{
    const ControlMaker make(m_scale);
    // PicFundo starts 1725 twips down. Its children use design coordinates relative to it and move
    // with it.
    m_picFundo = make.panel(this, QStringLiteral("PicFundo"), QRect(0, twips(1725), DesignWidth, 745), Qt::white);
    QFrame *background = m_picFundo;

    m_clock = make.label(background, QStringLiteral("lblHora"), QStringLiteral("00:00"), QRect(64, 0, 899, 190),
                         make.font(120, true));
    m_clock->setAlignment(Qt::AlignCenter);
    m_date = make.label(background, QStringLiteral("lblData"), QStringLiteral("00-00-0000"), QRect(64, 192, 899, 34),
                        make.font(14.25, true));
    m_date->setAlignment(Qt::AlignCenter);
    m_staffOnly =
        make.label(background, QStringLiteral("LblApenasUsuarios"), QStringLiteral("{ACESSO APENAS PARA USUÁRIOS}"),
                   QRect(64, 228, 626, 34), make.font(16, true), Alert);
    m_staffOnly->setAlignment(Qt::AlignCenter);
    // The staff-only notice and the birthday line share the row below the date and both start
    // hidden.
    m_staffOnly->hide();
    m_birthday = make.label(background, QStringLiteral("PicAniversario"), QStringLiteral("FELIZ ANIVERSÁRIO!"),
                            QRect(700, 228, 263, 34), make.font(14, true), QColor(0xD0, 0x40, 0x90));
    m_birthday->setAlignment(Qt::AlignCenter);
    m_birthday->hide();

    m_border = make.label(background, QStringLiteral("LblBorda"), {}, QRect(52, 265, 923, 394), make.font(9));
    // Border width and corner radius scale too; the width is never less than one pixel.
    m_border->setStyleSheet(QStringLiteral("#LblBorda { border: %1px solid #C8C8C8; border-radius: %2px; }")
                                .arg(std::max(1, m_scale.length(2)))
                                .arg(m_scale.length(14)));

    m_messageLabel = make.label(background, QStringLiteral("lblMensagem"), {}, MessageArea, make.font(36, true));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    // Starts hidden; mensagem() and hideMensagem() act on this label directly.
    m_messageLabel->hide();

    m_readerWarning = make.label(background, QStringLiteral("LblAvisoL"),
                                 QStringLiteral("COLOQUE SUA DIGITAL NO LEITOR DE CADASTRO PARA CONFIGURAR"),
                                 MessageArea, make.font(28, true), Alert);
    m_readerWarning->setAlignment(Qt::AlignCenter);
    m_readerWarning->setWordWrap(true);
    m_readerWarning->hide();

    // Six asterisks side by side, each 150 design pixels wide, matching the PIN box's
    // six-character limit.
    for (int i = 0; i < 6; ++i) {
        QLabel *asterisk = make.label(background, QStringLiteral("picAsterisco(%1)").arg(i), QStringLiteral("*"),
                                      QRect(64 + i * 150, 400, 150, 260), make.font(140.25, true));
        asterisk->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        asterisk->hide();
        m_asterisks.append(asterisk);
    }

    // The photo area is built inside the background, so it keeps the background's stacking and
    // offset.
    buildPhotoArea(background);

    // The three bottom panels each hold one text label and start hidden.
    m_gympassPanel =
        make.panel(background, QStringLiteral("PicGymPass"), QRect(64, 672, 290, 60), QColor(0xFF, 0xE0, 0xE6));
    m_gympassNumber =
        make.label(m_gympassPanel, QStringLiteral("LblPassNumber"), {}, QRect(8, 8, 274, 44), make.font(16, true));
    m_gympassPanel->hide();
    m_totalpassPanel =
        make.panel(background, QStringLiteral("PicTotalPass"), QRect(364, 672, 290, 60), QColor(0xE0, 0xF0, 0xFF));
    m_totalpassNumber =
        make.label(m_totalpassPanel, QStringLiteral("LblTotalNumber"), {}, QRect(8, 8, 274, 44), make.font(16, true));
    m_totalpassPanel->hide();
    m_intelbrasPanel =
        make.panel(background, QStringLiteral("PicIntelbras"), QRect(664, 672, 300, 60), QColor(0xEE, 0xEE, 0xEE));
    m_intelbrasStatus =
        make.label(m_intelbrasPanel, QStringLiteral("LblStatusIntelbras"),
                   QStringLiteral("Iniciando conexão com a catraca"), QRect(8, 8, 284, 44), make.font(10, true));
    m_intelbrasStatus->setWordWrap(true);
    m_intelbrasPanel->hide();
    // Where the TotalPass progress shows, which lasts only while a check-in is validated.
    m_toletusPanel = new ConnectionPanel(QStringLiteral("Toletus"), make.font(8), background);
    // It shares PicTotalPass's place and is 10 design pixels taller.
    make.place(m_toletusPanel, QRect(364, 672, 290, 70));
}

void MainWindow::buildPhotoArea(QWidget *background)
{
    const ControlMaker make(m_scale);
    m_photoFrame =
        make.panel(background, QStringLiteral("ImgFundo"), QRect(1010, 10, 400, 440), QColor(0xF2, 0xF2, 0xF2));
    m_photo = new QLabel(m_photoFrame);
    m_photo->setObjectName(QStringLiteral("Img"));
    make.place(m_photo, QRect(8, 8, 384, 424));
    // The photo is stretched to fill the label, whatever its size.
    m_photo->setScaledContents(true);
    m_miniPhoto = make.label(background, QStringLiteral("ImgMini"), {}, QRect(1010, 10, 64, 64), make.font(9));
    // A standard file icon at the label's scaled size stands in until a photo is set.
    m_miniPhoto->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(m_miniPhoto->size()));
    m_miniPhoto->hide();
    m_waiting = make.label(background, QStringLiteral("LblAguarde"), QStringLiteral("AGUARDE..."),
                           QRect(1010, 200, 400, 60), make.font(24, true));
    m_waiting->setAlignment(Qt::AlignCenter);
    m_waiting->hide();
    m_terminalFinger = new QLabel(background);
    m_terminalFinger->setObjectName(QStringLiteral("PictureBioControlID"));
    make.place(m_terminalFinger, QRect(1080, 70, 260, 320));
    // Painted with the palette's Base colour; paintWith also turns on background filling.
    paintWith(m_terminalFinger, QPalette::Window, palette().color(QPalette::Base));
    m_terminalFinger->hide();

    m_score = make.label(background, QStringLiteral("LblScore"), {}, QRect(1010, 455, 230, 22), make.font(10, true));
    // Room for the threshold and the rotation: "RIG: 60, 180º".
    m_rig = make.label(background, QStringLiteral("LblRig"), QStringLiteral("RIG :"), QRect(1240, 455, 170, 22),
                       make.font(10, true));
    m_rig->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_negada = make.label(background, QStringLiteral("LblNegada"), QStringLiteral("COLISÃO BLOQUEADA"),
                          QRect(1010, 480, 400, 28), make.font(12, true));
    m_negada->setAlignment(Qt::AlignCenter);
    m_negada->hide();

    m_facePanel =
        make.panel(background, QStringLiteral("Picture3"), QRect(1010, 512, 400, 56), QColor(0xEE, 0xEE, 0xEE));
    m_faceToolbar = new QToolBar(m_facePanel);
    m_faceToolbar->setObjectName(QStringLiteral("ToolbarVs1"));
    m_faceToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const QString &caption : {QStringLiteral("Cadastrar face"), QStringLiteral("Excluir face")}) {
        QAction *action = m_faceToolbar->addAction(caption);
        // Numbers come from the list size at creation: Cadastrar face is 1 and Excluir face 2.
        connect(action, &QAction::triggered, this,
                [this, number = int(m_faceButtons.size()) + 1] { emit faceButtonClicked(number); });
        m_faceButtons.append(action);
    }
    // Excluir face starts disabled.
    m_faceButtons.at(1)->setEnabled(false);
    m_faceToolbar->adjustSize();
    // Placed 8 scaled pixels from the panel's left and centred vertically.
    m_faceToolbar->move(m_scale.length(8), (m_facePanel->height() - m_faceToolbar->height()) / 2);
    m_facePanel->hide();

    m_rich1 = new LogBox(background);
    m_rich2 = new LogBox(background);
    m_rich1->setObjectName(QStringLiteral("Rich1"));
    m_rich2->setObjectName(QStringLiteral("Rich2"));
    make.place(m_rich1, QRect(1010, 575, 195, 165));
    make.place(m_rich2, QRect(1215, 575, 195, 165));
    for (LogBox *log : {m_rich1, m_rich2}) {
        // The log boxes take no focus, so clicking them never takes the keyboard from the PIN box.
        log->setFocusPolicy(Qt::NoFocus);
        log->setFont(make.font(7));
        // They start hidden and are shown or hidden together by setLogBoxesVisible.
        log->hide();
    }
}

void MainWindow::buildStatusBar()
{
    const ControlMaker make(m_scale);
    QFrame *bar =
        make.panel(this, QStringLiteral("PicStatus"), QRect(0, 860, DesignWidth, 40), QColor(0xEE, 0xEE, 0xEE));
    const QFont status = make.font(9, true);
    // Leitor goes in m_statusLabels only, so setLabel gives it plain text.
    m_statusLabels.insert(Label::Leitor, make.label(bar, nameOf(Label::Leitor), QStringLiteral("SENSOR"),
                                                    QRect(10, 10, 200, 20), status));
    m_gympassStatus = make.label(bar, QStringLiteral("LblGymPass"), {}, QRect(220, 2, 540, 18), status);
    m_totalpassStatus = make.label(bar, QStringLiteral("LblTotalPass"), {}, QRect(220, 20, 540, 18), status);
    m_checkin = make.label(bar, QStringLiteral("LblCheckin"), {}, QRect(770, 10, 180, 20), status);
    m_checkin->setCursor(Qt::PointingHandCursor);
    m_lineLogic = make.label(bar, QStringLiteral("LblLogica"), QStringLiteral("LÓGICA INVERTIDA"),
                             QRect(960, 10, 160, 20), status, Alert);
    m_lineLogic->hide();
    for (int i = 0; i < SensorLabelCount; ++i) {
        // Sensor labels sit 40 design pixels apart from x 1130 and start hidden.
        QLabel *sensor =
            make.label(bar, QStringLiteral("LblSensor(%1)").arg(i), {}, QRect(1130 + i * 40, 10, 36, 20), status);
        sensor->hide();
        m_sensors.append(sensor);
    }
    m_pulse = make.label(bar, QStringLiteral("PulsoON"), {}, QRect(1300, 10, 20, 20), status);
    // The pulse mark is a green dot drawn at the label's scaled width.
    m_pulse->setPixmap(roundMark(QColor(0x20, 0xB0, 0x40), m_pulse->width()));
    m_pulse->hide();
}

void MainWindow::buildHiddenControls()
{
    const ControlMaker make(m_scale);
    // A white cover made after the background, so when shown it lies above it.
    m_enrolmentCover = make.panel(this, QStringLiteral("PicEmCad"), QRect(twips(15), twips(15), 600, 300), Qt::white);
    m_enrolmentCover->hide();

    m_pinBox = new QLineEdit(this);
    m_pinBox->setObjectName(QStringLiteral("txtSenha"));
    m_pinBox->setMaxLength(6);
    m_pinBox->setEchoMode(QLineEdit::Password);
    // Placed far left of the window so it is never seen. Unlike a hidden widget, it can still hold
    // the keyboard focus.
    make.place(m_pinBox, QRect(twips(-8000), 0, 100, 24));

    auto *ddeText = new QLineEdit(QStringLiteral("EnviaMSG"), this);
    ddeText->setObjectName(QStringLiteral("TxtEnvia"));
    ddeText->hide();
    QList<QPushButton *> buttons;
    for (const auto &[name, caption] : {std::pair{QStringLiteral("Command1"), QStringLiteral("Iniciar")},
                                        std::pair{QStringLiteral("CmdStart"), QStringLiteral("Start")},
                                        std::pair{QStringLiteral("CmdStop"), QStringLiteral("Stop")}}) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(name);
        // These buttons are owned by the window and stay hidden.
        button->hide();
        buttons.append(button);
    }
    // Only Command1 keeps a pointer; the other buttons are reachable only as children of the
    // window.
    m_command1 = buttons.constFirst();
}

void MainWindow::buildTimers()
{
    // The banner step checks isOn at every tick, so switching the banner off stops drawing without
    // touching the timer.
    m_deviceTick.setBannerStep([this] {
        if (m_banner->isOn())
            m_banner->DrawNeon();
    });
    m_deviceTickTimer.setObjectName(QStringLiteral("Timer3"));
    // Every 200 ms: socket marks, the banner step, then polls.
    m_deviceTickTimer.setInterval(200);
    connect(&m_deviceTickTimer, &QTimer::timeout, this, &MainWindow::Timer3_Timer);
    m_deviceTickTimer.start();

    m_clockTimer.setObjectName(QStringLiteral("TimerHora"));
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainWindow::TimerHora_Timer);
    m_clockTimer.start();

    m_collisionNoticeTimer.setObjectName(QStringLiteral("TimerNegado"));
    m_collisionNoticeTimer.setInterval(500);
    connect(&m_collisionNoticeTimer, &QTimer::timeout, this, &MainWindow::TimerNegado_Timer);
    // Started here, it hides LblNegada on its first timeout and stops itself; showLblNegada starts
    // it again.
    m_collisionNoticeTimer.start();
}

void MainWindow::MostraMensagem(const QString &text, const QString &style, bool noDevice, bool keepPin)
{
    m_message->MostraMensagem(text, style, noDevice, keepPin);
}

QString MainWindow::mensagem() const
{
    return m_messageLabel->text();
}

void MainWindow::hideMensagem()
{
    // Hides the label directly, without going through ScreenMessage.
    m_messageLabel->hide();
}

void MainWindow::setHoraMensagem(int secondsOfDay)
{
    m_message->setHoraMensagem(secondsOfDay);
}

QLabel *MainWindow::statusLabel(Label which) const
{
    // Returns nullptr for a label that is not in the map.
    return m_statusLabels.value(which);
}

void MainWindow::setLabel(Label which, const QString &text)
{
    // InfoExtra and Tempo are StatusLines and take the full text; every other label takes plain
    // setText.
    if (StatusLine *line = m_statusLines.value(which))
        line->setFullText(text);
    else
        statusLabel(which)->setText(text);
}

QString MainWindow::label(Label which) const
{
    const StatusLine *line = m_statusLines.value(which);
    // The getter mirrors setLabel: full text for StatusLines, shown text otherwise.
    return line ? line->fullText() : statusLabel(which)->text();
}

QString MainWindow::pin() const
{
    return m_pinBox->text();
}

void MainWindow::setPin(const QString &text)
{
    m_pinBox->setText(text);
}

void MainWindow::holdPin(bool held)
{
    m_message->holdPin(held);
}

void MainWindow::clearPin()
{
    m_message->clearPin();
}

bool MainWindow::logBoxesVisible() const
{
    // Both boxes are shown and hidden together, so the first one's state stands for both. isHidden
    // keeps the answer right while the window itself is not shown.
    return !m_rich1->isHidden();
}

void MainWindow::setLogBoxesVisible(bool visible)
{
    m_rich1->setVisible(visible);
    m_rich2->setVisible(visible);
}

void MainWindow::addLogLine(int box, const QString &line)
{
    rich(box)->prepend(line);
}

void MainWindow::setMessageForwarder(MessageForwarder *forwarder)
{
    m_message->setForwarder(forwarder);
}

void MainWindow::showLblNegada()
{
    m_negada->show();
    // Restarting the 500 ms timer gives the notice a full half second from this call.
    m_collisionNoticeTimer.start();
}

QString MainWindow::dataPorExtenso(const QDate &date)
{
    // Monday comes first, matching QDate::dayOfWeek's 1 to 7.
    static const QStringList weekdays = {QStringLiteral("Segunda-feira"), QStringLiteral("Terça-feira"),
                                         QStringLiteral("Quarta-feira"),  QStringLiteral("Quinta-feira"),
                                         QStringLiteral("Sexta-feira"),   QStringLiteral("Sábado"),
                                         QStringLiteral("Domingo")};
    static const QStringList months = {
        QStringLiteral("JANEIRO"), QStringLiteral("FEVEREIRO"), QStringLiteral("MARÇO"),
        QStringLiteral("ABRIL"),   QStringLiteral("MAIO"),      QStringLiteral("JUNHO"),
        QStringLiteral("JULHO"),   QStringLiteral("AGOSTO"),    QStringLiteral("SETEMBRO"),
        QStringLiteral("OUTUBRO"), QStringLiteral("NOVEMBRO"),  QStringLiteral("DEZEMBRO")};
    // Everything is upper-cased, the weekday included: a Tuesday, day 5 of month 3 reads
    // "TERÇA-FEIRA, 5 DE MARÇO DE" followed by the year.
    return QStringLiteral("%1, %2 de %3 DE %4")
        .arg(weekdays.at(date.dayOfWeek() - 1), QString::number(date.day()), months.at(date.month() - 1),
             QString::number(date.year()))
        .toUpper();
}

void MainWindow::TimerHora_Timer()
{
    const QDateTime now = Clock::now();
    // Hours and minutes on the 24-hour clock; the seconds are not shown.
    m_clock->setText(now.toString(QStringLiteral("HH:mm")));
    m_date->setText(dataPorExtenso(now.date()));
}

void MainWindow::TimerNegado_Timer()
{
    m_negada->hide();
    // Stopping here means each show of the notice gets a single timeout.
    m_collisionNoticeTimer.stop();
}

void MainWindow::Timer3_Timer()
{
    // Runs the device steps and the banner step in DeviceTick's fixed order.
    m_deviceTick.Timer3_Timer();
}

} // namespace core
