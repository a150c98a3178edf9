#pragma once

// Finding and reading back real widgets in the interface tests.

#include <QApplication>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace TestWidgets {

// Every top-level widget of class T (only the visible ones when asked).
template <typename T> QList<T*> topLevels(bool visibleOnly = false)
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w)) {
            if (!visibleOnly || w->isVisible())
                found << t;
        }
    }
    return found;
}

// Deletes every top-level widget of class T. Deleting one may delete others (its own
// dialogs), so each is guarded.
template <typename T> void deleteTopLevels()
{
    QList<QPointer<T>> windows;
    for (T* window : topLevels<T>())
        windows.append(window);
    for (const QPointer<T>& window : qAsConst(windows))
        delete window.data();
}

// An image in one pixel format, so that two of them compare pixel by pixel.
inline QImage comparable(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// An image resource, comparable.
inline QImage resourceImage(const QString& path)
{
    return comparable(QPixmap(path));
}

} // namespace TestWidgets
