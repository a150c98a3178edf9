#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// One console per user. Two would sign in with the same account and resource, and the
// server would end the first one's stream (a conflict, which logs it out for good); the
// second would also start afresh the file log the first writes. So the first start holds a
// lock for as long as it runs and listens on a local socket beside it; a later start finds
// the lock taken, asks the running console to come to the front and ends, before anything
// signs in or opens the log.
//
// The lock and the socket lie in a folder that only the user may enter, so that nobody else
// can make them in advance; a lock or socket of another owner found there (put there by the
// administrator, say) is not taken for a running console.
class SingleInstance
{
public:
    enum Outcome
    {
        First,      // this start runs the console
        HandedOver, // the running console was raised; this start ends
        NoAnswer    // a console runs but did not answer; this start ends all the same
    };

    // How long a later start waits for the running console (busy starting up, say).
    static constexpr int handOverTimeoutMs = 10000;

    SingleInstance();
    ~SingleInstance();

    Outcome claim();
    // Called on the interface thread when a later start asks for the window.
    std::function<void()> onActivation;
    qint64 runningProcess() const { return runningPid; }

    // The name of the lock and the socket without their endings (".lock", ".socket"): made
    // from what two consoles of one user share, the settings, and with them the account.
    static QString stem();
    // Where they lie: $XDG_RUNTIME_DIR when it is set, the user's and of mode 0700; else the
    // user's state folder (AppPaths::stateFolder), made with mode 0700 when missing. Empty
    // when neither is such a folder.
    static QString folder();

private:
    Outcome handOver();
    Outcome listen();
    // Said on the debug stream and in the file log.
    void listenFailed(const QString& path, const QString& reason);

    QString base; // the lock and the socket: base + ".lock", base + ".socket"
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    qint64 runningPid = 0;
    // The folder of the lock and the socket, open for as long as the socket may be reached
    // through it; -1 when it could not be opened.
    int folderFd = -1;
};
