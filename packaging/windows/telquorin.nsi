; The Windows installer. makensis -DBITS=<64 or 32> -DVERSION=<version> -DOUTFILE=<setup.exe>
; -DEXE=<Telquorin.exe> -DREADME=<README.txt> -DLICENSE=<LICENSE.txt>
; -DSETTINGS=<Telquorin.INI.example> -DICON=<.ico>
; The version and the icon are the release build's: its version.txt and icon/telquorin.ico.
; Installs for the current user into a folder the user can write to: the program keeps its
; settings file beside its executable and writes it at exit.
;
; For many desks at once, silently, with the PBX written into the settings file it makes:
;   Telquorin-<version>-win64-setup.exe /S /HOST=192.168.0.10 /PORT=5038 /CONTEXT=from-internal
; Each of /HOST=, /PORT= and /CONTEXT= may be left out; a settings file already there is kept
; as it is.

; The installer runs as the program it installs does: a 64-bit installer for the 64-bit
; program, so that it starts wherever that program can.
!if ${BITS} == 64
  Target amd64-unicode
!else if ${BITS} == 32
  Target x86-unicode
!else
  !error "BITS must be 64 or 32"
!endif
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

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
; tel: and callto: links: one class that both schemes open with, and the program's capabilities
; for the Default Apps page of Windows 10 and 11.
!define LINK_CLASS "Telquorin.Link"
!define CAPABILITIES_KEY "Software\Telquorin\Capabilities"
!define LINK_COMMAND '"$INSTDIR\Telquorin.exe" "%1"'

!macro LINK_SCHEME scheme
  WriteRegStr HKCU "Software\Classes\${scheme}" "" "URL:${scheme}"
  WriteRegStr HKCU "Software\Classes\${scheme}" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\${scheme}\DefaultIcon" "" '"$INSTDIR\Telquorin.exe",0'
  WriteRegStr HKCU "Software\Classes\${scheme}\shell\open\command" "" '${LINK_COMMAND}'
  WriteRegStr HKCU "${CAPABILITIES_KEY}\URLAssociations" "${scheme}" "${LINK_CLASS}"
!macroend

; A scheme goes only while it still opens this program: a handler chosen since stays.
!macro UNLINK_SCHEME scheme
  ReadRegStr $0 HKCU "Software\Classes\${scheme}\shell\open\command" ""
  StrCmp $0 '${LINK_COMMAND}' 0 +2
    DeleteRegKey HKCU "Software\Classes\${scheme}"
!macroend

; The PBX from the command line (/HOST=, /PORT=, /CONTEXT=), empty where not given.
Var PbxHost
Var PbxPort
Var PbxContext

Function .onInit
  ${GetParameters} $0
  ${GetOptions} $0 "/HOST=" $PbxHost
  ${GetOptions} $0 "/PORT=" $PbxPort
  ${GetOptions} $0 "/CONTEXT=" $PbxContext
FunctionEnd

; Writes a key of the PBX section when its value was given.
!macro PBX_SETTING key value
  ${If} ${value} != ""
    WriteINIStr "$INSTDIR\Telquorin.INI" "Zorvek" "${key}" "${value}"
  ${EndIf}
!macroend

Section "Telquorin" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${EXE}"
  File "${README}"
  File "${LICENSE}"
  File "${SETTINGS}"
  ; The sample becomes the settings file only where there is none: the user's own settings
  ; survive a new installation, and so the PBX from the command line goes only into a new one.
  ${IfNot} ${FileExists} "$INSTDIR\Telquorin.INI"
    File "/oname=Telquorin.INI" "${SETTINGS}"
    !insertmacro PBX_SETTING asterisk_host $PbxHost
    !insertmacro PBX_SETTING asterisk_port $PbxPort
    !insertmacro PBX_SETTING context $PbxContext
  ${EndIf}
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

Section "Dial tel: and callto: links" SecLinks
  WriteRegStr HKCU "Software\Classes\${LINK_CLASS}" "" "Telquorin telephone link"
  WriteRegStr HKCU "Software\Classes\${LINK_CLASS}\DefaultIcon" "" '"$INSTDIR\Telquorin.exe",0'
  WriteRegStr HKCU "Software\Classes\${LINK_CLASS}\shell\open\command" "" '${LINK_COMMAND}'
  WriteRegStr HKCU "${CAPABILITIES_KEY}" "ApplicationName" "Telquorin"
  WriteRegStr HKCU "${CAPABILITIES_KEY}" "ApplicationDescription" "Dials telephone numbers through an Asterisk PBX"
  !insertmacro LINK_SCHEME tel
  !insertmacro LINK_SCHEME callto
  WriteRegStr HKCU "Software\RegisteredApplications" "Telquorin" "${CAPABILITIES_KEY}"
SectionEnd

LangString DESC_PROGRAM ${LANG_ENGLISH} "The program, a read-me, the licence and a sample settings file."
LangString DESC_PROGRAM ${LANG_GERMAN} "Das Programm, eine Kurzanleitung, die Lizenz und eine Beispiel-Einstellungsdatei."
LangString DESC_AUTOSTART ${LANG_ENGLISH} "Starts Telquorin in the notification area whenever you log on."
LangString DESC_AUTOSTART ${LANG_GERMAN} "Startet Telquorin bei jeder Anmeldung im Infobereich."
LangString DESC_LINKS ${LANG_ENGLISH} "A click on a tel: or callto: link dials its number with Telquorin."
LangString DESC_LINKS ${LANG_GERMAN} "Ein Klick auf einen tel:- oder callto:-Link ruft die Nummer mit Telquorin an."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_PROGRAM)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} $(DESC_AUTOSTART)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLinks} $(DESC_LINKS)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  DeleteRegValue HKCU "${RUN_KEY}" "Telquorin"
  !insertmacro UNLINK_SCHEME tel
  !insertmacro UNLINK_SCHEME callto
  DeleteRegValue HKCU "Software\RegisteredApplications" "Telquorin"
  DeleteRegKey HKCU "Software\Classes\${LINK_CLASS}"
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
