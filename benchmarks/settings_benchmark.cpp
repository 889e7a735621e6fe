// What the settings writes of one identification cost the window's thread when the disk answers
// late: the broadcast's ACESSO/REALTIME value, the card program's answer, the face program's
// "PRONTO" and a parity key of acesso.ini's kind. Each is timed as the window made it before
// (the file written on the caller's thread: a lock file made and synced, the new file renamed
// over the old one, the lock removed) and as it makes it now (asked of the settings writer).
// Run under the slow-disk library (scripts/bench settings) so that every sync, rename and
// unlink in the benchmark's folder waits; prints one summary line with the target: the window
// waits under 100 ms an identification. Exits 1 when the target is missed.

#include "core/Clock.h"
#include "core/files/IniFile.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingsArea.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Identifications = 5;
constexpr double TargetMs = 100;

// One identification's writes; i makes each identification's values its own.
using Writes = std::function<void(int i)>;

// The median wall time the caller spent in an identification's writes, in milliseconds; before
// each, the programs beside the station leave their values (not timed).
double medianMs(const Writes &programs, const Writes &writes)
{
    std::vector<double> ms;
    for (int i = 0; i < Identifications; ++i) {
        programs(i);
        QElapsedTimer timer;
        timer.start();
        writes(i);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        core::flushSettings(); // the next identification meets an idle writer, as a person's pace gives it
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder(
        QDir(qEnvironmentVariable("SLOW_DISK_DIR", QDir::tempPath())).filePath(QStringLiteral("settings-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "settings-benchmark: no folder for the files\n");
        return 1;
    }
    qputenv("CONTROLE_ACESSO_REGISTRO", folder.filePath(QStringLiteral("registro")).toUtf8());
    core::setProgramFolder(folder.path());
    const QString parity = folder.filePath(QStringLiteral("paridade_10032026.ini"));
    const QString face = QStringLiteral("TREVALLINOR\\FACIAL");
    const auto code = [](int i) { return QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')); };

    const Writes before = [&](int i) {
        core::KeyValueStore(core::settingsAreaFile())
            .setText(QStringLiteral("ACESSO\\ACESSO"), QStringLiteral("REALTIME"), code(i));
        core::KeyValueStore(core::registryFile())
            .setText(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"), QStringLiteral("S"));
        core::KeyValueStore(core::settingsAreaFile()).setText(face, QStringLiteral("FACIAL"), QStringLiteral("PRONTO"));
        core::IniFile(parity).setValue(QStringLiteral("Paridade"), code(i), QStringLiteral("SIM"));
    };
    const Writes now = [&](int i) {
        core::SaveSetting(QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("REALTIME"),
                          code(i + 100));
        core::GravaRegistro(core::RegistryCurrentUser, QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"),
                            QStringLiteral("S"));
        core::SaveSettingIfUnchanged(QStringLiteral("TREVALLINOR"), QStringLiteral("FACIAL"), QStringLiteral("FACIAL"),
                                     code(i), QStringLiteral("PRONTO"));
        core::GravaIni(QStringLiteral("Paridade"), code(i + 100), QStringLiteral("SIM"), parity);
    };
    // The face program leaves a face, the card program empties its answer.
    const Writes programs = [&](int i) {
        core::KeyValueStore(core::settingsAreaFile()).setText(face, QStringLiteral("FACIAL"), code(i));
        core::KeyValueStore(core::registryFile())
            .setText(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"), QString());
    };

    const double beforeMs = medianMs(programs, before);
    const double nowMs = medianMs(programs, now);
    const bool met = nowMs < TargetMs;
    std::printf("settings: an identification's writes, every sync, rename and unlink %s: the window waited "
                "%.1f ms before, %.1f ms now (target < %.0f ms) %s\n",
                qEnvironmentVariableIsSet("SLOW_DISK_DIR") ? qPrintable(
                    QStringLiteral("delayed %1 ms").arg(qEnvironmentVariable("SLOW_DISK_MS", QStringLiteral("200"))))
                                                           : "undelayed (no slow disk)",
                beforeMs, nowMs, TargetMs, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
