// Fuzz target: the group call activity blocks heard on a trunked control
// channel (0x9000, 0x9001, 0xA430, 0x9007 and the group events 45, 0, 2, 3,
// 77, each with a received block and response fields from the input) to the
// group call activity tracker of a radio in its alternate state, registered
// and affiliated on the factory trunked network, with the tracker started
// as the radio mode starts it. The virtual clock runs between the records,
// so entries expire and the hunt's reports stop and restart their timers.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"
#include "trunking/group_activity.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event.h"

namespace {

constexpr uint32_t kActivityIds[] = {0x9000, 0x9001, 0xA430, 0x9007, 45, 0x00, 0x02, 0x03, 77};
constexpr uint32_t kActivityIdCount = sizeof kActivityIds / sizeof kActivityIds[0];
constexpr uint16_t kActivityGroup = 101;
constexpr uint16_t kActivityAnnouncement = 102;
constexpr uint32_t kActivityUnit = 0x4455;
constexpr uint32_t kRecordBytes = 1 + 12 + 4 + 2;  // kind, block, response fields 36..39, group 52..53

struct ActivityRun {
  bool ready;
};
ActivityRun g_activity;

void ActivitySetup(void*) {
  RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
  r->registered = 1;
  r->registration.regField0 = 1;
  r->registration.regSystemId = 0x123;
  r->registration.regWacnId = 0xABCDE;
  r->registration.regUnitId = kActivityUnit;
  r->affiliation = {kActivityGroup, kActivityAnnouncement, {kActivityGroup, 0x123, 0xABCDE}};
  // The unit ID in use outside trunked service: the radio's own.
  trk_ChannelContextTestEdit()->ownSuid.unitId = kActivityUnit;
  trk_GroupActivityInit();
  trk_GroupActivityTestRegistration(0, 2);
  g_activity.ready = true;
}

void ActivityLook(void*) {
  if (trk_HasGroupActivity()) fz::Reach("group activity: entry kept");
  if (trk_GetUnitActivityKey() != 0) fz::Reach("group activity: unit activity");
}

// Input: records of a kind byte k, 12 block bytes (event offsets 13..24),
// 4 response bytes (36..39) and 2 group bytes (52..53). k mod 10 below 9:
// the event kActivityIds[k mod 10] on the PERS task; 9: a hunt report (in
// service, state k >> 4 & 7, control channel type k >> 7). The machine runs
// (k >> 4 & 7) x 4000 + 10 ms after each record.
void RunActivityInput(const uint8_t* data, size_t size) {
  g_activity = ActivityRun{};
  try {
    sys_PostCallNoArgs(TASK_PERS, ActivitySetup);
    tk::RunUntil([] { return g_activity.ready; }, 1'000);
    size_t at = 0;
    while (at < size) {
      uint8_t r[kRecordBytes] = {};
      for (uint32_t i = 0; i < kRecordBytes && at < size; ++i) r[i] = data[at++];
      const uint8_t k = r[0];
      TrkEvent e{};
      std::memcpy(e.bytes + TRK_EV_RAW, r + 1, 12);
      std::memcpy(e.bytes + TRK_EV_PAYLOAD, r + 13, 4);
      std::memcpy(e.bytes + TRK_EV_ACTIVITY_GROUP, r + 17, 2);
      if (k % 10 < kActivityIdCount) {
        trk_EventWrite(&e, TRK_EV_ID, 4, kActivityIds[k % 10]);
      } else {
        trk_EventWrite(&e, TRK_EV_ID, 4, 0xFFFFFFFF);  // the hunt report below
        trk_EventWrite(&e, TRK_EV_PAYLOAD, 1, k);
      }
      void* args = sys_PostCall(
          TASK_PERS,
          [](void* a) {
            TrkEvent ev;
            std::memcpy(&ev, a, sizeof ev);
            if (trk_EventId(&ev) != 0xFFFFFFFF) return trk_OnActivityEvent(&ev);
            const uint8_t kk = ev.bytes[TRK_EV_PAYLOAD];
            trk_GroupActivityTestHunt(1, kk >> 4 & 7, kk >> 7);
          },
          sizeof e);
      std::memcpy(args, &e, sizeof e);
      sys_PostCommit(TASK_PERS);
      tk::RunFor(5);
      sys_PostCallNoArgs(TASK_PERS, ActivityLook);
      tk::RunFor((k >> 4 & 7) * 4000 + 10);
    }
    tk::RunFor(21'000);  // every entry's lifetime
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("group_activity_events", "events", stop);
  }
}

}  // namespace

int kr_FuzzGroupActivityEvents(const uint8_t* data, size_t size) {
  fz::RunOnCopy("group_activity_events", fz::kRadioAlternate, RunActivityInput, data, size);
  return 0;
}
