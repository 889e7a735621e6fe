#include "handoff/HistoryRecord.h"

#include "core/Database.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using handoff::HistoryOutcome;
using handoff::HistoryRecord;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

struct HistoryRow
{
    QString usuario, aluno, personal, data, hora, acao;
};

QList<HistoryRow> historyRows()
{
    QList<HistoryRow> rows;
    QSqlQuery query = core::runQuery(QStringLiteral(
        "SELECT \"usuário\", Aluno, Personal, Data, Hora, \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid"));
    while (query.next()) {
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString(), query.value(5).toString()});
    }
    return rows;
}

const QString ControlIdOn = QStringLiteral("IP da catraca Control ID=192.168.0.50");
const QString OnlineOn = QStringLiteral("Utilizar biometria on line griaule (SIM/NÃO)=SIM");

} // namespace

TEST(HistoryRecord, WritesOneRowWithTheActionUpperCasedAndCut)
{
    StationFolder folder(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 0)));
    TestDatabase db;
    HistoryRecord history;

    EXPECT_EQ(history.GravaHistorico(QStringLiteral("Ação de acesso"), QStringLiteral("123"), QStringLiteral("7"),
                                     QStringLiteral("Recepção")),
              HistoryOutcome::Written);
    const QString longAction = QStringLiteral("é") + QString(299, QLatin1Char('x'));
    core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0)));
    history.GravaHistorico(longAction, {}, {}, {});

    const QList<HistoryRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].usuario, QStringLiteral("Recepção"));
    EXPECT_EQ(rows[0].aluno, QStringLiteral("123"));
    EXPECT_EQ(rows[0].personal, QStringLiteral("7"));
    EXPECT_EQ(rows[0].data, QStringLiteral("2026-03-10"));
    EXPECT_EQ(rows[0].hora, QStringLiteral("09:05:00"));
    EXPECT_EQ(rows[0].acao, QStringLiteral("AÇÃO DE ACESSO"));
    EXPECT_EQ(rows[1].hora, QStringLiteral("14:30:00"));
    EXPECT_EQ(rows[1].acao, QStringLiteral("É") + QString(254, QLatin1Char('X')));
}

struct SuppressionCase
{
    const char *name;
    QStringList ini;
    QList<QPair<QString, QString>> calls;  // member, action
    int rowsWritten;
};

class HistorySuppression : public testing::TestWithParam<SuppressionCase>
{
};

TEST_P(HistorySuppression, SkipsOnlyAnImmediateRepeatOfANumericMember)
{
    const SuppressionCase &c = GetParam();
    StationFolder folder;
    folder.writeIni(QStringList{QStringLiteral("[Geral]")} + c.ini);
    TestDatabase db;
    HistoryRecord history;

    for (const auto &[member, action] : c.calls)
        history.GravaHistorico(action, member, {}, {});

    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), c.rowsWritten);
}

const QString Acesso = QStringLiteral("Acesso de aluno");
const QString AcessoLower = QStringLiteral("acesso de aluno");

INSTANTIATE_TEST_SUITE_P(
    Cases, HistorySuppression,
    testing::Values(
        SuppressionCase{"SameWordsAnyCase", {ControlIdOn, OnlineOn}, {{"123", Acesso}, {"123", AcessoLower}}, 1},
        SuppressionCase{"AnotherMemberBreaksTheRun",
                        {ControlIdOn, OnlineOn},
                        {{"123", Acesso}, {"124", Acesso}, {"123", Acesso}},
                        3},
        SuppressionCase{"AnotherActionBreaksTheRun",
                        {ControlIdOn, OnlineOn},
                        {{"123", Acesso}, {"123", "Negado"}, {"123", Acesso}},
                        3},
        SuppressionCase{"WithoutControlId", {OnlineOn}, {{"123", Acesso}, {"123", Acesso}}, 2},
        SuppressionCase{"WithoutOnlineBiometrics", {ControlIdOn}, {{"123", Acesso}, {"123", Acesso}}, 2},
        SuppressionCase{"EmptyMemberNeverSuppressed", {ControlIdOn, OnlineOn}, {{"", Acesso}, {"", Acesso}, {"", Acesso}}, 3},
        SuppressionCase{"NonNumericMemberNeverSuppressed", {ControlIdOn, OnlineOn}, {{"A12", Acesso}, {"A12", Acesso}}, 2},
        SuppressionCase{"BlanksCount", {ControlIdOn, OnlineOn}, {{"123", Acesso}, {" 123", Acesso}}, 2}),
    [](const testing::TestParamInfo<SuppressionCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(HistoryRecord, SwitchesKeepTheRememberedRow)
{
    StationFolder folder;
    TestDatabase db;
    HistoryRecord history;

    // Suppression off: the row is written and remembered all the same.
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Written);
    folder.writeIni({QStringLiteral("[Geral]"), ControlIdOn, OnlineOn});
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Repeat);

    // History off: no row, and the remembered row stays as it was.
    folder.writeIni({QStringLiteral("[Geral]"), ControlIdOn, OnlineOn, QStringLiteral("Desativar reg histórico (SIM/NÃO)=SIM")});
    EXPECT_EQ(history.GravaHistorico(QStringLiteral("Outra"), QStringLiteral("124"), {}, {}), HistoryOutcome::Disabled);
    folder.writeIni({QStringLiteral("[Geral]"), ControlIdOn, OnlineOn});
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Repeat);

    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);
}

TEST(HistoryRecord, AFailedRowIsLoggedAndNotRemembered)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), ControlIdOn, OnlineOn});
    TestDatabase db;
    HistoryRecord history;

    core::Database::close();
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Failed);
    EXPECT_TRUE(QString::fromUtf8(folder.readFile(QStringLiteral("acesso.ini"))).contains(QStringLiteral(":: GravaHistorico")));

    ASSERT_TRUE(core::Database::open(db.folder()));
    EXPECT_EQ(history.GravaHistorico(Acesso, QStringLiteral("123"), {}, {}), HistoryOutcome::Written);
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO")), 1);
}
