#include "biometrics/TemplateBuffers.h"

namespace biometrics {

Prepared prepareStored(const QByteArray &bytes, QString *refusal)
{
    const engine::TemplateParse parsed = engine::parseTemplate(bytes);
    if (!parsed.value) {
        if (refusal)
            *refusal = parsed.refusal;
        return nullptr;
    }
    return engine::PreparedTemplate::prepare(*parsed.value);
}

} // namespace biometrics
