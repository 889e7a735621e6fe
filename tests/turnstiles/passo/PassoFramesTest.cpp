/*
 * Checks the texts the Passo frame builders produce. A release starts with S and puts the person's
 * text in upper case without accents, and an empty release falls back to fixed words. A denial
 * starts with N followed by the decision's text, and the busy answer is N with fixed refusal
 * words.
 */
#include "turnstiles/passo/PassoFrames.h"

#include <gtest/gtest.h>

namespace {

TEST(PassoFrames, ReleasesAndDenialsInTheirForm)
{
    namespace passo = turnstiles::passo;
    const struct
    {
        const char *name;
        QByteArray text;
        QByteArray sent;
    } cases[] = {
        {"a person's text, upper case without accents",
         passo::releaseText(QStringLiteral("Joção Ávila     Aluno           ")), "SJOCAO AVILA     ALUNO           "},
        {"no text: the two words", passo::releaseText({}), "S     ACESSO         LIBERADO    "},
        {"a denial as the decision wrote it", passo::denialText(QStringLiteral("TERCEIRIZADO    EXCLUIDO        ")),
         "NTERCEIRIZADO    EXCLUIDO        "},
        {"a reading while another decision runs", passo::busyText(), "N     ACESSO          NEGADO     "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.sent);
    }
}

} // namespace
