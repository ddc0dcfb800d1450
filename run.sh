#!/usr/bin/env bash
# Installs what is missing, builds the release simulator and boots the radio.
# Extra arguments go to the simulator (see `build/kr5100 --help`).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target kr5100
exec ./build/kr5100 "$@"
