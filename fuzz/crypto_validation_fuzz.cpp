// Fuzz target: request lines of the crypto validation console (command 740)
// on a started radio whose DSP model answers every operation (a self-test
// with a failure code ends the input in the interface's error state). Each input is
// a sequence of lines split at LF; each line, cut to a console text, goes to
// the command's handler on the CP task as the test-mode dispatcher hands it
// over, and the machine runs until the operation it started has ended.
#include <cstring>
#include <string>

#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/task.h"
#include "cp/network/crypto_validation.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/validation/crypto_validation.h"
#include "platform/testkit/machine.h"
#include "test_console/command_parser.h"

namespace {

struct Line {
  ConsoleCommand command;
  ConsoleReply reply;
  uint32_t row;
  bool busy;
  bool done;
};
Line g_line;

void Handle(void*) {
  g_line.row = crypto_KeywordRow(cctm_TextGet(&g_line.command.params));
  cctm_Cmd740(&g_line.command, &g_line.reply);
  g_line.busy = crypto_Busy();
  g_line.done = true;
}

void Reset(void*) {
  cp_CryptoValidateReset();
  crypto_ValidationReset();
  g_line.done = true;
}

constexpr uint32_t kSelfTestRow = 20;  // CAUSEFAIL

void ReachStart(uint32_t row) {
  switch (row) {
    case 6:
    case 7:
      return fz::Reach("crypto: cipher start");
    case 13:
      return fz::Reach("crypto: rng start");
    case 18:
      return fz::Reach("crypto: hash start");
    case kSelfTestRow:
      return fz::Reach("crypto: self-test start");
    default:
      return;
  }
}

void RunInput(const uint8_t* data, size_t size) {
  try {
    g_line.done = false;
    sys_PostCallNoArgs(TASK_CP, Reset);
    tk::RunUntil([] { return g_line.done; }, 1'000);
    size_t at = 0;
    while (at < size) {
      const auto* end = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
      const size_t length = (end == nullptr ? size : static_cast<size_t>(end - data)) - at;
      std::string text(reinterpret_cast<const char*>(data + at), length < CMD_TEXT_MAX ? length : CMD_TEXT_MAX);
      at += length + 1;
      text.resize(std::strlen(text.c_str()));  // a NUL ends the console's text
      g_line = Line{};
      g_line.command.id = CRYPTO_CONSOLE_ID;
      cctm_ValueInit(&g_line.command.params, sidata_FLAVOUR_STRING);
      cctm_TextSet(&g_line.command.params, text.c_str());
      cctm_ReplyInit(&g_line.reply, CRYPTO_CONSOLE_ID);
      sys_PostCallNoArgs(TASK_CP, Handle);
      tk::RunUntil([] { return g_line.done; }, 1'000);
      if (g_line.row != 0 && g_line.reply.status != 4)
        fz::Reach(std::string("crypto: ") + crypto_KeywordName(g_line.row));
      if (g_line.busy) {
        ReachStart(g_line.row);
        tk::RunUntil([] { return !crypto_Busy(); }, 1'000);
      }
    }
    tk::RunFor(20);
  } catch (const tk::FatalStop& stop) {
    // A self-test the engine failed (CAUSEFAIL 1..7) stops the radio by
    // design: the interface's error state, not a finding.
    if (g_line.row == kSelfTestRow && stop.info1 == 0 && stop.info2 == 0) {
      fz::Reach("crypto: self-test error state");
      return;
    }
    fz::StopFinding("crypto_validation", "lines", stop);
  }
}

}  // namespace

int kr_FuzzCryptoValidation(const uint8_t* data, size_t size) {
  fz::RunOnCopy("crypto_validation", fz::kRadioAlternate, RunInput, data, size);
  return 0;
}
