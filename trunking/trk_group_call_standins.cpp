#include "trunking/trk_group_call_standins.h"

#include <algorithm>
#include <cstring>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

TrkGroupCallFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

TrkGroupCallFake* trk_GroupCallFake() { return &g; }
void trk_GroupCallStandinsTestReset() { g = {}; }

void trk_GroupModuleRegister(const TrkGroupModuleOps* ops) {
  PLACEHOLDER("trk_GroupModuleRegister");
  Record("trk_GroupModuleRegister");
  g.group_ops = ops;
}

bool trk_GrantWaitFlagGet() {
  PLACEHOLDER("trk_GrantWaitFlagGet");
  return g.grant_wait;
}

bool trk_RenewFlagGet() {
  PLACEHOLDER("trk_RenewFlagGet");
  return g.renew;
}

bool trk_BlockedModeGet() {
  PLACEHOLDER("trk_BlockedModeGet");
  return g.blocked;
}

bool trk_RequestTest() {
  PLACEHOLDER("trk_RequestTest");
  return g.request_test;
}

uint16_t trk_PendingGroupGet() {
  PLACEHOLDER("trk_PendingGroupGet");
  return g.pending_group;
}

void trk_PendingGroupForget() {
  PLACEHOLDER("trk_PendingGroupForget");
  Record("trk_PendingGroupForget");
  g.pending_group = 0;
}

uint16_t trk_OfferedGroupGet() {
  PLACEHOLDER("trk_OfferedGroupGet");
  return g.offered_group;
}

bool trk_PendingRegistration() {
  PLACEHOLDER("trk_PendingRegistration");
  return g.pending_registration;
}

bool trk_HoldsRegistration() {
  PLACEHOLDER("trk_HoldsRegistration");
  return g.holds_registration;
}

void trk_OwnGrantChangeNote(uint16_t tg) {
  PLACEHOLDER("trk_OwnGrantChangeNote");
  Record("trk_OwnGrantChangeNote " + Num(tg));
}

void trk_GroupSelectionPost(uint16_t tg) {
  PLACEHOLDER("trk_GroupSelectionPost");
  Record("trk_GroupSelectionPost " + Num(tg));
}

void trk_CallToneStop() {
  PLACEHOLDER("trk_CallToneStop");
  Record("trk_CallToneStop");
}

void trk_CallToneRearm() {
  PLACEHOLDER("trk_CallToneRearm");
  Record("trk_CallToneRearm");
}

void trk_CallToneReset() {
  PLACEHOLDER("trk_CallToneReset");
  Record("trk_CallToneReset");
}

void trk_CallToneHookPost(uint32_t value) {
  PLACEHOLDER("trk_CallToneHookPost");
  Record("trk_CallToneHookPost " + Num(value));
}
