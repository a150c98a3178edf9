#include "Network/HandOver.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

HandOver::HandOver(std::function<QThread*()> uiThread) : uiThread(std::move(uiThread)) {}

HandOver::~HandOver()
{
    release();
}

QThread* HandOver::target() const
{
    QThread* named = uiThread();
    if (!named && QCoreApplication::instance())
        return QCoreApplication::instance()->thread();
    return named;
}

void HandOver::moveToUiThread(QObject* object) const
{
    QThread* thread = target();
    if (thread && object)
        object->moveToThread(thread);
}

QObject* HandOver::uiContext()
{
    QThread* thread = target();
    if (uiAnchor && uiAnchor->thread() != thread) {
        uiAnchor->deleteLater();
        uiAnchor = nullptr;
    }
    if (!uiAnchor) {
        uiAnchor = new QObject;
        uiAnchor->setObjectName(QStringLiteral("Network release"));
        if (thread)
            uiAnchor->moveToThread(thread);
    }
    return uiAnchor;
}

void HandOver::releaseAfterDelivery(std::function<void()> release)
{
    // Posted to the interface thread after the calls the emission just queued there, so it
    // runs after every receiver on that thread, whenever it connected.
    QMetaObject::invokeMethod(uiContext(), std::move(release), Qt::QueuedConnection);
}

bool HandOver::deliversHere()
{
    return uiContext()->thread() == QThread::currentThread();
}

void HandOver::release()
{
    if (uiAnchor) {
        // After the releases already queued to it.
        uiAnchor->deleteLater();
        uiAnchor = nullptr;
    }
}
