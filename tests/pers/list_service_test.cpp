// The list service against the fake list slots: the roads of open, fetch,
// select, update and close by list kind, the replies byte for byte, and the
// requests that name a slot out of range or not the requester's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/channel_selection.h"
#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "pers/core/pers_list_service.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "tests/core/boot_fixture.h"
#include "ui/ui_list_slots.h"
#include "ui/ui_list_state.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

struct ListHeard {
  uint16_t id;
  Bytes body;  // from byte 8
};
std::vector<ListHeard> g_list_heard;

constexpr uint8_t kNode = 5, kPort = 3;

// A request: head, the requester (5, 3), then the fields.
struct ListReq {
  alignas(8) uint8_t b[64] = {};
  ListReq(uint16_t id, uint16_t size = 64) {
    *reinterpret_cast<TaskMessage*>(b) = {size, id, 0};
    b[8] = kNode;
    b[9] = kPort;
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

}  // namespace

class ListServiceTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ui_ListSlotsFakeReset();
    ui_ListFakeReset();
    call_SelectionTestRecord()->busy = 0;
    call_PersServicesFakeReset();
    g_list_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != LIST_MSG_OPEN && id != LIST_MSG_ITEMS && id != LIST_MSG_SELECT && id != LIST_MSG_UPDATE)
        g_list_heard.push_back({id, {b, b + n}});
    });
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    call_SelectionTestRecord()->busy = 0;
    BootedTest::TearDown();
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
  // The fake's calls that start with one of the prefixes.
  static Strings Calls(const Strings& prefixes) {
    Strings out;
    for (const std::string& c : ui_ListSlotsFake()->calls)
      for (const std::string& p : prefixes)
        if (c.rfind(p, 0) == 0) out.push_back(c);
    return out;
  }
  static void Slot(uint8_t slot, uint32_t kind, uint32_t count = 8, uint32_t position = 2, uint8_t node = kNode) {
    ui_ListSlotsFake()->slots[slot] = {true, kind, 0, node, kPort, 0, count, position, 0x3C};
  }
};

// Every open road: the reply (ok, slot, kind, position, count) and what the
// slots were asked.
TEST_F(ListServiceTest, OpenRoads) {
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  struct Case {
    const char* name;
    uint32_t kind;
    bool locked, refuse_direct;
    uint16_t cursor_entry;
    uint32_t free_slots;
    uint8_t ok, slot;
    uint32_t position, count;
    Strings calls;
  };
  const Case cases[] = {
      {"direct 31", 31, false, false, 0xFFFF, 20, 1, 0, 0, 8, {"ui_ListKindOpenDirect 0", "ui_ListClassComplete 0 31"}},
      {"direct 41 refused", 41, false, true, 0xFFFF, 20, 0, 255, 0, 0,
       {"ui_ListKindOpenDirect 0", "ui_ListSlotRelease 0 5"}},
      {"1 locked", 1, true, false, 0xFFFF, 20, 0, 255, 0, 0, {"ui_ListSlotRelease 0 5"}},
      {"44 locked", 44, true, false, 0xFFFF, 20, 0, 255, 0, 0, {"ui_ListSlotRelease 0 5"}},
      {"1 bound", 1, false, false, 0xFFFF, 20, 1, 0, 0, 8,
       {"ui_ListKindOpen 1 77", "ui_ListSlotBind 0 5 3 9", "ui_ListClassComplete 0 1"}},
      {"3 takes the slot", 3, false, false, 0xFFFF, 20, 1, 0, 0, 8,
       {"ui_ListKindOpen 3 0", "ui_ListSlotBind 0 5 3 9", "ui_ListClassComplete 0 3"}},
      {"27 the selection", 27, false, false, 0x0123, 20, 1, 0, 0, 8,
       {"ui_ListKindOpen 27 291", "ui_ListSlotBind 0 5 3 9", "ui_ListClassComplete 0 27"}},
      {"27 no selection", 27, false, false, 0xFFFF, 20, 1, 0, 0, 8,
       {"ui_ListKindOpen 27 77", "ui_ListSlotBind 0 5 3 9", "ui_ListClassComplete 0 27"}},
      {"48 option 0", 48, false, false, 0xFFFF, 20, 1, 0, 0, 8,
       {"ui_ListKindOpen 48 77", "ui_ListSlotBind 0 5 3 0", "ui_ListClassComplete 0 48"}},
      {"32 initial position", 32, false, false, 0xFFFF, 20, 1, 0, 6, 8,
       {"ui_ListKindOpen 32 0", "ui_ListSlotBind 0 5 3 9", "ui_ListClassComplete 0 32", "ui_ListInitialPosition 4660"}},
      {"43 refused", 43, false, false, 0xFFFF, 20, 0, 255, 0, 0, {"ui_ListSlotRelease 0 5"}},
      {"no free slot", 2, false, false, 0xFFFF, 0, 0, 255, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_ListSlotsFakeReset();
    ui_ListFakeReset();
    g_list_heard.clear();
    UiListSlotsFake* f = ui_ListSlotsFake();
    f->free_slots = c.free_slots;
    f->refuse_direct = c.refuse_direct;
    f->cursor_entry = c.cursor_entry;
    f->initial_position = 6;
    call_SelectionTestRecord()->busy = c.locked ? 1 : 0;  // a busy selection locks kinds 1 and 44
    Run(list_OpenRequest, ListReq(LIST_MSG_OPEN, 26).U32(12, c.kind).U8(16, 9).U32(20, 77).U16(24, 0x1234));
    EXPECT_EQ(Calls({"ui_ListKind", "ui_ListSlotBind", "ui_ListSlotRelease", "ui_ListClassComplete",
                     "ui_ListInitialPosition"}),
              c.calls);
    EXPECT_EQ(Calls({"ui_ListSlotAllocate"}), Strings{"ui_ListSlotAllocate 4660 " + std::to_string(c.kind) + " 5 3"});
    const auto replies = Replies(LIST_MSG_OPEN_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    Bytes want(20, 0);
    want = {kNode, kPort, n, p, c.ok, c.slot, 0, 0};
    for (uint32_t v : {c.kind, c.position, c.count})
      for (int s = 24; s >= 0; s -= 8) want.push_back(static_cast<uint8_t>(v >> s));
    EXPECT_EQ(replies[0], want);
    EXPECT_EQ(f->slots[0].active, c.ok == 1) << "a refused open leaves no slot";
  }
}

// The slot is closed while its open completes: nothing is sent.
TEST_F(ListServiceTest, SlotClosedBeforeOpenCompletes) {
  ui_ListSlotsFake()->hold = true;
  Run(list_OpenRequest, ListReq(LIST_MSG_OPEN, 26).U32(12, 2));
  Run(list_CloseRequest, ListReq(LIST_MSG_CLOSE, 16).U8(12, 0).U8(10, kNode).U8(11, kPort));
  RunOnTask(TASK_PERS, [] { ui_ListSlotsFakeRunHeld(); });
  tk::RunFor(20);
  EXPECT_TRUE(Replies(LIST_MSG_OPEN_REPLY).empty());
  EXPECT_EQ(Calls({"ui_ListSlotClose"}), Strings{"ui_ListSlotClose 0 5 3"});
}

// Fetches of 3 and of 7 items (5 sent, the excess logged), the option
// inverted, the filter applied before the seek; the reply's fields.
TEST_F(ListServiceTest, FetchItems) {
  struct Case {
    uint16_t wanted;
    uint8_t option;
    uint16_t sent;
    size_t excess_logs;
  };
  for (const Case& c : {Case{3, 0, 3, 0}, Case{7, 1, 5, 1}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.wanted);
    ui_ListSlotsFakeReset();
    ui_ListFakeReset();
    tk::ClearLogs();
    g_list_heard.clear();
    Slot(4, 2, 10, 0);
    ListReq r(LIST_MSG_ITEMS, 52);
    r.U8(12, 4).U32(16, 1).U16(20, 0x0A0B).U32(24, 0x01020304).U16(28, c.wanted).U8(30, c.option).U8(31, 0xEC);
    r.U8(32, 3).U8(33, 'a').U8(34, 'b').U8(35, 'c');
    Run(list_ItemsRequest, r);
    Strings want = {"ui_ListSlotSetOption 4 5 3 " + std::to_string(c.option == 0 ? 1 : 0),
                    "ui_ListSlotApplyFilter 4 abc", "ui_ListSlotSeek 4 1 2571 16909060"};
    if (c.wanted != 0) want.push_back("ui_ListSlotFetch 4 " + std::to_string(c.sent));
    EXPECT_EQ(Calls({"ui_ListSlotSetOption", "ui_ListSlotApplyFilter", "ui_ListSlotSeek", "ui_ListSlotFetch"}), want);
    EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_EXCESS), c.excess_logs);
    const auto replies = Replies(LIST_MSG_ITEMS_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    const Bytes& b = replies[0];
    ASSERT_EQ(b.size(), 264u);
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 24),
              (Bytes{4, 0xEC, 0, 0, 0, 0, 0, 1, 0x0A, 0x0B, 0, 1, 1, 2, 3, 4, c.option, 0, 0, uint8_t(c.sent)}));
    for (uint32_t i = 0; i < 5; i++) {
      const uint8_t* item = &b[24 + 48 * i];
      if (i < c.sent) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(item + 1)), "item " + std::to_string(1 + i));
      } else {
        EXPECT_EQ(item[1], 0) << "no item " << i;
      }
    }
  }
}

// A fetch for a slot the requester does not hold, a slot byte of 20 or
// more and a request too short: logged; the first two answered with no
// items, the last dropped.
TEST_F(ListServiceTest, FetchRefusals) {
  Slot(4, 2, 10, 0, 9);  // held by node 9
  Run(list_ItemsRequest, ListReq(LIST_MSG_ITEMS, 52).U8(12, 4).U16(28, 3).U8(31, 7));
  Run(list_ItemsRequest, ListReq(LIST_MSG_ITEMS, 52).U8(12, 20).U16(28, 3).U8(31, 8));
  Run(list_ItemsRequest, ListReq(LIST_MSG_ITEMS, 51).U8(12, 4).U16(28, 3));
  const auto replies = Replies(LIST_MSG_ITEMS_REPLY);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0][4], 4);
  EXPECT_EQ(replies[0][5], 7);
  EXPECT_EQ(replies[1][4], 20);
  EXPECT_EQ(replies[1][5], 8);
  for (const Bytes& b : replies) EXPECT_EQ(sys_GetBe16(&b[22]), 0) << "no items";
  EXPECT_TRUE(Calls({"ui_ListSlotFetch", "ui_ListSlotSetOption"}).empty());
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_NOT_HELD), 1u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_SLOT_RANGE), 1u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_SHORT), 1u);
}

// The select roads by kind: the result (value, more) or none, the provider
// events, the logs, and the position restored after a hit.
TEST_F(ListServiceTest, SelectRoads) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint16_t index;
    int value;  // byte 14 of 0x1C58, -1 no result
    uint32_t more;
    uint16_t event;  // 0 none
    size_t logs;
  };
  const Case cases[] = {
      {"1 hit", 1, 3, 0x55, 1, 0, 0},
      {"2 last item", 2, 7, 0x55, 0, 0, 0},
      {"44 miss", 44, 8, 0, 1, 0, 0},
      {"26 raises", 26, 3, -1, 0, LIST_EVENT_SELECTED, 0},
      {"30 hit, no reply", 30, 3, -1, 0, 0, 0},
      {"30 miss, generic", 30, 9, 0, 1, 0, 1},
      {"0 generic", 0, 3, 0x55, 1, LIST_EVENT_GENERIC_SELECTED, 0},
      {"0 miss", 0, 8, 0, 1, 0, 0},
      {"7 unexpected", 7, 3, 0x55, 1, LIST_EVENT_GENERIC_SELECTED, 1},
      {"31 own", 31, 3, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_ListSlotsFakeReset();
    ui_ListFakeReset();
    tk::ClearLogs();
    g_list_heard.clear();
    Slot(2, c.kind);
    Run(list_SelectRequest, ListReq(LIST_MSG_SELECT, 20).U8(12, 2).U16(14, c.index));
    const auto replies = Replies(LIST_MSG_RESULT);
    if (c.value < 0) {
      EXPECT_TRUE(replies.empty());
    } else {
      ASSERT_EQ(replies.size(), 1u);
      Bytes want = {kNode, kPort, sys_LocalNodeId(), sys_LocalPortId(), 2, uint8_t(c.more == 0), uint8_t(c.value), 0,
                    0, 0, 0, uint8_t(c.kind), 0, 0, 0, 0, 0, 0, 0, uint8_t(c.more)};
      EXPECT_EQ(replies[0], want);
    }
    const auto& events = ui_ListStateEvents();
    ASSERT_EQ(events.size(), c.event == 0 ? 0u : 1u);
    if (c.event != 0) {
      const auto* head = reinterpret_cast<const TaskMessage*>(events[0].data());
      EXPECT_EQ(head->size, 12);
      EXPECT_EQ(head->id, c.event);
      EXPECT_EQ(Bytes(events[0].begin() + 8, events[0].end()), (Bytes{kNode, kPort, 0, 0}));
    }
    EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_MISS) + tk::LogCount(PERS_LOG_LIST_UNEXPECTED), c.logs);
    if (c.index < 8) {
      EXPECT_EQ(ui_ListSlotsFake()->slots[2].position, 2u) << "restored";
    }
  }
  // Out of range and not the requester's: "not found" and a log.
  ui_ListSlotsFakeReset();
    ui_ListFakeReset();
  g_list_heard.clear();
  tk::ClearLogs();
  Slot(2, 1, 8, 2, 9);
  Run(list_SelectRequest, ListReq(LIST_MSG_SELECT, 20).U8(12, 2).U16(14, 1));
  Run(list_SelectRequest, ListReq(LIST_MSG_SELECT, 20).U8(12, 200).U16(14, 1));
  const auto replies = Replies(LIST_MSG_RESULT);
  ASSERT_EQ(replies.size(), 2u);
  for (const Bytes& b : replies) {
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(b[19], 1);
  }
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_NOT_HELD) + tk::LogCount(PERS_LOG_LIST_SLOT_RANGE), 2u);
  EXPECT_TRUE(Calls({"ui_ListKindSelect", "ui_ListSelectGeneric", "ui_ListSlotMove"}).empty());
}

// The update roads by kind.
TEST_F(ListServiceTest, UpdateRoads) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint16_t index;
    uint32_t word;
    Strings calls;  // of the update operations
    int flag;       // the 0x1C1F flag, -1 none
    int reply_kind; // word 16 of 0x1C47, -1 none
    size_t logs;
  };
  const Case cases[] = {
      {"12 hit", 12, 3, 0, {}, 0x3C, -1, 0},
      {"13 miss", 13, 9, 0, {}, 0, -1, 1},
      {"16 word 5", 16, 3, 5, {}, -1, 5, 0},
      {"16 word 9", 16, 3, 9, {}, -1, 2, 0},
      {"6 generic", 6, 3, 44, {"ui_ListUpdateGeneric 2 44 5 3"}, -1, -1, 0},
      {"17 own", 17, 3, 0, {"ui_ListKindUpdate 2"}, -1, -1, 0},
      {"60", 60, 3, 0x1234, {}, -1, -1, 0},  // the stored message lists change nothing
      {"61", 61, 3, 0x1234, {}, -1, -1, 0},
      {"7 unexpected", 7, 3, 44, {"ui_ListUpdateGeneric 2 44 5 3"}, -1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_ListSlotsFakeReset();
    ui_ListFakeReset();
    call_PersServicesFakeReset();
    tk::ClearLogs();
    g_list_heard.clear();
    static std::vector<Bytes> posted;
    posted.clear();
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id == 0x1C47)
        posted.emplace_back(reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + m->size);
    });
    Slot(2, c.kind);
    Run(list_UpdateRequest, ListReq(LIST_MSG_UPDATE, 20).U8(12, 2).U16(14, c.index).U32(16, c.word));
    pers_SetPostTap(nullptr);
    Strings calls = Calls({"ui_ListUpdateGeneric", "ui_ListKindUpdate"});
    EXPECT_EQ(calls, c.calls);
    const auto notices = Replies(LIST_MSG_ITEM_FLAG);
    ASSERT_EQ(notices.size(), c.flag < 0 ? 0u : 1u);
    if (c.flag >= 0) {
      EXPECT_EQ(notices[0], (Bytes{kNode, kPort, sys_LocalNodeId(), sys_LocalPortId(), 2, uint8_t(c.flag), 0, 0}));
    }
    ASSERT_EQ(posted.size(), c.reply_kind < 0 ? 0u : 1u);
    if (c.reply_kind >= 0) {
      const Bytes& b = posted[0];
      EXPECT_EQ(b[8], kNode);
      EXPECT_EQ(b[9], kPort);
      EXPECT_EQ(sys_GetBe32(&b[12]), 4u);
      EXPECT_EQ(sys_GetBe32(&b[16]), uint32_t(c.reply_kind));
      EXPECT_EQ(b[20], 2);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[22])), "item 3");
      EXPECT_EQ(sys_GetBe16(&b[200]), 0xFFFE);
    }
    EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_MISS) + tk::LogCount(PERS_LOG_LIST_UNEXPECTED), c.logs);
    EXPECT_EQ(ui_ListSlotsFake()->slots[2].position, 2u) << "the position kept";
  }
  // A slot byte out of range is ignored, as is a close of one.
  ui_ListSlotsFakeReset();
    ui_ListFakeReset();
  tk::ClearLogs();
  Run(list_UpdateRequest, ListReq(LIST_MSG_UPDATE, 20).U8(12, 20));
  Run(list_CloseRequest, ListReq(LIST_MSG_CLOSE, 13).U8(12, 21));
  EXPECT_TRUE(ui_ListSlotsFake()->calls.empty());
  EXPECT_EQ(tk::LogCount(PERS_LOG_LIST_SLOT_RANGE), 2u);
}
