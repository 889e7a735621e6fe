#pragma once

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <random>

namespace scenarios {

class DayFolder;
class GymDatabase;

// Who comes to the turnstiles, as PINs. The controller answers every identification, so any
// member may come to it, and PINs nobody has. At the keypad the outcome is read from the
// release or the refusal's history row, so it serves the manifest's people whose refusals are
// recorded (the schedule refusals only show on the screen).
struct People
{
    QStringList atController;
    QStringList atKeypad;
    QStringList unknown;
    QStringList valid;  // members with a valid plan, who pass every stage before the partners'
    QStringList barred; // members refused unconditionally, by PIN: the refusal is their only write
    // Who else a turnstile lets in, as they identify themselves: outsourced workers, personal
    // trainers and staff users by PIN, members with a passport by PIN, dependants by their code.
    // More members whose plan lets them in (the manifest names them by code).
    QStringList validByCode;
    QStringList outsourced;
    QStringList trainers;
    QStringList staff;
    QStringList passports;
    QStringList dependants;
    // By PIN: the member's person code (the face program and the terminal name it) and card
    // number (the card program leaves it).
    QHash<QString, QString> codeOf;
    QHash<QString, QString> cardOf;

    // Throws std::runtime_error. Each chosen member gets a photo in the folder.
    static People choose(const DayFolder &folder, const GymDatabase &gym, const QJsonObject &manifest, int count,
                         std::mt19937 &random);
};

} // namespace scenarios
