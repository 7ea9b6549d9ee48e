#!/usr/bin/env bash
# A private Wine + X environment for end-to-end tests of the Windows exes.
#
# Run a command inside it (set up, run, always clean up):
#   tests/e2e/wine_env.sh BUILD_DIR -- COMMAND [ARGS...]
# or source it and drive it yourself:
#   source tests/e2e/wine_env.sh
#   wine_env_start BUILD_DIR     # exports WINEPREFIX, DISPLAY, WINEDEBUG, ...
#   ...                          # wine prog.exe ...
#   wine_env_stop
#
# What it sets up, and why:
# - A fresh WINEPREFIX in BUILD_DIR/wine-e2e/prefix (wineboot --init takes
#   about 10-15 s). WINE_ENV_REUSE=1 keeps a prefix this script initialised before.
# - Xvfb on a display it picks itself (-displayfd), 1024x768x24.
# - Every program of the prefix on one Wine virtual desktop named "Default"
#   (HKCU\Software\Wine\Explorer Desktop=Default, ...\Desktops Default=1024x768).
#   Without a window manager only the virtual desktop draws title bars; and
#   only windows on the same desktop see each other: a box driver on the
#   default desktop does not find a box shown on "explorer /desktop=other".
#   With the registry default, plain "wine prog.exe" is enough for both.
# - Mono/Gecko installers are switched off (WINEDLLOVERRIDES) so no
#   installer dialog appears during wineboot.
# Cleanup: wineserver -k, then wineserver -w (bounded), then Xvfb is killed.

WINE_ENV_WIDTH=${WINE_ENV_WIDTH:-1024}
WINE_ENV_HEIGHT=${WINE_ENV_HEIGHT:-768}

_wine_env_log() { echo "wine_env: $*" >&2; }

wine_env_start() {
  local build_dir=${1:?usage: wine_env_start BUILD_DIR}
  local tool
  for tool in wine wineserver wineboot Xvfb; do
    command -v "$tool" >/dev/null || { _wine_env_log "missing $tool"; return 1; }
  done
  mkdir -p "$build_dir/wine-e2e" || return 1
  WINE_ENV_DIR=$(cd "$build_dir/wine-e2e" && pwd)
  export WINEPREFIX="$WINE_ENV_DIR/prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64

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

  if [ "${WINE_ENV_REUSE:-0}" != 1 ] || [ ! -f "$WINE_ENV_DIR/prefix-ready" ]; then
    rm -rf "$WINEPREFIX" "$WINE_ENV_DIR/prefix-ready"
    if ! timeout 180 wineboot --init >"$WINE_ENV_DIR/wineboot.log" 2>&1; then
      _wine_env_log "wineboot --init failed (see $WINE_ENV_DIR/wineboot.log)"
      wine_env_stop
      return 1
    fi
    timeout 60 wineserver -w
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default \
        /d "${WINE_ENV_WIDTH}x${WINE_ENV_HEIGHT}" /f >/dev/null 2>&1 || {
      _wine_env_log "could not set the default desktop"
      wine_env_stop
      return 1
    }
    timeout 60 wineserver -w
    touch "$WINE_ENV_DIR/prefix-ready"
  fi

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

# Run as a script: BUILD_DIR -- COMMAND...
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ $# -lt 3 ] || [ "$2" != "--" ]; then
    echo "usage: $0 BUILD_DIR -- COMMAND [ARGS...]" >&2
    exit 2
  fi
  build=$1
  shift 2
  trap wine_env_stop EXIT
  trap 'exit 130' INT TERM
  wine_env_start "$build" || exit 1
  "$@"
  exit $?
fi
