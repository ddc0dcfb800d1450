#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Safe to run again: with everything present it does nothing.
#   scripts/setup-deps.sh        the programs, the benchmark library and netcat,
#                                the console client of the README (./run.sh)
#   scripts/setup-deps.sh tests  and also GoogleTest, Python, clang and a CoAP
#                                client (./test.sh)
# It also fetches the IP stack's source (lwIP, Debian's source package, pinned
# and checksummed) into third_party/lwip-2.1.3/ once; see fetch_lwip below.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build ccache pkg-config lld
  libbenchmark-dev
  libssl-dev
  libxml2-dev
  libpng-dev
  # zlib: the simulator's screenshots, and the over-the-air file tests' CRC-32 cross-check.
  zlib1g-dev
  netcat-openbsd
  dpkg-dev
  # The device API's protobuf messages: nanopb's generator (it brings
  # protobuf-compiler, whose protoc the tests also use) and its library.
  nanopb libnanopb-dev
)
if [ "${1:-}" = tests ]; then
  # clang and its sanitizer run-time compile the sanitizer test build.
  packages+=(libgtest-dev libgmock-dev python3 clang libclang-rt-14-dev)
  # coap-client-notls: the standard CoAP client the device API's engine is tested against.
  packages+=(libcoap3-bin)
  # bluez brings btmon, which reads the Bluetooth controller model's capture.
  packages+=(bluez)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# lwIP 2.1.3 from Debian 12's source package, built by CMake with our own
# options (never Debian's liblwip-dev, whose unix port is another build of
# it). apt-get source reads a private source list (the machine's deb entries
# as deb-src) and keeps its package lists in a temporary folder, so the
# machine's own lists stay as they are. The three files are checked against
# third_party/lwip.sha256, unpacked, and our patches applied; the ready mark
# makes every later run do nothing.
LWIP_VERSION="2.1.3+dfsg1-2"
LWIP_DIR="third_party/lwip-2.1.3"
fetch_lwip() {
  if [ -f "$LWIP_DIR/.kr-ready" ]; then
    patch_lwip
    return 0
  fi
  for tool in dpkg-source patch xz apt-get; do
    if ! command -v "$tool" >/dev/null; then
      echo "setup-deps: $tool missing (package dpkg-dev): installing it first"
      $SUDO apt-get install -y -qq --no-install-recommends dpkg-dev
      break
    fi
  done
  echo "setup-deps: fetching lwIP $LWIP_VERSION (Debian source package)"
  local root tmp
  root="$PWD"
  tmp="$(mktemp -d)"
  mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/parts" "$tmp/dl"
  # One-line sources (sources.list and *.list) and deb822 ones (*.sources),
  # their binary entries turned into source entries.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
  done > "$tmp/parts/kr.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -e 's/^Types:.*/Types: deb-src/' "$f" > "$tmp/parts/$(basename "$f")"
  done
  # Lists and caches in the temporary folder: no root needed, nothing of
  # the machine's apt state touched.
  local opts=(-o "Dir::Etc::sourcelist=$tmp/parts/kr.list" -o "Dir::Etc::sourceparts=$tmp/parts"
              -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache" -o Debug::NoLocking=1
              -o "APT::Sandbox::User=$(id -un)")
  apt-get "${opts[@]}" -qq update
  (cd "$tmp/dl" && apt-get "${opts[@]}" -qq source --download-only "lwip=$LWIP_VERSION")
  (cd "$tmp/dl" && sha256sum -c --strict --quiet "$root/third_party/lwip.sha256")
  rm -rf "$LWIP_DIR"
  dpkg-source --no-copy -x "$tmp/dl/lwip_$LWIP_VERSION.dsc" "$LWIP_DIR" >/dev/null
  rm -rf "$tmp"
  patch_lwip
  touch "$LWIP_DIR/.kr-ready"
}

# Applies each of our patches that the unpacked tree lacks (one that reverses
# cleanly is there already), so a tree unpacked before a patch was added
# gets it without a new download.
patch_lwip() {
  for p in third_party/patches/lwip-*.patch; do
    if patch -d "$LWIP_DIR" -p1 --binary --reverse --dry-run --force --quiet < "$p" >/dev/null 2>&1; then
      continue
    fi
    echo "setup-deps: applying $p to lwIP"
    patch -d "$LWIP_DIR" -p1 --binary --forward --quiet < "$p"
  done
  grep -q LWIP_HOOK_IP4_FORWARD_OUT "$LWIP_DIR/src/core/ipv4/ip4.c" || {
    echo "setup-deps: the forwarding hook is not in lwIP's ip4.c" >&2
    exit 1
  }
  grep -q PPPOS_IN_HEAD_ROOM "$LWIP_DIR/src/netif/ppp/pppos.c" || {
    echo "setup-deps: the short frame check is not in lwIP's pppos.c" >&2
    exit 1
  }
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  fetch_lwip
  exit 0
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fetch_lwip
