/*
 * Keeps a widget from staying minimised: a filter object that the widget owns sees each of its
 * window-state changes and, once the widget is minimised, clears the minimised bit on the next
 * turn of the event loop.
 */
#include "NeverMinimised.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class MinimiseRefuser : public QObject
{
public:
    explicit MinimiseRefuser(QWidget* w) : QObject(w), m_widget(w) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::WindowStateChange &&
            m_widget->isMinimized()) {
            // Not inside the window manager's own state change.
            QTimer::singleShot(0, m_widget, [w = m_widget] {
                if (w->isMinimized())
                    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            });
        }
        // Returns false so that the state change still reaches the widget as usual.
        return false;
    }

private:
    QWidget* m_widget;
};

} // namespace

void RefuseMinimising(QWidget* w)
{
    w->installEventFilter(new MinimiseRefuser(w));
}
