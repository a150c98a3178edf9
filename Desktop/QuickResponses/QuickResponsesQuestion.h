#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The yes-or-no questions of the editor and its rows. While one is open its event loop
// runs, and a store reload in that time must not rebuild (and delete) the very row or chip
// that asked: the editor waits for finished(), which comes after the asker's own step.
class QuickResponsesQuestion : public QObject
{
    Q_OBJECT
public:
    // True when the operator answered Yes.
    static bool ask(QWidget* parent, const QString& title, const QString& text);
    static bool isOpen();
    static QuickResponsesQuestion* notifier();

signals:
    void finished();

private:
    using QObject::QObject;
    static int open;
};
