#include "Desktop/Visitors/VisitorListView.h"

#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Visitors/GroupDelegate.h"
#include "Desktop/Visitors/VisitorRoles.h"
#include "Desktop/Visitors/VisitorTreeView.h"
#include "Network/Visitor.h"
#include "ui_VisitorListView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>

using namespace VisitorRoles;

namespace {

constexpr int fixedColumns = 11;
constexpr int urlColumn = 10;

// The group rows keep their order (Chat, Browsing, Busy) whatever column and direction
// the visitors are sorted by; the visitors within a group follow the sort.
class VisitorSortProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        if (left.parent().isValid())
            return QSortFilterProxyModel::lessThan(left, right);
        const int l = left.sibling(left.row(), 0).data(SortKey).toInt();
        const int r = right.sibling(right.row(), 0).data(SortKey).toInt();
        return sortOrder() == Qt::AscendingOrder ? l < r : r < l;
    }
};

// Updates touching more rows than this sort the list once, at their end.
constexpr int batchThreshold = 50;

// For the length of one large update: the proxy leaves new and changed rows where they
// fall and the tree defers its layout; at the end (also when the update fails half-way)
// the proxy sorts once and the tree lays out on its next pass. Nested updates leave the
// outer one in charge.
class BatchedSort
{
public:
    BatchedSort(QSortFilterProxyModel* proxy, VisitorTreeView* tree)
        : proxy(proxy && proxy->dynamicSortFilter() ? proxy : nullptr)
    {
        if (!this->proxy)
            return;
        tree->deferLayout();
        this->proxy->setDynamicSortFilter(false);
    }
    ~BatchedSort()
    {
        if (proxy)
            proxy->setDynamicSortFilter(true);
    }
    BatchedSort(const BatchedSort&) = delete;
    BatchedSort& operator=(const BatchedSort&) = delete;

private:
    QSortFilterProxyModel* proxy;
};

int number(const QString& text)
{
    return text.toInt(nullptr, 10);
}

void fill(QStandardItem* cell, const QString& text, const QVariant& tooltip, const QVariant& sortKey)
{
    cell->setData(text, Qt::DisplayRole);
    cell->setData(tooltip, Qt::ToolTipRole);
    cell->setData(sortKey, SortKey);
}

} // namespace

VisitorListView::VisitorListView(QWidget* parent)
    : QWidget(parent), form(new Ui_VisitorListView), model(nullptr), proxy(nullptr), chatGroup(nullptr),
      busyGroup(nullptr), browsingGroup(nullptr)
{
    form->setupUi(this);
    model = new QStandardItemModel(this);
    linkPattern = QRegExp(VisitorRoles::linkPattern(), Qt::CaseSensitive, QRegExp::RegExp);

    updateCustomColumns();

    proxy = new VisitorSortProxy(this);
    proxy->setSourceModel(model);
    proxy->setSortRole(SortKey);
    form->list->setModel(proxy);
    form->list->setColumnHidden(1, true);

    chatGroup = new QStandardItem(tr("Chat"));
    browsingGroup = new QStandardItem(tr("Browsing"));
    busyGroup = new QStandardItem(tr("Busy"));
    QStandardItem* const groups[] = {chatGroup, browsingGroup, busyGroup};
    for (int i = 0; i < 3; ++i) {
        groups[i]->setEditable(false);
        groups[i]->setData(i, SortKey);
        model->setItem(i, 0, groups[i]);
    }
    model->setSortRole(SortKey);
    for (int i = 0; i < 3; ++i)
        form->list->setFirstColumnSpanned(proxy->mapFromSource(groups[i]->index()).row(), QModelIndex(),
                                          true);

    form->list->expandAll();
    form->list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    form->list->sortByColumn(4, form->list->header()->sortIndicatorOrder());

    form->list->setItemDelegate(new GroupDelegate(form->list, this));

    connect(Core::visitors(), SIGNAL(VisitorChanged(const QVector<Visitor*>*, QStringList, QStringList)),
            this, SLOT(VisitorChanged(const QVector<Visitor*>*, QStringList, QStringList)));
    connect(form->list, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(doubleClicked(QModelIndex)));
    connect(form->list, SIGNAL(clicked(QModelIndex)), this, SLOT(clicked(QModelIndex)));
    connect(Core::customFields(), SIGNAL(updated()), this, SLOT(updateCustomColumns()));

    const int widths[][2] = {{0, 150}, {2, 60},  {3, 60},  {4, 85},  {5, 85},
                             {6, 100}, {7, 100}, {8, 120}, {9, 100}, {10, 280}};
    for (const auto& width : widths)
        form->list->setColumnWidth(width[0], width[1]);

    const std::unique_ptr<QVector<Visitor*>> all(Core::visitors()->items());
    VisitorChanged(all.get(), QStringList(), QStringList());
}

VisitorListView::~VisitorListView()
{
    // Rows left outside the groups by a failed update are not the model's to delete.
    for (const QList<QStandardItem*>& row : qAsConst(rows)) {
        if (!inGroup(row))
            qDeleteAll(row);
    }
    delete form;
}

void VisitorListView::updateCustomColumns()
{
    QStringList header =
        tr("Name;Id;Visits;Pages;Time on site;Сity;Os;Browser;Ip;Current operator;Current url")
            .split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (QString& part : header)
        part = QCoreApplication::translate("QObject", part.toUtf8().constData());

    const QSet<QString>& shown = *Core::customFields()->shownFields;
    customColumns = QStringList(shown.cbegin(), shown.cend());
    std::sort(customColumns.begin(), customColumns.end());

    const int columns = fixedColumns + customColumns.size();
    model->setColumnCount(columns);
    model->setHorizontalHeaderLabels(header + customColumns);

    // The rows already listed take the new columns at once: each gets exactly the new
    // number of cells and its custom cells refilled in the new order.
    if (!chatGroup)
        return; // still being built: no rows yet
    const BatchedSort batch(proxy, form->list);
    for (QStandardItem* group : {chatGroup, browsingGroup, busyGroup})
        group->setColumnCount(columns);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        QList<QStandardItem*>& row = it.value();
        if (!inGroup(row))
            continue;
        QStandardItem* group = row.first()->parent();
        const int position = row.first()->row();
        row = row.mid(0, columns); // the group deleted the cells past its new width
        while (row.size() < columns) {
            auto* cell = new QStandardItem;
            cell->setEditable(false);
            cell->setData(it.key(), Id);
            group->setChild(position, row.size(), cell);
            row.append(cell);
        }
        if (Visitor* visitor = Core::visitors()->visitorById(it.key(), false))
            DisplayVisitor(visitor, row);
    }
}

QStandardItem* VisitorListView::groupOf(const QString& state) const
{
    if (state == QLatin1String("chat"))
        return chatGroup;
    if (state == QLatin1String("browse"))
        return browsingGroup;
    if (state == QLatin1String("busy"))
        return busyGroup;
    return nullptr;
}

bool VisitorListView::inGroup(const QList<QStandardItem*>& row) const
{
    if (row.isEmpty())
        return false;
    QStandardItem* parent = row.first()->parent();
    return parent && (parent == chatGroup || parent == browsingGroup || parent == busyGroup);
}

void VisitorListView::VisitorChanged(const QVector<Visitor*>* added, QStringList modified,
                                     QStringList deleted)
{
    // A poll may touch thousands of rows. Sorting each of them into place as it changes
    // costs the proxy a pass over all its rows every time; past a few rows the proxy sorts
    // once at the end instead, and the tree lays itself out once on its next pass.
    const int touched = (added ? added->size() : 0) + modified.size() + deleted.size();
    const BatchedSort batch(touched > batchThreshold ? proxy : nullptr, form->list);
    try {
        // The lookups first: one may announce a visitor made on request, which adds its row
        // through a nested call before it returns.
        QVector<Visitor*> visitors;
        visitors.reserve(modified.size());
        for (const QString& id : qAsConst(modified))
            visitors.append(Core::visitors()->visitorById(id, true));
        // The removals next, as the store made them: it takes out the visitors who left
        // before it merges the poll's records, so one notice may delete an identifier and
        // add it again (a record of a visitor no longer in the poll's list) or modify it.
        // From the bottom of each group up: a removal moves every row below it, and the items
        // find their place again by searching from where they last were.
        QVector<QPair<int, QStandardItem*>> gone;
        for (const QString& id : qAsConst(deleted)) {
            const auto found = rows.find(id);
            if (found == rows.end())
                continue;
            const QList<QStandardItem*> row = found.value();
            rows.erase(found);
            if (inGroup(row))
                gone.append({row.first()->row(), row.first()->parent()});
            else
                qDeleteAll(row);
        }
        std::sort(gone.begin(), gone.end(),
                  [](const QPair<int, QStandardItem*>& a, const QPair<int, QStandardItem*>& b) {
                      return a.first > b.first;
                  });
        for (const auto& row : qAsConst(gone))
            row.second->removeRow(row.first);

        if (added) {
            for (Visitor* visitor : *added) {
                if (!visitor || rows.contains(visitor->id))
                    continue;
                QList<QStandardItem*> row;
                const int columns = model->columnCount();
                row.reserve(columns);
                for (int c = 0; c < columns; ++c) {
                    auto* cell = new QStandardItem;
                    cell->setEditable(false);
                    cell->setData(visitor->id, Id);
                    row.append(cell);
                }
                rows.insert(visitor->id, row);
                DisplayVisitor(visitor, row);
                QStandardItem* group = groupOf(visitor->state);
                if (!group) {
                    qDebug() << "Failed to add visitor with chatstate" << visitor->state;
                    group = chatGroup;
                }
                group->appendRow(row);
            }
        }

        for (int i = 0; i < modified.size(); ++i) {
            Visitor* visitor = visitors.at(i);
            if (!visitor)
                continue;
            const auto found = rows.constFind(modified.at(i));
            if (found == rows.constEnd() || !inGroup(found.value()))
                continue;
            const QList<QStandardItem*> row = found.value();
            QStandardItem* group = row.first()->parent();
            if (row.first()->data(ChatState).toString() == visitor->state) {
                // Same group, same place: refilled where it stands, and announced once for
                // the whole row rather than once per value.
                {
                    const QSignalBlocker quiet(model);
                    DisplayVisitor(visitor, row);
                }
                const QModelIndex parent = group->index();
                const int position = row.first()->row();
                emit model->dataChanged(model->index(position, 0, parent),
                                        model->index(position, row.size() - 1, parent));
                continue;
            }
            group->takeRow(row.first()->row());
            DisplayVisitor(visitor, row);
            QStandardItem* target = groupOf(visitor->state);
            if (!target) {
                qDebug() << "Failed to move visitor with chatstate" << visitor->state;
                target = chatGroup;
            }
            target->insertRow(0, row);
        }

        retitleGroups();
    } catch (const std::exception& e) {
        qDebug() << "Error!" << e.what();
    } catch (...) {
        qDebug() << "Unknown error!";
    }
}

void VisitorListView::retitleGroups()
{
    chatGroup->setText(tr("Chat - %1").arg(chatGroup->rowCount()));
    browsingGroup->setText(tr("Browsing - %1").arg(browsingGroup->rowCount()));
    busyGroup->setText(tr("Busy - %1").arg(busyGroup->rowCount()));
}

void VisitorListView::DisplayVisitor(Visitor* visitor, QList<QStandardItem*> row)
{
    try {
        display(visitor, row);
    } catch (const std::exception& e) {
        qDebug() << "Error!" << e.what();
    } catch (...) {
        qDebug() << "Unknown error!";
    }
}

void VisitorListView::display(Visitor* visitor, const QList<QStandardItem*>& row)
{
    if (!visitor || row.size() < fixedColumns)
        return;
    const QString language = Core::ui()->language();

    QStandardItem* name = row.at(0);
    fill(name, visitor->shownName(false, true), visitor->shownName(true, false),
         visitor->DisplayName(false, false));
    name->setData(icon(QStringLiteral(":/Images/Visitors/cobrowse_icon.png")), Qt::DecorationRole);
    name->setData(true, IsLink);
    name->setData(visitor->state, ChatState);

    row.at(1)->setData(visitor->id, Qt::DisplayRole);
    row.at(1)->setData(true, IsLink);

    fill(row.at(2), visitor->visits, visitor->visits, number(visitor->visits));
    row.at(2)->setData(icon(QStringLiteral(":/Images/Visitors/pages.png")), Qt::DecorationRole);

    fill(row.at(3), visitor->viewedPages, visitor->viewedPages, number(visitor->viewedPages));
    row.at(3)->setData(icon(QStringLiteral(":/Images/Visitors/view.png")), Qt::DecorationRole);

    const QString time = visitor->timeOnSite.toString(QStringLiteral("hh:mm:ss"));
    fill(row.at(4), time, time, visitor->timeOnSite);
    row.at(4)->setData(icon(QStringLiteral(":/Images/Visitors/time.png")), Qt::DecorationRole);

    const QString city = visitor->City(language);
    const QString country = visitor->Country(language);
    fill(row.at(5), city.isEmpty() ? country : city, country, country + QLatin1Char(',') + city);
    row.at(5)->setData(
        icon(QStringLiteral(":/Images/Countries/") + visitor->countryCode.toLower() + QStringLiteral(".png")),
        Qt::DecorationRole);

    fill(row.at(6), visitor->os, visitor->os, visitor->os);
    row.at(6)->setData(
        icon(QStringLiteral(":/Images/Os/") + visitor->OsIcon().trimmed() + QStringLiteral(".png")),
        Qt::DecorationRole);

    fill(row.at(7), visitor->browserName, visitor->browserName, visitor->browserName);
    row.at(7)->setData(
        icon(QStringLiteral(":/Images/Browsers/") + visitor->BrowserIcon() + QStringLiteral(".png")),
        Qt::DecorationRole);

    fill(row.at(8), visitor->ip, visitor->ip, visitor->ip);
    fill(row.at(9), visitor->currentOperator, visitor->currentOperator, visitor->currentOperator);
    for (int c = 2; c < urlColumn; ++c)
        row.at(c)->setData(false, IsLink);

    QStandardItem* url = row.at(urlColumn);
    fill(url, visitor->currentUrl, visitor->currentUrl, visitor->currentUrl);
    const bool web = isWebAddress(visitor->currentUrl);
    url->setData(web, IsLink);
    url->setData(web ? visitor->currentUrl : QString(), LinkAddress);

    for (int k = 0; k < customColumns.size(); ++k) {
        const int column = fixedColumns + k;
        if (column >= row.size())
            break;
        const FieldValue value = fieldValue(visitor->customFields.value(customColumns.at(k)), linkPattern);
        QStandardItem* cell = row.at(column);
        fill(cell, value.text, value.text, value.text);
        cell->setData(!value.address.isEmpty(), IsLink);
        cell->setData(value.address, LinkAddress);
    }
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
