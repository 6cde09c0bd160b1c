// The settings and protocols dialogs' rules without a toolkit: a fake dialog
// records what the rules show, and every prompt, focus and confirmation in
// the order they happen.
#include "DialogExchange.h"
#include "SetupForm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// UTF-8 to UTF-16 for the texts the rules show (no text here leaves the BMP).
std::u16string Utf16(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : 3;
        char16_t unit = length == 1 ? c : length == 2 ? (c & 0x1f) : (c & 0x0f);
        for (int k = 1; k < length; ++k)
            unit = char16_t((unit << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f));
        out.push_back(unit);
        i += size_t(length);
    }
    return out;
}

struct FakeControl
{
    std::u16string text;
    std::vector<std::string> items;
    int selection = -1;
    bool checked = false;
    bool enabled = true;
    int min = 0, max = 0, page = 0, position = 0;
};

class FakeDialog : public IDialogView
{
public:
    // Every control of the two dialogs exists, empty, before the rules run.
    FakeDialog()
    {
        using enum DialogControl;
        for (DialogControl c : {UnitSize, UnitFee, Direction, Transparency, TopMost, FeeUpdate,
                                ModePerUnit, ModeBase, BaseUnits, BaseFee, TransparencyValue,
                                FreeHours, Budget, AtBudget, Ipv4, Ipv6, Interface})
            controls[c] = FakeControl{};
    }

    std::map<DialogControl, FakeControl> controls;
    // "prompt: <text>", "focus: <control id>", "accept", in order.
    std::vector<std::string> events;

    FakeControl& operator[](DialogControl c) { return controls.at(c); }
    // What a user does: types into a box, picks a method button.
    void Type(DialogControl c, const std::string& utf8) { controls.at(c).text = Utf16(utf8); }
    void PickMethod(int position)
    {
        controls[DialogControl::ModePerUnit].checked = position == 0;
        controls[DialogControl::ModeBase].checked = position == 1;
    }

    std::u16string Text(DialogControl c) const override { return controls.at(c).text; }
    void SetText(DialogControl c, const std::string& text) override
    {
        controls.at(c).text = Utf16(text);
    }
    void SetItems(DialogControl c, const std::vector<std::string>& items) override
    {
        controls.at(c).items = items;
        controls.at(c).selection = -1;
    }
    int ItemCount(DialogControl c) const override { return int(controls.at(c).items.size()); }
    int Selection(DialogControl c) const override { return controls.at(c).selection; }
    void Select(DialogControl c, int nIndex) override { controls.at(c).selection = nIndex; }
    bool IsChecked(DialogControl c) const override { return controls.at(c).checked; }
    void SetChecked(DialogControl c, bool bChecked) override { controls.at(c).checked = bChecked; }
    void Enable(DialogControl c, bool bEnable) override { controls.at(c).enabled = bEnable; }
    void SetRange(DialogControl c, int nMin, int nMax, int nPage) override
    {
        controls.at(c).min = nMin;
        controls.at(c).max = nMax;
        controls.at(c).page = nPage;
    }
    int Position(DialogControl c) const override { return controls.at(c).position; }
    void SetPosition(DialogControl c, int nPosition) override
    {
        controls.at(c).position = nPosition;
    }
    void ShowPrompt(const std::string& text) override { events.push_back("prompt: " + text); }
    void Focus(DialogControl c) override { events.push_back(Focused(c)); }
    void Accept() override { events.push_back("accept"); }

    static std::string Focused(DialogControl c) { return "focus: " + std::to_string(int(c)); }
};

// A settings dialog as a front end holds one: its values, its controls and
// the rules between them, prepared from the settings.
struct SetupDialog
{
    explicit SetupDialog(const MeterSettings& settings = {})
    {
        FillSetupFields(values, settings);
        form.Prepare();
    }
    SetupValues values;
    FakeDialog view;
    CSetupForm form{values, view};
};

std::vector<std::string> Refused(DialogControl c, const std::string& prompt, int times)
{
    std::vector<std::string> events;
    for (int i = 0; i < times; ++i) {
        events.push_back("prompt: " + prompt);
        events.push_back(FakeDialog::Focused(c));
    }
    return events;
}

const std::vector<std::string> kAccepted = {"accept"};

} // namespace

// The default settings as the dialog first shows them; the lists are filled
// before their selection is shown, the base boxes disabled under the per-unit
// method.
TEST(SetupForm, PrepareShowsTheSettings)
{
    SetupDialog d;
    FakeDialog& v = d.view;
    EXPECT_EQ(v[DialogControl::UnitSize].text, u"4096");
    EXPECT_EQ(v[DialogControl::UnitFee].text, u"1");
    EXPECT_EQ(v[DialogControl::Direction].items,
              (std::vector<std::string>{"All", "Download", "Upload"}));
    EXPECT_EQ(v[DialogControl::Direction].selection, 0);
    EXPECT_EQ(v[DialogControl::FeeUpdate].items.size(), 30u);
    EXPECT_EQ(v[DialogControl::FeeUpdate].selection, 0);
    const FakeControl& bar = v[DialogControl::Transparency];
    EXPECT_EQ(bar.min, 20);
    EXPECT_EQ(bar.max, 100);
    EXPECT_EQ(bar.page, 16);
    EXPECT_EQ(bar.position, 70);
    EXPECT_EQ(v[DialogControl::TransparencyValue].text, u"70");
    EXPECT_TRUE(v[DialogControl::TopMost].checked);
    EXPECT_TRUE(v[DialogControl::ModePerUnit].checked);
    EXPECT_FALSE(v[DialogControl::ModeBase].checked);
    EXPECT_EQ(v[DialogControl::BaseUnits].text, u"20000");
    EXPECT_EQ(v[DialogControl::BaseFee].text, u"14000");
    EXPECT_FALSE(v[DialogControl::BaseUnits].enabled);
    EXPECT_FALSE(v[DialogControl::BaseFee].enabled);
    EXPECT_TRUE(v.events.empty());

    // The base package method, an unknown direction, a billing day, a check
    // state out of range and free hours.
    MeterSettings other;
    other.nFeeMode = FEE_BASE_PACKAGE;
    other.nDirection = 5;
    other.nBillingDay = BILLING_LAST_DAY;
    other.bTopMost = 3;
    other.strFreeHours = "23-7";
    SetupDialog e(other);
    EXPECT_TRUE(e.view[DialogControl::ModeBase].checked);
    EXPECT_FALSE(e.view[DialogControl::ModePerUnit].checked);
    EXPECT_TRUE(e.view[DialogControl::BaseFee].enabled);
    EXPECT_EQ(e.view[DialogControl::Direction].selection, -1);
    EXPECT_EQ(e.view[DialogControl::FeeUpdate].selection, 29);
    EXPECT_FALSE(e.view[DialogControl::TopMost].checked);
    EXPECT_EQ(e.view[DialogControl::FreeHours].text, u"23-7");
}

// Typed numbers are the numbers the user meant: digit groups taken whole,
// blanks around ignored, negative fees accepted.
TEST(SetupForm, TypedNumbersAreTakenAsMeant)
{
    struct Case
    {
        DialogControl control;
        const char* typed;
        double stored;
    };
    const Case cases[] = {
        {DialogControl::UnitSize, "4,096", 4096},
        {DialogControl::UnitSize, " 12 ", 12},
        {DialogControl::UnitSize, "+7", 7},
        {DialogControl::UnitFee, "1,000", 1000},
        {DialogControl::UnitFee, "-2.5", -2.5},
        {DialogControl::UnitFee, "12.3456789", double(12.3456789f)},
        {DialogControl::BaseUnits, "1,000,000", 1000000},
        {DialogControl::BaseFee, "14,000", 14000},
        {DialogControl::BaseFee, "-1,000", -1000},
        {DialogControl::Budget, "12,000", 12000},
    };
    for (const Case& c : cases) {
        SetupDialog d;
        d.view.Type(c.control, c.typed);
        d.form.OnOk();
        const SetupValues& v = d.values;
        const double stored = c.control == DialogControl::UnitSize    ? v.m_nUnitSize
                              : c.control == DialogControl::UnitFee   ? v.m_fUnitFee
                              : c.control == DialogControl::BaseUnits ? v.m_nBaseUnits
                              : c.control == DialogControl::BaseFee   ? v.m_nBaseFee
                                                                      : v.m_nBudget;
        EXPECT_EQ(stored, c.stored) << c.typed;
        EXPECT_EQ(d.view.events, kAccepted) << c.typed;
    }
}

// Each field's refusal on "확인": its own prompt, the focus back on that
// field after each showing, the dialog left open. A text that does not read
// is reported by both exchanges; a value that reads but is refused after
// them (a unit size below 1) once.
TEST(SetupForm, EachFieldHasItsPrompt)
{
    struct Case
    {
        DialogControl control;
        const char* typed;
        const char* prompt;
        int times;
    };
    const Case cases[] = {
        {DialogControl::UnitSize, "12abc", kIntPrompt, 2},
        {DialogControl::UnitSize, "", kIntPrompt, 2},
        {DialogControl::UnitSize, "1,00", kIntPrompt, 2},
        {DialogControl::UnitSize, "2147483648", kIntPrompt, 2},
        {DialogControl::UnitSize, "0", kUnitSizePrompt, 1},
        {DialogControl::UnitSize, "-4,096", kUnitSizePrompt, 1},
        {DialogControl::UnitFee, "1,5", kFloatPrompt, 2},
        {DialogControl::UnitFee, "3원", kFloatPrompt, 2},
        {DialogControl::UnitFee, "1e39", kFloatPrompt, 2},
        {DialogControl::BaseUnits, "-", kIntPrompt, 2},
        {DialogControl::BaseFee, "14,000원", kIntPrompt, 2},
        {DialogControl::FreeHours, "7-7", kFreeHoursPrompt, 2},
        {DialogControl::FreeHours, "night", kFreeHoursPrompt, 2},
        {DialogControl::Budget, "-1", kBudgetPrompt, 2},
        {DialogControl::Budget, "만원", kIntPrompt, 2},
    };
    for (const Case& c : cases) {
        SetupDialog d;
        const SetupValues before = d.values;
        d.view.Type(c.control, c.typed);
        d.form.OnOk();
        EXPECT_EQ(d.view.events, Refused(c.control, c.prompt, c.times)) << c.typed;
        // The refused field keeps its value.
        EXPECT_EQ(d.values.m_nBaseFee, before.m_nBaseFee) << c.typed;
        EXPECT_EQ(d.values.m_nBudget, before.m_nBudget) << c.typed;
        EXPECT_EQ(d.values.m_strFreeHours, before.m_strFreeHours) << c.typed;
    }
}

// With several fields wrong only the first in exchange order is reported;
// the fields before it take their new values, those after it keep the old.
TEST(SetupForm, TheFirstWrongFieldInOrderIsReported)
{
    struct Case
    {
        std::vector<std::pair<DialogControl, const char*>> typed;
        DialogControl reported;
        const char* prompt;
    };
    const Case cases[] = {
        {{{DialogControl::Budget, "-5"},
          {DialogControl::BaseFee, "x"},
          {DialogControl::UnitFee, "y"}},
         DialogControl::UnitFee,
         kFloatPrompt},
        {{{DialogControl::FreeHours, "25-1"}, {DialogControl::BaseUnits, "many"}},
         DialogControl::BaseUnits,
         kIntPrompt},
        {{{DialogControl::Budget, "-5"}, {DialogControl::FreeHours, "1-1"}},
         DialogControl::FreeHours,
         kFreeHoursPrompt},
        // A unit size below 1 is refused only once everything reads.
        {{{DialogControl::UnitSize, "0"}, {DialogControl::Budget, "-5"}},
         DialogControl::Budget,
         kBudgetPrompt},
    };
    for (const Case& c : cases) {
        SetupDialog d;
        d.view.Type(DialogControl::UnitSize, "512"); // first in order, valid
        d.view[DialogControl::TopMost].checked = false;
        for (const auto& [control, text] : c.typed)
            d.view.Type(control, text);
        d.form.OnOk();
        EXPECT_EQ(d.view.events, Refused(c.reported, c.prompt, 2)) << c.prompt;
        const bool bTopMostTaken = c.reported != DialogControl::UnitFee;
        EXPECT_EQ(d.values.m_bTopMost, bTopMostTaken ? 0 : 1) << c.prompt;
        EXPECT_EQ(d.values.m_nBaseFee, 14000) << c.prompt;
        EXPECT_EQ(d.values.m_nBudget, 0) << c.prompt;
    }
    // The unit size itself reads first of all.
    SetupDialog d;
    d.view.Type(DialogControl::UnitSize, "512");
    d.view.Type(DialogControl::UnitFee, "y");
    d.form.OnOk();
    EXPECT_EQ(d.values.m_nUnitSize, 512);
}

// "확인" takes the trackbar's position whatever the fields say; the label
// follows the thumb at once, the value waits for "확인".
TEST(SetupForm, OkTakesTheOpacityFromTheTrackbar)
{
    SetupDialog d;
    d.view[DialogControl::Transparency].position = 35;
    d.form.OnTransparencyMoved();
    EXPECT_EQ(d.view[DialogControl::TransparencyValue].text, u"35");
    EXPECT_EQ(d.values.m_nTransparency, 70);

    d.view.Type(DialogControl::UnitFee, "free");
    d.form.OnOk();
    EXPECT_EQ(d.values.m_nTransparency, 35);
    EXPECT_EQ(d.view.events, Refused(DialogControl::UnitFee, kFloatPrompt, 2));

    d.view.events.clear();
    d.view.Type(DialogControl::UnitFee, "0.5");
    d.form.OnOk();
    EXPECT_EQ(d.view.events, kAccepted);
    EXPECT_EQ(d.values.m_fUnitFee, 0.5f);
    const MeterSettings confirmed = ConfirmedSettings(d.values, MeterSettings{});
    EXPECT_EQ(confirmed.nTransparency, 35);
    EXPECT_EQ(confirmed.fUnitFee, 0.5f);
}

// A method button validates every field once, then switches whatever the
// outcome; the last method clicked is the one confirmed, and the disabled
// base boxes are still exchanged.
TEST(SetupForm, MethodButtonValidatesOnceAndSwitches)
{
    SetupDialog d;
    d.view.Type(DialogControl::UnitFee, "won");
    d.view.PickMethod(1);
    d.form.OnMethodClicked(FEE_BASE_PACKAGE);
    EXPECT_EQ(d.view.events, Refused(DialogControl::UnitFee, kFloatPrompt, 1));
    EXPECT_EQ(d.values.m_nFeeMode, FEE_BASE_PACKAGE);
    EXPECT_EQ(d.values.m_nModeRadio, 1);
    EXPECT_TRUE(d.view[DialogControl::BaseFee].enabled);
    EXPECT_TRUE(d.view[DialogControl::BaseUnits].enabled);

    d.view.events.clear();
    d.view.Type(DialogControl::UnitFee, "2");
    d.view.Type(DialogControl::BaseUnits, "30,000");
    d.view.Type(DialogControl::BaseFee, "15000");
    d.view.PickMethod(0);
    d.form.OnMethodClicked(FEE_PER_UNIT);
    EXPECT_TRUE(d.view.events.empty());
    EXPECT_FALSE(d.view[DialogControl::BaseFee].enabled);
    d.form.OnOk();
    EXPECT_EQ(d.view.events, kAccepted);
    const MeterSettings s = ConfirmedSettings(d.values, MeterSettings{});
    EXPECT_EQ(s.nFeeMode, FEE_PER_UNIT);
    EXPECT_EQ(s.nBaseUnits, 30000);
    EXPECT_EQ(s.nBaseFee, 15000);
}

// A refused base box left behind a switch to the per-unit method still
// blocks "확인" until the base package is chosen again and it is corrected.
TEST(SetupForm, RefusedDisabledBaseBoxBlocksConfirmation)
{
    MeterSettings base;
    base.nFeeMode = FEE_BASE_PACKAGE;
    SetupDialog d(base);
    d.view.Type(DialogControl::BaseFee, "free");
    d.view.PickMethod(0);
    d.form.OnMethodClicked(FEE_PER_UNIT);
    d.form.OnOk();
    std::vector<std::string> expected = Refused(DialogControl::BaseFee, kIntPrompt, 3);
    EXPECT_EQ(d.view.events, expected);

    d.view.events.clear();
    d.view.PickMethod(1);
    d.form.OnMethodClicked(FEE_BASE_PACKAGE);
    d.view.Type(DialogControl::BaseFee, "9,900");
    d.form.OnOk();
    expected = Refused(DialogControl::BaseFee, kIntPrompt, 1);
    expected.push_back("accept");
    EXPECT_EQ(d.view.events, expected);
}

// Lists are read by their selection only; free hours lose the blanks around
// them, typed by hand or by a Korean input method.
TEST(SetupForm, ChoicesAndTextsComeBack)
{
    SetupDialog d;
    d.view[DialogControl::Direction].selection = 2;
    d.view[DialogControl::FeeUpdate].selection = -1;
    d.view[DialogControl::AtBudget].checked = true;
    d.view[DialogControl::FreeHours].text = u"\u3000 1-6\t";
    d.form.OnOk();
    EXPECT_EQ(d.view.events, kAccepted);
    MeterSettings kept;
    kept.nBillingDay = 14;
    const MeterSettings s = ConfirmedSettings(d.values, kept);
    EXPECT_EQ(s.nDirection, DIR_UPLOAD);
    EXPECT_EQ(s.nBillingDay, 14); // no selection keeps the day
    EXPECT_EQ(s.bAtBudget, 1);
    EXPECT_EQ(s.strFreeHours, "1-6");
}

TEST(ProtocolsForm, ShowsTheChoiceAndRefusesNoProtocol)
{
    CaptureChoice choice{true, false, "ppp0"};
    const std::vector<std::string> names = {"eth0", "wlan0"};
    FakeDialog view;
    CProtocolsForm form(choice, names, view);
    form.Prepare();
    // A chosen device absent now stays chosen, at the end of the list.
    EXPECT_EQ(view[DialogControl::Interface].items,
              (std::vector<std::string>{"자동", "eth0", "wlan0", "ppp0"}));
    EXPECT_EQ(view[DialogControl::Interface].selection, 3);
    EXPECT_TRUE(view[DialogControl::Ipv4].checked);
    EXPECT_FALSE(view[DialogControl::Ipv6].checked);

    view[DialogControl::Ipv4].checked = false;
    form.OnOk();
    EXPECT_EQ(view.events, (std::vector<std::string>{std::string("prompt: ") + kNoProtocolPrompt,
                                                     FakeDialog::Focused(DialogControl::Ipv4)}));
    EXPECT_EQ(choice, (CaptureChoice{true, false, "ppp0"}));

    view.events.clear();
    view[DialogControl::Ipv6].checked = true;
    view[DialogControl::Interface].selection = 0;
    form.OnOk();
    EXPECT_EQ(view.events, kAccepted);
    EXPECT_EQ(choice, (CaptureChoice{false, true, ""}));

    // A present device by its name.
    view.events.clear();
    view[DialogControl::Interface].selection = 2;
    form.OnOk();
    EXPECT_EQ(choice.strInterface, "wlan0");
}
