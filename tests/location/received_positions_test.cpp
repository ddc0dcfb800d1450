// The received position store on a field-started radio: variable 56, the
// unit position message 0x1CFB with the picked fix and the distance and
// bearing from the own fix, the one-second duplicate guard, the view state
// 0x1CFA with the radio events, and the three PERS handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "location/gps/gps_arith.h"
#include "location/gps/gps_fix.h"
#include "location/gps_listeners.h"
#include "location/units/received_positions.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/machine.h"
#include "radio_hw/event_listeners.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/location/codeplug_rows.h"
#include "tests/storage/codeplug_build.h"

namespace {

using RpBody = std::vector<uint8_t>;  // a message from its +8
std::vector<std::pair<uint16_t, RpBody>> g_rpHeard;
std::vector<uint32_t> g_rpEvents;
std::vector<uint32_t> g_rpViewCalls, g_rpDataCalls;
std::vector<LocReceivedSender> g_rpValues;

constexpr char kStoredRmc[] = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
constexpr char kStoredGga[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

class ReceivedPositionsTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootAsInTheField();
    ASSERT_FALSE(HasFatalFailure());
    g_rpHeard.clear();
    g_rpEvents.clear();
    g_rpViewCalls.clear();
    g_rpDataCalls.clear();
    g_rpValues.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == LOC_MSG_UNIT_POSITION || id == LOC_MSG_VIEW_STATE || id == LOC_MSG_NO_KEY ||
          id == LOC_MSG_CALL_COMMAND)
        g_rpHeard.emplace_back(id, RpBody(b, b + n));
    });
    RunOnTask(TASK_PERS, [] {
      path_AddEventListener([](uint32_t code) { g_rpEvents.push_back(code); });
      loc_ReceivedCallbacksSet([](uint32_t s) { g_rpViewCalls.push_back(s); },
                               [](uint32_t v) { g_rpDataCalls.push_back(v); },
                               [](const LocReceivedSender* s) { g_rpValues.push_back(*s); });
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    gps_SetLatestFix(nullptr);
    tk::MachineTest::TearDown();
  }
  static void Store(uint32_t id, const char* name, const char* text, bool show) {
    static LocReceivedSender s;
    static std::string t;
    static const char* tp;
    static bool sh;
    s = LocReceivedSender{};
    s.id = id;
    s.nameLength = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(s.name, name, s.nameLength);
    t = text != nullptr ? text : "";
    tp = text != nullptr ? t.c_str() : nullptr;
    sh = show;
    RunOnTask(TASK_PERS, [] { loc_ReceivedPositionStore(&s, tp, sh); });
    tk::RunFor(20);
  }
  // A request to the PERS task as the user interface sends it.
  static void Request(uint16_t id, uint32_t kind, uint32_t value, const std::string& name = "", uint8_t size = 0) {
    static uint8_t b[40];
    std::memset(b, 0, sizeof b);
    const uint8_t n = size != 0 ? size : static_cast<uint8_t>(id == LOC_MSG_VIEW_STATE ? 36 : 20);
    *reinterpret_cast<TaskMessage*>(b) = {n, id, MSG_KIND_PLAIN};
    b[8] = 1;
    b[9] = 7;
    sys_PutBe32(b + 12, kind);
    sys_PutBe32(b + 16, value);
    if (n > 21) {
      b[20] = static_cast<uint8_t>(name.size());
      std::memcpy(b + 21, name.data(), std::min<size_t>(name.size(), 15));
    }
    RunOnTask(TASK_PERS, [] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b)); });
    tk::RunFor(20);
  }
  // What the store posted (its address port; the requests the test sends
  // to the PERS task carry port 7).
  static std::vector<RpBody> RpHeard(uint16_t id) {
    std::vector<RpBody> out;
    for (const auto& [i, b] : g_rpHeard)
      if (i == id && b.size() > 1 && b[1] != 7) out.push_back(b);
    return out;
  }
  // The 0x1CFB fields (offsets of the whole message).
  static uint32_t At32(const RpBody& b, size_t at) { return sys_GetBe32(b.data() + at - 8); }
  static uint16_t At16(const RpBody& b, size_t at) { return sys_GetBe16(b.data() + at - 8); }
  static uint8_t At8(const RpBody& b, size_t at) { return b.at(at - 8); }
};

TEST_F(ReceivedPositionsTest, StoreWritesVariable56AndPostsThePosition) {
  GpsFix own{};
  GpsSentenceRecord r{};
  r.kind = GPS_SENTENCE_RMC;
  std::strcpy(r.text, "$GPRMC,123519,A,4800.000,N,01100.000,E,0,0,230394,,*00");
  gps_FixFromSentence(&r, gps_SentenceFields(r.text), &own);
  own.status = GPS_FIX_VALID;
  gps_SetLatestFix(&own);
  const std::string text = std::string(kStoredGga) + "\r\n" + kStoredRmc + "\r\n$PP25,42*00";
  Store(0x123456, "ALPHA", text.c_str(), true);

  // Variable 56: id, 15-byte name, 241-byte text, big-endian, zero-filled.
  uint8_t kept[LOC_RECEIVED_RECORD_BYTES] = {};
  ASSERT_TRUE(nv_Read(LOC_NV_RECEIVED_POSITION, kept, sizeof kept));
  uint8_t golden[LOC_RECEIVED_RECORD_BYTES] = {0x00, 0x12, 0x34, 0x56, 'A', 'L', 'P', 'H', 'A'};
  std::memcpy(golden + 19, text.data(), text.size());
  EXPECT_EQ(RpBody(kept, kept + sizeof kept), RpBody(golden, golden + sizeof golden));

  const auto posted = RpHeard(LOC_MSG_UNIT_POSITION);
  ASSERT_EQ(posted.size(), 1u);
  const RpBody& m = posted[0];
  ASSERT_EQ(m.size() + 8, LOC_UNIT_POSITION_BYTES);
  EXPECT_EQ(At8(m, 8), sys_LocalNodeId());
  EXPECT_EQ(At8(m, 9), LOC_RECEIVED_PORT);
  EXPECT_EQ(At32(m, 12), uint32_t{LOC_RECEIVED_SHOW});
  EXPECT_EQ(At32(m, 16), 0x123456u);
  EXPECT_EQ(At8(m, 20), 1u) << "a valid unit id can be watched";
  EXPECT_EQ(At8(m, 21), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 22 - 8)), "ALPHA");
  // The block: the merged fix of both sentences, distance and bearing.
  EXPECT_EQ(At32(m, 40), uint32_t{GPS_FIX_VALID});
  EXPECT_EQ(At8(m, 40 + 4), 12u);
  EXPECT_EQ(At16(m, 40 + 10), 48u);
  EXPECT_EQ(At16(m, 40 + 12), 7u);
  EXPECT_EQ(At16(m, 40 + 14), 380u);
  EXPECT_EQ(At32(m, 40 + 28), 3u) << "east";
  EXPECT_EQ(At16(m, 40 + 48), 545u);
  GpsFix unit{};
  gps_sentence_pick(text.c_str(), &unit);
  EXPECT_EQ(At8(m, 40 + 68), 1u);
  EXPECT_EQ(At32(m, 40 + 72), static_cast<uint32_t>(gps_DistanceMetres(&unit, &own)));
  EXPECT_NEAR(static_cast<double>(At32(m, 40 + 72)), 40500.0, 500.0);
  EXPECT_EQ(At16(m, 40 + 76), gps_BearingBetweenFixes(&own, &unit));
  EXPECT_EQ(At32(m, 40 + 80), 0u) << "stored just now";
  EXPECT_EQ(At8(m, 40 + 84), 1u);
  EXPECT_EQ(At8(m, 40 + 85), 1u);

  // Only a GGA: its part alone; without a usable own fix, no distance.
  gps_SetLatestFix(nullptr);
  tk::RunFor(1'100);
  Store(77, "", kStoredGga, false);
  const RpBody q = RpHeard(LOC_MSG_UNIT_POSITION).back();
  EXPECT_EQ(At32(q, 12), uint32_t{LOC_RECEIVED_QUIET});
  EXPECT_EQ(At8(q, 21), 0u);
  EXPECT_EQ(At8(q, 40 + 84), 0u);
  EXPECT_EQ(At8(q, 40 + 85), 1u);
  EXPECT_EQ(At8(q, 40 + 68), 0u);
}

TEST_F(ReceivedPositionsTest, DuplicateGuardOfOneSecond) {
  struct Step {
    uint64_t after_ms;
    uint32_t id;
    const char* text;
    bool stored;
  };
  const Step steps[] = {
      {0, 5, nullptr, true},      // a message without text
      {100, 5, nullptr, false},   // again without: a duplicate
      {100, 5, kStoredRmc, true},       // the first text after one without
      {100, 5, kStoredGga, false},      // a second text within the second
      {100, 6, kStoredGga, true},       // another unit
      {1'100, 6, kStoredGga, true},     // the guard ran out
  };
  size_t expected = 0;
  for (const Step& s : steps) {
    tk::RunFor(s.after_ms);
    Store(s.id, "U", s.text, true);
    if (s.stored) expected++;
    EXPECT_EQ(RpHeard(LOC_MSG_UNIT_POSITION).size(), expected) << s.id << " after " << s.after_ms;
  }
  // A 0x1CFB of mode 0 from the user interface starts the guard for its id.
  tk::RunFor(1'100);
  EXPECT_FALSE(loc_ReceivedGuardRunning());
  Request(LOC_MSG_UNIT_POSITION, 3, 9);
  EXPECT_FALSE(loc_ReceivedGuardRunning());
  Request(LOC_MSG_UNIT_POSITION, 0, 9);
  EXPECT_TRUE(loc_ReceivedGuardRunning());
  const size_t before = RpHeard(LOC_MSG_UNIT_POSITION).size();
  Store(9, "", nullptr, true);
  EXPECT_EQ(RpHeard(LOC_MSG_UNIT_POSITION).size(), before) << "guarded";
}

TEST_F(ReceivedPositionsTest, ShowAndTheRequestHandler) {
  // Nothing stored: mode 2, id 0, status 3.
  Request(LOC_MSG_POSITION_REQUEST, 0, 0);
  auto shown = RpHeard(LOC_MSG_UNIT_POSITION);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(At32(shown[0], 12), uint32_t{LOC_RECEIVED_NONE});
  EXPECT_EQ(At32(shown[0], 16), 0u);
  EXPECT_EQ(At32(shown[0], 40), uint32_t{GPS_FIX_NONE});
  EXPECT_EQ(At32(shown[0], 40 + 80), 0xFFFFFFFFu) << "nothing stored since power-on";
  // Stored: mode 1 with the stored name and the fix picked again.
  Store(31, "BRAVO", kStoredRmc, false);
  Request(LOC_MSG_POSITION_REQUEST, 0, 0);
  shown = RpHeard(LOC_MSG_UNIT_POSITION);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(At32(shown[2], 12), uint32_t{LOC_RECEIVED_STORED});
  EXPECT_EQ(At32(shown[2], 16), 31u);
  EXPECT_EQ(At8(shown[2], 21), 5u);
  EXPECT_EQ(At32(shown[2], 40), uint32_t{GPS_FIX_VALID});
  // Kind 1 with a data key: the data call-back and a refresh (mode 4);
  // without one the 0x1CBD notice.
  Request(LOC_MSG_POSITION_REQUEST, 1, 0xABCD);
  EXPECT_EQ(g_rpDataCalls, std::vector<uint32_t>{0xABCD});
  auto views = RpHeard(LOC_MSG_VIEW_STATE);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(At32(views[0], 12), uint32_t{LOC_VIEW_REFRESH});
  // Without a data key: the networks name a key list (0x11550) that key
  // management holds no key for.
  locrows::WithoutDataKey();
  Request(LOC_MSG_POSITION_REQUEST, 1, 0xABCD);
  EXPECT_EQ(g_rpDataCalls.size(), 1u);
  const auto notice = RpHeard(LOC_MSG_NO_KEY);
  ASSERT_EQ(notice.size(), 1u);
  ASSERT_EQ(notice[0].size() + 8, 32u);
  EXPECT_EQ(At8(notice[0], 8), 4u);
  EXPECT_EQ(At8(notice[0], 9), 2u);
  EXPECT_EQ(At32(notice[0], 12), 0u);
  EXPECT_EQ(At32(notice[0], 28), 5u);
  // A request shorter than its fields is dropped.
  Request(LOC_MSG_POSITION_REQUEST, 0, 0, "", 15);
  EXPECT_EQ(RpHeard(LOC_MSG_UNIT_POSITION).size(), 3u);
  EXPECT_EQ(tk::LogCount(LOC_LOG_RECEIVED_SHORT), 1u);
}

TEST_F(ReceivedPositionsTest, ViewStateAndItsEvents) {
  static LocReceivedSender s{};
  s.id = 0x42;
  s.nameLength = 4;
  std::memcpy(s.name, "UNIT", 4);
  // Open once: 0x1CFA mode 0 with the sender, then event 7.
  RunOnTask(TASK_PERS, [] {
    loc_ReceivedViewState(LOC_VIEW_OPEN, &s);
    loc_ReceivedViewState(LOC_VIEW_OPEN, &s);
  });
  tk::RunFor(20);
  auto views = RpHeard(LOC_MSG_VIEW_STATE);
  ASSERT_EQ(views.size(), 1u);
  ASSERT_EQ(views[0].size() + 8, LOC_VIEW_STATE_BYTES);
  EXPECT_EQ(At32(views[0], 12), 0u);
  EXPECT_EQ(At32(views[0], 16), 0x42u);
  EXPECT_EQ(At8(views[0], 20), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(views[0].data() + 21 - 8)), "UNIT");
  EXPECT_EQ(g_rpEvents, std::vector<uint32_t>{LOC_EVENT_VIEW_OPEN});
  EXPECT_TRUE(loc_ReceivedViewFlag());
  // The user interface's 0x1CFA: kind 1 calls the view call-back with 0 while
  // open; kind 3 hands the named unit over (an overlong name cut to 14).
  Request(LOC_MSG_VIEW_STATE, 1, 0);
  EXPECT_EQ(g_rpViewCalls, std::vector<uint32_t>{0});
  Request(LOC_MSG_VIEW_STATE, 3, 0x77, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  ASSERT_EQ(g_rpValues.size(), 1u);
  EXPECT_EQ(g_rpValues[0].id, 0x77u);
  EXPECT_EQ(g_rpValues[0].nameLength, 14u);
  // Closing (mode 2) posts it, then event 9; a second close does nothing.
  RunOnTask(TASK_PERS, [] {
    loc_ReceivedViewState(2, nullptr);
    loc_ReceivedViewState(3, nullptr);
  });
  tk::RunFor(20);
  views = RpHeard(LOC_MSG_VIEW_STATE);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(At32(views[1], 12), 2u);
  EXPECT_EQ(g_rpEvents, (std::vector<uint32_t>{LOC_EVENT_VIEW_OPEN, LOC_EVENT_VIEW_CLOSED}));
  // View open asked with a view call-back and the view closed: the call-back
  // with 1; with the view open: it closes (mode 2).
  RunOnTask(TASK_PERS, [] { loc_ReceivedViewOpen(); });
  EXPECT_EQ(g_rpViewCalls, (std::vector<uint32_t>{0, 1}));
  RunOnTask(TASK_PERS, [] {
    loc_ReceivedViewState(LOC_VIEW_OPEN, nullptr);
    loc_ReceivedViewOpen();
  });
  tk::RunFor(20);
  views = RpHeard(LOC_MSG_VIEW_STATE);
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(At32(views[3], 12), 2u);
  EXPECT_FALSE(loc_ReceivedViewFlag());
}

}  // namespace
