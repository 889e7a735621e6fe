/*
 * Forwards the status text, the member's id and the progress panel's visibility to the partner's
 * controls, skipping any control that is gone, and runs pending events so the window redraws
 * before a wait.
 */
#include "checkin/PartnerPanel.h"

#include <QCoreApplication>

namespace checkin {

void PartnerPanel::setStatus(const QString &text) const
{
    if (status)
        status->setText(text);
}

void PartnerPanel::showProgress(const QString &id) const
{
    if (number)
        number->setText(id);
    if (progress)
        progress->show();
    QCoreApplication::processEvents();
}

void PartnerPanel::hideProgress() const
{
    if (progress)
        progress->hide();
    QCoreApplication::processEvents();
}

} // namespace checkin
