#pragma once

#include "Business/QuickResponsesHelper.h"

#include <QString>
#include <QStringList>

// The store's free-slot marker may still arrive as a tag name from the server; it is never
// shown as a tag, offered for picking, nor written back.
inline bool isShownTag(const QString& tag)
{
    return tag != noTagMarker;
}

inline QStringList shownTags(QStringList tags)
{
    tags.removeAll(noTagMarker);
    return tags;
}
