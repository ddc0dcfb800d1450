// Console commands 722, 752, 755 and 764 on a booted radio: the unit-service
// words they send as the link sees them, the statuses (and the forms that
// leave the status alone), the key slot listing as the console writes it,
// the slot selection and persistent variable 15.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calls/call_features_test_hooks.h"
#include "core/bitfield.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/mode2/mode2.h"
#include "pers/trunked/console_commands.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/calls/call_features_tap.h"
#include "tests/doubles/pers/mode2_taps.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/test_console/console_port.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/compat/group_crypto_aliases.h"
#include "test_console/console_transport_test_hooks.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_context.h"
#include "storage/nv_store.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_traffic_clients.h"
#include "tests/doubles/calls/session_recorder.h"

namespace console_commands_test {

using Words = std::vector<uint16_t>;

std::vector<Words> g_sent;  // the raw requests the link was handed
std::string g_console;      // everything the console wrote
std::vector<std::string> g_starts;  // the start-ups command 752 and 755 ran, in order

// The request services' start shows by the request-suspend flag it clears;
// each note sets the flag again. PERS task.
void NoteRequestServicesStart() {
  if (!pers_RequestSuspended()) g_starts.push_back("request services");
  pers_RequestSuspendTestSet(true);
}

constexpr uint32_t kUntouched = 99;

// A radio with the factory codeplug: command 752 runs the request services'
// start, whose alert service reads its slot records from the codeplug.
class ConsoleCommandsTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug();
    if (HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::ClearLogs();
    g_sent.clear();
    g_console.clear();
    kmm_KeysTestEmptyRecords();
    g_starts.clear();
    // The CP task of this boot stays in its start-up: the trunking traffic
    // clients mode 2's start registers with are made ready as its start does.
    RunOnTask(TASK_CP, [] { trk_ClientInit(); });
    // Mode 2's start shows in the same record as its first step begins.
    pers_Mode2StepTap([](uint32_t step) {
      if (step != 1) return;
      NoteRequestServicesStart();
      g_starts.push_back("pers_Mode2Start");
    });
    call_RequestFake()->calls.clear();
    OnPers([] {
      pers_RequestSuspendTestSet(true);  // see NoteRequestServicesStart
      trk_IspQueueTestReset();
      trk_IspSetLinkTap([](const uint8_t* m) {
        const uint16_t n = sys_GetBe16(m + 8);
        Words w;
        for (uint16_t i = 0; i < n; i++) w.push_back(sys_GetBe16(m + 12 + 2 * i));
        g_sent.push_back(w);
        trk_InboundSignallingDone(nullptr);
      });
      trk_ChannelContextTestEdit()->ownSuid.unitId = 0xABCDEF;
      trk_SetSelectedGroupSlot(0);
    });
    console_port::Attach();  // the key slot listing is paced against the port
    cctm_SetOutputSink([](const char* b, uint32_t n, void*) { g_console.append(b, n); }, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    if (tk::LastFatal() == nullptr) OnPers([] { trk_IspSetLinkTap(nullptr); });
    kmm_KeysTestEmptyRecords();
    pers_Mode2StepTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // Persistent variable 15 as stored.
  static uint8_t Variable15() {
    uint8_t v = 0xEE;
    OnPers([&v] { (void)nv_Read(15, &v, sizeof v); });
    return v;
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(300);
  }
  // The handler on the PERS task with a reply whose status starts at 99;
  // returns the status it left.
  static uint32_t Run(ConsoleHandler handler, uint32_t id, const std::vector<int32_t>* ints) {
    static ConsoleCommand c;
    static ConsoleReply r;
    c.id = id;
    cctm_ValueInit(&c.params, ints == nullptr ? sidata_FLAVOUR_NONE : sidata_FLAVOUR_INT_32S);
    if (ints != nullptr)
      for (int32_t v : *ints) cctm_IntListAppend(&c.params, v);
    cctm_ReplyInit(&r, id);
    r.status = kUntouched;
    static ConsoleHandler h;
    h = handler;
    OnPers([] { h(&c, &r); });
    return r.status;
  }
  static uint32_t Run(ConsoleHandler handler, uint32_t id, std::vector<int32_t> ints) {
    return Run(handler, id, &ints);
  }
};

TEST_F(ConsoleCommandsTest, Command722SendsTheWordsOfEachType) {
  struct Case {
    int32_t type;
    Words words;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0x00, 0x23, 0x45, 0, 0, 0}},
      {1, {0, 0, 0, 0, 0, 0x23, 0x45, 0, 0, 0}},
      {2, {0, 0, 0, 0, 0x00, 0x23, 0x45, 0, 0, 0}},
      {3, {0, 0, 0, 1, 0xAB, 0xCD, 0xEF, 0x00, 0x23, 0x45}},
      {4, {0, 0, 0, 127, 0xAB, 0xCD, 0xEF, 0x00, 0x23, 0x45}},
      {5, {0, 0, 0, 126, 0xAB, 0xCD, 0xEF, 0x00, 0x23, 0x45}},
      {6, {0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 0x00, 0x23, 0x45}},
  };
  for (const Case& c : cases) {
    g_sent.clear();
    // The value's low 16 bits only: 0x12345 sends 0x2345.
    EXPECT_EQ(Run(cctm_Cmd722, PERS_CMD_SHORT_REQUEST, {c.type, 0x12345}), kUntouched) << c.type;
    ASSERT_EQ(g_sent.size(), 1u) << c.type;
    EXPECT_EQ(g_sent[0], c.words) << c.type;
  }
  const struct {
    const char* name;
    std::vector<int32_t> list;
  } bad[] = {{"type 7", {7, 1}}, {"type -1", {-1, 1}}, {"one integer", {1}}, {"three integers", {1, 2, 3}}};
  for (const auto& b : bad) {
    g_sent.clear();
    EXPECT_EQ(Run(cctm_Cmd722, PERS_CMD_SHORT_REQUEST, b.list), 3u) << b.name;
    EXPECT_TRUE(g_sent.empty()) << b.name;
  }
  EXPECT_EQ(Run(cctm_Cmd722, PERS_CMD_SHORT_REQUEST, nullptr), 3u) << "no parameter";
}

TEST_F(ConsoleCommandsTest, Command752SendsTenOrTwelveWordsAfterTheServicesStart) {
  const struct {
    const char* name;
    bool none;
    uint32_t count;
    uint32_t status;
    bool sent;
  } cases[] = {{"no parameter", true, 0, 0, false},
               {"ten", false, 10, 0, true},
               {"eleven", false, 11, kUntouched, false},
               {"twelve", false, 12, 0, true},
               {"none of them", false, 0, kUntouched, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_sent.clear();
    g_starts.clear();
    OnPers([] { pers_RequestSuspendTestSet(true); });
    call_RequestFake()->calls.clear();
    // The call features' resets, counted.
    static uint32_t resets;
    resets = 0;
    call_FeaturesTestTap([](const char* call, uint32_t, uint32_t, uint32_t, uint32_t) {
      if (std::string(call) == "call_ResetCallFeatures") ++resets;
    });
    std::vector<int32_t> ints;
    for (uint32_t i = 0; i < c.count; i++) ints.push_back(static_cast<int32_t>(0x10000 + 0x2C + i));
    EXPECT_EQ(Run(cctm_Cmd752, PERS_CMD_RAW_REQUEST, c.none ? nullptr : &ints), c.status);
    ASSERT_EQ(g_sent.size(), c.sent ? 1u : 0u);
    OnPers(NoteRequestServicesStart);
    if (!c.sent) {
      EXPECT_TRUE(g_starts.empty());
      continue;
    }
    Words want;
    for (int32_t v : ints) want.push_back(static_cast<uint16_t>(v));
    EXPECT_EQ(g_sent[0], want) << "the low 16 bits of each";
    // The request services' start, then mode 2's start (which starts them
    // again after its step 10), then the call features' reset.
    EXPECT_EQ(g_starts, (std::vector<std::string>{"request services", "pers_Mode2Start", "request services"}));
    EXPECT_GE(resets, 1u) << "the call features reset";
    call_FeaturesTestTap(nullptr);
  }
  ConsoleCommand c{};
  c.id = PERS_CMD_RAW_REQUEST;
  cctm_TextSet(&c.params, "x");
  static ConsoleCommand text;
  text = c;
  static ConsoleReply r;
  cctm_ReplyInit(&r, PERS_CMD_RAW_REQUEST);
  OnPers([] { cctm_Cmd752(&text, &r); });
  EXPECT_EQ(r.status, 3u) << "a text parameter";
}

// The listing as the console writes it: one line per index, the selected
// slot starred, the prompt after the last line.
TEST_F(ConsoleCommandsTest, Command755ListsTheKeySlotsOnePartAtATime) {
  EXPECT_EQ(kmm_KeysTestStore(1, 0x84, 5, 0x1234), 1u);
  EXPECT_EQ(kmm_KeysTestStore(2, 0xAA, 7, 0xBEEF), 2u);
  EXPECT_EQ(kmm_KeysTestStore(3, 0x81, 0, 0x0001), 0u) << "storage id 0: no record";
  OnPers([] { trk_SetSelectedGroupSlot(7); });
  static ConsoleCommand c;
  c.id = PERS_CMD_KEY_SLOTS;
  cctm_ValueInit(&c.params, sidata_FLAVOUR_NONE);
  RunOnTask(TASK_PERS, [] { cctm_CommandRun(cctm_Cmd755, &c); });
  tk::RunFor(2000);
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t cr = g_console.find('\r'); cr != std::string::npos; cr = g_console.find('\r', at)) {
    lines.push_back(g_console.substr(at, cr - at));
    at = cr + 1;
  }
  ASSERT_EQ(lines.size(), PERS_KEY_LIST_LINES) << "132 lines";
  EXPECT_EQ(lines[0], "00 01 84 00005 1234");
  EXPECT_EQ(lines[1], "01 02 aa 00007 beef*");
  EXPECT_EQ(lines[2], "02 EMPTY");
  EXPECT_EQ(lines[131], "131 EMPTY");
  EXPECT_EQ(g_console.substr(at), "-");
  OnPers(NoteRequestServicesStart);
  EXPECT_EQ(g_starts, (std::vector<std::string>{"pers_Mode2Start", "request services"}));
}

TEST_F(ConsoleCommandsTest, Command755SelectsTheSlotOfAStorageId) {
  EXPECT_EQ(kmm_KeysTestStore(1, 0x84, 5, 0x1234), 1u);
  const struct {
    const char* name;
    std::vector<int32_t> ints;
    uint32_t status;
    uint16_t selected;
  } cases[] = {{"storage id 0 clears without a search", {0}, 0, 0},
               {"a stored id", {5}, 0, 5},
               {"an id without key", {6}, 3, 0},
               {"beyond 16 bits", {0x10005}, 3, 0},
               {"two integers", {5, 5}, kUntouched, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { trk_SetSelectedGroupSlot(9); });
    EXPECT_EQ(Run(cctm_Cmd755, PERS_CMD_KEY_SLOTS, c.ints), c.status);
    EXPECT_EQ(trk_GetSelectedGroupSlot(), c.selected);
  }
}

// The value goes to the CP task's registration-off switch, which writes
// persistent variable 15; a refused command leaves both alone.
TEST_F(ConsoleCommandsTest, Command764PostsVariable15) {
  const struct {
    std::vector<int32_t> ints;
    uint32_t status;
    uint8_t off;  // the switch and variable 15 afterwards
  } cases[] = {{{1}, 0, 1}, {{0}, 0, 0}, {{2}, 3, 0}, {{1, 1}, 3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run(cctm_Cmd764, PERS_CMD_NV_ITEM15, c.ints), c.status);
    EXPECT_EQ(trk_IsRegistrationOff(), c.off);
    EXPECT_EQ(Variable15(), c.off);
  }
}

// A missing record stops the handler; a wrong id is logged and the handler
// goes on.
TEST_F(ConsoleCommandsTest, PresenceChecks) {
  tk::ClearLogs();
  OnPers([] {
    static ConsoleReply r;
    cctm_ReplyInit(&r, PERS_CMD_NV_ITEM15);
    cctm_Cmd764(nullptr, &r);
    cctm_Cmd722(nullptr, nullptr);
  });
  EXPECT_EQ(tk::LogCount(PERS_LOG_CMD_NO_RECORD), 2u);
  EXPECT_EQ(Run(cctm_Cmd764, 999, {1}), 0u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_CMD_WRONG_ID), 1u);
  EXPECT_EQ(trk_IsRegistrationOff(), 1) << "the handler went on";
}

}  // namespace console_commands_test
