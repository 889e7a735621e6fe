/*
 * Tests the enrolment and deletion of a person on a fake HTTP terminal, and the remote command
 * parser built on top of them. The fixture logs ControlIdTerminals into the fake and hands them to
 * TerminalEnrolment as its third device slot. Each test then runs an operation and compares three
 * things: the requests the fake received after set-up, built with the request helpers; the screen
 * messages; and how much the error log grew. Every modal dialog is intercepted, recorded and
 * rejected, so a missing person always ends as a cancel. Tests write settings() before logIn(),
 * and reset setUpRequests per case so sent() sees only that case's traffic.
 */
#include "biometrics/TerminalEnrolment.h"

#include "biometrics/FormCadDIG.h"
#include "biometrics/ReaderControl.h"
#include "biometrics/RemoteFaceCommands.h"
#include "biometrics/controlid/ControlIdKeys.h"
#include "biometrics/controlid/ControlIdRequests.h"
#include "biometrics/controlid/ControlIdTerminals.h"
#include "biometrics/intelbras/IntelbrasCommands.h"
#include "core/files/FileStamp.h"
#include "core/ModalSeam.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsArea.h"
#include "core/database/SharedDatabase.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"
#include "devices/FingerEnrolment.h"
#include "fakes/controlid/ControlIdPeer.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "widgets/FlatCombo.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using biometrics::EnrolmentTarget;
using biometrics::RemoteFaceCommands;
using biometrics::TerminalEnrolment;
using namespace biometrics::controlid;

namespace {

// Long enough for a request answered on a loaded machine under the sanitizers; a stalled
// terminal still ends within it.
constexpr int EnrolmentLimitMs = 2000;
// The session the fake grants at every login; tests check it reaches the terminal in each page and
// never appears whole on the screen or in the log.
const QByteArray EnrolmentSession = "apx7NM2CErTcvXpuvExuzaZ9";
const EnrolmentTarget Ana{QStringLiteral("A00123"), QStringLiteral("ANA")};
const QString ForcedPcAddress = biometrics::key::ControlIdForcedPcAddress.name() + QStringLiteral("=192.0.2.10");

// Counts the operations handed to the first device slot; it sends nothing and shows nothing, so
// the test can tell that branch was taken.
class SystemTechStandIn : public devices::FingerEnrolment
{
public:
    void CadastrarDigitalFace() override { ++started; }
    int started = 0;
};

// The main terminal logged in with EnrolmentSession and answering creations with user 42.
class TerminalEnrolmentTest : public ::testing::Test
{
protected:
    // Every creation is answered with id 42, which is why each expected enrol body names user 42.
    // The modal answerer takes the place of showing a dialog: it keeps a pointer, lets
    // inspectDialog read the dialog while it is open, then rejects it.
    TerminalEnrolmentTest()
    {
        terminal.answer("/login.fcgi", "{\"session\":\"" + EnrolmentSession + "\"}");
        terminal.answer("/create_objects.fcgi", "{\"ids\":[42]}");
        core::setModalAnswerer([this](QDialog &shown) {
            dialogs.append(&static_cast<biometrics::FormCadDIG &>(shown));
            inspectDialog(*dialogs.last());
            return int(QDialog::Rejected);
        });
    }
    // The answerer captures this fixture, so it is cleared before the fixture's members go away.
    ~TerminalEnrolmentTest() override { core::setModalAnswerer({}); }

    // The PC's address is given: what is logged never depends on the network the machine has.
    void settings(const QStringList &lines)
    {
        // The [Geral] header and the forced address always come first, so every extra line lands
        // in that section.
        folder.writeIni(QStringList{QStringLiteral("[Geral]"), ForcedPcAddress} + lines);
    }

    // Starts with no second address and ports 3001 and 3002, then waits until the main terminal's
    // login is over. The request count taken here keeps the login out of sent(). Only the third
    // device slot is set, so enrolments go to the terminals.
    void logIn()
    {
        terminals.start(terminal.address(), {}, QStringLiteral("3001"), QStringLiteral("3002"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !terminals.main().busy(); }, 5000));
        ASSERT_EQ(terminals.main().session(), QString::fromLatin1(EnrolmentSession));
        setUpRequests = terminal.requests().size();
        enrolment.setDevices({nullptr, nullptr, &terminals});
    }

    // Runs an operation to its end.
    bool runs(const std::function<void()> &operation)
    {
        // The spy exists before the operation runs, so a finished emitted inside it is already
        // recorded; wait() only catches a later emission, hence the isEmpty check first.
        QSignalSpy finished(&enrolment, &TerminalEnrolment::finished);
        operation();
        return !finished.isEmpty() || finished.wait(5000);
    }

    // What the operations sent: the page with its session, then the body.
    QList<QByteArray> sent() const
    {
        // Each request becomes its target, which carries the session, then a space, then its body;
        // request() builds the expected side the same way.
        QList<QByteArray> requests;
        for (const auto &request : terminal.requests().mid(setUpRequests))
            requests << request.target + " " + request.body;
        return requests;
    }

    fakes::ControlIdPeer terminal;
    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    core::StationState station;
    core::SharedDatabase database;
    // The terminals report to the recording screen, with two callbacks that do nothing, and are
    // bounded by EnrolmentLimitMs.
    ControlIdTerminals terminals{{screen, [] {}, [] {}}, station, EnrolmentLimitMs};
    TerminalEnrolment enrolment{screen, database, nullptr, EnrolmentLimitMs};
    // The fake's request count before the current operation; sent() starts there.
    qsizetype setUpRequests = 0;
    QList<biometrics::FormCadDIG *> dialogs;
    // By default it does nothing; a test replaces it to read the dialog, which the answerer
    // rejects right after.
    std::function<void(biometrics::FormCadDIG &)> inspectDialog = [](biometrics::FormCadDIG &) {};
};

// Joins page, session, a space and body, as sent() flattens them; for example request(CreatePage,
// createUserBody("A00123")) is the creation of A00123.
QByteArray request(const QString &page, const QString &body)
{
    return page.toUtf8() + EnrolmentSession + " " + body.toUtf8();
}

} // namespace

// An empty value and "biometry" give a fingerprint enrolment, while "FACE" and "Face" both give
// face, so the match ignores case. Each case expects a creation, then an enrolment of user 42. The
// screen shows the upper-cased kind with code and name, then the terminal's raw answer.
TEST_F(TerminalEnrolmentTest, TheSettingChoosesFingerprintOrFace)
{
    const struct
    {
        const char *setting;
        QString kind;
    } cases[] = {{"", QStringLiteral("biometry")},
                 {"FACE", QStringLiteral("face")},
                 {"Face", QStringLiteral("face")},
                 {"biometry", QStringLiteral("biometry")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        settings({QStringLiteral("Cadastramento (face/biometry)=") + QLatin1String(c.setting)});
        // Logging in again per case also moves setUpRequests past the previous case's requests.
        logIn();
        screen.messages.clear();
        terminal.answer("/remote_enroll.fcgi", R"({"result":"ok"})");
        ASSERT_TRUE(runs([&] { enrolment.CadastrarDigitalFace(Ana); }));
        EXPECT_EQ(sent(), (QList<QByteArray>{request(CreatePage, createUserBody(QStringLiteral("A00123"))),
                                             request(EnrolPage, enrolBody(c.kind, 42, QStringLiteral("ANA")))}));
        EXPECT_EQ(screen.messageTexts(),
                  (QStringList{QStringLiteral("CADASTRAR ") + c.kind.toUpper() + QStringLiteral("\r\nA00123 - ANA"),
                               QStringLiteral(R"({"result":"ok"})")}));
        EXPECT_FALSE(enrolment.busy());
    }
}

// With database names "Principal;Outra", the digit after X picks a name by position: X2 gives
// OUTRA, X1 gives PRINCIPAL and X9, beyond the list, leaves the name empty after the colon. Each
// case sends three requests (creation, enrolment, deletion), and the first and last carry the
// whole code with its prefix.
TEST_F(TerminalEnrolmentTest, ACodeFromAnotherDatabaseShowsItsNameByPosition)
{
    settings({QStringLiteral("Cadastramento (face/biometry)=FACE"),
              QStringLiteral("Nomes de bancos de dados para cadastramento Control ID=Principal;Outra")});
    logIn();
    const struct
    {
        const char *code;
        QString enrolMessage;
        QString deleteMessage;
    } cases[] = {
        {"X2A00123", QStringLiteral("CADASTRAR FACE : OUTRA\r\nA00123 - ANA"),
         QStringLiteral("EXCLUIR {FACE} : OUTRA\r\nA00123 - ANA")},
        {"X1A00123", QStringLiteral("CADASTRAR FACE : PRINCIPAL\r\nA00123 - ANA"),
         QStringLiteral("EXCLUIR {FACE} : PRINCIPAL\r\nA00123 - ANA")},
        {"X9A00123", QStringLiteral("CADASTRAR FACE : \r\nA00123 - ANA"),
         QStringLiteral("EXCLUIR {FACE} : \r\nA00123 - ANA")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const EnrolmentTarget person{QString::fromLatin1(c.code), QStringLiteral("ANA")};
        screen.messages.clear();
        // Reset per case so sent() holds just this case's three requests.
        setUpRequests = terminal.requests().size();
        ASSERT_TRUE(runs([&] { enrolment.CadastrarDigitalFace(person); }));
        ASSERT_TRUE(runs([&] { enrolment.ExcluirFace(person); }));
        EXPECT_EQ(screen.messageTexts(), (QStringList{c.enrolMessage, c.deleteMessage}));
        // the terminal's user is named and registered with the whole code
        ASSERT_EQ(sent().size(), 3);
        EXPECT_EQ(sent().first(), request(CreatePage, createUserBody(person.ID_CADASTRAR)));
        EXPECT_EQ(sent().last(), request(DestroyPage, destroyUserBody(person.ID_CADASTRAR)));
    }
}

// A whole-number "changes" shows "EXCLUSÕES: n". An empty object, even with spaces and a line
// break around it, adds nothing. Anything else adds "Resposta: " and the upper-cased answer and
// writes to the error log: an error, a number given as a string, or truncated JSON.
TEST_F(TerminalEnrolmentTest, DeletionAnswersShowWhatWasRemoved)
{
    const struct
    {
        QByteArray answer;
        QStringList after; // the messages after "EXCLUIR {FACE}..."
        bool logged;
    } cases[] = {
        {R"({"changes":1})", {QStringLiteral("EXCLUSÕES: 1")}, false},
        {R"({"changes":0})", {QStringLiteral("EXCLUSÕES: 0")}, false},
        {"{}", {}, false},
        {" {} \r\n", {}, false},
        {R"({"error":"not allowed"})", {QStringLiteral(R"(Resposta: {"ERROR":"NOT ALLOWED"})")}, true},
        {R"({"changes":"1"})", {QStringLiteral(R"(Resposta: {"CHANGES":"1"})")}, true},
        {R"({"changes":1)", {QStringLiteral(R"(Resposta: {"CHANGES":1)")}, true},
    };
    logIn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        terminal.answer("/destroy_objects.fcgi", c.answer);
        screen.messages.clear();
        core::Clock::advance(2); // past the error log's flood gate
        // The log's size before the operation, so only this case's growth is compared.
        const qsizetype logged = folder.errorLog().size();
        setUpRequests = terminal.requests().size();
        ASSERT_TRUE(runs([&] { enrolment.ExcluirFace(Ana); }));
        EXPECT_EQ(sent(), QList<QByteArray>{request(DestroyPage, destroyUserBody(QStringLiteral("A00123")))});
        EXPECT_EQ(screen.messageTexts(), QStringList{QStringLiteral("EXCLUIR {FACE}\r\nA00123 - ANA")} + c.after);
        EXPECT_EQ(folder.errorLog().size() > logged, c.logged);
    }
}

// Each device set picks one branch, and none of them sends to the fake or opens a dialog. With the
// first slot set the work goes there and nothing is shown. With only the second slot, enrolment
// shows its message and deletion is refused. With no device at all, each operation says there is
// no session. The first slot's counter ends at 1 since only one case uses it.
TEST_F(TerminalEnrolmentTest, EachFamilyTakesItsOwnBranch)
{
    SystemTechStandIn systemTech;
    quint16 gonePort = 0;
    {
        fakes::ControlIdPeer gone;
        gonePort = gone.port();
    }
    // The second-slot commands point at that dead port, so nothing they send can reach the fake.
    biometrics::intelbras::IntelbrasCommands intelbras(screen, {EnrolmentLimitMs, EnrolmentLimitMs});
    intelbras.configure({QStringLiteral("127.0.0.1:%1").arg(gonePort), QStringLiteral("admin"), QStringLiteral("pw")});
    logIn();
    const struct
    {
        const char *name;
        TerminalEnrolment::Devices devices;
        bool deletion;
        EnrolmentTarget person;
        QString firstMessage;
    } cases[] = {
        // the SystemTech terminal asks for the code itself: no dialog, nothing to the others
        {"SystemTech", {&systemTech, &intelbras, &terminals}, false, {}, {}},
        {"Intelbras", {nullptr, &intelbras, &terminals}, false, Ana, QStringLiteral("CADASTRAR FACE\r\nA00123 - ANA")},
        {"Intelbras refuses deletions",
         {nullptr, &intelbras, &terminals},
         true,
         {},
         QStringLiteral("Opção não disponível para modelo intelbras")},
        {"no session to enrol with",
         {nullptr, nullptr, nullptr},
         false,
         {},
         QStringLiteral("Sem sessão para cadastramento")},
        {"no session to delete with",
         {nullptr, nullptr, nullptr},
         true,
         {},
         QStringLiteral("Sem sessão para exclusão")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        enrolment.setDevices(c.devices);
        screen.messages.clear();
        ASSERT_TRUE(
            runs([&] { c.deletion ? enrolment.ExcluirFace(c.person) : enrolment.CadastrarDigitalFace(c.person); }));
        EXPECT_TRUE(sent().isEmpty());
        EXPECT_TRUE(dialogs.isEmpty());
        // value(0) gives an empty string when nothing was shown, which is what the first case
        // expects.
        EXPECT_EQ(screen.messageTexts().value(0), c.firstMessage);
    }
    EXPECT_EQ(systemTech.started, 1);
}

// An empty person makes the enrolment open the dialog. With no database names configured, its
// combo offers only the main database and is disabled. The title differs between enrolment and
// deletion, and rejecting the dialog leaves nothing sent or shown.
TEST_F(TerminalEnrolmentTest, WithoutAPersonTheDialogAsks)
{
    logIn();
    QStringList offered;
    bool choosing = true;
    QString title;
    // Runs while the dialog is still open, before the answerer rejects it.
    inspectDialog = [&](biometrics::FormCadDIG &dialog) {
        widgets::ComboFlat14 &list = dialog.ComboBaseDados();
        offered.clear();
        for (int i = 0; i < list.ListCount(); ++i)
            offered << list.List(i);
        choosing = list.isEnabled();
        title = dialog.findChild<QLabel *>(QStringLiteral("LblME"))->text();
    };
    ASSERT_TRUE(runs([&] { enrolment.CadastrarDigitalFace({}); }));
    EXPECT_EQ(offered, QStringList{QStringLiteral("BANCO DE DADOS PRINCIPAL")});
    EXPECT_FALSE(choosing);
    EXPECT_EQ(title, QStringLiteral("Cadastrar face ou digital"));
    ASSERT_TRUE(runs([&] { enrolment.ExcluirFace({}); }));
    EXPECT_EQ(title, biometrics::FormCadDIG::DeletionTitle);
    // cancelled both times: nothing sent, nothing shown
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(screen.messages.isEmpty());
}

// Each case points the main terminal at a fresh fake with its own creation behaviour. Answers that
// are malformed, refused or oversized are only logged. A stalled or closed creation also shows a
// numbered error with the method's name. In every case the fake receives creations only, never the
// capture.
TEST_F(TerminalEnrolmentTest, MalformedOrMissingAnswersEndInALoggedFailure)
{
    enum class Creation { Answered, Stalled, Dropped };
    const struct
    {
        const char *name;
        Creation creation;
        QByteArray answer;
        QString shown; // a failure without an answer: number and text on the screen
    } cases[] = {
        {"truncated", Creation::Answered, R"({"ids":[4)", {}},
        {"invalid UTF-8", Creation::Answered, "{\"ids\":[4],\"x\":\"\xff\xfe\"}", {}},
        {"wrong type", Creation::Answered, R"({"ids":["4"]})", {}},
        {"not an object", Creation::Answered, R"([{"ids":[4]}])", {}},
        {"a refusal", Creation::Answered, R"({"error":"ids full"})", {}},
        {"1 MiB", Creation::Answered, QByteArray(1024 * 1024, 'x'), {}},
        {"no answer",
         Creation::Stalled,
         {},
         QStringLiteral("ERRO: 5 - SEM RESPOSTA NO TEMPO LIMITE NA LINHA 0 EM CADASTRARDIGITALFACE")},
        {"connection closed",
         Creation::Dropped,
         {},
         QStringLiteral("ERRO: 2 - CONEXÃO FECHADA PELO TERMINAL NA LINHA 0 EM CADASTRARDIGITALFACE")},
    };
    logIn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per case, which InicializaCatracaControlID logs the main terminal into
        // before the enrolment runs.
        fakes::ControlIdPeer other;
        if (c.creation == Creation::Stalled)
            other.stall("/create_objects.fcgi");
        else if (c.creation == Creation::Dropped)
            other.drop("/create_objects.fcgi");
        else
            other.answer("/create_objects.fcgi", c.answer);
        other.answer("/login.fcgi", "{\"session\":\"" + EnrolmentSession + "\"}");
        terminals.main().InicializaCatracaControlID(
            {other.address(), QStringLiteral("3001"), {}, {}, QStringLiteral("u"), QStringLiteral("p"), false, {}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !terminals.main().busy(); }, 5000));
        // Two clock seconds pass the error log's flood gate, so this case's failure is written
        // even if the last one was just logged.
        core::Clock::advance(2);
        const qsizetype logged = folder.errorLog().size();
        // Counted before the enrolment, so sentNow holds only the requests this enrolment sent.
        const qsizetype before = other.requests().size();
        ASSERT_TRUE(runs([&] { enrolment.CadastrarDigitalFace(Ana); }));
        EXPECT_GT(folder.errorLog().size(), logged);
        EXPECT_TRUE(folder.errorLog().last().endsWith(QStringLiteral(":: CadastrarDigitalFace")));
        // the creation (sent again by the client after a closed connection), never a capture
        const QList<fakes::ControlIdPeer::Request> sentNow = other.requests().mid(before);
        ASSERT_FALSE(sentNow.isEmpty());
        for (const fakes::ControlIdPeer::Request &request : sentNow)
            EXPECT_TRUE(request.target.startsWith("/create_objects"));
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(screen.mensagem(), c.shown);
        }
    }
}

// With the capture stalled, the enrolment stays busy, so a deletion asked for meanwhile is refused
// and logged under ExcluirFace. The enrolment's message carries the name with its quotes escaped.
// The log shows the session masked except its last four characters, and the whole session appears
// nowhere on the screen.
TEST_F(TerminalEnrolmentTest, OneAtATimeWithTheSessionMaskedAndTheNameEscaped)
{
    settings({QStringLiteral("Cadastramento (face/biometry)=FACE")});
    logIn();
    screen.logVisible = true;
    terminal.stall("/remote_enroll.fcgi");
    QSignalSpy finished(&enrolment, &TerminalEnrolment::finished);
    enrolment.CadastrarDigitalFace({QStringLiteral("A00123"), QStringLiteral("ANA \"JR\"")});
    // Called while the enrolment is still waiting on the stalled capture.
    enrolment.ExcluirFace(Ana);
    EXPECT_TRUE(enrolment.busy());
    ASSERT_TRUE(finished.wait(5000));
    // Only the enrolment's end is counted; the refused deletion sent nothing, as the two requests
    // show.
    EXPECT_EQ(finished.size(), 1);
    ASSERT_EQ(sent().size(), 2);
    EXPECT_TRUE(sent().last().contains(R"("message":"Cadastrar ANA \"JR\"", "save":true)"))
        << sent().last().toStdString();
    EXPECT_TRUE(folder.errorLog().first().endsWith(QStringLiteral(":: ExcluirFace")));
    const QString shown = screen.log1.join(u'|') + screen.log2.join(u'|') + screen.messageTexts().join(u'|');
    EXPECT_TRUE(screen.log1.contains(QStringLiteral("Cadastrar sessao = ")
                                     + core::maskAllButLast(QString::fromLatin1(EnrolmentSession), 4)
                                     + QStringLiteral("\r\n")));
    EXPECT_FALSE(shown.contains(QString::fromLatin1(EnrolmentSession)));
}

namespace {

// Face commands run by an enrolment on the logged-in main terminal; Picture3 shown unless a
// case hides it.
class RemoteFaceCommandsTest : public TerminalEnrolmentTest
{
protected:
    // Read by the commands through the lambda; false makes them show their face-panel message.
    bool panelShown = true;
    RemoteFaceCommands commands{screen, enrolment, [this] { return panelShown; }};
};

} // namespace

// The verb ignores case. A command without exactly four fields shows "COMANDO: " and the command,
// an unknown verb is dropped silently, and an empty code opens the dialog. The command's second
// field does not choose the kind: with no setting it stays biometry. In every case the mailbox is
// empty afterwards.
TEST_F(RemoteFaceCommandsTest, CommandsAsTheyCome)
{
    logIn();
    const QByteArray create = request(CreatePage, createUserBody(QStringLiteral("A00123")));
    const QByteArray enrol = request(EnrolPage, enrolBody(QStringLiteral("biometry"), 42, QStringLiteral("ANA")));
    const struct
    {
        const char *command;
        bool panel;
        QList<QByteArray> sent;
        QStringList messages;
        int dialogs;
    } cases[] = {
        {"cadastrar|FACE|A00123|ANA", true, {create, enrol}, {QStringLiteral("CADASTRAR BIOMETRY\r\nA00123 - ANA")}, 0},
        {"Excluir|FACE|A00123|ANA",
         true,
         {request(DestroyPage, destroyUserBody(QStringLiteral("A00123")))},
         {QStringLiteral("EXCLUIR {FACE}\r\nA00123 - ANA")},
         0},
        {"CADASTRAR|FACE|A00123", true, {}, {QStringLiteral("COMANDO: CADASTRAR|FACE|A00123")}, 0},
        {"CADASTRAR|FACE|A00123|ANA|X", true, {}, {QStringLiteral("COMANDO: CADASTRAR|FACE|A00123|ANA|X")}, 0},
        {"ALTERAR|FACE|A00123|ANA", true, {}, {}, 0},
        {"CADASTRAR|FACE||ANA", true, {}, {}, 1}, // the dialog asks, and is cancelled
        {"CADASTRAR|FACE|A00123|ANA",
         false,
         {},
         {QStringLiteral("COMANDO DISPONÍVEL SOMENTE PARA ACESSO FACIAL CONTROLID OU INTELBRAS")},
         0},
    };
    using Mailbox = biometrics::ReaderControl::CaixaComandoFacial;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // One second per case keeps a repeat of the same command from being taken as a repeat
        // within one second.
        core::Clock::advance(1);
        panelShown = c.panel;
        screen.messages.clear();
        dialogs.clear();
        setUpRequests = terminal.requests().size();
        // The command goes into the mailbox first, so the test can check that executing it empties
        // the mailbox.
        core::SaveSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key, QString::fromLatin1(c.command));
        commands.ExecutaComandoFacial(QString::fromLatin1(c.command));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !enrolment.busy(); }, 5000));
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(screen.messageTexts(), c.messages);
        EXPECT_EQ(dialogs.size(), c.dialogs);
        EXPECT_EQ(core::GetSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key), QString());
    }
}

// Only the same command repeated within one second is dropped: alternating commands are each
// taken, and after one second the same command is taken again. With the panel hidden, each command
// taken shows one message and sends nothing.
TEST_F(RemoteFaceCommandsTest, TheSameCommandWithinOneSecondIsTakenOnce)
{
    logIn();
    panelShown = false; // each command taken shows one message
    const QString command = QStringLiteral("CADASTRAR|FACE|A00123|ANA");
    commands.ExecutaComandoFacial(command);
    commands.ExecutaComandoFacial(command);
    EXPECT_EQ(screen.messages.size(), 1);
    commands.ExecutaComandoFacial(QStringLiteral("EXCLUIR|FACE|A00123|ANA"));
    commands.ExecutaComandoFacial(command); // alternating commands are each taken
    EXPECT_EQ(screen.messages.size(), 3);
    core::Clock::advance(1);
    commands.ExecutaComandoFacial(command);
    EXPECT_EQ(screen.messages.size(), 4);
}

TEST_F(RemoteFaceCommandsTest, AFloodOfOneCommandIsTakenOnceAndItsRepeatsWriteNothing)
{
    panelShown = false; // each command taken shows one message
    using Mailbox = biometrics::ReaderControl::CaixaComandoFacial;
    const QString command = QStringLiteral("CADASTRAR|FACE|A00123|ANA");
    // Flushed first, so writes still pending do not change the stamp after the loop.
    const auto settingsStamp = [] {
        core::flushSettings();
        return core::FileStamp::of(QFile::encodeName(core::settingsAreaFile()));
    };
    // No login here: the hidden panel alone decides, and the 999 repeats must leave the settings
    // file as it was.
    const auto before = settingsStamp();
    for (int i = 0; i < 1000; ++i)
        commands.ExecutaComandoFacial(command);
    EXPECT_EQ(screen.messages.size(), 1);
    EXPECT_EQ(settingsStamp(), before);

    // A repeat that came by the mailbox still empties it.
    core::SaveSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key, command);
    commands.ExecutaComandoFacial(command);
    EXPECT_EQ(core::GetSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key), QString());
    EXPECT_EQ(screen.messages.size(), 1);
}

// The first enrolment waits on the stalled capture while the next two queue, and each ends at its
// limit, so the wait allows three limits and a margin. All three creations reach the fake in
// order. Then 1 + MaxWaiting + 1 deletions are asked for, 18 with sixteen waiting: one runs,
// sixteen queue, and the last is refused and logged.
TEST_F(RemoteFaceCommandsTest, CommandsWaitTheirTurnUpToSixteen)
{
    logIn();
    // all of them wait for the first, whose capture is not answered in time
    terminal.stall("/remote_enroll.fcgi");
    for (int i = 1; i <= 3; ++i)
        commands.ExecutaComandoFacial(QStringLiteral("CADASTRAR|FACE|A%1|ANA").arg(i, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(commands.waiting(), 2);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return commands.waiting() == 0 && !enrolment.busy(); }, 3 * EnrolmentLimitMs + 5000));
    QList<QByteArray> created;
    for (const auto &request : terminal.requests().mid(setUpRequests)) {
        if (request.target.startsWith("/create_objects"))
            created << request.body;
    }
    EXPECT_EQ(created.size(), 3);
    EXPECT_TRUE(created.last().contains("A00003"));

    for (int i = 1; i <= 1 + RemoteFaceCommands::MaxWaiting + 1; ++i)
        commands.ExecutaComandoFacial(QStringLiteral("EXCLUIR|FACE|A%1|ANA").arg(i, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(commands.waiting(), RemoteFaceCommands::MaxWaiting);
    ASSERT_FALSE(folder.errorLog().isEmpty());
    EXPECT_TRUE(folder.errorLog().last().contains(QStringLiteral("EXCLUIR|FACE|A00018|ANA")));
}
