#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QWindow;

// Drags a frameless window with the left mouse button. The window feeds it
// its mouse events. A move with the left button held hands the drag to the
// window manager (QWindow::startSystemMove); where that is refused, as with no
// window manager or for a window that bypasses it, the window follows the
// mouse itself until the button is released.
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

    QPointer<QWidget> m_window;
    std::function<bool(QWindow*)> m_startSystemMove;
    Mode m_mode = Mode::Idle;
    bool m_pressed = false;
    QPoint m_grabOffset; // mouse position minus window position
};
