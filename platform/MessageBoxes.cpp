#include "MessageBoxes.h"

#include "CaptureCapability.h"
#include "Placement.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <cstdio>
#include <utility>

namespace {

IMessageBoxes* g_override = nullptr;

// Boxes waiting for the start-up to finish, with their owners watched: an
// owner gone meanwhile leaves a box without owner.
struct HeldBox
{
    MessageBoxRequest request;
    QPointer<QWidget> owner;
};
int g_holdDepth = 0;
QVector<HeldBox> g_held;

// Every box is also one line on stderr, so the desktop's journal keeps it;
// also a box that is not shown because the same one is open.
void Present(const MessageBoxRequest& request)
{
    const QByteArray line = MessageTraceLine(request).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    if (g_holdDepth > 0)
        g_held.append({request, request.owner});
    else
        MessageBoxes().Show(request);
}

// Pixels between a box and the window it speaks for.
constexpr int kBesideGap = 2 * PLACEMENT_MARGIN;

ScreenRect ToScreenRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// A box that, shown for a window that is no dialog (the strip), goes beside
// that window instead of centred over it. Placed in its show event, before it
// is mapped, when its final size is known.
class BesideOwnerBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (event->spontaneous() || !owner || !owner->isVisible())
            return;
        const QScreen* screen = owner->screen();
        if (!screen)
            return;
        const ScreenRect place =
            PlaceBeside(ToScreenRect(owner->frameGeometry()), width(), height(),
                        ToScreenRect(screen->availableGeometry()), kBesideGap);
        move(place.left, place.top);
    }
};

QMessageBox::Icon ToQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        break;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString MessageTraceLine(const MessageBoxRequest& request)
{
    // The framework's boxes carry the program's name as caption: said once.
    const QString text = request.text.simplified();
    if (request.caption.isEmpty() || request.caption == QCoreApplication::applicationName())
        return QStringLiteral("gavelstrand: %1").arg(text);
    return QStringLiteral("gavelstrand: %1: %2").arg(request.caption, text);
}

IMessageBoxes& MessageBoxes()
{
    static QtMessageBoxes real;
    return g_override ? *g_override : real;
}

void SetMessageBoxes(IMessageBoxes* service)
{
    g_override = service;
}

void ShowAlert(QWidget* owner, const QString& text, std::optional<CaptureAlert> alert)
{
    const QString hint = alert ? CaptureCapabilityHint(*alert) : QString();
    Present({owner, QStringLiteral("Alert!"), hint.isEmpty() ? text : text + u'\n' + hint,
             MessageIcon::None});
}

void ShowAppMessage(const QString& text, MessageIcon icon, QWidget* owner)
{
    Present({owner, QCoreApplication::applicationName(), text, icon});
}

void ShowAppPrompt(const QString& text, QWidget* dialog)
{
    const MessageBoxRequest request{dialog, QCoreApplication::applicationName(), text,
                                    MessageIcon::Exclamation};
    const QByteArray line = MessageTraceLine(request).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    // The user is at the dialog: never held back, never merged.
    MessageBoxes().ShowAndWait(request);
}

MessageBoxesHeldBack::MessageBoxesHeldBack()
{
    ++g_holdDepth;
}

MessageBoxesHeldBack::~MessageBoxesHeldBack()
{
    if (--g_holdDepth > 0)
        return;
    const QVector<HeldBox> held = std::exchange(g_held, {});
    for (HeldBox box : held) {
        box.request.owner = box.owner; // null when the owner went meanwhile
        MessageBoxes().Show(box.request);
    }
}

QtMessageBoxes::~QtMessageBoxes()
{
    // Outlives the application object: what is left then is not touched.
    m_open.clear();
}

void QtMessageBoxes::Show(const MessageBoxRequest& request)
{
    for (QMessageBox* open : OpenBoxes()) {
        if (open->windowTitle() == request.caption && open->text() == request.text)
            return; // the same message still stands: its line on stderr is enough
    }
    m_open.removeIf([](const QPointer<QMessageBox>& gone) { return gone.isNull(); });
    auto* box = new BesideOwnerBox(ToQtIcon(request.icon), request.caption, request.text,
                                   QMessageBox::Ok, request.owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Over a modal dialog the box holds that dialog (which already holds
    // everything else); otherwise it holds nothing, and the strip goes on
    // taking its clicks and drawing its count.
    const bool overModal = request.owner && request.owner->window()->isModal();
    box->setWindowModality(overModal ? Qt::WindowModal : Qt::NonModal);
    m_open.append(box);
    // A new message takes the keyboard, as a modal one would: Return or
    // Escape closes it.
    box->show();
    box->raise();
    box->activateWindow();
}

void QtMessageBoxes::ShowWithAction(const MessageBoxRequest& request, const QString& actionText,
                                    std::function<void()> onAction)
{
    Show(request);
    // The box just made (a same box still open keeps its own buttons).
    QMessageBox* box = m_open.isEmpty() ? nullptr : m_open.last().data();
    if (!box || box->text() != request.text || box->windowTitle() != request.caption ||
        box->buttons().size() != 1)
        return;
    QPushButton* action = box->addButton(actionText, QMessageBox::AcceptRole);
    if (onAction)
        QObject::connect(action, &QPushButton::clicked, box, std::move(onAction));
}

void QtMessageBoxes::ShowAndWait(const MessageBoxRequest& request)
{
    m_open.removeIf([](const QPointer<QMessageBox>& gone) { return gone.isNull(); });
    QPointer<QMessageBox> box = new QMessageBox(ToQtIcon(request.icon), request.caption,
                                                request.text, QMessageBox::Ok, request.owner);
    // Holds its dialog alone: the strip and the tray go on meanwhile.
    box->setWindowModality(request.owner ? Qt::WindowModal : Qt::NonModal);
    m_open.append(box);
    box->exec();
    // CloseAll (the program ends) may have deleted it meanwhile.
    delete box.data();
}

QList<QMessageBox*> QtMessageBoxes::OpenBoxes() const
{
    QList<QMessageBox*> open;
    for (const QPointer<QMessageBox>& box : m_open)
        if (box && box->isVisible())
            open << box.data();
    return open;
}

void QtMessageBoxes::WaitUntilClosed()
{
    QEventLoop loop;
    const auto quitWhenNoneOpen = [this, &loop] {
        if (OpenBoxes().isEmpty())
            loop.quit();
    };
    for (QMessageBox* box : OpenBoxes()) {
        QObject::connect(box, &QDialog::finished, &loop, quitWhenNoneOpen);
        QObject::connect(box, &QObject::destroyed, &loop, quitWhenNoneOpen);
    }
    if (!OpenBoxes().isEmpty())
        loop.exec();
}

void QtMessageBoxes::CloseAll()
{
    for (const QPointer<QMessageBox>& box : std::exchange(m_open, {}))
        delete box.data();
}
