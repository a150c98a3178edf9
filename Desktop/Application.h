#pragma once

#include <QApplication>

// The toolkit application; an exception that escapes the delivery of an event ends the
// process with a fatal message naming the event and its receiver.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
