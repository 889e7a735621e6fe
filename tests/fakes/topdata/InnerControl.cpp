#include "InnerControl.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace fakes {

namespace {

// Two lowercase digits per byte, e.g. bytes 0x0A 0xFF give "0aff".
std::string toHex(const std::string &bytes)
{
    std::ostringstream hex;
    for (const unsigned char byte : bytes)
        hex << std::hex << std::setw(2) << std::setfill('0') << int(byte);
    return hex.str();
}

bool fromHex(const std::string &hex, std::string &bytes)
{
    // Odd length or any non-hex character fails before bytes is touched.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return true;
}

} // namespace

std::string InnerControl::readCommand(const Read &read)
{
    std::ostringstream command;
    command << "read " << read.origem << ' ' << read.complemento;
    if (!read.cartao.empty())
        command << ' ' << toHex(read.cartao);
    return command.str();
}

std::string InnerControl::dropCommand(bool dropped)
{
    return dropped ? "drop 1" : "drop 0";
}

std::unique_ptr<InnerControl> InnerControl::fromEnvironment()
{
    const char *folder = std::getenv(Variable);
    if (!folder || !*folder)
        return nullptr;
    return std::make_unique<InnerControl>(folder);
}

InnerControl::InnerControl(std::filesystem::path folder)
    : m_folder(std::move(folder))
    , m_journal(m_folder / JournalFile, std::ios::app)
{
}

void InnerControl::takeCommands(const Handlers &handlers)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_folder / CommandsFile, error);
    if (error || size <= m_taken)
        return;
    std::ifstream commands(m_folder / CommandsFile, std::ios::binary);
    commands.seekg(std::streamoff(m_taken));
    std::string line;
    // A last line still lacking its newline sets eof and is neither run nor counted, so a later
    // call reads it whole; each run line adds its length plus one, e.g. 7 for "drop 1".
    while (std::getline(commands, line) && !commands.eof()) {
        m_taken += line.size() + 1;
        run(line, handlers);
    }
}

void InnerControl::run(const std::string &command, const Handlers &handlers)
{
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "read") {
        Read read;
        std::string hex;
        // The card in hex is optional, but if present it must decode, else the line falls through
        // to refused.
        if (words >> read.origem >> read.complemento && (!(words >> hex) || fromHex(hex, read.cartao))) {
            handlers.read(read);
            return;
        }
    } else if (verb == "drop") {
        int dropped = 0;
        if (words >> dropped) {
            handlers.drop(dropped != 0);
            report(dropped != 0 ? "connection dropped" : "connection back");
            return;
        }
    }
    report("refused " + command);
}

void InnerControl::report(const std::string &line)
{
    m_journal << line << '\n' << std::flush;
}

} // namespace fakes
