#pragma once

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

class StandInServer;
class QTcpSocket;

// What the stand-in program offers a test that runs it as a separate process: a record of
// everything the console sent (one stanza a line, in order of arrival, appended so that it
// survives a restart of the program) and a line-based control port on loopback that makes the
// service act. Commands, one a line, each answered "ok ..." or "error ...":
//   sessions                     the signed-in sessions, blank-separated
//   say VISITOR TEXT             a visitor's message with its record (TEXT may hold \n, \\)
//   typing VISITOR TEXT          a visitor's typing preview
//   cobrowse VISITOR DATA        co-browsing data from the visitor's browser
//   mouse VISITOR X,Y            the visitor's pointer
//   receipts VISITOR MS          receipts to the console's messages to VISITOR after MS (-1 never)
//   stream-error CONDITION [TEXT] ends every session with a stream error (TEXT: the server's
//                                words on it)
//   end-stream [open]            ends every stream cleanly, closing the connection (with
//                                "open": leaving the console to close it)
//   drop                         cuts every connection
class StandInControl : public QTcpServer
{
    Q_OBJECT
public:
    explicit StandInControl(StandInServer& server, QObject* parent = nullptr);

    bool record(const QString& fileName);
    bool listenOn(const QHostAddress& address, quint16 port);

private:
    void write(const QString& kind, const QString& line);
    void serve(QTcpSocket* socket);
    QString run(const QString& command);

    StandInServer& standIn;
    QFile log;
};
