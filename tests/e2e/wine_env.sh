#!/usr/bin/env bash
# The Wine environment of the Windows build's tests: one Wine prefix per build
# tree, made and set up here and nowhere else, and for the end-to-end tests a
# private X display with Wine's virtual desktop on it.
#
# Run a command inside it (set up, run, always clean up):
#   tests/e2e/wine_env.sh BUILD_DIR -- COMMAND [ARGS...]
#   tests/e2e/wine_env.sh --no-display BUILD_DIR -- COMMAND [ARGS...]
# or source it and drive it yourself:
#   source tests/e2e/wine_env.sh
#   wine_env_start BUILD_DIR     # exports WINEPREFIX, DISPLAY, WINEDEBUG, ...
#   ...                          # wine prog.exe ...
#   wine_env_stop
#
# What it sets up, and why:
# - The prefix BUILD_DIR/wineprefix (wineboot --init takes about 10-15 s),
#   made when it is missing or was made by another version of this script;
#   WINE_ENV_FRESH=1 makes it anew. Mono/Gecko installers are switched off
#   (WINEDLLOVERRIDES) so no installer dialog appears during wineboot.
# - Wine runs in the German locale (E2E_LOCALE of scripts/ensure-packages.sh):
#   message boxes label their buttons as a German Windows does ("OK",
#   "Abbrechen", "Ja", "Nein").
# - The prefix's Fonts folder holds Marlett (Debian's fonts-wine), the font
#   in which Wine draws the title bar's buttons; without it the close button
#   shows as the letter "r".
# - Every program of the prefix on one Wine virtual desktop named "Default"
#   (HKCU\Software\Wine\Explorer Desktop=Default, ...\Desktops Default=1024x768).
#   Without a window manager only the virtual desktop draws title bars; and
#   only windows on the same desktop see each other: a box driver on the
#   default desktop does not find a box shown on "explorer /desktop=other".
#   With the registry default, plain "wine prog.exe" is enough for both.
# - Unless --no-display: Xvfb on a display it picks itself (-displayfd),
#   1024x768x24, with the virtual desktop opened on it. Cleanup: wineserver
#   -k, then wineserver -w (bounded), then Xvfb is killed. With --no-display
#   (the unit tests) nothing is started and nothing ended.

WINE_ENV_WIDTH=${WINE_ENV_WIDTH:-1024}
WINE_ENV_HEIGHT=${WINE_ENV_HEIGHT:-768}

_wine_env_log() { echo "wine_env: $*" >&2; }

# shellcheck source=../../scripts/ensure-packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/ensure-packages.sh"
_WINE_ENV_SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

# Exports the prefix's environment and makes the prefix when it is missing
# or was made by another version of this script.
wine_env_prefix() {
  local build_dir=${1:?usage: wine_env_prefix BUILD_DIR}
  local tool
  for tool in wine wineserver wineboot; do
    command -v "$tool" >/dev/null || { _wine_env_log "missing $tool"; return 1; }
  done
  mkdir -p "$build_dir/wine-env" || return 1
  WINE_ENV_DIR=$(cd "$build_dir/wine-env" && pwd)
  export WINEPREFIX
  WINEPREFIX=$(cd "$build_dir" && pwd)/wineprefix
  # Wine's error messages only, into each process's stderr file: quiet on a
  # good run, and the one trace of a start that Wine itself fails (an exe
  # that ends with exit code 1 before its first box, seen once in a while
  # under load). -all also keeps Debian's wine32 hint away.
  export WINEDEBUG=-all,err+all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  export LANG=$E2E_LOCALE LC_ALL=$E2E_LOCALE
  export WINE_ENV_DIR

  # The prefix is this script's work: another version of it remakes it.
  local recipe
  recipe=$(sha1sum "$_WINE_ENV_SCRIPT" | cut -d' ' -f1)
  local stamp="$WINEPREFIX/.wine-env-recipe"
  if [ "${WINE_ENV_FRESH:-0}" != 1 ] && [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ]; then
    return 0
  fi
  local marlett
  marlett=$(dpkg -L fonts-wine 2>/dev/null | grep -m1 '/marlett\.ttf$')
  if [ -z "$marlett" ] || [ ! -f "$marlett" ]; then
    _wine_env_log "no marlett.ttf: install Debian's fonts-wine"
    return 1
  fi
  # A first wineboot on a fresh machine has failed now and then, within
  # seconds; a second one in a new prefix went through. Each try's output is
  # kept in the log.
  local try
  : >"$WINE_ENV_DIR/wineboot.log"
  for try in 1 2 3; do
    rm -rf "$WINEPREFIX"
    echo "== wineboot --init, try $try" >>"$WINE_ENV_DIR/wineboot.log"
    timeout 180 wineboot --init >>"$WINE_ENV_DIR/wineboot.log" 2>&1 &&
      timeout 60 wineserver -w && [ -f "$WINEPREFIX/system.reg" ] && break
    timeout 30 wineserver -k 2>/dev/null
    if [ "$try" = 3 ]; then
      _wine_env_log "wineboot --init failed (see $WINE_ENV_DIR/wineboot.log)"
      return 1
    fi
    _wine_env_log "wineboot --init failed, try $try; trying again"
  done
  cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default \
      /d "${WINE_ENV_WIDTH}x${WINE_ENV_HEIGHT}" /f >/dev/null 2>&1 || {
    _wine_env_log "could not set the default desktop"
    return 1
  }
  timeout 60 wineserver -w
  echo "$recipe" >"$stamp"
}

wine_env_start() {
  local build_dir=${1:?usage: wine_env_start BUILD_DIR}
  command -v Xvfb >/dev/null || { _wine_env_log "missing Xvfb"; return 1; }
  wine_env_prefix "$build_dir" || return 1

  # Xvfb picks a free display and writes its number to the given fd.
  local display_file="$WINE_ENV_DIR/display"
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 "${WINE_ENV_WIDTH}x${WINE_ENV_HEIGHT}x24" -nolisten tcp \
    3>"$display_file" >"$WINE_ENV_DIR/xvfb.log" 2>&1 &
  WINE_ENV_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$WINE_ENV_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$display_file" ]; then
    _wine_env_log "Xvfb did not start (see $WINE_ENV_DIR/xvfb.log)"
    wine_env_stop
    return 1
  fi
  export DISPLAY=":$(head -n1 "$display_file")"

  # Open the desktop now, so the first box does not wait for it and
  # screenshots show the desktop even before a program runs.
  wine explorer "/desktop=Default,${WINE_ENV_WIDTH}x${WINE_ENV_HEIGHT}" \
    >"$WINE_ENV_DIR/desktop.log" 2>&1 &
  WINE_ENV_DESKTOP_PID=$!
  export WINE_ENV_DIR WINE_ENV_XVFB_PID
  _wine_env_log "WINEPREFIX=$WINEPREFIX DISPLAY=$DISPLAY"
}

wine_env_stop() {
  if [ -n "${WINEPREFIX:-}" ] && command -v wineserver >/dev/null; then
    wineserver -k 2>/dev/null
    timeout 30 wineserver -w 2>/dev/null
  fi
  if [ -n "${WINE_ENV_DESKTOP_PID:-}" ]; then
    wait "$WINE_ENV_DESKTOP_PID" 2>/dev/null
    WINE_ENV_DESKTOP_PID=
  fi
  if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null
    WINE_ENV_XVFB_PID=
  fi
}

# Run as a script: [--no-display] BUILD_DIR -- COMMAND...
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  display=1
  if [ "${1:-}" = --no-display ]; then
    display=0
    shift
  fi
  if [ $# -lt 3 ] || [ "$2" != "--" ]; then
    echo "usage: $0 [--no-display] BUILD_DIR -- COMMAND [ARGS...]" >&2
    exit 2
  fi
  build=$1
  shift 2
  if [ "$display" = 1 ]; then
    trap wine_env_stop EXIT
    trap 'exit 130' INT TERM
    wine_env_start "$build" || exit 1
  else
    wine_env_prefix "$build" || exit 1
  fi
  "$@"
  exit $?
fi
