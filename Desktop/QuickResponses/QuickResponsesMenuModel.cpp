/*
 * Serves the view and its delegate from one vector of rows. A row with a non-empty tag is a
 * category. Any other row reads through its watched response pointer. Every accessor checks the
 * row against the vector's range and returns empty, or false, outside it. So a row whose response
 * has been deleted reads as empty text. setRows swaps the whole vector inside one model reset.
 * Colours come from the store's getColorFor, whose second argument says whether the row is a
 * category.
 */
#include "Desktop/QuickResponses/QuickResponsesMenuModel.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/ShownTags.h"

void QuickResponsesMenuModel::setRows(QVector<Row> inRows)
{
    beginResetModel();
    // Between the reset's begin and end the view holds no index into the old rows, so the vector
    // can be moved in whole.
    rows = std::move(inRows);
    endResetModel();
}

int QuickResponsesMenuModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

bool QuickResponsesMenuModel::isCategory(int row) const
{
    // Out of range, including -1 for no selection, a row counts as a response, not a category.
    return row >= 0 && row < rows.size() && !rows.at(row).tag.isEmpty();
}

QString QuickResponsesMenuModel::fullText(int row) const
{
    if (row < 0 || row >= rows.size())
        return QString();
    const Row& r = rows.at(row);
    if (!r.tag.isEmpty())
        return r.tag;
    // The QPointer reads null once its response is deleted, so the text is then empty.
    return r.response ? r.response->text : QString();
}

QString QuickResponsesMenuModel::shownText(int row) const
{
    if (row < 0 || row >= rows.size())
        return QString();
    const Row& r = rows.at(row);
    if (!r.tag.isEmpty())
        return r.tag;
    // A response shows its short text; fullText above gives its whole text.
    return r.response ? r.response->shortText : QString();
}

QString QuickResponsesMenuModel::colourStyle(int row) const
{
    if (row < 0 || row >= rows.size())
        return QString();
    const Row& r = rows.at(row);
    if (!r.tag.isEmpty())
        return Core::quickResponses()->getColorFor(r.tag, true);
    // A response takes its first tag's colour; one without tags the fallback.
    const QString first = r.response ? shownTags(r.response->tags).value(0) : QString();
    return Core::quickResponses()->getColorFor(first, false);
}

QVariant QuickResponsesMenuModel::data(const QModelIndex& index, int role) const
{
    // A valid index can outlast a reset that shortened the rows, so its row is checked against the
    // size too.
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return shownText(index.row());
    case FullTextRole:
        return fullText(index.row());
    case CategoryRole:
        return isCategory(index.row());
    case ColourRole:
        return colourStyle(index.row());
    default:
        return QVariant();
    }
}
