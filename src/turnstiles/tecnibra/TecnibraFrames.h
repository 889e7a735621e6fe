#pragma once

#include <QByteArray>
#include <QString>

namespace turnstiles::tecnibra {

// LinhaTecnibra, the release line; it goes out followed by a carriage return.
inline const QString LinhaTecnibra = QStringLiteral("01;02;I;05;     ACESSO     ;    LIBERADO    ;");

QByteArray releaseLine();

} // namespace turnstiles::tecnibra
