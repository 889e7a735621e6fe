#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace fakes {

// The control channel of the Inner library's stand-in, for a driver in another process than
// the station's. In the folder the environment variable names, the driver appends commands to
// "commands", one a line, and the stand-in writes what reached the Inner to "journal", one
// event a line, flushed per line: "port open", "port closed", "configured online" (or
// "offline"), "entries" (the Inner reads cards again), "message <flag> <text>", "beep short",
// "beep long", "release both", "release relay 1", "release relay 2", and for the commands
// "connection dropped", "connection back" and "refused <command>".
class InnerControl
{
public:
    static constexpr const char *Variable = "EASYINNER_STANDIN_CONTROL";
    static constexpr const char *CommandsFile = "commands";
    static constexpr const char *JournalFile = "journal";

    // An online event the next ReceberDadosOnLine reads, as the in-process tests push it.
    struct Read
    {
        int origem = 1;
        int complemento = 0;
        std::string cartao; // any bytes
    };
    struct Handlers
    {
        std::function<void(const Read &)> read;
        std::function<void(bool dropped)> drop;
    };

    // "read <origem> <complemento> [<card field in hex>]"
    static std::string readCommand(const Read &read);
    // "drop 1": every call that reaches the Inner fails; "drop 0": it answers again.
    static std::string dropCommand(bool dropped);

    // The channel of the folder the environment names; none without the variable.
    static std::unique_ptr<InnerControl> fromEnvironment();
    explicit InnerControl(std::filesystem::path folder);

    // Runs the whole command lines appended since the last call.
    void takeCommands(const Handlers &handlers);
    void report(const std::string &line);

private:
    void run(const std::string &command, const Handlers &handlers);

    std::filesystem::path m_folder;
    std::uintmax_t m_taken = 0; // bytes of the commands file already run
    std::ofstream m_journal;
};

} // namespace fakes
