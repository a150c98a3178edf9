// The quick-response popup on a real X display (an Xvfb of the test's own), with and without
// a compositing manager: where one runs, the popup is see-through beside its columns; where
// none does, see-through pixels would show black, so the popup is opaque and its window no
// larger than its columns, and the chat below stays in sight beside them.

#include "Desktop/QuickResponses/QuickResponsesMenu.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"
#include "Desktop/QuickResponses/ScreenCompositing.h"
#include "quickresponses/QuickResponsesPopupRows.h"
#include "quickresponses/QuickResponsesSession.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace QuickResponsesTest;

namespace {
const QColor below(20, 160, 60);

// Xvfb on a display number it picks itself, stopped with the object.
class VirtualX
{
public:
    bool start()
    {
        int out[2];
        if (pipe(out) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(out[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const QByteArray fd = QByteArray::number(out[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            return false;
        }
        // The server writes its display number once it accepts connections.
        QByteArray number;
        pollfd wait{out[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 15000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(out[0]);
        if (number.isEmpty())
            return false;
        name = ':' + number;
        return true;
    }
    ~VirtualX()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    QByteArray name;

private:
    pid_t pid = -1;
};

// What of a compositing manager matters here: it owns the selection _NET_WM_CM_S0.
class FakeManager
{
public:
    bool claim()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return false;
        xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool owned = owner && owner->owner == window;
        std::free(owner);
        std::free(atom);
        return owned;
    }
    // Gone with its window, as when the manager quits.
    void release()
    {
        if (!connection)
            return;
        xcb_destroy_window(connection, window);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        xcb_disconnect(connection);
        connection = nullptr;
    }
    ~FakeManager() { release(); }

private:
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
};
} // namespace

class TestQuickResponsesCompositing : public QObject
{
    Q_OBJECT

    Session session;
    FakeManager manager;
    bool onX;

public:
    explicit TestQuickResponsesCompositing(bool x) : onX(x) {}

private slots:
    void initTestCase()
    {
        if (!onX)
            QSKIP("Xvfb did not start");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(session.start({"comp-op"}));
        session.scenario().quickResponses["comp-op"] = {response("Hello there", "Greetings"),
                                                        response("Goodbye", "Greetings")};
        QVERIFY(session.signIn("comp-op"));
    }

    void cleanupTestCase()
    {
        manager.release();
        session.stop();
    }

    void popupOverTheChat_data()
    {
        QTest::addColumn<bool>("managed");
        QTest::newRow("no compositing manager") << false;
        QTest::newRow("a compositing manager runs") << true;
    }

    void popupOverTheChat()
    {
        QFETCH(bool, managed);
        if (managed)
            QVERIFY(manager.claim());
        else
            manager.release();
        QCOMPARE(screenComposes(QGuiApplication::primaryScreen()), managed);

        // The chat where the popup opens: one colour.
        QWidget chat;
        QPalette palette;
        palette.setColor(QPalette::Window, below);
        chat.setPalette(palette);
        chat.setAutoFillBackground(true);
        chat.setGeometry(0, 0, 1000, 700);
        chat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat));

        QuickResponsesMenuPopup popup;
        popup.updateInfo();
        popup.filter(QString());
        popup.move(20, 20);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QCOMPARE(popup.testAttribute(Qt::WA_TranslucentBackground), managed);
        if (managed)
            return; // nothing here composes what the popup leaves see-through

        QTest::qWait(100); // the columns settle and the server draws
        const int columns = mainMenuOf(&popup)->width() + subMenuOf(&popup)->width();
        QVERIFY(columns > 0 && columns + 100 < popup.width());
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QPoint beside = popup.mapToGlobal(QPoint(columns + 50, popup.height() / 2));
        const QPoint onRows = popup.mapToGlobal(QPoint(columns / 2, popup.height() / 2));
        QCOMPARE(QColor(screen.pixel(beside)), below);
        QVERIFY(QColor(screen.pixel(onRows)) != below);
    }
};

int main(int argc, char** argv)
{
    VirtualX display;
    const bool onX = display.start();
    if (onX) {
        qputenv("DISPLAY", display.name);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    TestQuickResponsesCompositing test(onX);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quickresponsescompositing.moc"
