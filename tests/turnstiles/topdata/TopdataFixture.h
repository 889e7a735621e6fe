#pragma once

#include "core/database/SharedDatabase.h"
#include "devices/Registry.h"
#include "fakes/topdata/TopdataPeer.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseFakes.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "turnstiles/topdata/TopdataDriver.h"
#include "turnstiles/topdata/TopdataKeys.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace turnstiles {

// A state prints as its number.
inline void PrintTo(EstadoInner estado, std::ostream *out)
{
    *out << int(estado);
}

} // namespace turnstiles

namespace topdata_testing {

using turnstiles::TopdataDriver;

// The driver on a station folder whose settings name the library's stand-in, its status and
// errors on a recording screen's status line. The loop's passes are stepped by the test unless
// it makes the driver with a short gap.
class TopdataFixture : public ::testing::Test
{
protected:
    static constexpr int StepMode = 3600 * 1000; // no pass comes on its own

    TopdataFixture()
    {
        writeSettings({});
        command1.show();
    }

    // "acesso.ini": the extra lines, then the release direction "ah" and the library's stand-in
    // (the first line of a key is the one read).
    void writeSettings(const QStringList &extra)
    {
        folder.writeIni(
            QStringList{QStringLiteral("[Geral]")} + extra
            + QStringList{QStringLiteral("Sentido de liberação (H/AH/BI)=ah"),
                          turnstiles::key::TopdataLibrary.name() + QLatin1Char('=') + fakes::TopdataPeer::file()});
    }

    void make(int passGapMs = StepMode, int jobBoundMs = 3000)
    {
        const TopdataDriver::Parts parts{screen,
                                         context,
                                         pinBox,
                                         &command1,
                                         bannerLabel,
                                         [this] {
                                             ++unloads;
                                             driver->stop();
                                         },
                                         sharedDatabase};
        driver = std::make_unique<TopdataDriver>(parts, TopdataDriver::Timing{passGapMs, jobBoundMs, closeWaitMs, 50});
        registry.plug(handoff::DeviceFamily::Topdata, *driver);
        QObject::connect(driver.get(), &devices::Device::statusText, driver.get(),
                         [this](const QString &line) { statuses << line; });
    }

    // Made and set up; true once the loop runs.
    bool start(int passGapMs = StepMode, int jobBoundMs = 3000)
    {
        make(passGapMs, jobBoundMs);
        driver->start();
        return QTest::qWaitFor(
                   [this] { return driver->loopRunning() || driver->state() == devices::Device::State::Failed; }, 5000)
               && driver->loopRunning();
    }

    // One pass and every call it made; a card it read is decided after it, and the calls of that
    // decision are waited for too.
    void step()
    {
        bool idle = false;
        const auto connection = QObject::connect(driver.get(), &TopdataDriver::loopIdle, [&] { idle = true; });
        driver->runPass();
        EXPECT_TRUE(QTest::qWaitFor([&] { return idle; }, 5000));
        QObject::disconnect(connection);
        QCoreApplication::processEvents(); // the decision's turn
        EXPECT_TRUE(QTest::qWaitFor([this] { return driver->idle(); }, 5000));
    }
    void steps(int count)
    {
        for (int i = 0; i < count; ++i)
            step();
    }

    // Set-up and every call since are forgotten; the next pass runs `estado`.
    void from(turnstiles::EstadoInner estado)
    {
        driver->inner().Estado = estado;
        standIn.reset();
    }

    // The decision releases, with the person's text, as the release dispatch would.
    void releasing(const QString &texto32 = {})
    {
        decision = [this, texto32] {
            handoff::ReleaseRequest request;
            request.text = texto32;
            driver->release(request);
            pinBox.noteRelease({driver.get()});
        };
    }

    QString statusLine() const { return screen.label(core::Screen::Label::InfoExtra); }
    turnstiles::RegistroInner &inner() { return driver->inner(); }

    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    handoff_testing::Journal journal;
    handoff_testing::FakeContext context{journal};
    QLineEdit txtSenha;
    QLabel lblLeitor;
    // The decision: records what the box holds, then does what the test says.
    QStringList statuses; // every status the driver wrote
    QStringList decisions;
    std::function<void()> decision = [] {};
    bool decisionRunning = false;
    handoff::PinBox pinBox{{&txtSenha, {}, &lblLeitor}, screen, [this] {
                               decisions << txtSenha.text();
                               decision();
                           }};
    const bool decidingQuerySet = [this] {
        pinBox.setDecidingQuery([this] { return decisionRunning; });
        return true;
    }();
    QPushButton command1;
    QLabel banner;
    QLabel *bannerLabel = &banner; // the label the driver is made with
    core::SharedDatabase sharedDatabase;
    devices::Registry registry{screen};
    fakes::TopdataPeer standIn;
    int unloads = 0;
    // Long enough that a loaded machine never leaves a worker behind the close.
    int closeWaitMs = 3000;
    std::unique_ptr<TopdataDriver> driver;
};

} // namespace topdata_testing
