#include "trunking/trk_call_target_standins.h"

#include <algorithm>
#include <cstring>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkCallTargetFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Party(const Suid& p, uint32_t target) {
  return std::to_string(p.unitId) + " " + std::to_string(p.systemId) + " " + std::to_string(p.wacnId) + " " +
         std::to_string(target);
}
uint8_t CopyText(const std::string& from, char* to, uint32_t max) {
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(from.size()), max);
  std::memcpy(to, from.data(), n);
  return static_cast<uint8_t>(n);
}
}  // namespace

TrkCallTargetFake* trk_CallTargetFake() { return &g; }
void trk_CallTargetStandinsTestReset() { g = {}; }

void trk_SelectUnitCallTarget(const Suid& party, uint32_t targetUnit) {
  PLACEHOLDER("trk_SelectUnitCallTarget");
  Record("trk_SelectUnitCallTarget " + Party(party, targetUnit));
}

void trk_SetUnitCallTarget(const Suid& party, uint32_t targetUnit) {
  PLACEHOLDER("trk_SetUnitCallTarget");
  Record("trk_SetUnitCallTarget " + Party(party, targetUnit));
}

void trk_SelectInterconnectTarget() {
  PLACEHOLDER("trk_SelectInterconnectTarget");
  Record("trk_SelectInterconnectTarget");
}

void trk_RestoreSelectedGroup() {
  PLACEHOLDER("trk_RestoreSelectedGroup");
  Record("trk_RestoreSelectedGroup");
}

bool trk_KeySelectionDefined() {
  PLACEHOLDER("trk_KeySelectionDefined");
  return g.key_defined;
}

bool trk_UnitCallBusy() {
  PLACEHOLDER("trk_UnitCallBusy");
  return g.busy;
}

void trk_UnitCallAux() {
  PLACEHOLDER("trk_UnitCallAux");
  Record("trk_UnitCallAux");
}

bool trk_LookupAlias(const Suid&, char* text, uint32_t max, uint32_t, uint8_t* length, uint32_t* index) {
  PLACEHOLDER("trk_LookupAlias");
  *length = CopyText(g.alias, text, max);
  *index = 0;
  return *length != 0;
}

bool trk_LookupPhoneName(const char*, uint16_t, char* name, uint32_t max, uint8_t* length) {
  PLACEHOLDER("trk_LookupPhoneName");
  *length = CopyText(g.phone_name, name, max);
  return *length != 0;
}

uint8_t trk_GetUnitCallNetworkByte() {
  PLACEHOLDER("trk_GetUnitCallNetworkByte");
  return g.network_byte;
}

uint32_t trk_GetCallMarkHangMs() {
  PLACEHOLDER("trk_GetCallMarkHangMs");
  return g.mark_hang_ms;
}

void trk_PostCallMark(uint8_t on) {
  PLACEHOLDER("trk_PostCallMark");
  Record("trk_PostCallMark " + std::to_string(on));
}
