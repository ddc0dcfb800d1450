// Fuzz target of the remote unit command service's outside input on a radio
// started in its alternate state (where the CP task serves packet data): datagrams from other units (requests,
// responses and reports of any class, type and length) as the data path
// delivers them to the PERS task, host lines as the serial command
// protocol's frame hook hands them over (any length byte), and characters on
// the service's own command port (kind 18) with its character timer running
// out in between. Every stop is a finding: no unit and no host may stop the
// radio.
#include <cstring>

#include "calls/arbiter/remote_commands.h"
#include "calls/arbiter/remote_port.h"
#include "core/byte_stream.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/gps/gps_fix.h"
#include "platform/board/serial_block.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/doubles/cp/data_service_tap.h"
#include "tests/serial_cmd/scp_taps.h"

namespace {

constexpr uint8_t kPort = 2;
constexpr uint32_t kController = 1;  // the serial block's controller of UART port 2

struct Datagram {
  uint32_t source;
  uint32_t length;
  uint8_t bytes[0xFF];
};

size_t BFrames() {
  size_t n = 0;
  for (const std::string& line : scp_tap::Taps()->lines) n += !line.empty() && line[0] == 'b' ? 1 : 0;
  return n;
}

enum class Phase : uint8_t { Datagram, HostLine, Port };
Phase g_phase;
bool g_port_assigned;

// The frames the service hands to the data service: answers carry bit 7 of
// the class, host lines do not.
void Tap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id != PD_MSG_SEND) return;
  PdSendEntry e;
  std::memcpy(&e, body, sizeof e);
  if (e.sap != REMOTE_SAP || e.mfid != REMOTE_MFID) return;
  uint8_t cls = 0;
  if (sys_StreamPeek(e.datagram, &cls, 1, 0) != 1) return;
  if ((cls & REMOTE_RESPONSE_BIT) != 0) return fz::Reach("remote: answer sent");
  if (g_phase == Phase::HostLine) fz::Reach("remote: host line sent");
  if (g_phase == Phase::Port) fz::Reach("remote: port line sent");
}

void Deliver(void* args) {
  const auto* d = static_cast<const Datagram*>(args);
  auto* copy = static_cast<uint8_t*>(sys_Malloc(d->length != 0 ? d->length : 1));
  std::memcpy(copy, d->bytes, d->length);
  call_RemoteOnDatagram(sys_StreamNewReader(copy, d->length, 0), d->source);
}

// Input: a flags byte (bit 0 the GPS port is enabled, bit 1 text goes to the
// command port), then records by a kind byte k, k mod 4:
//   0 a datagram: source byte, length byte, that many bytes;
//   1 a host block: its length byte (any value), then min(length, 250) text
//     bytes;
//   2 characters on the command port: a count byte, that many characters;
//   3 time passes: (k >> 2) x 100 ms (the port's 3000 ms character timer).
// Each record is followed by 10 ms.
void RunInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  g_port_assigned = false;
  scp_TestSessionOpen();  // the b frames reach the protocol's taps
  const size_t frames_before = BFrames();
  pd_ServiceTap(Tap);
  try {
    const uint8_t flags = byte();
    GpsFix fix{};
    fix.status = 1;
    gps_SetLatestFix((flags & 1) != 0 ? &fix : nullptr);  // the receiver in use or not
    call_RemotePortTestSet((flags & 2) != 0, 1);
    while (at < size) {
      const uint8_t k = byte();
      switch (k % 4) {
        case 0: {
          g_phase = Phase::Datagram;
          Datagram d{};
          d.source = byte();
          const uint32_t want = byte();
          while (d.length < want && at < size) d.bytes[d.length++] = byte();
          void* args = sys_PostCall(TASK_PERS, Deliver, sizeof d);
          std::memcpy(args, &d, sizeof d);
          sys_PostCommit(TASK_PERS);
          break;
        }
        case 1: {
          g_phase = Phase::HostLine;
          uint8_t block[REMOTE_BLOCK] = {};
          block[REMOTE_TEXT_MAX] = byte();
          const uint32_t want = block[REMOTE_TEXT_MAX] < REMOTE_TEXT_MAX ? block[REMOTE_TEXT_MAX] : REMOTE_TEXT_MAX;
          for (uint32_t i = 0; i < want && at < size; ++i) block[i] = byte();
          call_RemoteOnHostLine(block);
          break;
        }
        case 2: {
          g_phase = Phase::Port;
          if (!g_port_assigned) {
            io_PortPostAssign(kPort, 18, &call_RemotePortOps);
            tk::RunFor(20);
            g_port_assigned = true;
          }
          uint8_t chars[0xFF];
          uint32_t n = 0;
          const uint32_t want = byte();
          while (n < want && at < size) chars[n++] = byte();
          board_SerialFeed(kController, chars, n);
          break;
        }
        default:
          tk::RunFor(static_cast<uint64_t>(k >> 2) * 100);
          break;
      }
      tk::RunFor(10);
    }
    tk::RunFor(50);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("remote_commands", "input", stop);
  }
  pd_ServiceTap(nullptr);
  if (BFrames() > frames_before) fz::Reach("remote: text out");
}

}  // namespace

int kr_FuzzRemoteCommands(const uint8_t* data, size_t size) {
  fz::RunOnCopy("remote_commands", fz::kRadioAlternate, RunInput, data, size);
  return 0;
}
