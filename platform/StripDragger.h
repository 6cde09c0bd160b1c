#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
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

    QPointer<QWidget> m_window;
    bool m_spread = false;
    QRect m_spreadArea; // the window's geometry while spread
    QPoint m_stripPos;  // where the strip stands while spread, on the screen
    QSize m_stripSize;  // the window's own size
    std::function<bool(QWindow*)> m_startSystemMove;
    Mode m_mode = Mode::Idle;
    bool m_pressed = false;
    QPoint m_grabOffset; // mouse position minus window position
};
