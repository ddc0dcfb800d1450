// Fuzz targets of the programming protocol: a host's bytes on programming
// port 1 of a radio started as the simulator starts it, with its factory
// codeplug, without access (prog_open) and after the host passed the access
// challenge (prog_access). A host that has access may write and commit
// anything; afterwards the radio must still boot and answer a challenge, so
// prog_access restarts the radio and checks that whenever the session changed
// the flash. Every stop is a finding except a software reset (a '^' asks for
// the boot loader).
#include <string>

#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/boot_loader.h"
#include "platform/board/serial_block.h"
#include "cp/core/cp_task.h"
#include "platform/board/nor_flash.h"
#include "prog/prog_commands.h"
#include "prog/prog_cursor.h"
#include "prog/prog_protocol.h"
#include "storage/block_manager_test_hooks.h"
#include "tests/doubles/prog/prog_commands_tap.h"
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

// Boots the radio with its codeplug, the CP task started as the simulator
// starts it, and the login key; false (with a finding) when it does not come
// up.
bool BootRadio(const char* target) {
  try {
    if (!fz::Boot(BOOTLDR_POWER_UP, true, CP_MSG_START_ALTERNATE)) {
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

// Flash operations when the session started: a session that leaves them as
// they were changed nothing a restart would read.
uint64_t g_flash_ops;

// Each command that reaches its handler; for the access target, the write
// and commit handlers with a write open (begun), the places it is named for.
void CommandSeen(const char* name) {
  fz::Reach(std::string("prog: ") + name);
  const ProgSession* s = prog_CurrentSession();
  const bool open = s->cursor != nullptr && s->cursor->writer != nullptr;
  if (!open) return;
  if (name[0] == 'w' && name[1] == '\0') fz::Reach("prog: write with a write open");
  if (name[0] == 'e' && name[1] == '\0') fz::Reach("prog: commit with a write open");
}

void StartSession(const char* target, bool access) {
  fz::PowerUpWithCodeplug();
  if (!BootRadio(target)) return;
  // The CP task's start-up (audio among it) runs before a host comes.
  tk::RunFor(1'000);
  OpenPort();
  if (access) {
    KitPort port;
    kr_prog::Client client(port);
    client.SetKey(fz::kLoginKey);
    uint32_t crc = 0;
    kr_prog::Result r = client.Connect();
    if (r.ok()) r = client.TableCrc(1, &crc);
    if (!r.ok()) fz::Finding(target, "start", "the fuzz kit could not pass the challenge: " + kr_prog::Describe(r));
  }
  RunUntilQuiet();
  g_flash_ops = board_NorOpCount();
}

void RunSession(const char* target, const uint8_t* data, size_t size, bool access) {
  prog_CommandTap(CommandSeen);
  try {
    Feed(data, size);
  } catch (const tk::FatalStop& stop) {
    if (!Acceptable(stop)) {
      fz::StopFinding(target, "session", stop);
      return;
    }
  }
  if (!access || board_NorOpCount() == g_flash_ops) return;
  // Whatever was committed, the radio boots again, serves the information
  // items and answers a challenge (which reads the radio's serial number
  // from the codeplug).
  fz::Reset();
  if (!BootRadio(target)) return;
  try {
    OpenPort();
    const uint8_t after[] = {'r', '0', '0', '\r', 'v', 'a', 'n', '\r'};
    Feed(after, sizeof after);
  } catch (const tk::FatalStop& stop) {
    if (!Acceptable(stop)) fz::StopFinding(target, "after restart", stop);
  }
}

const fz::Start kOpen{"programming port open", [] { StartSession("prog_open", false); }};
const fz::Start kAccess{"programming port with access", [] { StartSession("prog_access", true); }};

}  // namespace

int kr_FuzzProgOpen(const uint8_t* data, size_t size) {
  fz::RunOnCopy("prog_open", kOpen, [](const uint8_t* d, size_t n) { RunSession("prog_open", d, n, false); }, data,
                size);
  return 0;
}

int kr_FuzzProgAccess(const uint8_t* data, size_t size) {
  fz::RunOnCopy("prog_access", kAccess, [](const uint8_t* d, size_t n) { RunSession("prog_access", d, n, true); },
                data, size);
  return 0;
}
