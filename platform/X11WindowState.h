#pragma once

#include <QStringList>
#include <QWindow>

// _NET_WM_STATE handling on the X11 (xcb) platform. Every function does
// nothing and returns false on any other platform.
namespace X11WindowState {

// True when the application runs on the xcb platform.
bool Available();
// True when a window manager announces itself on the root window.
bool WindowManagerRunning();
// The name the window manager gives its check window (_NET_WM_NAME), such as
// "Openbox" or "wlroots wm"; empty when none announces itself.
QString WindowManagerName();
// True when the native window is mapped (viewable or not).
bool IsMapped(WId window);
// Rewrites the window's _NET_WM_STATE property: the atoms in `add` are put in,
// those in `remove` taken out, any others kept. For windows a window manager
// does not manage (unmapped, or no manager at all).
bool EditStateProperty(WId window, const QStringList& add, const QStringList& remove);
// Asks the window manager to add or remove up to two states of a mapped window
// (the EWMH client message to the root window).
bool RequestState(WId window, bool add, const QString& first, const QString& second = {});

// Writes _NET_WM_WINDOW_OPACITY for an opacity level from 0 to 1 as Qt does
// (the level of 0xFFFFFFFF). Written even when unchanged, so that a
// compositor reads it again. With `anew` the property is first deleted, in
// the same batch: a compositor that takes an unchanged value for no change
// (and kept a remapped window opaque) sees the level go and come back.
bool WriteOpacityProperty(WId window, double level, bool anew = false);

// Whether the first mouse button is down now, as the X server says (also while
// the window manager holds the pointer for a move); false when unknown.
bool PrimaryButtonDown();

} // namespace X11WindowState
