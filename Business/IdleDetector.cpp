#include "Business/IdleDetector.h"

#include "Base/Settings.h"
#include "Business/Core.h"

#include <QEvent>

namespace {
// A stored value out of range counts as not stored: a negative limit would switch at the
// first check, and a state the settings window does not offer could raise availability.
int idleMinutes()
{
    const int minutes = Settings::autoOfflineMinutes.value();
    return minutes < 0 ? Settings::autoOfflineMinutes.defaultValue() : minutes;
}

Network::OnlineState idleState()
{
    const int state = Settings::autoOfflineState.value();
    switch (state) {
    case Network::Offline:
    case Network::Away:
    case Network::Dnd:
        return Network::OnlineState(state);
    default:
        return Network::OnlineState(Settings::autoOfflineState.defaultValue());
    }
}
} // namespace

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
        // Offline since a switch to another state: the operator (or a lost session) took
        // the console offline, and input does not sign it in again.
        const bool wentOffline = requested != Network::Offline && confirmedState() == Network::Offline;
        if (saved != Network::Offline && !wentOffline)
            emit Core::network()->setState(saved);
    }
}

void IdleDetector::timeout()
{
    if (autoAway)
        return;
    const qint64 minutes = last.secsTo(now()) / 60;
    if (minutes >= idleMinutes() && Settings::autoOffline.value()) {
        // The switch lowers availability: an operator who went offline stays offline.
        if (confirmedState() == Network::Offline)
            return;
        autoAway = true;
        changeState();
    }
}

void IdleDetector::changeState()
{
    const Network::OnlineState target = idleState();
    saved = confirmedState();
    requested = target;
    emit Core::network()->setState(target);
}

void IdleDetector::rollbackState()
{
    if (saved != Network::Offline)
        emit Core::network()->setState(saved);
}
