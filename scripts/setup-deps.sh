#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Safe to run again: with everything present it does nothing.
#   scripts/setup-deps.sh        the programs, the benchmark library and netcat,
#                                the console client of the README (./run.sh)
#   scripts/setup-deps.sh tests  and also GoogleTest, Python and clang (./test.sh)
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config lld
  libbenchmark-dev
  libssl-dev
  libxml2-dev
  netcat-openbsd
)
if [ "${1:-}" = tests ]; then
  # clang and its sanitizer run-time compile the sanitizer test build.
  packages+=(libgtest-dev libgmock-dev python3 clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
