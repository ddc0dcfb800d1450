// A booted radio with an accessory on the framed link of logical port 0
// (tk::AccessoryLinkPeer on UART channel 0), codeplug instance 1 rebuilt
// with or without a network of type 6, and the PERS task's messages kept.
//
// The type-6 codeplug: network 0 of type 6 (channel 0 is on it) with its
// accessory record 0 of table 0x1ED holding the given settings.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "drivers/framed_link.h"
#include "drivers/serial_port_manager.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_connection.h"
#include "packet_data/accessory/acc_registration.h"
#include "packet_data/accessory/acc_services.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_units.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/accessory_peer.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/roaming_kit.h"
#include "trunking/site_events.h"

namespace acc_fixture {

constexpr uint8_t kAccPort = 0;
constexpr uint32_t kAccController = 2;  // UART channel 0
constexpr uint8_t kNetworkTable = 0xC8;
constexpr uint8_t kAccTable = 0xED;

using Settings = std::map<uint32_t, uint32_t>;

// Distinct values per field, so each lands where it belongs.
inline Settings DefaultSettings() {
  return {{PD_ACC_FIELD_FOLLOW_NAC, 0},     {PD_ACC_FIELD_NAC, 0x1293},      {PD_ACC_FIELD_REQUIRED, 7},
          {PD_ACC_FIELD_FRAME_RELAY, 0},    {PD_ACC_FIELD_AVAILABILITY, 0},  {PD_ACC_FIELD_UNIT_LIMIT, 10},
          {PD_ACC_FIELD_SETTING32, 0x10203}, {PD_ACC_FIELD_SETTING_A, 1},    {PD_ACC_FIELD_SECONDS, 2},
          {PD_ACC_FIELD_CONNECT_KIND4, 0},  {PD_ACC_FIELD_REMOTE_NAC, 0}};
}

struct Message {
  uint16_t id;
  std::vector<uint8_t> body;  // after the 8-byte head
};
inline std::vector<Message> g_pers;
inline std::function<void()> g_job;

// On the booted radio (its CP task left in its start-up state), or on a
// radio in the alternate CP state (AccOnChannelTest) whose P25 channel can
// transmit.
template <class Radio>
class AccTestOn : public Radio {
 protected:
  void SetUp() override {
    Radio::SetUp();
    g_pers.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) { g_pers.push_back({id, {body, body + n}}); });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    g_job = nullptr;
    Radio::TearDown();
  }

  // Codeplug instance 1: factory (no type-6 network), or network 0 of type
  // 6 with `records` records of table 0x1ED holding the settings.
  // `connection`: the accessory connection switched on (field 0x12211).
  static void Plug(bool type6, const Settings& settings = DefaultSettings(), uint16_t records = 1,
                   bool connection = false) {
    std::vector<FcValue> rows;
    if (connection) rows.push_back({0x12211, 0, 1, nullptr, nullptr, 0});
    std::map<uint8_t, uint16_t> tables;
    if (type6) {
      rows.push_back({0x1C800, 0, 6, nullptr, nullptr, 0});
      tables[kAccTable] = records;
      for (const auto& [id, v] : settings) rows.push_back({id, 0, v, nullptr, nullptr, 0});
    }
    ASSERT_EQ(BuildCodeplugInstance(1, RoamingKitInstanceWith(tables, rows)), 0u);
  }

  static void OnCp(std::function<void()> job) {
    g_job = std::move(job);
    RunOnTask(TASK_CP, [] { g_job(); });
  }
  static void Init() { OnCp([] { pd_AccConfigInit(); }); }

  // Port 0 to the framed link and its message layer up with the peer.
  void LinkUp() {
    if (io_LinkStats().msg_state == IO_LINK_MSG_UP) return;  // once per test
    io_PortPostAssign(kAccPort, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
    tk::RunFor(20);
    OnCp([] { (void)io_LinkSetHandler([](const uint8_t*) {}); });
    peer_.Wake();
    Run(1'200);
    ASSERT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
    peer_.messages().clear();
  }

  // Runs ms of radio time; the peer reads every 2 ms.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 2) {
      tk::RunFor(2);
      peer_.Pump();
    }
  }
  // Long stretches: the peer reads every 100 ms (in time for the link's
  // acknowledgement retries and its polls).
  void RunLong(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
      tk::RunFor(ms - t < 100 ? ms - t : 100);
      peer_.Pump();
    }
  }
  // Sends a message and lets it be handled.
  void Send(uint8_t type, const tk::Bytes& payload) {
    peer_.Send(type, payload);
    Run(40);
  }

  static std::vector<std::vector<uint8_t>> Pers(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const Message& m : g_pers)
      if (m.id == id) out.push_back(m.body);
    return out;
  }

  tk::AccessoryLinkPeer peer_{kAccController};
};
using AccTest = AccTestOn<BootedTest>;
using AccOnChannelTest = AccTestOn<AlternateStateTest>;

inline tk::Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

}  // namespace acc_fixture
