#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
#
# The desktop program shows its splash while it loads its data, then its main
# window; it ends when the window is closed (or on Ctrl+C). Without a central
# server of your own (no "inipath" switch, no ulvek.ini beside the program) it
# runs against the stand-in central server: ulvek-peer is started for the
# length of the run (on the port of the previous run when it is free, else on
# a free one) and keeps its data in build/run/peer.db from run to run, filled
# with its sample data set when the file is new; "--reset-sample" (this
# script's own switch) starts it and the program's cache of it from the
# sample again. The program gets settings and data folders of its own under
# build/run/, so your own settings and cache are never touched. The settings made there are kept from run to run: this
# script writes only what it owns, keys.json (the stand-in's address and its
# sample customer) and the "url" member of ulvek.ini when the stand-in's
# address changed.
# The switches of the other modes (help, showlog, config, service, install,
# uninstall) go to the program as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
build=${ULVEK_BUILD_DIR:-$root/build}
app="$build/app/ulvek"
peer="$build/tests/peer/ulvek-peer"

reset_sample=0
args=()
for a in "$@"; do
  if [ "$a" = "--reset-sample" ]; then reset_sample=1; else args+=("$a"); fi
done
set -- ${args[@]+"${args[@]}"}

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
peer_db="$run/peer.db"
peer_reset=()
if [ "$reset_sample" = 1 ]; then
  peer_reset=(--reset)
  # the program's cache holds the rows of the data set that goes
  rm -rf "$run/data"
  echo "run.sh: the stand-in starts from its sample data again (your settings are kept)"
fi
mkdir -p "$settings" "$run/data"
address_file=$(mktemp)
port_file="$run/peer-port"
start_peer() {
  : >"$address_file"
  "$peer" --port "$1" --db "$peer_db" ${peer_reset[@]+"${peer_reset[@]}"} >"$address_file" &
  peer_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url=$(head -n 1 "$address_file" || true)
    [ -n "$url" ] && return 0
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$peer_pid" 2>/dev/null || true
  return 1
}
peer_pid=""
trap '[ -n "$peer_pid" ] && { kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; }; rm -f "$address_file"' EXIT
# the previous run's port keeps the address in the settings file valid
last_port=$(cat "$port_file" 2>/dev/null || true)
url=""
if [[ "$last_port" =~ ^[0-9]+$ ]] && [ "$last_port" -gt 0 ]; then
  start_peer "$last_port" 2>/dev/null || true
fi
if [ -z "$url" ] && ! start_peer 0; then
  echo "run.sh: the stand-in central server did not start" >&2
  exit 1
fi
port=${url##*:}
port=${port%%/*}
echo "$port" >"$port_file"
# the stand-in's address, and its sample customer
(umask 077 && printf '{"CentralServerUrl":"%s","CustomerId":"10001"}\n' "$url" >"$settings/keys.json")
chmod 600 "$settings/keys.json"
# the settings file takes the address when it is made; a kept one gets the
# stand-in's new address in its "url", every other setting stays as it is
ini="$settings/ulvek.ini"
format="$build/tests/tools/ulvek-format"
if [ -f "$ini" ]; then
  if [ -x "$format" ] && command -v python3 >/dev/null; then
    plain=$(mktemp)
    (umask 077 && "$format" unscramble --key @settings --settings "$settings" "$ini" "$plain") || true
    if python3 - "$plain" "$url" <<'PY'
import json, sys
path, url = sys.argv[1], sys.argv[2]
try:
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
except ValueError:
    sys.exit(2)  # not readable: the program itself keeps it aside and says so
if not isinstance(doc, dict):
    sys.exit(2)
names = [k for k in doc if k.lower() == "url"]
if names and doc[names[0]] == url:
    sys.exit(1)  # already the stand-in's address
for k in names[1:]:
    del doc[k]
doc[names[0] if names else "url"] = url
with open(path, "w", encoding="utf-8") as f:
    json.dump(doc, f, ensure_ascii=False, separators=(",", ":"))
PY
    then
      (umask 077 && "$format" scramble --key @settings --settings "$settings" "$plain" "$ini.run" && mv -f "$ini.run" "$ini")
      echo "run.sh: the stand-in's new address is in $ini (its other settings are kept)"
    fi
    rm -f "$plain"
  else
    echo "run.sh: $ini is kept as it is; if it names another address, use the settings screen" >&2
  fi
fi
echo "Stand-in central server at $url (stopped when the program ends)"
status=0
"$app" --inipath "$settings/" --temppath "$run/data/" "$@" || status=$?
exit "$status"
