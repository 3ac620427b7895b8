/*
 * Delivers queued Qt repaint events from the link's wait hook, doing nothing while no application
 * object exists.
 */
#include "PaintWhileWaiting.h"
#include "link/Sleeper.h"
#include <QCoreApplication>
#include <QEvent>

void FlushPendingPaints()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void InstallPaintWhileWaiting()
{
    SetGuiWaitHook(&FlushPendingPaints);
}
