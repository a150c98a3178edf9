#pragma once

// Header only, for tests that link the toolkit's widgets: the support library itself does not.

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>

// Answers the modal dialogs (message boxes, file choosers) that a step of a test opens and
// that would otherwise block it in their own event loop: while it exists, every modal
// dialog that becomes active is handed once to answer, which must close it (accept, reject,
// or press one of its buttons).
class ModalAnswerer
{
public:
    using Answer = std::function<void(QDialog* dialog)>;

    explicit ModalAnswerer(Answer answer) : answer(std::move(answer))
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // How many dialogs were answered so far.
    int answered() const { return count; }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        for (const QPointer<QDialog>& seen : qAsConst(handled)) {
            if (seen == dialog)
                return;
        }
        handled.append(dialog);
        ++count;
        answer(dialog);
    }

    Answer answer;
    QTimer timer;
    QList<QPointer<QDialog>> handled;
    int count = 0;
};
