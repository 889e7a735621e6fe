#include "handoff/CardProgramMailbox.h"

#include "ReleaseFakes.h"
#include "core/AccessTurn.h"
#include "core/files/IniFile.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingsArea.h"
#include "core/window/MainWindow.h"
#include "handoff/PinBox.h"
#include "support/HeldWriter.h"
#include "support/ReadOnlyFile.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <optional>
#include <gtest/gtest.h>

using namespace handoff;
using namespace handoff_testing;
using testing_support::RecordingScreen;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

const QString LogHenry = QStringLiteral("LogHenry260310100000.ini");
const QString Frame = QStringLiteral("\x02"
                                     "08+REON+00+0]");

// "CARTAO" as the registry file holds it.
QString cardInFile()
{
    return core::KeyValueStore(core::registryFile())
        .value(CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue)
        .value;
}

QString answer()
{
    return core::LeRegistro(CardProgramMailbox::AnswerSubkey, CardProgramMailbox::AnswerValue);
}

// The card program's mailboxes over a database with one person of each kind; the decision
// records the code handed over and what the program had been answered by then and, when told
// to, lets the person in as the release dispatch does: it reports the release to the PIN box.
class CardProgramMailboxTest : public ::testing::Test
{
protected:
    CardProgramMailboxTest()
        : pinBox({window.txtSenha(), {}, nullptr}, window,
                 [this] {
                     decided.append(window.pin());
                     if (letIn)
                         pinBox.noteRelease({});
                     answeredWhileDeciding = answer();
                 })
        , mailbox(pinBox, screen, LogHenry)
    {
        folder.writeIni({QStringLiteral("[Geral]")});
        db.insert(QStringLiteral("acesso"), {{"Tipo", "ALUNO"}, {"código", 7}, {"senha", "000123"}});
        db.insert(QStringLiteral("acesso"), {{"Tipo", "Personal trainer"}, {"código", 3}, {"senha", "000555"}});
        db.insert(QStringLiteral("acesso"), {{"Tipo", "ALUNO"}, {"código", 6}, {"senha", "000777"}});
        db.insert(QStringLiteral("alunos"), {{"Codigo", 5}, {"controle", "123"}});
        db.insert(QStringLiteral("Usuário"), {{"código", 8}, {"controle", "456"}});
        db.insert(QStringLiteral("Usuário"), {{"código", 11}, {"controle", "12"}});
        db.insert(QStringLiteral("personal"), {{"codigo", 9}, {"controle", "789"}});
        db.insert(QStringLiteral("Terceirizados"), {{"chave", 10}, {"controle", "321"}});
    }

    void receive(const QString &text)
    {
        core::GravaRegistro(core::RegistryCurrentUser, CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue,
                            text);
        tick();
    }
    // A tick of the poll, and the takings it asked for told back.
    void tick()
    {
        mailbox.TimerRegistro_Timer();
        ASSERT_TRUE(testing_support::settingsWritten());
    }

    StationFolder folder;
    TestDatabase db;
    testing_support::RegistryFolder registry;
    core::MainWindow window;
    RecordingScreen screen;
    QStringList decided;
    bool letIn = false;
    QString answeredWhileDeciding;
    PinBox pinBox;
    CardProgramMailbox mailbox;
};

TEST_F(CardProgramMailboxTest, ThePersonFoundIsHandedOverAndTheProgramAnswered)
{
    const struct
    {
        const char *name;
        QString text;
        bool letIn;
        QStringList decided;
        QString answer;
        QStringList messages;
    } cases[] = {
        {"number: a member by card", QStringLiteral("00123"), false, {"A00005"}, "N", {}},
        {"number: a staff user by card", QStringLiteral("456"), false, {"U00008"}, "N", {}},
        {"number: a personal trainer by card", QStringLiteral("789"), false, {"P00009"}, "N", {}},
        {"number: an outsourced worker by card", QStringLiteral("321"), false, {"T00010"}, "N", {}},
        {"number: never by PIN", QStringLiteral("777"), false, {}, "N", {"CARTÃO 777 NÃO ENCONTRADO."}},
        {"number: let in answers S only", QStringLiteral("00123"), true, {"A00005"}, "S", {}},
        {"frame: by PIN first, never a member by card", Frame + QStringLiteral("123]30]"), false, {"A00007"}, "N", {}},
        {"frame: the kind comes from Tipo", Frame + QStringLiteral("555]"), false, {"P00003"}, "N", {}},
        {"frame: then by card", Frame + QStringLiteral("456]"), false, {"U00008"}, "N", {}},
        {"frame: trailing letters dropped", Frame + QStringLiteral("12A]"), false, {"U00011"}, "N", {}},
        {"frame: nobody", Frame + QStringLiteral("99]"), false, {}, "N", {"CARTÃO ** NÃO ENCONTRADO."}},
        {"frame: let in answers S only", Frame + QStringLiteral("123]"), true, {"A00007"}, "S", {}},
        {"frame without a number", Frame + QStringLiteral("ABCDE"), false, {}, "N", {}},
        {"neither number nor frame", QStringLiteral("ABC"), false, {}, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        screen.messages.clear();
        letIn = c.letIn;
        core::GravaRegistro(core::RegistryCurrentUser, CardProgramMailbox::AnswerSubkey,
                            CardProgramMailbox::AnswerValue, QStringLiteral("before"));

        receive(c.text);

        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(answer(), c.answer);
        if (c.letIn) {
            EXPECT_EQ(answeredWhileDeciding, QStringLiteral("S")) << "answered as soon as the release reached";
        }
        EXPECT_EQ(screen.messageTexts(), c.messages);
        EXPECT_EQ(core::LeRegistro(CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue), QString());
    }
}

// The station closes right after a card's release reached the turnstile: the "S" it owes the
// card program is in the registry's file once the close has ended.
TEST_F(CardProgramMailboxTest, TheAnswerOwedIsInTheFileWhenTheStationClosesRightAfterTheRelease)
{
    letIn = true;
    receive(QStringLiteral("00123"));
    ASSERT_EQ(decided, QStringList{QStringLiteral("A00005")});

    core::endUnsavedSettings();
    EXPECT_EQ(core::KeyValueStore(core::registryFile())
                  .value(CardProgramMailbox::AnswerSubkey, CardProgramMailbox::AnswerValue)
                  .value,
              QStringLiteral("S"));
    core::writeUnsavedSettings();
}

// A registry the station cannot write: the card is decided once, not at every tick, as the
// mailbox reads emptied while the file keeps the card, and the log says why; the next card the
// program leaves is taken.
TEST_F(CardProgramMailboxTest, ACardThatCannotBeEmptiedIsDecidedOnceUntilTheMailboxChanges)
{
    const auto card = [] { return core::LeRegistro(CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue); };
    core::GravaRegistro(core::RegistryCurrentUser, CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue,
                        QStringLiteral("123"));
    ASSERT_TRUE(core::flushSettings());
    {
        const testing_support::ReadOnlyFile readOnly(core::registryFolder());
        for (int round = 0; round < 3; ++round) {
            tick();
        }
    }
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00005")});
    EXPECT_EQ(card(), QString());
    EXPECT_EQ(core::KeyValueStore(core::registryFile())
                  .value(CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue)
                  .value,
              QStringLiteral("123"));
    const QStringList log = folder.errorLog();
    // Why the card stays (read-only, not locked); the answer "N" that could not be written either
    // is the line's repeat.
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("somente leitura"))) << log[0].toStdString();

    tick();
    EXPECT_EQ(decided.size(), 1);
    receive(QStringLiteral("456"));
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00005"), QStringLiteral("U00008")}));
    EXPECT_EQ(card(), QString());
}

// A card left while another access holds the turn is taken at once, its place in the turn with
// it: emptied from the mailbox, unanswered (that access's release answers nothing here), and
// decided and answered once in its turn, when that access ends.
TEST_F(CardProgramMailboxTest, ACardDuringAnotherAccessIsDecidedInItsTurn)
{
    core::AccessTurn turn;
    pinBox.setTurn(&turn);
    pinBox.setDecidingQuery([&turn] { return !turn.free(); });
    CardProgramMailbox inTurn(pinBox, screen, LogHenry);
    core::GravaRegistro(core::RegistryCurrentUser, CardProgramMailbox::AnswerSubkey, CardProgramMailbox::AnswerValue,
                        QString());
    std::optional<core::AccessTurn::Hold> otherAccess(turn.hold());
    letIn = true;

    core::GravaRegistro(core::RegistryCurrentUser, CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue,
                        QStringLiteral("00123"));
    inTurn.TimerRegistro_Timer();
    ASSERT_TRUE(testing_support::settingsWritten());
    inTurn.TimerRegistro_Timer();
    ASSERT_TRUE(testing_support::settingsWritten());
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(answer(), QString());
    EXPECT_EQ(cardInFile(), QString()) << "taken when found";

    otherAccess.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decided.isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00005")});
    ASSERT_TRUE(core::flushSettings());
    EXPECT_EQ(answer(), QStringLiteral("S"));
    EXPECT_TRUE(folder.errorLog().isEmpty()) << "nothing refused";
}

// The card is decided only once "CARTAO" is emptied in the file, and only while it still holds
// that card: a card the program wrote over it before is kept and decided at the next tick; a
// card it writes once the first was taken is decided after it.
TEST_F(CardProgramMailboxTest, ACardIsDecidedOnlyOnceItsTakingIsInTheFile)
{
    const auto programWrites = [](const QString &card) {
        ASSERT_TRUE(core::KeyValueStore(core::registryFile())
                        .setText(CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue, card));
    };
    programWrites(QStringLiteral("123"));
    {
        testing_support::HeldWriter disk;
        mailbox.TimerRegistro_Timer();
        QCoreApplication::processEvents();
        EXPECT_TRUE(decided.isEmpty()) << "decided before its taking reached the file";
        programWrites(QStringLiteral("456"));
        disk.release();
        ASSERT_TRUE(testing_support::settingsWritten());
    }
    EXPECT_TRUE(decided.isEmpty()) << "the card the program wrote over is not decided";
    EXPECT_EQ(cardInFile(), QStringLiteral("456"));

    tick();
    EXPECT_EQ(decided, QStringList{QStringLiteral("U00008")});
    EXPECT_EQ(cardInFile(), QString());
    programWrites(QStringLiteral("789"));
    tick();
    EXPECT_EQ(decided, (QStringList{QStringLiteral("U00008"), QStringLiteral("P00009")}));
    EXPECT_EQ(cardInFile(), QString());
}

TEST_F(CardProgramMailboxTest, ReceivedTextsAreLoggedAndShownFramesMasked)
{
    const core::IniFile log(folder.file(LogHenry));
    const QString logKey = QStringLiteral("260310100000");

    receive(QStringLiteral("00123"));
    EXPECT_EQ(log.value(CardProgramMailbox::LogSection, logKey).value_or(QString()), QStringLiteral("00123"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Matrícula 7x = 123 - 10/03/2026 10:00:00"));

    // The same second: the earlier text stays.
    receive(Frame + QStringLiteral("123]"));
    EXPECT_EQ(log.value(CardProgramMailbox::LogSection, logKey).value_or(QString()), QStringLiteral("00123"));
    EXPECT_EQ(log.value(CardProgramMailbox::LogSection, logKey + QStringLiteral(" #2")).value_or(QString()),
              QStringLiteral("**+REON+**+*]***]")); // STX logged as a blank
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Cartão = *** - 10/03/2026 10:00:00"));

    receive(Frame + QStringLiteral("A]"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("senha = A"));
}

} // namespace
