#pragma once

#include <QIcon>
#include <QString>

class QRegExp;

// The item data roles of the visitor rows, shared by every view that GroupDelegate paints.
namespace VisitorRoles {

enum Role
{
    SortKey = 14,
    Id = Qt::UserRole,
    IsLink = Qt::UserRole + 2,
    LinkAddress = Qt::UserRole + 3,
    ChatState = Qt::UserRole + 4,
};

// The anchor that a custom-field value may hold; capture 1 the address, capture 2 the text.
QString linkPattern();

// Only these are ever handed to the desktop's browser: a visitor's page or a custom field
// is written by websites, and any other scheme (javascript:, file:, ...) could run or open
// something on the operator's machine.
bool isWebAddress(const QString& address);

// A custom-field value as shown: the anchor's text when the value holds one, and its
// address when that is a web address (empty otherwise).
struct FieldValue
{
    QString text;
    QString address;
};
FieldValue fieldValue(const QString& value, QRegExp& pattern);

// The icon of an image of the resources, shared between all cells that show it; a path
// with no image gives an empty icon.
QIcon icon(const QString& path);

} // namespace VisitorRoles
