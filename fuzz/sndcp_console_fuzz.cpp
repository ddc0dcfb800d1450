// Fuzz target of the SNDCP console: S1 and S2 command data, as the serial
// command protocol hands them over with its session, to the console's two
// handlers on the PERS task of a radio started outside its data mode (the
// CP task in its running state, the packet data bearer as a power-up leaves
// it, without its layers), where a console's connect and requests must be
// answered, not stop the radio. The protocol's session is one without a
// device: what the console writes reaches only the protocol's recorders.
// No stop is allowed and nothing may be read past a command's data.
#include <cstring>
#include <vector>

#include "calls/data_bearer.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/console/sndcp_console.h"
#include "platform/testkit/machine.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"

namespace {

struct Command {
  uint8_t s2;
  uint32_t type;
  std::vector<char> data;  // exactly the command's bytes: a read past them is caught
};
std::vector<Command> g_commands;
bool g_done;

// Records: a kind byte k (bit 0: S2; bits 1..3: the type, 0..7), a length
// byte, that many data bytes (cut to what is left).
void RunInput(const uint8_t* data, size_t size) {
  g_commands.clear();
  for (size_t at = 0; at < size;) {
    const uint8_t k = data[at++];
    size_t n = at < size ? data[at++] : 0;
    if (n > size - at) n = size - at;
    g_commands.push_back({static_cast<uint8_t>(k & 1), static_cast<uint32_t>(k >> 1 & 7),
                          std::vector<char>(data + at, data + at + n)});
    at += n;
  }
  try {
    sys_PostCallNoArgs(TASK_PERS, [](void*) { pd_DataBearerTestPowerUp(); });
    tk::RunFor(10);
    for (const Command& c : g_commands) {
      static const Command* cur;
      cur = &c;
      g_done = false;
      sys_PostCallNoArgs(TASK_PERS, [](void*) {
        ScpSession* s = scp_TestSessionOpen();
        const auto n = static_cast<uint16_t>(cur->data.size());
        if (cur->s2 != 0) {
          (void)sndcp_ConsoleS2Command(s, cur->type, n, cur->data.data());
        } else {
          (void)sndcp_ConsoleS1Command(s, cur->type, n, cur->data.data());
        }
        g_done = true;
      });
      if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
        fz::Finding("sndcp_console", "command", "the command did not run");
      tk::RunFor(20);
    }
    tk::RunFor(200);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("sndcp_console", "input", stop);
  }
  const SndcpConsoleView v = sndcp_ConsoleTestView();
  if (v.accepted != 0) fz::Reach("sndcp console: command accepted");
  if (v.refused != 0) fz::Reach("sndcp console: command refused");
  if (v.registered) fz::Reach("sndcp console: connected");
}

}  // namespace

int kr_FuzzSndcpConsole(const uint8_t* data, size_t size) {
  fz::RunOnCopy("sndcp_console", fz::kRadioRunning, RunInput, data, size);
  return 0;
}
