// The face program's mailbox value: only a six-character person code is looked up in
// "Faces.ini", and only a registered code reads "SIM" there.
#include "FuzzInput.h"
#include "core/settings/ConfigStore.h"
#include "handoff/FaceMailbox.h"

using handoff::FaceMailbox;

namespace {

const QString &facesIni()
{
    static const QString path = fuzz::scratchFile(QStringLiteral("Faces.ini"), "[ID]\r\nA00123=SIM\r\nB00042=NAO\r\n");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = QString::fromUtf8(fuzz::bytes(data, size));
    if (!FaceMailbox::isPersonCode(value))
        return 0;
    const QString registered = core::LeIni(FaceMailbox::FacesSection, value, facesIni());
    fuzz::require(registered != QLatin1String("SIM")
                      || value.compare(QLatin1String("A00123"), Qt::CaseInsensitive) == 0,
                  "only the registered code is SIM");
    return 0;
}
