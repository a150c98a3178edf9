#pragma once

#include "Network/QuickResponse.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QVector>

// The rows of one column of the quick-response popup: categories (a tag and the number of
// its responses) and responses. The responses stay the store's; a row only watches its
// response, so a row that outlives it (the editor deletes a response while the popup still
// lists it) reads as empty instead of dangling.
class QuickResponsesMenuModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        FullTextRole = Qt::UserRole, // a category's tag name, or a response's full text
        CategoryRole,                // bool
        ColourRole,                  // the store's colour-label style of the row
    };

    struct Row
    {
        QString tag; // a category's tag name; empty for a response
        int count = 0;
        QPointer<QuickResponse> response;
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row at once.
    void setRows(QVector<Row> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    bool isCategory(int row) const;
    QString fullText(int row) const;
    QString shownText(int row) const;
    QString colourStyle(int row) const;

private:
    QVector<Row> rows;
};
