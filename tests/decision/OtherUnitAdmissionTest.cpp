#include "DecisionFixture.h"

#include "decision/DecisionFailure.h"
#include "decision/OtherUnitAdmission.h"

namespace decision_tests {
namespace {

using decision::OtherUnitAdmission;
using decision::OtherUnitPerson;

class OtherUnitAdmissionTest : public DecisionTest
{
protected:
    OtherUnitAdmission admission(const QString &trappingProcedure)
    {
        return OtherUnitAdmission({screen, fakes, fakes, fakes, state},
                                  {.upperCaseExpiredName = false, .trappingProcedure = trappingProcedure});
    }
};

// A code the other units' log cannot take: the PIN and the card end there, before anything is
// written or released; the finger skips the log and goes on.
TEST_F(OtherUnitAdmissionTest, ACodeThatIsNoNumberEndsTheAdmissionUnlessStepsAreTrapped)
{
    const OtherUnitPerson person{
        OtherUnitPerson::Kind::Member, QStringLiteral("X1"), QStringLiteral("7"), QStringLiteral("Joao"), Today,
        QStringLiteral("Sede Norte")};

    EXPECT_THROW(admission({}).admit(person), decision::DecisionFailure);
    EXPECT_TRUE(fakes.events.isEmpty());
    EXPECT_TRUE(errorLog().isEmpty());

    EXPECT_EQ(admission(QStringLiteral("Identify")).admit(person), OtherUnitAdmission::Outcome::Released);
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|REG AC X1 Joao - Sede Norte|||"),
                                         QStringLiteral("LiberaAcesso||0")}));
    ASSERT_EQ(errorLog().size(), 1);
    EXPECT_TRUE(errorLog().first().contains(QStringLiteral("GravaLogIntegracao"))) << errorLog().first().toStdString();
}

} // namespace
} // namespace decision_tests
