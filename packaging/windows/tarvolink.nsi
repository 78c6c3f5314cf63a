; The Windows installer: Tarvolink for the user who runs it, without administrator rights.
;
;   makensis -DVERSION=1.0.0 -DPROGRAM=tarvolink.exe -DGLOBE=globe.ani -DICON=frmmain.ico
;            -DLICENSE_TXT=LICENSE.txt -DOWNER_CLASS=... -DOUTFILE=tarvolink-1.0.0-setup.exe
;            [-DSIGN=COMMAND] tarvolink.nsi
;
; OWNER_CLASS is the class of the hidden window that owns every window of a running Tarvolink, as
; the program's sources define it (the build reads it from there). Its close ends the program as
; a whole, the first-run notice and a message box included.
;
; It puts the program, its globe, the licence and the uninstaller into
; %LOCALAPPDATA%\Programs\Tarvolink; makes the settings folder %APPDATA%\Tarvolink; gives the Start
; menu, and on request the Startup folder, a shortcut Tarvolink.lnk that starts the program in the
; settings folder (the program keeps its settings in the folder it is started in); and registers
; the uninstaller in the user's list of programs. Switches: /S (silent), /AUTOSTART=1 or
; /AUTOSTART=0 (the Startup shortcut; without it an installed copy's choice stays; any other value
; is refused), /D=FOLDER (another folder than an installed copy's moves the install there). The
; uninstaller takes /S too; its quiet command runs it in place and waits (_?=). Both ask every
; running Tarvolink of the user to end first, as its menu's "Exit" does, and wait for each process
; to end. A file that cannot be written fails the install: exit code 2, nothing registered.

Unicode true
Target amd64-unicode
; With -DSIGN=COMMAND, the uninstaller and the installer are signed by COMMAND FILE (sign.sh) as
; they are made.
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"'
  !finalize '${SIGN} "%1"'
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; A file that cannot be written is a failure, never skipped (silently, in a silent install).
AllowSkipFiles off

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
Var OldInstDir  ; an installed copy's folder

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

; Asks every running Tarvolink of the user to end: the hidden window that owns its windows gets
; WM_CLOSE, which unloads every window as the menu's "Exit" does (a first-run notice or a message
; box on the screen included). Waits up to 10 s for each process to end, then for the installed
; program file to be free; else tells the user, who may end it and retry, or give up (silent: give
; up), which aborts with exit code 2.
!macro CLOSE_RUNNING_COPY PREFIX
  Function ${PREFIX}CloseRunningCopy
    Push $0
    Push $1
    Push $2
    Push $3
    ask:
    FindWindow $0 "${OWNER_CLASS}"
    ${DoWhile} $0 <> 0
      DetailPrint "Asking the running Tarvolink to end"
      StrCpy $1 0
      System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
      ; SYNCHRONIZE: enough to wait for the process.
      System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
      StrCpy $3 0
      ${If} $2 P<> 0
        System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i .r3'
        System::Call 'kernel32::CloseHandle(p r2)'
      ${Else}
        ; Not to be opened: the window's going is what can be waited for.
        ${For} $3 1 100
          IsWindow $0 0 +2
          Sleep 100
        ${Next}
        IsWindow $0 0 +2
        StrCpy $3 1
      ${EndIf}
      ${If} $3 <> 0
        Goto stuck
      ${EndIf}
      FindWindow $0 "${OWNER_CLASS}"
    ${Loop}
    ${IfNot} ${FileExists} "$INSTDIR\tarvolink.exe"
      Goto done
    ${EndIf}
    ; A program file in use (a copy started before it had its windows) does not open for writing;
    ; such a copy is asked to end as soon as its windows are there.
    ${For} $1 1 100
      FindWindow $0 "${OWNER_CLASS}"
      ${If} $0 <> 0
        Goto ask
      ${EndIf}
      ClearErrors
      FileOpen $2 "$INSTDIR\tarvolink.exe" a
      ${IfNot} ${Errors}
        FileClose $2
        Goto done
      ${EndIf}
      Sleep 100
    ${Next}
    stuck:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tarvolink is still running: it did not end when asked to.$\r$\n$\r$\nEnd it yourself (right-click its globe in the notification area and choose Exit), then choose Retry." /SD IDCANCEL IDRETRY ask
    SetErrorLevel 2
    Abort "Tarvolink is still running and did not end when asked to."
    done:
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_COPY ""
!insertmacro CLOSE_RUNNING_COPY "un."

; --- installing ----------------------------------------------------------------------------------

Function .onInit
  ReadRegStr $OldInstDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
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
  ${ElseIf} $1 == 0
    StrCpy $Autostart 0
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "/AUTOSTART= takes 1 (start Tarvolink at logon) or 0 (do not), not $\"$1$\"." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; Stops the install at a step that failed: exit code 2; what was registered or made so far stays
; with the step before (the files come first, then the uninstaller, the shortcuts, the key).
!macro FAIL_IF_ERRORS WHAT
  ${If} ${Errors}
    SetErrorLevel 2
    Abort "${WHAT}"
  ${EndIf}
!macroend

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

  ClearErrors
  SetOutPath "$INSTDIR"
  !insertmacro FAIL_IF_ERRORS "Cannot make the folder $INSTDIR."
  ; A File that cannot write stops the install (AllowSkipFiles off).
  File "/oname=tarvolink.exe" "${PROGRAM}"
  File "/oname=globe.ani" "${GLOBE}"
  File "/oname=LICENSE.txt" "${LICENSE_TXT}"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  !insertmacro FAIL_IF_ERRORS "Cannot write $INSTDIR\uninstall.exe."

  ; The settings folder is the shortcuts' working folder.
  ClearErrors
  CreateDirectory "$APPDATA\Tarvolink"
  SetOutPath "$APPDATA\Tarvolink"
  !insertmacro FAIL_IF_ERRORS "Cannot make the settings folder $APPDATA\Tarvolink."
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
  ; Run in place, the quiet uninstall waits until it is done and returns its real result.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; Installed into another folder than before: the install moved, the old copy goes.
  ${If} $OldInstDir != ""
  ${AndIf} $OldInstDir != $INSTDIR
  ${AndIf} ${FileExists} "$OldInstDir\tarvolink.exe"
    DetailPrint "Removing the copy in $OldInstDir"
    Delete "$OldInstDir\tarvolink.exe"
    Delete "$OldInstDir\globe.ani"
    Delete "$OldInstDir\LICENSE.txt"
    Delete "$OldInstDir\uninstall.exe"
    RMDir "$OldInstDir"
  ${EndIf}
SectionEnd

; --- uninstalling --------------------------------------------------------------------------------

; Only the files the installer put there go, and the folder only when nothing else is left in it:
; a folder is never removed with whatever a user keeps in it.
Section "Uninstall"
  Call un.CloseRunningCopy
  Delete "$INSTDIR\tarvolink.exe"
  ${If} ${FileExists} "$INSTDIR\tarvolink.exe"
    SetErrorLevel 2
    Abort "Cannot remove $INSTDIR\tarvolink.exe."
  ${EndIf}
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$SMSTARTUP\${SHORTCUT}"
  Delete "$INSTDIR\globe.ani"
  Delete "$INSTDIR\LICENSE.txt"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ; Run in place (_?=), the uninstaller is this very file: a running program cannot be deleted
    ; but can be moved, out of the folder into the temporary one, where it goes at the next start.
    GetTempFileName $0
    Delete $0
    ClearErrors
    Rename "$INSTDIR\uninstall.exe" "$0"
    ${If} ${Errors}
      Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    ${Else}
      Delete /REBOOTOK "$0"
    ${EndIf}
  ${EndIf}
  RMDir /REBOOTOK "$INSTDIR"
SectionEnd
