// The small PERS services on a booted radio (factory codeplug, start-up
// skipped): what each handler sends to the PERS task is heard through its tap
// and consumed before routing; what it sends the CP task is seen by the CP's
// route tap.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calls/channel_selection.h"
#include "calls/session_slots_test_hooks.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/time_base.h"
#include "cp/core/cp_task_test_hooks.h"
#include "drivers/battery_gauge.h"
#include "drivers/radio_inhibit.h"
#include "location/loc_pers_reporting.h"
#include "pers/core/pers_startup.h"
#include "pers/core/pers_routing.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/status/request_gate.h"
#include "pers/status/request_services.h"
#include "pers/status/small_services.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"
#include "drivers/structured_log.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_channel_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct SmallHeard {
  uint16_t id;
  Bytes body;  // from byte 8
};
std::vector<SmallHeard> g_small_heard;
std::vector<uint16_t> g_small_cp;

const std::set<uint16_t> kSmallSent = {0x1C6F, 0x1D19, 0x1C0B, 0x1C0C, 0x1CC0, 0x1C5C, 0x2C56, 0x2C57};
const std::set<uint16_t> kSmallCp = {0x1832, 0x183D, 0x183E, 0x183F, 0x1840, 0x1806};

Bytes SmallBe32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A request: (offset, u32) words and (offset, byte) bytes.
struct SmallMsg {
  uint16_t id;
  uint16_t size = 24;
  std::vector<std::pair<uint32_t, uint32_t>> words = {};
  std::vector<std::pair<uint32_t, uint8_t>> bytes = {};
};

// The recording feature switch A drives.
struct RecordingFake {
  uint32_t supported = 1;
  uint32_t armed = 1;
  uint32_t check = 0;
  uint32_t state = 0;
  std::vector<std::string> calls;
};
RecordingFake g_rec;
const PersRecordingOps kRecordingFake = {
    [] {
      g_rec.calls.push_back("start");
      return g_rec.supported;
    },
    [] { return g_rec.armed; },
    [] { g_rec.calls.push_back("disable"); },
    [] { return g_rec.check; },
    [] { g_rec.calls.push_back("stop"); },
    [](struct tm* t) {
      t->tm_year = 126;  // 2026-03-04 05:06:07, a Wednesday
      t->tm_mon = 2;
      t->tm_mday = 4;
      t->tm_hour = 5;
      t->tm_min = 6;
      t->tm_sec = 7;
      t->tm_wday = 3;
      return g_rec.state;
    },
};

}  // namespace

class SmallServicesTest : public tk::MachineTest {
 protected:
  void Start(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& instance1 = {}) {
    FirstStartWithFactoryCodeplug(instance1);
    if (HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    g_small_heard.clear();
    g_small_cp.clear();
    g_rec = {};
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (kSmallSent.count(id) != 0) g_small_heard.push_back({id, {b, b + n}});
    });
    loc_PreFilterTestSet([](uint16_t id) { return kSmallSent.count(id) != 0; });
    cp_RouteTap([](uint16_t id, const char*) {
      if (kSmallCp.count(id) != 0) g_small_cp.push_back(id);
    });
    scp_tap::Taps()->reports.clear();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    loc_PreFilterTestSet(nullptr);
    cp_RouteTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // Runs fn on the PERS task, then lets what it sent arrive.
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(20);
  }
  static void Deliver(const SmallMsg& msg, void (*handler)(TaskMessage*)) {
    static Bytes b;
    b.assign(msg.size, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {msg.size, msg.id, 0};
    for (const auto& [at, v] : msg.words) sys_PutBe32(b.data() + at, v);
    for (const auto& [at, v] : msg.bytes) b[at] = v;
    static void (*h)(TaskMessage*);
    h = handler;
    OnPers([] { h(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static std::vector<Bytes> Heard(uint16_t id) {
    std::vector<Bytes> out;
    for (const SmallHeard& h : g_small_heard)
      if (h.id == id) out.push_back(h.body);
    return out;
  }
  static std::vector<uint16_t> HeardIds() {
    std::vector<uint16_t> out;
    for (const SmallHeard& h : g_small_heard) out.push_back(h.id);
    return out;
  }
  static void Clear() {
    g_small_heard.clear();
    g_small_cp.clear();
    scp_tap::Taps()->reports.clear();
  }
  static uint8_t Nv8(uint16_t index) {
    uint8_t v = 0xEE;
    OnPers([&] { (void)nv_Read(index, &v, sizeof v); });
    return v;
  }
  static void SetNv8(uint16_t index, uint8_t v) {
    OnPers([&] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(index, &v, sizeof v);
      nv_EndUpdate(nullptr);
    });
    tk::RunFor(200);
  }
};

// ---- Key-press log ---------------------------------------------------------------

TEST_F(SmallServicesTest, KeyAndActionCodes) {
  const std::vector<std::pair<uint32_t, uint8_t>> keys = {{0, 0},   {22, 22}, {23, 99}, {25, 99}, {29, 99},
                                                          {30, 23}, {31, 24}, {33, 26}, {34, 99}, {0xFFFFFFFF, 99}};
  for (const auto& [key, code] : keys) EXPECT_EQ(pers_KeyLogKeyCode(key), code) << key;
  const std::vector<std::pair<uint32_t, uint8_t>> actions = {{0, 1}, {3, 4}, {4, 0}, {7, 0}, {0xFFFFFFFF, 0}};
  for (const auto& [action, code] : actions) EXPECT_EQ(pers_KeyLogActionCode(action), code) << action;
}

// Each key press leaves a KEY_PRESS record {u32 ms, position, key, action};
// 0x1C71 of kind 1 or 2 with word 12 at 0 leaves an empty one, others none.
TEST_F(SmallServicesTest, KeyPressRecords) {
  Start();
  if (HasFatalFailure()) return;
  OnPers([] { log_SmlogStart(); });  // the skipped start-up leaves the logs closed
  ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_KEY_PRESS)->active != 0; }, 10'000),
            KERN_RUN_CONDITION);
  const uint32_t base = log_SmlogStateOf(&LOG_SMLOG_KEY_PRESS)->offset;
  const uint32_t size = LOG_SMLOG_KEY_PRESS.record_size;
  const auto ms = static_cast<uint32_t>(sys_NowMs());
  Deliver({0x1CD0, 20, {{12, 2}, {16, 31}}}, pers_KeyPressLog);
  Deliver({0x1CD0, 20, {{12, 7}, {16, 25}}}, pers_KeyPressLog);
  Deliver({0x1CD0, 16, {{12, 1}}}, pers_KeyPressLog);  // too short: nothing
  Deliver({0x1C71, 24, {{12, 0}, {20, 3}}}, pers_OnMsg1C71);
  Deliver({0x1C71, 24, {{12, 1}, {20, 1}}}, pers_OnMsg1C71);
  Deliver({0x1C71, 24, {{12, 0}, {20, 2}}}, pers_OnMsg1C71);
  tk::RunUntilQuiescent();
  FsFile* f = nullptr;
  ASSERT_EQ(fs_Open(&f, LOG_SMLOG_KEY_PRESS.path), 0u);
  std::vector<uint8_t> file(fs_GetSize(f));
  ASSERT_EQ(fs_Read(f, 0, static_cast<uint32_t>(file.size()), file.data()), 0u);
  fs_Close(&f);
  ASSERT_GE(file.size(), base + 3 * size);
  const uint8_t want[][2] = {{24, 3}, {99, 0}};
  for (uint32_t i = 0; i < 2; ++i) {
    const uint8_t* p = &file[base + i * size + LOG_SMLOG_HEADER];
    const uint32_t at = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    EXPECT_GE(at, ms) << i;
    EXPECT_LE(at, ms + 500) << i;
    EXPECT_EQ(p[12], want[i][0]) << i;
    EXPECT_EQ(p[13], want[i][1]) << i;
  }
  const uint8_t* empty = &file[base + 2 * size + LOG_SMLOG_HEADER];
  EXPECT_EQ(Bytes(empty, empty + 14), Bytes(14, 0));
  EXPECT_LT(file.size(), base + 4 * size + 1) << "one empty record only";
}

// ---- Hex buffer -------------------------------------------------------------------

TEST_F(SmallServicesTest, HexDataCommands) {
  Start();
  if (HasFatalFailure()) return;
  static std::vector<std::vector<uint32_t>> callbacks;
  // A command keeps 181 characters: 89 bytes after "0-", and a longer text
  // is cut to an odd length.
  const std::string longest(178, 'A');
  const std::string cut(180, 'A');
  struct Case {
    const char* name;
    std::string text;
    Bytes buffer;  // what the buffer holds afterwards
    uint32_t report;
    bool callback;
  };
  const std::vector<Case> cases = {
      {"0-HEX", "0-0a1B", {0x0A, 0x1B}, PERS_HEX_REPORT_DONE, false},
      {"blanks are dropped", " 0 - 0A 1B ", {0x0A, 0x1B}, PERS_HEX_REPORT_DONE, false},
      {"odd length", "0-0A1", {}, PERS_HEX_REPORT_FAILED, false},
      {"a pair that is not hex", "0-0AG1", {}, PERS_HEX_REPORT_FAILED, false},
      {"a sign is not a digit", "0-+1", {}, PERS_HEX_REPORT_FAILED, false},
      {"the longest command", "0-" + longest, Bytes(89, 0xAA), PERS_HEX_REPORT_DONE, false},
      {"a longer command is cut", "0-" + cut, {}, PERS_HEX_REPORT_FAILED, false},
      {"1-ID-HEX", "1-12-ABCD", {}, PERS_HEX_REPORT_FAILED, true},
      {"1-ID-HEX with id 0", "1-0-ABCD", {}, PERS_HEX_REPORT_FAILED, true},
      {"another form", "2-AB", {}, PERS_HEX_REPORT_FAILED, true},
      {"no separator", "0AB", {}, PERS_HEX_REPORT_FAILED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    callbacks.clear();
    static const Case* cur;
    cur = &c;
    Bytes buffer;
    OnPers([&] {
      pers_HexBufferClear();
      ASSERT_EQ(pers_HexBufferAppend("0102"), 0u);  // earlier data the command replaces or clears
      pers_HexDataCommand([](const uint32_t* r) { callbacks.push_back({r[0], r[1], r[2], r[3]}); }, 7, 9,
                          cur->text.c_str());
      buffer.assign(pers_HexBufferData(), pers_HexBufferData() + pers_HexBufferCount());
    });
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(scp_tap::Taps()->reports,
              (std::vector<std::string>{"scp_SendEventReport(" + std::to_string(c.report) + ",7,9)"}));
    const std::vector<std::vector<uint32_t>> want_callbacks =
        c.callback ? std::vector<std::vector<uint32_t>>{{1, 5, 7, 9}} : std::vector<std::vector<uint32_t>>{};
    EXPECT_EQ(callbacks, want_callbacks);
  }
}

TEST_F(SmallServicesTest, HexAppendKeepsTheBufferOnError) {
  Start();
  if (HasFatalFailure()) return;
  OnPers([] {
    pers_HexBufferClear();
    EXPECT_EQ(pers_HexBufferAppend(std::string(318, 'F').c_str()), 0u);  // 159 bytes
    EXPECT_EQ(pers_HexBufferAppend("0102"), 1u) << "two bytes do not fit the one left";
    EXPECT_EQ(pers_HexBufferAppend("12Z4"), 1u);
    EXPECT_EQ(pers_HexBufferCount(), 159u);
    EXPECT_EQ(pers_HexBufferAppend("7e"), 0u);
    EXPECT_EQ(pers_HexBufferCount(), 160u);
    EXPECT_EQ(pers_HexBufferData()[159], 0x7E);
  });
}

// ---- Battery report ------------------------------------------------------------------

TEST_F(SmallServicesTest, BatteryBarLimits) {
  struct Case {
    uint32_t kind;
    uint8_t level, bars;
  };
  const std::vector<Case> cases = {{1, 0, 0},  {1, 9, 0},  {1, 10, 1}, {1, 24, 1}, {1, 25, 2},  {1, 84, 4},
                                   {1, 85, 5}, {2, 4, 0},  {2, 5, 1},  {2, 20, 1}, {2, 21, 2},  {2, 80, 4},
                                   {2, 81, 5}, {0, 20, 1}, {0, 21, 2}, {3, 255, 5}};
  for (const Case& c : cases) EXPECT_EQ(pers_BatteryBars(c.kind, c.level), c.bars) << c.kind << " " << int(c.level);
}

// The report is kept until the services start enables it, then sent; later
// reports go at once.
TEST_F(SmallServicesTest, BatteryReportPendingUntilEnabled) {
  Start();
  if (HasFatalFailure()) return;
  static BatteryReportFn hook;
  OnPers([] {
    hook = io_BatterySetReportHook(nullptr);  // what the PERS start installed
    (void)io_BatterySetReportHook(hook);
  });
  ASSERT_NE(hook, nullptr);
  auto report = [](uint32_t kind, uint32_t klass, uint16_t value, uint8_t level) {
    uint8_t raw[16] = {};
    sys_PutBe32(raw, 0);
    std::memcpy(raw + 0, &kind, 4);
    std::memcpy(raw + 4, &klass, 4);
    std::memcpy(raw + 8, &value, 2);
    raw[10] = 0x11;
    raw[11] = level;
    raw[12] = 0x22;
    raw[13] = 0x33;
    BatteryRecord r;
    std::memcpy(&r, raw, sizeof r);
    hook(&r);
    tk::RunFor(20);
  };
  report(1, 4, 3700, 24);
  EXPECT_TRUE(Heard(0x1C6F).empty());
  OnPers([] { pers_BatteryReportEnable(); });
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  const Bytes first = {4, 2, node, port, 0, 0, 0, 1, 0, 0, 0, 4, 0x0E, 0x74, 0x11, 24, 0x22, 0x33, 1, 0};
  ASSERT_EQ(Heard(0x1C6F), (std::vector<Bytes>{first}));
  Clear();
  report(7, 9, 1, 21);  // an unknown kind sends 0, a class above 5 sends 6
  const Bytes second = {4, 2, node, port, 0, 0, 0, 0, 0, 0, 0, 6, 0, 1, 0x11, 21, 0x22, 0x33, 2, 0};
  EXPECT_EQ(Heard(0x1C6F), (std::vector<Bytes>{second}));
  OnPers([] { pers_BatteryReportEnable(); });
  EXPECT_EQ(Heard(0x1C6F).size(), 1u) << "nothing pending is sent again";
}

// ---- Switch A -------------------------------------------------------------------------

TEST_F(SmallServicesTest, SwitchACommands) {
  Start();
  if (HasFatalFailure()) return;
  OnPers([] { pers_SwitchARecordingSet(&kRecordingFake); });
  const Bytes time = {5, 6, 7, 0, 4, 3, 0, 26, 0, 0, 0, 3};
  auto body = [](uint32_t state, uint32_t code, const Bytes& t) {
    Bytes b = {sys_LocalNodeId(), 0, 0, 0};
    for (uint32_t w : {state, code})
      for (uint8_t x : SmallBe32(w)) b.push_back(x);
    b.insert(b.end(), t.begin(), t.end());
    if (b.size() < 24) b.resize(24, 0);
    return b;
  };
  struct Case {
    const char* name;
    uint32_t command;
    uint32_t armed, check, state;
    Bytes report;  // empty: none
    uint8_t active;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"report while off", 0, 1, 0, 0, body(0, 3, {}), 0, {}},
      {"on, not armed", 2, 0, 0, 0, body(2, 6, {}), 0, {}},
      {"on, armed", 2, 1, 0, 0, body(2, 0, {}), 1, {}},
      {"report: the check code", 0, 1, 4, 0, body(0, 4, {}), 1, {}},
      {"report: state 0", 0, 1, 0, 0, body(0, 0, time), 1, {}},
      {"report: state 1", 0, 1, 0, 1, body(0, 1, time), 1, {}},
      {"report: state 2", 0, 1, 0, 2, body(0, 5, time), 1, {}},
      {"report: state 3", 0, 1, 0, 3, body(0, 4, time), 1, {}},
      {"stop", 1, 1, 0, 0, {}, 1, {"stop"}},
      {"an unknown command", 4, 1, 0, 0, {}, 1, {}},
      {"off", 3, 1, 0, 0, body(3, 0, {}), 0, {"disable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    g_rec.calls.clear();
    g_rec.armed = c.armed;
    g_rec.check = c.check;
    g_rec.state = c.state;
    Deliver({0x1D18, 16, {{12, c.command}}}, pers_OnRequest1D18);
    EXPECT_EQ(Heard(0x1D19), c.report.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.report});
    EXPECT_EQ(pers_SwitchAActive(), c.active);
    EXPECT_EQ(g_rec.calls, c.calls);
    if (c.command == 2 || c.command == 3) {
      tk::RunFor(200);
      EXPECT_EQ(Nv8(PERS_NV_SWITCH_A), c.active);
    }
  }
}

// Variable 1 is written only when on/off changes it: with every update
// session refused, a repeated state still reports and nothing else happens,
// and a change is not remembered as written.
TEST_F(SmallServicesTest, SwitchAWritesVariableOneOnlyOnAChange) {
  Start();
  if (HasFatalFailure()) return;
  OnPers([] { pers_SwitchARecordingSet(&kRecordingFake); });
  Deliver({0x1D18, 16, {{12, 2}}}, pers_OnRequest1D18);
  tk::RunFor(200);
  ASSERT_EQ(Nv8(PERS_NV_SWITCH_A), 1);
  SetNv8(PERS_NV_SWITCH_A, 9);  // a marker: a second write would replace it
  Deliver({0x1D18, 16, {{12, 2}}}, pers_OnRequest1D18);
  tk::RunFor(200);
  EXPECT_EQ(Nv8(PERS_NV_SWITCH_A), 9) << "on while on: no write";
  Deliver({0x1D18, 16, {{12, 3}}}, pers_OnRequest1D18);
  tk::RunFor(200);
  EXPECT_EQ(Nv8(PERS_NV_SWITCH_A), 0);
}

// At start the switch follows 0x22627, or variable 1 when 0x22628 is set,
// and runs only when the recording feature starts; the stored copy starts at
// 0, so only an on start writes variable 1.
TEST_F(SmallServicesTest, SwitchAStart) {
  Start();
  if (HasFatalFailure()) return;
  struct Case {
    uint32_t keep, initial;
    uint8_t nv, supported;
    uint8_t active;
    uint32_t state;  // of the report
    uint8_t nv_after;
  };
  const std::vector<Case> cases = {
      {0, 0, 1, 1, 0, 3, 1}, {0, 1, 0, 1, 1, 2, 1}, {0, 1, 0, 0, 0, 3, 0}, {1, 0, 1, 1, 1, 2, 1}, {1, 1, 0, 1, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keep << c.initial << int(c.nv) << int(c.supported));
    ASSERT_EQ(BuildCodeplugInstance(2, FactoryInstanceWith(2, {{{PERS_FIELD_SWITCH_A_KEEP, 0}, c.keep},
                                                               {{PERS_FIELD_SWITCH_A_DEFAULT, 0}, c.initial}})),
              0u);
    SetNv8(PERS_NV_SWITCH_A, c.nv);
    Clear();
    g_rec = {};
    g_rec.supported = c.supported;
    OnPers([] {
      pers_SmallServicesTestReset();
      pers_SwitchARecordingSet(&kRecordingFake);
      pers_ServiceStateInit();
    });
    EXPECT_EQ(pers_SwitchAActive(), c.active);
    ASSERT_EQ(Heard(0x1D19).size(), 1u);
    EXPECT_EQ(Heard(0x1D19)[0][7], c.state);
    tk::RunFor(200);
    EXPECT_EQ(Nv8(PERS_NV_SWITCH_A), c.nv_after);
  }
}

// ---- Switch B ---------------------------------------------------------------------------

TEST_F(SmallServicesTest, Category12ToggleByNetworkType) {
  Start();
  if (HasFatalFailure()) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  // StatusEvent(12, code, announce, qualifier): announce at 20, qualifier at 21.
  auto event = [&](uint32_t code) {
    return Bytes{node, 0, node, port, 0, 0, 0, 12, 0, 0, 0, uint8_t(code), 1, 1, 0, 0};
  };
  struct Case {
    uint32_t type;
    uint32_t result;
  };
  for (const Case& c : std::vector<Case>{{1, 0}, {2, 0}, {3, 2}, {6, 0}, {0, 2}}) {
    SCOPED_TRACE(c.type);
    for (uint8_t before : {0, 1}) {
      SetNv8(PERS_NV_CATEGORY12, before);
      Clear();
      uint32_t result = 9;
      OnPers([&] {
        trk_ChannelContextTestEdit()->networkType = c.type;
        result = pers_Category12Toggle();
      });
      EXPECT_EQ(result, c.result);
      tk::RunFor(200);
      if (c.result != 0) {
        EXPECT_EQ(Nv8(PERS_NV_CATEGORY12), before);
        EXPECT_TRUE(HeardIds().empty());
        EXPECT_TRUE(g_small_cp.empty());
        continue;
      }
      const uint8_t after = before == 1 ? 0 : 1;
      EXPECT_EQ(Nv8(PERS_NV_CATEGORY12), after);
      EXPECT_EQ(Heard(0x1C5C), (std::vector<Bytes>{event(after == 1 ? 0 : 1)}));
      EXPECT_EQ(g_small_cp, after == 1 ? (std::vector<uint16_t>{0x183D, 0x183F}) : (std::vector<uint16_t>{0x183E, 0x1840}));
    }
  }
}

// At start an off switch reports itself (qualifier 1, no announcement) and
// writes nothing; an on switch says nothing.
TEST_F(SmallServicesTest, Category12Restore) {
  Start();
  if (HasFatalFailure()) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  for (uint8_t stored : {0, 1}) {
    SCOPED_TRACE(int(stored));
    SetNv8(PERS_NV_CATEGORY12, stored);
    Clear();
    OnPers([] { pers_Category12Restore(); });
    if (stored == 0) {
      EXPECT_TRUE(HeardIds().empty());
      continue;
    }
    EXPECT_EQ(Heard(0x1C5C), (std::vector<Bytes>{{node, 0, node, port, 0, 0, 0, 12, 0, 0, 0, 0, 0, 1, 0, 0}}));
    EXPECT_EQ(g_small_cp, (std::vector<uint16_t>{0x183D, 0x183F}));
    EXPECT_EQ(pers_Category12State(), 1u);
  }
}

// ---- Service request reply, channel flag ----------------------------------------------

TEST_F(SmallServicesTest, ServiceRequestReply) {
  Start();
  if (HasFatalFailure()) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  struct Case {
    const char* name;
    uint32_t w12, w16;
    bool killed, not_idle;
    std::vector<Bytes> reply;  // 0x1C0B bodies
    std::vector<std::string> mode;
    bool held;
  };
  auto reply = [&](uint32_t b, uint32_t c) {
    Bytes r = {5, 3, node, port};
    for (uint32_t w : {1u, b, c})
      for (uint8_t x : SmallBe32(w)) r.push_back(x);
    return r;
  };
  const std::vector<Case> cases = {
      {"word 12 not 1", 2, 2, false, true, {}, {}, true},
      {"locked", 1, 2, false, false, {reply(2, 2)}, {"pers_SetModeLogicState 0"}, false},
      {"locked while killed", 1, 2, true, false, {reply(2, 2)}, {}, false},
      {"released, sessions idle", 1, 1, false, false, {}, {}, true},
      {"released, a session busy", 1, 1, false, true, {reply(1, 1)}, {"pers_SetModeLogicState 1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static bool killed;
    killed = c.killed;
    OnPers([&] {
      (void)io_SetInhibitState(killed ? IO_INHIBIT_KILLED : IO_INHIBIT_NORMAL, 0);
      call_SetSelectionHeld();
      // A slot in use makes the call session layer busy.
      call_SessionSlotsTestReset(true);
      call_SessionSlotsTestHoldReports(true);
      if (c.not_idle) {
        const SessionSlotParams p{};
        (void)call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
      }
      pers_SetModeLogicState(9);  // not told
    });
    tk::RunFor(200);
    Clear();
    Deliver({0x1C0A, 20, {{12, c.w12}, {16, c.w16}}, {{8, 5}, {9, 3}}}, pers_OnRequest1C0A);
    EXPECT_EQ(Heard(0x1C0B), c.reply);
    const uint32_t told = c.mode.empty() ? 9 : c.mode[0] == "pers_SetModeLogicState 1" ? 1 : 0;
    EXPECT_EQ(pers_ModeLogicState(), told) << "the mode logic's state";
    EXPECT_EQ(call_IsSelectionHeld(), c.held);
  }
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
}

TEST_F(SmallServicesTest, ChannelFlagFollowsTheNetworkOfTheEntry) {
  Start();
  if (HasFatalFailure()) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  for (uint32_t flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    // Entry 2 names channel 1, whose network is record 2; the other networks
    // carry the other value.
    const uint32_t other = flag == 0 ? 1 : 0;
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, {{{0x10701, 2}, 1},
                                                               {{0x10518, 1}, 2},
                                                               {{0x1153E, 0}, other},
                                                               {{0x1153E, 1}, other},
                                                               {{0x1153E, 2}, flag}})),
              0u);
    Clear();
    OnPers([] { pers_CheckChannelFlag1C0C(2); });
    EXPECT_EQ(Heard(0x1C0C), (std::vector<Bytes>{{node, port, node, port, 0, 0, 0, uint8_t(flag)}}));
  }
}

// ---- Group selection --------------------------------------------------------------------

TEST_F(SmallServicesTest, GroupSelection) {
  Start();
  if (HasFatalFailure()) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  auto reply = [&](uint8_t to_port, uint8_t member, uint32_t code) {
    Bytes r = {2, to_port, node, port, member, 0, 0, 0};
    for (uint8_t x : SmallBe32(code)) r.push_back(x);
    return r;
  };
  Deliver({0x2831, 12, {}, {{8, 2}, {9, 5}}}, pers_OnMsg2831);
  EXPECT_EQ(Heard(0x1CC0), (std::vector<Bytes>{reply(5, 0, 1)}));
  Clear();
  Deliver({0x1CBF, 20, {}, {{8, 2}, {9, 6}, {16, node}, {17, 7}}}, pers_OnRequest1CBF);
  EXPECT_EQ(Heard(0x1CC0), (std::vector<Bytes>{reply(6, 7, 3)})) << "another group";
  EXPECT_TRUE(g_small_cp.empty());
  Clear();
  Deliver({0x1CBF, 20, {}, {{8, 2}, {9, 5}, {16, node}, {17, 7}}}, pers_OnRequest1CBF);
  EXPECT_EQ(Heard(0x1CC0), (std::vector<Bytes>{reply(5, 7, 0)}));
  EXPECT_EQ(g_small_cp, (std::vector<uint16_t>{0x1832}));
  Clear();
  Deliver({0x2831, 12, {}, {{8, 2}, {9, 5}}}, pers_OnMsg2831);
  EXPECT_EQ(Heard(0x1CC0), (std::vector<Bytes>{reply(5, 7, 1)})) << "the member kept";
  Clear();
  OnPers([] { pers_OnMsg2832(); });
  Deliver({0x1CBF, 20, {}, {{8, 2}, {9, 5}, {16, node}, {17, 7}}}, pers_OnRequest1CBF);
  EXPECT_EQ(Heard(0x1CC0), (std::vector<Bytes>{reply(5, 7, 3)})) << "no group after 0x2832";
}

// The serial port's level switch and level request as its settings command
// sends them (the bytes ScpSettingsTest.ReportSwitches checks): its 0x2831
// names the port's own address, so its 0x1CBF (byte 9: port 1) is in the
// current group and reaches the CP task. The level switch's word {u32 1}
// made group 0, and every level request of the port was refused (code 3).
TEST_F(SmallServicesTest, SerialPortsLevelRequestsAreInItsGroup) {
  Start();
  if (HasFatalFailure()) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  Deliver({0x2831, 12, {}, {{8, 3}, {9, 1}, {10, node}, {11, port}}}, pers_OnMsg2831);
  Bytes code1 = {3, 1, node, port, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(Heard(0x1CC0), (std::vector<Bytes>{code1}));
  Clear();
  Deliver({0x1CBF, 20, {}, {{8, 3}, {9, 1}, {10, node}, {11, port}, {16, node}, {17, 51}}}, pers_OnRequest1CBF);
  Bytes code0 = {3, 1, node, port, 51, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Heard(0x1CC0), (std::vector<Bytes>{code0}));
  EXPECT_EQ(g_small_cp, (std::vector<uint16_t>{0x1832}));
  OnPers([] { pers_OnMsg2832(); });
}

// ---- Session flag ---------------------------------------------------------------------------

namespace {
std::vector<uint16_t> g_small_gate;  // what the request gate sent the CP task
}

class SessionFlagTest : public SmallServicesTest {
 protected:
  void SetUp() override {
    SmallServicesTest::SetUp();
    Start();
    if (HasFatalFailure()) return;
    g_small_gate.clear();
    OnPers([] {
      // A gate that sends at once, so the slot stays ours until answered.
      static const RequestGateOps kOpen = {[]() -> uint32_t { return PERS_GATE_SEND; }, nullptr, nullptr, nullptr};
      pers_RequestGateInit(&kOpen);
      pers_RequestGateSendTap([](const TaskMessage* m) { g_small_gate.push_back(m->id); });
    });
  }
  void TearDown() override {
    pers_RequestGateSendTap(nullptr);
    SmallServicesTest::TearDown();
  }
  static void Flag(uint32_t on) { Deliver({0x2837, 16, {{12, on}}}, pers_OnMsg2837); }
  static void AnswerSlot(uint16_t id, uint8_t slot, void (*handler)(TaskMessage*)) {
    Deliver({id, 16, {}, {{8, slot}}}, handler);
  }
};

TEST_F(SessionFlagTest, OnThenOffResendsTheSlot) {
  Flag(1);
  const uint8_t slot = pers_SessionFlagSlot();
  ASSERT_LT(slot, PERS_REQUEST_SLOTS);
  EXPECT_EQ(pers_SessionFlagActive(), 1);
  EXPECT_EQ(HeardIds(), (std::vector<uint16_t>{0x2C56}));
  Flag(1);
  EXPECT_EQ(HeardIds(), (std::vector<uint16_t>{0x2C56})) << "already on";
  g_small_gate.clear();
  Clear();
  Flag(0);
  EXPECT_EQ(g_small_gate, (std::vector<uint16_t>{CP_MSG_REQUEST_SLOT_RESEND}));
  EXPECT_EQ(pers_SessionFlagActive(), 0);
  EXPECT_EQ(pers_SessionFlagSlot(), PERS_SESSION_FLAG_NO_SLOT);
  EXPECT_EQ(HeardIds(), (std::vector<uint16_t>{0x2C57}));
  Clear();
  Flag(0);
  EXPECT_TRUE(HeardIds().empty()) << "already off";
  AnswerSlot(0x0C09, slot, pers_OnEvent0C09);  // let the command end
}

// Done A releases the slot without telling the session flag; the later off
// must not re-send a slot that is no longer its own.
TEST_F(SessionFlagTest, OffAfterDoneADoesNotResendTheSlot) {
  Flag(1);
  const uint8_t slot = pers_SessionFlagSlot();
  ASSERT_LT(slot, PERS_REQUEST_SLOTS);
  AnswerSlot(0x0C09, slot, pers_OnEvent0C09);
  ASSERT_FALSE(pers_RequestSlotsActive());
  g_small_gate.clear();
  Clear();
  Flag(0);
  EXPECT_TRUE(g_small_gate.empty());
  EXPECT_EQ(pers_SessionFlagActive(), 0);
  EXPECT_EQ(pers_SessionFlagSlot(), PERS_SESSION_FLAG_NO_SLOT);
  EXPECT_EQ(HeardIds(), (std::vector<uint16_t>{0x2C57}));
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + 500);  // no supervision stop
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A flag that finds no request slot free (every one taken, or the gate not
// started) is logged and dropped instead of stopping the radio.
TEST_F(SessionFlagTest, NoFreeSlotIsLoggedAndDropped) {
  static const RequestSlotOps kOtherOwner = {};
  OnPers([] {
    for (uint32_t i = 0; i < PERS_REQUEST_SLOTS; i++) (void)pers_AllocRequestSlot(9, &kOtherOwner);
  });
  tk::ClearLogs();
  Flag(1);
  EXPECT_EQ(tk::LogCount(PERS_LOG_SESSION_FLAG_NO_SLOT), 1u);
  EXPECT_EQ(pers_SessionFlagActive(), 0);
  EXPECT_TRUE(HeardIds().empty());
}

// The result and done B answers end the flag's command: active and slot reset.
TEST_F(SessionFlagTest, ResultAndDoneBReset) {
  for (uint16_t id : {uint16_t{0x141E}, uint16_t{0x0C08}}) {
    SCOPED_TRACE(id);
    Flag(1);
    const uint8_t slot = pers_SessionFlagSlot();
    ASSERT_LT(slot, PERS_REQUEST_SLOTS);
    AnswerSlot(id, slot, id == 0x141E ? pers_OnRequest141E : pers_OnEvent0C08);
    EXPECT_EQ(pers_SessionFlagActive(), 0);
    EXPECT_EQ(pers_SessionFlagSlot(), PERS_SESSION_FLAG_NO_SLOT);
    EXPECT_EQ(pers_SessionStateWord(), 0u);
  }
}
