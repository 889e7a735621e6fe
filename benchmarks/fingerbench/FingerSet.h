#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace fingerbench {

// Runs work(0) to work(count - 1) on all cores.
void parallelFor(int count, const std::function<void(int)> &work);

// The synthetic fingers' templates: impressions of each finger, made once and cached in a
// file of the data folder. An impression that gave no template is empty.
class FingerSet
{
public:
    static FingerSet loadOrMake(const QString &dataFolder, int fingers, int impressions);

    int fingers() const { return m_fingers; }
    int impressions() const { return m_impressions; }
    // finger from 0, impression from 0
    const QByteArray &templateOf(int finger, int impression) const
    {
        return m_templates[size_t(finger * m_impressions + impression)];
    }

private:
    int m_fingers = 0;
    int m_impressions = 0;
    std::vector<QByteArray> m_templates;
};

// Another finger made from a template: its directions all turned by 50 to 310 degrees,
// mirrored or not, stretched and bent, some minutiae dropped and the rest moved a little.
// Used to fill large search sets.
QByteArray variantOf(const QByteArray &templateBytes, quint32 seed);

} // namespace fingerbench
