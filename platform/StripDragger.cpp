/*
 * Turns the window's mouse events into a drag. Press records the window's starting place and the
 * grab offset. Move either hands the drag to the window manager once or moves the window itself.
 * Release, or a move without the left button, ends the drag through End. While the window is
 * spread, Move only records where the strip would stand, and End gathers the window back to that
 * spot. After a system move, the settle timer calls Settle until the window stands still, and only
 * then reports the drop.
 */
#include "StripDragger.h"

#include "X11WindowState.h"

#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

// A missing native window counts as a refused system move, so Move falls back to following the
// mouse.
StripDragger::StripDragger(QWidget* window)
    : m_window(window), m_startSystemMove([](QWindow* w) { return w && w->startSystemMove(); }),
      m_buttonHeld([] { return X11WindowState::PrimaryButtonDown(); })
{
    m_settle.setInterval(kSettleMs);
    QObject::connect(&m_settle, &QTimer::timeout, [this] { Settle(); });
}

void StripDragger::Press(Qt::MouseButton button, const QPoint& globalPos)
{
    if (!m_window)
        return;
    // A press after the window manager's move: that drag is over.
    if (m_mode == Mode::System)
        End();
    // A press while an earlier system move is still settling ends that drag now. Its drop is told
    // only if the window left the place where that drag began.
    if (m_settle.isActive()) {
        m_settle.stop();
        if (m_window->pos() != m_pressPos && m_dropped)
            m_dropped();
    }
    if (button != Qt::LeftButton)
        return;
    m_pressed = true;
    m_mode = Mode::Idle;
    m_pressPos = m_window->pos();
    m_grabOffset = globalPos - m_window->pos();
    // Spread at the press, so the pointer is already over the window at the first quick move.
    if (m_window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint) &&
        m_window->testAttribute(Qt::WA_TranslucentBackground))
        Spread();
}

void StripDragger::Spread()
{
    const QScreen* screen = m_window->screen();
    if (!screen || m_spread)
        return;
    m_stripPos = m_window->pos();
    m_stripSize = m_window->size();
    m_spreadArea = screen->virtualGeometry();
    m_spread = true;
    // The fixed size goes first: the strip's own fixed size would otherwise clamp the new
    // geometry.
    m_window->setFixedSize(m_spreadArea.size());
    m_window->setGeometry(m_spreadArea);
    m_window->update();
}

void StripDragger::Gather()
{
    if (!m_spread)
        return;
    m_spread = false;
    m_window->setFixedSize(m_stripSize);
    m_window->setGeometry(QRect(m_stripPos, m_stripSize));
    m_window->update();
}

void StripDragger::Move(Qt::MouseButtons buttons, const QPoint& globalPos)
{
    if (!m_window)
        return;
    if (!(buttons & Qt::LeftButton)) {
        // The release went elsewhere (e.g. to the window manager's move).
        End();
        return;
    }
    // Spread, the window itself stays put. With a grab offset of (10, 5) and the mouse at (500,
    // 300), the strip stands at (490, 295), and SpreadStrip draws it there.
    if (m_spread) {
        m_mode = Mode::Following;
        m_stripPos = globalPos - m_grabOffset;
        m_window->update();
        return;
    }
    switch (m_mode) {
    case Mode::System:
        return;
    case Mode::Idle:
        // The press was not seen here, so the grab is taken at this first move.
        if (!m_pressed) {
            m_grabOffset = globalPos - m_window->pos();
            m_pressPos = m_window->pos();
        }
        m_pressed = true;
        // No window manager moves a window that bypasses it.
        if (!m_window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint) &&
            m_startSystemMove(m_window->windowHandle())) {
            m_mode = Mode::System;
            return;
        }
        // Falls through, so that this first move already moves the window.
        m_mode = Mode::Following;
        [[fallthrough]];
    case Mode::Following:
        m_window->move(globalPos - m_grabOffset);
        return;
    }
}

void StripDragger::Release(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    End();
}

void StripDragger::End()
{
    // The mode is kept before the reset, because it decides below whether the drop is told now or
    // after settling.
    const Mode mode = m_mode;
    m_mode = Mode::Idle;
    m_pressed = false;
    if (!m_window)
        return;
    Gather();
    if (mode == Mode::System) {
        // The window manager may still be moving it.
        m_lastSeen = m_window->pos();
        m_settle.start();
    } else if (mode == Mode::Following && m_dropped) {
        m_dropped();
    }
}

void StripDragger::Settle()
{
    if (!m_window) {
        m_settle.stop();
        return;
    }
    const QPoint now = m_window->pos();
    // A drop needs one quiet look: button up and the window at the same place as at the previous
    // tick.
    if (m_buttonHeld() || now != m_lastSeen) {
        m_lastSeen = now;
        return;
    }
    m_settle.stop();
    if (now != m_pressPos && m_dropped)
        m_dropped();
}

void StripDragger::Feed(const QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        Press(event->button(), global);
        break;
    case QEvent::MouseMove:
        Move(event->buttons(), global);
        break;
    case QEvent::MouseButtonRelease:
        Release(event->button());
        break;
    default:
        break;
    }
}
