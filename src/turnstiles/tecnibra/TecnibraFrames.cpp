#include "turnstiles/tecnibra/TecnibraFrames.h"

#include "core/Windows1252.h"

namespace turnstiles::tecnibra {

QByteArray releaseLine()
{
    return core::toWindows1252(LinhaTecnibra) + '\r';
}

} // namespace turnstiles::tecnibra
