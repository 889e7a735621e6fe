/*
 * Tests ReleaseDispatch, whose LiberaAcesso drives each plugged device family in a fixed order. It
 * interleaves the station's own steps, such as clearing the PIN box and pulsing the serial
 * turnstile through SerialPulse. It then decides whether any configured way reached a turnstile;
 * only then does it give the follow-up signals and tell the release listener which devices reached
 * one. RecordingDevice, FakeSerialLine and FakeContext all append to one shared Journal, so a test
 * compares the full order of side effects as a list of strings. configure() must run before each
 * case: it rewrites the station ini, rebuilds timers, pulse and dispatch, and clears journal and
 * released. Error-log lines are compared only past the count taken before the call, and
 * Clock::advance(2) separates iterations.
 */
#include "handoff/ReleaseDispatch.h"

#include "ReleaseFakes.h"
#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsArea.h"
#include "handoff/ParityFile.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

using namespace handoff;
using namespace handoff_testing;
using testing_support::RecordingScreen;
using testing_support::StationFolder;

namespace {

// Two 16-character halves, 32 characters in all, with accents kept, passed as the text of a
// release.
const QString Texto32 = QStringLiteral("Joção Ávila     Aluno           ");

// Every family, plugged in the reverse of the order the dispatch drives them in.
const QList<std::pair<DeviceFamily, const char *>> Families = {
    {DeviceFamily::SystemTech, "systemtech"}, {DeviceFamily::Henry, "henry"},
    {DeviceFamily::Actuar, "actuar"},         {DeviceFamily::Topdata, "topdata"},
    {DeviceFamily::Tecnibra, "tecnibra"},     {DeviceFamily::Tupa, "tupa"},
    {DeviceFamily::Passo, "passo"},           {DeviceFamily::Toletus, "toletus"},
    {DeviceFamily::ControlId, "controlid"},   {DeviceFamily::Intelbras, "intelbras"},
};

// The name the dispatch gives each family's block in its log lines.
QString blockName(DeviceFamily family)
{
    static const std::map<DeviceFamily, QString> names = {
        {DeviceFamily::Intelbras, QStringLiteral("Intelbras")},
        {DeviceFamily::ControlId, QStringLiteral("Control iD")},
        {DeviceFamily::Toletus, QStringLiteral("Toletus")},
        {DeviceFamily::Passo, QStringLiteral("PASSO")},
        {DeviceFamily::Tupa, QStringLiteral("Tupã")},
        {DeviceFamily::Tecnibra, QStringLiteral("Tecnibra")},
        {DeviceFamily::Topdata, QStringLiteral("Topdata")},
        {DeviceFamily::Actuar, QStringLiteral("Actuar")},
        {DeviceFamily::Henry, QStringLiteral("Henry")},
        {DeviceFamily::SystemTech, QStringLiteral("SystemTech")},
    };
    // at() throws for a family missing from the map, so every family in Families needs an entry
    // here.
    return names.at(family);
}

// One release with every family plugged and the plain serial turnstile on port 3.
const QStringList EveryStep = {
    QStringLiteral("intelbras: release"),
    QStringLiteral("controlid: release"),
    QStringLiteral("toletus: release"),
    QStringLiteral("passo: release"),
    QStringLiteral("tupa: release"),
    QStringLiteral("context: PIN box cleared"),
    QStringLiteral("tecnibra: release"),
    QStringLiteral("topdata: release"),
    QStringLiteral("actuar: release"),
    QStringLiteral("henry: release"),
    QStringLiteral("systemtech: release"),
    QStringLiteral("MSComm1: port 3"),
    QStringLiteral("MSComm1: settings 9600,N,8,1"),
    QStringLiteral("MSComm1: rts up"),
    QStringLiteral("MSComm1: dtr up"),
    QStringLiteral("MSComm1: open"),
    QStringLiteral("context: PulsoON shown"),
};

} // namespace

class ReleaseDispatchTest : public ::testing::Test
{
protected:
    ReleaseDispatchTest()
    {
        // Each device gets a lower-case name and the shared journal, so its entries read like
        // "henry: release".
        for (const auto &[family, name] : Families)
            devices[family] = std::make_unique<RecordingDevice>(QString::fromLatin1(name), journal);
    }

    void configure(const QStringList &ini, const ReleaseSettings &settings = {})
    {
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + ini);
        turnstile.close(); // as the end of the last pulse left it
        timers = std::make_unique<ReleaseTimers>();
        // Only whether the timeout is running is checked; the 5000 ms just has to outlast each
        // test body.
        timers->setReleaseTimeoutMs(5000);
        // SerialTurnstileSettings::read() takes the ini written two lines above, so writeIni must
        // come first.
        pulse = std::make_unique<SerialPulse>(SerialTurnstileSettings::read(),
                                              SerialPorts{&turnstile, &keypad, &actuar}, *timers, context);
        // The pause is replaced by a journal entry, so no test sleeps and any pause would show in
        // the expected order.
        pulse->setPause([this](int ms) { journal.append(QStringLiteral("pause %1").arg(ms)); });
        dispatch = std::make_unique<ReleaseDispatch>(settings, context, screen, *timers, *pulse);
        dispatch->setCardReader(&cardReader);
        // Every release that tells the hand-off appends exactly one Released list, so released's
        // size counts the releases told.
        dispatch->setReleaseListener([this](const ReleaseDispatch::Released &reached) { released.append(reached); });
        // Cleared after construction, so nothing done while building counts against the test.
        released.clear();
        journal.clear();
    }
    void plugEveryFamily()
    {
        for (const auto &[family, name] : Families)
            dispatch->plug(family, devices[family].get());
    }
    // The devices in the order the dispatch drives them.
    ReleaseDispatch::Released everyDeviceInOrder()
    {
        ReleaseDispatch::Released all;
        for (auto it = Families.crbegin(); it != Families.crend(); ++it)
            all.append(devices[it->first].get());
        return all;
    }
    // Uses last(), so it is only meaningful after the device has received at least one request.
    const ReleaseRequest &lastRequest(DeviceFamily family) { return devices[family]->requests.last(); }
    // The card reader open with an answer to give, the card program's answer not given yet, the
    // release file (when set) not written yet.
    void configureSignals(const QString &portKey, ReleaseSettings settings = {})
    {
        // Defaults fill the release file and the registry program path only when the caller left
        // them empty; removing the file and blanking RETORNO means any signal seen afterwards came
        // from this release.
        if (settings.arquivoLiberacao.isEmpty())
            settings.arquivoLiberacao = folder.file(QStringLiteral("Sinal.txt"));
        if (settings.aplicativoViaRegistro.isEmpty())
            settings.aplicativoViaRegistro = QStringLiteral("C:\\cartao\\cartao.exe");
        QFile::remove(settings.arquivoLiberacao);
        core::GravaRegistro(core::RegistryCurrentUser, QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"),
                            QString());
        configure({portKey, QStringLiteral("Retorno texto ao liberar cartão Wiegand=Ok1")}, settings);
        m_releaseFile = settings.arquivoLiberacao;
        // The card reader on port 5 and open is what lets the dispatch write its answer to it.
        cardReader.setPort(QStringLiteral("5"));
        cardReader.setOpen(true);
        // A previous case may have left a device throwing.
        for (auto &[family, device] : devices)
            device->failing = false;
        journal.clear();
    }
    // Every signal of configureSignals was given; the card program, whose card no release here
    // answers, is told nothing.
    bool signalsGiven() const
    {
        // The file and the card-reader write must appear together; a mismatch fails here even when
        // the returned value is what the caller expects.
        const bool file = QFileInfo::exists(m_releaseFile);
        const bool card = journal.contains(QStringLiteral("MSCommCartao: write 4F 6B 31"));
        EXPECT_EQ(file, card) << "the signals go together";
        EXPECT_EQ(core::LeRegistro(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO")), QString());
        return file && card;
    }
    // The one error-log line of a family's device that threw.
    static QString failureLine(DeviceFamily family)
    {
        // Error number 0, the family's block name, the fake's reason, then the " :: LiberaAcesso"
        // suffix.
        return QStringLiteral("(0) %1: %2 :: LiberaAcesso").arg(blockName(family), RecordingDevice::FailureReason);
    }

    StationFolder folder;
    testing_support::RegistryFolder registry;
    Journal journal;
    RecordingScreen screen;
    FakeContext context{journal};
    std::map<DeviceFamily, std::unique_ptr<RecordingDevice>> devices;
    FakeSerialLine turnstile{QStringLiteral("MSComm1"), journal};
    FakeSerialLine keypad{QStringLiteral("MSCommTeclado"), journal};
    FakeSerialLine actuar{QStringLiteral("MSCommActuar"), journal};
    FakeSerialLine cardReader{QStringLiteral("MSCommCartao"), journal};
    std::unique_ptr<ReleaseTimers> timers;
    std::unique_ptr<SerialPulse> pulse;
    std::unique_ptr<ReleaseDispatch> dispatch;
    QList<ReleaseDispatch::Released> released;

private:
    QString m_releaseFile;
};

// The station's own steps keep their places between the families' devices; a device that
// fails is skipped with one line naming its family and why, the ones after it still run, and
// the hand-off is told only the devices that reached their turnstile.
TEST_F(ReleaseDispatchTest, DrivesEveryDeviceAndStepInItsOrderAndSkipsAFailingOne)
{
    // failing runs from -1, meaning no device fails, through each index; every pass reconfigures
    // from scratch.
    for (qsizetype failing = -1; failing < Families.size(); ++failing) {
        const QString name = failing < 0 ? QString() : QString::fromLatin1(Families[failing].second);
        SCOPED_TRACE(name.isEmpty() ? "none failing" : name.toStdString());
        configure({QStringLiteral("Porta de Leitura da Catraca=3")});
        plugEveryFamily();
        for (const auto &[family, device] : devices)
            device->failing = failing >= 0 && family == Families[failing].first;
        const qsizetype logged = folder.errorLog().size();

        EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false));

        QStringList expected = EveryStep;
        // For the -1 pass name is empty, so ": release" is not in the list and removeOne leaves
        // EveryStep whole.
        expected.removeOne(name + QStringLiteral(": release"));
        EXPECT_EQ(journal, expected);
        ReleaseDispatch::Released reached = everyDeviceInOrder();
        if (failing >= 0)
            reached.removeOne(devices[Families[failing].first].get());
        // Exactly one Released list is told: every device in drive order, minus the one that
        // threw.
        EXPECT_EQ(released, QList<ReleaseDispatch::Released>{reached});
        const QStringList lines = folder.errorLog().mid(logged);
        if (failing >= 0)
            EXPECT_EQ(lines, QStringList{failureLine(Families[failing].first)});
        else
            EXPECT_TRUE(lines.isEmpty());
        // A device throwing does not stop the timers from being started.
        EXPECT_TRUE(timers->ignorarPulso());
        EXPECT_TRUE(timers->releaseTimeout().isActive());
        EXPECT_TRUE(timers->timerPulso().isActive());
        EXPECT_TRUE(timers->timerSimulaRetorno().isActive());
        core::Clock::advance(2); // the same line a second later is no repeat held back
    }
}

// The verdict over the configured ways to the turnstile: each family alone, reached or thrown,
// then a family and the serial line together. Reached when one of them reached it; only then
// do the signals follow and is the hand-off told, and every failed way has its one line.
TEST_F(ReleaseDispatchTest, AReleaseReachedATurnstileWhenOneConfiguredWayReachedIt)
{
    // One scenario: the serial port, whether that line refuses to open, the plugged families with
    // their throw flags, and the expected verdict, hand-off list and number of error lines.
    struct Case
    {
        std::string name;
        QString port; // the serial turnstile's port; "" for none
        bool lineRefuses;
        QList<std::pair<DeviceFamily, bool>> plugged; // a family and whether its device throws
        bool reached;
        QList<DeviceFamily> told;
        int lines;
    };
    QList<Case> cases;
    // Two cases per family, so 20 of the cases are a single family reaching or throwing.
    for (const auto &[family, name] : Families) {
        cases.append({std::string(name) + " reached", {}, false, {{family, false}}, true, {family}, 0});
        cases.append({std::string(name) + " threw", {}, false, {{family, true}}, false, {}, 1});
    }
    // The serial line alone reaches, but it is no device, so told stays empty while reached is
    // true.
    cases.append({"the serial line reached", QStringLiteral("3"), false, {}, true, {}, 0});
    cases.append({"the serial line failed", QStringLiteral("3"), true, {}, false, {}, 1});
    cases.append({"Henry threw, the serial line reached",
                  QStringLiteral("3"),
                  false,
                  {{DeviceFamily::Henry, true}},
                  true,
                  {},
                  1});
    // Henry's success is enough for the verdict; the refusing line still costs one error line.
    cases.append({"Henry reached, the serial line failed",
                  QStringLiteral("3"),
                  true,
                  {{DeviceFamily::Henry, false}},
                  true,
                  {DeviceFamily::Henry},
                  1});
    cases.append({"Henry threw, Toletus reached",
                  {},
                  false,
                  {{DeviceFamily::Henry, true}, {DeviceFamily::Toletus, false}},
                  true,
                  {DeviceFamily::Toletus},
                  1});
    // Three lines: one per thrown device and one for the serial line that would not open.
    cases.append({"both threw and the serial line failed",
                  QStringLiteral("3"),
                  true,
                  {{DeviceFamily::Henry, true}, {DeviceFamily::Toletus, true}},
                  false,
                  {},
                  3});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty value after "=" means no serial turnstile at all.
        configureSignals(QStringLiteral("Porta de Leitura da Catraca=") + c.port);
        turnstile.refuses = c.lineRefuses;
        // configureSignals rebuilds the dispatch, so only the families listed here are plugged in
        // this case.
        for (const auto &[family, throws] : c.plugged) {
            dispatch->plug(family, devices[family].get());
            devices[family]->failing = throws;
        }
        const qsizetype logged = folder.errorLog().size();

        EXPECT_EQ(dispatch->LiberaAcesso(Texto32, false), c.reached);

        ReleaseDispatch::Released told;
        for (const DeviceFamily family : c.told)
            told.append(devices[family].get());
        // When nothing reached, the hand-off hears nothing at all, not even an empty list.
        EXPECT_EQ(released, c.reached ? QList<ReleaseDispatch::Released>{told} : QList<ReleaseDispatch::Released>{});
        EXPECT_EQ(signalsGiven(), c.reached);
        const QStringList lines = folder.errorLog().mid(logged);
        EXPECT_EQ(lines.size(), c.lines) << lines.join(QLatin1Char('\n')).toStdString();
        for (const auto &[family, throws] : c.plugged) {
            if (throws) {
                EXPECT_TRUE(lines.contains(failureLine(family))) << lines.join(QLatin1Char('\n')).toStdString();
            }
        }
        EXPECT_TRUE(timers->releaseTimeout().isActive()) << "the access ends by itself either way";
        core::Clock::advance(2);
    }
}

// The card reader's answer, the release file and the card program's answer say the way is
// open: none of them is given while the turnstiles are driven, all of them once the last
// one, the serial line, has reached its turnstile.
TEST_F(ReleaseDispatchTest, TheSignalsFollowTheVerdict)
{
    // Port 3 puts the serial line last, after every family.
    configureSignals(QStringLiteral("Porta de Leitura da Catraca=3"));
    plugEveryFamily();
    // Starts true so that, if the hook never ran, the EXPECT_FALSE below fails.
    bool givenWhileReleasing = true;
    // SystemTech is the last family driven, so the hook samples the signals just before the serial
    // line runs.
    devices[DeviceFamily::SystemTech]->whileReleasing = [&] { givenWhileReleasing = signalsGiven(); };

    EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false));

    EXPECT_FALSE(givenWhileReleasing);
    EXPECT_TRUE(signalsGiven());
    // From SystemTech on, the serial steps come next, and the card-reader write is the very last
    // entry.
    EXPECT_EQ(journal.mid(journal.indexOf(QStringLiteral("systemtech: release"))),
              (QStringList{QStringLiteral("systemtech: release"), QStringLiteral("MSComm1: port 3"),
                           QStringLiteral("MSComm1: settings 9600,N,8,1"), QStringLiteral("MSComm1: rts up"),
                           QStringLiteral("MSComm1: dtr up"), QStringLiteral("MSComm1: open"),
                           QStringLiteral("context: PulsoON shown"), QStringLiteral("MSCommCartao: write 4F 6B 31")}));
}

// With no serial line and no device, the release file is the way to the turnstile: a file that
// cannot be written is a release that reached none, logged once, with no other signal. Where a
// device is configured, the file only follows that device's verdict.
TEST_F(ReleaseDispatchTest, TheReleaseFileIsTheWayWhenNothingElseIs)
{
    const struct
    {
        const char *name;
        const char *file;
        std::optional<bool> henryThrows;
        bool reached;
        bool written;
        int lines;
    } cases[] = {
        {"the file alone, written", "Sinal.txt", std::nullopt, true, true, 0},
        {"the file alone, in a folder that is not there", "sem-pasta/Sinal.txt", std::nullopt, false, false, 1},
        {"the file after Henry, which reached", "Sinal.txt", false, true, true, 0},
        {"the file after Henry, which threw", "Sinal.txt", true, false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseSettings settings;
        settings.arquivoLiberacao = folder.file(QString::fromLatin1(c.file));
        settings.aplicativoViaRegistro = QStringLiteral("C:\\cartao\\cartao.exe");
        QFile::remove(settings.arquivoLiberacao);
        // Empty port: no serial turnstile, so only the file or Henry can decide.
        configureSignals(QStringLiteral("Porta de Leitura da Catraca="), settings);
        // An empty optional leaves Henry unplugged, so the file alone is the way.
        if (c.henryThrows) {
            dispatch->plug(DeviceFamily::Henry, devices[DeviceFamily::Henry].get());
            devices[DeviceFamily::Henry]->failing = *c.henryThrows;
        }
        const qsizetype logged = folder.errorLog().size();

        EXPECT_EQ(dispatch->LiberaAcesso({}, false), c.reached);

        EXPECT_EQ(QFileInfo::exists(settings.arquivoLiberacao), c.written);
        // One Released list is told when reached, even with no device in it.
        EXPECT_EQ(released.size(), c.reached ? 1 : 0);
        EXPECT_EQ(core::LeRegistro(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO")), QString());
        EXPECT_EQ(journal.contains(QStringLiteral("MSCommCartao: write 4F 6B 31")), c.reached);
        const QStringList lines = folder.errorLog().mid(logged);
        ASSERT_EQ(lines.size(), c.lines);
        // Checked only for the file-alone failure; when Henry throws, the single line is Henry's.
        if (c.lines > 0 && !c.henryThrows) {
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("(0) release file: Falha na gravação do arquivo de "
                                                                "liberação ")
                                                 + settings.arquivoLiberacao))
                << lines.first().toStdString();
            EXPECT_TRUE(lines.first().contains(QStringLiteral("Arquivo de liberação")));
        }
        core::Clock::advance(2);
    }
}

// What the hand-off learns of a release: a device that read the identification, that its own
// release reached its turnstile; the station's own readers, that the release reached one.
TEST_F(ReleaseDispatchTest, AHandOffIsToldReleasedOnlyWhereItsReleaseReachedATurnstile)
{
    configure({});
    QLineEdit box;
    // The box's callback runs a station release through the dispatch; the listener passes each
    // Released list on to the PIN box, so handOver can report whether its release reached.
    PinBox pinBox({&box, {}, nullptr}, screen, [this] { dispatch->LiberaAcesso({}, false); });
    dispatch->setReleaseListener([&pinBox](const ReleaseDispatch::Released &reached) { pinBox.noteRelease(reached); });
    RecordingDevice &henry = *devices[DeviceFamily::Henry];
    RecordingDevice &toletus = *devices[DeviceFamily::Toletus];
    dispatch->plug(DeviceFamily::Henry, &henry);
    dispatch->plug(DeviceFamily::Toletus, &toletus);
    const struct
    {
        const char *name;
        bool henryThrows;
        bool toletusThrows;
        bool atStation;
        bool atHenry;
        bool atToletus;
    } cases[] = {
        {"both reached", false, false, true, true, true},
        {"Henry threw", true, false, true, false, true},
        {"both threw", true, true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        henry.failing = c.henryThrows;
        toletus.failing = c.toletusThrows;
        // With no serial port configured, the station's own reader counts as released whenever any
        // device reached; the case where both threw is the only one where it does not.
        EXPECT_EQ(pinBox.handOver(QStringLiteral("000001")).released, c.atStation);
        EXPECT_EQ(pinBox.handOver(QStringLiteral("000001"), &henry).released, c.atHenry);
        EXPECT_EQ(pinBox.handOver(QStringLiteral("000001"), &toletus).released, c.atToletus);
        core::Clock::advance(2);
    }
}

TEST_F(ReleaseDispatchTest, EachDeviceGetsWhatTheDispatchKnowsOfTheAccess)
{
    using Kind = ReleaseRequest::PersonKind;
    using Direction = ReleaseRequest::Direction;
    const struct
    {
        const char *name;
        QString code;
        bool inside;
        ReleaseContext::DisplayLines catraca;
        QString text;
        bool semResposta;
        QString personCode;
        Kind kind;
        Direction direction;
        // The expected lines: each is 16 characters, upper-cased, accents dropped, trimmed and
        // cut, so "  Ana " becomes "ANA" padded and "Negado por horário" becomes "NEGADO POR
        // HORAR".
        ReleaseContext::DisplayLines lines;
    } cases[] = {
        {"a member coming in",
         QStringLiteral("A00123"),
         false,
         {QStringLiteral("Joção"), QStringLiteral("aluno")},
         Texto32,
         false,
         QStringLiteral("A00123"),
         Kind::Member,
         Direction::Entry,
         {QStringLiteral("JOCAO           "), QStringLiteral("ALUNO           ")}},
        {"a staff user inside goes out",
         QStringLiteral("U00007"),
         true,
         {QStringLiteral("  Ana "), QStringLiteral("Negado por horário")},
         Texto32,
         false,
         QStringLiteral("U00007"),
         Kind::Staff,
         Direction::Exit,
         {QStringLiteral("ANA             "), QStringLiteral("NEGADO POR HORAR")}},
        {"nobody: AVULSO and the two words",
         {},
         false,
         {},
         {},
         false,
         QStringLiteral("AVULSO"),
         Kind::None,
         Direction::Entry,
         {QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")}},
        {"the external release",
         QStringLiteral("LIVRE"),
         false,
         {},
         {},
         true,
         QStringLiteral("LIVRE"),
         Kind::None,
         Direction::Entry,
         {QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        configure({});
        plugEveryFamily();
        context.codigo = c.code;
        context.catraca = c.catraca;
        // Sets whether the person code counts as inside for today; that is what sets Entry or Exit
        // here.
        ParityFile::today().setInside(c.personCode, c.inside);

        dispatch->LiberaAcesso(c.text, c.semResposta);

        for (const auto &[family, name] : Families) {
            SCOPED_TRACE(name);
            // With semResposta set, Control iD gets no request at all, while every other family
            // still gets exactly one.
            if (family == DeviceFamily::ControlId && c.semResposta) {
                EXPECT_TRUE(devices[family]->requests.isEmpty()) << "the external release leaves Control iD out";
                continue;
            }
            ASSERT_EQ(devices[family]->requests.size(), 1);
            const ReleaseRequest &request = devices[family]->requests.first();
            EXPECT_EQ(request.personCode, c.personCode);
            EXPECT_EQ(request.kind, c.kind);
            EXPECT_EQ(request.direction, c.direction);
            EXPECT_EQ(request.displayLines, c.lines);
            EXPECT_EQ(request.text, c.text);
            EXPECT_EQ(request.semRespostaControlID, c.semResposta);
            EXPECT_FALSE(request.manual);
            devices[family]->requests.clear();
        }
        // LiberaAcesso writes the fitted lines back into the context, so later steps see the same
        // text.
        EXPECT_EQ(context.catraca, c.lines) << "the fitted lines are kept";
        EXPECT_EQ(context.codigo, c.code);
    }
}

// A serial turnstile whose port does not open at a release: the error log and the status line
// name the port, the key and the file, counting the releases in a row that failed; the line
// shows no pulse and the release counts as done only when a device family was driven too.
TEST_F(ReleaseDispatchTest, ASerialTurnstileThatDoesNotOpenIsLoggedShownAndNotDone)
{
    configure({QStringLiteral("Porta de Leitura da Catraca=3")});
    turnstile.refuses = true;
    // The message names the port, the device path, the ini key, its section and the ini path.
    const QString failure =
        QStringLiteral("Falha na abertura da porta serial COM3 (/dev/ttyS2): porta de teste fechada "
                       "(chave \"Porta de Leitura da Catraca\" da seção \"Geral\" em %1)")
            .arg(folder.iniPath());

    // Not reached: no pulse is shown, the status label carries the failure, and the timeout still
    // runs.
    EXPECT_FALSE(dispatch->LiberaAcesso(Texto32, false));
    EXPECT_FALSE(journal.contains(QStringLiteral("context: PulsoON shown")));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), failure);
    EXPECT_TRUE(timers->releaseTimeout().isActive()) << "the access still ends by itself";

    // The second failure in a row adds the count of consecutive releases without the turnstile.
    EXPECT_FALSE(dispatch->LiberaAcesso(Texto32, false));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra),
              failure + QStringLiteral(" [2 liberações seguidas sem a catraca]"));
    const QStringList logged = folder.errorLog();
    ASSERT_EQ(logged.size(), 2);
    // Each failure is logged with error number 8002 and the same text the label shows.
    EXPECT_EQ(logged.first(), QStringLiteral("(8002) ") + failure + QStringLiteral(" :: LiberaAcesso"));
    EXPECT_EQ(logged.last(), QStringLiteral("(8002) ") + failure
                                 + QStringLiteral(" [2 liberações seguidas sem a catraca] :: LiberaAcesso"));

    // Henry reaching makes the release count as reached even though the serial port still refuses.
    dispatch->plug(DeviceFamily::Henry, devices[DeviceFamily::Henry].get());
    EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false)) << "the Henry turnstile was driven";

    // Plugging nullptr unplugs the family.
    dispatch->plug(DeviceFamily::Henry, nullptr);
    turnstile.refuses = false;
    EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false));
    EXPECT_EQ(journal.last(), QStringLiteral("context: PulsoON shown"));
    // Closing the line makes the next release try to open it again, now refused.
    turnstile.close();
    turnstile.refuses = true;
    EXPECT_FALSE(dispatch->LiberaAcesso(Texto32, false));
    // After a release that opened the line, the next failure shows no count suffix.
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), failure) << "the count starts again";

    configure({QStringLiteral("Porta de Leitura da Catraca=")});
    // An empty port value means port 0, no serial turnstile, and with no device either the release
    // still counts as reached.
    EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false)) << "port 0: no serial turnstile";
}

TEST_F(ReleaseDispatchTest, AManualReleaseReachesEveryStepOrOneDeviceAlone)
{
    configure({QStringLiteral("Porta de Leitura da Catraca=3")});
    plugEveryFamily();

    // The external manual release runs every step except Control iD's, marks each request manual
    // and semRespostaControlID, passes empty text, and tells the hand-off once.
    EXPECT_TRUE(dispatch->releaseManually(true));
    QStringList external = EveryStep;
    external.removeOne(QStringLiteral("controlid: release"));
    EXPECT_EQ(journal, external);
    EXPECT_TRUE(lastRequest(DeviceFamily::Henry).manual);
    EXPECT_TRUE(lastRequest(DeviceFamily::Henry).semRespostaControlID);
    EXPECT_EQ(lastRequest(DeviceFamily::Henry).text, QString());
    EXPECT_EQ(released.size(), 1);

    configure({QStringLiteral("Porta de Leitura da Catraca=3")});
    dispatch->plug(DeviceFamily::Tupa, devices[DeviceFamily::Tupa].get());
    context.catraca = {QStringLiteral("ACESSO"), QStringLiteral("LIBERADO")};
    // configured reports whether a device is plugged for the family.
    EXPECT_TRUE(dispatch->configured(DeviceFamily::Tupa));
    EXPECT_FALSE(dispatch->configured(DeviceFamily::ControlId));

    // releaseAlone drives one family only: false when nothing is plugged or the device throws,
    // with the throw logged under "manual release".
    EXPECT_TRUE(dispatch->releaseAlone(DeviceFamily::Tupa));
    EXPECT_FALSE(dispatch->releaseAlone(DeviceFamily::ControlId)) << "not configured";
    devices[DeviceFamily::Tupa]->failing = true;
    EXPECT_FALSE(dispatch->releaseAlone(DeviceFamily::Tupa));
    EXPECT_EQ(folder.errorLog(), QStringList{QStringLiteral("(0) manual release: ") + RecordingDevice::FailureReason
                                             + QStringLiteral(" :: LiberaAcesso")});

    // The journal shows only Tupa's one successful release: no PIN box, serial or context steps,
    // and the refused or thrown calls record nothing.
    EXPECT_EQ(journal, QStringList{QStringLiteral("tupa: release")});
    EXPECT_TRUE(lastRequest(DeviceFamily::Tupa).manual);
    EXPECT_EQ(lastRequest(DeviceFamily::Tupa).displayLines,
              (ReleaseContext::DisplayLines{QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")}));
    EXPECT_TRUE(released.isEmpty()) << "a device released alone is no release of a hand-off";
    // No release timeout is started and the hand-off is not told.
    EXPECT_FALSE(timers->releaseTimeout().isActive());
}

TEST_F(ReleaseDispatchTest, TheDecisionsRefusalGoesToItsFamilyAlone)
{
    configure({});
    plugEveryFamily();
    context.codigo = QStringLiteral("A00123");
    context.catraca = {QStringLiteral("Ana"), QStringLiteral("Barrado")};

    // The refusal goes to Passo alone, with the given text and the person code from the context.
    dispatch->deny(DeviceFamily::Passo, QStringLiteral("BARRADO     ANA         "));

    EXPECT_EQ(journal, QStringList{QStringLiteral("passo: deny")});
    const ReleaseRequest &denial = lastRequest(DeviceFamily::Passo);
    EXPECT_EQ(denial.text, QStringLiteral("BARRADO     ANA         "));
    EXPECT_EQ(denial.personCode, QStringLiteral("A00123"));
    // The device gets fitted lines, but unlike a release the context's own lines are left
    // unfitted.
    EXPECT_EQ(denial.displayLines,
              (ReleaseContext::DisplayLines{QStringLiteral("ANA             "), QStringLiteral("BARRADO         ")}));
    EXPECT_EQ(context.catraca, (ReleaseContext::DisplayLines{QStringLiteral("Ana"), QStringLiteral("Barrado")}));
    EXPECT_TRUE(released.isEmpty());

    dispatch->plug(DeviceFamily::Passo, nullptr);
    dispatch->deny(DeviceFamily::Passo, QStringLiteral("BARRADO"));
    // Once Passo is unplugged, deny records nothing.
    EXPECT_EQ(journal.size(), 1);
}

TEST_F(ReleaseDispatchTest, WithoutDevicesOnlyTheBoxTheLineAndTheTimers)
{
    for (const bool continuous : {false, true}) {
        ReleaseSettings settings;
        // A continuous pulse skips the simulated return timer, as the last check shows.
        settings.pulsoContinuo = continuous;
        configure({QStringLiteral("Porta de Leitura da Catraca=3")}, settings);
        // Timers are stopped first, so their being active afterwards shows the release started
        // them.
        timers->stopReleaseTimers();
        timers->timerSimulaRetorno().stop();

        dispatch->LiberaAcesso({}, false);

        EXPECT_EQ(journal.first(), QStringLiteral("context: PIN box cleared"));
        EXPECT_TRUE(journal.filter(QStringLiteral(": release")).isEmpty());
        // With no devices the hand-off is still told once, with an empty list.
        EXPECT_EQ(released, QList<ReleaseDispatch::Released>{{}});
        EXPECT_TRUE(timers->ignorarPulso());
        EXPECT_TRUE(timers->releaseTimeout().isActive());
        EXPECT_TRUE(timers->timerPulso().isActive());
        EXPECT_EQ(timers->timerSimulaRetorno().isActive(), !continuous);
    }
}

TEST_F(ReleaseDispatchTest, SignalsForCompanionProgramsAndTheCardReader)
{
    ReleaseSettings settings;
    settings.arquivoLiberacao = folder.file(QStringLiteral("Sinal.txt"));
    settings.aplicativoViaRegistro = QStringLiteral("C:\\cartao\\cartao.exe");
    // The old content is longer, so the exact compare below shows the file is replaced, not
    // overwritten in place.
    folder.writeFile(QStringLiteral("Sinal.txt"), "old content that is longer\r\n");
    configure({QStringLiteral("Retorno texto ao liberar cartão Wiegand=Ok1")}, settings);
    cardReader.setPort(QStringLiteral("5"));
    cardReader.setOpen(true);
    journal.clear();

    dispatch->LiberaAcesso({}, false);

    EXPECT_EQ(folder.readFile(QStringLiteral("Sinal.txt")), QByteArray("LIBERA\r\n"));
    // The card program's "RETORNO" answers its own cards only: its mailbox gives it.
    EXPECT_EQ(core::LeRegistro(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO")), QString());
    EXPECT_TRUE(journal.contains(QStringLiteral("MSCommCartao: write 4F 6B 31")));

    // With the bio flag set, the release writes BIO into the BIO registry key and shows a status
    // line stamped with the clock's time.
    context.bio = true;
    dispatch->LiberaAcesso({}, false);
    EXPECT_EQ(core::LeRegistro(QStringLiteral("BIO\\BIO"), QStringLiteral("BIO")), QStringLiteral("BIO"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra),
              QStringLiteral("10/03/2026 10:00:00 Comando via registro BIO.BIO"));

    // A closed card reader gets no write, and no other MSCommCartao entry appears either.
    cardReader.setOpen(false);
    journal.clear();
    dispatch->LiberaAcesso({}, false);
    EXPECT_TRUE(journal.filter(QStringLiteral("MSCommCartao")).isEmpty());
}

TEST_F(ReleaseDispatchTest, CompanionProgramStartsWithoutAShell)
{
    // A name a shell would split: started as one program, nothing else runs.
    const QString program = folder.file(QStringLiteral("kolvar mg; touch injected.sh"));
    folder.writeFile(QStringLiteral("kolvar mg; touch injected.sh"),
                     "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    // Owner execute permission lets the script be started directly as a program.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    configure({QStringLiteral("Aplicativo para caso específico KOLVAR-MG=") + program});

    dispatch->LiberaAcesso({}, false);

    // Waits up to 5 seconds for the marker the script writes beside itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folder.file(QStringLiteral("started"))); }, 5000));
    // No injected.sh means the name was never split into a second command.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("injected.sh"))));
}

// A release asked for from inside another's wait for its turnstile (the real wait, its loop
// running what was posted) is refused and logged, never run inside it; the first keeps the
// verdict of its own ways: reached by the Henry beside the frozen SystemTech, or not reached when
// the frozen one was its only way, though the refused one would have reached it.
TEST_F(ReleaseDispatchTest, AReleaseAskedForDuringAnothersWaitIsRefusedAndEachKeepsItsVerdict)
{
    // Restores the default bound when the test ends, even after a failed assertion.
    const auto bound = qScopeGuard([] { ReleaseBound::setMs(ReleaseBound::DefaultMs); });
    // 100 ms lets the frozen wait below end quickly.
    ReleaseBound::setMs(100);
    for (const bool henry : {true, false}) {
        SCOPED_TRACE(henry ? "Henry beside it" : "its only way");
        configure({});
        if (henry)
            dispatch->plug(DeviceFamily::Henry, devices[DeviceFamily::Henry].get());
        dispatch->plug(DeviceFamily::SystemTech, devices[DeviceFamily::SystemTech].get());
        std::optional<bool> inside;
        bool frozen = true;
        devices[DeviceFamily::SystemTech]->whileReleasing = [&] {
            // exchange makes only the first call freeze, so any later call to the hook returns at
            // once.
            if (!std::exchange(frozen, false))
                return;
            // Posted to the event loop, so the nested release runs from inside the loop that
            // ReleaseBound::waitFor spins.
            QTimer::singleShot(0, [&] { inside = dispatch->releaseManually(true); });
            // The predicate is never true, so this waits out the full 100 ms bound while posted
            // work runs.
            ReleaseBound::waitFor([] { return false; });
            // Throwing makes SystemTech count as a failed way.
            throw core::StationError(core::ErrorNumber::None, QStringLiteral("sem resposta"));
        };
        const qsizetype logged = folder.errorLog().size();

        // Reached only through Henry; with SystemTech as the only way the result is false.
        EXPECT_EQ(dispatch->LiberaAcesso(Texto32, false), henry);

        // The nested call did run and returned false.
        EXPECT_EQ(inside, std::optional<bool>(false));
        EXPECT_EQ(devices[DeviceFamily::SystemTech]->requests.size(), 0);
        // Only Henry records a release, and only when it is plugged.
        EXPECT_EQ(journal.filter(QStringLiteral(": release")).size(), henry ? 1 : 0);
        const QStringList lines = folder.errorLog().mid(logged);
        // The refusal is logged exactly once per pass.
        EXPECT_EQ(lines.filter(QStringLiteral("Liberação recusada: outra liberação em andamento")).size(), 1)
            << lines.join(QLatin1Char('\n')).toStdString();
        devices[DeviceFamily::SystemTech]->whileReleasing = {};
        for (auto &[family, device] : devices)
            device->requests.clear();
        core::Clock::advance(2);
    }
}
