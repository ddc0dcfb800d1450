// The trunking event bus: buckets and their order, handles, subscription
// rules, delivery order and the handle states, the built-in filter as a
// table, filtered subscriptions, await-next on virtual time, the reason
// mapping, the lock held across callbacks, and publishing from the link
// upcall.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "p25/link/rx_path.h"
#include "tests/core/boot_fixture.h"
#include "tests/trunking/site_kit.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"

namespace {

using Strings = std::vector<std::string>;

Strings g_seen;

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(v));
  return b;
}

template <char Tag>
void Seen(const TrkEvent* e) {
  g_seen.push_back(std::string(1, Tag) + " " + Hex(trk_EventId(e)));
}

template <uint32_t Flag>
void Await(uint32_t arrived) {
  g_seen.push_back("await" + std::to_string(Flag) + " " + std::to_string(arrived));
}

bool AcceptAll(uint32_t) { return true; }
bool RefuseAll(uint32_t) { return false; }

TrkEvent Event(uint32_t id, uint32_t target = 0) {
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, id);
  trk_EventWrite(&e, TRK_EV_TARGET, 4, target);
  return e;
}

constexpr uint32_t kOwn = 0x123456;
constexpr uint32_t kOtherTarget = 0x654321;
constexpr uint32_t kAll = 0xFFFFFF;

class EventBusTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_seen.clear();
    Cp([] {
      trk_EventSetOwnUnitId(kOwn);
      trk_EventSetOwnSuid(kKitWacn, kKitSystem, kOwn);
    });
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  // Dispatches on the CP task as the published copy would be.
  static void Dispatch(const TrkEvent& e) {
    Cp([&e] { trk_EventDispatch(&e); });
  }
};

TEST_F(EventBusTest, BucketsHashTheIdAndKeepTheirOrderWhileGrowing) {
  struct Case {
    uint32_t id, bucket;
  };
  const Case cases[] = {
      {0x00, 0},  {0x01, 1}, {0x08, 1 ^ 0}, {0x3A, (0x3A >> 3 ^ 0x3A) & 7}, {0x9002, ((0x9002 >> 3) ^ 0x9002) & 7},
      {0xFFFF, 8}};
  for (const Case& c : cases) EXPECT_EQ(trk_EventBucketOf(c.id), c.bucket) << Hex(c.id);

  // Nine ids of one bucket: capacities 2, 4, 6, 8, 10 and the order kept.
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; ids.size() < 9; ++id)
    if (trk_EventBucketOf(id) == 3) ids.push_back(id);
  Cp([&] {
    const uint16_t h = trk_EventHandleAlloc();
    std::vector<uint32_t> capacities;
    for (uint32_t id : ids) {
      ASSERT_TRUE(trk_EventSubscribe(Seen<'A'>, id, h));
      uint32_t capacity = 0;
      TrkEventSubscriptionView v[16];
      (void)trk_EventBusTestBucket(3, v, 16, &capacity);
      capacities.push_back(capacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 2, 4, 4, 6, 6, 8, 8, 10}));
    TrkEventSubscriptionView v[16];
    ASSERT_EQ(trk_EventBusTestBucket(3, v, 16, nullptr), 9u);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(v[i].event_id, ids[i]);
    // Removing one closes the gap and keeps the rest in order.
    EXPECT_TRUE(trk_EventUnsubscribe(ids[4], h));
    ASSERT_EQ(trk_EventBusTestBucket(3, v, 16, nullptr), 8u);
    EXPECT_EQ(v[4].event_id, ids[5]);
    EXPECT_EQ(v[7].event_id, ids[8]);
  });
}

TEST_F(EventBusTest, HandlesAreOneBasedAndAFreedNumberIsReused) {
  Cp([] {
    // Before set-up: unsubscribe and free are logged, subscribe sets the bus up and refuses.
    EXPECT_FALSE(trk_EventUnsubscribe(5, 1));
    trk_EventHandleFree(1);
    EXPECT_EQ(tk::LogCount(TRK_LOG_BUS_NOT_SET_UP), 2u);
    EXPECT_FALSE(trk_EventSubscribe(Seen<'A'>, 5, 1));
    EXPECT_EQ(trk_EventHandleAlloc(), 1);
    EXPECT_EQ(trk_EventHandleAlloc(), 2);
    EXPECT_EQ(trk_EventHandleAlloc(), 3);
    trk_EventHandleFree(2);
    EXPECT_FALSE(trk_EventHandleIsValid(2));
    EXPECT_EQ(trk_EventHandleAlloc(), 2);
    EXPECT_EQ(trk_EventHandleAlloc(), 4);
    // Invalid handles: 0, beyond the table, freed.
    trk_EventHandleFree(4);
    for (uint16_t h : {0, 4, 5}) {
      EXPECT_FALSE(trk_EventHandleIsValid(h)) << h;
      EXPECT_FALSE(trk_EventHandleDisable(h)) << h;
      EXPECT_FALSE(trk_EventHandleEnable(h)) << h;
      EXPECT_FALSE(trk_EventHandleSetAlwaysDeliver(h, true)) << h;
      EXPECT_FALSE(trk_EventSubscribe(Seen<'A'>, 5, h)) << h;
    }
    EXPECT_EQ(tk::LogCount(TRK_LOG_BUS_HANDLE_ZERO), 1u);  // the subscription with handle 0
    EXPECT_TRUE(trk_EventHandleDisable(3));
    EXPECT_TRUE(trk_EventHandleEnable(3));
  });
}

TEST_F(EventBusTest, DuplicatesAreRefusedAndUnsubscribeAndFreeRemoveEverything) {
  Cp([] {
    const uint16_t a = trk_EventHandleAlloc();
    const uint16_t b = trk_EventHandleAlloc();
    EXPECT_TRUE(trk_EventSubscribe(Seen<'A'>, 0x18, a));
    EXPECT_FALSE(trk_EventSubscribeFiltered(Seen<'A'>, 0x18, a, AcceptAll));  // the filter is not compared
    EXPECT_EQ(tk::LogCount(TRK_LOG_BUS_DUPLICATE), 1u);
    EXPECT_TRUE(trk_EventSubscribe(Seen<'B'>, 0x18, a));  // another callback
    EXPECT_TRUE(trk_EventSubscribe(Seen<'A'>, 0x18, b));  // another handle
    EXPECT_TRUE(trk_EventSubscribe(Seen<'A'>, 0x3A, a));
    EXPECT_TRUE(trk_EventSubscribe(Seen<'A'>, TRK_EVENT_ALL, a));

    // Unsubscribe removes every subscription of (id, handle), whatever its callback.
    EXPECT_TRUE(trk_EventUnsubscribe(0x18, a));
    EXPECT_FALSE(trk_EventUnsubscribe(0x18, a));
    uint32_t ids[8];
    EXPECT_EQ(trk_EventBusTestIdsOf(b, ids, 8), 1u);
    ASSERT_EQ(trk_EventBusTestIdsOf(a, ids, 8), 2u);

    // Free removes the handle's subscriptions from every bucket.
    trk_EventHandleFree(a);
    EXPECT_EQ(trk_EventBusTestIdsOf(a, ids, 8), 0u);
    EXPECT_EQ(trk_EventBusTestIdsOf(b, ids, 8), 1u);
  });
}

TEST_F(EventBusTest, DeliveryOrderHandleStatesAndRestriction) {
  uint16_t a = 0, b = 0;
  Cp([&] {
    a = trk_EventHandleAlloc();
    b = trk_EventHandleAlloc();
    ASSERT_TRUE(trk_EventSubscribe(Seen<'C'>, TRK_EVENT_ALL, a));
    ASSERT_TRUE(trk_EventSubscribe(Seen<'A'>, 0x18, a));
    ASSERT_TRUE(trk_EventSubscribe(Seen<'B'>, 0x18, b));
    // Same bucket as 0x18, another id: not delivered.
    for (uint32_t id = 0x19; id < 0x100; ++id)
      if (trk_EventBucketOf(id) == trk_EventBucketOf(0x18)) {
        ASSERT_TRUE(trk_EventSubscribe(Seen<'X'>, id, b));
        break;
      }
  });
  struct Step {
    const char* what;
    std::function<void()> change;
    Strings seen;
  };
  const Step steps[] = {
      {"all enabled", [] {}, {"A 18", "B 18", "C 18"}},
      {"b disabled", [&] { trk_EventHandleDisable(b); }, {"A 18", "C 18"}},
      {"b enabled", [&] { trk_EventHandleEnable(b); }, {"A 18", "B 18", "C 18"}},
      {"restricted", [] { trk_EventSetRestricted(true); }, {}},
      {"restricted, a always", [&] { trk_EventHandleSetAlwaysDeliver(a, true); }, {"A 18", "C 18"}},
      {"not restricted", [] { trk_EventSetRestricted(false); }, {"A 18", "B 18", "C 18"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Cp(s.change);
    g_seen.clear();
    Dispatch(Event(0x18));
    EXPECT_EQ(g_seen, s.seen);
  }
}

// The built-in filter, one row per line of its table under the conditions
// that decide it. Own unit 0x123456 (or 0), own identity (0xBEE00, 0x123,
// 0x123456); "site active" is NetworkType 3 with the current site known.
TEST_F(EventBusTest, BuiltInFilterTable) {
  enum Site { kOff, kUnknown, kActive };  // NetworkType 0; 3 without a known site; 3 with one
  struct Write {
    uint32_t offset, width, value;
  };
  struct Case {
    uint32_t id;
    uint32_t target;
    Site site;
    std::vector<Write> writes;
    bool expect;
    uint32_t own = kOwn;
    uint32_t cch = 0;
  };
  const Case cases[] = {
      // Always.
      {0x01, kOtherTarget, kOff, {}, true},
      {0x3A, kOtherTarget, kOff, {}, true},
      {0x4E, kOtherTarget, kOff, {}, true},
      {0x9005, kOtherTarget, kOff, {}, true},
      {0x9009, kOtherTarget, kOff, {}, true},
      {0xD80B, kOtherTarget, kOff, {}, true},
      // Site active.
      {0x00, kOwn, kUnknown, {}, false},
      {0x00, kOtherTarget, kActive, {}, true},
      {0x4D, kOtherTarget, kOff, {}, false},
      {0x4D, kOtherTarget, kActive, {}, true},
      {0x9004, kOwn, kUnknown, {}, false},
      {0x9008, kOtherTarget, kActive, {}, true},
      // Never without a filter of its own.
      {0x10, kOwn, kActive, {}, false},
      {0x13, kAll, kActive, {}, false},
      // Addressed.
      {0x08, kOwn, kOff, {}, true},
      {0x0A, kAll, kOff, {}, true},
      {0x45, kOtherTarget, kActive, {}, false},
      {0x24, 0, kOff, {}, true, 0},  // own id 0: a target of 0 is its own
      // Addressed or second-addressed.
      {0x04, kOtherTarget, kOff, {{36, 4, kOwn}}, true},
      {0x1F, kOtherTarget, kOff, {{36, 4, kAll}}, true},
      {0x06, kOtherTarget, kActive, {{36, 4, kOtherTarget}}, false},
      // Answer request: addressed, or the caller's identity.
      {0x05, kOtherTarget, kOff, {{52, 4, kAll}}, true},
      {0x05, kOtherTarget, kOff, {{52, 4, kOwn}, {56, 2, kKitSystem}, {60, 4, kKitWacn}}, true},
      {0x05, kOtherTarget, kOff, {{52, 4, kOwn}, {56, 2, 0x124}}, false},
      {0x05, kOtherTarget, kOff, {{52, 4, kOtherTarget}}, false},
      {0x05, kAll, kOff, {}, true},
      // Site active and addressed.
      {0x14, kOwn, kUnknown, {}, false},
      {0x14, kOwn, kActive, {}, true},
      {0x2B, kOtherTarget, kActive, {}, false},
      // Off a trunked system only.
      {0x19, kOtherTarget, kOff, {}, true},
      {0x19, kOtherTarget, kUnknown, {}, false},
      // Acknowledge: the identity with both flags, else addressed.
      {0x20, kOtherTarget, kOff, {{39, 1, 1}, {42, 1, 1}, {68, 4, kAll}}, true},
      {0x20, kOwn, kOff, {{39, 1, 1}, {42, 1, 1}, {68, 4, kOtherTarget}}, false},
      {0x20, kOwn, kOff, {{39, 1, 1}, {68, 4, kOtherTarget}}, true},
      {0x20, kOtherTarget, kOff, {{42, 1, 1}, {68, 4, kAll}}, false},
      // Queued and deny responses.
      {0x21, kOwn, kUnknown, {}, false},
      {0x21, kOwn, kActive, {}, true},
      {0x21, kOtherTarget, kActive, {}, false},
      {0x21, kOtherTarget, kActive, {}, true, 0},  // not addressed to the radio, own id 0
      {0x21, kOtherTarget, kActive, {{39, 1, 1}, {36, 1, 5}, {44, 4, kOwn}}, true},
      {0x21, kOtherTarget, kActive, {{39, 1, 1}, {36, 1, 5}, {44, 4, kAll}}, true},
      {0x21, kOtherTarget, kActive, {{39, 1, 1}, {36, 1, 5}, {44, 4, kOtherTarget}}, false},
      {0x27, kOtherTarget, kActive, {{39, 1, 1}, {36, 1, 5}, {44, 4, kOtherTarget}}, true, 0},
      {0x27, kOtherTarget, kActive, {{39, 1, 1}, {36, 1, 0x27}, {44, 4, kOwn}}, false},
      {0x27, kOtherTarget, kActive, {{39, 1, 1}, {36, 1, 0}, {44, 4, kOwn}}, false},
      // Registration response, de-registration: site active and the identity.
      {0x2C, kOtherTarget, kActive, {{36, 4, 0}, {40, 2, 0}, {44, 4, kAll}}, true},
      {0x2C, kOtherTarget, kUnknown, {{44, 4, kOwn}}, false},
      {0x2F, kOwn, kActive, {{36, 4, kKitWacn}, {40, 2, kKitSystem}, {44, 4, kOtherTarget}}, false},
      {0x2F, kOtherTarget, kActive, {{36, 4, 0xBEE01}, {44, 4, kOwn}}, false},
      // Registration command: the address at 44.
      {0x2D, kOtherTarget, kActive, {{44, 4, kOwn}}, true},
      {0x2D, kOtherTarget, kActive, {{44, 4, kAll}}, true},
      {0x2D, kOwn, kActive, {{44, 4, kOtherTarget}}, false},
      // Status words from link control: composite control channel only.
      {0x4C, kOtherTarget, kActive, {}, true, kOwn, 1},
      {0x4C, kOtherTarget, kActive, {}, false, kOwn, 0},
      {0x4B, kOtherTarget, kUnknown, {}, false, kOwn, 1},
      // The manufacturer's all-units word.
      {0xA422, kOtherTarget, kOff, {{36, 4, 0xFFFFFD}}, true},
      {0xA422, kOwn, kActive, {{36, 4, kAll}}, false},
  };
  for (Site site : {kOff, kUnknown, kActive}) {
    Cp([site] {
      trk_SiteTestPowerUp();
      if (site == kActive) TrkSiteMakeKnown();
      cp_SharedStateModify()->NetworkType = site == kOff ? 0 : 3;
      ASSERT_EQ(trk_SiteIsKnown(), site == kActive);
    });
    for (const Case& c : cases) {
      if (c.site != site) continue;
      TrkEvent e = Event(c.id, c.target);
      for (const Write& w : c.writes) trk_EventWrite(&e, w.offset, w.width, w.value);
      bool got = false;
      Cp([&] {
        trk_EventSetOwnUnitId(c.own);
        (void)TrkKitTableEntry(c.cch);
        got = trk_EventBuiltInFilter(&e);
      });
      EXPECT_EQ(got, c.expect) << "id " << Hex(c.id) << " target " << Hex(c.target) << " site " << site << " own "
                               << Hex(c.own) << " case " << (&c - cases);
    }
  }
}

TEST_F(EventBusTest, AFilterOfItsOwnReplacesTheBuiltInOne) {
  Cp([] {
    const uint16_t h = trk_EventHandleAlloc();
    ASSERT_TRUE(trk_EventSubscribe(Seen<'A'>, 0x10, h));
    ASSERT_TRUE(trk_EventSubscribeFiltered(Seen<'B'>, 0x10, h, AcceptAll));
    ASSERT_TRUE(trk_EventSubscribeFiltered(Seen<'C'>, 0x08, h, RefuseAll));
    ASSERT_TRUE(trk_EventSubscribe(Seen<'D'>, 0x08, h));
  });
  Dispatch(Event(0x10, kOwn));
  Dispatch(Event(0x08, kOwn));
  EXPECT_EQ(g_seen, (Strings{"B 10", "D 8"}));
}

TEST_F(EventBusTest, PublishedEventsReachTheCpTaskInOrderAsCopies) {
  Cp([] {
    const uint16_t h = trk_EventHandleAlloc();
    ASSERT_TRUE(trk_EventSubscribe(Seen<'A'>, TRK_EVENT_ALL, h));
  });
  // From the PERS task; the record is reused at once.
  RunOnTask(TASK_PERS, [] {
    TrkEvent e = Event(0x18);
    trk_EventPublish(&e);
    trk_EventWrite(&e, TRK_EV_ID, 4, 0x1C);
    trk_EventPublish(&e);
    trk_EventWrite(&e, TRK_EV_ID, 4, 0x3A);
  });
  tk::RunFor(20);
  EXPECT_EQ(g_seen, (Strings{"A 18", "A 1c"}));
}

TEST_F(EventBusTest, AwaitNextOnVirtualTime) {
  Cp([] {
    const uint16_t h = trk_EventHandleAlloc();
    ASSERT_TRUE(trk_EventSubscribe(Seen<'A'>, 0x18, h));
    trk_EventAwaitNext(2000, Await<1>);
  });
  // An event first: fn(1) before any subscriber sees it, once.
  tk::RunFor(500);
  Cp([] {
    TrkEvent e = Event(0x18);
    trk_EventPublish(&e);
    trk_EventPublish(&e);
  });
  tk::RunFor(3000);
  EXPECT_EQ(g_seen, (Strings{"await1 1", "A 18", "A 18"}));

  // No event: fn(0) after 2000 ms, on the CP task.
  g_seen.clear();
  uint32_t task = 0;
  static uint32_t* s_task = &task;
  Cp([] {
    trk_EventAwaitNext(2000, [](uint32_t arrived) {
      *s_task = sys_CurrentContextId();
      g_seen.push_back("await0 " + std::to_string(arrived));
    });
  });
  tk::RunFor(1980);
  EXPECT_TRUE(g_seen.empty());
  tk::RunFor(40);
  EXPECT_EQ(g_seen, (Strings{"await0 0"}));
  EXPECT_EQ(task, static_cast<uint32_t>(TASK_CP));

  // A second arm replaces the first; ms 0 cancels without a call.
  g_seen.clear();
  Cp([] {
    trk_EventAwaitNext(2000, Await<1>);
    trk_EventAwaitNext(1000, Await<2>);
  });
  tk::RunFor(2500);
  EXPECT_EQ(g_seen, (Strings{"await2 0"}));
  g_seen.clear();
  Cp([] {
    trk_EventAwaitNext(1000, Await<1>);
    trk_EventAwaitNext(0, Await<1>);
  });
  tk::RunFor(2500);
  Dispatch(Event(0x18));
  EXPECT_EQ(g_seen, (Strings{"A 18"}));
}

TEST_F(EventBusTest, ReasonMapping) {
  struct Case {
    uint32_t reason, result, result_class;
  };
  const Case cases[] = {
      {0x02, 4, 7},    {0x03, 0x18, 7}, {0x05, 0x16, 7}, {0x10, 0x17, 7}, {0x11, 0x17, 7},
      {0x20, 0x13, 7}, {0x21, 0x13, 7}, {0x27, 0x1C, 7}, {0x2F, 0x18, 7}, {0x30, 0x13, 7},
      {0x31, 0x13, 7}, {0x40, 0x13, 7}, {0x41, 0x13, 7}, {0x42, 0x13, 7}, {0x50, 0x18, 7},
      {0x5F, 0x17, 7}, {0x60, 0x17, 7}, {0xF0, 0x17, 7}, {0xF3, 0x17, 7}, {0xFF, 0x17, 7},
      {0x00, 5, 1},    {0x04, 5, 1},    {0x43, 5, 1},    {0xF4, 5, 1},    {0x100, 5, 1},
  };
  for (const Case& c : cases) {
    uint32_t result = 0, result_class = 0;
    trk_EventMapReason(c.reason, &result, &result_class);
    EXPECT_EQ(result, c.result) << Hex(c.reason);
    EXPECT_EQ(result_class, c.result_class) << Hex(c.reason);
  }
}

void SubscribesFromItsCallback(const TrkEvent*) { (void)trk_EventSubscribe(Seen<'Z'>, 0x18, 1); }

TEST_F(EventBusTest, ACallbackThatSubscribesStopsTheRadioInsteadOfHanging) {
  Cp([] {
    const uint16_t h = trk_EventHandleAlloc();
    ASSERT_TRUE(trk_EventSubscribe(SubscribesFromItsCallback, 0x18, h));
  });
  const TrkEvent e = Event(0x18);
  EXPECT_FATAL(Dispatch(e), TK_KERNEL_FATAL | KERN_FATAL_MUTEX_RECURSIVE, 0);
}

TEST_F(EventBusTest, TheLinkUpcallPublishesDecodedEvents) {
  Cp([] {
    const uint16_t h = trk_EventHandleAlloc();
    ASSERT_TRUE(trk_EventSubscribe(Seen<'A'>, TRK_EVENT_ALL, h));
    const TrkEvent e = Event(0x18);
    p25_LinkReportWithRecordFrom(1, 5, &e);  // no upcall set: nothing
  });
  Cp([] {
    (void)cp_SetLinkUpcall(trk_LinkUpcall);
    const TrkEvent e = Event(0x3B);
    p25_LinkReportWithRecordFrom(1, 5, &e);
    p25_LinkReportWithRecordFrom(2, 5, &e);
    trk_LinkUpcall(1, 4, 1);  // other kinds are not events
  });
  tk::RunFor(20);
  EXPECT_EQ(g_seen, (Strings{"A 3b", "A 3b"}));
  EXPECT_FATAL(Cp([] { trk_LinkUpcall(1, 5, 0xDEAD); }), TRK_FATAL_UPCALL_NO_RECORD, 5);
}

}  // namespace
