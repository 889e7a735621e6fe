#include "core/log/Errors.h"
#include "fakes/passo/PassoPeer.h"
#include "fakes/tupa/TupaPeer.h"
#include "handoff/ReleaseTarget.h"
#include "turnstiles/passo/PassoDriver.h"
#include "turnstiles/passo/PassoKeys.h"
#include "turnstiles/topdata/TopdataFixture.h"
#include "turnstiles/tupa/TupaDriver.h"
#include "turnstiles/tupa/TupaKeys.h"

#include <QSignalSpy>

namespace library_release_reach {

using turnstiles::EstadoInner;

constexpr int BoundMs = 300;

// What the device behind the maker's library does with the release call.
enum class Far { Absent, Silent, Refusing, Answering };

// The release's reason when it did not reach; empty when it did.
QString reasonOf(handoff::ReleaseTarget &device, const handoff::ReleaseRequest &request = {})
{
    try {
        device.release(request);
        return {};
    } catch (const core::StationError &error) {
        return error.description();
    }
}

// The three library families side by side: the Topdata Inner of the fixture, the Tupã turnstile
// and the PASSO terminals, each on its stand-in library, with a short release bound.
class LibraryReleaseReachTest : public topdata_testing::TopdataFixture
{
protected:
    LibraryReleaseReachTest()
    {
        writeSettings({turnstiles::key::TupaPassword.name() + QStringLiteral("=tp7304"),
                       turnstiles::key::TupaLibrary.name() + QLatin1Char('=') + fakes::TupaPeer::file(),
                       turnstiles::key::PassoLibrary.name() + QLatin1Char('=') + fakes::PassoPeer::file()});
        handoff::ReleaseBound::setMs(BoundMs);
    }
    ~LibraryReleaseReachTest() override
    {
        tupaStandIn.wake();
        passoStandIn.wake();
        standIn.wake();
        tupa.stop();
        passo.stop();
        handoff::ReleaseBound::setMs(handoff::ReleaseBound::DefaultMs);
    }

    // The family's device made ready for the case; the name of its release call.
    handoff::ReleaseTarget &prepare(const QString &family, Far far)
    {
        if (family == QLatin1String("Tupã")) {
            tupaStandIn.script("Conecta", far == Far::Absent ? 7 : 0);
            QSignalSpy attempt(&tupa, &turnstiles::TupaDriver::attemptEnded);
            tupa.start();
            EXPECT_TRUE(attempt.wait(2000));
            tupaStandIn.reset();
            return tupa;
        }
        if (family == QLatin1String("PASSO")) {
            passoStandIn.script("StartCom", far == Far::Absent ? 2 : 0);
            passo.StartCom();
            passo.start();
            passoStandIn.reset();
            return passo;
        }
        EXPECT_TRUE(start());
        from(far == Far::Absent ? EstadoInner::Conectar : EstadoInner::Polling);
        return *driver;
    }

    fakes::MakerStandInScript &standInFor(const QString &family)
    {
        if (family == QLatin1String("Tupã"))
            return tupaStandIn;
        if (family == QLatin1String("PASSO"))
            return passoStandIn;
        return standIn;
    }

    static const char *releaseCall(const QString &family)
    {
        if (family == QLatin1String("Tupã"))
            return "RespondeSolicitacao";
        if (family == QLatin1String("PASSO"))
            return "SendToTerm";
        return "LiberarCatracaDoisSentidos";
    }

    fakes::TupaPeer tupaStandIn;
    fakes::PassoPeer passoStandIn;
    turnstiles::TupaDriver tupa{{screen, pinBox, context}, {10, 5000, 2000, 500}};
    turnstiles::PassoDriver passo{{screen, pinBox}, {2000, 500}};
};

// Each library family reaches only with its call's result 0 within the bound; otherwise the
// release throws naming why.
TEST_F(LibraryReleaseReachTest, ALibraryFamilyReachesOnlyWithItsCallsSuccessWithinTheBound)
{
    const struct
    {
        const char *name;
        Far far;
        QString reason; // the reason begins with it; "" : reached
    } cases[] = {
        {"absent device", Far::Absent, QStringLiteral("liberação não enviada: ")},
        {"device that never answers", Far::Silent, QStringLiteral("liberação sem resposta: ")},
        {"device answering an error", Far::Refusing, QStringLiteral("liberação recusada: ")},
        {"normal reach", Far::Answering, {}},
    };
    for (const QString &family : {QStringLiteral("Tupã"), QStringLiteral("PASSO"), QStringLiteral("Topdata")}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(family.toStdString() + ", " + c.name);
            handoff::ReleaseTarget &device = prepare(family, c.far);
            fakes::MakerStandInScript &library = standInFor(family);
            if (c.far == Far::Silent)
                library.delay(releaseCall(family), 5000);
            if (c.far == Far::Refusing)
                library.script(releaseCall(family), 1);
            const QString reason = reasonOf(device);
            EXPECT_TRUE(c.reason.isEmpty() ? reason.isEmpty() : reason.startsWith(c.reason)) << reason.toStdString();
            EXPECT_EQ(library.count(QString::fromLatin1(releaseCall(family))), c.far == Far::Absent ? 0 : 1);
            library.wake();
            tupa.stop();
            passo.stop();
        }
    }
}

// A release call still in the library at the bound is not withdrawn: it ends when the library
// comes back, and the error log says the library released after the bound. One that had not
// started by the bound, behind a call that hangs, is withdrawn: the library never gets it.
TEST_F(LibraryReleaseReachTest, ALateCallIsLoggedAndOneNotStartedIsWithdrawn)
{
    handoff::ReleaseTarget &inner = prepare(QStringLiteral("Topdata"), Far::Answering);
    standIn.delay("LiberarCatracaDoisSentidos", 5000);
    EXPECT_FALSE(reasonOf(inner).isEmpty());
    standIn.wake();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return folder.errorLog()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("inner 1: LiberarCatracaDoisSentidos respondeu 0 depois do limite de 300 ms"));
        },
        2000));

    handoff::ReleaseTarget &terminals = prepare(QStringLiteral("PASSO"), Far::Answering);
    passoStandIn.delay("CommError", 5000);
    passo.poll(); // the poll's line check hangs in the library
    ASSERT_TRUE(QTest::qWaitFor([this] { return passoStandIn.count(QStringLiteral("CommError")) == 1; }, 2000));
    EXPECT_TRUE(reasonOf(terminals).startsWith(QStringLiteral("liberação sem resposta: ")));
    passoStandIn.wake();
    QTest::qWait(100);
    EXPECT_EQ(passoStandIn.count(QStringLiteral("SendToTerm")), 0);
}

} // namespace library_release_reach
