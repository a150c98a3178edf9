#include "Desktop/QuickResponses/ScreenCompositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#ifdef VANTORELL_HAVE_XCB
#include <QtPlatformHeaders/QXcbScreenFunctions>

#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {
#ifdef VANTORELL_HAVE_XCB
// Asks the display (on a connection of its own: the toolkit keeps its own to itself) who
// owns the compositing manager's selection of the X screen.
bool x11ManagerRuns(const QScreen* screen)
{
    int preferred = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &preferred);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const int number = screen ? QXcbScreenFunctions::virtualDesktopNumber(screen) : preferred;
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(number);
    bool owned = false;
    // Only if the name exists: nobody can own a selection whose atom was never made.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return owned;
}
#endif
} // namespace

bool screenComposes(const QScreen* screen)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("cocoa") || platform == QLatin1String("windows") ||
        platform.startsWith(QLatin1String("wayland")))
        return true;
#ifdef VANTORELL_HAVE_XCB
    if (platform == QLatin1String("xcb"))
        return x11ManagerRuns(screen);
#else
    Q_UNUSED(screen)
#endif
    // offscreen, minimal, framebuffers: nothing composes.
    return false;
}
