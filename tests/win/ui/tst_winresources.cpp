// The program's resources beyond the menu and the skin: strings, the About
// box, the icon, the manifest and the version.
#include "WinDialog.h"
#include "WinMessageBox.h"
#include "WinText.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The module is the test executable, which carries the program's resources.
HINSTANCE Module()
{
    return GetModuleHandleW(nullptr);
}

std::string ItemText(HWND item)
{
    wchar_t text[128]{};
    // Reads at most 127 wide characters.
    GetWindowTextW(item, text, int(std::size(text)));
    return Narrow(text);
}

TEST(WinResources, Strings)
{
    EXPECT_EQ(Narrow(LoadResourceString(Module(), IDS_ABOUTBOX)), "Gavelstrand 정보(&A)...");
    // An id with no string gives an empty result rather than a failure.
    EXPECT_TRUE(LoadResourceString(Module(), 9999).empty());
}

TEST(WinResources, AboutBox)
{
    std::vector<std::string> texts;
    std::string caption;
    CWinDialog::SetOpenHook([&](HWND d) {
        wchar_t title[64]{};
        GetWindowTextW(d, title, 64);
        caption = Narrow(title);
        // Children come in the template's order: the icon is first, and STM_GETICON must return a
        // handle for it.
        HWND child = GetWindow(d, GW_CHILD);
        // First the program's icon, then the texts and the button.
        ASSERT_NE(child, nullptr);
        EXPECT_NE(SendMessageW(child, STM_GETICON, 0, 0), 0);
        // Every remaining child is collected, so the exact three-item list below also shows that
        // there are no other controls.
        for (child = GetWindow(child, GW_HWNDNEXT); child; child = GetWindow(child, GW_HWNDNEXT))
            texts.push_back(ItemText(child));
        // Sent with lParam 0, as if from the keyboard; this ends DoModal with IDOK.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    CAboutDlg about(Module());
    const INT_PTR result = about.DoModal(nullptr);
    // Removed so that later dialogs do not run this script.
    CWinDialog::SetOpenHook(nullptr);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(caption, "Gavelstrand 정보");
    EXPECT_EQ(texts, (std::vector<std::string>{"Gavelstrand Version 1.0",
                                               "데이터 사용량 요금 계량기", "확인"}));
}

// A note (raw sockets refused: how the program counts instead) stands under
// the texts; without one the box is shorter and holds no empty line.
TEST(WinResources, AboutBoxNote)
{
    const std::string note = "원시 소켓을 쓸 수 없어 인터페이스 카운터로 계측합니다 "
                             "(WSAIoCtl(SIO_RCVALL) failed).";
    std::vector<std::string> texts;
    int heights[2] = {};
    // The same hook serves both dialogs: run picks which one's height is stored and what is
    // expected, so it must be set to 1 before the second DoModal.
    int run = 0;
    CWinDialog::SetOpenHook([&](HWND d) {
        RECT r{};
        GetWindowRect(d, &r);
        heights[run] = r.bottom - r.top;
        if (run == 0)
            texts.push_back(ItemText(GetDlgItem(d, IDC_ABOUT_NOTE)));
        else
            EXPECT_EQ(GetDlgItem(d, IDC_ABOUT_NOTE), nullptr);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    CAboutDlg withNote(Module());
    withNote.m_note = note;
    EXPECT_EQ(withNote.DoModal(nullptr), IDOK);
    run = 1;
    CAboutDlg without(Module());
    EXPECT_EQ(without.DoModal(nullptr), IDOK);
    CWinDialog::SetOpenHook(nullptr);
    EXPECT_EQ(texts, std::vector<std::string>{note});
    // The dialog with the note must be taller than the one without it.
    EXPECT_GT(heights[0], heights[1]);
}

TEST(WinResources, IconManifestAndVersion)
{
    for (int size : {16, 32, 48}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(Module(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size, size, 0));
        // The icon must load at 16, 32 and 48 pixels; each handle is destroyed, since LoadImageW
        // without LR_SHARED gives the caller its own copy.
        EXPECT_NE(icon, nullptr) << size;
        if (icon)
            DestroyIcon(icon);
    }
    // Type 24 is RT_MANIFEST and id 1 is the executable's manifest; type 16, checked last, is
    // RT_VERSION.
    HRSRC manifest = FindResourceW(Module(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(Module(), manifest)));
    // The length comes from SizeofResource because the resource data carries no terminating null.
    const std::string xml(text, SizeofResource(Module(), manifest));
    EXPECT_NE(xml.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    // The manifest must ask for Common Controls, per-monitor DPI awareness v2 and the asInvoker
    // execution level.
    EXPECT_NE(xml.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(xml.find("asInvoker"), std::string::npos);
    EXPECT_NE(FindResourceW(Module(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr);
}

// The version resource and the About box say the build's version.
TEST(WinResources, VersionIsTheBuilds)
{
    wchar_t path[MAX_PATH]{};
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" gives the fixed VS_FIXEDFILEINFO block.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string version = GAVEL_VERSION;
    const auto dot = version.find('.');
    // For "1.0" this gives major 1 and minor 0, so the high dword is 0x00010000. With no dot,
    // minor is 0; with "1.2.3", stoul stops at the second dot and minor is 2.
    const unsigned major = unsigned(std::stoul(version.substr(0, dot)));
    const unsigned minor =
        dot == std::string::npos ? 0u : unsigned(std::stoul(version.substr(dot + 1)));
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwProductVersionMS, (major << 16) | minor);

    // Both string values must equal GAVEL_VERSION exactly, under the string block this resource
    // uses.
    for (const wchar_t* name : {L"\\StringFileInfo\\041204B0\\FileVersion",
                                L"\\StringFileInfo\\041204B0\\ProductVersion"}) {
        wchar_t* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), name, reinterpret_cast<void**>(&text), &length))
            << Narrow(name);
        EXPECT_EQ(Narrow(text), version) << Narrow(name);
    }

    std::string about;
    CWinDialog::SetOpenHook([&](HWND d) {
        // The child after the icon is the version line.
        HWND child = GetWindow(GetWindow(d, GW_CHILD), GW_HWNDNEXT);
        about = ItemText(child);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    CAboutDlg box(Module());
    box.DoModal(nullptr);
    CWinDialog::SetOpenHook(nullptr);
    EXPECT_EQ(about, "Gavelstrand Version " + version);
}

} // namespace
