/*
 * Shows a fixed-size progress dialog and, once the event loop has run, loads other units'
 * fingerprint entries from the data centre into the shared buffer. The constructor lays out
 * absolute-positioned widgets, scales and centres the window, then starts Timer1. The first tick
 * runs CarregaDigitaisOutrasUnidades, which loads members and then, unless the setting skips them,
 * trainers through carrega, and then closes with accept(). carrega counts rows, sizes the bar and
 * appends each batch the data centre hands back. m_incompleto collects every semResposta() seen
 * during the run so callers can tell a partial load after the dialog closes.
 */
#include "biometrics/FormCarregaDigitais.h"

#include "core/settings/SettingKeys.h"
#include "core/StationState.h"
#include "core/window/WindowScale.h"
#include "widgets/HzxYProgressBar.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace biometrics {

namespace {

const QColor Fundo(0xEE, 0xEE, 0xEE);
const QColor Cabecalho(0x10, 0xB6, 0xED);
const QColor TextoEscuro(0x40, 0x40, 0x40);
const QColor Faixa(0xD6, 0xD6, 0xD6);
const QString Fonte = QStringLiteral("DejaVu Sans");

// Only the copied palette's one role changes; for the Window role the widget must also fill its
// background, or the colour is not drawn behind it.
void paint(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
    if (role == QPalette::Window)
        widget->setAutoFillBackground(true);
}

// The label is parented, so the parent owns it; geometry is in unscaled pixels, as scaleWindow
// runs later.
QLabel *label(const QString &name, const QString &text, QWidget *parent, const QRect &geometry, qreal points,
              const QColor &colour)
{
    auto *created = new QLabel(text, parent);
    created->setObjectName(name);
    QFont font(Fonte);
    font.setPointSizeF(points);
    created->setFont(font);
    created->setGeometry(geometry);
    paint(created, QPalette::WindowText, colour);
    return created;
}

} // namespace

FormCarregaDigitais::FormCarregaDigitais(DataCenter &dataCenter, BufferDigitaisIntegracao &buffer, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_dataCenter(dataCenter)
    , m_buffer(buffer)
{
    setObjectName(QStringLiteral("FormCarregaDigitais"));
    setFixedSize(480, 210);
    paint(this, QPalette::Window, Fundo);
    QFont font(Fonte);
    font.setPointSizeF(8.25);
    setFont(font);

    auto *header = new QFrame(this);
    // Uses width() after setFixedSize, so the header and band span the whole 480 pixels.
    header->setGeometry(0, 0, width(), 64);
    paint(header, QPalette::Window, Cabecalho);
    label(QStringLiteral("LblTitulo"), QStringLiteral("Integração entre unidades"), header, {84, 6, 390, 30}, 14.25,
          Qt::white);
    label(QStringLiteral("LblSubtitulo"), QStringLiteral("Carregando alunos e personais de outras unidades."), header,
          {84, 38, 390, 20}, 8.25, Qt::white);
    auto *picture = new QLabel(header);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(12, 8, 48, 48);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    auto *band = new QFrame(this);
    band->setGeometry(0, 64, width(), 6);
    paint(band, QPalette::Window, Faixa);

    m_lblInfoExtra = label(QStringLiteral("LblInfoExtra"), QStringLiteral("Localizando, aguarde ..."), this,
                           {20, 86, 440, 48}, 8.25, TextoEscuro);
    m_lblInfoExtra->setWordWrap(true);

    m_progressBar = new widgets::HzxYProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(20, 150, 440, 22);
    m_progressBar->setBarColorSet(2);
    m_progressBar->setBarBorderStyle(0);
    m_progressBar->setBackColor(Fundo);
    m_progressBar->setBarSpaceBetweenImages(1);
    // Starts at 1 to match carrega, which sets the maximum to count+1 and resets the value to 1.
    m_progressBar->setValue(1);
    // Runs after every child is placed, so the scaling sees the finished layout; centring below
    // then uses the scaled size.
    core::scaleWindow(*this, core::stationScale(parent));

    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(Timer1Ms);
    // The load runs from the timer rather than the constructor so the dialog can appear before the
    // data centre is queried.
    connect(&m_timer1, &QTimer::timeout, this, &FormCarregaDigitais::Timer1_Timer);
    m_timer1.start();
}

void FormCarregaDigitais::Timer1_Timer()
{
    // Stopped first so the load runs once per dialog, even if it outlasts the interval.
    m_timer1.stop();
    CarregaDigitaisOutrasUnidades();
}

QString FormCarregaDigitais::conectando() const
{
    return QStringLiteral("Conectando {%1}, aguarde ...").arg(m_dataCenter.state().PrefixoDataCenter.toUpper());
}

void FormCarregaDigitais::CarregaDigitaisOutrasUnidades()
{
    m_lblInfoExtra->setText(conectando());
    const bool comSenha = m_dataCenter.ExisteColunaSenhaDigitais();
    // Assigned rather than OR-ed, so a run starts from the answer state of the column check; later
    // steps only OR into it.
    m_incompleto = m_dataCenter.semResposta();
    carrega(DataCenter::Kind::Alunos, comSenha, QStringLiteral(" digitais de alunos ..."));
    m_lblInfoExtra->setText(conectando());
    // Reset between the two kinds; if trainers are skipped or have no rows, the bar stays at 0.
    m_progressBar->setValue(0);
    if (!core::key::SkipTrainerTemplates.on())
        carrega(DataCenter::Kind::Personais, false, QStringLiteral(" digitais de personais ..."));
    // Closes whether or not every step was answered; incompleto() carries the outcome.
    accept();
}

void FormCarregaDigitais::carrega(DataCenter::Kind kind, bool comSenha, const QString &texto)
{
    const std::optional<qint64> quantos = m_dataCenter.contaOutrasUnidades(kind);
    m_incompleto = m_incompleto || m_dataCenter.semResposta();
    // A failed count (nullopt) or no rows leaves the buffer and bar untouched.
    if (!quantos || *quantos <= 0)
        return;
    // Plus one because the value starts at 1; e.g. 250 rows gives max 251, and after all batches
    // the value is 251. Clamped so a huge count fits an int.
    m_progressBar->setMax(int(std::min<qint64>(*quantos + 1, std::numeric_limits<int>::max())));
    m_progressBar->setValue(1);
    bool primeiro = true;
    m_dataCenter.carregaOutrasUnidades(kind, comSenha, [&](std::vector<DigitalIntegracao> &batch) {
        // Only the first batch switches the label, e.g. to "Carregando 250 digitais de alunos
        // ...".
        if (primeiro) {
            m_lblInfoExtra->setText(QStringLiteral("Carregando %1%2").arg(*quantos).arg(texto));
            primeiro = false;
        }
        for (DigitalIntegracao &entry : batch)
            m_buffer.append(std::move(entry));
        // Summed in 64 bits, then clamped to Max: with max 251, value 245 and a batch of 10, the
        // bar shows 251, not 255.
        const qint64 value = qint64(m_progressBar->Value()) + qint64(batch.size());
        m_progressBar->setValue(int(std::min<qint64>(m_progressBar->Max(), value)));
        emit progressed();
    });
    // A load cut short without an answer also marks the run incomplete.
    m_incompleto = m_incompleto || m_dataCenter.semResposta();
}

} // namespace biometrics
