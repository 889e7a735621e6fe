/*
 * Runs an admission as one sequence of steps, each passed through step(), so the Style decides
 * whether a failing step ends the admission or is logged and skipped. The person's code is parsed
 * before the release, so a code that cannot be parsed is found before any turnstile opens. The
 * other units' log and the history are written only after a turnstile took the release.
 */
#include "decision/OtherUnitAdmission.h"

#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "decision/DecisionTexts.h"

#include <QCoreApplication>
#include <optional>

namespace decision {

namespace {

// The code in "00000" form; a code that is no number stays as it is.
QString historyCode(const QString &code)
{
    bool ok = false;
    const qint64 number = code.trimmed().toLongLong(&ok);
    // The digit check keeps a code that toLongLong accepts but that is not plain digits, such as
    // "-7", exactly as written. " 42 " is trimmed to "42" and rendered by codigo5.
    return ok && core::isDigitsOnly(code.trimmed()) ? codigo5(number) : code;
}

} // namespace

OtherUnitPerson OtherUnitPerson::member(const OtherUnitMember &member)
{
    return {Kind::Member, member.codaluno, member.id_Sede, member.Nome, member.vcto, member.nome_sede};
}

OtherUnitAdmission::OtherUnitAdmission(Parts parts, Style style) : m_parts(parts), m_style(std::move(style))
{
}

OtherUnitAdmission::Outcome OtherUnitAdmission::admit(const OtherUnitPerson &person)
{
    const bool trainer = person.kind == OtherUnitPerson::Kind::Trainer;
    const QString due = person.vcto.toString(QStringLiteral("dd-MM-yyyy"));
    // Only a day strictly after vcto is expired. With vcto on the 10th, the person is admitted on
    // the 10th and shown as expired on the 11th.
    if (!person.vcto.isValid() || core::Clock::today() > person.vcto) {
        const QString nome = m_style.upperCaseExpiredName ? core::upper(person.Nome) : person.Nome;
        m_parts.screen.MostraMensagem(
            nome + CrLf + (trainer ? QStringLiteral("PERSONAL VENCIDO : ") : QStringLiteral("ALUNO VENCIDO : ")) + due,
            QStringLiteral("255"));
        return Outcome::Expired;
    }
    m_parts.screen.MostraMensagem(person.Nome + CrLf + (trainer ? QStringLiteral("PERSONAL ") : QString()) + due);
    // Lets the shown name and due date reach the screen before the release runs.
    QCoreApplication::processEvents();

    // A code the other units' log cannot take is found before anything is released.
    std::optional<qint64> code;
    // With no trapping procedure, a code wholeNumber rejects ends the admission here, before the
    // release. With trapping, code stays empty and the other units' log write below is skipped.
    step(QStringLiteral("GravaLogIntegracao"), [&] { code = wholeNumber(person.code); });
    bool released = false;
    step(QStringLiteral("LiberaAcesso"), [&] {
        // Cleared so that the release carries no local person.
        m_parts.state.CodigoPessoaAtual.clear();
        released = m_parts.release.LiberaAcesso({}, false);
    });
    // Nothing is logged or recorded for a release no turnstile took.
    if (!released) {
        m_parts.screen.MostraMensagem(CatracaNaoLiberada);
        return Outcome::NotReleased;
    }

    const QString acao = QStringLiteral("ACESSO LIB - ") + m_parts.otherUnits.NomeUnidade();
    if (code) {
        step(QStringLiteral("GravaLogIntegracao"), [&] {
            if (trainer)
                m_parts.otherUnits.GravaLogIntegracaoPersonal(person.id_Sede, *code, acao);
            else
                m_parts.otherUnits.GravaLogIntegracaoAluno(person.id_Sede, *code, acao);
        });
    }
    QString nome = person.Nome;
    nome.remove(QLatin1Char('\''));
    step(QStringLiteral("GravaHistorico"), [&] {
        // A trainer with code "42", Nome "O'Neil" and nome_sede "Centro" gets "REG AC PERSONAL " +
        // codigo5(42) + " ONeil - Centro".
        m_parts.history.GravaHistorico((trainer ? QStringLiteral("REG AC PERSONAL ") : QStringLiteral("REG AC "))
                                           + historyCode(person.code) + QLatin1Char(' ') + nome + QStringLiteral(" - ")
                                           + person.nome_sede,
                                       {}, {}, {});
    });
    return Outcome::Released;
}

void OtherUnitAdmission::step(const QString &name, const std::function<void()> &work)
{
    // An empty procedure runs the work bare, so its exceptions reach admit's caller.
    if (m_style.trappingProcedure.isEmpty())
        work();
    else
        core::trapErrors(m_style.trappingProcedure, name, work);
}

} // namespace decision
