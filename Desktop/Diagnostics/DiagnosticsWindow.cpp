/*
 * Fills two item models from the in-memory log and keeps them current. The constructor copies
 * every entry logged so far, then the Log's added signal appends each new one: XMPP entries go to
 * one list, and all others go to the other with their time and type icon. Network stanzas take a
 * detour. Every window listens to the network, but only the oldest open one passes stanzas to
 * Log::xmpp, and they come back to all windows through added.
 */
#include "Desktop/Diagnostics/DiagnosticsWindow.h"

#include "Business/Core.h"
#include "Business/Log.h"
#include "Network/Network.h"
#include "ui_DiagnosticsWindow.h"

#include <QList>
#include <QStandardItemModel>

namespace {
// Open windows, oldest first. Only the oldest one hands the XMPP lines to the log: each
// line then reaches every open window once, through the log, however many are open.
QList<DiagnosticsWindow*> openWindows;

// Error and warning entries get their own icons; every other type, info included, gets the
// information icon.
QString iconFor(int type)
{
    switch (type) {
    case LogItem::Error:
        return QStringLiteral(":/Images/Error.png");
    case LogItem::Warning:
        return QStringLiteral(":/Images/warning.png");
    default:
        return QStringLiteral(":/Images/information.png");
    }
}
} // namespace

DiagnosticsWindow::DiagnosticsWindow(QWidget* parent)
    : QWidget(parent), ui(new Ui::DiagnosticsWindow), generalModel(new QStandardItemModel(0, 2, this)),
      xmppModel(new QStandardItemModel(0, 1, this))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);

    generalModel->setHorizontalHeaderLabels(tr("Time;Message").split(QLatin1Char(';')));
    ui->list->setModel(generalModel);
    ui->list->horizontalHeader()->setStretchLastSection(true);
    ui->listXmpp->setModel(xmppModel);

    connect(Log::instance(), &Log::added, this, &DiagnosticsWindow::added);

    const QVector<LogItem*>& items = *Log::items();
    for (LogItem* item : items) {
        if (item->type == LogItem::Xmpp) {
            auto* row = new QStandardItem(item->text);
            row->setForeground(QBrush(Qt::red));
            xmppModel->appendRow(row);
        } else {
            appendGeneral(item);
        }
    }

    openWindows.append(this);
    connect(Core::network(), &Network::logMessage, this, &DiagnosticsWindow::logMessage);
}

DiagnosticsWindow::~DiagnosticsWindow()
{
    openWindows.removeOne(this);
    delete ui;
}

void DiagnosticsWindow::added(LogItem* item)
{
    if (item->type == LogItem::Xmpp)
        xmppModel->appendRow(new QStandardItem(item->text));
    else
        appendGeneral(item);
}

void DiagnosticsWindow::logMessage(QString stanza, QTime time, bool isIncoming, bool isIq, bool isMessage,
                                   bool isOperatorToOperator)
{
    Q_UNUSED(time) // the entry carries the moment it is added
    if (openWindows.isEmpty() || openWindows.first() != this)
        return;
    Log::xmpp(stanza, isIncoming, isIq, isMessage, isOperatorToOperator);
}

void DiagnosticsWindow::appendGeneral(LogItem* item)
{
    auto* time = new QStandardItem(item->time.toString(QStringLiteral("hh:mm:ss.zzz")));
    auto* text = new QStandardItem(QIcon(iconFor(item->type)), item->text);
    generalModel->appendRow({time, text});
}
