#pragma once

#include "CaptureAlerts.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class QMessageBox;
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

// Shows OK message boxes that never stop the program: a box is shown and the
// call returns at once, so measuring, redrawing and saving go on while it
// stands. The program talks only to this service, so tests can swap in a
// recorder and read what was shown.
class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    // Shows the box and returns; it stays until the user closes it. A box of
    // the same caption and text still open is not shown a second time.
    virtual void Show(const MessageBoxRequest& request) = 0;
    // Show with a second button beside OK that runs onAction when pressed.
    virtual void ShowWithAction(const MessageBoxRequest& request, const QString& actionText,
                                std::function<void()> onAction)
    {
        (void)actionText;
        (void)onAction;
        Show(request);
    }
    // A dialog's prompt (a refused field): shown over its dialog, returning
    // once the user closed it, the event loop running meanwhile (the meter
    // goes on; only that dialog waits). A prompt is never merged with an open
    // box: asked twice, it comes twice, one after the other.
    virtual void ShowAndWait(const MessageBoxRequest& request) { Show(request); }
    // Returns once every box is closed, running the event loop meanwhile: for
    // a refusal whose box must be read before the program ends.
    virtual void WaitUntilClosed() {}
    // Closes every box still open: the program ends.
    virtual void CloseAll() {}
};

// The service in force; QtMessageBoxes unless a test installed another.
IMessageBoxes& MessageBoxes();
// Installs a service (nullptr restores the real one). The caller keeps ownership.
void SetMessageBoxes(IMessageBoxes* service);

// The line each box also writes to stderr: "gavelstrand: <caption>: <text>",
// the text's lines joined by blanks.
QString MessageTraceLine(const MessageBoxRequest& request);

// Convenience: the plain box with the caption "Alert!" used by the capture,
// with the alert's code when the capture gave one. A socket that could not be
// made for want of the capture capability gets a second line saying how to
// grant it.
void ShowAlert(QWidget* owner, const QString& text,
               std::optional<CaptureAlert> alert = std::nullopt);
// The framework box: captioned with the application's title.
void ShowAppMessage(const QString& text, MessageIcon icon, QWidget* owner = nullptr);
// A dialog's refusal prompt: the framework box over the dialog, returning
// when it was closed (IMessageBoxes::ShowAndWait); its line on stderr too.
void ShowAppPrompt(const QString& text, QWidget* dialog);

// While one lives, the boxes asked for wait (their line goes to stderr at
// once) and are shown when the last one goes: start-up opens the capture and
// resumes the measurement before any of its boxes stands.
class MessageBoxesHeldBack
{
public:
    MessageBoxesHeldBack();
    ~MessageBoxesHeldBack();
    MessageBoxesHeldBack(const MessageBoxesHeldBack&) = delete;
    MessageBoxesHeldBack& operator=(const MessageBoxesHeldBack&) = delete;
};

// The real boxes, through QMessageBox. A box over a modal dialog is modal to
// that dialog alone; any other box blocks nothing, and one that speaks for a
// window stands beside it rather than over it, so the strip stays readable
// and keeps its menu.
class QtMessageBoxes : public IMessageBoxes
{
public:
    ~QtMessageBoxes() override;
    void Show(const MessageBoxRequest& request) override;
    void ShowWithAction(const MessageBoxRequest& request, const QString& actionText,
                        std::function<void()> onAction) override;
    void ShowAndWait(const MessageBoxRequest& request) override;
    void WaitUntilClosed() override;
    void CloseAll() override;

    // The boxes open now, oldest first.
    QList<QMessageBox*> OpenBoxes() const;

private:
    QList<QPointer<QMessageBox>> m_open;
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
    void ShowAndWait(const MessageBoxRequest& request) override
    {
        ++prompts;
        Show(request);
    }
    void ShowWithAction(const MessageBoxRequest& request, const QString& actionText,
                        std::function<void()> onAction) override
    {
        actions.append({actionText, std::move(onAction)});
        Show(request);
    }
    void WaitUntilClosed() override { ++waits; }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& r : shown)
            t << r.text;
        return t;
    }
    QVector<MessageBoxRequest> shown;
    std::function<void(const MessageBoxRequest&)> whileOpen;
    // The second buttons of boxes shown with one: text and what it does.
    QVector<QPair<QString, std::function<void()>>> actions;
    int waits = 0;   // calls of WaitUntilClosed
    int prompts = 0; // of the boxes shown, those shown until closed (ShowAndWait)
};
