/*
 * Checks how the engine fixture identifies the current template. It covers the loaded buffer, a
 * fallback search of the table for templates enrolled after the load, a staff-only filter, invalid
 * or unmatched templates, ties between equal scores, and a search that runs on while other work
 * nests inside its trace. It also covers the buffer of other units' people. Each test enrols
 * templates in engine.db, may load the buffer, sets the current template with startWithCurrent and
 * calls identify. It then compares the returned code, RetornoIdentificacaoImagem, the trace lines
 * in screen.log2, the screen messages and the service calls.
 */
#include "FingerFixtures.h"

#include "biometrics/TemplateBuffers.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using biometrics::DigitalIntegracao;
using biometrics::EngineState;
using namespace biometrics_testing;

namespace {

// Every expected trace line begins with this stamp; its date is the same day that the other-unit
// cases use as today.
const QString Stamp = QStringLiteral("10/03/2026 10:00:00");

QString traced(const QString &text)
{
    return Stamp + text + QStringLiteral("\r\n\r\n");
}

// The score is not checked by the tests that use this helper.
QString identify(EngineFixture &engine)
{
    int score = 0;
    return engine.identify(&score);
}

// Builds an other-unit entry from impression 1 of the given finger. Its unit id "7", its name and
// its unit name reappear in the expected service calls and messages.
DigitalIntegracao otherUnit(int finger, const QString &codaluno, const QString &codpersonal, const QDate &vcto)
{
    DigitalIntegracao entry;
    entry.prepared = biometrics::prepareStored(fingerTemplate(finger, 1));
    entry.codaluno = codaluno;
    entry.codpersonal = codpersonal;
    entry.id_Sede = QStringLiteral("7");
    entry.Nome = QStringLiteral("JOÃO D'ÁVILA");
    entry.vcto = vcto;
    entry.nome_sede = QStringLiteral("SEDE NORTE");
    return entry;
}

} // namespace

TEST(Identify, FindsTheBufferedFingerAndTracesItsSteps)
{
    EngineFixture engine;
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00001"));
    enrol(engine.db, fingerTemplate(2, 1), QStringLiteral("A00002"));
    engine.loadBuffer();
    engine.startWithCurrent(fingerTemplate(2, 2));
    engine.screen.logVisible = true;
    QSignalSpy identified(&engine.state, &EngineState::identified);

    int score = 0;
    EXPECT_EQ(engine.identify(&score), QStringLiteral("A00002"));
    EXPECT_GE(score, engine.control.threshold());
    EXPECT_EQ(engine.state.RetornoIdentificacaoImagem(), QStringLiteral("A00002"));
    // The expected list holds the steps last first: the buffer search, then the hit.
    EXPECT_EQ(engine.screen.log2,
              (QStringList{traced(QStringLiteral(" ACHOU A00002")), traced(QStringLiteral(" DIGITAIS EM BUFFER"))}));
    ASSERT_EQ(identified.count(), 1);
    // identified is emitted once, carrying the found code as both arguments.
    EXPECT_EQ(identified[0], (QVariantList{QStringLiteral("A00002"), QStringLiteral("A00002")}));
}

TEST(Identify, ATemplateEnrolledAfterTheLoadIsFoundInTheTable)
{
    EngineFixture engine;
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00001"));
    engine.loadBuffer();
    // This template is enrolled after the load, so only the table search can find it.
    enrol(engine.db, fingerTemplate(2, 1), QStringLiteral("A00002"));
    engine.startWithCurrent(fingerTemplate(2, 2));
    engine.screen.logVisible = true;

    EXPECT_EQ(identify(engine), QStringLiteral("A00002"));
    // Read last first: the buffer search, its miss, the table search, then the table hit, whose
    // text has no space before the code.
    EXPECT_EQ(engine.screen.log2,
              (QStringList{traced(QStringLiteral(" ACHOUA00002")), traced(QStringLiteral(" PROCURAR NA BASE")),
                           traced(QStringLiteral(" NÃO ACHOU")), traced(QStringLiteral(" DIGITAIS EM BUFFER"))}));
}

TEST(Identify, WithoutABufferTheWholeTableIsSearchedAndStaffOnlyKeepsStaffUsers)
{
    EngineFixture engine;
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00001"));
    // A U-coded entry, which the staff-only filter keeps.
    enrol(engine.db, fingerTemplate(2, 1), QStringLiteral("U00002"));
    engine.startWithCurrent(fingerTemplate(1, 2));
    EXPECT_EQ(identify(engine), QStringLiteral("A00001"));

    engine.staffOnly = true;
    // With staffOnly set, a match on the A-coded entry gives "0".
    EXPECT_EQ(identify(engine), QStringLiteral("0"));
    engine.state.TemplateAtual = fingerTemplate(2, 2);
    EXPECT_EQ(identify(engine), QStringLiteral("U00002"));

    engine.loadBuffer();
    engine.state.TemplateAtual = fingerTemplate(1, 2);
    // staffOnly is still set here, yet the buffer search returns the A-coded entry.
    EXPECT_EQ(identify(engine), QStringLiteral("A00001")) << "a loaded buffer is searched in full";
}

TEST(Identify, NoValidTemplateOrNoMatchLeavesNAOID)
{
    EngineFixture engine;
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00001"));
    // Initialising the engine without a current template leads to the "-997" result below.
    ASSERT_EQ(engine.fingerprints.InitializeGrFinger(), 0);
    engine.screen.logVisible = true;
    // A code is preset so that the reset to NaoIdentificado can be seen.
    engine.state.setRetornoIdentificacaoImagem(QStringLiteral("A00009"));
    EXPECT_EQ(identify(engine), QStringLiteral("-997"));
    EXPECT_EQ(engine.state.RetornoIdentificacaoImagem(), EngineState::NaoIdentificado);
    EXPECT_EQ(engine.screen.log2, QStringList{traced(QStringLiteral(" TEMPLATE INVÁLIDO"))});

    engine.state.TemplateAtual = fingerTemplate(3, 1);
    engine.state.setRetornoIdentificacaoImagem(QStringLiteral("A00009"));
    EXPECT_EQ(identify(engine), QStringLiteral("0"));
    EXPECT_EQ(engine.state.RetornoIdentificacaoImagem(), EngineState::NaoIdentificado);
    EXPECT_TRUE(engine.positions.isEmpty()) << "no other unit was searched";
}

TEST(Identify, TheBestScoreWinsAndATieGoesToTheEarlierEntry)
{
    EngineFixture engine;
    enrol(engine.db, fingerTemplate(1, 2), QStringLiteral("A00001")); // the same finger, another impression
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00002")); // the very template
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00003"));
    engine.loadBuffer();
    engine.startWithCurrent(fingerTemplate(1, 1));
    // A00002 and A00003 hold the very template and score alike, above A00001; the earlier of the
    // two wins.
    EXPECT_EQ(identify(engine), QStringLiteral("A00002"));
}

// The trace yields while Rich2 shows: an enrolment, a reload and another finger's template
// arrive meanwhile, and the search still runs on what it took at its start.
TEST(Identify, AReloadAndANewTemplateNestedUnderATraceChangeNothing)
{
    EngineFixture engine;
    enrol(engine.db, fingerTemplate(1, 1), QStringLiteral("A00001"));
    engine.loadBuffer();
    engine.startWithCurrent(fingerTemplate(1, 2));
    engine.screen.logVisible = true;
    // A zero delay queues the lambda for the first event-loop pass, which comes only when the
    // trace yields inside identify.
    QTimer::singleShot(0, [&engine] {
        enrol(engine.db, fingerTemplate(3, 1), QStringLiteral("A00003"));
        engine.fingerprints.clearBuffer();
        engine.loadBuffer();
        engine.state.TemplateAtual = fingerTemplate(2, 1);
        engine.control.PreparaIdentificacao(engine.state.TemplateAtual);
    });

    EXPECT_EQ(identify(engine), QStringLiteral("A00001"));
    EXPECT_EQ(engine.fingerprints.TopoBufferDigitais(), 1) << "the reload ran";
}

TEST(Identify, AnotherUnitsPersonIsReleasedWhileValidAndOnlyShownWhenExpired)
{
    const QDate today(2026, 3, 10);
    // Each case lists the expected message, style and service calls; an empty call list means the
    // person is only shown, with style "255". A numeric code is padded to five digits in the
    // history text (42 becomes 00042). The "X1" code stays as it is and gets no integration log
    // call.
    const struct
    {
        const char *name;
        QString codaluno, codpersonal;
        QDate vcto;
        QString message, style;
        QStringList calls;
    } cases[] = {
        {"member due today",
         QStringLiteral("42"),
         {},
         today,
         QStringLiteral("JOÃO D'ÁVILA\r\n10-03-2026"),
         {},
         {QStringLiteral("LiberaAcesso||0"), QStringLiteral("GravaLogIntegracaoAluno|7|42|ACESSO LIB - CENTRO"),
          QStringLiteral("GravaHistorico|REG AC 00042 JOÃO DÁVILA - SEDE NORTE|||")}},
        {"member due yesterday",
         QStringLiteral("42"),
         {},
         today.addDays(-1),
         QStringLiteral("JOÃO D'ÁVILA\r\nALUNO VENCIDO : 09-03-2026"),
         QStringLiteral("255"),
         {}},
        {"member without a due date",
         QStringLiteral("42"),
         {},
         QDate(),
         QStringLiteral("JOÃO D'ÁVILA\r\nALUNO VENCIDO : "),
         QStringLiteral("255"),
         {}},
        {"trainer due next month",
         {},
         QStringLiteral("15"),
         today.addMonths(1),
         QStringLiteral("JOÃO D'ÁVILA\r\nPERSONAL 10-04-2026"),
         {},
         {QStringLiteral("LiberaAcesso||0"), QStringLiteral("GravaLogIntegracaoPersonal|7|15|ACESSO LIB - CENTRO"),
          QStringLiteral("GravaHistorico|REG AC PERSONAL 00015 JOÃO DÁVILA - SEDE NORTE|||")}},
        {"trainer expired",
         {},
         QStringLiteral("15"),
         today.addDays(-3),
         QStringLiteral("JOÃO D'ÁVILA\r\nPERSONAL VENCIDO : 07-03-2026"),
         QStringLiteral("255"),
         {}},
        {"member with a code that is no number",
         QStringLiteral("X1"),
         {},
         today,
         QStringLiteral("JOÃO D'ÁVILA\r\n10-03-2026"),
         {},
         {QStringLiteral("LiberaAcesso||0"), QStringLiteral("GravaHistorico|REG AC X1 JOÃO DÁVILA - SEDE NORTE|||")}},
    };
    for (const auto &c : cases) {
        EngineFixture engine;
        // The buffer holds an entry with no prepared template, which must be passed over, then a
        // stranger's finger, then the entry that matches.
        DigitalIntegracao malformed = otherUnit(1, c.codaluno, c.codpersonal, c.vcto);
        malformed.prepared = nullptr;
        engine.fingerprints.bufferDigitaisIntegracao().append(malformed);
        engine.fingerprints.bufferDigitaisIntegracao().append(otherUnit(2, QStringLiteral("1"), {}, today));
        engine.fingerprints.bufferDigitaisIntegracao().append(otherUnit(1, c.codaluno, c.codpersonal, c.vcto));
        engine.startWithCurrent(fingerTemplate(1, 2));
        // A preset value shows that a hit in another unit leaves RetornoIdentificacaoImagem
        // untouched.
        engine.state.setRetornoIdentificacaoImagem(QStringLiteral("antes"));
        engine.decisionState.CodigoPessoaAtual = QStringLiteral("A00009"); // the last local person

        // "ACHEI" is the result for a hit in the other units' buffer, whether the person is
        // released or only shown.
        EXPECT_EQ(identify(engine), QStringLiteral("ACHEI")) << c.name;
        // A release keys the parity on no one; one only shown leaves the person alone.
        EXPECT_EQ(engine.decisionState.CodigoPessoaAtual, c.calls.isEmpty() ? QStringLiteral("A00009") : QString())
            << c.name;
        EXPECT_EQ(engine.state.RetornoIdentificacaoImagem(), QStringLiteral("antes")) << c.name;
        ASSERT_EQ(engine.screen.messages.size(), 1) << c.name;
        EXPECT_EQ(engine.screen.messages[0].text, c.message) << c.name;
        EXPECT_EQ(engine.screen.messages[0].style, c.style) << c.name;
        // Only released people cause calls: the release, an integration log when the code is
        // numeric, and a history entry.
        EXPECT_EQ(engine.services.calls, c.calls) << c.name;
    }
}

TEST(Identify, TheOtherUnitsSearchShowsItsPositionEvery2000Entries)
{
    EngineFixture engine;
    const DigitalIntegracao stranger = otherUnit(2, QStringLiteral("1"), {}, QDate(2026, 3, 10));
    // 4500 copies of finger 2, none of which matches finger 1.
    for (int i = 0; i < 4500; ++i)
        engine.fingerprints.bufferDigitaisIntegracao().append(stranger);
    engine.startWithCurrent(fingerTemplate(1, 2));

    EXPECT_EQ(identify(engine), QStringLiteral("0"));
    // A position is shown at indices 0, 2000 and 4000, each with the last index, 4499.
    EXPECT_EQ(engine.positions,
              (QStringList{QStringLiteral("0 - 4499"), QStringLiteral("2000 - 4499"), QStringLiteral("4000 - 4499")}));
    EXPECT_EQ(engine.state.RetornoIdentificacaoImagem(), EngineState::NaoIdentificado);
    // A miss calls no service.
    EXPECT_TRUE(engine.services.calls.isEmpty());
}
