#pragma once

#include "Business/QuickResponsesHelper.h"

#include <QString>
#include <QStringList>

// The store's free-slot marker may still arrive as a tag name from the server, and a
// response saved without a tag comes back with one empty tag (its category is empty, or has
// doubled commas): neither is shown as a tag, offered for picking, nor written back.
inline bool isShownTag(const QString& tag)
{
    return !tag.isEmpty() && tag != noTagMarker;
}

inline QStringList shownTags(QStringList tags)
{
    tags.removeAll(noTagMarker);
    tags.removeAll(QString());
    return tags;
}
