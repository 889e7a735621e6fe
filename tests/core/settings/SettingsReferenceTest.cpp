// docs/configuracoes.md, the settings reference for the gym's staff, has one line for every key
// of "Geral" the station reads and none for a key it does not.
#include "core/settings/SettingKeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

QString sourceFile(const QString &relativePath)
{
    QFile file(QStringLiteral(STATION_SOURCE_DIR "/") + relativePath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The keys a key function of SettingKeys.h makes, with every argument the station passes it.
QStringList keysMadeBy(const QString &function)
{
    using namespace core::key;
    QStringList keys;
    if (function == QLatin1String("checkinTolerance")) {
        for (int index : {0, 1})
            keys << checkinTolerance(index).name();
    } else if (function == QLatin1String("pointsPerAccess")) {
        for (const char *weekday : {"DOMINGO", "SEGUNDA", "TERÇA", "QUARTA", "QUINTA", "SEXTA", "SÁBADO"})
            keys << pointsPerAccess(QString::fromUtf8(weekday)).name();
    } else if (function == QLatin1String("keyCode")) {
        for (int digit = 0; digit <= 9; ++digit)
            keys << keyCode(QString::number(digit)).name();
        keys << keyCode(QStringLiteral("apagar")).name() << keyCode(QStringLiteral("ENTER")).name();
    }
    return keys;
}

// The headers that declare keys: core/SettingKeys.h and the <Family>Keys.h of each family's folder.
QString keyHeaders()
{
    QString headers;
    QDirIterator files(QStringLiteral(STATION_SOURCE_DIR "/src"), {QStringLiteral("*Keys.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        headers += sourceFile(QDir(QStringLiteral(STATION_SOURCE_DIR)).relativeFilePath(files.next()));
    return headers;
}

// Every key the key headers name: their constants and what the key functions make.
QStringList declaredKeys()
{
    const QString header = keyHeaders();
    QStringList keys;
    static const QRegularExpression constant(
        QStringLiteral(R"re((?:Flag|Text|Number|Folder)Key\s+\w+\{\s*QStringLiteral\("([^"]*)"\))re"));
    for (const QRegularExpressionMatch &match : constant.globalMatch(header))
        keys << match.captured(1);
    static const QRegularExpression function(QStringLiteral(R"re(^(?:Flag|Text|Number|Folder)Key (\w+)\()re"),
                                             QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : function.globalMatch(header)) {
        const QStringList made = keysMadeBy(match.captured(1));
        EXPECT_FALSE(made.isEmpty()) << "a key function this test does not know: " << match.captured(1).toStdString();
        keys << made;
    }
    return keys;
}

// The keys of the reference's table rows, each row starting with the key in a code span.
QStringList documentedKeys(const QString &reference)
{
    QStringList keys;
    static const QRegularExpression row(QStringLiteral("^\\| `([^`]+)` \\|"), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : row.globalMatch(reference))
        keys << match.captured(1);
    return keys;
}

} // namespace

TEST(SettingsReference, ListsEveryKeyOnceAndNoOther)
{
    const QString reference = sourceFile(QStringLiteral("docs/configuracoes.md"));
    const QStringList declared = declaredKeys();
    const QStringList documented = documentedKeys(reference);
    ASSERT_GT(declared.size(), 100) << "the key constants were not found in the key headers";

    for (const QString &key : declared)
        EXPECT_EQ(documented.count(key), 1) << "lines for the key \"" << key.toStdString() << "\"";
    for (const QString &key : documented)
        EXPECT_TRUE(declared.contains(key))
            << "a line for a key the station does not read: \"" << key.toStdString() << "\"";
}

// A key with two blanks or a line break in it also stands in a block that shows it exactly,
// as a line of acesso.ini to copy.
TEST(SettingsReference, KeysWithDoubledBlanksCanBeCopiedExactly)
{
    const QString reference = sourceFile(QStringLiteral("docs/configuracoes.md"));
    int shown = 0;
    for (const QString &key : declaredKeys()) {
        if (!key.contains(QLatin1String("  ")) && !key.contains(QLatin1Char('\n')) && !key.contains(QLatin1Char('\r')))
            continue;
        ++shown;
        EXPECT_TRUE(reference.contains(QLatin1Char('\n') + key + QLatin1Char('='))) << key.toStdString();
    }
    EXPECT_GE(shown, 2) << "the two keys with two blanks before \"(SIM/NÃO)\"";
}
