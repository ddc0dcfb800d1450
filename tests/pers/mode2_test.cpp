// PERS operating mode 2 on a booted radio: the start-up's 19 steps in
// order, the routing of
// every id and sub-code of its table, the once-only initialisation and the
// restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "packet_data/accessory/acc_connection.h"
#include "core/bitfield.h"
#include "keymgmt/kmm_transports.h"
#include "keymgmt/transport/kmm_registration.h"
#include "location/datalink/conventional_bearer.h"
#include "messages/pers.h"
#include "cp/network/data_service.h"
#include "cp/netscan/net_scan.h"
#include "packet_data/bearer/bearer_manager.h"
#include "packet_data/pd_pers_services.h"
#include "pers/mode2/mode2.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/mode2_taps.h"
#include "tests/packet_data/acc_posts.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_traffic_clients.h"
#include "trunking/proxy_units.h"
#include "trunking/selection_control.h"

namespace mode2_test {

std::vector<std::string> g_log;

std::string Mode2Hex(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "%04X", v);
  return t;
}

// A message of the given id with data words (big-endian) after its head.
struct Mode2Msg {
  alignas(8) uint8_t b[64] = {};
  TaskMessage* m() { return reinterpret_cast<TaskMessage*>(b); }
  Mode2Msg(uint16_t id, std::vector<uint32_t> words, uint32_t size = 0) {
    m()->id = id;
    m()->size = static_cast<uint16_t>(size != 0 ? size : 8 + 4 * words.size());
    for (size_t i = 0; i < words.size(); ++i) sys_PutBe32(b + 8 + 4 * i, words[i]);
  }
};

// Started on the factory codeplug; the CP task stays in its start-up, so the
// trunking traffic clients mode 2's start registers with are made ready as
// the CP task's start does.
class Mode2Test : public tk::MachineTest {
 protected:
  virtual std::map<std::pair<uint32_t, uint16_t>, uint32_t> Fields() const { return {}; }
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug(Fields());
    if (HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::ClearLogs();
    RunOnTask(TASK_CP, [] { trk_ClientInit(); });
    g_log.clear();
    pers_Mode2StepTap([](uint32_t step) { g_log.push_back("step " + std::to_string(step)); });
    pers_Mode2SendTap([](uint32_t task, const TaskMessage* m) {
      g_log.push_back((task == TASK_CP ? "cp " : "pers ") + Mode2Hex(m->id));
    });
    pers_Mode2DispatchSet([](TaskMessage* m) { g_log.push_back("dispatch " + Mode2Hex(m->id)); });
  }
  void TearDown() override {
    pers_Mode2TestReset();
    tk::MachineTest::TearDown();
  }
  static std::vector<std::string> Route(Mode2Msg msg) {
    g_log.clear();
    static Mode2Msg* s;
    s = &msg;
    const acc_posts::Mark before = acc_posts::Now();
    RunOnTask(TASK_PERS, [] { pers_Mode2Handle(s->m()); });
    tk::RunFor(20);
    for (const std::string& p : acc_posts::Since(before)) g_log.push_back(p);
    return g_log;
  }
};

TEST_F(Mode2Test, StartRunsTheNineteenStepsInOrder) {
  pers_Mode2HookSet([] { g_log.push_back("hook"); });
  RunOnTask(TASK_PERS, [] {
    trk_ProxyUnitAdd(7);
    pers_Mode2Start();
  });
  pers_Mode2HookSet(nullptr);
  std::vector<std::string> start(g_log.begin(), g_log.end() - 1);
  EXPECT_EQ(start, (std::vector<std::string>{"step 1", "step 2", "step 3", "step 4", "step 5", "step 6", "step 7",
                                             "step 8", "step 9", "step 10", "step 11", "hook", "step 12", "step 13",
                                             "step 14", "step 15", "step 16", "step 17", "step 18", "step 19"}));
  EXPECT_EQ(g_log.back(), "pers 2843");  // the deferred initialisation, to itself
  // Key management's registration and its engine are the bearer's clients.
  EXPECT_EQ(pd_BearerClientCount(), 2u);
  tk::RunFor(5);
  EXPECT_NE(pd_ServiceEntryGet(LOC_SAP29, LOC_SAP29_MFID), nullptr) << "step 3 registers SAP 29";
  EXPECT_EQ(trk_ProxyUnitCount(), 0u) << "step 8 clears the extra units";
  EXPECT_NE(pers_NetScanStateGet().client_registered, 0u) << "step 12 readies the network scan";
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_OFF);
  // Step 16's transport start: key management's registration endpoint and
  // its bearer client.
  const DataServiceEntry* reg = pd_ServiceEntryGet(KMM_REG_SAP, KMM_REG_MFID);
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->task, TASK_PERS);
  EXPECT_EQ(reg->confirm, kmm_RegConfirm);
  EXPECT_GE(pd_BearerClientCount(), 1u);
}

// The activity report settings as the settings command's setting D sends
// them (the bytes ScpSettingsTest checks): the logged value is the
// sender's, a half-word for 0x1440 and 0x1441 (read as a word it was the
// value times 65536).
TEST_F(Mode2Test, ActivitySettingsLogTheSendersValue) {
  struct Case {
    uint16_t id;
    std::vector<uint8_t> body;
    uint32_t logged;
  };
  const Case cases[] = {
      {0x1440, {0, 63, 0, 0}, 63},
      {0x1442, {0, 0, 0, 99}, 99},
      {0x1441, {0, 1, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    Mode2Msg msg(c.id, {}, ACTIVITY_SETTING_BYTES);
    std::copy(c.body.begin(), c.body.end(), msg.b + 8);
    tk::ClearLogs();
    EXPECT_TRUE(Route(msg).empty());
    ASSERT_EQ(tk::LogCount(PERS_MODE2_LOG_UNTAKEN), 1u);
    for (const HalLogRecord& r : tk::Logs()) {
      if (r.line != PERS_MODE2_LOG_UNTAKEN) continue;
      EXPECT_EQ(r.aux1, c.id);
      EXPECT_EQ(r.aux2, c.logged);
    }
  }
}

TEST_F(Mode2Test, RoutingTable) {
  struct Row {
    const char* what;
    Mode2Msg msg;
    std::vector<std::string> want;
  };
  std::vector<Row> rows = {
      {"0x0C4F", Mode2Msg(0x0C4F, {}), {}},
      {"0x0C52", Mode2Msg(0x0C52, {}), {}},
      {"0x0C53", Mode2Msg(0x0C53, {0x07414243}), {"pers 1CF5"}},
      {"0x0C53 empty", Mode2Msg(0x0C53, {}), {"dispatch 0C53"}},
      {"0x1436", Mode2Msg(0x1436, {}), {"dispatch 1436"}},
      {"0x143A", Mode2Msg(0x143A, {}), {"dispatch 143A"}},
      {"0x143E", Mode2Msg(0x143E, {}), {"dispatch 143E"}},
      {"0x143F", Mode2Msg(0x143F, {}), {}},
      {"0x1440", Mode2Msg(0x1440, {9}), {}},
      {"0x1441", Mode2Msg(0x1441, {9}), {}},
      {"0x1442", Mode2Msg(0x1442, {9}), {}},
      {"0x1C15 0", Mode2Msg(0x1C15, {0, 0}), {}},
      {"0x1C15 1", Mode2Msg(0x1C15, {0, 1}), {}},
      {"0x1C15 4", Mode2Msg(0x1C15, {0, 4}), {}},
      {"0x1C15 2", Mode2Msg(0x1C15, {0, 2}), {}},
      {"0x1C15 3", Mode2Msg(0x1C15, {0, 3}), {}},
      {"0x1C15 6", Mode2Msg(0x1C15, {0, 6}), {}},
      {"0x1C7E", Mode2Msg(0x1C7E, {}), {}},
      {"0x1C88 7", Mode2Msg(0x1C88, {0, 7}), {"dispatch 1C88"}},
      {"0x1CBE 8", Mode2Msg(0x1CBE, {0, 8}), {"pers 1CBD"}},
      {"0x1CBE 9", Mode2Msg(0x1CBE, {0, 9}), {"pers 1CBD"}},
      {"0x1CBE 11", Mode2Msg(0x1CBE, {0, 11}), {"dispatch 1CBE"}},
      {"0x1CDA 0", Mode2Msg(0x1CDA, {0, 0}), {"cp 186C"}},
      {"0x1CDA 1", Mode2Msg(0x1CDA, {0, 1}), {"cp 186F"}},
      {"0x1CDA 2", Mode2Msg(0x1CDA, {0, 2}), {"cp 186D"}},
      {"0x1CDA 3", Mode2Msg(0x1CDA, {0, 3}), {"cp 186E"}},
      {"0x1CDA 4", Mode2Msg(0x1CDA, {0, 4}), {"cp 1870"}},
      {"0x1CDA 5", Mode2Msg(0x1CDA, {0, 5}), {"cp 1870"}},
      {"0x1CDA 6", Mode2Msg(0x1CDA, {0, 6}), {}},
      {"0x1CF4 on", Mode2Msg(0x1CF4, {0, 0, 0x01000000}), {"cp 1876"}},
      {"0x1CF4 off", Mode2Msg(0x1CF4, {0, 0, 0}), {"cp 1877"}},
      {"0x1CF4 1", Mode2Msg(0x1CF4, {0, 1, 0x01000000}), {}},
      {"0x1D2A", Mode2Msg(0x1D2A, {0, 0x55}), {"pd_AccKeepaliveRxPost 85"}},
      {"0x2805", Mode2Msg(0x2805, {}), {}},
      {"0x2816", Mode2Msg(0x2816, {3}), {"cp 1867"}},
      {"0x2817", Mode2Msg(0x2817, {3}), {"cp 1868"}},
      {"0x2818", Mode2Msg(0x2818, {3}), {"cp 1869"}},
      {"0x2819", Mode2Msg(0x2819, {3}), {"cp 186A"}},
      {"0x2819 short", Mode2Msg(0x2819, {}), {"dispatch 2819"}},
      {"id 0", Mode2Msg(0, {}), {"dispatch 0000"}},
      {"0x1234", Mode2Msg(0x1234, {}), {"dispatch 1234"}},
  };
  const uint32_t untaken = tk::LogCount(PERS_MODE2_LOG_UNTAKEN);
  for (Row& r : rows) EXPECT_EQ(Route(r.msg), r.want) << r.what;
  EXPECT_TRUE(tk::Logged(PERS_MODE2_LOG_SUBCODE));
  EXPECT_EQ(tk::LogCount(PERS_MODE2_LOG_UNTAKEN), untaken + 5) << "0x0C4F, 0x0C52, 0x1440..0x1442 are logged";
  // 0x0C4D and 0x0C4E set and clear the channel selection control's mark.
  EXPECT_TRUE(Route(Mode2Msg(0x0C4D, {})).empty());
  EXPECT_TRUE(trk_SelectionControlBusy());
  EXPECT_TRUE(Route(Mode2Msg(0x0C4E, {})).empty());
  EXPECT_FALSE(trk_SelectionControlBusy());
  // 0x0C56 reaches the SAP 29 service; 0x1CBE 10 arms the bearer manager.
  EXPECT_TRUE(Route(Mode2Msg(0x0C56, {})).empty());
  EXPECT_TRUE(tk::Logged(LOC_LOG_SAP29_SHORT)) << "a message without its fields is read no further";
  EXPECT_TRUE(Route(Mode2Msg(0x1CBE, {0, 10})).empty());
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
}

// The channel selection control on the factory codeplug: a selection with
// the completion call-back keeps the mark (as 0x0C4D does) until the
// follow-up step reaches PERS; one while marked is refused.
TEST_F(Mode2Test, SelectionControlHoldsItsMarkUntilTheFollowUp) {
  static TrkSelectionResult first, second;
  RunOnTask(TASK_PERS, [] {
    first = trk_SelectionControlRequest(1, trk_SelectionControlDone);
    second = trk_SelectionControlRequest(2, nullptr);
  });
  EXPECT_EQ(first, TRK_SELECTION_POSTED);
  EXPECT_EQ(second, TRK_SELECTION_BUSY) << "the first one's mark holds";
  tk::RunFor(2000);
  EXPECT_FALSE(trk_SelectionControlBusy()) << "the selection's end posted the follow-up step";
  static TrkSelectionResult none;
  RunOnTask(TASK_PERS, [] { none = trk_SelectionControlRequest(999, nullptr); });
  EXPECT_EQ(none, TRK_SELECTION_NONE);
}

TEST_F(Mode2Test, TextNoticeCarriesTheByteAndAtMostFourteenCharacters) {
  static std::vector<uint8_t> notice;
  pers_Mode2SendTap([](uint32_t, const TaskMessage* m) {
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    notice.assign(b, b + m->size);
  });
  Mode2Msg msg(0x0C53, {0x09414243, 0x44454647, 0x48494A4B, 0x4C4D4E4F, 0x50515253});
  Route(msg);
  ASSERT_EQ(notice.size(), 28u);
  EXPECT_EQ(notice[12], 9);
  EXPECT_EQ(notice[13], 14);
  EXPECT_EQ(std::string(notice.begin() + 14, notice.end()), "ABCDEFGHIJKLMN");
}

TEST_F(Mode2Test, InitOnceRunsOnceUntilTheRestart) {
  static std::vector<uint8_t> mask;
  pers_Mode2SendTap([](uint32_t, const TaskMessage* m) {
    g_log.push_back("pers " + Mode2Hex(m->id));
    if (m->id != PERS_MSG_SERVICE_MASK) return;
    mask.assign(reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + m->size);
  });
  EXPECT_TRUE(Route(Mode2Msg(PERS_MSG_MODE2_INIT, {})) == (std::vector<std::string>{"pers 1CCE"}));
  ASSERT_EQ(mask.size(), 16u);
  EXPECT_EQ(sys_GetBe32(mask.data() + 12), PERS_SERVICE_MASK_BASE);
  EXPECT_TRUE(Route(Mode2Msg(PERS_MSG_MODE2_INIT, {})).empty()) << "the second one does nothing";
  // The restart clears the flag and starts again.
  g_log.clear();
  RunOnTask(TASK_PERS, [] { pers_Mode2Restart(); });
  EXPECT_EQ(g_log.back(), "pers 2843");
  EXPECT_EQ(Route(Mode2Msg(PERS_MSG_MODE2_INIT, {})), (std::vector<std::string>{"pers 1CCE"}));
}

// With the unit-to-unit services enabled by codeplug the mask adds 0x02.
class Mode2UnitServicesTest : public Mode2Test {
 protected:
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> Fields() const override {
    return {{{PERS_FIELD_UNIT_SERVICES, 0}, 1}};
  }
};

TEST_F(Mode2UnitServicesTest, ServiceMaskAddsTheUnitServices) {
  static uint32_t mask;
  pers_Mode2SendTap([](uint32_t, const TaskMessage* m) {
    if (m->id == PERS_MSG_SERVICE_MASK) mask = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
  });
  Route(Mode2Msg(PERS_MSG_MODE2_INIT, {}));
  EXPECT_EQ(mask, 0x3Au);
}

TEST(ProxyUnits, TwentyEntriesAddressNoneIgnored) {
  trk_ProxyUnitsClear();
  trk_ProxyUnitAdd(TRK_PROXY_UNIT_NONE);
  EXPECT_EQ(trk_ProxyUnitCount(), 0u);
  for (uint32_t a = 1; a <= TRK_PROXY_UNITS + 1; ++a) trk_ProxyUnitAdd(a);
  EXPECT_EQ(trk_ProxyUnitCount(), TRK_PROXY_UNITS);
  EXPECT_FALSE(trk_ProxyUnitHeld(TRK_PROXY_UNITS + 1)) << "a full table ignores additions";
  trk_ProxyUnitRemove(5);
  EXPECT_FALSE(trk_ProxyUnitHeld(5));
  EXPECT_TRUE(trk_ProxyUnitHeld(20));
  trk_ProxyUnitAdd(21);
  EXPECT_TRUE(trk_ProxyUnitHeld(21));
  trk_ProxyUnitsClear();
  EXPECT_EQ(trk_ProxyUnitCount(), 0u);
}

}  // namespace mode2_test
