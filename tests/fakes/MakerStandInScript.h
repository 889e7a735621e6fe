#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace fakes {

// Scripts a stand-in maker library that the station has loaded: the same file, so the same
// library and the same simulated device. The scripting functions are those of StandInCalls.h.
class MakerStandInScript
{
public:
    explicit MakerStandInScript(const QString &file) : m_library(file) { m_library.load(); }
    virtual ~MakerStandInScript() { wake(); }
    MakerStandInScript(const MakerStandInScript &) = delete;
    MakerStandInScript &operator=(const MakerStandInScript &) = delete;

    // The next call of the function answers result; several queue in order.
    void script(const char *function, int result)
    {
        this->function<void(const char *, int)>("standin_script")(function, result);
    }
    // Every call of the function waits this long (0: no more); wake() ends the waits under way.
    void delay(const char *function, int ms) { this->function<void(const char *, int)>("standin_delay")(function, ms); }
    void wake() { function<void()>("standin_wake")(); }

    // Every call so far, as "Function(arguments)".
    QStringList journal()
    {
        return QString::fromLatin1(function<const char *()>("standin_journal")())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The calls so far but those of the named functions.
    QStringList journalWithout(const QStringList &functions)
    {
        QStringList calls = journal();
        calls.removeIf([&](const QString &call) { return functions.contains(call.section(QLatin1Char('('), 0, 0)); });
        return calls;
    }
    int count(const QString &name)
    {
        const QString call = name + QLatin1Char('(');
        const QStringList calls = journal();
        return int(
            std::count_if(calls.cbegin(), calls.cend(), [&](const QString &line) { return line.startsWith(call); }));
    }

protected:
    template<typename Signature>
    Signature *function(const char *name)
    {
        return reinterpret_cast<Signature *>(m_library.resolve(name));
    }

private:
    QLibrary m_library;
};

} // namespace fakes
