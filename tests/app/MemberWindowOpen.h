#pragma once

#include "core/database/Database.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "handoff/MemberWindowForm.h"

#include <functional>

// Runs what a station test does while the member window of the first person let in is open:
// the window's modal loop is the loop the test's waits run, so devices are heard meanwhile as
// they are while the real window stays up. Other modal windows are answered OK.
inline void whileMemberWindowOpen(std::function<void()> meanwhile)
{
    core::setModalAnswerer([meanwhile = std::move(meanwhile), windows = 0](QDialog &dialog) mutable {
        if (qobject_cast<handoff::MemberInfoForm *>(&dialog) && ++windows == 1)
            meanwhile();
        return int(core::MsgBoxOk);
    });
}

inline int historyRows()
{
    return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt();
}
