/*
 * Tests the Tecnibra turnstile driver against a fake controller reached over TCP. On connecting,
 * the driver first sends a clock line. It then reads the controller's lines, finds the card among
 * local people or, when integration is set, other units, and answers every line with a release,
 * deny, not-found or expired line. Found local people reach the decision through the PIN box,
 * whose callback here records the box text and may release through the driver. Tests count answers
 * only after the clock line, and also cover dropped lines, cards read mid-decision, reconnection
 * and stopping.
 */
#include "turnstiles/tecnibra/TecnibraDriver.h"

#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "core/database/SharedDatabase.h"
#include "decision/DecisionState.h"
#include "fakes/tecnibra/TecnibraPeer.h"
#include "handoff/PinBox.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTest>
#include <gtest/gtest.h>

using fakes::TecnibraPeer;
using turnstiles::TecnibraDriver;

namespace {

// Expected answer lines as the controller records them. The deny line pads each text to 16
// characters, so "ACESSO" gets ten trailing spaces.
const QByteArray Release = "01;02;I;05;     ACESSO     ;    LIBERADO    ;";
const QByteArray Deny = "01;04;05;ACESSO          ;NEGADO          ;";
const QByteArray NotFound = "01;03;03; CARTAO NAO  ;LOCALIZA ;";
const QByteArray Expired = "01;03;03; MATRICULA   ; VENCIDA ;";

// The other units, with one member whose card is 9876000123.
class FakeOtherUnits : public turnstiles::TecnibraOtherUnits,
                       public decision::HistoryWriter,
                       public decision::AccessRelease
{
public:
    // Records every key asked for, so a test can check that the full card number, not the local
    // key, reached the other units.
    std::optional<decision::OtherUnitMember> findByControle(qint64 controle) override
    {
        keys << controle;
        if (controle != 9876000123LL)
            return std::nullopt;
        return decision::OtherUnitMember{{},
                                         QStringLiteral("Joana D'Arc"),
                                         vcto,
                                         QStringLiteral("3"),
                                         QStringLiteral("77"),
                                         QStringLiteral("Sede Norte")};
    }
    std::optional<decision::OtherUnitMember> findBySenha(const QString &) const override { return std::nullopt; }
    // Journals the integration log entry; the test expects the unit name from NomeUnidade inside
    // the action text.
    bool GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao) override
    {
        journal << QStringLiteral("log %1 %2 %3").arg(idSede).arg(codaluno).arg(acao);
        return true;
    }
    bool GravaLogIntegracaoPersonal(const QString &, qint64, const QString &) override { return false; }
    QString NomeUnidade() const override { return QStringLiteral("Centro"); }
    void GravaHistorico(const QString &acao, const QString &, const QString &, const QString &) override
    {
        journal << QStringLiteral("history ") + acao;
    }
    qint64 keep(const QString &, const QString &, const QString &, const QString &, const QDateTime &) override
    {
        return 0;
    }
    void writeKept(qint64) override {}
    void dropKept(qint64) override {}
    // Journals the release text and flag; false shows as 0, matching the expected "release {} 0".
    bool LiberaAcesso(const QString &texto, bool semRespostaControlID) override
    {
        journal << QStringLiteral("release {%1} %2").arg(texto).arg(semRespostaControlID);
        return true;
    }

    // Due date returned for the member; each test sets it before the card is read to choose
    // between release and expired.
    QDate vcto;
    QList<qint64> keys;
    // One list across all interfaces, so the expected order of release, log and history calls can
    // be checked.
    QStringList journal;
};

// The driver against the stand-in controller, people in a real database and a decision that
// notes what it was handed and releases through the driver when told to.
class TecnibraDriverTest : public ::testing::Test
{
protected:
    // The ini points the driver at the fake controller's port. Each person type gets a code and a
    // controle. Card 047 gives key 47 and code A00123, card 000008 gives key 8 and code U00005,
    // and card 1000009 keeps its last six digits 000009, giving key 9 and code P00004.
    TecnibraDriverTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("IP Tecnibra=127.0.0.1"),
                         QStringLiteral("Porta Tecnibra=%1").arg(controller.port())});
        database.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 123}, {QStringLiteral("controle"), 47}});
        database.insert(QStringLiteral("Usuário"), {{QStringLiteral("código"), 5}, {QStringLiteral("controle"), 8}});
        database.insert(QStringLiteral("personal"), {{QStringLiteral("codigo"), 4}, {QStringLiteral("controle"), 9}});
        // With the log visible the driver traces each line into log1, which is what lineArrives
        // waits for.
        screen.logVisible = true;
        QObject::connect(&driver, &devices::Device::errorOccurred, [this](const QString &text) { errors << text; });
    }

    bool connect()
    {
        driver.start();
        // The first line the controller receives is the clock line, so waiting for it means the
        // connection is fully set up.
        return controller.waitForConnections(1) && controller.waitForLines(1);
    }

    // The controller sends bytes that make the line; when this returns the driver dealt with it
    // and decided its card.
    void lineArrives(const QByteArray &bytes, const QString &line)
    {
        controller.send(bytes);
        // The trace ends with the line in brackets, and it is written once the driver has taken
        // the line. Matching by suffix ignores the timestamp in front.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::any_of(screen.log1.cbegin(), screen.log1.cend(), [&](const QString &entry) {
                return entry.endsWith(QLatin1Char('[') + line + QLatin1Char(']'));
            });
        }));
        QCoreApplication::processEvents(); // the decision's turn
    }

    // The lines the controller got after the clock line, once `count` arrived.
    QList<QByteArray> answers(qsizetype count)
    {
        // One more than count, because the clock line comes first and is cut off by mid(1).
        EXPECT_TRUE(controller.waitForLines(count + 1));
        return controller.lines().mid(1);
    }

    testing_support::StationFolder folder;
    testing_support::TestDatabase database;
    TecnibraPeer controller;
    testing_support::RecordingScreen screen;
    QLineEdit txtSenha;
    QStringList decided; // the box at each decision
    bool allow = false;
    std::function<void()> decision; // while the decision runs, before its outcome
    // The decision callback records what was in the box, runs the test's hook, and only when allow
    // is set releases through the driver and notes that release on the box.
    handoff::PinBox pinBox{{&txtSenha, {}, nullptr}, screen, [this] {
                               decided << txtSenha.text();
                               if (decision)
                                   decision();
                               if (allow) {
                                   driver.release({});
                                   pinBox.noteRelease({&driver});
                               }
                           }};
    core::SharedDatabase sharedDatabase;
    TecnibraDriver driver{{pinBox, screen, sharedDatabase}, {1000, 10, 30}};
    FakeOtherUnits otherUnits;
    decision::DecisionState decisionState;
    QStringList errors;
};

// 2026-12-12 is a Saturday, so the weekday field is 07, counting Sunday as 01.
TEST_F(TecnibraDriverTest, ConnectsAndSetsTheControllersClock)
{
    core::Clock::setFixed({{2026, 12, 12}, {5, 48, 9}});
    ASSERT_TRUE(connect());
    EXPECT_EQ(controller.lines(), QList<QByteArray>{"01;01;12;12;26;05:48:09;07;"});
    EXPECT_EQ(driver.state(), devices::Device::State::Online);
    EXPECT_EQ(driver.attempts(), 1);
}

TEST_F(TecnibraDriverTest, ACardIsDecidedAndAnsweredWithTheReleaseOrTheDeny)
{
    const struct
    {
        // Separate writes to the controller. All but the last are sent with a pause between them,
        // so the driver sees them as separate reads.
        std::vector<QByteArray> writes;
        const char *line;
        bool allow;
        const char *decided;
        QByteArray answer;
    } cases[] = {
        {{"01;0", "47;I;05\r"}, "01;047;I;05", true, "A00123", Release},
        {{"01;047;I", ";05\r"}, "01;047;I;05", true, "A00123", Release},
        {{"0", "1", ";", "0", "4", "7", ";", "I", ";", "0", "5", "\r"}, "01;047;I;05", true, "A00123", Release},
        {{"01;000008;I;05\r\n"}, "01;000008;I;05", false, "U00005", Deny},
        {{"01;1000009;I;05\r"}, "01;1000009;I;05", false, "P00004", Deny},
    };
    ASSERT_TRUE(connect());
    qsizetype sent = 0;
    for (const auto &c : cases) {
        decided.clear();
        screen.log1.clear();
        allow = c.allow;
        for (std::size_t i = 0; i + 1 < c.writes.size(); ++i) {
            controller.send(c.writes[i]);
            // The pause makes each piece arrive in its own read and tests that the driver joins
            // partial lines.
            QTest::qWait(20);
        }
        lineArrives(c.writes.back(), QLatin1String(c.line));
        EXPECT_EQ(decided, QStringList{QLatin1String(c.decided)}) << c.line;
        ++sent;
        // Only the newest answer is checked, since answers accumulate across cases on one
        // connection.
        EXPECT_EQ(answers(sent).value(sent - 1), c.answer) << c.line;
    }
    // After every case there are exactly as many answers as cards, so no line was answered twice.
    EXPECT_EQ(answers(sent).size(), sent);
}

TEST_F(TecnibraDriverTest, ACardFoundNowhereGetsTheNotFoundMessage)
{
    ASSERT_TRUE(connect());
    // Key 48 matches no controle in the database, so nothing is decided. The message drops the
    // leading zero, while InfoExtra keeps the card as read.
    lineArrives("01;048;I;05\r", QStringLiteral("01;048;I;05"));
    EXPECT_EQ(answers(1), QList<QByteArray>{NotFound});
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(screen.messages.value(0).text, QStringLiteral("CONTROLE 48 NÃO ENCONTRADO."));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("048 controle = {048} não encontrado."));
}

TEST_F(TecnibraDriverTest, LinesWithoutACardAreDroppedUnanswered)
{
    ASSERT_TRUE(connect());
    // Three fields is too few for a card line.
    lineArrives("1;I;2\r", QStringLiteral("1;I;2"));
    // No numeric field comes before the I, so there is no card.
    lineArrives("I;01;02;X\r", QStringLiteral("I;01;02;X"));
    // 1100 bytes with no line end exceed the buffer's bound, so they are dropped as a whole with
    // one error.
    controller.send(QByteArray(1100, '5'));
    ASSERT_TRUE(QTest::qWaitFor([this] { return errors.size() == 3; }));
    // A card after the drops is still read and answered, showing the buffer was emptied.
    lineArrives("01;048;I;05\r", QStringLiteral("01;048;I;05"));
    EXPECT_EQ(answers(1), QList<QByteArray>{NotFound});
    EXPECT_TRUE(screen.log1.filter(QStringLiteral(" NAO FIZ NADA para {1;I;2}")).size() == 1);
    EXPECT_EQ(errors, (QStringList{QStringLiteral("linha da catraca tecnibra com menos de 4 campos descartada {1;I;2}"),
                                   QStringLiteral("linha da catraca tecnibra sem cartão descartada {I;01;02;X}"),
                                   QStringLiteral("1100 caracteres da catraca tecnibra sem um cartão descartados")}));
}

TEST_F(TecnibraDriverTest, ACardReadWhileADecisionRunsIsDenied)
{
    // The box reports a decision as running throughout, so the card is refused with Deny and the
    // error log notes it, without calling the decision.
    pinBox.setDecidingQuery([] { return true; });
    ASSERT_TRUE(connect());
    lineArrives("01;047;I;05\r", QStringLiteral("01;047;I;05"));
    EXPECT_EQ(answers(1), QList<QByteArray>{Deny});
    EXPECT_TRUE(decided.isEmpty());
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog()[0].contains(QStringLiteral("outra decisão em andamento")));
}

// The controller is heard while its own card is decided: a card read then is refused, never
// decided late, and its deny line follows the release of the card before it, as the controller
// matches answers by their order; the next card is decided.
TEST_F(TecnibraDriverTest, ACardDuringItsOwnDecisionIsDeniedAfterTheReleaseAndTheNextOneDecided)
{
    bool deciding = false;
    // deciding is true only while the nested card is read inside the first decision.
    pinBox.setDecidingQuery([&] { return deciding; });
    qsizetype answeredBeforeTheRelease = -1;
    allow = true;
    ASSERT_TRUE(connect());
    decision = [&] {
        if (decided.size() != 1)
            return;
        // The rollback restores deciding to false when the hook returns, so later cards are
        // decided.
        const QScopedValueRollback decidingNow(deciding, true);
        lineArrives("01;000008;I;05\r", QStringLiteral("01;000008;I;05"));
        // Number of answers sent at this moment, not counting the clock line. Zero shows the deny
        // was held back until after the first card's release.
        answeredBeforeTheRelease = controller.lines().size() - 1;
    };
    lineArrives("01;047;I;05\r", QStringLiteral("01;047;I;05"));
    EXPECT_EQ(answeredBeforeTheRelease, 0);
    EXPECT_EQ(answers(2), (QList<QByteArray>{Release, Deny}));
    EXPECT_EQ(decided, QStringList{"A00123"});

    // With allow false the third card is decided but answered with Deny, proving the driver
    // accepts decisions again.
    allow = false;
    lineArrives("01;1000009;I;05\r", QStringLiteral("01;1000009;I;05"));
    EXPECT_EQ(decided, (QStringList{"A00123", "P00004"}));
    EXPECT_EQ(answers(3), (QList<QByteArray>{Release, Deny, Deny}));
}

// Every line of one read is dealt with on its own, in order: the first card is looked up, and the
// second, come while the first waits its turn, is refused after the first card's answer.
TEST_F(TecnibraDriverTest, TwoCardsInOneReadAreTwoLinesAnsweredInTheirOrder)
{
    ASSERT_TRUE(connect());
    // Both lines come in one read; the wait is for the trace of the second. The first is looked up
    // and not found; the second, read while the first was pending, is refused.
    lineArrives("01;048;I;05\r01;047;I;05\r", QStringLiteral("01;047;I;05"));
    EXPECT_EQ(answers(2), (QList<QByteArray>{NotFound, Deny}));
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(screen.log1.filter(QStringLiteral(" [01;048;I;05]")).size(), 1);

    allow = true;
    // Again two lines in one read: the first card is decided and released, and the second is
    // denied without being decided.
    lineArrives("01;047;I;05\r01;000008;I;05\r", QStringLiteral("01;000008;I;05"));
    EXPECT_EQ(answers(4).mid(2), (QList<QByteArray>{Release, Deny}));
    EXPECT_EQ(decided, QStringList{"A00123"});
}

TEST_F(TecnibraDriverTest, AConnectionTheControllerClosesIsTriedAgain)
{
    ASSERT_TRUE(connect());
    // After the controller closes the connection, the driver connects again and sends a second
    // clock line, counting a second attempt and raising one error.
    controller.drop();
    ASSERT_TRUE(controller.waitForConnections(2));
    ASSERT_TRUE(controller.waitForLines(2));
    EXPECT_EQ(driver.attempts(), 2);
    EXPECT_EQ(driver.state(), devices::Device::State::Online);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(TecnibraDriverTest, AReleaseWithoutConnectionFailsAndStopEndsTheAttempts)
{
    // Before any connection a release throws instead of sending.
    EXPECT_THROW(driver.release({}), std::exception);
    ASSERT_TRUE(connect());
    driver.stop();
    // The wait gives the driver time to try again if it were going to; only the first connection's
    // port shows up.
    QTest::qWait(100);
    EXPECT_EQ(controller.clientPorts().size(), 1);
    EXPECT_EQ(driver.state(), devices::Device::State::Off);
}

TEST_F(TecnibraDriverTest, AMemberOfAnotherUnitIsReleasedUntilTheirDueDate)
{
    core::Clock::setFixed({{2026, 12, 12}, {10, 0}});
    // The same fake serves as other-unit lookup, history writer and access release.
    driver.setIntegration({otherUnits, otherUnits, otherUnits, decisionState});
    ASSERT_TRUE(connect());

    otherUnits.vcto = {2026, 12, 12};
    decisionState.CodigoPessoaAtual = QStringLiteral("A00009"); // the last local person
    // The card's local key, 123, matches no controle in the database, so the full number goes to
    // the other units. A due date of today still releases.
    lineArrives("01;9876000123;I;05\r", QStringLiteral("01;9876000123;I;05"));
    EXPECT_EQ(otherUnits.keys, QList<qint64>{9876000123LL});
    EXPECT_EQ(otherUnits.journal, (QStringList{QStringLiteral("release {} 0"),
                                               QStringLiteral("log 3 77 ACESSO LIB - Centro"),
                                               QStringLiteral("history REG AC 00077 Joana DArc - Sede Norte")}));
    EXPECT_EQ(screen.messages.value(0).text, QStringLiteral("Joana D'Arc\r\n12-12-2026"));
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_TRUE(decisionState.CodigoPessoaAtual.isEmpty()); // the release keys the parity on no one

    decisionState.CodigoPessoaAtual = QStringLiteral("A00009");

    otherUnits.journal.clear();
    // A due date of yesterday gives the Expired answer, with nothing journaled and the upper-cased
    // name and date shown.
    otherUnits.vcto = {2026, 12, 11};
    lineArrives("01;9876000123;I;06\r", QStringLiteral("01;9876000123;I;06"));
    EXPECT_EQ(answers(1), QList<QByteArray>{Expired});
    EXPECT_TRUE(otherUnits.journal.isEmpty());
    EXPECT_EQ(screen.messages.value(1).text, QStringLiteral("JOANA D'ARC\r\nALUNO VENCIDO : 11-12-2026"));
    EXPECT_EQ(screen.messages.value(1).style, QStringLiteral("255"));
    EXPECT_EQ(decisionState.CodigoPessoaAtual, QStringLiteral("A00009")); // only shown: left alone

    // Found neither locally nor in the other units, so NotFound, which is the second answer on
    // this connection.
    lineArrives("01;048;I;05\r", QStringLiteral("01;048;I;05"));
    EXPECT_EQ(answers(2).value(1), NotFound);
    // Twenty digits do not fit a 64-bit key, so the other-unit lookup is skipped and one error is
    // raised.
    lineArrives("01;99999999999999999999;I;05\r", QStringLiteral("01;99999999999999999999;I;05"));
    EXPECT_EQ(errors.size(), 1);
}

} // namespace
