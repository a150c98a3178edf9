#include "Network/VisitorLists.h"

#include "Base/Diagnostics.h"
#include "Base/LogLocation.h"
#include "Network/HandOver.h"
#include "Network/LogCategories.h"
#include "Network/QueryLedger.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/QXmppInsides.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/XmppReadGate.h"

#include <QDebug>
#include <QPointer>
#include <QXmppClient.h>
#include <QXmppElement.h>

VisitorLists::VisitorLists(QueryLedger& queries, HandOver& handOver, QObject* parent)
    : QObject(parent), queries(queries), handOver(handOver)
{
}

Visitor* VisitorLists::parseVisitor(QXmppElement& element)
{
    Visitor* visitor = VisitorRecords::parseVisitor(element);
    handOver.moveToUiThread(visitor);
    return visitor;
}

void VisitorLists::install(QXmppClient* client)
{
    auto* visitorLists = new VisitorListExtension;
    // The same ledger as every other reply's; one it does not take goes the usual way, which
    // drops it with its note.
    visitorLists->setLedger(&queries);
    client->insertExtension(0, visitorLists);
    connect(visitorLists, &VisitorListExtension::differenceReceived, this, &VisitorLists::handOverDifference,
            Qt::DirectConnection);
    QPointer<XmppReadGate> gate = XmppReadGate::install(client);
    readGated = !gate.isNull();
    if (!gate) {
        // Another build of the library (QXmppInsides): its stream reads the way it always did
        // (slower on large replies read in small pieces), and sign-in is not affected.
        const QString note = QStringLiteral("The XMPP stream reads without the read gate: this build of the "
                                            "library has no stream slot %1 fed by its socket")
                                 .arg(QLatin1String(QXmppInsides::streamReadSlot));
        qCWarning(lcNetwork).noquote() << note;
        Diagnostics::Log(note + VANTORELL_LOG_LOCATION());
        return;
    }
    gate->setRecordSink(visitorLists);
}

void VisitorLists::_parseVisitorList(const QXmppElement& query)
{
    handOverDifference(VisitorRecords::readDifference(query));
}

void VisitorLists::handOverDifference(const VisitorRecords::Difference& difference)
{
    for (Visitor* visitor : difference.visitors)
        handOver.moveToUiThread(visitor);
    Diagnostics::Log(VisitorRecords::countsLine(difference) + VANTORELL_LOG_LOCATION_OF("_parseVisitorList"));
    emit visitorListReceived(difference.revision, difference.visitors, difference.ids,
                             difference.customFields);
}
