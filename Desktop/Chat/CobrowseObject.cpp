#include "Desktop/Chat/CobrowseObject.h"

#include "Business/Core.h"
#include "Desktop/LogCategories.h"
#include "Network/Network.h"
#include "Network/Visitor.h"

#include <QEvent>

CobrowseObject::CobrowseObject(Visitor* visitor) : QObject(nullptr), visitor(visitor) {}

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
