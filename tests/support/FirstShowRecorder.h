#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

// Installed on the application: calls onFirstShow once for every window of type Window
// that is shown, so that a test can record what each new window showed and drive its pass.
template <class Window> class FirstShowRecorder : public QObject
{
public:
    FirstShowRecorder(QObject* parent, std::function<void(Window*)> onFirstShow)
        : QObject(parent), onFirstShow(std::move(onFirstShow))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<Window*>(watched);
        if (!window || event->type() != QEvent::Show)
            return false;
        for (const QPointer<Window>& seen : qAsConst(shown)) {
            if (seen == window)
                return false;
        }
        shown.append(window);
        onFirstShow(window);
        return false;
    }

private:
    std::function<void(Window*)> onFirstShow;
    QList<QPointer<Window>> shown;
};
