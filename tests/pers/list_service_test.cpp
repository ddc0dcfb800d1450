// The list service on the real list slots of a started radio: the roads of
// open, fetch, select,
// update and close by list kind on the factory codeplug (its zone list of one
// zone, zone 1's ring of three channels) and, for kinds not built yet,
// slots bound by hand to an array provider; the replies byte for byte, and
// the requests that name a slot out of range, another client's slot, or
// open a 21st list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "calls/channel_selection.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "pers/core/pers_list_service.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/ui/list_slots_tap.h"
#include "tests/ui/array_provider.h"
#include "ui/lists/zone_lists.h"
#include "tests/core/boot_resets.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

struct ListHeard {
  uint16_t id;
  Bytes body;  // from byte 8
};
std::vector<ListHeard> g_list_heard;
std::vector<uint16_t> g_events;

constexpr uint8_t kNode = 5, kPort = 3;

// A request: head, the requester (5, 3), then the fields.
struct ListReq {
  alignas(8) uint8_t b[64] = {};
  ListReq(uint16_t id, uint16_t size = 64, uint8_t node = kNode, uint8_t port = kPort) {
    *reinterpret_cast<TaskMessage*>(b) = {size, id, 0};
    b[8] = node;
    b[9] = port;
  }
  ListReq& U8(uint32_t at, uint8_t v) {
    b[at] = v;
    return *this;
  }
  ListReq& U16(uint32_t at, uint16_t v) {
    sys_PutBe16(b + at, v);
    return *this;
  }
  ListReq& U32(uint32_t at, uint32_t v) {
    sys_PutBe32(b + at, v);
    return *this;
  }
  TaskMessage* M() { return reinterpret_cast<TaskMessage*>(b); }
};

ListReq Open(uint32_t kind, uint16_t value = 0, uint8_t node = kNode, uint8_t port = kPort) {
  return ListReq(LIST_MSG_OPEN, 26, node, port).U32(12, kind).U16(24, value);
}
ListReq Items(uint8_t slot, uint16_t wanted, uint32_t origin = 1, int16_t count = 0) {
  return ListReq(LIST_MSG_ITEMS, 52).U8(12, slot).U32(16, origin).U16(20, static_cast<uint16_t>(count)).U16(28, wanted);
}

}  // namespace

class ListServiceTest : public StartedRadioTest {
 protected:
  std::vector<ArrayList> arrays_ = std::vector<ArrayList>(4);

  void SetUp() override {
    StartedRadioTest::SetUp();
    RunOnTask(TASK_PERS, [] {
      ui_ListSlotsTestReset();
      ui_ChanViewReset();
    });
    call_SelectionTestRecord()->busy = 0;
    ResetCallPersServices();
    g_list_heard.clear();
    g_events.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != LIST_MSG_OPEN && id != LIST_MSG_ITEMS && id != LIST_MSG_SELECT && id != LIST_MSG_UPDATE &&
          id != LIST_MSG_CLOSE)
        g_list_heard.push_back({id, {b, b + n}});
    });
    ui_ListSlotsEventTap([](const TaskMessage* m) { g_events.push_back(m->id); });
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    ui_ListSlotsEventTap(nullptr);
    RunOnTask(TASK_PERS, [] { ui_ListSlotsTestReset(); });
    call_SelectionTestRecord()->busy = 0;
    StartedRadioTest::TearDown();
  }
  void Clear() {
    g_list_heard.clear();
    g_events.clear();
    tk::ClearLogs();
  }

  // Runs the handler on the PERS task with the request and lets the replies in.
  static void Run(void (*handler)(TaskMessage*), ListReq r) {
    static ListReq req(0);
    static void (*fn)(TaskMessage*);
    req = r;
    fn = handler;
    RunOnTask(TASK_PERS, [] { fn(req.M()); });
    tk::RunFor(20);
  }
  static std::vector<Bytes> Replies(uint16_t id) {
    std::vector<Bytes> out;
    for (const ListHeard& h : g_list_heard)
      if (h.id == id) out.push_back(h.body);
    return out;
  }
  // Opens a list of the kind from (5, 3): its slot, 255 when refused.
  static uint8_t Opened(uint32_t kind, uint16_t value = 0) {
    g_list_heard.clear();
    Run(list_OpenRequest, Open(kind, value));
    const auto r = Replies(LIST_MSG_OPEN_REPLY);
    return r.size() == 1 ? r[0][5] : 0xEE;
  }
  // A slot of a kind not built yet, bound by hand to array a (items 0..n-1,
  // icon 0x30 + i) for the client node.
  uint8_t Bound(uint32_t kind, uint32_t n, uint8_t node = kNode) {
    static ArrayList* a;
    static uint8_t slot;
    static uint8_t owner;
    static uint32_t k;
    a = &arrays_[kind % arrays_.size()];
    *a = {};
    for (uint32_t i = 0; i < n; i++) a->items.push_back({true, static_cast<uint8_t>(0x30 + i), ""});
    a->pos = 2;
    owner = node;
    k = kind;
    RunOnTask(TASK_PERS, [] {
      ui_ListSlotAllocate(0, k, owner, kPort, &slot);
      ui_ListSlotBind(slot, owner, kPort, 0, a, &ArrayList::kOps);
      const ListRef ref{slot, k, owner, kPort};
      ui_ListSlotRescanAll(&ref, nullptr, nullptr);
    });
    tk::RunFor(20);
    a->pos = 2;
    return slot;
  }
  static std::vector<std::string> Texts(const Bytes& items_reply) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < sys_GetBe16(&items_reply[22]); i++)
      out.emplace_back(reinterpret_cast<const char*>(&items_reply[24 + 48 * i + 3]));
    return out;
  }
};

// Every open road: the reply (ok, slot, kind, position, count), the slot
// left behind.
TEST_F(ListServiceTest, OpenRoads) {
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  struct Case {
    const char* name;
    uint32_t kind;
    bool busy;
    uint8_t ok, slot;
    uint32_t count;
  };
  const Case cases[] = {
      {"0 the zone list", 0, false, 1, 0, 1},
      {"1 zone 1's channels", 1, false, 1, 0, 3},
      {"2 the same by number", 2, false, 1, 0, 3},
      {"18 none with the channel flag", 18, false, 1, 0, 0},
      {"1 while the call services are busy", 1, true, 0, 255, 0},
      {"3 a channel without a ring", 3, false, 1, 0, 0},
      {"43 refused", 43, false, 0, 255, 0},
      {"41 not built", 41, false, 0, 255, 0},
      {"60 the received messages, by its own open", 60, false, 1, 0, 0},
      {"61 the other stored messages, by its own open", 61, false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnTask(TASK_PERS, [] { ui_ListSlotsTestReset(); });
    Clear();
    call_SelectionTestRecord()->busy = c.busy ? 1 : 0;
    Run(list_OpenRequest, ListReq(LIST_MSG_OPEN, 26).U32(12, c.kind).U8(16, 1).U32(20, 77).U16(24, 0x1234));
    const auto replies = Replies(LIST_MSG_OPEN_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    Bytes want = {kNode, kPort, n, p, c.ok, c.slot, 0, 0};
    for (uint32_t v : {c.kind, 0u, c.count})
      for (int s = 24; s >= 0; s -= 8) want.push_back(static_cast<uint8_t>(v >> s));
    EXPECT_EQ(replies[0], want);
    EXPECT_EQ(ui_ListSlotActive(0), c.ok == 1) << "a refused open leaves no slot";
    if (c.ok == 1) {
      EXPECT_EQ(ui_ListSlotAt(0)->wrap, 1);
      EXPECT_EQ(ui_ListSlotParameter(0), 0x1234);
    }
  }
}

// A client that opens 21 lists gets slot 255 for the last one (logged) and
// the radio keeps serving it.
TEST_F(ListServiceTest, TwentyFirstOpenIsRefused) {
  for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(Opened(0), i);
  EXPECT_EQ(Opened(0), 255);
  EXPECT_TRUE(tk::Logged(UI_LOG_LIST_FULL));
  Run(list_CloseRequest, ListReq(LIST_MSG_CLOSE, 16).U8(12, 7));
  EXPECT_EQ(Opened(1), 7);
}

// Fetches: the search, the move from the origin by the count, then a page
// from the current item on; 7 wanted give at most 5 (logged); the reply's
// fields and items.
TEST_F(ListServiceTest, FetchItems) {
  ASSERT_EQ(Opened(1), 0);
  struct Case {
    const char* name;
    uint16_t wanted;
    uint32_t origin;
    int16_t count;
    int16_t steps;
    Strings texts;
    size_t excess_logs;
  };
  const Case cases[] = {
      {"three from the first", 3, 1, 0, 0, {"CHANNEL 1", "CHANNEL 2", "CHANNEL 3"}, 0},
      {"seven wanted", 7, 1, 0, 0, {"CHANNEL 1", "CHANNEL 2", "CHANNEL 3"}, 1},
      {"one on from the first", 5, 1, 1, 1, {"CHANNEL 2", "CHANNEL 3"}, 0},
      {"back from the last", 1, 2, -1, -1, {"CHANNEL 2"}, 0},
      {"none wanted", 0, 2, 5, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    ListReq r = Items(0, c.wanted, c.origin, c.count);
    r.U32(24, 0x01020304).U8(30, 1).U8(31, 0xEC);
    Run(list_ItemsRequest, r);
    EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_EXCESS), c.excess_logs);
    const auto replies = Replies(LIST_MSG_ITEMS_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    const Bytes& b = replies[0];
    ASSERT_EQ(b.size(), 264u);
    const auto count = static_cast<uint16_t>(c.count);
    const auto steps = static_cast<uint16_t>(c.steps);
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 24),
              (Bytes{0, 0xEC, 0, 0, 0, 0, 0, uint8_t(c.origin), uint8_t(count >> 8), uint8_t(count), uint8_t(steps >> 8),
                     uint8_t(steps), 1, 2, 3, 4, 1, 0, 0, uint8_t(c.texts.size())}));
    EXPECT_EQ(Texts(b), c.texts);
    EXPECT_EQ(ui_ListSlotAt(0)->in_sync, 0) << "option 1: not in sync";
  }
  // The items' bytes: entry 0 is the first (flag bit 0), value 0, its number
  // 1 as second value; the last has bit 1.
  Clear();
  Run(list_ItemsRequest, Items(0, 3));
  const Bytes b = Replies(LIST_MSG_ITEMS_REPLY).at(0);
  EXPECT_EQ(Bytes(b.begin() + 24, b.begin() + 27), (Bytes{2, 1, 9}));
  EXPECT_EQ(sys_GetBe32(&b[24 + 40]), 0u);
  EXPECT_EQ(sys_GetBe32(&b[24 + 44]), 1u);
  EXPECT_EQ(b[24 + 48 * 2 + 1], 2) << "the last";
  EXPECT_EQ(sys_GetBe32(&b[24 + 48 * 2 + 44]), 3u);
}

// A fetch for a slot the requester does not hold, a slot byte of 20 or
// more and a request too short: logged; the first two answered with no
// items, the last dropped.
TEST_F(ListServiceTest, FetchRefusals) {
  const uint8_t slot = Bound(30, 4, 9);  // held by node 9
  Clear();
  Run(list_ItemsRequest, ListReq(LIST_MSG_ITEMS, 52).U8(12, slot).U16(28, 3).U8(31, 7));
  Run(list_ItemsRequest, ListReq(LIST_MSG_ITEMS, 52).U8(12, 20).U16(28, 3).U8(31, 8));
  Run(list_ItemsRequest, ListReq(LIST_MSG_ITEMS, 51).U8(12, slot).U16(28, 3));
  const auto replies = Replies(LIST_MSG_ITEMS_REPLY);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0][4], slot);
  EXPECT_EQ(replies[0][5], 7);
  EXPECT_EQ(replies[1][4], 20);
  EXPECT_EQ(replies[1][5], 8);
  for (const Bytes& b : replies) EXPECT_EQ(sys_GetBe16(&b[22]), 0) << "no items";
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_NOT_HELD), 1u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_SLOT_RANGE), 1u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_SHORT), 1u);
  EXPECT_EQ(arrays_[30 % 4].pos, 2u) << "untouched";
}

// The select roads by kind: the result (value, more) or none, the channel
// requests, the provider events, the logs, and the position restored.
TEST_F(ListServiceTest, SelectRoads) {
  struct Case {
    const char* name;
    uint32_t kind;  // built kinds opened, the others bound by hand
    uint16_t index;
    int value;  // byte 14 of 0x1C58, -1 no result
    uint32_t more;
    int channel;  // the entry of the 0x2800 sent, -1 none
    uint16_t event;  // 0 none
    size_t logs;
  };
  const Case cases[] = {
      {"1 hit", 1, 1, 2, 1, 1, 0, 0},
      {"2 the last item", 2, 2, 2, 0, 2, 0, 0},
      {"1 miss", 1, 8, 0, 1, -1, 0, 0},
      {"0 generic: the zone", 0, 0, 9, 0, 0, LIST_EVENT_GENERIC_SELECTED, 0},
      {"0 miss", 0, 3, 0, 1, -1, 0, 0},
      {"30 hit, no reply", 30, 1, -1, 0, -1, 0, 0},
      {"30 miss, generic", 30, 9, 0, 1, -1, 0, 1},
      {"7 unexpected", 7, 1, 0, 1, -1, LIST_EVENT_GENERIC_SELECTED, 1},
      {"31 own", 31, 1, -1, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnTask(TASK_PERS, [] { ui_ListSlotsTestReset(); });
    const bool built = c.kind <= 2;
    const uint8_t slot = built ? Opened(c.kind) : Bound(c.kind, 4);
    ASSERT_EQ(slot, 0);
    const uint32_t before = ui_ListSlotAt(0)->ops->GetPos(ui_ListSlotAt(0)->provider);
    Clear();
    Run(list_SelectRequest, ListReq(LIST_MSG_SELECT, 20).U8(12, 0).U16(14, c.index));
    const auto replies = Replies(LIST_MSG_RESULT);
    if (c.value < 0) {
      EXPECT_TRUE(replies.empty());
    } else {
      ASSERT_EQ(replies.size(), 1u);
      Bytes want = {kNode, kPort, sys_LocalNodeId(), sys_LocalPortId(), 0, uint8_t(c.more == 0), uint8_t(c.value), 0,
                    0, 0, 0, uint8_t(c.kind), 0, 0, 0, 0, 0, 0, 0, uint8_t(c.more)};
      EXPECT_EQ(replies[0], want);
    }
    const auto requests = Replies(0x2800);
    ASSERT_EQ(requests.size(), c.channel < 0 ? 0u : 1u);
    if (c.channel >= 0) {
      // Bytes 8, 9 the requester; u32 12 the entry; 16 c = 1; 17 a = 0; u16 18 b.
      EXPECT_EQ(requests[0], (Bytes{kNode, kPort, 0, 0, 0, 0, 0, uint8_t(c.channel), 1, 0, 0xFF, 0xFF}));
    }
    EXPECT_EQ(g_events, c.event == 0 ? std::vector<uint16_t>{} : std::vector<uint16_t>{c.event});
    EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_MISS) + tk::LogCount(PERS_LOG_LIST_UNEXPECTED), c.logs);
    EXPECT_EQ(ui_ListSlotAt(0)->ops->GetPos(ui_ListSlotAt(0)->provider), before) << "restored";
  }
  // Out of range and not the requester's: "not found" and a log.
  RunOnTask(TASK_PERS, [] { ui_ListSlotsTestReset(); });
  Bound(1, 8, 9);
  Clear();
  Run(list_SelectRequest, ListReq(LIST_MSG_SELECT, 20).U8(12, 0).U16(14, 1));
  Run(list_SelectRequest, ListReq(LIST_MSG_SELECT, 20).U8(12, 200).U16(14, 1));
  const auto replies = Replies(LIST_MSG_RESULT);
  ASSERT_EQ(replies.size(), 2u);
  for (const Bytes& b : replies) {
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(b[19], 1);
  }
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_NOT_HELD) + tk::LogCount(PERS_LOG_LIST_SLOT_RANGE), 2u);
  EXPECT_EQ(arrays_[1].pos, 2u) << "not moved";
}

// The update roads by kind (kinds bound by hand).
TEST_F(ListServiceTest, UpdateRoads) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint16_t index;
    uint32_t word;
    int flag;        // the 0x1C1F flag, -1 none
    int reply_kind;  // word 16 of 0x1C47, -1 none
    size_t logs;
  };
  const Case cases[] = {
      {"12 hit", 12, 3, 0, 0x33, -1, 0},  {"13 miss", 13, 9, 0, 0, -1, 1},
      {"16 word 5", 16, 3, 5, -1, 5, 0},  {"16 word 9", 16, 3, 9, -1, 2, 0},
      {"19 own", 19, 3, 44, -1, -1, 0},    {"28 own", 28, 3, 0, -1, -1, 0},
      {"60", 60, 3, 0x1234, -1, -1, 0},   {"61", 61, 3, 0x1234, -1, -1, 0},
      {"7 unexpected", 7, 3, 44, -1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnTask(TASK_PERS, [] { ui_ListSlotsTestReset(); });
    ResetCallPersServices();
    const uint8_t slot = Bound(c.kind, 8);
    Clear();
    static std::vector<Bytes> posted;
    posted.clear();
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id == 0x1C47)
        posted.emplace_back(reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + m->size);
    });
    Run(list_UpdateRequest, ListReq(LIST_MSG_UPDATE, 20).U8(12, slot).U16(14, c.index).U32(16, c.word));
    pers_SetPostTap(nullptr);
    const auto notices = Replies(LIST_MSG_ITEM_FLAG);
    ASSERT_EQ(notices.size(), c.flag < 0 ? 0u : 1u);
    if (c.flag >= 0) {
      EXPECT_EQ(notices[0], (Bytes{kNode, kPort, sys_LocalNodeId(), sys_LocalPortId(), slot, uint8_t(c.flag), 0, 0}));
    }
    ASSERT_EQ(posted.size(), c.reply_kind < 0 ? 0u : 1u);
    if (c.reply_kind >= 0) {
      const Bytes& b = posted[0];
      EXPECT_EQ(b[8], kNode);
      EXPECT_EQ(b[9], kPort);
      EXPECT_EQ(sys_GetBe32(&b[12]), 4u);
      EXPECT_EQ(sys_GetBe32(&b[16]), uint32_t(c.reply_kind));
      EXPECT_EQ(b[20], slot);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[22])), "item 3");
      EXPECT_EQ(sys_GetBe16(&b[200]), 0xFFFE);
    }
    EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_MISS) + tk::LogCount(PERS_LOG_LIST_UNEXPECTED), c.logs);
    EXPECT_EQ(arrays_[c.kind % 4].pos, 2u) << "the position kept";
  }
  // A slot byte out of range is ignored, as is a close of one.
  Clear();
  Run(list_UpdateRequest, ListReq(LIST_MSG_UPDATE, 20).U8(12, 20));
  Run(list_CloseRequest, ListReq(LIST_MSG_CLOSE, 13).U8(12, 21));
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_SLOT_RANGE), 2u);
}

// A close names the requester's own slot; another node's or another port's
// slot stays (logged); the requester's closes, its provider destroyed.
TEST_F(ListServiceTest, Close) {
  const uint8_t theirs = Bound(30, 3, 9);
  const uint8_t mine = Bound(31, 3);
  Clear();
  Run(list_CloseRequest, ListReq(LIST_MSG_CLOSE, 16).U8(12, theirs));
  Run(list_CloseRequest, ListReq(LIST_MSG_CLOSE, 16, kNode, 4).U8(12, mine));
  EXPECT_TRUE(ui_ListSlotActive(theirs));
  EXPECT_TRUE(ui_ListSlotActive(mine));
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_NOT_HELD), 2u);
  Run(list_CloseRequest, ListReq(LIST_MSG_CLOSE, 16).U8(12, mine));
  EXPECT_FALSE(ui_ListSlotActive(mine));
  EXPECT_TRUE(arrays_[31 % 4].destroyed);
  EXPECT_FALSE(arrays_[30 % 4].destroyed);
}

// The slot is closed while its open settles: nothing is sent.
TEST_F(ListServiceTest, SlotClosedBeforeOpenCompletes) {
  static ListReq open = Open(1), close = ListReq(LIST_MSG_CLOSE, 16).U8(12, 0);
  RunOnTask(TASK_PERS, [] {
    list_OpenRequest(open.M());
    list_CloseRequest(close.M());
  });
  tk::RunFor(20);
  EXPECT_TRUE(Replies(LIST_MSG_OPEN_REPLY).empty());
  EXPECT_FALSE(ui_ListSlotActive(0));
}
