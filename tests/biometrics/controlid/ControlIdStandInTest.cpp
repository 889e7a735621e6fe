#include "biometrics/controlid/ControlIdStandIn.h"

#include "devices/StandInRecord.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlIdStandIn, AnswersAndReleasesAsTheReleaseAndTheSettingsSay)
{
    const QString second = QStringLiteral("IP da catraca caso tenha coletor separado=10.0.0.9");
    const QString external = QStringLiteral("Usar liberação externa (SIM/NÃO)=SIM");
    const QString action = QStringLiteral("EnviaLiberacaoControlID");
    const struct
    {
        const char *name;
        QString text;
        bool manual;
        bool semResposta;
        QStringList ini;
        QStringList recorded;
    } cases[] = {
        {"no text", {}, false, false, {}, {QStringLiteral("answer main ACESSO LIBERADO"), action}},
        {"the person's text upper-cased", QStringLiteral("Joção Ávila     Aluno           "), false, false, {},
         {QStringLiteral("answer main JOÇÃO ÁVILA     ALUNO           "), action}},
        {"the second terminal, external release on", {}, false, false, {second, external},
         {QStringLiteral("answer main ACESSO LIBERADO"), QStringLiteral("answer secondary ACESSO LIBERADO")}},
        {"the toolbar's external release", {}, true, true, {second}, {}},
        {"a manual release: the action alone", {}, true, false, {second, external}, {action}},
    };
    // Text is upper-cased with its spacing kept, and an empty text becomes ACESSO LIBERADO. With
    // external release on, the second terminal is answered too and no action is recorded. A manual
    // release records the action alone, and nothing when semRespostaControlID is set.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::StationFolder folder;
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + c.ini);
        biometrics::ControlIdStandIn controlId;
        devices_testing::StandInRecord record(controlId);
        devices::ReleaseRequest request;
        request.text = c.text;
        request.manual = c.manual;
        request.semRespostaControlID = c.semResposta;

        controlId.release(request);

        EXPECT_EQ(record.lines, c.recorded);
    }
}

} // namespace
