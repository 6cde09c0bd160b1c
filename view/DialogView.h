#pragma once

#include <string>
#include <vector>

// The controls of the settings and protocols dialogs, as the shared dialog
// rules (SetupForm.h) name them; the values are the Win32 templates' control
// identifiers, so that front end passes them straight through.
enum class DialogControl
{
    // Settings dialog
    UnitSize = 1000,
    UnitFee = 1001,
    Direction = 1002,
    Transparency = 1003, // the opacity trackbar
    TopMost = 1005,
    FeeUpdate = 1006,
    ModePerUnit = 1007,
    ModeBase = 1010,
    BaseUnits = 1011,
    BaseFee = 1012,
    TransparencyValue = 1015, // the label beside the trackbar
    FreeHours = 1040,
    Budget = 1041,
    AtBudget = 1042,
    // Protocols dialog
    Ipv4 = 1017,
    Ipv6 = 1018,
    Interface = 1019,
};

// What the dialog rules ask of a dialog window. Each front end implements it
// once over its toolkit's controls; the rules decide what is shown, read,
// checked, refused and applied, the window only does it. Texts are UTF-8 on
// the way in; an edit box's text comes back as UTF-16, as both toolkits hold it.
class IDialogView
{
public:
    virtual ~IDialogView() = default;

    // Edit boxes and labels.
    virtual std::u16string Text(DialogControl control) const = 0;
    virtual void SetText(DialogControl control, const std::string& text) = 0;

    // Drop-down lists: their items replaced, how many there are, the selected
    // one (-1: none) and selecting one (-1: none).
    virtual void SetItems(DialogControl control, const std::vector<std::string>& items) = 0;
    virtual int ItemCount(DialogControl control) const = 0;
    virtual int Selection(DialogControl control) const = 0;
    virtual void Select(DialogControl control, int nIndex) = 0;

    // Check boxes and radio buttons. Unchecking a radio button leaves its
    // group with none selected.
    virtual bool IsChecked(DialogControl control) const = 0;
    virtual void SetChecked(DialogControl control, bool bChecked) = 0;

    virtual void Enable(DialogControl control, bool bEnable) = 0;

    // A trackbar: its range and page step, its thumb's position.
    virtual void SetRange(DialogControl control, int nMin, int nMax, int nPage) = 0;
    virtual int Position(DialogControl control) const = 0;
    virtual void SetPosition(DialogControl control, int nPosition) = 0;

    // A refusal's prompt in a box over the dialog (the program's title as its
    // caption, an exclamation mark), returning when the user has closed it.
    // Every call shows its box, the same text twice in a row included.
    virtual void ShowPrompt(const std::string& text) = 0;
    // The keyboard focus to a control, an edit box's whole text selected.
    virtual void Focus(DialogControl control) = 0;
    // Ends the dialog as confirmed.
    virtual void Accept() = 0;
};
