// Fuzz target of the test console's command lines: a line as a technician
// types it, split into a command line value and run by the console commands
// that take one (596 client data, 590 and 591 file system), on the PERS task
// of a booted radio with its factory codeplug and mounted volume. Every stop
// is a finding.
#include <cstring>
#include <string>

#include "core/cmd_value.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/boot_loader.h"
#include "storage/fs_console.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/client_data_console.h"
#include "test_console/console_transport.h"

namespace {

constexpr size_t kLineMax = 400;  // past the parser's 340 characters

uint8_t g_command;
char g_line[kLineMax + 1];

void Discard(const char*, uint32_t, void*) {}

void RunLine(void*) {
  ConsoleCommand command{};
  cctm_ValueFromCommandLine(g_line, &command.params);
  uint8_t done = 0;
  uint32_t status = 0;
  switch (g_command) {
    case 0:
      command.id = 596;
      cctm_CommandRun(cctm_Cmd596, &command);
      return;
    case 1: {
      const char* arg = cctm_TokenGet(&command.params, 0);
      sys_Free(fs_ConsoleInfo(arg != nullptr ? arg : "", &done, &status));
      return;
    }
    default: {
      const char* word = cctm_TokenGet(&command.params, 0);
      const char* arg1 = cctm_TokenGet(&command.params, 1);
      const char* arg2 = cctm_TokenGet(&command.params, 2);
      sys_Free(fs_ConsoleFile(word != nullptr ? word : "", arg1, arg2, &done, &status));
      return;
    }
  }
}

// Input: byte 0 picks the command (596, 590, 591); the rest is the line (up
// to a zero byte).
void RunConsole(const uint8_t* data, size_t size) {
  g_command = data[0] % 3;
  const size_t n = size - 1 < kLineMax ? size - 1 : kLineMax;
  memcpy(g_line, data + 1, n);
  g_line[n] = '\0';
  try {
    cctm_SetOutputSink(Discard, nullptr);
    sys_PostCallNoArgs(TASK_PERS, RunLine);
    tk::RunFor(2'000);  // replies that stream from the FILESYSTEM task
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("console_line", "command", stop);
  }
}

// A booted radio past the mount of its volume.
const fz::Start kMounted{"booted with the factory codeplug, volume mounted", [] {
                           fz::PowerUpWithCodeplug();
                           if (!fz::Boot(BOOTLDR_POWER_UP)) {
                             fz::Finding("console_line", "start", "the tasks were not released within 10 s");
                             return;
                           }
                           tk::RunFor(300);
                         }};

}  // namespace

int kr_FuzzConsoleLine(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fz::RunOnCopy("console_line", kMounted, RunConsole, data, size);
  return 0;
}
