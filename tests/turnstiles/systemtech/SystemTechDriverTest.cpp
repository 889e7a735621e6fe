/*
 * Runs SystemTechDriver over TCP against the SystemTechPeer terminal on localhost, with people in
 * a test database and a PinBox whose decision records the box text and then runs an optional hook.
 * arrive writes frames followed by a deny acknowledgement and waits for that acknowledgement's
 * status, so every frame ahead of it has been handled by the time it returns. Frames the driver
 * sends are read back from the peer and described as short text, such as 8D/1 with its display
 * lines, for comparison. The tests cover identification, refusals, acknowledgements, enrolment,
 * releases, framing, reconnection and start-up failures.
 */
#include "turnstiles/systemtech/SystemTechDriver.h"

#include "core/Clock.h"
#include "core/ModalSeam.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "fakes/systemtech/SystemTechPeer.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseFakes.h"
#include "handoff/ReleaseTarget.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"
#include "turnstiles/systemtech/SystemTechFrames.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using fakes::SystemTechPeer;
using turnstiles::SystemTechDriver;
namespace st = turnstiles::systemtech;

namespace {

// Formats the station clock the way the driver stamps its acknowledgement statuses, e.g. a date, a
// space, a time and then the status text.
QString now()
{
    return core::Clock::now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The outage message the driver shows when the connection drops or cannot be made.
const QString Queda = QStringLiteral("SYSTEMTECH: Queda de conexão TCP-IP entre o computador e a catrac.");
// A bare 0x8D frame, which the driver answers with a status only; arrive uses that status as a
// marker.
const QByteArray DenyAcknowledged = SystemTechPeer::frame(0x8D);

QString described(const QByteArray &frame)
{
    return SystemTechPeer::describe(frame);
}

// The driver against the stand-in terminal, with people in a real database and a decision
// that notes what it was handed.
class SystemTechDriverTest : public ::testing::Test
{
protected:
    SystemTechDriverTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("IP da catraca SystemTec=127.0.0.1"),
                         QStringLiteral("Porta de comunicação SystemTec=%1").arg(terminal.port())});
        // Fingerprint 000045 matches controle 45 and gives code A00007. Person 8 has no name and
        // controle 000123. The user row answers PIN 001234 with U00003, so codes are a table
        // letter plus the number padded to five digits.
        database.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 7},
                                                   {QStringLiteral("Nome"), QStringLiteral("Ana Souza")},
                                                   {QStringLiteral("controle"), QStringLiteral("45")}});
        database.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 8},
                                                   {QStringLiteral("Nome"), QVariant()},
                                                   {QStringLiteral("controle"), QStringLiteral("000123")}});
        database.insert(QStringLiteral("Usuário"), {{QStringLiteral("código"), 3},
                                                    {QStringLiteral("Nome"), QStringLiteral("Fernanda Álves")},
                                                    {QStringLiteral("controle"), QStringLiteral("1234")}});
        QObject::connect(&driver, &devices::Device::statusText, [this](const QString &text) { statuses << text; });
        QObject::connect(&driver, &devices::Device::errorOccurred, [this](const QString &text) { errors << text; });
    }
    // Clears the modal answerer, so a test's prompt lambda, which captures that test's locals,
    // does not outlive it.
    ~SystemTechDriverTest() override { core::setModalAnswerer({}); }

    bool connect()
    {
        driver.start();
        // Connected means the peer has accepted the connection and received the first frame, the
        // one that switches fingerprint reading on.
        return terminal.waitForConnection() && terminal.waitForFrames(1);
    }

    // The terminal sends bytes; when this returns the driver has dealt with them (a deny
    // acknowledgement follows them, and its status is waited for) and decided what they identify.
    void arrive(const QByteArray &bytes)
    {
        statuses.clear();
        // The deny acknowledgement is handled after the bytes ahead of it, so its status shows
        // those bytes are done. The status is then removed, so statuses holds only what the bytes
        // themselves caused.
        terminal.write(bytes + "\r\n" + DenyAcknowledged);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return statuses.contains(now() + QStringLiteral(" retorno de negação de catraca.")); }));
        statuses.removeOne(now() + QStringLiteral(" retorno de negação de catraca."));
        QCoreApplication::processEvents(); // the decision's turn
    }

    QStringList sentSince(qsizetype from) const
    {
        QStringList frames;
        // Index 0 of received is the connect frame, so sentSince(1) lists only the later replies.
        for (const QByteArray &frame : terminal.received().mid(from))
            frames << described(frame);
        return frames;
    }

    testing_support::StationFolder folder;
    testing_support::TestDatabase database;
    SystemTechPeer terminal;
    testing_support::RecordingScreen screen;
    handoff_testing::Journal journal;
    handoff_testing::FakeContext context{journal};
    QLineEdit txtSenha;
    QStringList decided; // the box at each decision
    std::function<void()> decision;
    handoff::PinBox pinBox{{&txtSenha, {}, nullptr}, screen, [this] {
                               decided << txtSenha.text();
                               if (decision)
                                   decision();
                           }};
    // 1000 ms is the connect bound named in the unanswered-connect test, and 20 ms is the
    // reconnection pause that makes 100 ms equal five pauses.
    SystemTechDriver driver{{pinBox, context, screen}, {1000, 20, 300}};
    QStringList statuses;
    QStringList errors;
};

TEST_F(SystemTechDriverTest, ConnectsAndSwitchesTheFingerprintReadingOn)
{
    ASSERT_TRUE(connect());
    EXPECT_EQ(terminal.received().first(),
              QByteArray::fromHex("7B 01 00 00 00 1A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1C 7D"));
    // Exactly two statuses: the request naming host and port, then the connected line.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0], QStringLiteral("Solicitando conexão systemtec ... 127.0.0.1 %1").arg(terminal.port()));
    EXPECT_EQ(statuses[1], QStringLiteral("Conectado a systemtec."));
    EXPECT_EQ(driver.state(), devices::Device::State::Online);
    EXPECT_TRUE(driver.connected());
}

TEST_F(SystemTechDriverTest, APersonFoundIsHandedOverWithTheirDisplayLines)
{
    const struct
    {
        const char *name;
        QByteArray frame;
        const char *status;
        const char *code;
        st::DisplayLines lines;
        const char *secret; // never in the traffic log
    } cases[] = {
        {"fingerprint",
         SystemTechPeer::fingerprint("000045"),
         "Biometria [45]",
         "A00007",
         {QStringLiteral("ANA SOUZA"), QStringLiteral("ALUNO"), {}, {}},
         nullptr},
        {"PIN",
         SystemTechPeer::pin("001234"),
         "Senha [**34]",
         "U00003",
         {QStringLiteral("FERNANDA ÁLVES"), QStringLiteral("USUÁRIO"), {}, {}},
         "1234"},
        {"PIN of the other command",
         SystemTechPeer::pin("001234", 0xA1),
         "Senha [**34]",
         "U00003",
         {QStringLiteral("FERNANDA ÁLVES"), QStringLiteral("USUÁRIO"), {}, {}},
         "1234"},
        {"PIN probe, its digits as sent",
         SystemTechPeer::probe("000123"),
         "Senha [****23]",
         "A00008",
         {QString(), QStringLiteral("ALUNO"), {}, {}},
         "0001"},
    };
    ASSERT_TRUE(connect());
    // One connection serves every case. The display lines are preset to old text each time, so the
    // test can see the driver overwrite all four.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        screen.log1.clear();
        context.systemTech = {QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"),
                              QStringLiteral("old")};
        arrive(c.frame);
        // Statuses mask all but the last two digits: PIN 001234 is read as 1234 and shows **34,
        // while the probe keeps its six digits as sent and shows ****23.
        EXPECT_EQ(statuses, QStringList{QString::fromUtf8(c.status)});
        EXPECT_EQ(decided, QStringList{QString::fromLatin1(c.code)});
        EXPECT_EQ(context.systemTech, c.lines);
        EXPECT_TRUE(screen.messages.isEmpty());
        ASSERT_EQ(screen.log1.size(), 2); // the frame and the deny acknowledgement
        if (c.secret) {
            EXPECT_FALSE(screen.log1.join(QString()).contains(QLatin1String(c.secret)))
                << screen.log1.join(QString()).toStdString();
        }
    }
    EXPECT_EQ(terminal.received().size(), 1); // the driver itself answers nothing after a hand-off
}

TEST_F(SystemTechDriverTest, WhatCannotBeIdentifiedIsRefusedOnTheScreenAndTheDisplay)
{
    const struct
    {
        const char *name;
        QByteArray frame;
        const char *message;
        const char *deny;
    } cases[] = {
        {"fingerprint nobody has", SystemTechPeer::fingerprint("000046"), "BIOMETRIA = 46\r\nNÃO LOCALIZADA",
         "8D/1 BIOMETRIA = 46|NAO LOCALIZADA||"},
        {"fingerprint too short", SystemTechPeer::frame(0x1B), "DIGITAL NAO RECONHECIDA, TENTE NOVAMENTE",
         "8D/1 DIGITAL NAO RECONHEC|TENTE NOVAMENTE||"},
        {"fingerprint not a number", SystemTechPeer::fingerprint("00A045"),
         "DIGITAL NAO RECONHECIDA {00A045}, TENTE NOVAMENTE", "8D/1 DIGITAL NAO RECONHEC|TENTE NOVAMENTE||"},
        {"PIN nobody has", SystemTechPeer::pin("009999"), "SENHA = **99\r\nNÃO LOCALIZADA",
         "8D/1 SENHA = **99|NAO LOCALIZADA||"},
        {"PIN not a number", SystemTechPeer::pin("12AB56"), "SENHA = ****56\r\nNÃO LOCALIZADA",
         "8D/1 SENHA = ****56|NAO LOCALIZADA||"},
        {"PIN of quotes", SystemTechPeer::pin("' OR '"), "SENHA = **** '\r\nNÃO LOCALIZADA",
         "8D/1 SENHA = **** '|NAO LOCALIZADA||"},
        {"tag", SystemTechPeer::tag("TAG0000001"), "TAG = TAG0000001\r\nNÃO LOCALIZADA",
         "8D/1 TAG|TAG0000001|NAO|LOCALIZADA"},
    };
    ASSERT_TRUE(connect());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        screen.messages.clear();
        const qsizetype sent = terminal.received().size();
        arrive(c.frame);
        // Waits for the one refusal frame that follows the frames sent before this case.
        ASSERT_TRUE(terminal.waitForFrames(sent + 1));
        EXPECT_EQ(sentSince(sent), QStringList{QString::fromUtf8(c.deny)});
        ASSERT_EQ(screen.messages.size(), 1);
        // The screen message splits its lines with CRLF and keeps accents, while the display frame
        // separates lines with | and drops accents; the fingerprint text is cut to 20 characters
        // there.
        EXPECT_EQ(screen.messages[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(screen.messages[0].noDevice);
        EXPECT_TRUE(decided.isEmpty());
    }
}

TEST_F(SystemTechDriverTest, AcknowledgementsAreShownAndAnsweredByTheirCommand)
{
    const struct
    {
        quint8 command;
        const char *status;
        const char *message;
        const char *answer;
    } cases[] = {
        {0x1A, " digital habilitada.", "Conectado", nullptr},
        {0x26, " modo master desabilitado.", nullptr, "1A/1"},
        {0x8C, " retorno de liberação de catraca.", nullptr, nullptr},
        {0xA7, nullptr, "Cadastramento encerrado", "26/0"},
        {0x55, nullptr, nullptr, nullptr},
    };
    ASSERT_TRUE(connect());
    // Each command byte maps to an expected status, screen message and reply, or none; 0x55 gets
    // none of these and is only logged as 85, its decimal value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        screen.messages.clear();
        screen.log1.clear();
        const qsizetype sent = terminal.received().size();
        arrive(SystemTechPeer::frame(c.command, 0, QByteArray(30, 'x'))); // the rest of the frame is never read
        EXPECT_EQ(statuses, c.status ? QStringList{now() + QString::fromUtf8(c.status)} : QStringList());
        EXPECT_EQ(screen.messages.isEmpty() ? QString() : screen.messages[0].text, QString::fromUtf8(c.message));
        if (c.answer) {
            // Waits only when a reply is expected; otherwise sentSince must already be empty.
            ASSERT_TRUE(terminal.waitForFrames(sent + 1));
        }
        EXPECT_EQ(sentSince(sent), c.answer ? QStringList{QString::fromLatin1(c.answer)} : QStringList());
    }
    EXPECT_TRUE(screen.log1.contains(now() + QStringLiteral(" comando ? = 85")));
}

TEST_F(SystemTechDriverTest, AFingerprintIsEnrolledUnderTheCodeTheOperatorTypes)
{
    const struct
    {
        const char *answer; // nullptr: the prompt is cancelled
        const char *message;
        const char *sent;
    } cases[] = {
        {"123", "Cadastramento : 0000000123", "A7/0 0000000123\\0"},
        {" 42 ", "Cadastramento : 0000000042", "A7/0 0000000042\\0"},
        {"abc", "Cadastramento cancelado", "26/0"},
        {nullptr, "Cadastramento cancelado", "26/0"},
        {"123456789012", "Cadastramento cancelado", "26/0"},
    };
    ASSERT_TRUE(connect());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "cancelled");
        QStringList prompts;
        // Answers the driver's QInputDialog without showing it, records its title and label, and
        // either rejects it or accepts the case's text.
        core::setModalAnswerer([&](QDialog &dialog) {
            auto &prompt = dynamic_cast<QInputDialog &>(dialog);
            prompts << prompt.windowTitle() + QLatin1Char('|') + prompt.labelText();
            if (!c.answer)
                return int(QDialog::Rejected);
            prompt.setTextValue(QString::fromLatin1(c.answer));
            return int(QDialog::Accepted);
        });
        const qsizetype sent = terminal.received().size();

        // The enrolment sends 1A/0 and stays pending until the terminal's 0x1A acknowledgement.
        // The driver then sends 2F/0, and the 0x2F acknowledgement brings the prompt. A number,
        // trimmed, goes after A7/0 padded to ten digits; letters, a cancel or the twelve-digit
        // answer end with 26/0.
        driver.CadastrarDigitalFace();
        EXPECT_TRUE(driver.cadastroDigitalPendente());
        arrive(SystemTechPeer::frame(0x1A)); // reading off
        EXPECT_FALSE(driver.cadastroDigitalPendente());
        EXPECT_EQ(statuses, QStringList{now() + QStringLiteral(" digital desabilitada.")});
        screen.messages.clear();
        arrive(SystemTechPeer::frame(0x2F)); // master mode on
        EXPECT_EQ(statuses, QStringList{now() + QStringLiteral(" modo master habilitado.")});
        EXPECT_EQ(prompts, QStringList{QStringLiteral("Codigo|Informe o codigo para cadastrar")});
        ASSERT_EQ(screen.messages.size(), 1);
        EXPECT_EQ(screen.messages[0].text, QString::fromLatin1(c.message));
        ASSERT_TRUE(terminal.waitForFrames(sent + 3));
        EXPECT_EQ(sentSince(sent),
                  (QStringList{QStringLiteral("1A/0"), QStringLiteral("2F/0"), QString::fromLatin1(c.sent)}));
    }
}

TEST_F(SystemTechDriverTest, AnEnrolmentStartedWithoutAConnectionWaitsForTheTerminalsNextAnswer)
{
    // Without a connection the call shows an error but still marks the enrolment pending, so the
    // first 0x1A acknowledgement after connecting sends 2F/0 after the connect frame.
    driver.CadastrarDigitalFace();
    ASSERT_EQ(screen.messages.size(), 1);
    EXPECT_TRUE(screen.messages[0].text.startsWith(QStringLiteral("Erro: "))) << screen.messages[0].text.toStdString();
    EXPECT_TRUE(screen.messages[0].text.endsWith(QStringLiteral(" na linha 0 em CadastrarDigitalFace")));
    EXPECT_TRUE(driver.cadastroDigitalPendente());

    ASSERT_TRUE(connect());
    arrive(SystemTechPeer::frame(0x1A));
    ASSERT_TRUE(terminal.waitForFrames(2));
    EXPECT_EQ(sentSince(0), (QStringList{QStringLiteral("1A/1"), QStringLiteral("2F/0")}));
}

TEST_F(SystemTechDriverTest, ReleasesAndScreenMessagesGoToTheDisplayWhileConnected)
{
    context.systemTech = {QStringLiteral("ANA SOUZA"), QStringLiteral("ALUNO"), {}, {}};
    // Not connected: release shows CATRACA SEM CONEXÃO as a no-device message and throws
    // StationError, and send throws as well.
    EXPECT_THROW(driver.release({}), core::StationError);
    ASSERT_EQ(screen.messages.size(), 1);
    EXPECT_EQ(screen.messages[0].text, QStringLiteral("CATRACA SEM CONEXÃO"));
    EXPECT_TRUE(screen.messages[0].noDevice);
    EXPECT_FALSE(driver.connected());
    EXPECT_THROW(driver.send(QStringLiteral("ACESSO NEGADO")), std::exception);

    ASSERT_TRUE(connect());
    statuses.clear();
    driver.release({});
    driver.send(QStringLiteral("Matrícula vencida"));
    ASSERT_TRUE(terminal.waitForFrames(3));
    // A release sends 8C with the context's display lines; a message goes as 8D in upper case
    // without accents, so Matrícula vencida becomes MATRICULA VENCIDA.
    EXPECT_EQ(sentSince(1),
              (QStringList{QStringLiteral("8C/3 ANA SOUZA|ALUNO||"), QStringLiteral("8D/1 MATRICULA VENCIDA|||")}));
    // The "sent" status comes before the terminal's acknowledgement of the release.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Comando de liberação enviado."),
                                     now() + QStringLiteral(" retorno de liberação de catraca.")}));
}

TEST_F(SystemTechDriverTest, AnIdentificationWhileADecisionIsUnderWayIsRefusedAtTheTerminal)
{
    ASSERT_TRUE(connect());
    // With a decision always under way, each identification gets ACESSO NEGADO at the terminal,
    // nothing is decided, the display lines stay as set, and the refusal is logged.
    pinBox.setDecidingQuery([] { return true; });
    const st::DisplayLines lines = {QStringLiteral("OUTRA PESSOA"), QStringLiteral("ALUNO"), {}, {}};
    context.systemTech = lines;
    arrive(SystemTechPeer::fingerprint("000045"));
    arrive(SystemTechPeer::pin("001234"));
    ASSERT_TRUE(terminal.waitForFrames(3));
    EXPECT_EQ(sentSince(1),
              (QStringList{QStringLiteral("8D/1 ACESSO|NEGADO||"), QStringLiteral("8D/1 ACESSO|NEGADO||")}));
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(context.systemTech, lines);
    EXPECT_TRUE(folder.errorLog().join(QString()).contains(QStringLiteral("outra decisão em andamento")));
}

// The decision lets events run: what the terminal identifies meanwhile is refused, never decided
// after it, and the refusal follows the release, as the terminal takes its answers in order;
// what comes after the decision is decided.
TEST_F(SystemTechDriverTest, AnIdentificationDuringItsOwnDecisionIsRefusedAfterItsRelease)
{
    ASSERT_TRUE(connect());
    bool deciding = false;
    pinBox.setDecidingQuery([&] { return deciding; });
    qsizetype sentBeforeTheRelease = -1;
    // Acts only in the first decision. While deciding it writes a PIN, waits for the refusal to be
    // logged, notes the frame count and then releases. A count of 0 shows no refusal was sent
    // before the release; the expected order is 8C first, then the refusal.
    decision = [&] {
        if (decided.size() != 1)
            return;
        const QScopedValueRollback decidingNow(deciding, true);
        terminal.write(SystemTechPeer::pin("001234"));
        EXPECT_TRUE(QTest::qWaitFor([this] { return folder.errorLog().size() == 1; }));
        sentBeforeTheRelease = terminal.received().size() - 1;
        driver.release({});
    };
    arrive(SystemTechPeer::fingerprint("000045"));
    ASSERT_TRUE(terminal.waitForFrames(3));
    EXPECT_EQ(sentBeforeTheRelease, 0);
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00007")});
    EXPECT_EQ(sentSince(1),
              (QStringList{QStringLiteral("8C/3 ANA SOUZA|ALUNO||"), QStringLiteral("8D/1 ACESSO|NEGADO||")}));

    // After the decision the same PIN is decided, and the log still holds only the one refusal.
    arrive(SystemTechPeer::pin("001234"));
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00007"), QStringLiteral("U00003")}));
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog()[0].contains(QStringLiteral("outra decisão em andamento")));
}

// What the terminal reads behind an identification still waiting, in the same write, is refused
// after that identification's release: a second identification, and a tag, which is never looked up.
TEST_F(SystemTechDriverTest, WhatFollowsAWaitingIdentificationIsRefusedAfterItsRelease)
{
    ASSERT_TRUE(connect());
    // The decision releases at once, so whatever trails the fingerprint in the same write is
    // refused after 8C; the tag and the short fingerprint get their own refusal texts rather than
    // ACESSO NEGADO.
    decision = [this] { driver.release({}); };
    const struct
    {
        const char *name;
        QByteArray behind;
        const char *refusal;
    } cases[] = {
        {"a PIN", SystemTechPeer::pin("001234"), "8D/1 ACESSO|NEGADO||"},
        {"a tag", SystemTechPeer::tag("TAG0000001"), "8D/1 TAG|TAG0000001|NAO|LOCALIZADA"},
        {"a fingerprint too short", SystemTechPeer::frame(0x1B), "8D/1 DIGITAL NAO RECONHEC|TENTE NOVAMENTE||"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        const qsizetype sent = terminal.received().size();
        arrive(SystemTechPeer::fingerprint("000045") + "\r\n" + c.behind);
        ASSERT_TRUE(terminal.waitForFrames(sent + 2));
        EXPECT_EQ(decided, QStringList{QStringLiteral("A00007")});
        EXPECT_EQ(sentSince(sent),
                  (QStringList{QStringLiteral("8C/3 ANA SOUZA|ALUNO||"), QString::fromUtf8(c.refusal)}));
    }
}

// The terminal's checks are its own: its frames are read whatever they hold, and a run of
// frames that differ from the station's rule is logged once.
TEST_F(SystemTechDriverTest, FramesAreTakenWhateverTheReadsAndChecksTheyArriveIn)
{
    const QByteArray fingerprint = SystemTechPeer::fingerprint("000045");
    const QByteArray pin = SystemTechPeer::pin("001234");
    ASSERT_TRUE(connect());

    // A fingerprint split over three writes 20 ms apart is still assembled and decided.
    terminal.write(fingerprint.left(10));
    QTest::qWait(20);
    terminal.write(fingerprint.mid(10, 20));
    QTest::qWait(20);
    arrive(fingerprint.mid(30));
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00007")});

    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *decided;
        qsizetype logged;
    } cases[] = {
        {"the terminal's own checks", SystemTechPeer::ownChecks(fingerprint), "A00007", 1},
        {"a run of them: one line",
         SystemTechPeer::ownChecks(SystemTechPeer::frame(0x8C)) + SystemTechPeer::ownChecks(pin), "U00003", 1},
        {"bytes before the frame", "\x01garbage" + pin, "U00003", 1},
        {"a PIN between frames",
         "\xA9\x7D"
         "000123",
         "A00008", 0},
    };
    // Each case must still be decided. The number logged is the error lines it adds: one for
    // frames with the terminal's own checks, even a run of them, one for discarded leading bytes,
    // and none for the PIN between frames.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core::Clock::advance(2); // a line a second reaches the error log
        decided.clear();
        const qsizetype logged = folder.errorLog().size();
        arrive(c.bytes);
        EXPECT_EQ(decided, QStringList{QLatin1String(c.decided)});
        EXPECT_EQ(folder.errorLog().size(), logged + c.logged);
    }
    const QString log = folder.errorLog().join(QLatin1Char('|'));
    // Log texts give the frame size and each check that failed; the 8 discarded bytes are the \x01
    // plus "garbage" prefix.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "quadro de 43 bytes lido apesar de: verificação do cabeçalho, verificação dos dados, bytes finais")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("8 bytes fora de um quadro descartados"))) << log.toStdString();
}

TEST_F(SystemTechDriverTest, AHeadWhoseTailNeverComesIsDroppedAndLogged)
{
    ASSERT_TRUE(connect());
    // Only the first 30 bytes arrive. The driver drops them and logs their count, and a whole PIN
    // frame after that is decided normally.
    terminal.write(SystemTechPeer::fingerprint("000045").left(30));
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return folder.errorLog().join(QString()).contains(QStringLiteral("quadro incompleto descartado, 30 bytes"));
    }));
    arrive(SystemTechPeer::pin("001234"));
    EXPECT_EQ(decided, QStringList{QStringLiteral("U00003")});
}

TEST_F(SystemTechDriverTest, ALostConnectionIsTakenUpAgainAfterAPause)
{
    ASSERT_TRUE(connect());
    // After the drop the driver reconnects, sends 1A/1 again, shows the outage as a no-device
    // message, emits one error and returns to Online.
    terminal.drop();
    ASSERT_TRUE(terminal.waitForConnection(2));
    ASSERT_TRUE(terminal.waitForFrames(2));
    EXPECT_EQ(sentSince(1), QStringList{QStringLiteral("1A/1")});
    ASSERT_FALSE(screen.messages.isEmpty());
    EXPECT_EQ(screen.messages[0].text, Queda);
    EXPECT_TRUE(screen.messages[0].noDevice);
    EXPECT_TRUE(statuses.contains(QStringLiteral(" Solicitando conexão ... 127.0.0.1 %1").arg(terminal.port())));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return driver.state() == devices::Device::State::Online; }));

    // A terminal that stays away is tried again and again, and its outage reported once.
    terminal.close();
    // With the terminal closed, repeated attempts show the outage at least three times, while
    // errorOccurred fires only once more, two times in all.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return std::count_if(screen.messages.cbegin(), screen.messages.cend(),
                             [](const auto &message) { return message.text == Queda; })
               >= 3;
    }));
    EXPECT_EQ(errors.size(), 2);
}

// The outage is shown each time the terminal cannot be reached, and a PIN typed at the station
// meanwhile stays in the box to be decided.
TEST_F(SystemTechDriverTest, AnOutageShownLeavesAPinTypedAtTheStationWhole)
{
    // Starting with the terminal closed, the outage is shown on each failed attempt, and the PIN
    // typed at the station stays in the box.
    terminal.close();
    screen.setPin(QStringLiteral("1234"));
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen.messages.size() >= 2; }));
    EXPECT_EQ(screen.messages[0].text, Queda);
    EXPECT_EQ(screen.pin(), QStringLiteral("1234"));
}

TEST_F(SystemTechDriverTest, AConnectLeftUnansweredIsAnOutage)
{
    // The peer never answers the connect, so the driver stays Connecting until the 1000 ms bound,
    // then reports that error and shows the outage.
    terminal.stall();
    driver.start();
    EXPECT_EQ(driver.state(), devices::Device::State::Connecting);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors[0], QStringLiteral("sem resposta em 1000 ms"));
    EXPECT_EQ(screen.messages.value(0).text, Queda);
}

TEST_F(SystemTechDriverTest, StoppedItClosesTheConnectionForGood)
{
    ASSERT_TRUE(connect());
    // After stop no reconnection is tried within 100 ms and nothing is shown.
    driver.stop();
    EXPECT_TRUE(terminal.waitForDisconnection());
    EXPECT_FALSE(driver.connected());
    EXPECT_EQ(driver.state(), devices::Device::State::Off);
    QTest::qWait(100); // five reconnection pauses
    EXPECT_EQ(terminal.connections(), 1);
    EXPECT_TRUE(screen.messages.isEmpty());
}

TEST_F(SystemTechDriverTest, APortThatIsNoNumberFailsTheStart)
{
    // The port text abc fails the start before any connection. The one error names the upper-cased
    // value, the key, the section and the ini path.
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("IP da catraca SystemTec=127.0.0.1"),
                     QStringLiteral("Porta de comunicação SystemTec=abc")});
    driver.start();
    EXPECT_EQ(driver.state(), devices::Device::State::Failed);
    EXPECT_EQ(errors, QStringList{QStringLiteral(
                                      "catraca systemtec 127.0.0.1 sem porta de comunicação válida: \"ABC\" não é um "
                                      "número de 1 a 65535 (chave \"Porta de comunicação SystemTec\" da "
                                      "seção \"Geral\" em %1)")
                                      .arg(folder.iniPath())});
}

// A release the terminal never acknowledges is never said to be sent, and the outage that follows
// leaves "Catraca não liberada" to the member: it goes to the status line until the screen is free.
TEST_F(SystemTechDriverTest, AReleaseNeverAcknowledgedIsNotSaidSentAndItsFailureStaysShown)
{
    handoff::ReleaseBound::setMs(200);
    // The scope guard restores the default release bound when the test ends, whether it passes or
    // fails.
    const auto bound = qScopeGuard([] { handoff::ReleaseBound::setMs(handoff::ReleaseBound::DefaultMs); });
    ASSERT_TRUE(connect());
    terminal.leaveReleasesUnanswered();
    statuses.clear();
    // The unanswered release throws within the 200 ms bound and never reports "Comando de
    // liberação enviado.".
    EXPECT_THROW(driver.release({}), core::StationError);
    terminal.close();
    screen.MostraMensagem(QStringLiteral("Catraca não liberada")); // as the decision answers it
    int failures = 0;
    // Counts the link's failed attempts after the close; waiting for three leaves time for several
    // outage reports.
    QObject::connect(&driver.link(), &turnstiles::TcpLink::failed, [&] { ++failures; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures >= 3; }));
    EXPECT_TRUE(statuses.contains(Queda));
    EXPECT_FALSE(statuses.contains(QStringLiteral("Comando de liberação enviado.")));
    // While the member's message is on screen the outage goes to the status line only. Once shown
    // is cleared, the outage appears on screen as a second message.
    EXPECT_EQ(screen.messageTexts(), QStringList{QStringLiteral("Catraca não liberada")});

    screen.shown.clear(); // its time on screen is over
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen.messages.size() == 2; }));
    EXPECT_EQ(screen.messages.last().text, Queda);
}

} // namespace
