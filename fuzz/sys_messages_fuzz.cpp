// Fuzz target of the PERS system messages and the external alert outputs as
// other nodes and accessories reach them through the hub: the node query
// 0x1C67, the list cursor and supervision messages (with the user enable
// 0x1C5E and the response 0x1C5D), the selection report
// 0x2C2F, the alert triggers (0x2C04, 0x2C34, 0x2C49), the enable toggle
// 0x2C33 and the stop rule's 0x1C0F, 0x1C49 and 0x1C04, of any length and
// from any node, to the PERS task of a running radio in the hub mode the
// input starts with. Every stop is a finding: no peer may restart the radio.
#include <iterator>

#include "core/bitfield.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

// 0x2C49 reads up to byte 417.
constexpr size_t kBodyMax = 420;
constexpr uint16_t kIds[] = {0x1C67, 0x1C80, 0x1C87, 0x1C89, 0x1CAA, 0x1CAD, 0x1CAE, 0x2C04, 0x2C34,
                             0x2C49, 0x2C33, 0x1C0F, 0x1C49, 0x1C04, 0x2C2F, 0x2C26, 0x1C5D, 0x1C5E};

bool g_answer, g_words, g_ended, g_enable, g_supervision;
uint32_t g_mode;

void SetMode(void*) { pers_HubModeSet(g_mode); }

// Input: byte 0 the hub mode to start in (mod 7), then records: u16 selector
// (the id: kIds[selector % 18]), u16 length, the body (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  g_answer = g_words = g_ended = g_enable = g_supervision = false;
  if (size == 0) return;
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == 0x1C69) g_answer = true;
    if (id == 0x1C6A) g_words = true;
    if (id == 0x2A3D) g_ended = true;
    if (id == 0x1C5C && n >= 8 && sys_GetBe32(b + 4) == 0) g_enable = true;  // category 0
    if (id == 0x1C60) g_supervision = true;
  });
  try {
    g_mode = data[0] % PERS_HUB_MODE_COUNT;
    sys_PostCallNoArgs(TASK_PERS, SetMode);
    tk::RunFor(20);
    fz::PostMessageRecords(data + 1, size - 1, kIds, std::size(kIds), kBodyMax, TASK_PERS);
    tk::RunFor(100);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("pers_sys_messages", "messages", stop);
  }
  pers_MessageTap(nullptr);
  if (g_answer) fz::Reach("sys: node answered");
  if (g_words) fz::Reach("sys: selection words");
  if (g_ended) fz::Reach("alerts: ended");
  if (g_enable) fz::Reach("alerts: enable reported");
  if (g_supervision) fz::Reach("supervision: enable reported");
}

}  // namespace

int kr_FuzzPersSysMessages(const uint8_t* data, size_t size) {
  fz::RunOnCopy("pers_sys_messages", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}
