#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the program need.
# Idempotent: asks dpkg first and runs apt-get only when something is missing.
#   --with-reference   also LibreOffice Calc, which the tests labelled
#                      "reference" use to check our XLSX output (never used at
#                      run time)
set -euo pipefail

with_reference=0
for arg in "$@"; do
  case "$arg" in
    --with-reference) with_reference=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
  qt6-webengine-dev
  # Qt's own dialogs and standard buttons in the chosen language
  qt6-translations-l10n
  xdg-utils python3
  libsqlite3-dev sqlite3
  nlohmann-json3-dev
  libcurl4-openssl-dev
  libcpp-httplib-dev
  libssl-dev openssl zlib1g-dev libzip-dev libpugixml-dev libpcre2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-crosextra-carlito fonts-crosextra-caladea fonts-liberation2 fonts-dejavu-core
  python3-openpyxl python3-xlsxwriter python3-pil
  poppler-utils qpdf libqpdf-dev
  libldap-dev slapd ldap-utils
  systemd
  chromium
  xvfb openbox xdotool x11-utils
  # a test that runs far too long writes its threads' stacks (tests/support/HangReport.cpp)
  gdb
)
if [ "$with_reference" -eq 1 ]; then
  PACKAGES+=(libreoffice-calc-nogui)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "missing packages (${missing[*]}): run this as root, or install sudo" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# slapd is only a tool of the tests, which start their own private server: the
# package must not start (or leave enabled) a system directory service
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  own_policy=1
fi
cleanup() { if [ "$own_policy" -eq 1 ]; then $SUDO rm -f "$policy"; fi; }
trap cleanup EXIT
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now slapd >/dev/null 2>&1 || true
elif command -v update-rc.d >/dev/null 2>&1; then
  $SUDO update-rc.d slapd disable >/dev/null 2>&1 || true
fi
