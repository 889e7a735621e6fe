#include "handoff/CardReader.h"

#include "PtyLine.h"
#include "core/AccessTurn.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "handoff/PinBox.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/VanishingPort.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <optional>

using namespace handoff;
using handoff_testing::PtyLine;
using testing_support::RecordingScreen;
using testing_support::StationFolder;

namespace {

// A Wiegand reader on a pseudo-terminal; the decision records the PIN box it was given.
class CardReaderTest : public ::testing::Test
{
protected:
    CardReaderTest()
        : pinBox({window.txtSenha(), {}, nullptr}, window, [this] { decided.append(window.pin()); })
        , reader(pty.line(), pinBox, screen)
    {
    }

    // Each element is what one tick reads; quietTicks follow with nothing to read.
    void readCards(const QList<QByteArray> &reads, int quietTicks = 0)
    {
        for (const QByteArray &read : reads) {
            ASSERT_TRUE(pty.send(read));
            reader.TimerCartao_Timer();
        }
        for (int i = 0; i < quietTicks; ++i)
            reader.TimerCartao_Timer();
    }

    StationFolder folder;
    core::MainWindow window;
    QStringList decided;
    PinBox pinBox;
    RecordingScreen screen;
    PtyLine pty;
    CardReader reader;
};

TEST_F(CardReaderTest, TheFirstSixDigitsOfEachCardGoToTheDecision)
{
    const struct
    {
        const char *name;
        QList<QByteArray> reads;
        int quietTicks;
        QStringList decided;
    } cases[] = {
        {"eight digits and CR LF", {"12345678\r\n"}, 0, {"123456"}},
        {"fewer digits are zero-filled", {"0042\r\n"}, 0, {"000042"}},
        {"no digit gives an empty PIN", {"ABC\r\n"}, 0, {""}},
        {"only the digits count", {"W:12-34 5678\r"}, 0, {"123456"}},
        {"a card split over two reads is one card", {"1234", "5678\r\n"}, 0, {"123456"}},
        {"a line end split from its card ends nothing more", {"12345678\r", "\n"}, 0, {"123456"}},
        {"two cards in one read", {"11111111\r\n22222222\n"}, 0, {"111111", "222222"}},
        {"without a line end, a quiet tick ends the card", {"87654321"}, 1, {"876543"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();

        readCards(c.reads, c.quietTicks);

        EXPECT_EQ(decided, c.decided);
    }
}

TEST_F(CardReaderTest, LineNoiseIsRefusedUntilThePortIsQuiet)
{
    const struct
    {
        const char *name;
        QList<QByteArray> reads;
    } cases[] = {
        {"a control character",
         {QByteArray("12\x00"
                     "345678\r\n",
                     11)}},
        {"a tab", {"1234\t5678\r\n"}},
        {"a byte above 0x7E", {"12345678\x7F\r\n"}},
        {"a high byte",
         {"\x93"
          "12345678\r\n"}},
        {"noise ends the card under way",
         {"1234", "\xFF"
                  "5678\r\n"}},
        {"printable bytes in a burst are noise too", {"\x1B[", "99887766\r\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core::Clock::advance(1); // each burst in its own second, so none is only counted
        decided.clear();
        readCards(c.reads, 1);
        EXPECT_TRUE(decided.isEmpty());

        readCards({"W:12-34 5678\r\n"});
        EXPECT_EQ(decided, QStringList{QStringLiteral("123456")}) << "a quiet tick ends the noise";
    }
    core::flushErrorLog();
    const QStringList logged = core::IniFile(folder.iniPath()).keys(core::ErrorLogSection);
    EXPECT_EQ(logged.size(), int(std::size(cases)));
}

// The reader has no denial to give: a card read while another access holds the turn waits in
// the turn's queue, with the reader's next card behind it, and each is decided in order in its
// turn, behind what came before it; none is refused.
TEST_F(CardReaderTest, ACardReadDuringAnotherAccessIsDecidedInItsTurn)
{
    core::AccessTurn turn;
    pinBox.setTurn(&turn);
    pinBox.setDecidingQuery([&] { return !turn.free(); });
    std::optional<core::AccessTurn::Hold> other(turn.hold());
    turn.whenFree([this] { decided.append(QStringLiteral("before the card")); });
    readCards({"11111111\r\n"});
    ASSERT_TRUE(pty.send("22222222\r\n"));
    readCards({"3333"}, 2);
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_TRUE(screen.messages.isEmpty()) << "the running decision keeps the screen";

    other.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(decided, (QStringList{QStringLiteral("before the card"), QStringLiteral("111111"),
                                    QStringLiteral("222222")}));
    readCards({}, 2);
    EXPECT_EQ(decided.mid(1), (QStringList{QStringLiteral("111111"), QStringLiteral("222222"),
                                           QStringLiteral("003333")}));
    core::flushErrorLog();
    EXPECT_TRUE(core::IniFile(folder.iniPath()).keys(core::ErrorLogSection).isEmpty());
}

TEST_F(CardReaderTest, ACardWithoutLineEndWaitsForAQuietTick)
{
    readCards({"1234"});
    readCards({"5678"});
    EXPECT_TRUE(decided.isEmpty());

    reader.TimerCartao_Timer();
    EXPECT_EQ(decided, QStringList{QStringLiteral("123456")});
    reader.TimerCartao_Timer();
    EXPECT_EQ(decided.size(), 1);
}

TEST_F(CardReaderTest, TheCardShowsWithItsDigitsMasked)
{
    readCards({"W12345678\r\n"});

    ASSERT_EQ(screen.messages.size(), 1);
    EXPECT_EQ(screen.messages[0].text, QStringLiteral("Cartao\r\n******** · ******"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("W********"));
}

} // namespace

// A reader pulled out while it sent a card: the part that had arrived is not taken for the
// beginning of the next card once the reader is back.
TEST(CardReaderPort, ACardCutByTheReadersLossIsNotDecided)
{
    StationFolder folder;
    testing_support::VanishingPort device;
    ASSERT_FALSE(device.path().isEmpty());
    core::SerialPortLine port;
    port.setPort(device.path());
    ASSERT_TRUE(port.open());
    core::MainWindow window;
    QStringList decided;
    PinBox pinBox({window.txtSenha(), {}, nullptr}, window, [&] { decided.append(window.pin()); });
    RecordingScreen screen;
    CardReader reader(port, pinBox, screen);
    int arrivals = 0; // counted once the reader has read them: it was connected first
    QObject::connect(&port.device(), &QSerialPort::readyRead, &port.device(), [&] { ++arrivals; });
    ASSERT_TRUE(device.terminal()->write("1234"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals > 0; }, 2000));

    device.vanish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.isOpen(); }, 2000));
    ASSERT_TRUE(device.comeBack());
    reader.portWatch().check();
    ASSERT_TRUE(port.isOpen());
    ASSERT_TRUE(device.terminal()->write("567890\r"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !decided.isEmpty(); }, 2000));
    EXPECT_EQ(decided, QStringList{QStringLiteral("567890")});
}
