// Fuzz target of the small PERS services' inputs: the key-press log, the
// recording switch, the service request reply, group selection and the
// session flag messages (0x1CD0, 0x1C71, 0x1D18, 0x1C0A, 0x1CBF, 0x2831,
// 0x2832, 0x2837) of any length and fields from any node, to the PERS task
// of a radio started in its running state; and hex data command texts as the
// serial command protocol hands them over. No stop is allowed and nothing may
// read past the message or the text.
#include <cstring>
#include <iterator>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "calls/slots/request_posting.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 40;
constexpr size_t kTextMax = 200;
constexpr uint16_t kIds[] = {0x1CD0, 0x1C71, 0x1D18, 0x1C0A, 0x1CBF, 0x2831, 0x2832, 0x2837};
constexpr size_t kKinds = std::size(kIds) + 1;  // the last one: a hex command text

uint32_t g_seen;  // bit 0 0x1CC0, bit 1 0x1D19, bit 2 0x1C0B, bit 3 0x2C56
bool g_hex_kept;

void HexCall(void* args) {
  const auto* text = static_cast<const char*>(args);
  pers_HexDataCommand(nullptr, 0, 0, text);
}

// Records: u16 selector (kIds[selector % 9], or 8: a text), u16 length (mod
// the room + 1, cut to the bytes left), the message body from byte 8 or the
// text (a zero byte ends it early).
void RunInputs(const uint8_t* data, size_t size) {
  g_seen = 0;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x1CC0) g_seen |= 1;
    if (id == 0x1D19) g_seen |= 2;
    if (id == 0x1C0B) g_seen |= 4;
    if (id == 0x2C56) g_seen |= 8;
  });
  try {
    // The request gate as the request services' start leaves it (the kit's
    // running radio skips that start), so the session flag's command goes out.
    sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_RequestGateInit(&call_RequestGatePolicy); });
    tk::RunFor(20);
    size_t at = 0;
    while (at + 4 <= size) {
      const size_t kind = sys_GetBe16(data + at) % kKinds;
      const size_t room = kind < std::size(kIds) ? kBodyMax : kTextMax;
      size_t length = sys_GetBe16(data + at + 2) % (room + 1);
      at += 4;
      if (length > size - at) length = size - at;
      if (kind < std::size(kIds)) {
        std::vector<uint8_t> buf(8 + length, 0);
        std::memcpy(buf.data() + 8, data + at, length);
        auto* m = reinterpret_cast<TaskMessage*>(buf.data());
        *m = {static_cast<uint16_t>(buf.size()), kIds[kind], 0};
        sys_SendCopy(TASK_PERS, m);
      } else {
        auto* text = static_cast<char*>(sys_PostCall(TASK_PERS, HexCall, static_cast<uint32_t>(length + 1)));
        std::memcpy(text, data + at, length);
        text[length] = '\0';
        sys_PostCommit(TASK_PERS);
      }
      at += length;
      tk::RunFor(20);
      if (kind == std::size(kIds) && pers_HexBufferCount() != 0) g_hex_kept = true;
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("small_services", "inputs", stop);
  }
  pers_MessageTap(nullptr);
  const char* places[] = {"small: group reply", "small: recording report", "small: service reply",
                          "small: session flag on"};
  for (size_t i = 0; i < std::size(places); i++)
    if ((g_seen >> i & 1) != 0) fz::Reach(places[i]);
  if (g_hex_kept) fz::Reach("small: hex data kept");
  g_hex_kept = false;
}

}  // namespace

int kr_FuzzSmallServices(const uint8_t* data, size_t size) {
  fz::RunOnCopy("small_services", fz::kRadioRunning, RunInputs, data, size);
  return 0;
}
