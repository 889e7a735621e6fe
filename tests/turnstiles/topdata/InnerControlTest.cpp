/*
 * Exercises the InnerControl command channel through its files in a temporary folder. Commands are
 * appended to the commands file as another process would write them. takeCommands hands each
 * parsed read or drop to the given callbacks, and replies and refusals are read back from the
 * journal file.
 */
#include "fakes/topdata/InnerControl.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using fakes::InnerControl;

// The channel as another process uses it: commands appended to the file, the journal read back.
class InnerControlTest : public ::testing::Test
{
protected:
    std::filesystem::path folder() const { return dir.path().toStdString(); }
    void append(const std::string &text) const
    {
        // The file is opened in append and binary mode, so earlier commands stay in place and the
        // card bytes reach the file unchanged.
        std::ofstream(folder() / InnerControl::CommandsFile, std::ios::app | std::ios::binary) << text;
    }
    void take()
    {
        control.takeCommands({.read = [this](const InnerControl::Read &read) { reads.push_back(read); },
                              .drop = [this](bool dropped) { drops.push_back(dropped); }});
    }
    std::string journal() const
    {
        std::ifstream file(folder() / InnerControl::JournalFile);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    QTemporaryDir dir;
    InnerControl control{folder()};
    std::vector<InnerControl::Read> reads;
    std::vector<bool> drops;
};

TEST_F(InnerControlTest, ACardOfAnyBytesArrivesAsItWasSentAndAHalfWrittenCommandWaitsForItsEnd)
{
    // A card with a control byte, a 0xFF byte and a blank still comes back byte for byte. The
    // trailing "read 1" has no newline, so it is not taken until " 5\n" completes it.
    const std::string malformed("12AB\x01\xff 3", 8);
    append(InnerControl::readCommand({1, 0, "00000000123456"}) + "\n" + InnerControl::readCommand({1, 0, malformed})
           + "\n" + InnerControl::readCommand({}) + "\nread 1");
    take();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].cartao, "00000000123456");
    EXPECT_EQ(reads[1].cartao, malformed);
    EXPECT_EQ(reads[2].cartao, "");

    append(" 5\n");
    take();
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[3].complemento, 5);
}

TEST_F(InnerControlTest, DropsAndRefusedCommandsAreJournalled)
{
    control.report("release both");
    // The malformed read and the unknown "open" reach neither callback. Each is journalled as
    // refused, between the two drop notes, in arrival order.
    append(InnerControl::dropCommand(true) + "\nread 1 0 3g\nopen\n" + InnerControl::dropCommand(false) + "\n");
    take();
    EXPECT_EQ(drops, (std::vector<bool>{true, false}));
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(journal(), "release both\nconnection dropped\nrefused read 1 0 3g\nrefused open\nconnection back\n");
}

} // namespace
