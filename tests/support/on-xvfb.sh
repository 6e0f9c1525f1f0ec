#!/usr/bin/env bash
# Runs a test program on real windows: an X server of its own (Xvfb, on a
# display number the server picks free itself, so that programs run side by
# side under ctest -j), a window manager (openbox) and Qt's xcb platform.
#   on-xvfb.sh PROGRAM [ARGS...]
# The server and the window manager end with the program, however it ends:
# on its exit, on a signal to this script, and (parent-death signal) when this
# script itself is killed, as ctest does on a timeout.
# Listing the tests needs no display: --gtest_list_tests runs offscreen.
# ULVEK_XVFB_SCREEN sets the screen (default 1280x1024x24).
set -u

for a in "$@"; do
  if [ "$a" = "--gtest_list_tests" ]; then
    runtime="$(dirname "$1")/xdg-runtime"
    mkdir -p -m 700 "$runtime"
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" exec "$@"
  fi
done

for tool in Xvfb openbox xprop setpriv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on-xvfb.sh: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 1
  fi
done

# the server's and the window manager's own files stay in a folder of this
# run (beside the program unless TMPDIR says otherwise)
base=${ULVEK_XVFB_TMP:-$(dirname "$1")}
own=$(mktemp -d "$base/xvfb-run.XXXXXX") || exit 1
xvfb_pid=""
wm_pid=""
test_pid=""
stop() {
  local pid
  for pid in "$test_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  done
  for pid in "$test_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null
  done
  rm -rf "$own"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Xvfb writes the display number to the pipe once it accepts clients
mkfifo "$own/display"
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${ULVEK_XVFB_SCREEN:-1280x1024x24}" \
  -nolisten tcp -noreset 3>"$own/display" >"$own/xvfb.log" 2>&1 &
xvfb_pid=$!
number=""
read -r -t 30 number <"$own/display"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "on-xvfb.sh: Xvfb did not start" >&2
  cat "$own/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"

# the window manager owns the screen once it has set its check window on the root
XDG_CONFIG_HOME="$own" XDG_CACHE_HOME="$own" XDG_DATA_HOME="$own" \
  setpriv --pdeathsig KILL openbox --sm-disable >"$own/wm.log" 2>&1 &
wm_pid=$!
deadline=$((SECONDS + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  if ! kill -0 "$wm_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    echo "on-xvfb.sh: the window manager did not start" >&2
    cat "$own/wm.log" >&2
    exit 1
  fi
  sleep 0.05
done

export QT_QPA_PLATFORM=xcb
# no desktop session: the files a program writes through its home stay in the run
export XDG_RUNTIME_DIR="$own/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
setpriv --pdeathsig KILL "$@" &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=""
exit "$status"
