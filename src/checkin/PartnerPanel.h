#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace checkin {

// The main window's controls of one partner: the status label (LblGymPass, LblTotalPass)
// and the progress panel (PicGymPass, PicTotalPass) with the member's id in it
// (LblPassNumber, LblTotalNumber). A control that is missing is skipped.
struct PartnerPanel
{
    QPointer<QLabel> status;
    QPointer<QWidget> progress;
    QPointer<QLabel> number;

    void setStatus(const QString &text) const;
    // Shows the progress panel with the id, and lets the window draw it.
    void showProgress(const QString &id) const;
    void hideProgress() const;
};

} // namespace checkin
