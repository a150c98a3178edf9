/*
 * Wraps the toolkit's event delivery so that an exception thrown by a receiver ends the process
 * with a fatal message naming the exception, the event and the receiver.
 */
#include "Desktop/Application.h"

#include "Desktop/LogCategories.h"

#include <QDebug>

#include <exception>
#include <typeinfo>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qCDebug(lcUi) << "1 ";
        // typeid on the dereferenced pointers gives the dynamic classes, so the message names the
        // actual event and receiver types.
        qFatal("Error %s sending event %s to object %s (%s)", e.what(), typeid(*event).name(),
               receiver->objectName().toLocal8Bit().constData(), typeid(*receiver).name());
    } catch (...) {
        qCDebug(lcUi) << "2 ";
        qFatal("Error <unknown> sending event %s to object %s (%s)", typeid(*event).name(),
               receiver->objectName().toLocal8Bit().constData(), typeid(*receiver).name());
    }
    return false;
}
