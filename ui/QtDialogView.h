#pragma once

#include "DialogView.h"

#include <map>

class QDialog;
class QWidget;

// A Qt dialog's controls as the shared dialog rules see them (IDialogView):
// each control is registered under its DialogControl once it is made, and
// handled by what it is (edit box, label, drop-down, check or radio button,
// slider). Refusal prompts stand over the dialog through the program's boxes.
class CQtDialogView : public IDialogView
{
public:
    explicit CQtDialogView(QDialog& dialog);

    void Add(DialogControl control, QWidget* pWidget);

    std::u16string Text(DialogControl control) const override;
    void SetText(DialogControl control, const std::string& text) override;
    void SetItems(DialogControl control, const std::vector<std::string>& items) override;
    int ItemCount(DialogControl control) const override;
    int Selection(DialogControl control) const override;
    void Select(DialogControl control, int nIndex) override;
    bool IsChecked(DialogControl control) const override;
    void SetChecked(DialogControl control, bool bChecked) override;
    void Enable(DialogControl control, bool bEnable) override;
    void SetRange(DialogControl control, int nMin, int nMax, int nPage) override;
    int Position(DialogControl control) const override;
    void SetPosition(DialogControl control, int nPosition) override;
    void ShowPrompt(const std::string& text) override;
    void Focus(DialogControl control) override;
    void Accept() override;

private:
    QWidget* Control(DialogControl control) const;
    template <class T> T* As(DialogControl control) const;

    QDialog& m_dialog;
    std::map<DialogControl, QWidget*> m_controls;
};
