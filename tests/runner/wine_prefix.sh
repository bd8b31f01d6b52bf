#!/bin/sh
# The wine prefix that the Windows tests run in, inside the build folder.
#   wine_prefix.sh setup PREFIX    make it (once), headless, and start its server
#   wine_prefix.sh cleanup PREFIX  stop its server
# Everything wine prints goes to PREFIX.log: wine's background processes
# inherit our output, and if that were ctest's pipe they would hold it open
# until the time-out.
set -eu
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all
exec >"$WINEPREFIX.log" 2>&1

case "$action" in
setup)
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # No Mono or Gecko: their installers would ask through a dialog.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
  fi
  settings=$(mktemp --suffix=.reg)
  # The null graphics driver needs no display; its screen is 1024 x 768.
  # No debugger on a crash: winedbg would wait forever for input.
  cat >"$settings" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:00000060

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=-

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=-
REG
  wine regedit /S "$(winepath -w "$settings")"
  rm -f "$settings"
  # The driver is read when the server's desktop starts: restart it.
  wineserver -k || true
  wineserver -w || true
  wineserver -p
  wine cmd /c exit
  ;;
cleanup)
  wineserver -k || true
  ;;
*)
  echo "wine_prefix.sh: unknown action $action" >&2
  exit 2
  ;;
esac
