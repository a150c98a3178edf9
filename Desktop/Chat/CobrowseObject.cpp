/*
 * Carries out the page's qvDesktop calls. Each call that is limited first asks its PageCallBound,
 * which counts calls per window on a clock that can be swapped and logs only the first drop of a
 * window. Calls that pass go out either to the network, as a message to the visitor, or through
 * the relay to the view. A page's deleteLater() is ignored.
 */
#include "Desktop/Chat/CobrowseObject.h"

#include "Business/Core.h"
#include "Desktop/LogCategories.h"
#include "Network/Network.h"
#include "Network/Visitor.h"

#include <QElapsedTimer>
#include <QEvent>

namespace {

// Milliseconds since the first call, taken from a timer that starts on that first call.
qint64 monotonicMs()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

std::function<qint64()>& pageClock()
{
    // setClock replaces this clock; passing a null clock restores monotonicMs.
    static std::function<qint64()> now = monotonicMs;
    return now;
}

} // namespace

bool PageCallBound::take(bool* firstDropped)
{
    const qint64 now = CobrowseObject::now();
    // A window opens at the first call, or at the first call at least `window` ms after the last
    // opening: with a window of 60000 and since at 1000, a call at 61000 opens a new one.
    if (!started || now - since >= window) {
        started = true;
        since = now;
        taken = 0;
        dropped = false;
    }
    if (firstDropped)
        *firstDropped = false;
    if (taken < calls) {
        ++taken;
        return true;
    }
    // True only for the window's first drop, because dropped stays set until the next window
    // opens.
    if (firstDropped)
        *firstDropped = !dropped;
    dropped = true;
    return false;
}

CobrowseObject::CobrowseObject(Visitor* visitor) : QObject(nullptr), visitor(visitor) {}

void CobrowseObject::setClock(std::function<qint64()> now)
{
    pageClock() = now ? std::move(now) : std::function<qint64()>(monotonicMs);
}

qint64 CobrowseObject::now()
{
    return pageClock()();
}

bool CobrowseObject::event(QEvent* event)
{
    // The page may call deleteLater(); only the view, which deletes the object directly,
    // ends it.
    if (event->type() == QEvent::DeferredDelete)
        return true;
    return QObject::event(event);
}

void CobrowseObject::sendMessage(QString type, QString body, QString store)
{
    if (!visitor)
        return;
    bool log = false;
    // Length is checked before the count, so a long message uses none of the message budget.
    // longMessages allows no calls, so its take always fails and only limits the log line.
    if (body.size() > messageLength) {
        longMessages.take(&log);
        if (log)
            qCWarning(lcChat) << "co-browsing page: a message longer than" << messageLength
                              << "characters dropped (the rest of this minute's not logged)";
        return;
    }
    if (!messages.take(&log)) {
        if (log)
            qCWarning(lcChat) << "co-browsing page: more than" << messagesPerMinute
                              << "messages a minute, the rest of this minute's dropped";
        return;
    }
    // The message is stored only when the page passes exactly "true".
    emit Core::network()->sendMessage(visitor->jid, body, type, store == QLatin1String("true"), false);
}

void CobrowseObject::pushInformation(QString message)
{
    bool log = false;
    // The count is checked before truncation, so an overlong line still uses a slot.
    if (!information.take(&log)) {
        if (log)
            qCWarning(lcChat) << "co-browsing page: more than" << informationLinesPerMinute
                              << "information lines a minute, the rest of this minute's dropped";
        return;
    }
    if (message.size() > informationLineLength) {
        // This keeps 499 characters plus the ellipsis, 500 in all. If the 499th is a high
        // surrogate, only 498 are kept.
        int keep = informationLineLength - 1;
        if (message.at(keep - 1).isHighSurrogate())
            --keep; // not half a character
        message = message.left(keep) + QChar(0x2026);
    }
    emit relay.onInformation(message);
}

void CobrowseObject::confirmRedirect()
{
    emit relay.onConfirmRedirect();
}

void CobrowseObject::stateChanged(QString b1, QString b2, QString b3)
{
    const QString yes = QStringLiteral("true");
    // Each flag is true only for exactly "true".
    emit relay.onStateChanged(b1 == yes, b2 == yes, b3 == yes);
}

void CobrowseObject::loadStyleSheet(QString url)
{
    emit relay.onLoadStyleSheet(url);
}
