; The seller's installer, for one Windows user and without administrator rights (NSIS 3,
; built by scripts/windows_package.sh). It puts the program into the user's own programs
; folder and a Start-menu shortcut (a desktop one when asked) whose working folder is the
; data folder, so that zanoki_datas lives among the seller's documents, not beside the
; program. The uninstaller removes the program's own files alone: the data folder stays.
;   makensis -DSTAGE=<installed layout> -DUNINSTALL_LIST=<its files as NSIS commands>
;            -DOUTFILE=<setup.exe> -DVERSION=<21.4.18> -DVERSION_TEXT=<version label>
;            -DICON=<zanoki.ico> installer.nsi
; Silent: setup.exe /S [/DESKTOP] [/D=<program folder>]; uninstall.exe /S.
; 64-bit as zanoki.exe is (and runnable under a Wine without 32-bit support).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zanoki"

Name "ザノキ"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\ザノキ"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1041 "ProductName" "ザノキ"
VIAddVersionKey /LANG=1041 "FileDescription" "ザノキ セットアップ"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1041 "CompanyName" "zanoki"
VIAddVersionKey /LANG=1041 "LegalCopyright" "zanoki"

Var DataDir

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_DIRECTORYPAGE_VARIABLE $DataDir
!define MUI_PAGE_HEADER_TEXT "データフォルダの場所"
!define MUI_PAGE_HEADER_SUBTEXT "ザノキがデータを置くフォルダを選んで下さい。"
!define MUI_DIRECTORYPAGE_TEXT_TOP "ザノキはこのフォルダの中にzanoki_datas(出品用CSV、設定、ログ、Chromeのプロファイル)を作ります。アンインストールしても残ります。OneDriveで同期されるフォルダは避けて下さい。"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "データフォルダ"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "ザノキを起動する"
!define MUI_FINISHPAGE_RUN_FUNCTION StartTool
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Section "ザノキ" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$DataDir"
  ; A shortcut's working folder is the output folder when it is made.
  SetOutPath "$DataDir"
  CreateShortcut "$SMPROGRAMS\ザノキ.lnk" "$INSTDIR\zanoki.exe" "" "$INSTDIR\zanoki.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "ザノキ"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "zanoki"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zanoki.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DataFolder" "$DataDir"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "デスクトップにショートカットを作る" SecDesktop
  SetOutPath "$DataDir"
  CreateShortcut "$DESKTOP\ザノキ.lnk" "$INSTDIR\zanoki.exe" "" "$INSTDIR\zanoki.exe" 0
SectionEnd

; The data folder: Documents\ザノキ, or ザノキ in the user's own folder when OneDrive
; synchronises Documents (it may hold the book or the profile while it copies them). A
; data folder chosen at an earlier install is kept.
Function .onInit
  ReadRegStr $DataDir HKCU "${UNINSTALL_KEY}" "DataFolder"
  ${If} $DataDir == ""
    StrCpy $DataDir "$DOCUMENTS\ザノキ"
    ${ForEach} $0 1 3 + 1
      ${Select} $0
        ${Case} 1
          ReadEnvStr $1 "OneDrive"
        ${Case} 2
          ReadEnvStr $1 "OneDriveConsumer"
        ${Case} 3
          ReadEnvStr $1 "OneDriveCommercial"
      ${EndSelect}
      StrLen $2 "$1\"
      StrCpy $3 "$DOCUMENTS\" $2
      ${If} $1 != ""
      ${AndIf} $3 == "$1\"
        StrCpy $DataDir "$PROFILE\ザノキ"
      ${EndIf}
    ${Next}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDesktop} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

; Started as the shortcut starts it: in the data folder.
Function StartTool
  SetOutPath "$DataDir"
  Exec '"$INSTDIR\zanoki.exe"'
FunctionEnd

Section "Uninstall"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  ; Kept when anything else is in it (a zanoki_datas of a start from this folder).
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\ザノキ.lnk"
  Delete "$DESKTOP\ザノキ.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
