#pragma once

#include <QObject>

#include <functional>

class QThread;

// How the network service hands what it made on its own thread to the interface thread: each
// object is moved there before the signal that carries it goes out, and a record the service
// keeps is released there once every receiver connected for it has run. The release is
// queued to the interface thread right after the emission, behind the calls that the emission
// queued, so it runs after every receiver on that thread, whenever it connected. Used on the
// network thread only.
class HandOver
{
public:
    // uiThread: the thread start-up named for the interface; none means the application's.
    explicit HandOver(std::function<QThread*()> uiThread);
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    void moveToUiThread(QObject* object) const;
    // Runs release on the interface thread after everything the last emission queued there.
    void releaseAfterDelivery(std::function<void()> release);
    // The interface thread is this one: its receivers run during an emission from here.
    bool deliversHere();

    // The record is moved to the interface thread, emitted by sender, and released after its
    // receivers.
    template <typename Sender, typename Record>
    void emitAndRelease(Sender* sender, void (Sender::*signal)(Record*), Record* record)
    {
        moveToUiThread(record);
        emit(sender->*signal)(record);
        releaseAfterDelivery([record] { delete record; });
    }

    // Lets the context of the releases go, after the releases already queued to it; a later
    // release makes a new one.
    void release();

private:
    QThread* target() const;
    QObject* uiContext();

    std::function<QThread*()> uiThread;
    // An object on the interface thread, the context of the releases posted there.
    QObject* uiAnchor = nullptr;
};
