/*
 * Chooses the day's people from the gym's database through one named connection. Every member with
 * a six-character PIN in acesso is read and given a person code and a card. A random share of them
 * goes to the controller, and their photos are written. The manifest's scenarios then fill the
 * other groups: the keypad, valid, barred and unknown PINs, outsourced workers, trainers, staff,
 * passports and dependants. People::choose opens the connection, fills the lists, removes the
 * connection and throws when a group the day needs is empty.
 */
#include "People.h"

#include "GymDatabase.h"

#include "DayFolder.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace scenarios {

namespace {

// The connection name shared by the queries here and by removeDatabase.
const QString Connection = QStringLiteral("people");
// Refusals that only show on the screen.
const QStringList Unrecorded = {QStringLiteral("outside-plan-schedule"),
                                QStringLiteral("class-member-outside-schedule"), QStringLiteral("not-located")};

// Keeps identifications that are non-empty and all digits. For example, "123456" is kept and
// "A00012" is dropped.
QStringList digitsOnly(const QJsonArray &identifications)
{
    QStringList pins;
    for (const QJsonValue identification : identifications) {
        const QString text = identification.toString();
        if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            pins << text;
    }
    return pins;
}

// The PINs of the manifest's people of one kind (codes such as "T00001").
QStringList pinsOf(const QJsonArray &codes, const QString &statement)
{
    // One prepared statement is run for each code, with the code's number bound, so "T00001" binds
    // 1. Codes with no row, or whose PIN is not six characters, are skipped.
    QStringList pins;
    QSqlQuery query(QSqlDatabase::database(Connection));
    query.prepare(statement);
    for (const QJsonValue code : codes) {
        query.addBindValue(code.toString().mid(1).toLongLong());
        if (query.exec() && query.next() && query.value(0).toString().size() == 6)
            pins << query.value(0).toString();
    }
    return pins;
}

void chooseOthers(People &people, const QJsonObject &scenarios, const QHash<QString, QString> &pinOfCode)
{
    // A scenario missing from the manifest gives an empty array, so its group stays empty.
    const auto codes = [&scenarios](const char *name) {
        return scenarios.value(QLatin1String(name)).toObject().value(QStringLiteral("identifications")).toArray();
    };
    people.outsourced = pinsOf(codes("outsourced-worker"), QStringLiteral("SELECT senha FROM Terceirizados WHERE chave = ?"));
    people.trainers = pinsOf(codes("personal-trainer"),
                             QStringLiteral("SELECT senha FROM acesso WHERE \"código\" = ? AND Tipo = 'Personal trainer'"));
    people.staff =
        pinsOf(codes("staff-user"), QStringLiteral("SELECT senha FROM acesso WHERE \"código\" = ? AND Tipo = 'Usuário'"));
    for (const QJsonValue code : codes("passport")) {
        if (pinOfCode.contains(code.toString()))
            people.passports << pinOfCode.value(code.toString());
    }
    // Codes from these three scenarios are merged without repeats, and only members known by code
    // are kept.
    for (const char *name : {"valid-member-by-code", "valid-member-workout-check", "custom-schedule-never-lock"}) {
        for (const QJsonValue code : codes(name)) {
            const QString pin = pinOfCode.value(code.toString());
            if (!pin.isEmpty() && !people.valid.contains(pin) && !people.validByCode.contains(pin))
                people.validByCode << pin;
        }
    }
    // Typed at the window, whose box takes six characters.
    for (const QJsonValue code : codes("dependant")) {
        if (code.toString().size() == 6)
            people.dependants << code.toString();
    }
}

void choose(People &people, const DayFolder &folder, const QJsonObject &manifest, int count, std::mt19937 &random)
{
    QSqlQuery query(QSqlDatabase::database(Connection));
    // The decision finds a PIN among the people it may let in (table acesso).
    query.exec(QStringLiteral("SELECT a.senha, m.foto, m.Codigo, m.controle FROM acesso a JOIN alunos m "
                              "ON m.Codigo = a.\"código\" WHERE a.Tipo = 'ALUNO' AND length(a.senha) = 6 "
                              "ORDER BY m.Codigo"));
    QStringList pins;
    QStringList photos;
    QHash<QString, QString> pinOfCode;
    while (query.next()) {
        pins << query.value(0).toString();
        photos << query.value(1).toString();
        // Codigo 12 becomes "A00012".
        const QString code = QStringLiteral("A%1").arg(query.value(2).toInt(), 5, 10, QLatin1Char('0'));
        pinOfCode.insert(code, pins.last());
        people.codeOf.insert(pins.last(), code);
        people.cardOf.insert(pins.last(), query.value(3).toString());
    }
    std::vector<int> order(size_t(pins.size()));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    // Takes two thirds of count but at least 20, and never more than there are members. For
    // example, count 60 gives 40, count 15 gives 20, and only 12 members gives 12.
    const int chosen = std::min<int>(int(order.size()), std::max(20, count * 2 / 3));
    for (int i = 0; i < chosen; ++i) {
        people.atController << pins[order[size_t(i)]];
        folder.writePhoto(photos[order[size_t(i)]]);
    }

    const QJsonObject scenarios = manifest.value(QStringLiteral("scenarios")).toObject();
    chooseOthers(people, scenarios, pinOfCode);
    for (auto it = scenarios.begin(); it != scenarios.end(); ++it) {
        const QJsonArray identifications = it.value().toObject().value(QStringLiteral("identifications")).toArray();
        // The not-located and valid-by-PIN scenarios list PINs typed as they are, so only their
        // digit entries are kept.
        if (it.key() == QStringLiteral("not-located"))
            people.unknown = digitsOnly(identifications);
        if (it.key() == QStringLiteral("valid-member-by-pin"))
            people.valid = digitsOnly(identifications);
        if (it.key() == QStringLiteral("barred")) {
            for (const QJsonValue identification : identifications) {
                if (const QString pin = pinOfCode.value(identification.toString()); !pin.isEmpty())
                    people.barred << pin;
            }
        }
        // Refusals that only show on screen are left out of the keypad list.
        if (Unrecorded.contains(it.key()))
            continue;
        for (const QJsonValue identification : identifications) {
            // An identification is read as a person code when it names one, and otherwise as a
            // PIN. It joins the keypad list only if it is a known member's PIN, once for each
            // scenario that lists it.
            const QString pin = pinOfCode.value(identification.toString(), identification.toString());
            if (pins.contains(pin))
                people.atKeypad << pin;
        }
    }
}

} // namespace

People People::choose(const DayFolder &folder, const GymDatabase &gym, const QJsonObject &manifest, int count,
                      std::mt19937 &random)
{
    People people;
    {
        QSqlDatabase db = gym.addConnection(Connection);
        if (!gym.open(db))
            throw std::runtime_error("cannot read the people of " + gym.place().toStdString());
        scenarios::choose(people, folder, manifest, count, random);
    }
    QSqlDatabase::removeDatabase(Connection);
    // At least two valid and two barred PINs are needed, and each other group needs at least one
    // person; any shortfall throws the same message.
    if (people.atController.isEmpty() || people.atKeypad.isEmpty() || people.valid.size() < 2
        || people.barred.size() < 2 || people.outsourced.isEmpty() || people.trainers.isEmpty()
        || people.staff.isEmpty() || people.passports.isEmpty() || people.dependants.isEmpty())
        throw std::runtime_error("the gym has no members with a PIN");
    return people;
}

} // namespace scenarios
