#pragma once

class QScreen;

// Whether windows on the screen are composed by a compositing manager, so that a window's
// transparent pixels show what lies below it. Without one (an X11 display with no
// compositing manager running, or the offscreen platform), they show black instead.
// macOS, Windows and Wayland always compose; on X11 the manager owns the selection
// _NET_WM_CM_S<n> of the screen's X screen n.
bool screenComposes(const QScreen* screen);
