#include "Business/IdleDetector.h"

#include "Base/Settings.h"
#include "Business/Core.h"

#include <QEvent>

IdleDetector::IdleDetector(QObject* parent) : QObject(parent)
{
    autoAway = false;
    mark();
    timer.setInterval(defaultCheckIntervalMs);
    connect(&timer, &QTimer::timeout, this, &IdleDetector::timeout);
    timer.start();
}

bool IdleDetector::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::KeyPress)
        mark();
    return QObject::eventFilter(watched, event);
}

void IdleDetector::setClock(std::function<QDateTime()> value)
{
    clock = std::move(value);
}

void IdleDetector::setCheckInterval(int milliseconds)
{
    timer.setInterval(milliseconds);
}

void IdleDetector::setStateSource(std::function<Network::OnlineState()> source)
{
    stateSource = std::move(source);
}

QDateTime IdleDetector::now() const
{
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

Network::OnlineState IdleDetector::confirmedState() const
{
    return stateSource ? stateSource() : Core::network()->state();
}

void IdleDetector::mark()
{
    last = now();
    if (autoAway) {
        autoAway = false;
        if (saved != Network::Offline)
            emit Core::network()->setState(saved);
    }
}

void IdleDetector::timeout()
{
    if (autoAway)
        return;
    const qint64 minutes = last.secsTo(now()) / 60;
    if (minutes >= Settings::autoOfflineMinutes.value() && Settings::autoOffline.value()) {
        autoAway = true;
        changeState();
    }
}

void IdleDetector::changeState()
{
    const int target = Settings::autoOfflineState.value();
    saved = confirmedState();
    emit Core::network()->setState(Network::OnlineState(target));
}

void IdleDetector::rollbackState()
{
    if (saved != Network::Offline)
        emit Core::network()->setState(saved);
}
