#include "Desktop/Chat/CobrowseObject.h"

#include "Business/Core.h"
#include "Desktop/LogCategories.h"
#include "Network/Network.h"
#include "Network/Visitor.h"

#include <QElapsedTimer>
#include <QEvent>

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

std::function<qint64()>& informationClock()
{
    static std::function<qint64()> now = monotonicMs;
    return now;
}

const qint64 minute = 60 * 1000;

} // namespace

CobrowseObject::CobrowseObject(Visitor* visitor) : QObject(nullptr), visitor(visitor) {}

void CobrowseObject::setClock(std::function<qint64()> now)
{
    informationClock() = now ? std::move(now) : std::function<qint64()>(monotonicMs);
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
    emit Core::network()->sendMessage(visitor->jid, body, type, store == QLatin1String("true"), false);
}

void CobrowseObject::pushInformation(QString message)
{
    const qint64 now = informationClock()();
    if (informationLines == 0 || now - informationSince >= minute) {
        informationSince = now;
        informationLines = 0;
        informationDropped = false;
    }
    if (informationLines >= informationLinesPerMinute) {
        if (!informationDropped)
            qCWarning(lcChat) << "co-browsing page: more than" << informationLinesPerMinute
                              << "information lines a minute, the rest of this minute's dropped";
        informationDropped = true;
        return;
    }
    ++informationLines;
    if (message.size() > informationLineLength) {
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
    emit relay.onStateChanged(b1 == yes, b2 == yes, b3 == yes);
}

void CobrowseObject::loadStyleSheet(QString url)
{
    emit relay.onLoadStyleSheet(url);
}
