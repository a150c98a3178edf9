#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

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

// Calls onPass once for every main window of the console's restart loop, as its pass
// starts: a fresh start's window when its login dialog shows, which comes first, any other
// when the window itself shows. shownLater, if given, hears of a window shown after its
// pass started (a fresh start's, once signed in).
template <class Window, class Dialog>
void recordPasses(QObject* application, std::function<void(Window*)> onPass,
                  std::function<void(Window*)> shownLater = nullptr)
{
    auto started = std::make_shared<QList<QPointer<Window>>>();
    const auto start = [started, onPass](Window* window) {
        started->append(window);
        onPass(window);
    };
    application->installEventFilter(
        new FirstShowRecorder<Dialog>(application, [started, start](Dialog* dialog) {
            auto* window = qobject_cast<Window*>(dialog->parentWidget());
            if (window && !started->contains(window))
                start(window);
        }));
    application->installEventFilter(
        new FirstShowRecorder<Window>(application, [started, start, shownLater](Window* window) {
            if (!started->contains(window))
                start(window);
            else if (shownLater)
                shownLater(window);
        }));
}
