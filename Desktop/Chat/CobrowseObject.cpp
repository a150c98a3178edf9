#include "Desktop/Chat/CobrowseObject.h"

#include "Business/Core.h"
#include "Desktop/LogCategories.h"
#include "Network/Network.h"
#include "Network/Visitor.h"

CobrowseObject::CobrowseObject(Visitor* visitor) : QObject(nullptr), visitor(visitor) {}

void CobrowseObject::sendMessage(QString type, QString body, QString store)
{
    if (!visitor)
        return;
    if (!acting) {
        qCWarning(lcChat) << "co-browsing page over plain http: no message to the visitor";
        return;
    }
    emit Core::network()->sendMessage(visitor->jid, body, type, store == QLatin1String("true"), false);
}

void CobrowseObject::pushInformation(QString message)
{
    emit onInformation(message);
}

void CobrowseObject::confirmRedirect()
{
    if (!acting) {
        qCWarning(lcChat) << "co-browsing page over plain http: no redirect";
        return;
    }
    emit onConfirmRedirect();
}

void CobrowseObject::stateChanged(QString b1, QString b2, QString b3)
{
    const QString yes = QStringLiteral("true");
    emit onStateChanged(b1 == yes, b2 == yes, b3 == yes);
}

void CobrowseObject::loadStyleSheet(QString url)
{
    emit onLoadStyleSheet(url);
}
