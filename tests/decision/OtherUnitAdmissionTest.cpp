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
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("LiberaAcesso||0"),
                                         QStringLiteral("GravaHistorico|REG AC X1 Joao - Sede Norte|||")}));
    ASSERT_EQ(errorLog().size(), 1);
    EXPECT_TRUE(errorLog().first().contains(QStringLiteral("GravaLogIntegracao"))) << errorLog().first().toStdString();
}

// The release comes first; only one that reached a turnstile goes to the other units' log and the
// history. One that reached none records nothing, whether the admission's steps are trapped (the
// finger) or not (the PIN, the card), and the person is told.
TEST_F(OtherUnitAdmissionTest, OnlyAReleaseThatReachedATurnstileIsRecorded)
{
    const OtherUnitPerson person{
        OtherUnitPerson::Kind::Member, QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("Joao"), Today,
        QStringLiteral("Sede Norte")};
    const QStringList recorded = {QStringLiteral("LiberaAcesso||0"),
                                  QStringLiteral("GravaLogIntegracaoAluno|7|12|ACESSO LIB - CENTRO"),
                                  QStringLiteral("GravaHistorico|REG AC 00012 Joao - Sede Norte|||")};
    for (const QString &trapping : {QString(), QStringLiteral("Identify")}) {
        for (const bool turnstileFails : {false, true}) {
            SCOPED_TRACE((trapping + (turnstileFails ? " turnstile fails" : " turnstile opens")).toStdString());
            fakes.events.clear();
            screen.messages.clear();
            fakes.turnstileFails = turnstileFails;

            EXPECT_EQ(admission(trapping).admit(person), turnstileFails ? OtherUnitAdmission::Outcome::NotReleased
                                                                         : OtherUnitAdmission::Outcome::Released);

            EXPECT_EQ(fakes.events, turnstileFails ? recorded.mid(0, 1) : recorded);
            EXPECT_EQ(screen.messageTexts().last() == QStringLiteral("Catraca não liberada"), turnstileFails);
        }
    }
    EXPECT_TRUE(errorLog().isEmpty());
}

} // namespace
} // namespace decision_tests
