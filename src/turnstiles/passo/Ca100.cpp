/*
 * Calls the six functions of a loaded library through pointers resolved beforehand, casting each
 * to its signature at the call. Each pointer is picked by its enum position, so the enum,
 * functionNames and the resolved list must share one order.
 */
#include "turnstiles/passo/Ca100.h"

#include <array>
#include <cstring>

namespace turnstiles {

namespace {

// The values index the resolved function list and must follow the order of functionNames.
enum Ca100Function {
    StartComFunction,
    EndComFunction,
    NTermFunction,
    ReadFromTermFunction,
    SendToTermFunction,
    CommErrorFunction
};

template<typename Signature>
Signature *function(const MakerLibrary::Functions &functions, Ca100Function which)
{
    return reinterpret_cast<Signature *>(functions.at(which));
}

} // namespace

const QStringList &Ca100::functionNames()
{
    static const QStringList names = {QStringLiteral("StartCom"),   QStringLiteral("EndCom"),
                                      QStringLiteral("NTerm"),      QStringLiteral("ReadFromTerm"),
                                      QStringLiteral("SendToTerm"), QStringLiteral("CommError")};
    return names;
}

Ca100::Ca100(const MakerLibrary::Functions &functions) : m_functions(functions)
{
    // Each listed name must have a pointer, or an enum index would fall outside the list.
    Q_ASSERT(m_functions.size() == functionNames().size());
}

int Ca100::StartCom() const
{
    return function<int()>(m_functions, StartComFunction)();
}

int Ca100::EndCom() const
{
    return function<int()>(m_functions, EndComFunction)();
}

int Ca100::NTerm() const
{
    return function<int()>(m_functions, NTermFunction)();
}

// One character more than the library may fill, always NUL: a reading without its own NUL
// still ends inside the buffer.
int Ca100::ReadFromTerm(int terminal, QByteArray &reading) const
{
    std::array<char, BufferSize + 1> buffer{};
    // The terminal is narrowed to short, the library's parameter type, so numbers beyond short's
    // range wrap.
    const int result = function<int(short, char *)>(m_functions, ReadFromTermFunction)(short(terminal), buffer.data());
    buffer[BufferSize] = '\0';
    // The reading stops at the first NUL, so any bytes after it are not kept.
    reading = QByteArray(buffer.data(), int(std::strlen(buffer.data())));
    return result;
}

int Ca100::SendToTerm(int terminal, const QByteArray &text) const
{
    return function<int(short, const char *)>(m_functions, SendToTermFunction)(short(terminal), text.constData());
}

quint8 Ca100::CommError() const
{
    // The library's unsigned char result is returned unchanged as quint8.
    return function<unsigned char()>(m_functions, CommErrorFunction)();
}

} // namespace turnstiles
