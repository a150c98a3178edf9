#include "Desktop/Visitors/VisitorListView.h"

#include "Business/Log.h"
#include "Base/LogLocation.h"
#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/LogCategories.h"
#include "Desktop/Visitors/GroupDelegate.h"
#include "Desktop/Visitors/VisitorListModel.h"
#include "Desktop/Visitors/VisitorRoles.h"
#include "Desktop/Visitors/VisitorTreeView.h"
#include "Network/Visitor.h"
#include "ui_VisitorListView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>

using namespace VisitorRoles;

VisitorListView::VisitorListView(QWidget* parent)
    : QWidget(parent), form(new Ui_VisitorListView), model(nullptr), delegate(nullptr), staleNotice(nullptr)
{
    form->setupUi(this);
    model = new VisitorListModel(this);

    staleNotice = new QLabel(this);
    staleNotice->setObjectName(QStringLiteral("staleNotice"));
    staleNotice->setTextFormat(Qt::PlainText);
    staleNotice->setStyleSheet(
        QStringLiteral("background-color: rgb(255, 244, 206); color: rgb(92, 68, 0); padding: 6px;"));
    form->gridLayout->removeWidget(form->list);
    form->gridLayout->addWidget(staleNotice, 0, 0);
    form->gridLayout->addWidget(form->list, 1, 0);

    updateCustomColumns();

    // The model sorts itself, by the sort-key role, and keeps its groups in order.
    form->list->setModel(model);
    form->list->setColumnHidden(VisitorListModel::IdColumn, true);
    // Every row is 28 pixels high (the delegate says so), so the tree need not ask each one.
    form->list->setUniformRowHeights(true);

    model->setTitle(VisitorListModel::Chat, tr("Chat"));
    model->setTitle(VisitorListModel::Browsing, tr("Browsing"));
    model->setTitle(VisitorListModel::Busy, tr("Busy"));
    for (int g = 0; g < VisitorListModel::Groups; ++g)
        form->list->setFirstColumnSpanned(g, QModelIndex(), true);

    form->list->expandAll();
    form->list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    form->list->sortByColumn(VisitorListModel::TimeOnSiteColumn, form->list->header()->sortIndicatorOrder());

    delegate = new GroupDelegate(form->list, this);
    form->list->setItemDelegate(delegate);

    connect(Core::visitors(), &VisitorHelper::VisitorChanged, this, &VisitorListView::VisitorChanged);
    connect(form->list, &QAbstractItemView::doubleClicked, this, &VisitorListView::doubleClicked);
    connect(form->list, &QAbstractItemView::clicked, this, &VisitorListView::clicked);
    connect(Core::customFields(), &CustomFieldsHelper::updated, this, &VisitorListView::updateCustomColumns);

    for (int column = 0; column < VisitorListModel::FixedColumns; ++column) {
        if (const int width = VisitorListModel::columnWidth(column))
            form->list->setColumnWidth(column, width);
    }

    const std::unique_ptr<QVector<Visitor*>> all(Core::visitors()->items());
    VisitorChanged(all.get(), QStringList(), QStringList());

    showConnection(true, false);
}

void VisitorListView::showConnection(bool connected, bool connecting)
{
    // The visitors stay as the server last listed them, which may help (a chat can still be
    // opened), but nothing keeps them up to date until the session is back: greyed.
    delegate->setStale(!connected);
    form->list->viewport()->update();
    staleNotice->setText(connecting ? tr("The list is not current: connecting")
                                    : tr("The list is not current: disconnected"));
    staleNotice->setVisible(!connected);
}

VisitorListView::~VisitorListView()
{
    delete form;
}

void VisitorListView::updateCustomColumns()
{
    // One part per fixed column, in the order of the model's table of columns.
    QStringList header =
        tr("Name;Id;Visits;Pages;Time on site;Сity;Os;Browser;Ip;Current operator;Current url")
            .split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (QString& part : header)
        part = QCoreApplication::translate("QObject", part.toUtf8().constData());

    const QSet<QString>& shown = *Core::customFields()->shownFields;
    QStringList custom(shown.cbegin(), shown.cend());
    std::sort(custom.begin(), custom.end());
    model->setColumns(header, custom);
}

void VisitorListView::VisitorChanged(const QVector<Visitor*>* added, QStringList modified,
                                     QStringList deleted)
{
    try {
        // The whole notice at once, in the order the store made it: it takes out the
        // visitors who left before it merges the poll's records, so one notice may delete an
        // identifier and add it again (a record of a visitor gone from the poll's list).
        model->setLanguage(Core::ui()->language());
        // Each modified identifier names a visitor the store holds and updated in place: its
        // row refills from it, and nothing is asked of the store, let alone made there.
        model->apply(added, modified, deleted);
        retitleGroups();
    } catch (const std::exception& e) {
        qCDebug(lcVisitors) << "Error!" << e.what();
        Log::caught(QStringLiteral("The visitor list could not be updated"), VANTORELL_LOG_LOCATION());
    } catch (...) {
        qCDebug(lcVisitors) << "Unknown error!";
        Log::caught(QStringLiteral("The visitor list could not be updated"), VANTORELL_LOG_LOCATION());
    }
}

void VisitorListView::retitleGroups()
{
    model->setTitle(VisitorListModel::Chat, tr("Chat - %1").arg(model->visitorCount(VisitorListModel::Chat)));
    model->setTitle(VisitorListModel::Browsing,
                    tr("Browsing - %1").arg(model->visitorCount(VisitorListModel::Browsing)));
    model->setTitle(VisitorListModel::Busy, tr("Busy - %1").arg(model->visitorCount(VisitorListModel::Busy)));
}

void VisitorListView::clicked(QModelIndex index)
{
    if (!index.isValid())
        return;
    if (!index.parent().isValid()) {
        form->list->setExpanded(index, !form->list->isExpanded(index));
        return;
    }
    if (index.column() == 0) {
        emit Core::ui()->openChat(index.data(Id).toString(), true);
        return;
    }
    const QString address = index.data(LinkAddress).toString().trimmed();
    if (!address.isEmpty() && isWebAddress(address))
        QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void VisitorListView::doubleClicked(QModelIndex index)
{
    if (index.isValid() && index.parent().isValid())
        emit Core::ui()->openChat(index.data(Id).toString(), true);
}
