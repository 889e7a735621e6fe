// A second program writing the settings area while a test does: writes its value 0, says
// so, waits for the test's go, writes the rest and finally sets TREVALLINOR\LIBERA.
// The test names the folders through CONTROLE_ACESSO_REGISTRO and CONTROLE_ACESSO_DIR.

#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsArea.h"
#include "support/SharedSettingsSection.h"

#include <QCoreApplication>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int GoWaitMs = 30000;

// Blocks until one byte arrives on the standard input, for GoWaitMs at most.
bool waitForGo()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    char byte = 0;
    return ::poll(&input, 1, GoWaitMs) == 1 && ::read(STDIN_FILENO, &byte, 1) == 1;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace testing_support::shared_section;
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("CONTROLE_ACESSO_REGISTRO") || qEnvironmentVariableIsEmpty("CONTROLE_ACESSO_DIR")) {
        std::fprintf(stderr, "settings-area-companion: started by the settings-area test, which names its folders\n");
        return 2;
    }
    writeValue(u'C', 0);
    core::flushSettings();
    std::printf("%s\n", ReadyLine);
    std::fflush(stdout);
    if (!waitForGo()) {
        std::fprintf(stderr, "settings-area-companion: no go from the test within %d s\n", GoWaitMs / 1000);
        return 1;
    }
    for (int i = 1; i < ValueCount; ++i)
        writeValue(u'C', i);
    core::SaveSetting(QStringLiteral("TREVALLINOR"), QStringLiteral("LIBERA"), QStringLiteral("LIBERA"),
                      QStringLiteral("1"));
    return core::flushSettings() ? 0 : 1;
}
