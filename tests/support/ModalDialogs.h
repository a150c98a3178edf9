#pragma once

// Header only: the answerers live on the test's own thread, inside its event loop.

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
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

// Hands the next modal dialog of class T to action once it shows, then stops watching: for
// a dialog that a step opens after the call returns (a dialog shown twice in a row, for
// instance, is answered once by each of two calls).
template <typename T> void answerNextModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

// Answers every message box that opens while it lives with button (a box without that
// button is rejected), and keeps what each one said.
class MessageBoxAnswer
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    explicit MessageBoxAnswer(QMessageBox::StandardButton button = QMessageBox::Ok)
        : answerer([this, button](QDialog* dialog) {
              auto* box = qobject_cast<QMessageBox*>(dialog);
              if (!box) {
                  dialog->reject();
                  return;
              }
              boxes.append({box->windowTitle(), box->text(), box->standardButtons()});
              title = box->windowTitle();
              text = box->text();
              ++answered;
              if (QAbstractButton* b = box->button(button))
                  b->click();
              else
                  box->reject();
          })
    {
    }

    QList<Box> boxes;
    // The last box's, and how many were answered.
    QString title;
    QString text;
    int answered = 0;

private:
    ModalAnswerer answerer;
};
