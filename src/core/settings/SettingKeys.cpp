/*
 * Reads and writes the keys of section "Geral" through LeIni and GravaIni on every call, with no
 * cached value. Each key made records its case-folded name in one process-wide set, which isKnown
 * consults. The file also builds the Portuguese "place" texts that name keys, their section and
 * the settings file's path for complaints, finds such a place again at the end of a text, and
 * checks whole numbers and ports against a range.
 */
#include "core/settings/SettingKeys.h"

#include "core/settings/ConfigStore.h"

#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace core {

namespace {

// The case-folded names of the keys made, under a lock: keys are made on any thread.
struct KnownNames
{
    std::mutex mutex;
    QSet<QString> names;
};

KnownNames &knownNames()
{
    // A function-local static is built on first use, so the namespace-scope inline keys can
    // register their names during static initialisation whatever order the files are initialised
    // in.
    static KnownNames known;
    return known;
}

} // namespace

SettingKey::SettingKey(QString name) : m_name(std::move(name))
{
    const std::lock_guard lock(knownNames().mutex);
    // Names are stored case-folded, so isKnown matches "banco de dados" against "Banco de Dados".
    knownNames().names.insert(m_name.toCaseFolded());
}

bool SettingKey::isKnown(const QString &name)
{
    // The key functions' keys, made once.
    static const bool made = [] {
        for (int index : {0, 1})
            key::checkinTolerance(index);
        for (const char *weekday : {"DOMINGO", "SEGUNDA", "TERÇA", "QUARTA", "QUINTA", "SEXTA", "SÁBADO"})
            key::pointsPerAccess(QString::fromUtf8(weekday));
        for (int digit = 0; digit <= 9; ++digit)
            key::keyCode(QString::number(digit));
        key::keyCode(QStringLiteral("apagar"));
        key::keyCode(QStringLiteral("ENTER"));
        return true;
    }();
    Q_UNUSED(made);
    const std::lock_guard lock(knownNames().mutex);
    // The name is trimmed and case-folded the same way it was stored, so blanks around it and the
    // case of its letters do not matter.
    return knownNames().names.contains(name.trimmed().toCaseFolded());
}

QString SettingKey::written() const
{
    return LeIni(GeneralSection, m_name, {}, true);
}

QString SettingKey::upperCased() const
{
    return LeIni(GeneralSection, m_name);
}

void SettingKey::write(const QString &value) const
{
    GravaIni(GeneralSection, m_name, value);
}

QString SettingKey::place() const
{
    return placeOf({this});
}

namespace {

// What follows the keys' names in a place, up to the file's path.
QString sectionInPlace(const QString &section = GeneralSection)
{
    return QStringLiteral(" da seção \"%1\" em ").arg(section);
}

QString fileInPlace()
{
    const QFileInfo file(programFile(QStringLiteral("acesso.ini")));
    // A missing file is still named by its full path, with a note that it does not exist.
    return file.exists() ? file.absoluteFilePath() : file.absoluteFilePath() + QStringLiteral(", arquivo que não existe");
}

} // namespace

QString SettingKey::placeOf(const QList<const SettingKey *> &keys)
{
    // takeLast below needs at least one key.
    Q_ASSERT(!keys.isEmpty());
    QStringList names;
    for (const SettingKey *key : keys)
        names.append(QStringLiteral("\"%1\"").arg(key->name()));
    // One key gives "chave "A""; three give "chaves "A", "B" e "C"", with the last name joined by
    // "e".
    const QString last = names.takeLast();
    const QString named = names.isEmpty()
                              ? QStringLiteral("chave ") + last
                              : QStringLiteral("chaves %1 e %2").arg(names.join(QStringLiteral(", ")), last);
    return named + sectionInPlace() + fileInPlace();
}

QString SettingKey::placeIn(const QString &section) const
{
    return QStringLiteral("chave \"%1\"").arg(m_name) + sectionInPlace(section) + fileInPlace();
}

std::optional<SettingKey::PlaceInText> SettingKey::placeAtEndOf(const QString &text)
{
    // The search starts at the last "(chave", so earlier parentheses in the text are passed over.
    const qsizetype opens = text.lastIndexOf(QStringLiteral("(chave"));
    if (opens < 0 || !text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    // " da seção "any section" em "
    const QString named = QStringLiteral(" da seção \"");
    const QString follows = QStringLiteral("\" em ");
    const qsizetype at = text.indexOf(named, opens);
    const qsizetype file = at < 0 ? -1 : text.indexOf(follows, at + named.size());
    if (file < 0)
        return std::nullopt;
    // For "x (chave "K" da seção "Geral" em /p/a.ini)", opens is the "(", section is where " da
    // seção" starts, and file is where "/p" starts.
    return PlaceInText{opens, at, file + follows.size()};
}

std::optional<int> SettingKey::wholeNumberIn(const QString &text, int lowest, int highest, QString *complaint) const
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (ok && number >= lowest && number <= highest)
        return number;
    if (complaint) {
        const QString range = QStringLiteral("um número de %1 a %2").arg(lowest).arg(highest);
        // With 1 and 65535 and text "abc", the complaint reads "\"abc\" não é um número de 1 a
        // 65535 (chave ...)".
        const QString problem = text.trimmed().isEmpty() ? QStringLiteral("valor vazio, e é preciso %1").arg(range)
                                                         : QStringLiteral("\"%1\" não é %2").arg(text.trimmed(), range);
        *complaint = QStringLiteral("%1 (%2)").arg(problem, place());
    }
    return std::nullopt;
}

std::optional<quint16> SettingKey::portIn(const QString &text, QString *complaint) const
{
    constexpr int HighestPort = 65535;
    const std::optional<int> number = wholeNumberIn(text, 1, HighestPort, complaint);
    // The range is already checked, so the cast never truncates.
    return number ? std::optional<quint16>(quint16(*number)) : std::nullopt;
}

bool FlagKey::on() const
{
    const QString value = upperCased().trimmed();
    // With UnlessNao any value other than "NÃO", the empty value included, counts as on; with Sim
    // only "SIM" does.
    return m_reading == Reading::UnlessNao ? value != QStringLiteral("NÃO") : value == QLatin1String("SIM");
}

int NumberKey::value() const
{
    bool ok = false;
    const int number = upperCased().trimmed().toInt(&ok);
    // An empty or non-numeric value gives the fallback, so an empty PulseEndMs reads as 250.
    return ok ? number : m_fallback;
}

QString FolderKey::folder() const
{
    QString path = localPath(written());
    // "C:/dados" becomes "C:/dados/"; an empty path stays empty.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString TextKey::value() const
{
    const QString text = m_case == Case::Kept ? written() : upperCased();
    // The default is returned as stored, without upper-casing.
    return text.isEmpty() ? m_whenEmpty : text;
}

namespace key {

TextKey checkinTolerance(int index)
{
    return TextKey(QStringLiteral("Tolerancia checkin e agendamento ") + QString::number(index));
}

TextKey pointsPerAccess(const QString &weekday)
{
    return TextKey(QStringLiteral("Pontuação por acesso ") + weekday);
}

TextKey keyCode(const QString &keyName)
{
    return TextKey(QStringLiteral("Código ASCII da segunda tecla para ") + keyName);
}

} // namespace key

bool controlIdWithOnlineBiometrics()
{
    return key::ControlIdAddress.isSet() && key::OnlineBiometrics.on();
}

} // namespace core
