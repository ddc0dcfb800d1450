#include "trunking/trk_pers_services.h"

#include <cstdio>
#include <string>

#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/announce_queue.h"
#include "trunking/trk_channel_context.h"

namespace {

TrkPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

TrkPersFake* trk_PersFake() { return &g_fake; }
void trk_PersFakeReset() { g_fake = {}; }

void trk_RequestBookkeeping(TaskMessage* m) {
  PLACEHOLDER("trk_RequestBookkeeping");
  if (m->size < 16) {
    Record("trk_RequestBookkeeping short");
    return;
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  Record("trk_RequestBookkeeping " + std::to_string(sys_GetBe32(b + 8)) + " " + std::to_string(sys_GetBe16(b + 12)));
}

void trk_UnitServicesStartupHook() {
  PLACEHOLDER("trk_UnitServicesStartupHook");
  Record("trk_UnitServicesStartupHook");
}
void trk_UnitServicesReset() {
  PLACEHOLDER("trk_UnitServicesReset");
  Record("trk_UnitServicesReset");
}
void trk_UnitServicesStep() {
  PLACEHOLDER("trk_UnitServicesStep");
  Record("trk_UnitServicesStep");
}
bool trk_IsRegistrationPending() {
  PLACEHOLDER("trk_IsRegistrationPending");
  return g_fake.registration_pending;
}
void zone_Message1C6E(TaskMessage* m) {
  Record("zone_Message1C6E " + sys_StandinId(m));
  trk_AnnounceMessage1C6E(m);
}
void zone_Message1CA0(TaskMessage* m) {
  Record("zone_Message1CA0 " + sys_StandinId(m));
  trk_AnnounceMessage1CA0(m);
}
void zone_Message1CA1(TaskMessage* m) {
  Record("zone_Message1CA1 " + sys_StandinId(m));
  trk_AnnounceMessage1CA1(m);
}
void zone_Select1CC5(uint8_t value) {
  Record("zone_Select1CC5 " + std::to_string(value));
  trk_AnnounceSetQuiet(value);
}
void zone_Message1CCA(TaskMessage* m) {
  // No effect on the announcement queue.
  Record("zone_Message1CCA " + sys_StandinId(m));
}

void trk_PostNvItem15(uint8_t value) {
  PLACEHOLDER("trk_PostNvItem15");
  Record("trk_PostNvItem15 " + std::to_string(value));
}
void trk_SetMrxReport(uint8_t on) {
  PLACEHOLDER("trk_SetMrxReport");
  Record("trk_SetMrxReport " + std::to_string(on));
}
void trk_PostOptionA(uint8_t value) {
  PLACEHOLDER("trk_PostOptionA");
  Record("trk_PostOptionA " + std::to_string(value));
}
void trk_PostOptionB(uint8_t value) {
  PLACEHOLDER("trk_PostOptionB");
  Record("trk_PostOptionB " + std::to_string(value));
}
void trk_PostOptionC(uint8_t value) {
  PLACEHOLDER("trk_PostOptionC");
  Record("trk_PostOptionC " + std::to_string(value));
}
void trk_SelectTalkgroup(const Sgid* talkgroup) {
  PLACEHOLDER("trk_SelectTalkgroup");
  Record("trk_SelectTalkgroup " + std::to_string(talkgroup->group) + " " + std::to_string(talkgroup->systemId) + " " +
         std::to_string(talkgroup->wacnId));
}
void trk_FormatMessageParty(uint32_t party, uint16_t, uint8_t, uint8_t, TrkMessageParty* out) {
  PLACEHOLDER("trk_FormatMessageParty");
  *out = {};
  (void)snprintf(out->text, sizeof out->text, "%lu", static_cast<unsigned long>(party));
}
