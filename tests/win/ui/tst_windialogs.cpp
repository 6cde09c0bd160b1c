// The settings and protocols dialogs from their templates: what they show,
// the exchange rules (shared with the Qt dialogs), refusals and results. Each
// case drives the dialog from its open hook, before it shows, and message
// boxes are recorded instead of shown.
#include "MeterSettings.h"
#include "SetupFields.h"
#include "WideText.h"
#include "WinMessageBox.h"
#include "WinSetupDlg.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Holds the text of each message box the fixture's hook receives, in order; RunDialog clears it
// first, so the checks after a run see only the boxes of that run.
std::vector<std::string> g_boxes;

// Reads at most 255 wide characters, since GetDlgItemTextW cuts longer text to fit the buffer, and
// narrows them so they can be compared with the literals below.
std::string Text(HWND dlg, int id)
{
    wchar_t text[256]{};
    GetDlgItemTextW(dlg, id, text, int(std::size(text)));
    return Narrow(text);
}

// Only sets the text: nothing is read or checked until the dialog's OK handler runs.
void SetText(HWND dlg, int id, const char* utf8)
{
    SetDlgItemTextW(dlg, id, Widen(utf8).c_str());
}

// Sends the command synchronously, with the control's handle as lParam, so the dialog's handler
// has run by the time this returns. It changes no check state on its own.
void Click(HWND dlg, int id)
{
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id)));
}

// A radio button as the user clicks it: it selects itself, then tells the dialog.
void ClickRadio(HWND dlg, int id)
{
    // Checks id and unchecks the other buttons from IDC_MODE_PER_UNIT to IDC_MODE_BASE before the
    // click, so the handler sees the new mode; ChoicesComeBack relies on this to find the base
    // fields enabled.
    CheckRadioButton(dlg, IDC_MODE_PER_UNIT, IDC_MODE_BASE, id);
    Click(dlg, id);
}

// Returns the control's own answer, such as the item count for CB_GETCOUNT or the position for
// TBM_GETPOS.
LRESULT Send(HWND dlg, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendDlgItemMessageW(dlg, id, message, wParam, lParam);
}

// The script runs from inside DoModal, and each script here ends with a click on OK or Cancel,
// which is what lets DoModal return. The hook is removed afterwards so that later dialogs do not
// run the script.
INT_PTR RunDialog(CWinDialog& dlg, const std::function<void(HWND)>& script)
{
    g_boxes.clear();
    CWinDialog::SetOpenHook(script);
    const INT_PTR result = dlg.DoModal(nullptr);
    CWinDialog::SetOpenHook(nullptr);
    return result;
}

// Fills the dialog's fields from the settings; default settings give the values checked in
// DefaultsAreShown, such as unit size 4096 and transparency 70.
void Prepare(CSetupDlg& dlg, const MeterSettings& s = {})
{
    FillSetupFields(dlg, s);
}

} // namespace

// Common controls for the trackbar; message boxes recorded, not shown.
class WinDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the trackbar class, which the template needs before the dialog can create
        // IDC_TRANSPARENCY.
        InitCommonControls();
        // Records the text instead of showing a box, so a refusal never waits for a user and the
        // dialog stays scriptable.
        SetMessageBoxHook([](const MessageBoxCall& call) { g_boxes.push_back(Narrow(call.text)); });
    }
    // Removes the hook so the lambda that writes g_boxes is not used after this fixture.
    void TearDown() override { SetMessageBoxHook(nullptr); }
};

TEST_F(WinDialogs, DefaultsAreShown)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    CSetupDlg dlg(hInstance);
    Prepare(dlg);
    const INT_PTR result = RunDialog(dlg, [](HWND d) {
        EXPECT_TRUE(Text(d, IDC_UNIT_SIZE) == "4096");
        EXPECT_TRUE(Text(d, IDC_UNIT_FEE) == "1");
        EXPECT_TRUE(Text(d, IDC_BASE_UNITS) == "20000");
        EXPECT_TRUE(Text(d, IDC_BASE_FEE) == "14000");
        // Three directions, with the first one selected by default.
        EXPECT_EQ(Send(d, IDC_DIRECTION, CB_GETCOUNT), 3);
        EXPECT_EQ(Send(d, IDC_DIRECTION, CB_GETCURSEL), 0);
        EXPECT_TRUE(Text(d, IDC_DIRECTION) == "All");
        // Thirty fee-update entries; the default shows the first entry's text.
        EXPECT_EQ(Send(d, IDC_FEE_UPDATE, CB_GETCOUNT), 30);
        EXPECT_TRUE(Text(d, IDC_FEE_UPDATE) == "수동");
        // Transparency runs from 20 to 100, starts at 70, and the label beside the slider repeats
        // the position.
        EXPECT_EQ(Send(d, IDC_TRANSPARENCY, TBM_GETPOS), 70);
        EXPECT_EQ(Send(d, IDC_TRANSPARENCY, TBM_GETRANGEMIN), 20);
        EXPECT_EQ(Send(d, IDC_TRANSPARENCY, TBM_GETRANGEMAX), 100);
        EXPECT_TRUE(Text(d, IDC_TRANSPARENCY_VALUE) == "70");
        EXPECT_TRUE(IsDlgButtonChecked(d, IDC_TOPMOST) == BST_CHECKED);
        EXPECT_TRUE(IsDlgButtonChecked(d, IDC_MODE_PER_UNIT) == BST_CHECKED);
        EXPECT_TRUE(IsDlgButtonChecked(d, IDC_MODE_BASE) == BST_UNCHECKED);
        // In per-unit mode the base-package fields are disabled.
        EXPECT_TRUE(!IsWindowEnabled(GetDlgItem(d, IDC_BASE_UNITS)));
        EXPECT_TRUE(!IsWindowEnabled(GetDlgItem(d, IDC_BASE_FEE)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_PROTOCOLS)));
        wchar_t caption[64]{};
        GetWindowTextW(d, caption, 64);
        EXPECT_TRUE(Narrow(caption) == "설정하기");
        // Without a shown owner it stands in the middle of the work area.
        RECT work{}, rect{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(d, &rect);
        // Compares sums of opposite edges, which are twice the centres, so nothing is halved; for
        // example a work area of 0..1920 and a dialog of 660..1260 both sum to 1920. The tolerance
        // of 1 allows for an odd difference in width.
        EXPECT_LE(std::abs((rect.left + rect.right) - (work.left + work.right)), 1);
        EXPECT_LE(std::abs((rect.top + rect.bottom) - (work.top + work.bottom)), 1);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(g_boxes.empty());
}

// Texts typed into the two per-unit fields, and the numbers the dialog must produce from them.
struct TextCase
{
    const char* unitSize;
    const char* unitFee;
    int32_t wantUnitSize;
    float wantFee;
};

TEST_F(WinDialogs, TextsAreTheNumbersMeant)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    // Accepted forms include thousands separators in groups of three, surrounding spaces, a
    // leading sign and an exponent. The fee is compared exactly, against the float nearest to the
    // decimal text.
    const TextCase cases[] = {
        {"4,096", "1,000", 4096, 1000.0f},
        {" 12 ", "0.5", 12, 0.5f},
        {"14,000", "12.3456789", 14000, 12.3456789f},
        {"+7", "-2e1", 7, -20.0f},
        {"1,000,000", "-1,000.5", 1000000, -1000.5f},
    };
    for (const TextCase& c : cases) {
        CSetupDlg dlg(hInstance);
        Prepare(dlg);
        const INT_PTR result = RunDialog(dlg, [&c](HWND d) {
            SetText(d, IDC_UNIT_SIZE, c.unitSize);
            SetText(d, IDC_UNIT_FEE, c.unitFee);
            Click(d, IDOK);
        });
        const std::string where = std::string(c.unitSize) + " / " + c.unitFee;
        EXPECT_TRUE(result == IDOK) << where;
        EXPECT_TRUE(dlg.m_nUnitSize == c.wantUnitSize) << where;
        EXPECT_TRUE(dlg.m_fUnitFee == c.wantFee) << where;
        EXPECT_TRUE(g_boxes.empty()) << where;
    }
}

// A field, the text typed into it, the prompt expected and how many times it must appear.
struct RefusalCase
{
    int id;
    const char* text;
    const char* prompt;
    size_t times;
    bool baseMode; // the base-package boxes take input only in that mode
};

// A refused field keeps the dialog open: the prompt comes twice on "확인"
// (both exchanges), and a unit size below 1 has a prompt of its own.
TEST_F(WinDialogs, RefusalsKeepTheDialogOpen)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    // "1,5" is refused while "1,000" is accepted, so a comma counts only as a separator in groups
    // of three. "0" and "-5" parse as integers but fail the range check, which gives a single
    // prompt.
    const RefusalCase cases[] = {
        {IDC_UNIT_SIZE, "", "Please enter an integer.", 2, false},
        {IDC_UNIT_FEE, "abc", "Please enter a number.", 2, false},
        {IDC_UNIT_SIZE, "12abc", "Please enter an integer.", 2, false},
        {IDC_UNIT_FEE, "1,5", "Please enter a number.", 2, false},
        {IDC_BASE_FEE, "14,000원", "Please enter an integer.", 2, true},
        {IDC_BASE_FEE, "x1", "Please enter an integer.", 2, true},
        {IDC_UNIT_SIZE, "0", "기본 패킷의 크기는 1 바이트 이상이어야 합니다.", 1, false},
        {IDC_UNIT_SIZE, "-5", "기본 패킷의 크기는 1 바이트 이상이어야 합니다.", 1, false},
    };
    for (const RefusalCase& c : cases) {
        CSetupDlg dlg(hInstance);
        Prepare(dlg);
        // Set inside the script, because once Cancel is clicked the window no longer exists to be
        // tested.
        bool stillOpen = false;
        const INT_PTR result = RunDialog(dlg, [&](HWND d) {
            if (c.baseMode)
                ClickRadio(d, IDC_MODE_BASE);
            SetText(d, c.id, c.text);
            Click(d, IDOK);
            // The window still existing after OK shows that the refusal kept the dialog open.
            stillOpen = IsWindow(d) && g_boxes.size() == c.times;
            // After a refusal, focus goes back to the refused field.
            EXPECT_TRUE(GetFocus() == GetDlgItem(d, c.id)) << c.text;
            Click(d, IDCANCEL);
        });
        EXPECT_TRUE(result == IDCANCEL && stillOpen) << c.text;
        EXPECT_TRUE(g_boxes.size() == c.times) << c.text;
        for (const std::string& box : g_boxes)
            EXPECT_TRUE(box == c.prompt) << box;
    }
}

TEST_F(WinDialogs, ChoicesComeBack)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    CSetupDlg dlg(hInstance);
    Prepare(dlg);
    const INT_PTR result = RunDialog(dlg, [](HWND d) {
        // Switching to base mode enables the base fields; the values typed into them survive the
        // switch back to per-unit.
        ClickRadio(d, IDC_MODE_BASE);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_BASE_UNITS)));
        SetText(d, IDC_BASE_UNITS, "300");
        SetText(d, IDC_BASE_FEE, "5000");
        ClickRadio(d, IDC_MODE_PER_UNIT);
        EXPECT_TRUE(!IsWindowEnabled(GetDlgItem(d, IDC_BASE_FEE)));
        // CB_SETCURSEL sends no notification, and the selection is read only at OK: index 1 comes
        // back as DIR_DOWNLOAD and index 29, the last entry, as BILLING_LAST_DAY.
        Send(d, IDC_DIRECTION, CB_SETCURSEL, 1);
        Send(d, IDC_FEE_UPDATE, CB_SETCURSEL, 29);
        EXPECT_TRUE(Text(d, IDC_FEE_UPDATE) == "매월 말일");
        CheckDlgButton(d, IDC_TOPMOST, BST_UNCHECKED);
        // TBM_SETPOS does not notify the parent, so the WM_HSCROLL the trackbar would send is sent
        // by hand; only then does the label show 40.
        Send(d, IDC_TRANSPARENCY, TBM_SETPOS, TRUE, 40);
        SendMessageW(d, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 40),
                     LPARAM(GetDlgItem(d, IDC_TRANSPARENCY)));
        EXPECT_TRUE(Text(d, IDC_TRANSPARENCY_VALUE) == "40");
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Base fields disabled by per-unit mode are still returned: 300 and 5000 come back with
    // FEE_PER_UNIT.
    const MeterSettings s = ConfirmedSettings(dlg, MeterSettings{});
    EXPECT_EQ(s.nFeeMode, FEE_PER_UNIT);
    EXPECT_EQ(s.nBaseUnits, 300);
    EXPECT_EQ(s.nBaseFee, 5000);
    EXPECT_EQ(s.nDirection, DIR_DOWNLOAD);
    EXPECT_EQ(s.nBillingDay, BILLING_LAST_DAY);
    EXPECT_EQ(s.bTopMost, 0);
    EXPECT_EQ(s.nTransparency, 40);

    // Cancel leaves the caller's fields as they were filled.
    CSetupDlg cancelled(hInstance);
    Prepare(cancelled);
    RunDialog(cancelled, [](HWND d) {
        // The position is moved without WM_HSCROLL and then the dialog is cancelled;
        // m_nTransparency keeps the 70 that Prepare filled.
        Send(d, IDC_TRANSPARENCY, TBM_SETPOS, TRUE, 30);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(cancelled.m_nTransparency, 70);
}

TEST_F(WinDialogs, ProtocolsDialog)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    // A chosen device that is absent now stays chosen, at the end of the list.
    CProtocolsDlg absent(hInstance);
    // The list holds the auto entry, the two names and then the absent ppp0, giving four items
    // with ppp0 at index 3.
    absent.m_interfaceNames = {"eth0", "wlan0"};
    absent.m_choice = CaptureChoice{true, true, "ppp0"};
    INT_PTR result = RunDialog(absent, [](HWND d) {
        EXPECT_EQ(Send(d, IDC_INTERFACE, CB_GETCOUNT), 4);
        EXPECT_EQ(Send(d, IDC_INTERFACE, CB_GETCURSEL), 3);
        EXPECT_TRUE(Text(d, IDC_INTERFACE) == "ppp0");
        // With no m_note, the note control is hidden.
        EXPECT_TRUE(!IsWindowVisible(GetDlgItem(d, IDC_PROTOCOL_NOTE)));
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(absent.m_choice == (CaptureChoice{true, true, "ppp0"}));

    // Neither version ticked is refused; then IPv6 alone on "자동".
    CProtocolsDlg dlg(hInstance);
    dlg.m_interfaceNames = {"eth0", "wlan0"};
    dlg.m_choice = CaptureChoice{true, true, "wlan0"};
    dlg.m_note = "인터페이스 카운터로 계측하므로 IPv4와 IPv6를 나누지 못합니다.";
    result = RunDialog(dlg, [](HWND d) {
        EXPECT_TRUE(Text(d, IDC_INTERFACE) == "wlan0");
        EXPECT_TRUE(Text(d, IDC_PROTOCOL_NOTE) ==
                    "인터페이스 카운터로 계측하므로 IPv4와 IPv6를 나누지 못합니다.");
        CheckDlgButton(d, IDC_PROTOCOL_IPV4, BST_UNCHECKED);
        CheckDlgButton(d, IDC_PROTOCOL_IPV6, BST_UNCHECKED);
        // With neither version ticked, OK gives one prompt and leaves the dialog open, so the
        // script can go on.
        Click(d, IDOK);
        EXPECT_TRUE(g_boxes.size() == 1 &&
                    g_boxes[0] == "검사할 프로토콜을 하나 이상 선택하십시오.");
        CheckDlgButton(d, IDC_PROTOCOL_IPV6, BST_CHECKED);
        // Index 0 is the auto entry; it comes back as an empty name with only the IPv6 flag set.
        Send(d, IDC_INTERFACE, CB_SETCURSEL, 0);
        EXPECT_TRUE(Text(d, IDC_INTERFACE) == "자동");
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dlg.m_choice == (CaptureChoice{false, true, ""}));
}
