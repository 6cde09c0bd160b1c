#include "TrayMenuModel.h"

#include "MeterTypes.h"

namespace {

constexpr TrayMenuEntry kTable[] = {
    {TrayMenuEntry::Command, ID_TRAY_SHOWMETER, "계량기 보기 (&O)"},
    {TrayMenuEntry::Separator, 0, nullptr},
    {TrayMenuEntry::Command, ID_TRAY_START, "계측 시작하기 (&S)"},
    {TrayMenuEntry::Command, ID_TRAY_PAUSE, "계측 일시중지 ( &P)"},
    {TrayMenuEntry::Command, ID_TRAY_STOP, "계측 종료하기 (&E)"},
    {TrayMenuEntry::Separator, 0, nullptr},
    {TrayMenuEntry::SubmenuBegin, 0, "업데이트 속도 (&U)"},
    {TrayMenuEntry::Command, ID_SPEED_SLOW, "느림"},
    {TrayMenuEntry::Command, ID_SPEED_NORMAL, "보통"},
    {TrayMenuEntry::Command, ID_SPEED_FAST, "빠름"},
    {TrayMenuEntry::SubmenuEnd, 0, nullptr},
    {TrayMenuEntry::Command, ID_TRAY_SETTINGS, "설정하기"},
    {TrayMenuEntry::Separator, 0, nullptr},
    {TrayMenuEntry::Command, ID_TRAY_EXIT, "종료하기 (&X)"},
};

// The pause item's text once grayed: without the blank the table's text has.
constexpr const char* kPauseGrayed = "계측 일시중지 (&P)";

} // namespace

std::span<const TrayMenuEntry> TrayMenuTable()
{
    return kTable;
}

const char* TrayMenuText(int commandId)
{
    for (const TrayMenuEntry& entry : kTable)
        if (entry.kind == TrayMenuEntry::Command && entry.id == commandId)
            return entry.text;
    return nullptr;
}

std::vector<TrayMenuMark> TrayMenuMarks(int bMeterVisible, int nSpeed, int nRunState)
{
    std::vector<TrayMenuMark> marks;
    if (bMeterVisible)
        marks.push_back({ID_TRAY_SHOWMETER, "계량기 감추기 (&H)", false, false});

    switch (nSpeed) {
    case SPEED_SLOW:
        marks.push_back({ID_SPEED_SLOW, "느림", false, true});
        break;
    case SPEED_NORMAL:
        marks.push_back({ID_SPEED_NORMAL, "중간", false, true});
        break;
    case SPEED_FAST:
        marks.push_back({ID_SPEED_FAST, "빠름", false, true});
        break;
    default:
        break;
    }

    switch (nRunState) {
    case RUN_RUNNING:
        marks.push_back({ID_TRAY_START, TrayMenuText(ID_TRAY_START), true, false});
        break;
    case RUN_PAUSED:
        marks.push_back({ID_TRAY_PAUSE, kPauseGrayed, true, false});
        break;
    case RUN_STOPPED:
        marks.push_back({ID_TRAY_STOP, TrayMenuText(ID_TRAY_STOP), true, false});
        marks.push_back({ID_TRAY_PAUSE, kPauseGrayed, true, false});
        break;
    default:
        break;
    }
    return marks;
}
