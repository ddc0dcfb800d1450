// A booted radio (NetworkFixture) with the factory codeplug's three networks
// (0: type 1 sub-type 0, 1: type 0, 2: P25 trunked; channel and zone-channel
// entry n on network n), the channel context and its network-change machine
// fresh and initialised on the PERS task, the stand-ins it calls fresh, and
// one ordered log of what they were asked and the path events heard (the
// hunt controller's stop requests among them, "trk_HuntStop kind wait").
#pragma once

#include "tests/doubles/location/transport_taps.h"
#include "tests/doubles/trunking/activity_links_tap.h"
#include "tests/doubles/trunking/hunt_taps.h"
#include "trunking/unit_services_send.h"

#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/data_support.h"
#include "calls/channel_selection.h"
#include "keymgmt/kmm_key_refs.h"
#include "location/transports/transport_select.h"
#include "pers/services/hub_state.h"
#include "pers/pers_post.h"
#include "pers/pers_service_records.h"
#include "radio_hw/event_listeners.h"
#include "tests/cp/network_fixture.h"
#include "tests/trunking/hunt_tap.h"
#include "trunking/activity_links.h"
#include "trunking/group_listeners.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_network_change.h"
#include "tests/doubles/calls/session_recorder.h"

class ContextTest : public NetworkFixture {
 protected:
  using Strings = std::vector<std::string>;

  void SetUp() override {
    NetworkFixture::SetUp();
    call_SelectionTestReset();
    call_NetScanStandinsTestReset();
    pers_HubStateTestReset();
    pers_ServiceRecordsTestReset();
    L().clear();
    HuntTapCalls() = {};
    HuntTapCalls().log = &L();
    loc_TransportTestTap([](const char* call) { L().push_back(call); });
    HuntTapInto(HuntTapCalls());
    trk_ActivityLinksTestTap([](const char* call) { L().push_back(call); });
    OnPers([] {
      trk_ChannelContextTestReset();
      pers_ChannelReportsReset();
      trk_ChannelContextInit();
      if (path_AddEventListener(PathHeard) == 0) {
        path_EventListenersInit();
        path_AddEventListener(PathHeard);
      }
    });
    L().clear();
    Bodies().clear();
  }
  void TearDown() override {
    trk_HuntTestSetInputTap(nullptr);
    trk_ActivityLinksTestTap(nullptr);
    loc_TransportTestTap(nullptr);
    if (tk::LastFatal() == nullptr) OnPers([] { path_RemoveEventListener(PathHeard); });
    NetworkFixture::TearDown();
  }

  void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  void Load(uint16_t entry, uint8_t notify = 0) {
    OnPers([entry, notify] { trk_LoadChannelContext(entry, notify); });
  }
  static const ChannelContext& Ctx() { return trk_ChannelContextGet(); }
  // f's answer, asked on the PERS task.
  template <class F>
  auto On(F f) {
    decltype(f()) v{};
    OnPers([&] { v = f(); });
    return v;
  }


  // The channel selection record; busy is a trunked list of mode 3 in
  // service.
  static ChannelSelection& Sel() { return *call_SelectionTestRecord(); }
  static void SelectionBusy(bool busy) {
    Sel().trunkedActive = busy ? 1 : 0;
    Sel().loadedList = busy ? 0 : 0xFFFF;
    Sel().listMode = busy ? 3 : 0;
  }

  static Strings& L() {
    static Strings v;
    return v;
  }
  // One conventional group listener in slot 0 that records what it hears
  // ("group network n", "group complete", "group prepare"); with asks it has
  // an onPrepare, and a network change waits for its trk_PostGroupEvent(0).
  static void GroupListener(bool asks) {
    static const GroupListenerOps kQuiet = {
        [](uint16_t* n) { L().push_back("group network " + std::to_string(*n)); },
        [](uint32_t) { L().push_back("group complete"); }, nullptr};
    static const GroupListenerOps kAsking = {kQuiet.onNetwork, kQuiet.onOther,
                                             [] { L().push_back("group prepare"); }};
    RunOnTask(TASK_PERS, [asks] {
      trk_GroupListenersInit();
      (void)trk_AddGroupListener(asks ? &kAsking : &kQuiet);
    });
    tk::RunFor(5);  // its first notice
  }
  static void PathHeard(uint32_t code) { L().push_back("path " + std::to_string(code)); }
  // The entries of L() that start with one of the prefixes, in order.
  static Strings Only(const Strings& prefixes) {
    Strings out;
    for (const std::string& s : L())
      for (const std::string& p : prefixes)
        if (s.rfind(p, 0) == 0) out.push_back(s);
    return out;
  }
  // The bodies (from byte 8) of the PERS messages with this id, in order.
  static std::vector<std::vector<uint8_t>> Sent(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [i, body] : Bodies())
      if (i == id) out.push_back(body);
    return out;
  }
  static uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
  }
  // The last 0x1C84: {channel, mode, status word, simplex flag}.
  struct Status {
    uint32_t channel, mode, word, simplex;
    bool operator==(const Status&) const = default;
  };
  // The unit service mask of the current network.
  static uint32_t ServiceMask() {
    uint32_t mask = 0;
    RunOnTask(TASK_PERS, [&mask] { mask = trk_GetUnitServiceMask(); });
    return mask;
  }
  // A status word whose bit 0x40 stands for the unit service mask.
  static uint32_t WithMask(uint32_t word) { return (word & 0x40) != 0 ? (word & ~0x40u) | ServiceMask() : word; }
  static Status LastStatus() {
    const auto all = Sent(PERS_MSG_CHANNEL_STATUS);
    if (all.empty()) return {0xFFFFFFFF, 0, 0, 0};
    const auto& b = all.back();  // offsets from byte 8
    return {uint32_t{b.at(4)} << 8 | b.at(5), Be32(b, 8), Be32(b, 12), b.at(21)};
  }
};
