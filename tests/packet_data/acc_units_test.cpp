// Accessory unit table: the mode-3 step table and its messages to the
// accessory, the unit limit, the presence check on the virtual clock, the
// removal's index shift, and the mode-2 mirror with its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "packet_data/accessory/acc_units.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/packet_data/acc_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/proxy_units.h"

namespace acc_units_test {


constexpr uint32_t kUnit = 0x123456;

struct Query {
  uint32_t handle;
  IspDoneFn done;
  std::vector<uint16_t> words;
};
std::vector<Query> g_queries;
std::vector<uint32_t> g_cancelled;
std::vector<std::string> g_notes;

class AccUnitsTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    g_queries.clear();
    g_cancelled.clear();
    g_notes.clear();
    trk_IspSetQueueTap([](const IspRequest* r, uint32_t handle, IspDoneFn done) {
      g_queries.push_back({handle, done, std::vector<uint16_t>(r->words, r->words + 10)});
    });
    trk_IspSetCancelTap([](uint32_t handle) { g_cancelled.push_back(handle); });
  }
  void TearDown() override {
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    acc_fixture::AccTest::TearDown();
  }
  // Mode 2 or 3 with the table started and the link up.
  void Start(bool type6) {
    Plug(type6);
    LinkUp();
    Init();
    OnCp([] {
      pd_AccUnitTableInit();
      static const AccUnitListener listener = {
          [](const uint32_t* h) { g_notes.push_back("removed " + std::to_string(*h)); },
          [](uint32_t a) { g_notes.push_back("changed " + std::to_string(a)); }};
      pd_AccUnitListenerAdd(&listener);
    });
    Run(40);
    peer_.messages().clear();
    g_notes.clear();
  }
  static bool Step(uint32_t kind, uint32_t address = kUnit, uint16_t group = 0) {
    static bool r;
    static AccUnitEvent e;
    e = {kind, address, group, 0};
    OnCp([] { r = pd_AccUnitUpdate(&e); });
    return r;
  }
  // The types the accessory got since the last call.
  std::vector<uint8_t> Told() {
    Run(40);
    std::vector<uint8_t> out;
    for (const auto& m : peer_.messages()) out.push_back(m.type);
    peer_.messages().clear();
    return out;
  }
};

TEST_F(AccUnitsTest, Mode3StepTable) {
  Start(true);
  struct Case {
    const char* name;
    std::vector<uint32_t> before;  // steps that bring the unit where the case starts
    uint32_t kind;
    bool relayed;
    int32_t state;  // after; -1 absent
    std::vector<uint8_t> told;
  };
  const Case cases[] = {
      {"new registration", {}, 0, true, 0, {2}},
      {"registration again", {0, 1}, 0, true, 0, {21}},
      {"accepted", {0}, 1, true, 1, {21}},
      {"accepted twice", {0, 1}, 1, false, 1, {}},
      {"denied", {0}, 2, true, -1, {14}},
      {"location registration when affiliated", {0, 1, 4, 5}, 3, true, 4, {21}},
      {"location registration when registered", {0, 1}, 3, false, 1, {}},
      {"affiliation request", {0, 1}, 4, true, 2, {21}},
      {"affiliation without registration", {}, 4, false, -1, {}},
      {"affiliation while requested", {0}, 4, false, 0, {}},
      {"affiliation accepted", {0, 1, 4}, 5, true, 3, {21}},
      {"location accepted", {0, 1, 4, 5, 3}, 5, true, 3, {21}},
      {"affiliation refused", {0, 1, 4}, 6, true, 1, {21}},
      {"refused when affiliated", {0, 1, 4, 5}, 6, false, 3, {}},
      {"deregistration", {0, 1}, 7, true, -1, {14}},
      {"group call when affiliated", {0, 1, 4, 5}, 8, true, 3, {}},
      {"group call when registered", {0, 1}, 8, false, 1, {}},
      {"query answer without failures", {0}, 9, true, 0, {}},
      {"other service when registered", {0, 1}, 10, true, 1, {}},
      {"other service when requested", {0}, 10, false, 0, {}},
      {"kind 11", {0, 1}, 11, false, 1, {}},
  };
  for (const Case& c : cases) {
    OnCp([] { pd_AccUnitTableClear(); });
    for (uint32_t k : c.before) Step(k, kUnit, 0x0102);
    Told();
    EXPECT_EQ(Step(c.kind, kUnit, 0x0102), c.relayed) << c.name;
    const int16_t i = pd_AccUnitFind(kUnit);
    if (c.state < 0) {
      EXPECT_EQ(i, -1) << c.name;
    } else {
      ASSERT_GE(i, 0) << c.name;
      EXPECT_EQ(pd_AccUnitGet(static_cast<uint16_t>(i)).state, static_cast<uint32_t>(c.state)) << c.name;
    }
    EXPECT_EQ(Told(), c.told) << c.name;
  }
  // The affiliation's group travels in message 21.
  OnCp([] { pd_AccUnitTableClear(); });
  Step(0);
  Step(1);
  Told();
  Step(4, kUnit, 0x0102);
  Run(40);
  EXPECT_TRUE(peer_.Expect(ACC_MSG_UNIT_UPDATE, {0, 0x12, 0x34, 0x56, 1, 2, 0, 0, 0, 0, 0, 2}));
  EXPECT_TRUE(pd_AccUnitGroupActive(0x0102) == false) << "requested, not yet affiliated";
  Step(5);
  EXPECT_TRUE(pd_AccUnitGroupActive(0x0102));
}

TEST_F(AccUnitsTest, EleventhRegistrationIsNotRelayed) {
  Start(true);
  for (uint32_t u = 1; u <= 10; ++u) EXPECT_TRUE(Step(0, u)) << u;
  EXPECT_FALSE(Step(0, 11));
  EXPECT_FALSE(pd_AccUnitExists(11));
  EXPECT_EQ(pd_AccUnitCount(), 10u);
  const std::vector<uint8_t> told = Told();
  EXPECT_EQ(told, std::vector<uint8_t>(10, ACC_MSG_UNIT_ENTRY));
  EXPECT_TRUE(Step(0, 5)) << "a known unit registers again at the limit";
}

TEST_F(AccUnitsTest, PresenceCheckTimeline) {
  Start(true);
  Step(0);
  Step(1);
  Told();
  RunLong(ACC_UNIT_PRESENCE_MS - 100);
  EXPECT_TRUE(g_queries.empty()) << "not before 285 s";
  Run(200);
  ASSERT_EQ(g_queries.size(), 1u);
  EXPECT_EQ(g_queries[0].words, (std::vector<uint16_t>{0x80 | 0x2A, 0, 0, 0, 0x12, 0x34, 0x56, 0x12, 0x34, 0x56}));
  // Activity in between starts the 285 s again and forgets the failures.
  for (uint32_t failure = 1; failure <= 5; ++failure) {
    const IspResult r = {g_queries.back().handle, 0};
    g_queries.back().done(&r);
    Run(ACC_UNIT_RECHECK_MS - 100);
    EXPECT_EQ(g_queries.size(), failure) << "the re-check waits 3 s";
    EXPECT_EQ(pd_AccUnitGet(0).failures, failure);
    Run(200);
    if (failure < 5) {
      ASSERT_EQ(g_queries.size(), failure + 1) << failure;
    }
  }
  EXPECT_EQ(g_queries.size(), 5u) << "the fifth failure removes the unit at the next expiry";
  EXPECT_FALSE(pd_AccUnitExists(kUnit));
  EXPECT_TRUE(peer_.Expect(ACC_MSG_UNIT_REMOVED, {0, 0}));

  // A completed check with a non-zero result counts nothing and re-arms.
  Step(0);
  RunLong(ACC_UNIT_PRESENCE_MS + 100);
  ASSERT_EQ(g_queries.size(), 6u);
  const IspResult ok = {g_queries.back().handle, 1};
  g_queries.back().done(&ok);
  Run(100);
  EXPECT_EQ(pd_AccUnitGet(0).failures, 0u);
  // A removal while a check is in flight cancels it.
  Run(ACC_UNIT_RECHECK_MS);
  ASSERT_EQ(g_queries.size(), 7u);
  Step(7);
  EXPECT_EQ(g_cancelled, std::vector<uint32_t>{g_queries.back().handle});
}

TEST_F(AccUnitsTest, RemovingIndex0Of3ShiftsAndTellsTheOldIndex) {
  Start(true);
  Step(0, 1);
  Step(0, 2);
  Step(0, 3);
  Told();
  g_notes.clear();
  Step(7, 1);
  EXPECT_EQ(pd_AccUnitCount(), 2u);
  EXPECT_EQ(pd_AccUnitGet(0).address, 2u);
  EXPECT_EQ(pd_AccUnitGet(1).address, 3u);
  EXPECT_EQ(pd_AccUnitGet(2).address, ACC_UNIT_ADDRESS_NONE) << "the empty entry beyond the count";
  Run(40);
  EXPECT_TRUE(peer_.Expect(ACC_MSG_UNIT_REMOVED, {0, 0}));
  EXPECT_EQ(g_notes, std::vector<std::string>{"changed 1"});
  OnCp([] { pd_AccUnitTableClear(); });
  EXPECT_EQ(Told(), (std::vector<uint8_t>{14, 14, 5})) << "last to first, then the clear";
}

TEST_F(AccUnitsTest, Mode2MirrorsTheAccessoryTable) {
  Start(false);
  auto entry = [](uint32_t address, uint16_t group, uint32_t state) {
    tk::Bytes b = acc_fixture::Be32(address);
    b.insert(b.end(), {static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(group), 0, 0});
    const tk::Bytes s = acc_fixture::Be32(state);
    b.insert(b.end(), s.begin(), s.end());
    return b;
  };
  Send(ACC_MSG_UNIT_ENTRY, entry(0x100, 7, 1));
  Send(ACC_MSG_UNIT_ENTRY, entry(0x200, 8, 1));
  Send(ACC_MSG_UNIT_UPDATE, entry(0x200, 9, 3));
  EXPECT_EQ(pd_AccUnitCount(), 2u);
  EXPECT_TRUE(pd_AccUnitGroupActive(9));
  EXPECT_TRUE(trk_ProxyUnitHeld(0x100));
  EXPECT_TRUE(trk_ProxyUnitHeld(0x200));
  Send(ACC_MSG_UNIT_UPDATE, entry(0x300, 9, 3));
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_UNIT_UPDATE_ABSENT));

  // A second request handle for a unit cancels the first.
  bool set = false;
  OnCp([&] { set = pd_AccUnitRequestSet(0x100, 41) && pd_AccUnitRequestSet(0x100, 42); });
  EXPECT_TRUE(set);
  uint32_t taken = 0;
  OnCp([&] { taken = pd_AccUnitRequestTake(0x100); });
  EXPECT_EQ(taken, 42u);
  OnCp([&] { set = pd_AccUnitRequestSet(0x999, 1); });
  EXPECT_FALSE(set);

  Send(ACC_MSG_UNIT_REMOVED, {0, 0});
  EXPECT_FALSE(trk_ProxyUnitHeld(0x100));
  EXPECT_EQ(pd_AccUnitGet(0).address, 0x200u);
  EXPECT_EQ(std::count(g_notes.begin(), g_notes.end(), "removed 41"), 1);
  Send(ACC_MSG_UNITS_CLEARED, {});
  EXPECT_EQ(pd_AccUnitCount(), 0u);
  EXPECT_EQ(trk_ProxyUnitCount(), 0u);
  EXPECT_TRUE(peer_.messages().empty()) << "in mode 2 the accessory owns the table";
}

// Regression: an index from the accessory at or beyond the count reached the
// fatal accessor; it is now logged and ignored.
TEST_F(AccUnitsTest, Mode2RemovalBeyondTheCountIsIgnored) {
  Start(false);
  Send(ACC_MSG_UNIT_ENTRY, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  Send(ACC_MSG_UNIT_REMOVED, {0, 1});
  Send(ACC_MSG_UNIT_REMOVED, {0xFF, 0xFF});
  EXPECT_EQ(tk::LogCount(PD_ACC_LOG_UNIT_INDEX), 2u);
  EXPECT_EQ(pd_AccUnitCount(), 1u);
}

// Regression: the mirror appended without a bound, so an accessory could
// exhaust the heap; entries beyond the bound are logged and ignored.
TEST_F(AccUnitsTest, Mode2MirrorStopsAtItsBound) {
  Start(false);
  OnCp([] {
    uint8_t e[ACC_UNIT_WIRE_BYTES] = {};
    for (uint32_t u = 0; u < ACC_UNITS_MIRROR_MAX + 3; ++u) {
      sys_PutBe32(e, u + 1);
      pd_AccUnitAddRx(e);
    }
  });
  EXPECT_EQ(pd_AccUnitCount(), ACC_UNITS_MIRROR_MAX);
  EXPECT_EQ(tk::LogCount(PD_ACC_LOG_UNIT_MIRROR_FULL), 3u);
}

TEST_F(AccUnitsTest, MessagesBeforeTheTableExistAreLogged) {
  Plug(false);
  LinkUp();
  Init();
  Send(ACC_MSG_UNIT_ENTRY, tk::Bytes(12, 0));
  Send(ACC_MSG_UNIT_REMOVED, {0, 0});
  EXPECT_EQ(tk::LogCount(PD_ACC_LOG_UNIT_NOT_READY), 2u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace acc_units_test
