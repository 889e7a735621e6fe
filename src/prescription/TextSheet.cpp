/*
 * Builds the fixed-width text workout sheet. SheetBuilder reads the layout settings first, then
 * writes one of three heads (a bare rule, a sample heading, or the member's banners, gym name and
 * header), then the workout name, one block per exercise row and the prescription notes, each line
 * padded to the width and ended with CR LF; the whole is then upper-cased and stripped of accents.
 * QuebraLinhas wraps the blocks, and the two dash helpers decide which fields count as empty.
 */
#include "prescription/TextSheet.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "core/TextHelpers.h"
#include "prescription/CfgLayoutTreino.h"
#include "prescription/WorkTables.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace prescription {

namespace {

using core::CrLf;

// Trims the space character only.
QString trimBlanks(const QString &text)
{
    // Only ' ' is stripped; tabs and line breaks stay.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<core::DbRow> firstRow(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query = core::runQuery(sql, values);
    // No row gives nullopt, which dateOf turns into an invalid date.
    if (!query.next())
        return std::nullopt;
    return core::DbRow(query.record());
}

QDate dateOf(const std::optional<core::DbRow> &row, const QString &field)
{
    return row ? core::dateFromSql(row->value(field)) : QDate();
}

class SheetBuilder
{
public:
    SheetBuilder(const TextSheetInput &input, const WorkTable &exercises, const TextSheetOptions &options)
        : m_in(input)
        , m_exercises(exercises)
        , m_opt(options)
    {
    }

    QString build();

private:
    void rule() { m_text += QString(m_width, QLatin1Char('-')) + CrLf; }
    void centred(const QString &text, const QString &fill = QStringLiteral(" "))
    {
        m_text += core::AlinhaTexto(text, m_width, core::AlignCentre, fill) + CrLf;
    }
    void left(const QString &text) { m_text += core::AlinhaTexto(text, m_width, core::AlignLeft) + CrLf; }
    void wrapped(const QString &text) { m_text += QuebraLinhas(text, m_width); }
    void banner(const QString &text)
    {
        m_text += QString(m_width, QLatin1Char('*')) + CrLf;
        centred(text, QStringLiteral("*"));
        m_text += QString(m_width, QLatin1Char('*')) + CrLf + CrLf;
    }
    // A missing position gives "". The CFG sheet drops only an exact "-", so padded values keep
    // their blanks; NOVO trims first, so " - " counts as empty too.
    QString field(const QStringList &row, int position) const
    {
        const QString value = row.value(position);
        return m_opt.cfg ? TracoParaVazio(value) : LimpaTraco(value);
    }

    void readSettings();
    void banners(const core::DbRow &member);
    void memberHeader(const core::DbRow &member);
    void objectiveLine()
    {
        // The objective is padded to width - 6, leaving room for a blank and a five-character
        // session text such as "03/12", which fills the line to the width.
        m_text += core::AlinhaTexto(QStringLiteral("OBJ: ") + m_in.ObjetivoTreino, m_width - 6, core::AlignLeft)
                  + QLatin1Char(' ') + m_in.SessaoTexto + CrLf;
    }
    void legend();
    void exerciseBlocks();

    const TextSheetInput &m_in;
    const WorkTable &m_exercises;
    TextSheetOptions m_opt;
    int m_width = 42;
    bool m_reduced = false;
    bool m_groups = false;
    QDate m_due;
    QString m_text;
};

void SheetBuilder::readSettings()
{
    // These widths stay when the settings row is missing or CfgLayoutTreino yields no width.
    m_width = m_opt.cfg ? 44 : 42;
    const auto settings = firstRow(
        m_opt.cfg ? QStringLiteral("SELECT CfgLayoutTreino, TreinoCabReduzido FROM \"configurações_2\" LIMIT 1")
                  : QStringLiteral("SELECT CfgLayoutTreino, TreinoCabReduzido, IncluirGrupoTreino, LayoutTreino "
                                   "FROM \"configurações_2\" LIMIT 1"));
    if (!settings)
        return;
    m_reduced = settings->value(QStringLiteral("TreinoCabReduzido")).toInt() != 0;
    // The CFG query does not select IncluirGrupoTreino, so groups stay off for that sheet whatever
    // the setting holds.
    m_groups = !m_opt.cfg && settings->value(QStringLiteral("IncluirGrupoTreino")).toInt() != 0;
    if (const auto width = CfgLayoutTreino(settings->value(QStringLiteral("CfgLayoutTreino")).toString()).width())
        m_width = *width;
}

void SheetBuilder::banners(const core::DbRow &member)
{
    const QDate today = core::Clock::today();
    if (!m_opt.cfg) {
        const QDate exam = dateOf(firstRow(QStringLiteral("SELECT max(datavalidade) AS DataEX FROM ExameMedico "
                                                          "WHERE codaluno = ?"),
                                           {m_in.CodAluno}),
                                  QStringLiteral("DataEX"));
        // The warning covers an exam validity strictly between two months ago and one month ahead:
        // with today 15-06, an exam of 20-04 shows as expired, one of 10-07 as due, and one of
        // 15-07 not at all.
        if (exam.isValid() && exam > today.addMonths(-2) && exam < today.addMonths(1))
            banner(
                (today > exam ? QStringLiteral(" EXAME MÉDICO VENCIDO EM ") : QStringLiteral(" EXAME MÉDICO VENCE EM "))
                + exam.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char(' '));
    }
    const QDate born = core::dateFromSql(member.value(QStringLiteral("dataNasc")));
    // 29 February birthdays are skipped, as that date is invalid in most years; otherwise the
    // banner shows from three days before to three days after this year's birthday.
    if (born.isValid() && !(born.month() == 2 && born.day() == 29)) {
        const QDate birthday(today.year(), born.month(), born.day());
        const qint64 offset = today.daysTo(birthday);
        if (offset >= -3 && offset <= 3)
            banner(QStringLiteral(" FELIZ ANIVERSÁRIO ") + born.toString(QStringLiteral("dd-MM")) + QLatin1Char(' '));
    }
    m_due = core::dateFromSql(member.value(QStringLiteral("vctoPlano")));
    const QDate classDue = core::dateFromSql(member.value(QStringLiteral("VctoTurmas")));
    // The due date is the later of the plan and class dates; either one alone is used when the
    // other is invalid.
    if (classDue.isValid() && (!m_due.isValid() || classDue > m_due))
        m_due = classDue;
    if (m_due.isValid()) {
        // late counts days past due: 1 or more gives the expired banner, 0 down to -30 the
        // upcoming one, earlier dates none.
        const qint64 late = m_due.daysTo(today);
        const QString due = m_due.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char(' ');
        if (late > 0)
            banner(QStringLiteral(" MATRICULA VENCIDA ") + due);
        else if (late >= -30)
            banner(QStringLiteral(" PROXIMO VENCIMENTO ") + due);
    }
}

void SheetBuilder::memberHeader(const core::DbRow &member)
{
    const QString nome = member.value(QStringLiteral("nome")).toString();
    if (m_reduced) {
        left(nome);
        rule();
        objectiveLine();
        rule();
        return;
    }
    // The name takes width - 15 columns because " DATA: " and a dd-MM-yy date take 15; the PROF
    // line below likewise leaves 14 for " VAL: " and its date, or for the 14-column blank
    // placeholder.
    m_text += core::AlinhaTexto(nome, m_width - 15, core::AlignLeft) + QStringLiteral(" DATA: ")
              + core::Clock::today().toString(QStringLiteral("dd-MM-yy")) + CrLf;
    // "" or any form other than dd-MM-yyyy gives an invalid date and so the blank placeholder.
    const QDate valid = QDate::fromString(m_in.DataPrescricao, QStringLiteral("dd-MM-yyyy"));
    m_text += core::AlinhaTexto(QStringLiteral("PROF: ") + m_in.NomeProfessor, m_width - 14, core::AlignLeft)
              + (valid.isValid() ? QStringLiteral(" VAL: ") + valid.toString(QStringLiteral("dd-MM-yy"))
                                 : QStringLiteral(" VAL:         "))
              + CrLf;
    rule();
    objectiveLine();
    rule();
    if (m_due.isValid()) {
        centred(QStringLiteral("VENCIMENTO: ") + m_due.toString(QStringLiteral("dd-MM-yyyy")));
        rule();
    }
    legend();
}

void SheetBuilder::legend()
{
    left(QStringLiteral("(ORDEM) DESCRICAO DO EXERCICIO"));
    if (m_groups)
        left(QStringLiteral("G: GRUPO"));
    left(QStringLiteral("E: EQUIPAMENTO | S: SERIES | R: REPETICOES"));
    left(QStringLiteral("C: CARGA       | T: TEMPO"));
    left(QStringLiteral("{OBSERVACOES}"));
    rule();
}

void SheetBuilder::exerciseBlocks()
{
    using ET = WorkTables::ET;
    const QList<QStringList> &rows = m_exercises.rows();
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const QStringList &row = rows.at(k);
        const QString ordem = row.value(ET::ETOrdem);
        const QString exercicio = row.value(ET::ETExercicio);
        // SemCabecalho numbers a block as "3 - name", the other sheets as "(3) name".
        wrapped(m_opt.SemCabecalho ? ordem + QStringLiteral(" - ") + exercicio
                                   : QLatin1Char('(') + ordem + QStringLiteral(") ") + exercicio);
        if (m_groups && !field(row, ET::ETGrupo).isEmpty())
            wrapped(QStringLiteral("G: ") + field(row, ET::ETGrupo));
        QStringList details;
        // Each detail is listed only when its field is non-empty, all on one wrapped line in this
        // fixed order.
        const std::pair<const char *, int> detailFields[] = {{"E: ", ET::ETEquipamento},
                                                             {"S: ", ET::ETSeries},
                                                             {"R: ", ET::ETRepeticoes},
                                                             {"C: ", ET::ETCarga},
                                                             {"T: ", ET::ETTempo}};
        for (const auto &[label, position] : detailFields) {
            if (!field(row, position).isEmpty())
                details.append(QLatin1String(label) + field(row, position));
        }
        if (!details.isEmpty())
            wrapped(details.join(QLatin1Char(' ')));
        if (!field(row, ET::ETObservacoes).isEmpty())
            wrapped(QLatin1Char('{') + field(row, ET::ETObservacoes) + QLatin1Char('}'));
        // Two rows are joined by "{+}" instead of a rule when neither has "-" in ETSub and their
        // ordem shares the first two characters: "03a" followed by "03b" is joined, and the last
        // row never is.
        const bool joined = k + 1 < rows.size() && row.value(ET::ETSub) != QLatin1String("-")
                            && rows.at(k + 1).value(ET::ETSub) != QLatin1String("-")
                            && ordem.left(2) == rows.at(k + 1).value(ET::ETOrdem).left(2);
        if (joined)
            m_text += core::AlinhaTexto(QStringLiteral("{+}"), m_width, core::AlignRight) + CrLf;
        else
            rule();
    }
}

QString SheetBuilder::build()
{
    readSettings();
    // SemCabecalho ignores the configured width and fixes it at 44.
    if (m_opt.SemCabecalho) {
        m_width = 44;
        rule();
    } else if (m_opt.Exemplo) {
        rule();
        centred(QStringLiteral("EXEMPLO DE VISUALIZACAO DO TREINO"));
        rule();
        if (!m_reduced)
            legend();
    } else {
        const QString gym =
            trimBlanks(core::queryValue(QStringLiteral("SELECT empresa FROM \"licença\" LIMIT 1")).toString())
                .toUpper();
        const auto member = firstRow(QStringLiteral("SELECT nome, vctoPlano, VctoTurmas, dataNasc, RespAluno2 "
                                                    "FROM alunos WHERE codigo = ? LIMIT 1"),
                                     {m_in.CodAluno});
        // A member code with no alunos row ends the sheet as "".
        if (!member)
            return {};
        banners(*member);
        rule();
        centred(gym);
        rule();
        memberHeader(*member);
    }
    if (!trimBlanks(m_in.NomeTreino).isEmpty()) {
        centred(m_in.NomeTreino);
        rule();
    }
    exerciseBlocks();
    if (!trimBlanks(m_in.ObsPrescricao).isEmpty()) {
        // The "@" joins become blanks before the notes are trimmed and wrapped.
        wrapped(trimBlanks(QString(m_in.ObsPrescricao).replace(QLatin1Char('@'), QLatin1Char(' '))));
        rule();
    }
    if (m_opt.SemCabecalho)
        m_text.replace(QString(44, QLatin1Char('-')), QString(38, QLatin1Char('-')) + QStringLiteral("########"));
    return core::RemoverAcentos(m_text.toUpper());
}

} // namespace

QString QuebraLinhas(const QString &text, int width)
{
    if (width < 1)
        throw std::invalid_argument("largura inválida");
    QString result;
    QString rest = text;
    while (rest.size() > width) {
        // With no blank in reach the word is cut at exactly width characters.
        qsizetype cut = width;
        // The search starts one past the width so that a blank right after a full-width chunk
        // still gives a full line; p stops at 2 so a cut never leaves an empty line. With width
        // 10, "abcd efgh ijkl" finds the blank at index 9 and gives "abcd efgh " then "ijkl
        // ".
        for (qsizetype p = width + 1; p >= 2; --p) {
            if (p <= rest.size() && rest.at(p - 1) == QLatin1Char(' ')) {
                cut = p - 1;
                break;
            }
        }
        result += core::AlinhaTexto(trimBlanks(rest.left(cut)), width, core::AlignLeft) + CrLf;
        rest = trimBlanks(rest.mid(cut));
    }
    // The remainder always adds one line, so an empty text still yields one padded blank line.
    return result + core::AlinhaTexto(trimBlanks(rest), width, core::AlignLeft) + CrLf;
}

QString LimpaTraco(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    // Blanks around a lone dash still count as the dash.
    return trimmed == QLatin1String("-") ? QString() : trimmed;
}

QString TracoParaVazio(const QString &text)
{
    return text == QLatin1String("-") ? QString() : text;
}

QString MontaTextoTreino(const TextSheetInput &input, const WorkTable &ListET, const TextSheetOptions &options)
{
    return SheetBuilder(input, ListET, options).build();
}

} // namespace prescription
