#include "Desktop/Visitors/VisitorListModel.h"

#include "Base/LogLocation.h"
#include "Business/Log.h"
#include "Desktop/LogCategories.h"
#include "Desktop/Visitors/VisitorRoles.h"
#include "Network/Visitor.h"

#include <QDebug>
#include <QIcon>
#include <QTime>

#include <algorithm>
#include <utility>

using namespace VisitorRoles;

namespace {

// Chat state -> group; any other state is listed under Chat.
int groupOf(const QString& state, bool* known = nullptr)
{
    int group = VisitorListModel::Chat;
    bool found = true;
    if (state == QLatin1String("browse"))
        group = VisitorListModel::Browsing;
    else if (state == QLatin1String("busy"))
        group = VisitorListModel::Busy;
    else
        found = state == QLatin1String("chat");
    if (known)
        *known = found;
    return group;
}

// The states nearly every row holds, shared by all rows rather than kept once per row.
QString shared(const QString& state)
{
    static const QString known[] = {QStringLiteral("chat"), QStringLiteral("browse"), QStringLiteral("busy"),
                                    QStringLiteral("offline")};
    for (const QString& k : known) {
        if (state == k)
            return k;
    }
    return state;
}

int number(const QString& text)
{
    return text.toInt(nullptr, 10);
}

// Ordered as the times themselves: a null time before midnight.
qint64 timeKey(const QTime& time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

// Sorts a group's rows by a key of one type (ties by their own order), or, when only some
// changed, merges those in among the others, which are in order already: each key is taken
// once.
template <typename K, typename RowT, typename KeyOf>
void arrangeRows(QVector<RowT*>& list, const QVector<RowT*>& incoming, bool resort, bool ascending,
                 KeyOf keyOf)
{
    struct Keyed
    {
        K key;
        RowT* row;
    };
    const auto earlier = [ascending](const K& a, const RowT* left, const K& b, const RowT* right) {
        if (a < b)
            return ascending;
        if (b < a)
            return !ascending;
        return left->order < right->order;
    };
    const auto keyed = [&keyOf](const QVector<RowT*>& rows) {
        QVector<Keyed> result;
        result.reserve(rows.size());
        for (RowT* row : rows)
            result.append({keyOf(row), row});
        return result;
    };
    const auto byKey = [&earlier](const Keyed& a, const Keyed& b) {
        return earlier(a.key, a.row, b.key, b.row);
    };

    if (resort) {
        QVector<Keyed> all = keyed(list + incoming);
        std::sort(all.begin(), all.end(), byKey);
        list.resize(all.size());
        for (int r = 0; r < all.size(); ++r)
            list[r] = all.at(r).row;
        return;
    }
    if (incoming.isEmpty())
        return;
    QVector<Keyed> in = keyed(incoming);
    std::sort(in.begin(), in.end(), byKey);
    QVector<RowT*> merged(list.size() + in.size());
    RowT** out = merged.data();
    RowT* const* from = list.constData();
    RowT* const* const stayed = from + list.size();
    const Keyed* next = in.constData();
    const Keyed* const last = next + in.size();
    for (; from != stayed && next != last; ++from) {
        const K current = keyOf(*from);
        while (next != last && earlier(next->key, next->row, current, *from))
            *out++ = (next++)->row;
        *out++ = *from;
    }
    out = std::copy(from, stayed, out);
    for (; next != last; ++next)
        *out++ = next->row;
    list.swap(merged);
}

} // namespace

struct VisitorListModel::Row
{
    Visitor* visitor;
    QString id;
    // The chat state of the last update: a change moves the row to the top of its new group.
    QString state;
    // Its place among the rows of its group with equal sort keys.
    qint64 order;
    int group;    // -1 once removed
    int position; // in its group; -1 while out of it, -2 while waiting to be placed
};

// One layout change: the persistent indexes are taken at its start and carried to their rows'
// new places at its end, where the waiting rows are placed and the groups sorted; the rows
// removed meanwhile are deleted then. Ends also when an update stops half-way.
class VisitorListModel::LayoutChange
{
public:
    explicit LayoutChange(VisitorListModel* model, bool resort = false) : model(model), resort(resort)
    {
        emit model->layoutAboutToBeChanged();
        saved = model->persistentIndexList();
        held.reserve(saved.size());
        for (const QModelIndex& index : qAsConst(saved))
            held.append(model->rowOf(index));
    }
    ~LayoutChange()
    {
        QVector<Row*> incoming[Groups];
        for (Row* row : qAsConst(model->waiting)) {
            if (row->group >= 0)
                incoming[row->group].append(row);
        }
        model->waiting.clear();
        for (int g = 0; g < Groups; ++g) {
            if (resort || model->touched[g] || !incoming[g].isEmpty())
                model->arrange(g, incoming[g], resort);
            model->touched[g] = false;
        }

        QModelIndexList moved;
        moved.reserve(saved.size());
        for (int k = 0; k < saved.size(); ++k) {
            const QModelIndex& index = saved.at(k);
            const Row* row = held.at(k);
            if (index.internalId() == 0)
                moved.append(index); // the root's rows stay where they are
            else if (row && row->group >= 0 && row->position >= 0)
                moved.append(model->createIndex(row->position, index.column(), quintptr(row->group + 1)));
            else
                moved.append(QModelIndex());
        }
        model->changePersistentIndexList(saved, moved);
        qDeleteAll(model->gone);
        model->gone.clear();
        emit model->layoutChanged();
    }
    LayoutChange(const LayoutChange&) = delete;
    LayoutChange& operator=(const LayoutChange&) = delete;

private:
    VisitorListModel* model;
    bool resort;
    QModelIndexList saved;
    QVector<const Row*> held;
};

VisitorListModel::VisitorListModel(QObject* parent)
    : QAbstractItemModel(parent), linkPattern(VisitorRoles::linkPattern(), Qt::CaseSensitive, QRegExp::RegExp)
{
}

VisitorListModel::~VisitorListModel()
{
    qDeleteAll(rows);
}

int VisitorListModel::visitorCount(int group) const
{
    return group >= 0 && group < Groups ? groups[group].size() : 0;
}

void VisitorListModel::setLanguage(const QString& language)
{
    this->language = language;
}

void VisitorListModel::setTitle(int group, const QString& title)
{
    if (group < 0 || group >= Groups || titles[group] == title)
        return;
    titles[group] = title;
    const QModelIndex changed = index(group, 0);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void VisitorListModel::detach(Row* row)
{
    if (row->position >= 0 && row->group >= 0) {
        groups[row->group][row->position] = nullptr;
        touched[row->group] = true;
    }
    if (row->position != -2)
        row->position = -1;
}

void VisitorListModel::place(Row* row, int group)
{
    if (row->position != -2)
        waiting.append(row);
    row->position = -2;
    row->group = group;
}

void VisitorListModel::refill(Row* row, Visitor* visitor)
{
    row->visitor = visitor;
    const int from = row->group;
    detach(row);
    if (visitor->state == row->state) {
        place(row, from); // same group, same place among equals
        return;
    }
    row->state = shared(visitor->state);
    bool known = false;
    const int to = groupOf(row->state, &known);
    if (!known)
        qCDebug(lcVisitors) << "Failed to move visitor with chatstate" << row->state;
    row->order = --front;
    place(row, to);
}

bool VisitorListModel::before(const Row* left, const Row* right) const
{
    int c = 0;
    switch (keyKind(sortColumn)) {
    case NumberKey:
    case TimeKey: {
        const qint64 a = numberKey(left->visitor, sortColumn), b = numberKey(right->visitor, sortColumn);
        c = a < b ? -1 : (b < a ? 1 : 0);
        break;
    }
    case TextKey:
        c = textKey(left->visitor, sortColumn)
                .compare(textKey(right->visitor, sortColumn), Qt::CaseSensitive);
        break;
    case NoKey:
        break;
    }
    if (c != 0)
        return sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    return left->order < right->order;
}

void VisitorListModel::arrange(int group, QVector<Row*> incoming, bool resort)
{
    QVector<Row*>& list = groups[group];
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    const bool ascending = sortOrder == Qt::AscendingOrder;
    switch (keyKind(sortColumn)) {
    case TimeKey: // the usual order: times compare as they stand
        arrangeRows<QTime>(list, incoming, resort, ascending,
                           [](const Row* row) { return row->visitor->timeOnSite; });
        break;
    case NumberKey:
        arrangeRows<qint64>(list, incoming, resort, ascending,
                            [this](const Row* row) { return numberKey(row->visitor, sortColumn); });
        break;
    case TextKey:
        arrangeRows<QString>(list, incoming, resort, ascending,
                             [this](const Row* row) { return textKey(row->visitor, sortColumn); });
        break;
    case NoKey:
        arrangeRows<int>(list, incoming, resort, ascending, [](const Row*) { return 0; });
        break;
    }
    for (int r = 0; r < list.size(); ++r) {
        list.at(r)->position = r;
        list.at(r)->group = group;
    }
}

void VisitorListModel::apply(const QVector<Visitor*>* added, const QStringList& modified,
                             const QStringList& deleted)
{
    // The rows of the modified visitors: the store updated their records in place (a visitor
    // it holds under another object now comes as added), so each row refills from its own.
    QVector<Row*> changed;
    changed.reserve(modified.size());
    for (const QString& id : modified) {
        if (Row* row = rows.value(id))
            changed.append(row);
    }
    // Only values changed, nothing moved (a chat message's record, say): the rows are
    // announced as changed, and no layout is redone.
    const auto inPlace = [&] {
        if (added) {
            for (Visitor* visitor : *added) {
                const Row* row = visitor ? rows.value(visitor->id) : nullptr;
                if (visitor && (!row || row->visitor != visitor))
                    return false;
            }
        }
        for (const QString& id : deleted) {
            if (rows.contains(id))
                return false;
        }
        for (const Row* row : qAsConst(changed)) {
            if (row->state != row->visitor->state)
                return false;
            const QVector<Row*>& list = groups[row->group];
            if (row->position > 0 && !before(list.at(row->position - 1), row))
                return false;
            if (row->position + 1 < list.size() && !before(row, list.at(row->position + 1)))
                return false;
        }
        return true;
    };
    if (inPlace()) {
        // One notice per group, over the rows from its first changed one to its last: a view
        // looks each notice's rows up among all it shows, which once per row would cost the
        // square of the rows.
        int first[Groups], last[Groups];
        std::fill(std::begin(first), std::end(first), -1);
        std::fill(std::begin(last), std::end(last), -1);
        for (const Row* row : qAsConst(changed)) {
            const int g = row->group;
            first[g] = first[g] < 0 ? row->position : std::min(first[g], row->position);
            last[g] = std::max(last[g], row->position);
        }
        for (int g = 0; g < Groups; ++g) {
            if (first[g] < 0)
                continue;
            const QModelIndex parent = index(g, 0);
            emit dataChanged(index(first[g], 0, parent), index(last[g], groupColumns[g] - 1, parent));
        }
        return;
    }

    LayoutChange change(this);
    for (const QString& id : deleted) {
        Row* row = rows.take(id);
        if (!row)
            continue;
        detach(row);
        row->group = -1;
        gone.append(row);
    }
    if (added) {
        for (Visitor* visitor : *added) {
            if (!visitor)
                continue;
            if (Row* row = rows.value(visitor->id)) {
                if (row->visitor != visitor)
                    refill(row, visitor); // the store holds another object under the id now
                continue;
            }
            auto* row = new Row{visitor, visitor->id, shared(visitor->state), ++back, -1, -1};
            rows.insert(row->id, row);
            bool known = false;
            const int group = groupOf(row->state, &known);
            if (!known)
                qCDebug(lcVisitors) << "Failed to add visitor with chatstate" << row->state;
            place(row, group);
        }
    }
    // After the removals, which may have taken a modified visitor's row.
    for (const QString& id : modified) {
        if (Row* row = rows.value(id))
            refill(row, row->visitor);
    }
}

void VisitorListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns)
        column = -1;
    if (column == sortColumn && order == sortOrder)
        return; // kept in order all along
    sortColumn = column;
    sortOrder = order;
    LayoutChange change(this, true);
}

void VisitorListModel::setColumns(const QStringList& fixed, const QStringList& custom)
{
    fixedHeader = fixed;
    customColumns = custom;
    const int count = FixedColumns + custom.size();
    const QModelIndex parents[] = {QModelIndex(), index(Chat, 0), index(Browsing, 0), index(Busy, 0)};
    int* const counts[] = {&columns, &groupColumns[Chat], &groupColumns[Browsing], &groupColumns[Busy]};
    for (int p = 0; p < 4; ++p) {
        int& current = *counts[p];
        if (count < current) {
            beginRemoveColumns(parents[p], count, current - 1);
            current = count;
            endRemoveColumns();
        } else if (count > current) {
            beginInsertColumns(parents[p], current, count - 1);
            current = count;
            endInsertColumns();
        }
    }
    emit headerDataChanged(Qt::Horizontal, 0, count - 1);
    // The custom columns show other fields now, in every row.
    if (count > FixedColumns) {
        for (int g = 0; g < Groups; ++g) {
            if (groups[g].isEmpty())
                continue;
            const QModelIndex parent = index(g, 0);
            emit dataChanged(index(0, FixedColumns, parent), index(groups[g].size() - 1, count - 1, parent));
        }
    }
    if (sortColumn >= count) {
        sortColumn = -1; // its column went: the rows go back to their own order
        LayoutChange change(this, true);
    } else if (sortColumn >= FixedColumns) {
        LayoutChange change(this, true);
    }
}

VisitorListModel::Row* VisitorListModel::rowOf(const QModelIndex& index) const
{
    const quintptr group = index.internalId();
    if (!index.isValid() || group == 0 || group > quintptr(Groups))
        return nullptr;
    const QVector<Row*>& list = groups[group - 1];
    return index.row() < list.size() ? list.at(index.row()) : nullptr;
}

QModelIndex VisitorListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex VisitorListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int VisitorListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return Groups;
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= Groups)
        return 0;
    return groups[parent.row()].size();
}

int VisitorListModel::columnCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return columns;
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= Groups)
        return 0;
    return groupColumns[parent.row()];
}

bool VisitorListModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0 && columnCount(parent) > 0;
}

Qt::ItemFlags VisitorListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return index.internalId() == 0 ? flags : flags | Qt::ItemNeverHasChildren;
}

QVariant VisitorListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) && section >= 0 &&
        section < columns) {
        return section < FixedColumns ? fixedHeader.value(section)
                                      : customColumns.value(section - FixedColumns);
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

namespace {
// Every cell is asked for as it is painted: one entry tells of the fault, not thousands.
void logCaught(const QString& where)
{
    static bool logged = false;
    if (!std::exchange(logged, true))
        Log::caught(QStringLiteral("A visitor row could not be shown"), where);
}
} // namespace

QVariant VisitorListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (index.internalId() == 0) {
        if (index.column() != 0 || index.row() >= Groups)
            return QVariant();
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return titles[index.row()];
        if (role == SortKey)
            return index.row();
        return QVariant();
    }
    const Row* row = rowOf(index);
    if (!row || index.column() >= groupColumns[index.internalId() - 1])
        return QVariant();
    try {
        return cell(row, index.column(), role);
    } catch (const std::exception& e) {
        qCDebug(lcVisitors) << "Error!" << e.what();
        logCaught(VANTORELL_LOG_LOCATION());
    } catch (...) {
        qCDebug(lcVisitors) << "Unknown error!";
        logCaught(VANTORELL_LOG_LOCATION());
    }
    return QVariant();
}

namespace {

// How a fixed column orders its rows, and what its sort-key role holds.
enum class Key
{
    None,   // no sort key
    Number, // a base-10 integer (0 when not a number)
    Time,   // a time of day
    Text    // a string, compared by character code
};
enum class Tip
{
    None,
    AsText,
    Own
};
enum class Link
{
    Always,
    Never,
    WebAddress // the text is the address, when it is a web address
};

using Read = QString (*)(const Visitor*, const QString& language);

// One fixed column: every role of its cells is read from here.
struct FixedColumn
{
    int width; // 0: the tree's default
    Read text;
    Tip tip;
    Read tooltip; // with Tip::Own
    Key key;
    Read textKey;                  // with Key::Text; null: the text
    int (*number)(const Visitor*); // with Key::Number
    const char* iconFolder;        // null: no icon; the image is folder + iconKey + ".png"
    Read iconKey;                  // null: the folder names the whole path
    Link link;
};

QString cityOrCountry(const Visitor* v, const QString& language)
{
    const QString city = v->City(language);
    return city.isEmpty() ? v->Country(language) : city;
}

// In the order of VisitorListModel::ColumnType.
const FixedColumn fixedColumnTable[] = {
    // Name: without the direction controls a name may carry, which would reorder the row,
    // and on one line, which the row's height holds.
    {150, [](const Visitor* v, const QString&) { return v->shownName(false, true); }, Tip::Own,
     [](const Visitor* v, const QString&) { return v->shownName(true, false); }, Key::Text,
     [](const Visitor* v, const QString&) { return v->DisplayName(false, false); }, nullptr,
     ":/Images/Visitors/cobrowse_icon.png", nullptr, Link::Always},
    // Id
    {0, [](const Visitor* v, const QString&) { return v->id; }, Tip::None, nullptr, Key::None, nullptr,
     nullptr, nullptr, nullptr, Link::Always},
    // Visits
    {60, [](const Visitor* v, const QString&) { return v->visits; }, Tip::AsText, nullptr, Key::Number,
     nullptr, [](const Visitor* v) { return number(v->visits); }, ":/Images/Visitors/pages.png", nullptr,
     Link::Never},
    // Pages
    {60, [](const Visitor* v, const QString&) { return v->viewedPages; }, Tip::AsText, nullptr, Key::Number,
     nullptr, [](const Visitor* v) { return number(v->viewedPages); }, ":/Images/Visitors/view.png", nullptr,
     Link::Never},
    // Time on site
    {85, [](const Visitor* v, const QString&) { return v->timeOnSite.toString(QStringLiteral("hh:mm:ss")); },
     Tip::AsText, nullptr, Key::Time, nullptr, nullptr, ":/Images/Visitors/time.png", nullptr, Link::Never},
    // City
    {85, cityOrCountry, Tip::Own, [](const Visitor* v, const QString& l) { return v->Country(l); }, Key::Text,
     [](const Visitor* v, const QString& l) { return v->Country(l) + QLatin1Char(',') + v->City(l); },
     nullptr, ":/Images/Countries/",
     [](const Visitor* v, const QString&) { return v->countryCode.toLower(); }, Link::Never},
    // Os
    {100, [](const Visitor* v, const QString&) { return v->os; }, Tip::AsText, nullptr, Key::Text, nullptr,
     nullptr, ":/Images/Os/", [](const Visitor* v, const QString&) { return v->OsIcon().trimmed(); },
     Link::Never},
    // Browser
    {100, [](const Visitor* v, const QString&) { return v->browserName; }, Tip::AsText, nullptr, Key::Text,
     nullptr, nullptr, ":/Images/Browsers/",
     [](const Visitor* v, const QString&) { return v->BrowserIcon(); }, Link::Never},
    // Ip
    {120, [](const Visitor* v, const QString&) { return v->ip; }, Tip::AsText, nullptr, Key::Text, nullptr,
     nullptr, nullptr, nullptr, Link::Never},
    // Current operator
    {100, [](const Visitor* v, const QString&) { return v->currentOperator; }, Tip::AsText, nullptr,
     Key::Text, nullptr, nullptr, nullptr, nullptr, Link::Never},
    // Current url
    {280, [](const Visitor* v, const QString&) { return v->currentUrl; }, Tip::AsText, nullptr, Key::Text,
     nullptr, nullptr, nullptr, nullptr, Link::WebAddress},
};
static_assert(sizeof(fixedColumnTable) / sizeof(fixedColumnTable[0]) == VisitorListModel::FixedColumns,
              "one row of the table per fixed column");

const FixedColumn* fixedColumn(int column)
{
    return column >= 0 && column < VisitorListModel::FixedColumns ? &fixedColumnTable[column] : nullptr;
}

} // namespace

int VisitorListModel::columnWidth(int column)
{
    const FixedColumn* c = fixedColumn(column);
    return c ? c->width : 0;
}

VisitorListModel::KeyKind VisitorListModel::keyKind(int column) const
{
    if (column < 0 || column >= columns)
        return NoKey;
    const FixedColumn* c = fixedColumn(column);
    if (!c)
        return TextKey;
    switch (c->key) {
    case Key::None:
        return NoKey;
    case Key::Number:
        return NumberKey;
    case Key::Time:
        return TimeKey;
    case Key::Text:
        break;
    }
    return TextKey;
}

FieldValue VisitorListModel::customValue(const Visitor* v, int column) const
{
    return fieldValue(v->customFields.value(customColumns.value(column - FixedColumns)), linkPattern);
}

QString VisitorListModel::text(const Visitor* v, int column) const
{
    const FixedColumn* c = fixedColumn(column);
    return c ? c->text(v, language) : customValue(v, column).text;
}

qint64 VisitorListModel::numberKey(const Visitor* v, int column) const
{
    const FixedColumn* c = fixedColumn(column);
    if (c && c->key == Key::Number)
        return c->number(v);
    if (c && c->key == Key::Time)
        return timeKey(v->timeOnSite);
    return 0;
}

QString VisitorListModel::textKey(const Visitor* v, int column) const
{
    const FixedColumn* c = fixedColumn(column);
    return c && c->textKey ? c->textKey(v, language) : text(v, column);
}

QVariant VisitorListModel::sortKey(const Visitor* v, int column) const
{
    switch (keyKind(column)) {
    case NoKey:
        return QVariant();
    case NumberKey:
        return int(numberKey(v, column));
    case TimeKey:
        return v->timeOnSite;
    case TextKey:
        break;
    }
    return textKey(v, column);
}

QVariant VisitorListModel::cell(const Row* row, int column, int role) const
{
    const Visitor* v = row->visitor;
    const FixedColumn* c = fixedColumn(column);
    switch (role) {
    case Qt::DisplayRole:
        return text(v, column);
    case Qt::ToolTipRole:
        if (c && c->tip == Tip::None)
            return QVariant();
        if (c && c->tip == Tip::Own)
            return c->tooltip(v, language);
        return text(v, column);
    case SortKey:
        return sortKey(v, column);
    case Qt::DecorationRole:
        if (!c || !c->iconFolder)
            return QVariant();
        if (!c->iconKey)
            return icon(QLatin1String(c->iconFolder));
        return icon(QLatin1String(c->iconFolder) + c->iconKey(v, language) + QStringLiteral(".png"));
    case Id:
        return row->id;
    case IsLink:
        if (!c)
            return !customValue(v, column).address.isEmpty();
        return c->link == Link::Always || (c->link == Link::WebAddress && isWebAddress(c->text(v, language)));
    case LinkAddress:
        if (!c)
            return customValue(v, column).address;
        if (c->link == Link::WebAddress) {
            const QString address = c->text(v, language);
            return isWebAddress(address) ? address : QString();
        }
        return QVariant();
    case ChatState:
        return column == NameColumn ? QVariant(row->state) : QVariant();
    default:
        return QVariant();
    }
}
