/*
 * Parses stored template bytes into a prepared template, or gives null with the parser's reason,
 * and hashes bytes with SHA-256.
 */
#include "biometrics/TemplateBuffers.h"

#include <QCryptographicHash>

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

QByteArray templateDigest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace biometrics
