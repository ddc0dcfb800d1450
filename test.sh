#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-deps.sh tests
start=$(date +%s)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR_SANITIZE=ON >/dev/null
cmake --build build-test
end=$(date +%s)
echo "test.sh: build took $((end - start)) s"
cd build-test
ctest --output-on-failure -j "$(nproc)"
