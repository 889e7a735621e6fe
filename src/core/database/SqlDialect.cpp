/*
 * Gives the station's SQL one meaning on SQLite and MariaDB. On SQLite, registerBrazilianText
 * reaches the raw connection through the Qt driver's handle and installs upper_br() and the
 * BR_NOCASE collation there, both folding case with Qt's Unicode rules. On MariaDB, mariaDbSession
 * sets up the session, forMariaDb rewrites the SQLite-only forms, and withLiterals writes the
 * bound values into the text. The remaining helpers build LIKE patterns, literals, dates and
 * yes/no conditions that both engines read alike.
 */
#include "core/database/SqlDialect.h"

#include "core/database/Database.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <cmath>
#include <sqlite3.h>

namespace core::sql {

namespace {

QString textArgument(sqlite3_value *value)
{
    // sqlite3_value_text is called before sqlite3_value_bytes, so the byte count is that of the
    // UTF-8 text just produced; passing the count keeps any text past an embedded NUL.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

void upperBr(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // Null in gives Null out; without this check a Null would come back as an empty text, because
    // the text pointer would be null and the length zero.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // QString::toUpper folds accented letters too, so 'ação' becomes 'AÇÃO'. SQLITE_TRANSIENT
    // makes SQLite copy the bytes, since upper is freed on return.
    const QByteArray upper = textArgument(arguments[0]).toUpper().toUtf8();
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

int compareNoCase(void *, int leftSize, const void *left, int rightSize, const void *right)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(left), leftSize);
    const QString b = QString::fromUtf8(static_cast<const char *>(right), rightSize);
    // Each side is decoded with its own length, because SQLite passes collation texts without a
    // terminator.
    return QString::compare(a, b, Qt::CaseInsensitive);
}

sqlite3 *sqliteHandle(const QSqlDatabase &connection)
{
    if (!connection.isOpen() || !connection.driver())
        return nullptr;
    const QVariant handle = connection.driver()->handle();
    // The Qt SQLite driver hands over its connection as a sqlite3* in the variant. Any other type
    // name means another driver, and callers then get nullptr.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString escapeLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Example: 10% becomes 10\%, which LIKE ... ESCAPE '\' reads as a plain percent sign.
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

} // namespace

bool registerBrazilianText(const QSqlDatabase &connection)
{
    sqlite3 *handle = sqliteHandle(connection);
    if (!handle)
        return false;
    // Both registrations are tried even when the first fails, and the result is true only if both
    // succeed.
    const int function = sqlite3_create_function_v2(handle, "upper_br", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                    upperBr, nullptr, nullptr, nullptr);
    const QByteArray collation = NoCase.toUtf8();
    const int compare =
        sqlite3_create_collation_v2(handle, collation.constData(), SQLITE_UTF8, nullptr, compareNoCase, nullptr);
    return function == SQLITE_OK && compare == SQLITE_OK;
}

QStringList mariaDbSession(int statementSeconds)
{
    // NO_BACKSLASH_ESCAPES is what lets literal() and valueLiteral leave backslashes undoubled.
    // STRICT_ALL_TABLES makes a value that does not fit fail instead of being cut.
    return {QStringLiteral("SET NAMES utf8mb4 COLLATE ") + TextCollation,
            QStringLiteral("SET SESSION sql_mode = 'ANSI_QUOTES,PIPES_AS_CONCAT,NO_BACKSLASH_ESCAPES,"
                           "STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION'"),
            // Each statement sees what others committed before it, as on SQLite.
            QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"),
            QStringLiteral("SET SESSION max_statement_time = %1").arg(statementSeconds)};
}

QString forMariaDb(const QString &statement)
{
    static const QRegularExpression upperBrCall(QStringLiteral("\\bupper_br\\s*\\("),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression noCaseName(QStringLiteral("\\b") + NoCase + QStringLiteral("\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    // SQLite's rowid is the integer primary key every table of the MariaDB schema has.
    static const QRegularExpression rowId(QStringLiteral("(?<![\\w\"])rowid\\b(?!\")"),
                                          QRegularExpression::CaseInsensitiveOption);
    // "x IS ?" compares with Null as with any value.
    static const QRegularExpression isValue(QStringLiteral("\\bIS\\s+\\?"), QRegularExpression::CaseInsensitiveOption);
    QString translated = statement;
    // Example: "SELECT rowid FROM t WHERE Aluno IS ? AND upper_br(Nome) = ?" becomes "SELECT
    // _rowid FROM t WHERE Aluno <=> ? AND UPPER(Nome) = ?". A "rowid" in double quotes is a column
    // name and is left alone by rowId's lookarounds.
    translated.replace(isValue, QStringLiteral("<=> ?"));
    translated.replace(upperBrCall, QStringLiteral("UPPER("));
    translated.replace(rowId, QStringLiteral("_rowid"));
    translated.replace(noCaseName, TextCollation);
    return translated;
}

namespace {

QString valueLiteral(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // This is the shortest form that reads back as the same double, so 0.1 stays 0.1. Infinity
        // and NaN have no SQL literal and go in as NULL.
        return std::isfinite(number) ? QString::number(number, 'g', QLocale::FloatingPointShortest)
                                     : QStringLiteral("NULL");
    }
    case QMetaType::QByteArray:
        // Example: the bytes 0x01 0xAB are written X'01ab'.
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    case QMetaType::QDate:
        return literal(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return literal(value.toTime().toString(QStringLiteral("HH:mm:ss")));
    case QMetaType::QDateTime:
        return literal(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default:
        return literal(value.toString());
    }
}

} // namespace

std::optional<QString> withLiterals(const QString &statement, const QVariantList &values)
{
    QString text;
    text.reserve(statement.size() + 16 * values.size());
    qsizetype next = 0;
    QChar quote;
    // A quote opens a part that only the same character closes, so a ? inside it is kept; a
    // doubled '' closes and reopens the part, keeping the scan in step. Example: "SET a = ? WHERE
    // b = 'x?'" with the value 5 gives "SET a = 5 WHERE b = 'x?'".
    for (const QChar c : statement) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            // More ? than values fails here; fewer ? than values is caught after the loop.
            if (next == values.size())
                return std::nullopt;
            text += valueLiteral(values.at(next++));
            continue;
        }
        text += c;
    }
    if (next != values.size())
        return std::nullopt;
    return text;
}

bool inTransaction(const QSqlDatabase &connection)
{
    sqlite3 *handle = sqliteHandle(connection);
    // sqlite3_get_autocommit returns 0 while a BEGIN is in effect. A closed or non-SQLite
    // connection reads as no transaction.
    return handle && sqlite3_get_autocommit(handle) == 0;
}

QString likePattern(const QString &accessPattern)
{
    QString pattern;
    // Example: 'acesso*' becomes 'ACESSO%', and 'a?_1' becomes 'A_\_1'. The result is upper-cased
    // because it is compared with upper_br(column).
    for (const QChar c : accessPattern) {
        if (c == QLatin1Char('*'))
            pattern += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('_');
        else
            pattern += escapeLike(QString(c));
    }
    return pattern.toUpper();
}

QString startsWith(const QString &prefix)
{
    // Example: 'ab_' gives 'AB\_%'.
    return escapeLike(prefix).toUpper() + QLatin1Char('%');
}

QString literal(const QString &text)
{
    // Example: d'água becomes 'd''água'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QVariant date(const QDate &day)
{
    return day.isValid() ? QVariant(sqlDate(day)) : QVariant();
}

QString whereTrue(const QString &column)
{
    // Example: whereTrue("Pago") gives coalesce(Pago, 0) <> 0, which is true for 1 and -1 and
    // false for 0 and Null.
    return QStringLiteral("coalesce(%1, 0) <> 0").arg(column);
}

QString whereFalse(const QString &column)
{
    return QStringLiteral("coalesce(%1, 0) = 0").arg(column);
}

bool readsTrue(const QVariant &value)
{
    if (value.isNull())
        return false;
    // A number decides by being non-zero, so -1 and the text '-1' both read true. Only a value
    // that is not a number falls back to QVariant::toBool.
    bool numeric = false;
    const double number = value.toDouble(&numeric);
    return numeric ? number != 0.0 : value.toBool();
}

} // namespace core::sql
