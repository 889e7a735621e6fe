/*
 * Checks the order in which `Form_Unload` shuts the station down, and that the program still ends
 * when a step throws. Each step is a fake or a lambda that appends its name to one `Journal`. The
 * installed exit handler appends `end <code>`. Each case then compares the whole journal with the
 * expected list.
 */
#include "devices/StationLifecycle.h"
#include "handoff/FaceProgramSignal.h"

#include "app/DeviceFakes.h"
#include "core/window/MainWindow.h"
#include "core/ProgramExit.h"
#include "core/StationState.h"
#include "devices/Registry.h"
#include "support/DemoFolder.h"

#include <gtest/gtest.h>

using app_testing::Journal;

namespace {

TEST(Unload, ShutsTheStationDownInOrder)
{
    // The two cases differ only in the TOP DATA setting. With "SIM", `FecharPortaComunicacao`
    // appears between `DataCenter` and the end. With "NÃO", that entry is absent.
    const struct
    {
        const char *topdataKey;
        Journal expected;
    } cases[] = {
        {"SIM",
         {QStringLiteral("PararInner"), QStringLiteral("FinalizeGrFinger, mailbox SAIR"), QStringLiteral("formInfo"),
          QStringLiteral("DataCenter"), QStringLiteral("FecharPortaComunicacao"), QStringLiteral("end 0")}},
        {"NÃO",
         {QStringLiteral("PararInner"), QStringLiteral("FinalizeGrFinger, mailbox SAIR"), QStringLiteral("formInfo"),
          QStringLiteral("DataCenter"), QStringLiteral("end 0")}},
    };
    for (const auto &c : cases) {
        // Names the failing case in the gtest output, because both cases run in one test.
        SCOPED_TRACE(c.topdataKey);
        // A fresh demo folder for each case, so the setting written for "SIM" cannot carry into
        // "NÃO".
        testing_support::DemoFolder demo;
        demo.set(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)"), QString::fromUtf8(c.topdataKey));
        core::StationState state;
        state.ProgramaFaceIniciado = true;
        Journal journal;
        // Sending the exit code to the journal makes `end 0` its last entry, so the comparison
        // also checks that ending comes after every other step.
        core::setExitHandler([&journal](int code) { journal << QStringLiteral("end %1").arg(code); });
        app_testing::FakeTopdata topdata(journal);
        app_testing::FakeFingerprints fingerprints(journal);
        core::StationDevices stationDevices;
        stationDevices.fingerprints = &fingerprints;
        core::MainWindow window;
        devices::Registry registry(window);
        registry.plug(handoff::DeviceFamily::Topdata, topdata);
        handoff::FaceProgramSignal face(state);
        // The last two arguments are the steps journalled as `formInfo` and `DataCenter`; the
        // expected order puts them after the fingerprint entry.
        devices::StationLifecycle lifecycle(
            window, stationDevices, registry, face, [&journal] { journal << QStringLiteral("formInfo"); },
            [&journal] { journal << QStringLiteral("DataCenter"); });

        lifecycle.Form_Unload();
        EXPECT_EQ(journal, c.expected);
    }
}

// Both callbacks throw `std::runtime_error`. `Form_Unload` must not let either escape, or the test
// would fail, and the exit code must still be 0.
TEST(Unload, AFailingStepIsSkippedAndTheProgramStillEnds)
{
    testing_support::DemoFolder demo;
    core::MainWindow window;
    core::StationDevices stationDevices;
    devices::Registry registry(window);
    core::StationState state;
    handoff::FaceProgramSignal face(state);
    devices::StationLifecycle lifecycle(
        window, stationDevices, registry, face, [] { throw std::runtime_error("formInfo em uso"); },
        [] { throw std::runtime_error("DataCenter parado"); });
    lifecycle.Form_Unload();
    EXPECT_EQ(demo.exitCode, 0);
}

} // namespace
