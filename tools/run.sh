#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
#
# The desktop program shows its splash while it loads its data, then its main
# window; it ends when the window is closed (or on Ctrl+C). Without a central
# server of your own (no "inipath" switch, no ulvek.ini beside the program) it
# runs against the stand-in central server: ulvek-peer is started on a free
# port with its sample data for the length of the run, and the program gets
# settings and data folders of its own under build/run/ (keys.json there names
# the stand-in's address), so your own settings and cache are never touched.
# The switches of the other modes (help, showlog, config, service, install,
# uninstall) go to the program as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
build=${ULVEK_BUILD_DIR:-$root/build}
app="$build/app/ulvek"
peer="$build/tests/peer/ulvek-peer"

own_server=0
[ -f "$build/app/ulvek.ini" ] && own_server=1
for a in "$@"; do
  case "${a,,}" in
    [-/]inipath* | --inipath* | inipath=* | inipath:*) own_server=1 ;;
    [-/]\? | [-/]help | --help | [-/]showlog | --showlog | [-/]config | --config | \
      [-/]service | --service | [-/]install | --install | [-/]uninstall | --uninstall) own_server=1 ;;
  esac
done
if [ "$own_server" = 1 ] || [ ! -x "$peer" ]; then
  exec "$app" "$@"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set);" >&2
  echo "        QT_QPA_PLATFORM=offscreen tools/run.sh runs it without one (end it with Ctrl+C)." >&2
  exit 1
fi

run="$build/run"
settings="$run/settings"
mkdir -p "$settings" "$run/data"
address_file=$(mktemp)
"$peer" --port 0 >"$address_file" &
peer_pid=$!
trap 'kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; rm -f "$address_file"' EXIT
url=""
for _ in $(seq 1 100); do
  url=$(head -n 1 "$address_file" || true)
  [ -n "$url" ] && break
  kill -0 "$peer_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "run.sh: the stand-in central server did not start" >&2
  exit 1
fi
# the stand-in's address, and its sample customer
(umask 077 && printf '{"CentralServerUrl":"%s","CustomerId":"10001"}\n' "$url" >"$settings/keys.json")
chmod 600 "$settings/keys.json"
# the settings file takes the address when it is made: make it anew for this run's port
rm -f "$settings/ulvek.ini"
echo "Stand-in central server at $url (stopped when the program ends)"
status=0
"$app" --inipath "$settings/" --temppath "$run/data/" "$@" || status=$?
exit "$status"
