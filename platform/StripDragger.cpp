#include "StripDragger.h"

#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

StripDragger::StripDragger(QWidget* window)
    : m_window(window), m_startSystemMove([](QWindow* w) { return w && w->startSystemMove(); })
{
}

void StripDragger::Press(Qt::MouseButton button, const QPoint& globalPos)
{
    if (button != Qt::LeftButton || !m_window)
        return;
    m_pressed = true;
    m_mode = Mode::Idle;
    m_grabOffset = globalPos - m_window->pos();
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
        m_mode = Mode::Idle;
        m_pressed = false;
        Gather();
        return;
    }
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
        if (!m_pressed)
            m_grabOffset = globalPos - m_window->pos();
        m_pressed = true;
        // No window manager moves a window that bypasses it.
        if (!m_window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint) &&
            m_startSystemMove(m_window->windowHandle())) {
            m_mode = Mode::System;
            return;
        }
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
    m_mode = Mode::Idle;
    m_pressed = false;
    if (m_window)
        Gather();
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
