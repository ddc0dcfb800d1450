// Fuzz target of the serial command session on a running radio with the
// protocol's session on port 0 (owner 4) and the port activated: bytes a
// device sends go into UART channel 0 and through the session's real receive
// step (line assembly, validation, the command table, the handlers); PERS
// messages of the protocol's two classes, with ids from the report
// translator's table and any size and payload, go to the PERS task as other
// tasks send them. No stop is allowed.
#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/serial_cmd/scp_taps.h"

namespace {

constexpr uint32_t kController = 2;  // UART channel 0
constexpr size_t kBodyMax = 200;

std::vector<uint8_t> g_message;

void OnPers(void (*fn)(void*)) {
  sys_PostCallNoArgs(TASK_PERS, fn);
  tk::RunFor(5);
}

void Prepare() {
  fz::kRadioRunning.prepare();
  board_SerialSetInstant(true);
  io_PortPostAssign(0, SCP_PORT_OWNER, &scp_PortOps);
  tk::RunFor(50);
  OnPers([](void*) { sys_SendEvent(TASK_PERS, SCP_MSG_PORT_ACTIVE, 0); });
  tk::RunFor(50);
  if (scp_GetSession() == nullptr || !scp_PortActive()) {
    fz::Finding("scp_session", "start", "no active session on port 0");
  }
  uint8_t sink[256];
  while (board_SerialTake(kController, sink, sizeof sink) != 0) {
  }
}
const fz::Start kSessionOnPort0{"serial command session on port 0", Prepare};

// Records by a kind byte k:
//   k even: line bytes: a length byte, that many bytes into the port;
//   k odd:  a PERS message: a selector byte (the translator's id
//           selector % count; 0x2C07 carries its bytes), a length
//           byte (body bytes, cut to what is left), the body.
// Each record is followed by 20 ms (k bit 1: 600 ms, so timers run).
void RunInput(const uint8_t* data, size_t size) {
  const size_t lines_before = scp_tap::Taps()->lines.size();
  const ScpCounts before = scp_Counts();
  const uint32_t rows_before = scp_ReportsRowsRun();
  try {
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t k = byte();
      size_t n = byte();
      if (n > size - at) n = size - at;
      if ((k & 1) == 0) {
        board_SerialFeed(kController, data + at, n);
        at += n;
      } else {
        const uint32_t count = scp_TranslatorIdCount();
        const uint16_t id = scp_TranslatorId(static_cast<uint32_t>(n % count));
        n = byte();
        if (n > kBodyMax) n = kBodyMax;
        if (n > size - at) n = size - at;
        g_message.assign(8 + n, 0);
        auto* head = reinterpret_cast<TaskMessage*>(g_message.data());
        *head = {static_cast<uint16_t>(8 + n), id, MSG_KIND_PLAIN};
        std::memcpy(g_message.data() + 8, data + at, n);
        at += n;
        OnPers([](void*) {
          auto* m = reinterpret_cast<TaskMessage*>(g_message.data());
          sys_SendCopy(TASK_PERS, m);
        });
      }
      tk::RunFor((k & 2) != 0 ? 600 : 20);
      uint8_t sink[256];
      while (board_SerialTake(kController, sink, sizeof sink) != 0) {
      }
    }
    tk::RunFor(50);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("scp_session", "input", stop);
  }
  const ScpCounts after = scp_Counts();
  if (after.table_searches > before.table_searches) fz::Reach("scp: table searched");
  if (after.handlers_ok > before.handlers_ok) fz::Reach("scp: handler done");
  if (after.handlers_refused > before.handlers_refused) fz::Reach("scp: handler refused");
  if (scp_ReportsRowsRun() > rows_before) fz::Reach("scp: translator row run");
  // Frames of the query command and of the text deliveries sent since.
  const std::vector<std::string>& lines = scp_tap::Taps()->lines;
  for (size_t i = lines_before; i < lines.size(); i++) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line[0] == 'm' || line[0] == 'v') fz::Reach("scp: query answered");
    if (line[0] == 'l') fz::Reach("scp: text delivery frame");
    if (line[0] == 'j') fz::Reach("scp: tunnelled console value");
    if (line[0] == 'w') fz::Reach("scp: extension frame");
    if (line[0] == '+' || line[0] == '-') fz::Reach("scp: remote session frame");
  }
}

}  // namespace

int kr_FuzzScpSession(const uint8_t* data, size_t size) {
  fz::RunOnCopy("scp_session", kSessionOnPort0, RunInput, data, size);
  return 0;
}
