#pragma once

// Processes of an end-to-end run: a virtual X display, the stand-in of the chat service as a
// program (with its record of what the console sent and its command port) and the real
// console executable with the automation hook preloaded, and a client of that hook.

#include "Base/Settings.h"
#include "support/FreePort.h"
#include "support/Secrets.h"
#include "support/Xml.h"

#include <QDir>
#include <QDirIterator>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace e2e {

inline QString binary(const QString& name)
{
    return QStringLiteral(VANTORELL_BINARY_DIR "/bin/") + name;
}

// Waits while the event loop runs (D-Bus calls to the test's own services are answered),
// with the journey's own default bound.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

// Xvfb on a display number it picks itself, stopped with the object.
class VirtualDisplay
{
public:
    bool start()
    {
        process.setProgram(QStringLiteral("sh"));
        process.setArguments({QStringLiteral("-c"),
                              QStringLiteral("exec Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp "
                                             "-noreset 2>/dev/null")});
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        if (!waitUntil([this] { return process.canReadLine() || process.state() != QProcess::Running; },
                       15000) ||
            !process.canReadLine())
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(process.readLine()).trimmed();
        return display.size() > 1;
    }
    ~VirtualDisplay()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    QString display;

private:
    QProcess process;
};

// The stand-in program on 127.0.0.1 with its operators, HTTP side, record and command port.
class StandIn
{
public:
    StandIn(const QString& folder, QStringList extra = {})
        : recordFile(folder + QStringLiteral("/standin.log")), extraArguments(std::move(extra))
    {
        port = freeLoopbackPort();
        httpPort = freeLoopbackPort();
        controlPort = freeLoopbackPort();
    }
    ~StandIn() { stop(); }

    // A port found free may be taken by another socket before the stand-in binds it: the
    // first start tries again on fresh ports. A later start (a restart) keeps its ports, which
    // the console knows.
    bool start()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce())
                return started = true;
            if (started)
                return false;
            stop();
            port = freeLoopbackPort();
            httpPort = freeLoopbackPort();
            controlPort = freeLoopbackPort();
        }
        return false;
    }
    // One start on the ports as they are: true once the stand-in is up.
    bool startOnce()
    {
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The chat domain of both sides.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTORELL_CHAT_DOMAIN"), QStringLiteral("localhost"));
        process->setProcessEnvironment(env);
        process->start(
            binary(QStringLiteral("vantorell-standin")),
            QStringList{QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                        QString::number(port), QStringLiteral("--http-port"), QString::number(httpPort),
                        QStringLiteral("--control-port"), QString::number(controlPort),
                        QStringLiteral("--record"), recordFile, QStringLiteral("--operator"),
                        QStringLiteral("demo:") + password + QStringLiteral(":Demo Operator"),
                        QStringLiteral("--operator"), QStringLiteral("colleague:colleague:Second Operator")} +
                extraArguments);
        if (!process->waitForStarted(10000))
            return false;
        return waitUntil([this] { return process->canReadLine() || process->state() != QProcess::Running; },
                         20000) &&
               process->state() == QProcess::Running;
    }
    void stop()
    {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(10000))
            process->kill();
        process.reset();
    }

    // One command on the command port; the reply line.
    QString command(const QString& line)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, controlPort);
        if (!socket.waitForConnected(5000))
            return QStringLiteral("error no connection");
        socket.write(line.toUtf8() + '\n');
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(10000))
                return QStringLiteral("error no reply");
        }
        return QString::fromUtf8(socket.readLine()).trimmed();
    }
    // The record: what the console sent, one stanza a line.
    QStringList record(const QString& kind = QString()) const
    {
        QFile file(recordFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (!text.isEmpty() && (kind.isEmpty() || text.startsWith(kind + QLatin1Char(' '))))
                lines << text;
        }
        return lines;
    }
    // The stanzas of one kind of the record ("message", "iq"), parsed.
    QList<QDomElement> stanzas(const QString& kind) const
    {
        QList<QDomElement> found;
        for (const QString& line : record(kind)) {
            const QDomElement stanza = TestXml::dom(line.mid(kind.size() + 1));
            if (!stanza.isNull())
                found << stanza;
        }
        return found;
    }
    QString httpBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(httpPort); }
    // What the stand-in's HTTP side serves at path (HTTP/1.0, so the body ends with the
    // connection); empty when it does not answer 200.
    QByteArray fetch(const QString& path) const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, httpPort);
        if (!socket.waitForConnected(5000))
            return {};
        socket.write("GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray response;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            response += socket.readAll();
        response += socket.readAll();
        const int end = response.indexOf("\r\n\r\n");
        if (!response.startsWith("HTTP/1.") || response.mid(9, 3) != "200" || end < 0)
            return {};
        return response.mid(end + 4);
    }

    // A password no other text of the run contains, for the scans.
    QString password = QStringLiteral("Pw-7q2Lx9-e2e");
    QString recordFile;
    quint16 port = 0, httpPort = 0, controlPort = 0;

private:
    QStringList extraArguments;
    std::unique_ptr<QProcess> process;
    bool started = false;
};

// The console executable under the virtual display, with the hook preloaded.
class Console
{
public:
    explicit Console(const QString& folder)
        : work(folder + QStringLiteral("/work")), hookPath(folder + QStringLiteral("/hook"))
    {
        QDir().mkpath(work);
    }
    ~Console() { stop(); }

    bool start(const QString& display, const StandIn& standIn) { return start(display, standIn.httpBase()); }
    // webBase: where the web front end and the file servers are (nothing listening is fine).
    bool start(const QString& display, const QString& webBase)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LD_PRELOAD"), binary(QStringLiteral("libvantorell-e2e-hook.so")));
        env.insert(QStringLiteral("VANTORELL_E2E_HOOK"), hookPath);
        // The hook is preloaded before the sanitizers' runtime of a sanitizer build.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("VANTORELL_CHAT_DOMAIN"), QStringLiteral("localhost"));
        for (const char* name : {"VANTORELL_WEB_FRONTEND", "VANTORELL_DATA_FILES", "VANTORELL_MEDIA_FILES"})
            env.insert(QString::fromLatin1(name), webBase);
        // Nothing listens on port 9: the configuration and update requests fail at once.
        for (const char* name : {"VANTORELL_CONFIG_SERVICE", "VANTORELL_WEBSITE"})
            env.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work);
        // Forwarding a channel goes before redirecting it to a file.
        process.setProcessChannelMode(errorFile.isEmpty() ? QProcess::ForwardedChannels
                                                          : QProcess::ForwardedOutputChannel);
        if (!errorFile.isEmpty())
            process.setStandardErrorFile(errorFile);
        process.start(program, arguments);
        if (!process.waitForStarted(10000))
            return false;
        return waitUntil(
                   [this] {
                       if (process.state() != QProcess::Running)
                           return true;
                       socket.connectToServer(hookPath);
                       return socket.waitForConnected(200);
                   },
                   60000) &&
               socket.state() == QLocalSocket::ConnectedState;
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(20000))
            process.kill();
        process.waitForFinished(5000);
    }

    QJsonObject ask(QJsonObject request)
    {
        if (socket.state() != QLocalSocket::ConnectedState) {
            socket.connectToServer(hookPath);
            if (!socket.waitForConnected(2000))
                return QJsonObject{{QStringLiteral("ok"), false},
                                   {QStringLiteral("error"), QStringLiteral("no hook")}};
        }
        socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        socket.flush();
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(20000))
                return QJsonObject{{QStringLiteral("ok"), false},
                                   {QStringLiteral("error"), QStringLiteral("no reply")}};
        }
        return QJsonDocument::fromJson(socket.readLine()).object();
    }
    // The first visible widget of that name (and more of the selector), or an empty object.
    QJsonObject widget(const QString& name, QJsonObject selector = {})
    {
        selector.insert(QStringLiteral("cmd"), QStringLiteral("get"));
        selector.insert(QStringLiteral("name"), name);
        const QJsonObject reply = ask(selector);
        return reply.contains(QStringLiteral("class")) ? reply : QJsonObject();
    }
    QString text(const QString& name, QJsonObject selector = {})
    {
        return widget(name, std::move(selector)).value(QStringLiteral("text")).toString();
    }
    bool act(const QString& cmd, const QString& name, QJsonObject more = {})
    {
        more.insert(QStringLiteral("cmd"), cmd);
        more.insert(QStringLiteral("name"), name);
        const QJsonObject reply = ask(more);
        if (!reply.value(QStringLiteral("ok")).toBool())
            qWarning("%s %s: %s", qPrintable(cmd), qPrintable(name),
                     QJsonDocument(reply).toJson(QJsonDocument::Compact).constData());
        return reply.value(QStringLiteral("ok")).toBool();
    }
    // A script's value in the transcript of the chat tab in front.
    QString transcript(const QString& script)
    {
        return ask({{QStringLiteral("cmd"), QStringLiteral("js")},
                    {QStringLiteral("name"), QStringLiteral("web")},
                    {QStringLiteral("within"), QStringLiteral("chat")},
                    {QStringLiteral("script"), script}})
            .value(QStringLiteral("value"))
            .toString();
    }
    // The panel of the tab button that shows label (the tab strip's panels and labels come in
    // the same order), or an empty object.
    QJsonObject panelOf(const QString& label)
    {
        const QJsonArray panels = ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                       {QStringLiteral("name"), QStringLiteral("panel")},
                                       {QStringLiteral("within"), QStringLiteral("Bar")}})
                                      .value(QStringLiteral("widgets"))
                                      .toArray();
        const QJsonArray labels = ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                       {QStringLiteral("name"), QStringLiteral("label")},
                                       {QStringLiteral("within"), QStringLiteral("Bar")}})
                                      .value(QStringLiteral("widgets"))
                                      .toArray();
        for (int i = 0; i < labels.size() && i < panels.size(); ++i) {
            if (labels.at(i).toObject().value(QStringLiteral("text")).toString() == label)
                return panels.at(i).toObject();
        }
        return {};
    }
    QStringList windowTitles()
    {
        QStringList titles;
        for (const QJsonValue& w : ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                        {QStringLiteral("class"), QStringLiteral("QWidget")}})
                                       .value(QStringLiteral("widgets"))
                                       .toArray()) {
            const QJsonObject o = w.toObject();
            if (o.value(QStringLiteral("window")).toBool())
                titles << o.value(QStringLiteral("text")).toString();
        }
        return titles;
    }
    QStringList allTexts()
    {
        QStringList texts;
        for (const QJsonValue& t :
             ask({{QStringLiteral("cmd"), QStringLiteral("texts")}}).value(QStringLiteral("texts")).toArray())
            texts << t.toString();
        return texts;
    }
    bool grab(const QString& name, const QString& file)
    {
        return ask({{QStringLiteral("cmd"), QStringLiteral("grab")},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("window"), true},
                    {QStringLiteral("file"), file}})
            .value(QStringLiteral("saved"))
            .toBool();
    }
    qint64 pid() const { return process.processId(); }
    bool running() const { return process.state() == QProcess::Running; }

    // A second start of this console for the same user, run until it ends: its exit code (-1
    // when it crashed or did not end) and what it wrote on its standard error. It runs
    // without the hook, whose socket belongs to the first.
    struct Ended
    {
        int exitCode = -1;
        QString said;
    };
    Ended startAgain(int ms = 60000)
    {
        QProcess second;
        QProcessEnvironment env = process.processEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        env.remove(QStringLiteral("VANTORELL_E2E_HOOK"));
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(work);
        second.start(program, arguments);
        if (!second.waitForStarted(10000))
            return {};
        if (!waitUntil([&second] { return second.state() == QProcess::NotRunning; }, ms)) {
            second.kill();
            second.waitForFinished(5000);
            return {};
        }
        return {second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1,
                QString::fromLocal8Bit(second.readAllStandardError())};
    }

    // More of the console's environment, set before start().
    QMap<QString, QString> environment;
    // What start() runs: the console of the build, or another (an installed one, or a command
    // that runs it).
    QString program = binary(QStringLiteral("Vantorell"));
    QStringList arguments;
    // Where the console's standard error goes, when not to the test's own.
    QString errorFile;
    QString work;
    QString hookPath;
    QProcess process;
    QLocalSocket socket;
};

// Signs in through the login dialog as "demo"; true once the main window names the operator.
inline bool signIn(Console& console, const QString& password)
{
    if (!waitUntil([&] { return !console.widget(QStringLiteral("txtUser")).isEmpty(); }, 30000))
        return false;
    console.act(QStringLiteral("type"), QStringLiteral("txtUser"),
                {{QStringLiteral("keys"), QStringLiteral("demo")}});
    console.act(QStringLiteral("type"), QStringLiteral("txtPassword"), {{QStringLiteral("keys"), password}});
    if (!waitUntil([&] { return console.text(QStringLiteral("txtPassword")).size() == password.size(); },
                   10000))
        return false;
    console.act(QStringLiteral("click"), QStringLiteral("cmdLogin"));
    return waitUntil(
        [&] {
            return console.widget(QStringLiteral("MainWindow")).value(QStringLiteral("title")).toString() ==
                   QStringLiteral("Vantorell - demo");
        },
        30000);
}

inline bool signIn(Console& console, StandIn& standIn)
{
    return signIn(console, standIn.password);
}

// What the status bar, the visitor list's notice and the availability selector show.
inline QString statusText(Console& console)
{
    return console.text(QStringLiteral("statusBar"));
}
inline QString stale(Console& console)
{
    return console.text(QStringLiteral("staleNotice"));
}
inline QString availability(Console& console)
{
    return console.text(QStringLiteral("text"), {{QStringLiteral("within"), QStringLiteral("OnlineStateSelector")}});
}

// Brings the visitors' tab to the front: its name carries the number of visitors.
inline bool showVisitors(Console& console)
{
    const QJsonArray labels = console
                                  .ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                        {QStringLiteral("name"), QStringLiteral("label")},
                                        {QStringLiteral("within"), QStringLiteral("Bar")}})
                                  .value(QStringLiteral("widgets"))
                                  .toArray();
    for (const QJsonValue& label : labels) {
        const QString text = label.toObject().value(QStringLiteral("text")).toString();
        if (text.startsWith(QStringLiteral("Посетители")) || text.startsWith(QStringLiteral("Visitors"))) {
            return console.act(QStringLiteral("click"), QStringLiteral("label"),
                               {{QStringLiteral("within"), QStringLiteral("Bar")}, {QStringLiteral("text"), text}}) &&
                   waitUntil(
                       [&] {
                           return !console
                                       .widget(QStringLiteral("list"),
                                               {{QStringLiteral("within"), QStringLiteral("VisitorListView")}})
                                       .isEmpty();
                       },
                       10000);
        }
    }
    return false;
}

// Every file below a folder, with its bytes.
inline QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(file.fileName(), file.readAll());
    }
    return files;
}

// The forms the operator's password takes on the way (the chat domain of both sides is
// "localhost").
inline QList<QByteArray> secretForms(const QString& user, const QString& password)
{
    return Secrets::forms(user, password, QStringLiteral("localhost"));
}

// What an operator sets once before signing in: the stand-in as the chat server, and the
// folder that "Save file as" uses.
inline void prepareSettings(const QString& folder, const StandIn& standIn)
{
    Settings::customServer.setValue(QStringLiteral("localhost:%1").arg(standIn.port));
    Settings::downloadsFolder.setValue(folder + QStringLiteral("/downloads"));
    QDir().mkpath(folder + QStringLiteral("/downloads"));
}

// What the runs share, for a test class to derive from: a scratch folder, the display, the
// stand-in program and the console, each started by the run that wants it. A failed check
// in a start fails the test function that called it (see QTest::currentTestFailed()).
class ConsoleTest : public QObject
{
protected:
    // The folder, the display and the stand-in with arguments, and the settings that point
    // the console at it.
    void startStandIn(const QStringList& arguments)
    {
        QVERIFY(folder.isValid());
        QVERIFY2(display.start(), "Xvfb did not start");
        standIn = std::make_unique<StandIn>(folder.path(), arguments);
        QVERIFY2(standIn->start(), "the stand-in did not start");
        prepareSettings(folder.path(), *standIn);
    }
    // The console on the display against the stand-in, once its hook answers.
    void startConsole()
    {
        console = std::make_unique<Console>(folder.path());
        QVERIFY2(console->start(display.display, *standIn),
                 "the console did not start or its hook did not answer");
    }
    // The console, then the stand-in: whichever of them runs.
    void stopProcesses()
    {
        if (console)
            console->stop();
        if (standIn)
            standIn->stop();
    }

    QTemporaryDir folder;
    VirtualDisplay display;
    std::unique_ptr<StandIn> standIn;
    std::unique_ptr<Console> console;
};

} // namespace e2e
