// Fuzz target of the test console's port: the bytes a technician's terminal
// sends to port 0 of a radio started in test mode (restart letter '%', the
// PERS task's test mode gives port 0 to the console) with its factory
// codeplug. The input is cut into chunks, each a length byte and that many
// bytes, fed to the UART one chunk per 20 ms, so lines split, overflow and
// arrive while a command is served. The bytes go through the real receive
// step, line assembly, parser and both dispatchers, and the replies through
// the delivery and the pump. Every stop is a finding except a software reset
// (a '^' asks for the boot loader).
#include <string>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_startup.h"
#include "platform/board/boot_loader.h"
#include "platform/board/serial_block.h"
#include "test_console/console_transport_test_hooks.h"

namespace {

constexpr uint32_t kController = 2;  // UART channel 0: port 0
constexpr uint64_t kChunkMs = 20;
constexpr uint64_t kSettleMs = 500;  // replies from CP and streamed parts

void Drain() {
  uint8_t buf[512];
  while (board_SerialTake(kController, buf, sizeof buf) != 0) {
  }
}

// The replies say how far a line went: "{C01}" a line that is no command
// (parse status 2), "{C02}" a command whose parameters no form takes
// (status 3), "Command Not Implemented" a parsed command (status 0) served
// by the test-mode dispatch on CP.
void Observe(const char* bytes, uint32_t length, void*) {
  const std::string text(bytes, length);
  if (text.find("{C01}") != std::string::npos) fz::Reach("console: parse status 2");
  if (text.find("{C02}") != std::string::npos) fz::Reach("console: parse status 3");
  if (text.find("Command Not Implemented") != std::string::npos) {
    fz::Reach("console: parse status 0");
    fz::Reach("console: test-mode table");
  }
}

void RunPort(const uint8_t* data, size_t size) {
  try {
    cctm_SetOutputSink(Observe, nullptr);
    size_t at = 0;
    while (at < size) {
      const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
      board_SerialFeed(kController, data + at + 1, n);
      at += 1 + n;
      tk::RunFor(kChunkMs);
      Drain();
    }
    tk::RunFor(kSettleMs);
    Drain();
  } catch (const tk::FatalStop& stop) {
    if (stop.reason != HAL_RESET_SOFTWARE) fz::StopFinding("console_port", "bytes", stop);
  }
}

const fz::Start kTestMode{"test mode, console on port 0", [] {
                            fz::PowerUpWithCodeplug();
                            bootldr_PowerUpLetterSet('%');
                            try {
                              if (!fz::Boot(BOOTLDR_POWER_UP, true, PERS_CP_START_DECIDE)) {
                                fz::Finding("console_port", "start", "the tasks were not released within 10 s");
                                return;
                              }
                              tk::RunFor(1'000);
                            } catch (const tk::FatalStop& stop) {
                              fz::StopFinding("console_port", "start", stop);
                              return;
                            }
                            if (cctm_ConsolePortGet() == nullptr)
                              fz::Finding("console_port", "start", "the console holds no port");
                            board_SerialSetInstant(true);
                            Drain();
                          }};

}  // namespace

int kr_FuzzConsolePort(const uint8_t* data, size_t size) {
  fz::RunOnCopy("console_port", kTestMode, RunPort, data, size);
  return 0;
}
