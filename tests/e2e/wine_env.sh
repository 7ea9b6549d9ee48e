#!/usr/bin/env bash
# The Wine environment of the Windows build's tests: a base Wine prefix per
# build tree, made and set up here and nowhere else, and for each run a copy
# of it of its own (its own files, registry and wineserver), so that tests run
# side by side; for the end-to-end tests also a private X display with Wine's
# virtual desktop on it, held open for the whole run.
#
# Run a command inside it (set up, run, always clean up):
#   tests/e2e/wine_env.sh BUILD_DIR -- COMMAND [ARGS...]
#   tests/e2e/wine_env.sh --no-display BUILD_DIR -- COMMAND [ARGS...]
# or source it and drive it yourself:
#   source tests/e2e/wine_env.sh
#   wine_env_start BUILD_DIR     # exports WINEPREFIX, DISPLAY, WINEDEBUG, ...
#   ...                          # wine prog.exe ...
#   wine_env_stop [STATUS]
# Inside a run whose session a test ended (wineserver -k):
#   tests/e2e/wine_env.sh --session   # the desktop and its keeper again
#
# What it sets up, and why:
# - The base prefix BUILD_DIR/wineprefix (wineboot --init takes about 10-15 s),
#   made when it is missing or was made by another version of this script or
#   of Wine, one run at a time (flock); WINE_ENV_FRESH=1 makes it anew.
#   Mono/Gecko installers are switched off (WINEDLLOVERRIDES) so no installer
#   dialog appears during wineboot.
# - Each run: a copy of the base in BUILD_DIR/wine-env/runs/XXXXXX/prefix
#   (well under a second: the DLL folders are hard links), with the run's
#   logs beside it; removed when the command ends with 0 or 77, kept (and its
#   place printed) when it fails. WINE_ENV_SHARED=1 runs in the base itself.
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
#   1024x768x24, with the virtual desktop opened on it and held until the run
#   ends (wine_env_session, below). Cleanup: wineserver -k, then wineserver
#   -w (bounded), then Xvfb is killed. With --no-display (the unit tests)
#   only the run's wineserver is ended.

WINE_ENV_WIDTH=${WINE_ENV_WIDTH:-1024}
WINE_ENV_HEIGHT=${WINE_ENV_HEIGHT:-768}

_wine_env_log() { echo "wine_env: $*" >&2; }

# shellcheck source=../../scripts/ensure-packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/ensure-packages.sh"
_WINE_ENV_SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

# Exports the run's environment: makes the base prefix when it is missing or
# out of date, and gives the run a copy of it (WINEPREFIX, WINE_ENV_DIR).
wine_env_prefix() {
  local build_dir=${1:?usage: wine_env_prefix BUILD_DIR}
  local tool
  for tool in wine wineserver wineboot flock; do
    command -v "$tool" >/dev/null || { _wine_env_log "missing $tool"; return 1; }
  done
  mkdir -p "$build_dir/wine-env/runs" || return 1
  build_dir=$(cd "$build_dir" && pwd)
  # Wine's error messages only, into each process's stderr file: quiet on a
  # good run, and the one trace of a start that Wine itself fails (a program
  # that got no display driver says so here: see wine_env_session). -all
  # also keeps Debian's wine32 hint away.
  export WINEDEBUG=-all,err+all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  export LANG=$E2E_LOCALE LC_ALL=$E2E_LOCALE

  # The base prefix is made by one run at a time; the others wait for it.
  (
    flock 9 || exit 1
    _wine_env_base "$build_dir/wineprefix" "$build_dir/wine-env"
  ) 9>"$build_dir/wine-env/base.lock" || return 1

  export WINEPREFIX WINE_ENV_DIR WINE_ENV_RUN WINE_ENV_BUILD=$build_dir
  if [ "${WINE_ENV_SHARED:-0}" = 1 ]; then
    WINEPREFIX=$build_dir/wineprefix
    WINE_ENV_DIR=$build_dir/wine-env
    WINE_ENV_RUN=
    return 0
  fi
  WINE_ENV_RUN=$(mktemp -d "$build_dir/wine-env/runs/XXXXXX") || return 1
  WINE_ENV_DIR=$WINE_ENV_RUN
  WINEPREFIX=$WINE_ENV_RUN/prefix
  # Copied under a shared lock: the base is not remade meanwhile.
  (
    flock -s 9 || exit 1
    _wine_env_copy "$build_dir/wineprefix" "$WINEPREFIX"
  ) 9>"$build_dir/wine-env/base.lock" || {
    _wine_env_log "could not copy the base prefix to $WINEPREFIX"
    return 1
  }
}

# A copy of the base prefix: its own files, registry and wineserver, in
# about a second. The DLL folders, which Wine only reads (the programs run
# from /usr/lib's builtins and write into drive C's other folders), are hard
# links to the base's files; everything else is copied.
_wine_env_copy() {
  local from=$1 to=$2 folder
  local shared=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
  mkdir -p "$to" || return 1
  tar -C "$from" "${shared[@]/#/--exclude=./}" -cf - . | tar -C "$to" -xf - || return 1
  for folder in "${shared[@]}"; do
    [ ! -d "$from/$folder" ] || cp -al "$from/$folder" "$to/$folder" || return 1
  done
}

# Makes the base prefix when it is missing or was made by another version of
# this script or of Wine (WINE_ENV_FRESH=1: anew).
_wine_env_base() {
  local WINEPREFIX=$1 env_dir=$2
  export WINEPREFIX
  local recipe
  recipe="$(sha1sum "$_WINE_ENV_SCRIPT" | cut -d' ' -f1) $(wine --version 2>/dev/null)"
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
  : >"$env_dir/wineboot.log"
  for try in 1 2 3; do
    rm -rf "$WINEPREFIX"
    echo "== wineboot --init, try $try" >>"$env_dir/wineboot.log"
    timeout 180 wineboot --init >>"$env_dir/wineboot.log" 2>&1 &&
      timeout 60 wineserver -w && [ -f "$WINEPREFIX/system.reg" ] && break
    timeout 30 wineserver -k 2>/dev/null
    if [ "$try" = 3 ]; then
      _wine_env_log "wineboot --init failed (see $env_dir/wineboot.log)"
      return 1
    fi
    _wine_env_log "wineboot --init failed, try $try; trying again"
  done
  cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  # A new prefix's shell folders (Documents, Desktop, ...) are links to the
  # Unix home, which every prefix copy, and the developer, would then share:
  # two site checks side by side would write their reports into one folder.
  # Each prefix gets folders of its own.
  local folder
  for folder in "$WINEPREFIX"/drive_c/users/*/*; do
    [ -L "$folder" ] || continue
    rm "$folder" && mkdir "$folder" || return 1
  done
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
    wine_env_stop 1
    return 1
  fi
  export DISPLAY=":$(head -n1 "$display_file")"
  export WINE_ENV_DIR WINE_ENV_XVFB_PID
  wine_env_session || { wine_env_stop 1; return 1; }
  _wine_env_log "WINEPREFIX=$WINEPREFIX DISPLAY=$DISPLAY"
}

# The run's Wine session: the virtual desktop (Wine's explorer on the X
# display) and desktop_keeper.exe of the build tree, which waits until the
# desktop is ready for programs and then holds it, and so the session and its
# wineserver, until the run ends. So every program of the run starts on a
# desktop that is there: one that finds none starts explorer itself and waits
# at most 10 s for it, and under load it then gets no display driver and can
# show no window ("The explorer process failed to start."); and no program of
# the run starts a session itself, whose system processes (services, the
# desktop, ...) would inherit its standard output and hold a pipe of the
# harness open. A test that ends the session (wineserver -k) starts it again
# with "wine_env.sh --session".
wine_env_session() {
  # Opened now, so the first box does not wait for it and screenshots show
  # the desktop even before a program runs.
  wine explorer "/desktop=Default,${WINE_ENV_WIDTH}x${WINE_ENV_HEIGHT}" \
    >>"$WINE_ENV_DIR/desktop.log" 2>&1 &
  WINE_ENV_DESKTOP_PID=$!
  local keeper=$WINE_ENV_BUILD/tests/e2e/desktop_keeper.exe
  if [ ! -f "$keeper" ]; then
    _wine_env_log "no $keeper (not built): the desktop is not held"
    return 0
  fi
  # The keeper's stdin: a FIFO that this shell holds open (read and write, so
  # that opening it does not wait) until the run ends.
  local fifo=$WINE_ENV_DIR/keeper.fifo
  [ -p "$fifo" ] || mkfifo "$fifo" || return 1
  [ -n "${WINE_ENV_KEEPER_FD:-}" ] || exec {WINE_ENV_KEEPER_FD}<>"$fifo"
  local try pid i
  for try in 1 2 3; do
    : >"$WINE_ENV_DIR/keeper.out"
    wine "$keeper" <"$fifo" >"$WINE_ENV_DIR/keeper.out" 2>>"$WINE_ENV_DIR/keeper.log" &
    pid=$!
    for i in $(seq 1200); do
      # "ready" and a CR LF: the console of a Windows program.
      grep -q "^ready" "$WINE_ENV_DIR/keeper.out" 2>/dev/null && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      _wine_env_log "the desktop was not ready within 120 s (see $WINE_ENV_DIR/keeper.log)"
      return 1
    fi
    wait "$pid"
    if [ $? != 4 ]; then
      _wine_env_log "desktop_keeper.exe failed (see $WINE_ENV_DIR/keeper.log)"
      return 1
    fi
    # Exit code 4: Wine gave the keeper no desktop (it said why on stderr);
    # the session goes on starting, and a second start finds it.
    _wine_env_log "the desktop was not ready for desktop_keeper.exe, try $try ($(tail -n1 "$WINE_ENV_DIR/keeper.log")); starting it again"
  done
  _wine_env_log "the desktop was not ready after 3 tries (see $WINE_ENV_DIR/keeper.log)"
  return 1
}

wine_env_stop() {
  local status=${1:-0}
  if [ -n "${WINEPREFIX:-}" ] && command -v wineserver >/dev/null; then
    wineserver -k 2>/dev/null
    timeout 30 wineserver -w 2>/dev/null
  fi
  if [ -n "${WINE_ENV_DESKTOP_PID:-}" ]; then
    wait "$WINE_ENV_DESKTOP_PID" 2>/dev/null
    WINE_ENV_DESKTOP_PID=
  fi
  if [ -n "${WINE_ENV_KEEPER_FD:-}" ]; then
    exec {WINE_ENV_KEEPER_FD}>&-
    WINE_ENV_KEEPER_FD=
  fi
  if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null
    WINE_ENV_XVFB_PID=
  fi
  if [ -n "${WINE_ENV_RUN:-}" ] && [ -d "$WINE_ENV_RUN" ]; then
    if [ "$status" = 0 ] || [ "$status" = 77 ]; then
      rm -rf "$WINE_ENV_RUN"
    else
      _wine_env_log "exit code $status: the run's prefix and logs are kept in $WINE_ENV_RUN"
    fi
    WINE_ENV_RUN=
  fi
}

# Run as a script: [--no-display] BUILD_DIR -- COMMAND...; or, inside a run
# whose session a test ended, --session: starts it again.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ "${1:-}" = --session ]; then
    [ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] && [ -n "${WINE_ENV_DIR:-}" ] &&
      [ -n "${WINE_ENV_BUILD:-}" ] || { _wine_env_log "--session: not inside a run"; exit 2; }
    wine_env_session
    exit $?
  fi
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
  # In the trap, $? is the code the script exits with.
  trap 'wine_env_stop $?' EXIT
  trap 'exit 130' INT TERM
  if [ "$display" = 1 ]; then
    wine_env_start "$build" || exit 1
  else
    wine_env_prefix "$build" || exit 1
  fi
  "$@"
  exit $?
fi
