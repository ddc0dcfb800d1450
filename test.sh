#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build (clang unless CC and
# CXX say otherwise) and runs every test. The GCC checks are not phases of it:
# docs/testing.md says which to run and when.
# Each phase prints its wall time (scripts/suite_time.sh collects them).
set -euo pipefail
cd "$(dirname "$0")"
t0=$(date +%s)
./scripts/setup-deps.sh tests
t1=$(date +%s)
echo "test.sh: set-up took $((t1 - t0)) s"
# clang compiles this sanitizer build in a little over half of GCC's CPU time
# (setup-deps.sh installs it). CC and CXX count only when build-test is first
# configured; a build-test made with GCC keeps GCC, and GCC builds it too.
CC=${CC:-clang} CXX=${CXX:-clang++} \
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR_SANITIZE=ON >/dev/null
t2=$(date +%s)
echo "test.sh: configure took $((t2 - t1)) s"
cmake --build build-test
t3=$(date +%s)
echo "test.sh: build took $((t3 - t2)) s"
status=0
# The simulator tests (label "sim") mostly wait on the radio and their peers:
# they run in a second ctest beside the CPU-bound ones, their report printed
# after the first's.
(cd build-test && ctest --output-on-failure -j "$(nproc)" -L '^sim$' >sim-tests.log 2>&1) &
sim=$!
(cd build-test && ctest --output-on-failure -j "$(nproc)" -LE '^sim$') || status=$?
wait "$sim" || status=$?
cat build-test/sim-tests.log
t4=$(date +%s)
echo "test.sh: tests took $((t4 - t3)) s"
exit "$status"
