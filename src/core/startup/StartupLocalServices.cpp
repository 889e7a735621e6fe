// The second half of the start-up: the database and everything that needs it.
#include "core/startup/Startup.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "core/log/ErrorLog.h"
#include "core/window/LedBanner.h"
#include "core/window/MainWindow.h"
#include "core/window/MessageBox.h"
#include "core/NetworkProbe.h"
#include "core/settings/PartnerSettings.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SharedDatabase.h"
#include "core/database/SqlDialect.h"
#include "core/database/UnsettledWrites.h"
#include "core/startup/StartupServices.h"
#include "core/startup/StartupSupport.h"
#include "core/StationState.h"
#include "core/Twips.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <cmath>
#include <limits>

namespace core {

using namespace startup;

namespace {

// A negative left edge in twips: placePinBox() moves the PIN box this far left of the window while
// it keeps the keyboard focus.
constexpr int PinBoxLeftTwips = -8000;

// A whole number for an Integer variable: rounded half to even; out of range is an overflow.
int wholeNumber(double value)
{
    // Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4; a result outside int's range
    // throws Overflow, which ends the start-up through run()'s fatal box.
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        throw StationError(ErrorNumber::Overflow, QStringLiteral("Estouro"));
    return int(rounded);
}

void showInRed(QLabel *label, const QString &text)
{
    // Only this label's palette turns red; the text set afterwards uses it.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    label->setText(text);
}

} // namespace

void Startup::openDatabase()
{
    QString error;
    QList<const SettingKey *> failedKeys;
    // On success, the notices of unsettled writes join the summary without being logged again;
    // they are already in the error log, so the summary's count includes them.
    if (m_database.openAtStartup(&error, &failedKeys)) {
        m_problems.append(UnsettledWrites::takeNotices()); // logged already
        return;
    }
    // The failure names every key the database reported in failedKeys; it is logged, then thrown
    // to run()'s fatal box.
    const StationError failure = settingError(ErrorNumber::CannotOpenDatabase, error, failedKeys);
    logFailure(QStringLiteral("Form_Load"), failure);
    throw failure;
}

void Startup::readClassLogValidation()
{
    if (!key::ClassLogValidation.on())
        return;
    m_state.ValidarHorarioPorLogTurmas = true;
    // A tolerance that is not a number leaves the state's earlier value; a number out of int range
    // is fatal through wholeNumber().
    if (const std::optional<double> minutes = numberIn(key::ClassEntryTolerance.value()))
        m_state.ToleranciaEntradaTurma = wholeNumber(*minutes);
    if (const std::optional<double> minutes = numberIn(key::ClassExitTolerance.value()))
        m_state.ToleranciaSaidaTurma = wholeNumber(*minutes);
    if (!key::FlaggedClassesOnly.on())
        return;
    QStringList codes;
    // Only when FlaggedClassesOnly is also on: the codes of classes whose SetorM reads true,
    // sorted by code and joined by commas, e.g. "3,7"; no rows gives an empty list.
    QSqlQuery rows = runQuery(QStringLiteral("SELECT \"código\" FROM turmas WHERE ")
                              + sql::whereTrue(QStringLiteral("SetorM")) + QStringLiteral(" ORDER BY \"código\""));
    while (rows.next())
        codes.append(rows.value(0).toString());
    m_state.TurmasSinalizadas = codes.join(QLatin1Char(','));
}

void Startup::setUpGympass()
{
    if (!key::GympassOnline.on())
        return;
    QSqlQuery licence = runQuery(QStringLiteral("SELECT GymNumber, TipoConexaoGympass FROM \"licença\" LIMIT 1"));
    // Without a licence row the step does nothing, and the Gympass label is left as it was.
    if (!licence.next())
        return;
    m_state.GymNumber = licence.value(0).toString();
    // Only "2", after trimming, selects mode 2; any other value, " 3" or an empty one, gives 1
    // (xmlhttp).
    m_state.TipoConexaoGympass = licence.value(1).toString().trimmed() == QLatin1String("2") ? 2 : 1;
    // The GymNumber and the connection mode are kept in the state even when a missing part below
    // stops the label from reporting activation.
    if (m_state.GymNumber.isEmpty())
        return;
    QLabel *status = m_window.lblGymPass();
    const QString missing = missingPartnerPart(QStringLiteral("GymPass"), key::GympassAddress, true);
    if (!missing.isEmpty()) {
        showInRed(status, missing);
        return;
    }
    status->setText(QStringLiteral("Validação online gympass ativada {%1} conexão em modo %2")
                        .arg(m_state.GymNumber,
                             m_state.TipoConexaoGympass == 1 ? QStringLiteral("xmlhttp") : QStringLiteral("wget")));
}

void Startup::setUpTotalPass()
{
    if (!key::TotalPassOnline.on())
        return;
    QSqlQuery licence = runQuery(QStringLiteral("SELECT TotalPass, TotalPassCodIntegracao FROM \"licença\" LIMIT 1"));
    if (!licence.next())
        return;
    const QString apiKey = licence.value(0).toString();
    const QString integrationCode = licence.value(1).toString();
    // Both values must be non-blank; unlike Gympass, nothing reaches the state until the folder
    // and the address are also found.
    if (apiKey.trimmed().isEmpty() || integrationCode.trimmed().isEmpty())
        return;
    QLabel *status = m_window.lblTotalPass();
    const QString missing = missingPartnerPart(QStringLiteral("TotalPass"), key::TotalPassAddress, false);
    if (!missing.isEmpty()) {
        showInRed(status, missing);
        return;
    }
    m_state.ChaveApiTotalPass = apiKey;
    m_state.TotalPassCodIntegracao = integrationCode;
    // The label shows the integration code in full and the API key masked by maskedKey().
    status->setText(
        QStringLiteral("Validação online totalpass ativada {%1 | %2}").arg(integrationCode, maskedKey(apiKey)));
}

QString Startup::missingPartnerPart(const QString &folderName, const TextKey &addressKey, bool needsToken)
{
    // The checks run in order and the first missing item wins: the partner's folder under the
    // program folder, then the service address, then (Gympass only) the token; the label text uses
    // the partner name in lower case, e.g. "gympass".
    const QString partner = folderName.toLower();
    const QString support = QStringLiteral("por favor, contate o suporte técnico trevallinor.");
    if (!QDir(programFile(folderName)).exists())
        return QStringLiteral("Não foi localizada a pasta de armazenamento %1. %2").arg(partner, support);
    if (partners::serviceAddress(addressKey).isEmpty())
        return QStringLiteral("Não foi configurado o endereço do serviço %1. %2").arg(partner, support);
    if (needsToken && partners::gympassToken().isEmpty())
        return QStringLiteral("Não foi configurado o token de acesso %1. %2").arg(partner, support);
    return {};
}

void Startup::loadOtherUnits()
{
    // Reset first, so every early return below leaves the count at 0.
    m_state.QtdeDigitaisIntegracao = 0;
    if (key::CloudTemplatesOff.on())
        return;
    QSqlQuery licence = runQuery(QStringLiteral("SELECT * FROM \"licença\" LIMIT 1"));
    // Other units load only when the licence row's Integracao column reads true.
    if (!licence.next() || !sql::readsTrue(licence.record().value(QStringLiteral("Integracao"))))
        return;
    const QSqlRecord unit = licence.record();

    const DbRow numbering = DbRow::first(QStringLiteral("SELECT NumIntegr FROM \"configurações_2\" LIMIT 1"));
    // NumeroIntegracao is replaced only by a value that reads as a positive number; "0" or "abc"
    // leaves it as it was, and it is stored as the column's text.
    const std::optional<double> number = numberIn(numbering.value(QStringLiteral("NumIntegr")).toString());
    if (number && *number > 0)
        m_state.NumeroIntegracao = numbering.value(QStringLiteral("NumIntegr")).toString();
    m_state.NomeUnidade = unit.value(QStringLiteral("empresa")).toString().trimmed().toUpper();
    m_state.DataCenter = {
        key::DataCenterHost.value(),
        key::DataCenterUser.value(),
        key::DataCenterPassword.value(),
        key::DataCenterDatabase.value(),
    };
    const QString remoteDatabase = unit.value(QStringLiteral("BancoDeDados")).toString();
    m_state.PrefixoDataCenter = remoteDatabase.toLower();

    // A failed connection shows no box here; a connected server without the fingerprint table gets
    // the box only when its probe was answered.
    if (m_services.ConectaDataCenter(m_state.DataCenter)) {
        if (m_services.ExisteTabelaDigitais())
            m_state.QtdeDigitaisIntegracao = m_services.CarregaDigitaisIntegracao();
        else if (!m_services.otherUnitsPending()) // a probe the server did not answer finds nothing absent
            systemBox(QStringLiteral("Falha na localização do banco de dados '%1' no DataCenter.\r\n"
                                     "Por favor, consulte o suporte técnico.")
                          .arg(remoteDatabase.toUpper()),
                      StationTitle, BoxIcon::Critical);
    }
    // Shown even when nothing loaded, e.g. "Índice do buffer = 0", with the pending note added
    // while the DataCenter has not answered.
    QString index = QStringLiteral("Índice do buffer = %1").arg(m_state.QtdeDigitaisIntegracao);
    if (m_services.otherUnitsPending())
        index += QStringLiteral(" [outras unidades não carregadas: o DataCenter não respondeu, nova tentativa em "
                                "alguns segundos]");
    m_window.setLabel(Screen::Label::InfoExtra, index);
}

void Startup::startPasso()
{
    if (!m_state.PassoAtivo)
        return;
    m_state.RetornoPasso = m_services.StartCom();
    // A StartCom() result of 0 means success: the PASSO terminals are counted and polling begins
    // with terminal 1.
    if (m_state.RetornoPasso == 0) {
        m_state.TerminalPassoPendente = 1;
        m_state.QtdeTerminaisPasso = m_services.NTerm();
        return;
    }
    // The space appears only for non-negative results: 2 gives "Erro 2 na abertura…" plus the
    // not-found line, while -1 gives "Erro-1 na abertura…".
    QString text = QStringLiteral("Erro%1%2 na abertura da porta de comunicação!")
                       .arg(m_state.RetornoPasso >= 0 ? QStringLiteral(" ") : QString())
                       .arg(m_state.RetornoPasso);
    if (m_state.RetornoPasso == 2)
        text += QStringLiteral("\r\nPorta não encontrada");
    else if (m_state.RetornoPasso == 5)
        text += QStringLiteral("\r\nPorta Ocupada. Verifique se outra aplicação não está utilizando a porta.");
    systemBox(text, QStringLiteral("Controle de acesso PASSO"), BoxIcon::Warning);
    // The main window is unloaded before StartupEnded, which run() turns into exit code 1 with no
    // second box.
    m_services.unloadMainWindow();
    throw StartupEnded();
}

// TimerClear empties the PIN box that many seconds after the last key.
void Startup::setUpPinClearing()
{
    const QString column = QStringLiteral("Tempoemsegundosparaapagarnumeros");
    const DbRow row =
        DbRow::first(QStringLiteral("SELECT Tempoemsegundosparaapagarnumeros FROM \"configurações\" LIMIT 1"));
    // A null column counts as 0, which leaves clearing off and the label on "N".
    const double seconds = row.isNull(column) ? 0 : row.number(column);
    QString shown = QStringLiteral("N");
    m_state.ApagaNumerosAtivo = seconds > 0;
    if (m_state.ApagaNumerosAtivo) {
        // Fractional seconds are kept: 2.5 starts the clearing timer at 2500 ms and the label
        // reads "PASS 2.5", or "* PASS 2.5" when FinalizarNoRebote is off.
        m_services.startPinClearing(wholeNumber(seconds * 1000));
        shown = QString::number(seconds);
    }
    shown.prepend(QStringLiteral("PASS "));
    // FinalizarNoRebote was read in readReleaseAndBannerKeys(), so that step must run before this
    // one.
    if (!m_state.FinalizarNoRebote)
        shown.prepend(QStringLiteral("* "));
    m_window.tpoApaga()->setText(shown);
}

void Startup::startBanner()
{
    LedBanner *banner = m_window.banner();
    banner->start();
    banner->setOn(m_state.NeonLigado);
    // Pending events are handled here, after the banner has started and before the remaining steps
    // run.
    QCoreApplication::processEvents();
}

void Startup::readFreeAccessFlag()
{
    const DbRow row = DbRow::first(QStringLiteral("SELECT livre FROM \"configurações\" LIMIT 1"));
    const bool livre = sql::readsTrue(row.value(QStringLiteral("livre")));
    const QString mark = m_window.label(Screen::Label::Flag);
    // Only the two marks "N" and "L" are switched; any other text in the flag label is left as it
    // is.
    if (livre && mark == QLatin1String("N"))
        m_window.setLabel(Screen::Label::Flag, QStringLiteral("L"));
    else if (!livre && mark == QLatin1String("L"))
        m_window.setLabel(Screen::Label::Flag, QStringLiteral("N"));
}

void Startup::loadSettings()
{
    SettingsLoader loader(m_snapshot, m_window, m_releaseTimer);
    loader.CarregaMensagensBloqueio();
    // Read before carregaConfiguracoes(), which takes it as its argument.
    m_state.PlanoComAcessosSemana = SettingsLoader::TemAcessosSemanaPlano();
    // TimerSimulaRetorno's period is read by the release timers themselves.
    placePinBox();
    m_window.TimerHora_Timer();
    const QString failure = loader.carregaConfiguracoes(m_state.PlanoComAcessosSemana);
    // A failed load of the configurations only shows a box; the start-up goes on and the training
    // notices still load.
    if (!failure.isEmpty())
        MensagemErro(failure, SettingsLoader::ErrorTitle);
    loader.CarregaAvisosTreino();
}

// The PIN box stays off-screen with the focus: every identification is typed into it.
void Startup::placePinBox()
{
    QLineEdit *pinBox = m_window.txtSenha();
    pinBox->move(twips(PinBoxLeftTwips), pinBox->y());
    pinBox->setFocus();
}

void Startup::startFingerprintSensor()
{
    // The last accepted read is cleared, so the first read after the start-up is not held back by
    // ReadRestriction.
    m_state.UltimaLeituraAceita = {};
    m_state.RestringirLeituraSegundos = key::ReadRestriction.value();
    // Both settings are written with empty values before the sensor starts.
    SaveSetting(QStringLiteral("BIOMETRIA"), QStringLiteral("BIOMETRIA"), QStringLiteral("CADASTRANDO"), {});
    SaveSetting(QStringLiteral("TREVALLINOR"), QStringLiteral("FACIAL"), QStringLiteral("FACIAL"), {});
    // Each of the two is started unless its own "off" key is on; they are independent of each
    // other.
    if (!key::GriauleOff.on())
        m_services.Liga_Leitor();
    if (!key::ReaderWatchOff.on())
        m_services.startReaderWatch();
}

// MSComm1: a Tecnibra turnstile, or a turnstile with inverted logic, kept open for the run; the
// plain pulse's port is opened once and closed again.
void Startup::openTurnstileLine()
{
    // An Actuar line or a keypad-driven turnstile was handled earlier, so nothing opens here.
    if (m_state.ActuarSerial || m_state.PortaCatraca == QLatin1String("Y"))
        return;
    QLabel *logica = m_window.lblLogica();
    m_state.TecnibraSerial = key::TecnibraSerial.on();
    if (m_state.TecnibraSerial) {
        InicializaCatraca();
        logica->setText(QStringLiteral("TECNIBRA"));
        logica->show();
        m_window.pulsoON()->show();
        return;
    }
    m_state.LogicaInvertida = key::InvertedLogic.on();
    if (!m_state.LogicaInvertida) {
        checkPulseLine();
        return;
    }
    // Inverted logic keeps the turnstile port open for the run; the logic label is shown with
    // whatever text it already holds.
    logica->show();
    openPort(StationPorts::Port::Turnstile, turnstileLineSetup(m_state.PortaCatraca), key::TurnstilePort);
    m_window.pulsoON()->show();
}

void Startup::InicializaCatraca()
{
    // A port that fails to open is fatal through openPort(); the request to turn the arm shows
    // only once the port is open.
    openPort(StationPorts::Port::Turnstile, turnstileLineSetup(m_state.PortaCatraca), key::TurnstilePort);
    QLabel *message = m_window.lblMensagem();
    message->setText(QStringLiteral("POR FAVOR, GIRE O BRAÇO DA CATRACA ATÉ O TRANCAMENTO"));
    message->show();
}

// The plain pulse opens its port at each release. Opened here once, its lines down, a port the
// station may not use stops the start-up instead of failing every member's release.
void Startup::checkPulseLine()
{
    // Port 0 (an empty key) names no device: no turnstile on a serial line.
    if (serialDevicePath(m_state.PortaCatraca).isEmpty())
        return;
    // Both lines are held low for the check; the port is closed straight away, so each release can
    // open it again.
    SerialPortSetup setup;
    setup.port = m_state.PortaCatraca;
    setup.rts = false;
    setup.dtr = false;
    openPort(StationPorts::Port::Turnstile, setup, key::TurnstilePort);
    m_ports.close(StationPorts::Port::Turnstile);
}

} // namespace core
