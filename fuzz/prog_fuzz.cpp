// Fuzz targets of the programming protocol: a host's bytes on programming
// port 1 of a radio with its factory codeplug, without access (prog_open)
// and after the host passed the access challenge (prog_access). A host that
// has access may write and commit anything; afterwards the radio must still
// boot and answer a challenge, so prog_access restarts the radio and checks
// that. Every stop is a finding except a software reset (a '^' asks for the
// boot loader).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/boot_loader.h"
#include "platform/board/serial_block.h"
#include "prog/prog_protocol.h"
#include "storage/block_manager_test_hooks.h"
#include "tools/prog_client/prog_client.h"

namespace {

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // UART channel 1
constexpr size_t kPiece = 64;        // bytes fed between two short runs
constexpr uint64_t kQuietMs = 300;   // a session is done after this long without output or flash work
constexpr uint64_t kLimitMs = 20'000;

// Takes what the radio sent (so chunked replies find room); true when there was any.
bool Drain() {
  uint8_t buf[512];
  bool any = false;
  while (board_SerialTake(kController, buf, sizeof buf) != 0) any = true;
  return any;
}

void RunDraining(uint64_t ms) {
  for (uint64_t t = 0; t < ms; t += 5) {
    tk::RunFor(5);
    Drain();
  }
}

// Runs until the radio has been quiet for kQuietMs (or kLimitMs passed).
void RunUntilQuiet() {
  uint64_t quiet = 0;
  for (uint64_t t = 0; t < kLimitMs && quiet < kQuietMs; t += 10) {
    tk::RunFor(10);
    const bool busy = Drain() || fs_LbmTestBusy() != 0;
    quiet = busy ? 0 : quiet + 10;
  }
}

void OpenPort() {
  io_PortPostAssign(kPort, IO_PORT_OWNER_PROGRAMMING, &g_prog_PortOps);
  RunDraining(30);
}

void Feed(const uint8_t* data, size_t size) {
  for (size_t at = 0; at < size; at += kPiece) {
    const size_t n = size - at < kPiece ? size - at : kPiece;
    board_SerialFeed(kController, data + at, n);
    tk::RunFor(2);
    Drain();
  }
  RunUntilQuiet();
}

// The host end of the port for the client that passes the challenge.
class KitPort : public kr_prog::Transport {
 public:
  bool Send(const uint8_t* data, size_t length) override {
    board_SerialFeed(kController, data, length);
    return true;
  }
  long Receive(uint8_t* out, size_t max, uint32_t timeout_ms) override {
    if (board_SerialSentPending(kController) == 0) {
      tk::RunUntil([] { return board_SerialSentPending(kController) != 0; }, timeout_ms);
    }
    return static_cast<long>(board_SerialTake(kController, out, max));
  }
};

// The stop ends the run; a software reset is what '^' asks for.
bool Acceptable(const tk::FatalStop& stop) { return stop.reason == HAL_RESET_SOFTWARE; }

// Boots the radio with its codeplug and the login key; false (with a
// finding) when it does not come up.
bool BootRadio(const char* target) {
  try {
    if (!fz::Boot(BOOTLDR_POWER_UP)) {
      fz::Finding(target, "boot", "the tasks were not released within 10 s");
      return false;
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding(target, "boot", stop);
    return false;
  }
  fz::StoreLoginKey();
  return true;
}

int RunSession(const char* target, const uint8_t* data, size_t size, bool access) {
  fz::PowerUpWithCodeplug();
  if (!BootRadio(target)) {
    fz::PowerDown();
    return 0;
  }
  bool stopped = false;
  try {
    OpenPort();
    if (access) {
      KitPort port;
      kr_prog::Client client(port);
      client.SetKey(fz::kLoginKey);
      uint32_t crc = 0;
      kr_prog::Result r = client.Connect();
      if (r.ok()) r = client.TableCrc(1, &crc);
      if (!r.ok()) {
        fprintf(stderr, "%s: the fuzz kit could not pass the challenge: %s\n", target, kr_prog::Describe(r).c_str());
        abort();
      }
    }
    Feed(data, size);
  } catch (const tk::FatalStop& stop) {
    if (!Acceptable(stop)) {
      fz::StopFinding(target, "session", stop);
      fz::PowerDown();
      return 0;
    }
    stopped = true;
  }
  if (access) {
    // Whatever was committed, the radio boots again, serves the information
    // items and answers a challenge (which reads the radio's serial number
    // from the codeplug).
    (void)stopped;
    fz::Reset();
    if (BootRadio(target)) {
      try {
        OpenPort();
        const uint8_t after[] = {'r', '0', '0', '\r', 'v', 'a', 'n', '\r'};
        Feed(after, sizeof after);
      } catch (const tk::FatalStop& stop) {
        if (!Acceptable(stop)) fz::StopFinding(target, "after restart", stop);
      }
    }
  }
  fz::PowerDown();
  return 0;
}

}  // namespace

int kr_FuzzProgOpen(const uint8_t* data, size_t size) { return RunSession("prog_open", data, size, false); }

int kr_FuzzProgAccess(const uint8_t* data, size_t size) { return RunSession("prog_access", data, size, true); }
