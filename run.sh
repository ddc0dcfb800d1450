#!/usr/bin/env bash
# Installs what is missing, builds the release programs (the simulator
# build/kr5100, the programming client build/kr5100-prog, the EXI tool
# build/kr5100-exixml, the PPP peer build/kr5100-ppp-peer, the over-the-air
# file tool build/kr5100-otap, the key management facility build/kr5100-kmf,
# the key-fill device build/kr5100-kfd, the accessory build/kr5100-accessory-peer and the benchmarks build/kr_bench; no tests, so no GoogleTest) and boots the radio.
# Extra arguments go to the simulator (see `build/kr5100 --help`).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKR_TESTS=OFF >/dev/null
cmake --build build --target kr5100 kr5100-prog kr5100-exixml kr5100-ppp-peer kr5100-otap kr5100-kmf kr5100-kfd kr5100-accessory-peer kr_bench
exec ./build/kr5100 "$@"
