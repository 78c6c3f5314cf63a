; The Windows installer: Tarvolink for the user who runs it, without administrator rights.
;
;   makensis -DVERSION=1.0.0 -DPROGRAM=tarvolink.exe -DGLOBE=globe.ani -DICON=frmmain.ico
;            -DLICENSE_TXT=LICENSE.txt -DWINDOW_CLASS=... -DWINDOW_CAPTION=...
;            -DOUTFILE=tarvolink-1.0.0-setup.exe tarvolink.nsi
;
; WINDOW_CLASS and WINDOW_CAPTION are the program's main window's class and caption, as the
; program's sources define them (the build reads them from there).
;
; It puts the program, its globe, the licence and the uninstaller into
; %LOCALAPPDATA%\Programs\Tarvolink; makes the settings folder %APPDATA%\Tarvolink; gives the Start
; menu, and on request the Startup folder, a shortcut Tarvolink.lnk that starts the program in the
; settings folder (the program keeps its settings in the folder it is started in); and registers
; the uninstaller in the user's list of programs. Switches: /S (silent), /AUTOSTART=1 or
; /AUTOSTART=0 (the Startup shortcut; without it an installed copy's choice stays). The
; uninstaller takes /S too. Both ask a running Tarvolink to end first, as its menu's "Exit" does.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvolink"
!define SHORTCUT "Tarvolink.lnk"

Name "Tarvolink"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarvolink"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tarvolink ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Var Autostart  ; 1: a shortcut in the Startup folder starts Tarvolink at logon
Var AutostartBox

; --- pages ---------------------------------------------------------------------------------------

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; The licence asks nothing of a user: the page shows it with an ordinary "Next".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Tarvolink is free software under the MIT License above. Press Next to continue."
!insertmacro MUI_PAGE_LICENSE "${LICENSE_TXT}"
Page custom LogonPage LogonPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Tarvolink now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartInstalled
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Tarvolink will be removed from the folder below.$\r$\nYour settings stay in $APPDATA\Tarvolink."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tarvolink"
VIAddVersionKey "CompanyName" "Tarvolink"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Tarvolink developers. MIT License."
VIAddVersionKey "FileDescription" "Tarvolink Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

; --- a running copy ------------------------------------------------------------------------------

; Asks a running Tarvolink to end: its main window (shown or in the tray) gets WM_CLOSE, which ends
; the program as its menu's "Exit" does. Waits up to 10 s for the window to go and for the
; installed program file to be free; then tells the user, who may end it and retry, or give up
; (silent: give up), which aborts with exit code 2.
!macro CLOSE_RUNNING_COPY PREFIX
  Function ${PREFIX}CloseRunningCopy
    FindWindow $0 "${WINDOW_CLASS}" "${WINDOW_CAPTION}"
    ${If} $0 = 0
      Return
    ${EndIf}
    ask:
    DetailPrint "Asking the running Tarvolink to end"
    FindWindow $0 "${WINDOW_CLASS}" "${WINDOW_CAPTION}"
    ${If} $0 <> 0
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
    ${For} $1 1 100
      Sleep 100
      FindWindow $0 "${WINDOW_CLASS}" "${WINDOW_CAPTION}"
      ${If} $0 = 0
        ${IfNot} ${FileExists} "$INSTDIR\tarvolink.exe"
          Return
        ${EndIf}
        ; A program file in use does not open for writing.
        ClearErrors
        FileOpen $2 "$INSTDIR\tarvolink.exe" a
        ${IfNot} ${Errors}
          FileClose $2
          Return
        ${EndIf}
      ${EndIf}
    ${Next}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tarvolink is still running: it did not end when asked to.$\r$\n$\r$\nEnd it yourself (right-click its globe in the notification area and choose Exit), then choose Retry." /SD IDCANCEL IDRETRY ask
    SetErrorLevel 2
    Abort "Tarvolink is still running and did not end when asked to."
  FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_COPY ""
!insertmacro CLOSE_RUNNING_COPY "un."

; --- installing ----------------------------------------------------------------------------------

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART=" $1
  ${If} ${Errors}
    ; Not given: an installed copy's choice stays; a first install does not start at logon.
    ${If} ${FileExists} "$SMSTARTUP\${SHORTCUT}"
      StrCpy $Autostart 1
    ${Else}
      StrCpy $Autostart 0
    ${EndIf}
  ${ElseIf} $1 == 1
    StrCpy $Autostart 1
  ${Else}
    StrCpy $Autostart 0
  ${EndIf}
FunctionEnd

Function LogonPage
  !insertmacro MUI_HEADER_TEXT "Start at logon" "Choose whether Tarvolink starts by itself."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 36u "Tarvolink can start each time you log on to Windows, with the options you saved last. Tick $\"hide at startup.$\" in its window to have it start in the notification area."
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "Start Tarvolink when I log on"
  Pop $AutostartBox
  ${If} $Autostart == 1
    ${NSD_Check} $AutostartBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function LogonPageLeave
  ${NSD_GetState} $AutostartBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Autostart 1
  ${Else}
    StrCpy $Autostart 0
  ${EndIf}
FunctionEnd

; Started through its Start-menu shortcut, so in the settings folder.
Function StartInstalled
  ExecShell "open" "$SMPROGRAMS\${SHORTCUT}"
FunctionEnd

Section "Tarvolink"
  SectionIn RO
  Call CloseRunningCopy

  SetOutPath "$INSTDIR"
  File "/oname=tarvolink.exe" "${PROGRAM}"
  File "/oname=globe.ani" "${GLOBE}"
  File "/oname=LICENSE.txt" "${LICENSE_TXT}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The settings folder is the shortcuts' working folder.
  CreateDirectory "$APPDATA\Tarvolink"
  SetOutPath "$APPDATA\Tarvolink"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\tarvolink.exe" "" "$INSTDIR\tarvolink.exe" 0 \
    SW_SHOWNORMAL "" "Keeps an Internet connection in use"
  ${If} $Autostart == 1
    CreateShortcut "$SMSTARTUP\${SHORTCUT}" "$INSTDIR\tarvolink.exe" "" "$INSTDIR\tarvolink.exe" 0 \
      SW_SHOWNORMAL "" "Keeps an Internet connection in use"
  ${Else}
    Delete "$SMSTARTUP\${SHORTCUT}"
  ${EndIf}

  ; "Apps & features".
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarvolink"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tarvolink"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvolink.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; --- uninstalling --------------------------------------------------------------------------------

; Only the files the installer put there go, and the folder only when nothing else is left in it:
; a folder is never removed with whatever a user keeps in it.
Section "Uninstall"
  Call un.CloseRunningCopy
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$SMSTARTUP\${SHORTCUT}"
  Delete "$INSTDIR\tarvolink.exe"
  Delete "$INSTDIR\globe.ani"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
