; The Windows installer: the program in Program Files, a Start-menu entry, an
; optional start at logon for the user who installs it, and an uninstaller
; that takes all of that away again. The user's settings and counts stay
; unless the uninstaller is asked to remove them (a question when it runs
; with its window, /REMOVEUSERDATA when silent).
;
; makensis -DEXE=<gavelstrand.exe> -DVERSION=<x.y> -DOUTFILE=<setup.exe> gavelstrand.nsi

Unicode true
; A 64-bit installer for a 64-bit program (and for a wine without 32-bit support).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Gavelstrand"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "64비트 Windows에서만 설치할 수 있습니다." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Section "Gavelstrand" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "/oname=gavelstrand.exe" "${EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\gavelstrand.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\gavelstrand.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; A meter has to run from logon to count the whole month.
Section "로그온할 때 시작" SecStartAtLogon
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\gavelstrand.exe"'
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ; The settings and the counts are the user's: kept unless asked.
    SetShellVarContext current
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVEUSERDATA" $1
    StrCpy $2 "keep"
    ${IfNot} ${Errors}
        StrCpy $2 "remove"
    ${ElseIfNot} ${Silent}
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
            "설정과 측정 기록도 지우시겠습니까?" IDNO +2
        StrCpy $2 "remove"
    ${EndIf}
    ${If} $2 == "remove"
        RMDir /r "$APPDATA\${PRODUCT}"
        RMDir /r "$LOCALAPPDATA\${PRODUCT}"
    ${EndIf}

    ; The program's folder goes last: once it is gone, everything is.
    Delete "$INSTDIR\gavelstrand.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
