#include "SetupForm.h"

#include "DialogExchange.h"
#include "FreeHours.h"
#include "MeterSettings.h"

#include <iterator>
#include <optional>
#include <type_traits>

namespace {

// The method buttons in the order of their radio positions.
constexpr DialogControl kMethodButtons[] = {DialogControl::ModePerUnit, DialogControl::ModeBase};
constexpr int kMethodCount = int(std::size(kMethodButtons));

} // namespace

CSetupForm::CSetupForm(SetupValues& values, IDialogView& view) : m_values(values), m_view(view) {}

void CSetupForm::Prepare()
{
    // First exchange towards the controls; the lists are still empty.
    Exchange(false);

    // Page Up/Down move a fifth of the range, as a trackbar does by default.
    m_view.SetRange(DialogControl::Transparency, kMinTransparency, kMaxTransparency,
                    (kMaxTransparency - kMinTransparency) / 5);
    m_view.SetPosition(DialogControl::Transparency, m_values.m_nTransparency);
    m_view.SetText(DialogControl::TransparencyValue, FormatIntField(m_values.m_nTransparency));

    m_view.SetItems(DialogControl::Direction, DirectionItems());
    // Billing day items: their indexes are the billing day choices.
    m_view.SetItems(DialogControl::FeeUpdate, BillingDayItems());

    EnableBaseFields(m_values.m_nFeeMode);
    Exchange(false);
}

bool CSetupForm::Exchange(bool bSave)
{
    SetupValues& v = m_values;
    if (!ExchangeNumber(DialogControl::UnitSize, v.m_nUnitSize, bSave))
        return false;
    if (!ExchangeNumber(DialogControl::UnitFee, v.m_fUnitFee, bSave))
        return false;
    ExchangeListIndex(DialogControl::Direction, v.m_nDirection, bSave);
    ExchangeListIndex(DialogControl::FeeUpdate, v.m_nFeeUpdate, bSave);
    ExchangeCheck(DialogControl::TopMost, v.m_bTopMost, bSave);
    if (!ExchangeNumber(DialogControl::BaseUnits, v.m_nBaseUnits, bSave))
        return false;
    if (!ExchangeNumber(DialogControl::BaseFee, v.m_nBaseFee, bSave))
        return false;
    ExchangeRadio(v.m_nModeRadio, bSave);
    if (!ExchangeFreeHours(bSave))
        return false;
    if (!ExchangeBudget(bSave))
        return false;
    ExchangeCheck(DialogControl::AtBudget, v.m_bAtBudget, bSave);
    return true;
}

void CSetupForm::EnableBaseFields(int bEnable)
{
    const bool bOn = bEnable != 0;
    m_values.m_nModeRadio = bOn ? 1 : 0;
    m_view.Enable(DialogControl::BaseFee, bOn);
    m_view.Enable(DialogControl::BaseUnits, bOn);
}

void CSetupForm::OnMethodClicked(int nFeeMode)
{
    Exchange(true); // a refusal prompts once; the method changes all the same
    EnableBaseFields(nFeeMode);
    m_values.m_nFeeMode = nFeeMode;
}

void CSetupForm::OnTransparencyMoved()
{
    m_view.SetText(DialogControl::TransparencyValue,
                   FormatIntField(m_view.Position(DialogControl::Transparency)));
}

void CSetupForm::OnOk()
{
    // This exchange and the next both run, so a refused field is reported
    // twice before the dialog gives up on closing.
    Exchange(true);
    m_values.m_nTransparency = m_view.Position(DialogControl::Transparency);
    if (!Exchange(true))
        return;
    // The meter divides by the unit size: anything below 1 never leaves the dialog.
    if (m_values.m_nUnitSize < kMinUnitSize) {
        Refuse(DialogControl::UnitSize, kUnitSizePrompt);
        return;
    }
    m_view.Accept();
}

void CSetupForm::Refuse(DialogControl control, const char* prompt)
{
    m_view.ShowPrompt(prompt);
    m_view.Focus(control);
}

template <class Number>
bool CSetupForm::ExchangeNumber(DialogControl control, Number& value, bool bSave)
{
    static_assert(std::is_same_v<Number, int32_t> || std::is_same_v<Number, float>);
    constexpr bool bInt = std::is_same_v<Number, int32_t>;
    if (!bSave) {
        if constexpr (bInt)
            m_view.SetText(control, FormatIntField(value));
        else
            m_view.SetText(control, FormatFloatField(value));
        return true;
    }
    const std::u16string typed = m_view.Text(control);
    std::optional<Number> parsed;
    if constexpr (bInt)
        parsed = ParseIntField(typed);
    else
        parsed = ParseFloatField(typed);
    if (!parsed) {
        Refuse(control, bInt ? kIntPrompt : kFloatPrompt);
        return false;
    }
    value = *parsed;
    return true;
}

void CSetupForm::ExchangeListIndex(DialogControl control, int32_t& nIndex, bool bSave)
{
    // Only the selection in the list counts, never text typed into the box.
    if (bSave)
        nIndex = m_view.Selection(control);
    else
        m_view.Select(control, ListIndexToControl(nIndex, m_view.ItemCount(control)));
}

void CSetupForm::ExchangeCheck(DialogControl control, int32_t& bValue, bool bSave)
{
    if (bSave)
        bValue = m_view.IsChecked(control) ? 1 : 0;
    else // the box has two states; the in-between value 2 shows as ticked
        m_view.SetChecked(control, CheckStateToControl(bValue) != 0);
}

void CSetupForm::ExchangeRadio(int32_t& nIndex, bool bSave)
{
    if (bSave) {
        nIndex = -1;
        for (int i = 0; i < kMethodCount; ++i)
            if (m_view.IsChecked(kMethodButtons[i]))
                nIndex = i;
        return;
    }
    const int nSelected = RadioIndexToControl(nIndex, kMethodCount);
    // The selected one first, so a group that keeps one selected never has two.
    if (nSelected >= 0)
        m_view.SetChecked(kMethodButtons[nSelected], true);
    for (int i = 0; i < kMethodCount; ++i)
        if (i != nSelected)
            m_view.SetChecked(kMethodButtons[i], false);
}

bool CSetupForm::ExchangeFreeHours(bool bSave)
{
    if (!bSave) {
        m_view.SetText(DialogControl::FreeHours, m_values.m_strFreeHours);
        return true;
    }
    std::string typed = TrimmedFieldText(m_view.Text(DialogControl::FreeHours));
    if (!IsFreeHoursText(typed)) {
        Refuse(DialogControl::FreeHours, kFreeHoursPrompt);
        return false;
    }
    m_values.m_strFreeHours = std::move(typed);
    return true;
}

bool CSetupForm::ExchangeBudget(bool bSave)
{
    int32_t nBudget = m_values.m_nBudget;
    if (!ExchangeNumber(DialogControl::Budget, nBudget, bSave))
        return false;
    if (!bSave)
        return true;
    // A value that reads but is not accepted leaves the field as it was.
    if (nBudget < 0) {
        Refuse(DialogControl::Budget, kBudgetPrompt);
        return false;
    }
    m_values.m_nBudget = nBudget;
    return true;
}

CProtocolsForm::CProtocolsForm(CaptureChoice& choice,
                               const std::vector<std::string>& interfaceNames, IDialogView& view)
    : m_choice(choice), m_interfaceNames(interfaceNames), m_view(view)
{
}

void CProtocolsForm::Prepare()
{
    m_view.SetChecked(DialogControl::Ipv4, m_choice.bIpv4);
    m_view.SetChecked(DialogControl::Ipv6, m_choice.bIpv6);
    const InterfaceList items = InterfaceItems(m_interfaceNames, m_choice.strInterface);
    m_view.SetItems(DialogControl::Interface, items.labels);
    m_values = items.values;
    m_view.Select(DialogControl::Interface, items.selected);
}

void CProtocolsForm::OnOk()
{
    const bool bIpv4 = m_view.IsChecked(DialogControl::Ipv4);
    const bool bIpv6 = m_view.IsChecked(DialogControl::Ipv6);
    if (!bIpv4 && !bIpv6) {
        m_view.ShowPrompt(kNoProtocolPrompt);
        m_view.Focus(DialogControl::Ipv4);
        return;
    }
    m_choice.bIpv4 = bIpv4;
    m_choice.bIpv6 = bIpv6;
    const int nSelected = m_view.Selection(DialogControl::Interface);
    m_choice.strInterface = nSelected >= 0 && size_t(nSelected) < m_values.size()
                                ? m_values[size_t(nSelected)]
                                : std::string();
    m_view.Accept();
}
