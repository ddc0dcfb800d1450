// Fuzz target of the accessory link's typed messages: messages of any type
// 2..25 and any length handed to the link's receive table (the handlers the
// accessory link service installs, called as the link calls them) of a
// running radio whose accessory services were started in mode 2 or 3, with
// the services' own start (the attach supervision's, which starts the
// registration requests, the traffic activity, the trunked call client with
// the unit table and the TSBK relay) and the frame relay running. Then the
// radio runs on so the timers the messages started expire. No stop is
// allowed; the counters of handled messages and of the states reached show
// what the corpus reaches.
//
// Input: one option byte (bit 0 mode 3; bits 1..2 the operating kind of the
// traffic activity; bit 3 the radio affiliated to a group), then messages
// {u8 type, u8 length, length bytes}; a short last message takes what is
// left.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_connection.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_frame_relay.h"
#include "packet_data/accessory/acc_traffic.h"
#include "packet_data/accessory/acc_units.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_machine.h"

namespace {

struct Message {
  uint8_t type;
  std::vector<uint8_t> payload;
};
std::vector<Message> g_messages;
uint8_t g_options;
bool g_done;

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  g_options = data[0];
  g_messages.clear();
  for (size_t at = 1; at + 1 < size;) {
    const uint8_t type = data[at];
    const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    g_messages.push_back({type, std::vector<uint8_t>(data + at + 2, data + at + 2 + n)});
    at += 2 + n;
  }
  // The P25 link's inbound signalling (CP message 0x185A) has no route in
  // this build yet: the relayed and registration requests end at the
  // request queue's link tap, as in the registration target.
  trk_IspSetLinkTap([](const uint8_t*) {});
  try {
    g_done = false;
    sys_PostCallNoArgs(TASK_CP, [](void*) {
      pd_AccConfigInit();
      if ((g_options & 1) != 0) pd_AccModeSet(ACC_MODE_TYPE6);
      trk_RegistrationTestEdit()->affiliatedGroup = (g_options & 8) != 0 ? 0x0505 : 0;
      pd_AccAttachInit();
      pd_AccTrafficKindSet((g_options >> 1) & 3);
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("accessory_link", "start", "the accessory services did not start");
    g_done = false;
    sys_PostCallNoArgs(TASK_CP, [](void*) {
      for (const Message& m : g_messages) {
        const LinkTypeHandler h = pd_AccLinkRxHandler(m.type);
        if (h != nullptr) h(m.payload.empty() ? nullptr : m.payload.data(), static_cast<uint16_t>(m.payload.size()));
      }
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("accessory_link", "input", "the messages were not delivered");
    tk::RunFor(3'000);  // the posted copies, the retries and the hold and end timers
    for (uint8_t t = 2; t < ACC_LINK_TYPES; ++t)
      if (pd_AccLinkRxCount(t) != 0) fz::Reach("acc: type " + std::to_string(t) + " handled");
    if (pd_AccConnView().state == ACC_CONN_LINKED) fz::Reach("acc: connection linked");
    if (pd_AccTrunkView().state != ACC_CALL_OFF) fz::Reach("acc: trunk client started");
    if (pd_AccTsbkView().submitted != 0) fz::Reach("acc: relay submitted");
    if (pd_AccTsbkView().forwarded != 0) fz::Reach("acc: relay forwarded");
    if (pd_AccAttachView().state >= PD_ACC_ATTACH_CHECKING) fz::Reach("acc: attach checking");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("accessory_link", "input", stop);
  }
  trk_IspSetLinkTap(nullptr);
}

}  // namespace

int kr_FuzzAccessoryLink(const uint8_t* data, size_t size) {
  fz::RunOnCopy("accessory_link", fz::kRadioRunning, RunInput, data, size);
  return 0;
}
