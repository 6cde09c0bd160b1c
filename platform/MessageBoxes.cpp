#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
IMessageBoxes* g_override = nullptr;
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
    MessageBoxes().Show({owner, QStringLiteral("Alert!"), text, MessageIcon::None});
}

void ShowAppMessage(const QString& text, MessageIcon icon, QWidget* owner)
{
    MessageBoxes().Show({owner, QCoreApplication::applicationName(), text, icon});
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
