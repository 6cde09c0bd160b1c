// Identifiers of the Win32 resources, shared by gavelstrand.rc and the windows
// that load them. Plain macros: the resource compiler reads this file too.
#pragma once

#define IDR_MAINFRAME 128
#define IDR_TRAYMENU 129

#define IDD_ABOUTBOX 100
#define IDD_SETUP 130
#define IDD_PROTOCOLS 134

#define IDB_RUNNING 131
#define IDB_PAUSED 132
#define IDB_STOPPED 133
#define IDB_DIGITS 137
#define IDB_BACKGROUND 139
#define IDB_WON 141

#define IDS_ABOUTBOX 101

// Settings dialog
#define IDC_UNIT_SIZE 1000
#define IDC_UNIT_FEE 1001
#define IDC_DIRECTION 1002
#define IDC_TRANSPARENCY 1003
#define IDC_TOPMOST 1005
#define IDC_FEE_UPDATE 1006
#define IDC_MODE_PER_UNIT 1007
#define IDC_MODE_BASE 1010
#define IDC_BASE_UNITS 1011
#define IDC_BASE_FEE 1012
#define IDC_PROTOCOLS 1014
#define IDC_TRANSPARENCY_VALUE 1015
#define IDC_RESTART_NOTE 1016
// Its budget group
#define IDC_FREE_HOURS 1040
#define IDC_BUDGET 1041
#define IDC_AT_BUDGET 1042
#define IDC_AT_BUDGET_NOTE 1043

// Protocols dialog
#define IDC_PROTOCOL_IPV4 1017
#define IDC_PROTOCOL_IPV6 1018
#define IDC_INTERFACE 1019
#define IDC_PROTOCOL_NOTE 1020

// About box
#define IDC_ABOUT_NOTE 1021

// Menu commands (win/ui/WinMenuIds.cpp ties them to the meter's commands)
#define ID_TRAY_SHOWMETER 32772
#define ID_TRAY_EXIT 32774
#define ID_TRAY_START 32777
#define ID_TRAY_STOP 32778
#define ID_SPEED_SLOW 32785
#define ID_SPEED_NORMAL 32786
#define ID_SPEED_FAST 32787
#define ID_TRAY_SETTINGS 32788
#define ID_TRAY_PAUSE 32790
// The usage window is the Qt front end's alone; the menu resource has no such item.
#define ID_TRAY_USAGE 32791
// The About item of the strip's system menu
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
