/*
 * Builds a frameless settings dialog and loads it from the stored settings: a blue title band with
 * a close button and a drag area, then two tolerance lists and two mode check boxes. The
 * constructor's order matters: the band is placed by fixed geometry, the body layout leaves room
 * below it, the size is fixed from the finished layout, and loading comes last, once every control
 * exists. Each control's click handler writes its setting at once, so closing the dialog saves
 * nothing.
 */
#include "checkin/FormCfgAG.h"

#include "core/window/DragLabel.h"
#include "core/settings/SettingKeys.h"
#include "core/window/WindowScale.h"
#include "widgets/FlatCombo.h"
#include "widgets/eCheckFX.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace checkin {

namespace {

constexpr int DialogWidth = 420;
constexpr int TitleHeight = 56;
const QColor TitleBlue(0, 84, 166);
const QString Sim = QStringLiteral("SIM");
// The index a tolerance list opens on when its stored value is not a finite number.
constexpr int DefaultTolerance = 15;

// Sets both WindowText and ButtonText, so the colour shows on labels and on button-like widgets
// alike.
void paintText(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

} // namespace

FormCfgAG::FormCfgAG(QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("FormCfgAG"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Controle de acesso"));
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    buildTitle();
    buildBody();
    // The width matches the band's fixed geometry, and the height comes from the layout, so this
    // must follow buildBody.
    setFixedSize(DialogWidth, sizeHint().height());
    core::scaleWindow(*this, core::stationScale(mainWindow));
    // Runs last: it needs every control built, and its centring uses the width and height fixed
    // above.
    Form_Load(mainWindow);
}

void FormCfgAG::buildTitle()
{
    auto *band = new QFrame(this);
    band->setObjectName(QStringLiteral("PicTitulo"));
    band->setAutoFillBackground(true);
    QPalette blue = band->palette();
    blue.setColor(QPalette::Window, TitleBlue);
    band->setPalette(blue);
    // The band sits outside any layout; buildBody's top margin keeps the body from overlapping it.
    band->setGeometry(0, 0, DialogWidth, TitleHeight);

    auto *title = new QLabel(QStringLiteral("Controle de acesso"), band);
    title->setFont(QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold));
    title->setGeometry(12, 6, DialogWidth - 80, 24);
    auto *line = new QLabel(QStringLiteral("Configurações de check-in e agendamento."), band);
    line->setGeometry(12, 30, DialogWidth - 80, 18);
    paintText(title, Qt::white);
    paintText(line, Qt::white);

    auto *fecha = new QToolBar(band);
    fecha->setObjectName(QStringLiteral("Fecha"));
    QAction *close = fecha->addAction(style()->standardIcon(QStyle::SP_TitleBarCloseButton), {});
    close->setToolTip(QStringLiteral("Fechar"));
    connect(close, &QAction::triggered, this, &QDialog::reject);
    fecha->adjustSize();
    // Right-aligned 4 px from the edge and centred vertically; a 24 px toolbar gets y = (56 - 24)
    // / 2 = 16.
    fecha->move(DialogWidth - fecha->width() - 4, (TitleHeight - fecha->height()) / 2);

    auto *move = new core::DragLabel(band);
    move->setObjectName(QStringLiteral("LblMove"));
    // Spans the band from its left edge up to the toolbar's x, so dragging never covers the close
    // button; it must follow the toolbar's move.
    move->setGeometry(0, 0, fecha->x(), TitleHeight);
}

void FormCfgAG::buildBody()
{
    auto *layout = new QVBoxLayout(this);
    // The top margin of TitleHeight + 8 = 64 px starts the layout below the title band.
    layout->setContentsMargins(12, TitleHeight + 8, 12, 12);
    layout->addWidget(new QLabel(QStringLiteral("As opções abaixo são gravadas automaticamente ao clicar."), this));

    auto *rules = new QGroupBox(QStringLiteral(" Regras de horários "), this);
    auto *grid = new QGridLayout(rules);
    const QStringList captions = {QStringLiteral("Tolerância em minutos antes do horario :"),
                                  QStringLiteral("Tolerância em minutos após horario :")};
    for (int i = 0; i < 2; ++i) {
        grid->addWidget(new QLabel(captions.at(i), rules), i, 0);
        m_comboT.at(i) = new widgets::ComboFlat(rules);
        m_comboT.at(i)->setObjectName(QStringLiteral("ComboT(%1)").arg(i));
        grid->addWidget(m_comboT.at(i), i, 1);
        // i is captured by value, so each list reports its own index to ComboT_Click.
        connect(m_comboT.at(i), &widgets::FlatCombo::Click, this, [this, i] { ComboT_Click(i); });
    }
    layout->addWidget(rules);

    auto *mode = new QGroupBox(QStringLiteral(" Modo de funcionamento "), this);
    auto *modeLayout = new QVBoxLayout(mode);
    m_chkSoAg = new widgets::eCheckFX(mode);
    m_chkSoAg->setObjectName(QStringLiteral("ChkSoAg"));
    m_chkSoAg->setCaption(QStringLiteral("Liberar somente alunos com agendamento."));
    m_chkLivre = new widgets::eCheckFX(mode);
    m_chkLivre->setObjectName(QStringLiteral("ChkLivre"));
    m_chkLivre->setCaption(QStringLiteral("Entrada e saída livre após acesso por check-in"));
    // ChkSoAg_CheckClick makes this usable once ChkSoAg is checked.
    m_chkLivre->setEnabled(false);
    modeLayout->addWidget(m_chkSoAg);
    modeLayout->addWidget(m_chkLivre);
    connect(m_chkSoAg, &widgets::eCheckFX::CheckClick, this, &FormCfgAG::ChkSoAg_CheckClick);
    connect(m_chkLivre, &widgets::eCheckFX::CheckClick, this, &FormCfgAG::ChkLivre_CheckClick);
    layout->addWidget(mode);
}

// Setting each control raises its click handler, which writes the shown state back.
void FormCfgAG::Form_Load(QWidget *mainWindow)
{
    // Without a main window, the dialog keeps its default position.
    if (mainWindow)
        move(mainWindow->x() + mainWindow->width() / 2 - width() / 2,
             mainWindow->y() + mainWindow->height() / 2 - height() / 2);
    // Each list holds "0" to "90" in order, so a list index equals its minutes.
    for (widgets::ComboFlat *combo : m_comboT) {
        for (int minutes = 0; minutes <= MaxTolerance; ++minutes)
            combo->AddItem(QString::number(minutes));
    }
    m_chkSoAg->setChecked(core::key::OnlyBookedReleases.on());
    m_chkLivre->setChecked(core::key::FreeAfterCheckin.on());
    for (int i = 0; i < 2; ++i)
        m_comboT.at(i)->setListIndex(toleranceIndex(i));
}

int FormCfgAG::toleranceIndex(int index)
{
    bool number = false;
    // The stored text is trimmed and read as a double, so "15.6" is accepted and rounded.
    const double minutes = core::key::checkinTolerance(index).value().trimmed().toDouble(&number);
    // Non-numeric, infinite or NaN values open on 15.
    if (!number || !std::isfinite(minutes))
        return DefaultTolerance;
    // Examples: "-3" gives 0, "12.5" gives 13 (std::round rounds halves away from zero), and "200"
    // is capped at 90.
    return minutes < 0 ? 0 : int(std::min<double>(std::round(minutes), MaxTolerance));
}

void FormCfgAG::ChkSoAg_CheckClick()
{
    // Checked stores "SIM"; unchecked stores an empty string.
    core::key::OnlyBookedReleases.write(m_chkSoAg->Checked() ? Sim : QString());
    // Only ChkLivre's enabled state follows; its checked state and its setting stay as they were.
    m_chkLivre->setEnabled(m_chkSoAg->Checked());
}

void FormCfgAG::ChkLivre_CheckClick()
{
    core::key::FreeAfterCheckin.write(m_chkLivre->Checked() ? Sim : QString());
}

void FormCfgAG::ComboT_Click(int index)
{
    // Stores the list index as text, which equals the minutes because the items run from 0
    // upwards.
    core::key::checkinTolerance(index).write(QString::number(m_comboT.at(index)->ListIndex()));
}

} // namespace checkin
