#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace fakes {

// Scripts the Inner library's stand-in that the station has loaded: the same file, so the
// same library and the same simulated Inner.
class EasyInnerScript
{
public:
    static QString file() { return QStringLiteral(EASYINNER_STANDIN); }
    static QString fileWithoutPing() { return QStringLiteral(EASYINNER_STANDIN_INCOMPLETE); }

    EasyInnerScript() : m_library(file())
    {
        m_library.load();
        reset();
    }
    ~EasyInnerScript()
    {
        wake();
        reset();
    }
    EasyInnerScript(const EasyInnerScript &) = delete;
    EasyInnerScript &operator=(const EasyInnerScript &) = delete;

    void reset() { function<void()>("standin_reset")(); }
    // The next call of the function answers result; several queue in order.
    void script(const char *function, int result) { this->function<void(const char *, int)>("standin_script")(function, result); }
    void scriptTimes(const char *function, int result, int times)
    {
        for (int i = 0; i < times; ++i)
            script(function, result);
    }
    // Every call of the function waits this long (0: no more); wake() ends the waits under way
    // and the delays.
    void delay(const char *function, int ms) { this->function<void(const char *, int)>("standin_delay")(function, ms); }
    void wake() { function<void()>("standin_wake")(); }
    // Every call that reaches the Inner answers 1.
    void drop(bool dropped) { function<void(int)>("standin_drop")(dropped); }
    // The next ReceberDadosOnLine reads this event.
    void pushOnline(int origem, int complemento, const QByteArray &cartao = {})
    {
        function<void(int, int, const char *)>("standin_push_online")(origem, complemento, cartao.constData());
    }
    // The firmware answer; a biometric reply stays pending `pending` times (below 0: always).
    void firmware(int modelo, int ultimoValor, int pending = 0)
    {
        function<void(int, int, int)>("standin_firmware")(modelo, ultimoValor, pending);
    }
    void pushTicket(int tipo, int dia, int mes, int ano, int hora, int minuto, const QByteArray &cartao)
    {
        function<void(int, int, int, int, int, int, const char *)>("standin_push_ticket")(tipo, dia, mes, ano, hora,
                                                                                        minuto, cartao.constData());
    }

    // Every call so far, as "Function(arguments)".
    QStringList journal()
    {
        return QString::fromLatin1(function<const char *()>("standin_journal")()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The calls so far but those of the named functions.
    QStringList journalWithout(const QStringList &functions)
    {
        QStringList calls;
        for (const QString &call : journal()) {
            if (!functions.contains(call.section(QLatin1Char('('), 0, 0)))
                calls.append(call);
        }
        return calls;
    }
    int count(const QString &function)
    {
        const QString call = function + QLatin1Char('(');
        const QStringList calls = journal();
        return int(std::count_if(calls.cbegin(), calls.cend(), [&](const QString &line) { return line.startsWith(call); }));
    }

private:
    template <typename Signature>
    Signature *function(const char *name)
    {
        return reinterpret_cast<Signature *>(m_library.resolve(name));
    }

    QLibrary m_library;
};

} // namespace fakes
