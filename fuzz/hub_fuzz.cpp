// Fuzz target of the PERS hub's requests from other nodes, accessories and
// the user interface: the identity query 0x1C7C, the channel query 0x1D54,
// the hub mode message 0x1C6A, zone and channel control, the list cursor and
// zone memory messages of the restricted hub modes (0x1C7E, 0x1CED, 0x1C27,
// 0x2C00, 0x2C16), the provider events and the accessory link's 0x2403 and
// 0x2406, of any length and from any node, to the PERS task of a running
// radio in the hub mode the input starts with. Every stop is a finding: no
// peer may restart the radio. (0x2400, the console transport's own reply,
// is made inside the radio and is left out.)
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_routing.h"
#include "pers/services/pers_hub_modes.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 240;
constexpr uint16_t kIds[] = {PERS_MSG_IDENTITY_QUERY, PERS_MSG_CHANNEL_QUERY, PERS_MSG_HUB_MODE, 0x1C7E, 0x1CED,
                             0x1C27, PERS_MSG_ZONE_CONTROL, 0x1CC5, 0x1CFD, 0x2C00, 0x2C16, 0x2C5E, 0x2403,
                             0x2406, 0x1C50, 0x2003};
constexpr uint32_t kIdCount = sizeof kIds / sizeof kIds[0];

bool g_identity, g_record, g_reply, g_zone_done, g_refused;
uint32_t g_mode;

void SetMode(void*) { pers_HubModeSet(g_mode); }

// Input: byte 0 the hub mode to start in (mod 7), then records: u16 selector
// (the id: kIds[selector % 16]), u16 length, the body (bytes from 8 on: the
// requester's node and port first).
void RunMessages(const uint8_t* data, size_t size) {
  g_identity = g_record = g_reply = g_zone_done = g_refused = false;
  if (size == 0) return;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == PERS_MSG_IDENTITY_REPLY) g_identity = true;
    if (id == PERS_MSG_CHANNEL_RECORD) g_record = true;
    if (id == PERS_MSG_CHANNEL_REPLY) g_reply = true;
    if (id == PERS_MSG_ZONE_CONTROL_DONE) g_zone_done = true;
    if (id == 0x1C80) g_refused = true;  // a 0x1C7E selection naming nothing
  });
  const uint32_t start_mode = data[0] % PERS_HUB_MODE_COUNT;
  try {
    g_mode = start_mode;
    sys_PostCallNoArgs(TASK_PERS, SetMode);
    tk::RunFor(20);
    fz::PostMessageRecords(data + 1, size - 1, kIds, kIdCount, kBodyMax, TASK_PERS);
    tk::RunFor(100);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("pers_hub", "messages", stop);
  }
  pers_MessageTap(nullptr);
  if (g_identity) fz::Reach("hub: identity reply");
  if (g_record) fz::Reach("hub: channel record");
  if (g_reply) fz::Reach("hub: channel reply");
  if (g_zone_done) fz::Reach("hub: zone control done");
  if (g_refused) fz::Reach("hub: selection refused");
  if (start_mode == 0 && pers_HubMode() != 0) fz::Reach("hub: mode step");
}

}  // namespace

int kr_FuzzPersHub(const uint8_t* data, size_t size) {
  fz::RunOnCopy("pers_hub", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}
