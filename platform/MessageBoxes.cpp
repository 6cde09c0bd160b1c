#include "MessageBoxes.h"

#include "CaptureCapability.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

namespace {
IMessageBoxes* g_override = nullptr;

// Every box is also one line on stderr, so the desktop's journal keeps it.
void Present(const MessageBoxRequest& request)
{
    const QByteArray line = MessageTraceLine(request).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    MessageBoxes().Show(request);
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

void ShowAlert(QWidget* owner, const QString& text)
{
    const QString hint = CaptureCapabilityHint(text);
    Present({owner, QStringLiteral("Alert!"), hint.isEmpty() ? text : text + u'\n' + hint,
             MessageIcon::None});
}

void ShowAppMessage(const QString& text, MessageIcon icon, QWidget* owner)
{
    Present({owner, QCoreApplication::applicationName(), text, icon});
}

void QtMessageBoxes::Show(const MessageBoxRequest& request)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.icon) {
    case MessageIcon::None:
        break;
    case MessageIcon::Exclamation:
        icon = QMessageBox::Warning;
        break;
    case MessageIcon::Error:
        icon = QMessageBox::Critical;
        break;
    }
    QMessageBox box(icon, request.caption, request.text, QMessageBox::Ok, request.owner);
    box.exec();
}
