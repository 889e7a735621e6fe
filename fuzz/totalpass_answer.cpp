// The files of a TotalPass call, "result.txt" then a zero byte then "retorno.log", read into
// the result the usage is judged by: "OK" for an answer without content, and without an
// answer the log's last line alone.
#include "FuzzInput.h"
#include "checkin/PartnerFolder.h"

using checkin::PartnerFolder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype zero = input.indexOf('\0');
    const QString log = PartnerFolder::nonBlankLines(input.left(zero < 0 ? input.size() : zero));
    const QString answer = zero < 0 ? QString() : PartnerFolder::nonBlankLines(input.mid(zero + 1));
    const QString result = PartnerFolder::totalPassResult(log, answer);
    if (log.toUpper().contains(QLatin1String("204 NO CONTENT")))
        fuzz::require(result == QLatin1String("OK"), "an answer without content is OK");
    else if (answer.isEmpty())
        fuzz::require(!result.contains(QLatin1Char('\n')), "the log's last line is one line");
    return 0;
}
