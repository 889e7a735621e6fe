// What a device frame costs the window's thread at the start of a day and after 100,000
// frames, on the whole station with its protocol log shown: SystemTech acknowledgements, each
// a line of the traffic box, and Henry 8x events without a number, each a line of the run's
// raw-input log and of the traffic box. Prints one line per device with its target: a frame
// after 100,000 costs at most twice what one cost at first. Exits 1 when a target is missed.

#include "app/NoBroadcast.h"
#include "app/Station.h"
#include "core/Clock.h"
#include "core/settings/SettingKeys.h"
#include "fakes/henry/HenryPeer.h"
#include "fakes/systemtech/SystemTechPeer.h"
#include "support/DemoFolder.h"
#include "turnstiles/henry/HenryKeys.h"
#include "turnstiles/systemtech/SystemTechKeys.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int Day = 100000;    // frames before the later measure
constexpr int Measured = 1000; // frames of a measured burst
constexpr int Bursts = 3;      // measured bursts at each end, their median counts
constexpr int Filling = 10000; // frames of a burst that only fills the day
constexpr double TargetRatio = 2.0;

// The time the thread ran: a loaded machine's wait for a processor is not the work's.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A device's burst: sends `frames` frames and one the station answers, and waits for the answer.
using Burst = std::function<bool(int frames)>;

// Microseconds a frame, the median of the bursts; negative when a burst went unanswered.
double frameUs(const Burst &burst)
{
    std::vector<double> us;
    for (int i = 0; i < Bursts; ++i) {
        const double start = threadMs();
        if (!burst(Measured))
            return -1;
        us.push_back((threadMs() - start) * 1000 / (Measured + 1));
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

// The first frames' cost, then the cost after a day of frames; true when within the target.
bool measure(const char *name, const Burst &burst)
{
    const double first = frameUs(burst);
    for (int sent = Bursts * (Measured + 1); first >= 0 && sent < Day; sent += Filling + 1) {
        if (!burst(Filling))
            break;
    }
    const double later = frameUs(burst);
    if (first < 0 || later < 0) {
        std::printf("%s: the station did not answer a burst of frames\n", name);
        return false;
    }
    const double ratio = later / first;
    const bool met = ratio <= TargetRatio;
    std::printf("%s: %.1f us a frame at first, %.1f us after %d frames (%.2fx; target at most %.0fx) %s\n", name, first,
                later, Day, ratio, TargetRatio, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fakes::SystemTechPeer systemTech;
    fakes::HenryPeer henry;
    testing_support::DemoFolder demo;
    demo.set(core::key::ProtocolLogOnScreen.name(), QStringLiteral("SIM"));
    demo.set(turnstiles::key::SystemTechAddress.name(), QStringLiteral("127.0.0.1"));
    demo.set(turnstiles::key::SystemTechPort.name(), QString::number(systemTech.port()));
    demo.set(turnstiles::key::HenryAddress.name(), QStringLiteral("127.0.0.1"));
    demo.set(turnstiles::key::HenryPort.name(), QString::number(henry.port()));
    Station station(noBroadcast(), 0);
    station.window().show();
    if (!station.start() || !systemTech.waitForConnection() || !systemTech.waitForFrames(1)
        || !henry.waitForConnections(1)) {
        std::fprintf(stderr, "device-log-benchmark: the station did not start with its devices\n");
        return 1;
    }
    QTest::qWait(100); // the connections' own frames and texts

    // Deny acknowledgements, then a tag, which is refused on the display.
    const QByteArray acknowledgement = fakes::SystemTechPeer::frame(0x8D);
    const QByteArray tag = fakes::SystemTechPeer::tag("0000000042");
    const Burst systemTechBurst = [&](int frames) {
        const qsizetype sent = systemTech.received().size();
        systemTech.write(acknowledgement.repeated(frames) + tag);
        return QTest::qWaitFor([&] { return systemTech.received().size() > sent; }, 60000);
    };
    // Events without a number, then one whose number nobody has, which is denied.
    const QByteArray noNumber = fakes::HenryPeer::frame("01+REON+000+0]ABC]");
    const QByteArray unknown = fakes::HenryPeer::frame("01+REON+000+0]987]");
    const Burst henryBurst = [&](int frames) {
        henry.clearReceived();
        henry.send(noNumber.repeated(frames) + unknown);
        return QTest::qWaitFor([&] { return henry.received().size() >= fakes::HenryPeer::denyFrame().size(); }, 60000);
    };

    bool met = measure("systemtech traffic box", systemTechBurst);
    met &= measure("henry raw-input log", henryBurst);
    return met ? 0 : 1;
}
