; The Windows installer: the program in Program Files, a Start-menu folder, an
; optional start at logon for the user who installs it (/NOLOGONSTART unticks
; it when silent), and an uninstaller that takes all of that away again. The
; user's settings and counts stay unless the uninstaller is asked to remove
; them (a question when it runs with its window, /REMOVEUSERDATA when silent).
;
; A running meter is closed first, as its own exit command would (it saves
; its state), and started again after an upgrade. One that does not close is
; said so, and nothing is replaced or removed.
;
; makensis -DEXE=<gavelstrand.exe> -DVERSION=<x.y> -DOUTFILE=<setup.exe> gavelstrand.nsi

Unicode true
; A 64-bit installer for a 64-bit program (and for a wine without 32-bit support).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "Sections.nsh"

!define PRODUCT "Gavelstrand"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define PUBLISHER "The Gavelstrand developers"
; The running copy's strip window and the message that makes it save and exit.
!define STRIP_CLASS "GavelstrandStrip"
!define EXIT_MESSAGE "Gavelstrand.Exit"
; How long a running copy may take to save and end, and how many times (a
; quarter of a second apart) the window of one still starting is looked for
; (30 s in all).
!define CLOSE_WAIT_MS 30000
!define CLOSE_WAIT_TRIES 120

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Unticked when the installer starts the meter again itself (an upgrade).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "지금 시작"
!define MUI_FINISHPAGE_RUN_FUNCTION StartMeter
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; 1 when a meter ran before the files were replaced.
Var WasRunning

; Closes the running meter of this logon session. Its marker (the mutex
; "Local\Gavelstrand") says a copy runs; its strip window gets the exit
; message, as by the menu's exit command (it saves first), and the installer
; waits until the process has ended and the marker is gone. A copy still
; starting (marker, no window yet) is waited for. Leaves "none" (no meter ran),
; "closed" or "failed" (one still runs) on the stack.
!macro CLOSE_RUNNING_METER UN
Function ${UN}CloseRunningMeter
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    StrCpy $4 "none"
    StrCpy $5 0
    System::Call 'user32::RegisterWindowMessageW(w "${EXIT_MESSAGE}") i .r3'
    ${Do}
        ; SYNCHRONIZE (0x00100000) is all either handle needs.
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${PRODUCT}") p .r2'
        ${If} $2 = 0
            ${Break}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r2)'
        ${If} $5 >= ${CLOSE_WAIT_TRIES}
            StrCpy $4 "failed"
            ${Break}
        ${EndIf}
        IntOp $5 $5 + 1
        FindWindow $0 "${STRIP_CLASS}"
        ${If} $0 = 0
            Sleep 250
            ${Continue}
        ${EndIf}
        System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
        System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
        System::Call 'user32::PostMessageW(p r0, i r3, p 0, p 0) i'
        StrCpy $4 "closed"
        ${If} $2 = 0
            Sleep 250
            ${Continue}
        ${EndIf}
        System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT_MS}) i .r1'
        System::Call 'kernel32::CloseHandle(p r2)'
        ${If} $1 <> 0
            StrCpy $4 "failed"
            ${Break}
        ${EndIf}
    ${Loop}
    StrCpy $0 $4
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_METER ""
!insertmacro CLOSE_RUNNING_METER "un."

Function StartMeter
    Exec '"$INSTDIR\gavelstrand.exe"'
FunctionEnd

; The meter started again after an upgrade: "지금 시작" would only show it.
Function FinishPageShow
    ${If} $WasRunning = 1
        SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ${EndIf}
FunctionEnd

Section "Gavelstrand" SecProgram
    SectionIn RO
    Call CloseRunningMeter
    Pop $0
    ${If} $0 == "failed"
        DetailPrint "실행 중인 Gavelstrand를 닫지 못했습니다."
        MessageBox MB_OK|MB_ICONSTOP "실행 중인 Gavelstrand를 닫지 못해 설치하지 않았습니다.$\r$\nGavelstrand를 종료한 뒤 다시 설치하십시오." /SD IDOK
        Abort
    ${ElseIf} $0 == "closed"
        StrCpy $WasRunning 1
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=gavelstrand.exe" "${EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    SetShellVarContext all
    ; Earlier versions put the entry straight into the Programs folder.
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\gavelstrand.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\gavelstrand.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as Programs and Features reads it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A meter has to run from logon to count the whole month.
Section "로그온할 때 시작" SecStartAtLogon
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\gavelstrand.exe"'
SectionEnd

Section "-Finish"
    ; Unticked: no start at logon left from an earlier install either.
    ${IfNot} ${SectionIsSelected} ${SecStartAtLogon}
        DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    ${EndIf}
    ${If} $WasRunning = 1
        Call StartMeter
    ${EndIf}
SectionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "64비트 Windows에서만 설치할 수 있습니다." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    StrCpy $WasRunning 0
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/NOLOGONSTART" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecStartAtLogon}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    ; Nothing is removed while the meter still runs from these files.
    Call un.CloseRunningMeter
    Pop $0
    ${If} $0 == "failed"
        DetailPrint "실행 중인 Gavelstrand를 닫지 못했습니다."
        MessageBox MB_OK|MB_ICONSTOP "실행 중인 Gavelstrand를 닫지 못해 제거하지 않았습니다.$\r$\nGavelstrand를 종료한 뒤 다시 제거하십시오." /SD IDOK
        Abort
    ${EndIf}
    ; The program first: a copy still running from it (another user's) keeps
    ; its file on Windows, and then everything else stays too.
    Delete "$INSTDIR\gavelstrand.exe"
    ${If} ${FileExists} "$INSTDIR\gavelstrand.exe"
        DetailPrint "$INSTDIR\gavelstrand.exe를 지우지 못했습니다."
        MessageBox MB_OK|MB_ICONSTOP "$INSTDIR\gavelstrand.exe가 실행 중이어서 제거하지 않았습니다.$\r$\nGavelstrand를 종료한 뒤 다시 제거하십시오." /SD IDOK
        Abort
    ${EndIf}

    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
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
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
