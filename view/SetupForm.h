#pragma once

#include "CaptureChoice.h"
#include "DialogView.h"
#include "SetupFields.h"

#include <cstdint>
#include <string>
#include <vector>

// The settings dialog's rules, the same for every front end: what its
// controls show, the exchange of every field in its fixed order with its
// checks, the refusals (prompt, then the focus on the refused field) and the
// confirm sequence. The dialog window only shows its controls and reports the
// user's clicks here; it reaches its controls through IDialogView.
class CSetupForm
{
public:
    // values: the dialog's fields, filled by the caller before the dialog
    // shows; view: its controls. Both outlive the form.
    CSetupForm(SetupValues& values, IDialogView& view);

    // Prepares the controls once, before the dialog first shows: the values
    // to the controls (the lists still empty), the trackbar's range and
    // position and its label, the lists' items, the base-package boxes, and
    // the values to the controls again (now selecting the list items).
    void Prepare();

    // The exchange in its fixed order, towards the controls (bSave false) or
    // from them with validation. A refusal shows its prompt, puts the focus on
    // the field and stops the exchange there, so earlier fields have their new
    // values and later ones keep the old; false then.
    bool Exchange(bool bSave);

    // Enables the two base-package boxes for a nonzero argument and records
    // the matching radio index; the radio buttons follow at the next exchange.
    void EnableBaseFields(int bEnable);

    // A method button was clicked (it has selected itself already): every
    // field is validated first, and the method changes whatever the outcome.
    void OnMethodClicked(int nFeeMode);

    // The trackbar moved: its label follows; the value waits for "확인".
    void OnTransparencyMoved();

    // "확인" (or Enter): an exchange whose refusal only prompts, the opacity
    // taken from the trackbar, then a second exchange that must succeed and a
    // unit size the meter can divide by before the dialog ends as confirmed.
    // A refused field so shows its prompt twice and keeps the dialog open.
    void OnOk();

private:
    // An edit box with an int32_t (integer text) or a float (decimal text).
    template <class Number> bool ExchangeNumber(DialogControl control, Number& value, bool bSave);
    void ExchangeListIndex(DialogControl control, int32_t& nIndex, bool bSave);
    void ExchangeCheck(DialogControl control, int32_t& bValue, bool bSave);
    void ExchangeRadio(int32_t& nIndex, bool bSave);
    bool ExchangeFreeHours(bool bSave);
    bool ExchangeBudget(bool bSave);
    void Refuse(DialogControl control, const char* prompt);

    SetupValues& m_values;
    IDialogView& m_view;
};

// The protocols dialog's rules: the two IP versions' ticks and the device
// list ("자동", the interfaces present, a chosen one that is absent now), and
// the confirmation, refused while neither version is ticked.
class CProtocolsForm
{
public:
    // choice: what the dialog shows and, once confirmed, what was chosen;
    // interfaceNames: the interfaces present now. Both outlive the form and
    // are filled before the dialog shows.
    CProtocolsForm(CaptureChoice& choice, const std::vector<std::string>& interfaceNames,
                   IDialogView& view);

    // Shows the choice in the controls, before the dialog first shows.
    void Prepare();
    // "확인": takes the choice from the controls and ends the dialog, unless
    // neither version is ticked (its prompt, the focus on IPv4, nothing taken).
    void OnOk();

private:
    CaptureChoice& m_choice;
    const std::vector<std::string>& m_interfaceNames;
    IDialogView& m_view;
    std::vector<std::string> m_values; // the interface each list item stands for
};
