#include "WindowAppearance.h"

#include "X11WindowState.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

const QString kAbove = QStringLiteral("_NET_WM_STATE_ABOVE");
const QString kStaysOnTop = QStringLiteral("_NET_WM_STATE_STAYS_ON_TOP");
const QStringList kSkipStates = {QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"),
                                 QStringLiteral("_NET_WM_STATE_SKIP_PAGER")};
const QString kKeeperName = QStringLiteral("gavel_tool_strip_states");

// Writes the strip's states into an unmapped window's _NET_WM_STATE, which the
// window manager reads when the window is mapped. Qt adds its own states to
// what it finds there, but never takes "above" out again, so it is kept in step
// with the stays-on-top flag here.
void WriteStatesBeforeMap(QWidget* w, WId id)
{
    const bool onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    QStringList add = kSkipStates;
    QStringList remove;
    (onTop ? add : remove) << kAbove << kStaysOnTop;
    X11WindowState::EditStateProperty(id, add, remove);
}

// The same states on a window that is already mapped.
void RequestStatesOnMappedWindow(QWidget* w, WId id)
{
    const bool onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (X11WindowState::WindowManagerRunning()) {
        X11WindowState::RequestState(id, true, kSkipStates[0], kSkipStates[1]);
        X11WindowState::RequestState(id, onTop, kAbove, kStaysOnTop);
    } else {
        WriteStatesBeforeMap(w, id);
    }
}

// Keeps the strip's window states across maps.
// - A window manager drops _NET_WM_STATE when a window is withdrawn, so the
//   states go in again before every map. The widget's show event comes after
//   the native window exists and before it is mapped.
// - After a change of the band, Qt's xcb platform replaces the native window
//   at the next show, after that event, and the new window starts without our
//   states. The first expose of a window we did not prepare asks for them on
//   the mapped window.
class ToolStripStates : public QObject
{
public:
    explicit ToolStripStates(QWidget* w) : QObject(w), m_widget(w) { setObjectName(kKeeperName); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show && !event->spontaneous())
            BeforeMap();
        else if (watched == m_window && event->type() == QEvent::Expose)
            AfterMap();
        return false;
    }

private:
    void BeforeMap()
    {
        QWindow* window = m_widget->windowHandle();
        if (!window)
            return;
        if (window != m_window) {
            m_window = window;
            window->installEventFilter(this);
        }
        m_preparedId = window->winId();
        if (!X11WindowState::IsMapped(m_preparedId))
            WriteStatesBeforeMap(m_widget, m_preparedId);
    }

    void AfterMap()
    {
        if (!m_window || !m_window->isExposed() || m_window->winId() == m_preparedId)
            return;
        m_preparedId = m_window->winId();
        RequestStatesOnMappedWindow(m_widget, m_preparedId);
    }

    QWidget* m_widget;
    QPointer<QWindow> m_window;
    WId m_preparedId = 0;
};

const QString kOpacityKeeperName = QStringLiteral("gavel_opacity_keeper");

// Gives the window its opacity again at every show: before it is mapped, and
// once more when it is first exposed, so that a compositor that forgot the
// level while the window was withdrawn (or a native window Qt made anew)
// reads it again. After the map the level is taken away and given again, so
// that a compositor that ignores an unchanged value (one that drew the
// remapped window opaque while the property still held the level) sees a
// change.
class OpacityKeeper : public QObject
{
public:
    explicit OpacityKeeper(QWidget* w) : QObject(w), m_widget(w)
    {
        setObjectName(kOpacityKeeperName);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show && !event->spontaneous()) {
            WatchWindow();
            Reapply(false);
            m_exposeDue = true;
        } else if (watched == m_window && event->type() == QEvent::Expose && m_exposeDue &&
                   m_window->isExposed()) {
            m_exposeDue = false;
            Reapply(true);
        }
        return false;
    }

private:
    void WatchWindow()
    {
        QWindow* window = m_widget->windowHandle();
        if (window && window != m_window) {
            m_window = window;
            window->installEventFilter(this);
        }
    }

    void Reapply(bool mapped)
    {
        if (!m_window)
            return;
        const double level = m_widget->windowOpacity();
        m_window->setOpacity(level);
        X11WindowState::WriteOpacityProperty(m_window->winId(), level, mapped);
    }

    QWidget* m_widget;
    QPointer<QWindow> m_window;
    bool m_exposeDue = false;
};

// What the X11 window manager that wlroots runs for XWayland calls itself.
const QString kWlrootsWindowManager = QStringLiteral("wlroots wm");

// The X11 window manager's name. Through XWayland the compositor may start
// its window manager a moment after the X server accepted us (an X server
// started on demand), so under Wayland a missing name is waited for briefly.
QString AnnouncedWindowManager()
{
    QString name = X11WindowState::WindowManagerName();
    if (!name.isEmpty() || !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return name;
    const QDeadlineTimer deadline(1000);
    while (name.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(50);
        name = X11WindowState::WindowManagerName();
    }
    return name;
}

} // namespace

double OpacityLevelForAlpha(int alpha)
{
    double level = alpha / 255.0;
    while (static_cast<int>(level * 255) < alpha)
        level = std::nextafter(level, 1.0);
    return level;
}

void ApplyOpacity(QWidget* w, int nPercent)
{
    w->setWindowOpacity(OpacityLevelForAlpha(AlphaFromPercent(nPercent)));
    if (!w->findChild<QObject*>(kOpacityKeeperName, Qt::FindDirectChildrenOnly))
        w->installEventFilter(new OpacityKeeper(w));
}

void MakeToolStrip(QWidget* w)
{
    Qt::WindowFlags flags =
        w->windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (X11WindowState::Available() && AnnouncedWindowManager() == kWlrootsWindowManager) {
        flags |= Qt::X11BypassWindowManagerHint;
        // With an alpha channel (the compositor always blends), so that a
        // drag can spread the window over the screen (see StripDragger).
        w->setAttribute(Qt::WA_TranslucentBackground);
    }
    w->setWindowFlags(flags);
    if (X11WindowState::Available() &&
        !w->findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly))
        w->installEventFilter(new ToolStripStates(w));
}

void FixStripSize(QWidget* w, QSize size)
{
    w->setFixedSize(size);
    // On a scaled screen Qt announces a resize increment of one logical pixel
    // in device pixels (2 x 2 at 1.5), counted from the base size. From its
    // default base a window manager rounds 209 x 33 down to 208 x 32; from a
    // base at the size itself the only size left is the size. Qt hands the
    // base size only to a native window that exists.
    w->winId();
    w->setBaseSize(size);
}

void SetStaysOnTop(QWidget* w, bool onTop)
{
    const Qt::WindowFlags flags = w->windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags == w->windowFlags())
        return;
    // setWindowFlags() may hide and re-create a shown window. Tell the widget
    // and the platform window directly instead; neither unmaps, and a window
    // not created yet takes the flags when it is.
    w->overrideWindowFlags(flags);
    QWindow* window = w->windowHandle();
    if (!window)
        return;
    window->setFlags(flags);

    if (!X11WindowState::Available())
        return;
    const WId id = window->winId();
    if (X11WindowState::IsMapped(id) && X11WindowState::WindowManagerRunning()) {
        // A managed window's state belongs to the window manager: ask it.
        X11WindowState::RequestState(id, onTop, kAbove, kStaysOnTop);
    } else {
        // Unmapped, or nobody manages it: the property is ours to keep true,
        // for the next map, for anyone reading it and for a window manager
        // started later.
        X11WindowState::EditStateProperty(id,
                                          onTop ? QStringList{kAbove, kStaysOnTop} : QStringList{},
                                          onTop ? QStringList{} : QStringList{kAbove, kStaysOnTop});
    }
}
