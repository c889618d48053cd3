; The Windows installer. makensis -DVERSION=<version> -DOUTFILE=<setup.exe> -DEXE=<Telquorin.exe>
; -DREADME=<README.txt> -DLICENSE=<LICENSE.txt> -DSETTINGS=<Telquorin.INI.example> -DICON=<.ico>
; The version and the icon are the release build's: its version.txt and icon/telquorin.ico.
; Installs for the current user into a folder the user can write to: the program keeps its
; settings file beside its executable and writes it at exit.
Unicode true
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "Telquorin ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Telquorin"
InstallDirRegKey HKCU "Software\Telquorin" "InstallDir"
RequestExecutionLevel user

; The installer's four version numbers are the program's, read from its version resource.
!getdllversion "${EXE}" EXE_VERSION_
VIProductVersion "${EXE_VERSION_1}.${EXE_VERSION_2}.${EXE_VERSION_3}.${EXE_VERSION_4}"
VIAddVersionKey "ProductName" "Telquorin"
VIAddVersionKey "FileDescription" "Telquorin installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Telquorin authors"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Telquorin.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Telquorin"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Section "Telquorin" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${EXE}"
  File "${README}"
  File "${LICENSE}"
  File "${SETTINGS}"
  ; The sample becomes the settings file only where there is none: the user's own settings
  ; survive a new installation.
  SetOverwrite off
  File "/oname=Telquorin.INI" "${SETTINGS}"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Telquorin.lnk" "$INSTDIR\Telquorin.exe"
  WriteRegStr HKCU "Software\Telquorin" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Telquorin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Telquorin.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Start Telquorin when I log on" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "Telquorin" '"$INSTDIR\Telquorin.exe"'
SectionEnd

LangString DESC_PROGRAM ${LANG_ENGLISH} "The program, a read-me, the licence and a sample settings file."
LangString DESC_PROGRAM ${LANG_GERMAN} "Das Programm, eine Kurzanleitung, die Lizenz und eine Beispiel-Einstellungsdatei."
LangString DESC_AUTOSTART ${LANG_ENGLISH} "Starts Telquorin in the notification area whenever you log on."
LangString DESC_AUTOSTART ${LANG_GERMAN} "Startet Telquorin bei jeder Anmeldung im Infobereich."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_PROGRAM)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} $(DESC_AUTOSTART)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  DeleteRegValue HKCU "${RUN_KEY}" "Telquorin"
  Delete "$SMPROGRAMS\Telquorin.lnk"
  Delete "$INSTDIR\Telquorin.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Telquorin.INI.example"
  Delete "$INSTDIR\Uninstall.exe"
  ; Telquorin.INI and the event log are the user's: they stay, and so does the folder then.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Telquorin"
SectionEnd
