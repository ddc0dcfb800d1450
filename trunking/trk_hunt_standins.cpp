#include "trunking/trk_hunt_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_override_standins.h"
#include "trunking/trk_quality.h"

namespace {
TrkHuntStandinsFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

TrkHuntStandinsFake* trk_HuntStandinsFake() { return &g; }
void trk_HuntStandinsTestReset() { g = {}; }

bool trk_CoreHoldsHunt() {
  PLACEHOLDER("trk_CoreHoldsHunt");
  return g.holds_hunt;
}

bool trk_CoreHoldsTxChanges() {
  PLACEHOLDER("trk_CoreHoldsTxChanges");
  return g.holds_tx_changes;
}

uint32_t trk_CoreReturnAllowed() {
  PLACEHOLDER("trk_CoreReturnAllowed");
  return g.return_allowed;
}

void trk_CoreReturnUnderWay(TrkDoneFn done) {
  PLACEHOLDER("trk_CoreReturnUnderWay");
  Record("trk_CoreReturnUnderWay");
  g.return_done = done;
}

void trk_CoreNoteLoss() {
  PLACEHOLDER("trk_CoreNoteLoss");
  Record("trk_CoreNoteLoss");
}

TrkTrafficTimes trk_CoreTrafficTimes() {
  PLACEHOLDER("trk_CoreTrafficTimes");
  return g.traffic_times;
}

void trk_OperationQualityNotice(uint32_t code) {
  PLACEHOLDER("trk_OperationQualityNotice");
  Record("trk_OperationQualityNotice " + std::to_string(code));
}

void trk_ChannelTableNoteSite() {
  PLACEHOLDER("trk_ChannelTableNoteSite");
  Record("trk_ChannelTableNoteSite");
}

uint32_t trk_ChannelTableSiteState() {
  PLACEHOLDER("trk_ChannelTableSiteState");
  return g.site_state;
}

uint32_t trk_ChannelTableSiteCheck() {
  PLACEHOLDER("trk_ChannelTableSiteCheck");
  return g.site_check;
}

uint32_t trk_ChannelTableAdjacencyCheck(uint32_t which) {
  PLACEHOLDER("trk_ChannelTableAdjacencyCheck");
  return which < 2 ? g.adjacency[which] : 0;
}

bool trk_RoamingIsBusy() {
  PLACEHOLDER("trk_RoamingIsBusy");
  return g.roaming_busy;
}

void trk_RoamingReportLoss(uint32_t code) {
  PLACEHOLDER("trk_RoamingReportLoss");
  Record("trk_RoamingReportLoss " + std::to_string(code));
}

bool trk_RoamingHasAlternative() {
  PLACEHOLDER("trk_RoamingHasAlternative");
  return g.alternative;
}

void trk_RoamingMarkAlternatives(uint32_t code) {
  PLACEHOLDER("trk_RoamingMarkAlternatives");
  Record("trk_RoamingMarkAlternatives " + std::to_string(code));
}

void trk_RoamingServiceNotice(uint32_t value) {
  PLACEHOLDER("trk_RoamingServiceNotice");
  Record("trk_RoamingServiceNotice " + std::to_string(value));
}

void trk_RoamingControlMessage() {
  PLACEHOLDER("trk_RoamingControlMessage");
  Record("trk_RoamingControlMessage");
}

bool trk_RoamingSignalLevel(int16_t* level) {
  PLACEHOLDER("trk_RoamingSignalLevel");
  *level = g.level;
  return g.level_known;
}

int16_t trk_RoamingThreshold() {
  PLACEHOLDER("trk_RoamingThreshold");
  return g.threshold;
}

void trk_RoamingStart() {
  PLACEHOLDER("trk_RoamingStart");
  Record("trk_RoamingStart");
}

void trk_CoreHuntFailure() {
  PLACEHOLDER("trk_CoreHuntFailure");
  Record("trk_CoreHuntFailure");
}

bool trk_CoreRefusesTwoSlot() {
  PLACEHOLDER("trk_CoreRefusesTwoSlot");
  return g.refuses_two_slot;
}

void trk_CoreNoteTrafficChannels(TrkChannel channelT, TrkChannel channelR) {
  PLACEHOLDER("trk_CoreNoteTrafficChannels");
  Record("trk_CoreNoteTrafficChannels " + std::to_string(channelT.identifier) + "-" + std::to_string(channelT.number) +
         " " + std::to_string(channelR.identifier) + "-" + std::to_string(channelR.number));
}

uint32_t trk_CoreSingleFrequencyMode() {
  PLACEHOLDER("trk_CoreSingleFrequencyMode");
  return g.single_frequency;
}

void trk_CoreSingleFrequencyTell(uint32_t mode) {
  PLACEHOLDER("trk_CoreSingleFrequencyTell");
  Record("trk_CoreSingleFrequencyTell " + std::to_string(mode));
}

uint32_t trk_RoamingSystemCount() {
  PLACEHOLDER("trk_RoamingSystemCount");
  return static_cast<uint32_t>(g.systems.size());
}

TrkRoamingSystem trk_RoamingSystemAt(uint32_t index) {
  PLACEHOLDER("trk_RoamingSystemAt");
  return index < g.systems.size() ? g.systems[index] : TrkRoamingSystem{};
}

uint32_t trk_RoamingListCount() {
  PLACEHOLDER("trk_RoamingListCount");
  return static_cast<uint32_t>(g.lists.size());
}

uint16_t trk_RoamingListId(uint32_t index) {
  PLACEHOLDER("trk_RoamingListId");
  return index < g.lists.size() ? g.lists[index] : 0xFFFF;
}

bool trk_RoamingForcesValue1() {
  PLACEHOLDER("trk_RoamingForcesValue1");
  return g.forces_value1;
}

void trk_RoamingGroupsReset(uint32_t count) {
  PLACEHOLDER("trk_RoamingGroupsReset");
  Record("trk_RoamingGroupsReset " + std::to_string(count));
}

void trk_RoamingGroupAdd(const TrkRoamingGroup& r) {
  PLACEHOLDER("trk_RoamingGroupAdd");
  char text[96];
  std::snprintf(text, sizeof text, "trk_RoamingGroupAdd %u %x %x %u %u", r.group, static_cast<unsigned>(r.wacn),
                r.system_id, r.value, r.type);
  Record(text);
}
