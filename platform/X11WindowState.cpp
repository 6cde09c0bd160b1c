/*
 * Talks to the X server over Qt's own xcb connection to read and change window-manager state:
 * whether a manager announces itself and its name, whether a native window is mapped, the
 * _NET_WM_STATE atoms, the opacity property and the first pointer button. Each public function
 * first fetches the connection, which is null unless the application runs on the xcb platform, and
 * then returns false or empty. Atom and property lookups are blocking round trips whose replies
 * xcb allocates with malloc and Reply frees. Writes are flushed before returning so they reach the
 * server at once. Built without xcb, every function is a stub that returns false or empty.
 */
#include "X11WindowState.h"

#include <QGuiApplication>

#if defined(GAVEL_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// xcb hands back reply structures allocated with malloc, so Reply releases them with free and
// never with delete.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Null on any platform plugin other than xcb, so every caller reads a null connection as "not
// X11".
xcb_connection_t* Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Root window of the first screen listed in the connection setup; none when the iterator yields no
// screen data.
xcb_window_t RootOf(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Interns with only_if_exists set to 0, so the server creates the atom when it is new; a failed
// round trip gives XCB_ATOM_NONE. Each call costs one blocking round trip, and callers repeat it
// for every name they use.
xcb_atom_t Atom(xcb_connection_t* c, const QString& name)
{
    const QByteArray n = name.toLatin1();
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, n.size(), n.constData()), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window named by `property` on `window`, or none.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    // Asks for one 32-bit item of type WINDOW from offset 0; a missing property, another type or
    // format, or fewer than 4 bytes of value all give none.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!r || r->type != XCB_ATOM_WINDOW || r->format != 32 ||
        xcb_get_property_value_length(r.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
}

// EWMH: the manager's check window names itself in the same property.
xcb_window_t CheckWindow(xcb_connection_t* c)
{
    // The child named on the root must name itself in the same property; an id on the root that
    // points at a window without that self-reference is not taken as a running manager.
    const xcb_atom_t check = Atom(c, QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
    const xcb_window_t child = WindowProperty(c, RootOf(c), check);
    if (child == XCB_WINDOW_NONE || WindowProperty(c, child, check) != child)
        return XCB_WINDOW_NONE;
    return child;
}

} // namespace

namespace X11WindowState {

bool Available()
{
    return Connection() != nullptr;
}

bool WindowManagerRunning()
{
    xcb_connection_t* c = Connection();
    return c && CheckWindow(c) != XCB_WINDOW_NONE;
}

QString WindowManagerName()
{
    xcb_connection_t* c = Connection();
    const xcb_window_t check = c ? CheckWindow(c) : xcb_window_t(XCB_WINDOW_NONE);
    if (check == XCB_WINDOW_NONE)
        return {};
    // Reads at most 256 32-bit units, that is up to 1024 bytes of UTF-8; a name stored as another
    // type, such as plain STRING, or in another format gives an empty string.
    const xcb_atom_t name = Atom(c, QStringLiteral("_NET_WM_NAME"));
    const xcb_atom_t utf8 = Atom(c, QStringLiteral("UTF8_STRING"));
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, check, name, utf8, 0, 256), nullptr));
    if (!r || r->type != utf8 || r->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
}

bool IsMapped(WId window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window)
        return false;
    Reply<xcb_get_window_attributes_reply_t> r(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), nullptr));
    // Anything but unmapped counts, so a window that is mapped under an unmapped parent
    // (unviewable) is reported as mapped.
    return r && r->map_state != XCB_MAP_STATE_UNMAPPED;
}

// A read-modify-write of the whole list: up to 1024 atoms are read, removals are applied before
// additions, so a name given in both lists ends up present exactly once.
bool EditStateProperty(WId window, const QStringList& add, const QStringList& remove)
{
    xcb_connection_t* c = Connection();
    if (!c || !window)
        return false;
    const auto w = static_cast<xcb_window_t>(window);
    const xcb_atom_t state = Atom(c, QStringLiteral("_NET_WM_STATE"));

    std::vector<xcb_atom_t> atoms;
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (r && r->type == XCB_ATOM_ATOM && r->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        // The value length is in bytes; dividing by 4 gives the number of 32-bit atoms.
        atoms.assign(data, data + xcb_get_property_value_length(r.get()) / 4);
    }
    for (const QString& name : remove)
        std::erase(atoms, Atom(c, name));
    for (const QString& name : add) {
        const xcb_atom_t a = Atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end())
            atoms.push_back(a);
    }

    // An empty list deletes the property instead of writing a zero-length one.
    if (atoms.empty())
        xcb_delete_property(c, w, state);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c);
    return true;
}

// Unlike EditStateProperty, this only sends a ClientMessage to the root with the substructure
// masks that EWMH requires; true means the event was sent, not that the manager acted on it.
bool RequestState(WId window, bool add, const QString& first, const QString& second)
{
    xcb_connection_t* c = Connection();
    if (!c || !window)
        return false;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = Atom(c, QStringLiteral("_NET_WM_STATE"));
    event.data.data32[0] = add ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = Atom(c, first);
    // An empty second name becomes XCB_ATOM_NONE, so the message asks for a single state.
    event.data.data32[2] = second.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : Atom(c, second);
    event.data.data32[3] = 1; // source: a normal application
    xcb_send_event(c, 0, RootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

bool WriteOpacityProperty(WId window, double level, bool anew)
{
    xcb_connection_t* c = Connection();
    if (!c || !window)
        return false;
    const auto w = static_cast<xcb_window_t>(window);
    const xcb_atom_t opacity = Atom(c, QStringLiteral("_NET_WM_WINDOW_OPACITY"));
    // The level is clamped to 0..1 and scaled to the full 32-bit range: 0.5 gives
    // qRound64(2147483647.5) = 2147483648.
    const auto value = static_cast<quint32>(qRound64(qBound(0.0, level, 1.0) * 0xFFFFFFFFu));
    // The delete and the change go out in one flush, so the server applies them back to back in
    // this order.
    if (anew)
        xcb_delete_property(c, w, opacity);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
    return true;
}

bool PrimaryButtonDown()
{
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    // The pointer is queried relative to the root; a failed reply gives false.
    const Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, RootOf(c)), nullptr));
    return reply && (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1);
}

} // namespace X11WindowState

#else

namespace X11WindowState {
// Built without xcb, every function gives the same answer as on a non-xcb platform: false or an
// empty name.
bool Available()
{
    return false;
}
bool WindowManagerRunning()
{
    return false;
}
QString WindowManagerName()
{
    return {};
}
bool IsMapped(WId)
{
    return false;
}
bool EditStateProperty(WId, const QStringList&, const QStringList&)
{
    return false;
}
bool RequestState(WId, bool, const QString&, const QString&)
{
    return false;
}
bool WriteOpacityProperty(WId, double, bool)
{
    return false;
}
bool PrimaryButtonDown()
{
    return false;
}
} // namespace X11WindowState

#endif
