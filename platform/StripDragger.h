#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QWindow;

// Drags a frameless window with the left mouse button. The window feeds it
// its mouse events. A move with the left button held hands the drag to the
// window manager (QWindow::startSystemMove); where that is refused, as with no
// window manager or for a window that bypasses it, the window follows the
// mouse itself until the button is released.
//
// A window that bypasses the window manager and has an alpha channel (the
// strip under a Wayland compositor, through XWayland) is spread over its
// screen from the press to the release instead: the compositor sends the
// pointer only to the surface under it, and a small window that follows the
// mouse a moment late loses it at the first quick move (XWayland then even
// lets the button go). Spread, the window stays under the pointer; it draws
// itself at SpreadStrip() and is nothing elsewhere, and at the release it is
// its own size again where it was dropped.
class StripDragger
{
public:
    explicit StripDragger(QWidget* window);

    void Press(Qt::MouseButton button, const QPoint& globalPos);
    void Move(Qt::MouseButtons buttons, const QPoint& globalPos);
    void Release(Qt::MouseButton button);

    // Convenience: routes press, move and release events; others are ignored.
    void Feed(const QMouseEvent* event);

    // True from the start of a drag until the left button is released.
    bool IsDragging() const { return m_mode != Mode::Idle; }
    // True while the window is moved by this object rather than the system.
    bool IsFollowingMouse() const { return m_mode == Mode::Following; }
    // True while the window is spread over its screen for a drag.
    bool IsSpread() const { return m_spread; }
    // Where the window draws itself while spread, in its own coordinates.
    QRect SpreadStrip() const { return QRect(m_stripPos - m_spreadArea.topLeft(), m_stripSize); }

    // Called once a drag that moved the window has ended, with the window
    // where it was dropped (its own size again, when it was spread). The
    // window manager's move tells the window nothing when it ends (Qt even
    // reports the button released as it begins): the dragger then asks the
    // X server every kSettleMs until the button is up and the window has
    // stood still for one look.
    void SetDropped(std::function<void()> dropped) { m_dropped = std::move(dropped); }
    static constexpr int kSettleMs = 100;
    // Replaces the question whether the button is still down (tests).
    void SetButtonHeld(std::function<bool()> held) { m_buttonHeld = std::move(held); }
    // True while a drag the window manager ran may still be going on.
    bool IsSettling() const { return m_settle.isActive(); }

    // Replaces the system move request (tests).
    void SetSystemMove(std::function<bool(QWindow*)> start)
    {
        m_startSystemMove = std::move(start);
    }

private:
    enum class Mode
    {
        Idle,
        System,
        Following,
    };

    void Spread();
    void Gather();
    // The drag (if any) is over: the window gathered, the drop told.
    void End();
    // One look after the window manager's move: told once it has ended.
    void Settle();

    QPointer<QWidget> m_window;
    bool m_spread = false;
    QRect m_spreadArea; // the window's geometry while spread
    QPoint m_stripPos;  // where the strip stands while spread, on the screen
    QSize m_stripSize;  // the window's own size
    std::function<bool(QWindow*)> m_startSystemMove;
    std::function<void()> m_dropped;
    std::function<bool()> m_buttonHeld;
    QTimer m_settle;
    QPoint m_pressPos; // the window's place when the drag began
    QPoint m_lastSeen; // where the last look after a system move found it
    Mode m_mode = Mode::Idle;
    bool m_pressed = false;
    QPoint m_grabOffset; // mouse position minus window position
};
