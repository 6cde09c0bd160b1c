#pragma once

#include <QString>
#include <QVector>

#include <functional>

class QWidget;

// Icons a message box can carry.
enum class MessageIcon
{
    None,
    Exclamation,
    Error,
};

// One message box as the program asked for it: OK button only.
struct MessageBoxRequest
{
    QWidget* owner = nullptr; // nullptr: a box with no owner window
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
};

// Shows modal OK message boxes. The program talks only to this service, so
// tests can swap in a recorder and read what was shown.
class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    // Returns when the user has closed the box.
    virtual void Show(const MessageBoxRequest& request) = 0;
};

// The service in force; QtMessageBoxes unless a test installed another.
IMessageBoxes& MessageBoxes();
// Installs a service (nullptr restores the real one). The caller keeps ownership.
void SetMessageBoxes(IMessageBoxes* service);

// The line each box also writes to stderr: "gavelstrand: <caption>: <text>",
// the text's lines joined by blanks.
QString MessageTraceLine(const MessageBoxRequest& request);

// Convenience: the plain box with the caption "Alert!" used by the capture. A
// socket that could not be made for want of the capture capability gets a
// second line saying how to grant it.
void ShowAlert(QWidget* owner, const QString& text);
// The framework box: captioned with the application's title.
void ShowAppMessage(const QString& text, MessageIcon icon, QWidget* owner = nullptr);

// The real boxes, through QMessageBox.
class QtMessageBoxes : public IMessageBoxes
{
public:
    void Show(const MessageBoxRequest& request) override;
};

// Test double: records every request and runs an optional hook inside Show,
// which stands for whatever happens while the real box would be open.
class RecordingMessageBoxes : public IMessageBoxes
{
public:
    void Show(const MessageBoxRequest& request) override
    {
        shown.append(request);
        if (whileOpen)
            whileOpen(request);
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& r : shown)
            t << r.text;
        return t;
    }
    QVector<MessageBoxRequest> shown;
    std::function<void(const MessageBoxRequest&)> whileOpen;
};
