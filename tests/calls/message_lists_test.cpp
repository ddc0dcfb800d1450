// Stored message lists on a booted radio: ids across adds, deletes, a full
// list and a restart; texts cut where the field ends; the view report's
// bytes; the 0x1D67 requests with their replies; the two providers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calls/arbiter/message_lists.h"
#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "platform/board/boot_loader.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_override_flag.h"

namespace message_lists_test {

using Bytes = std::vector<uint8_t>;

// An entry as the persistent variables hold it (written here from the
// layout, not with the module's encoder).
struct Entry {
  std::string text;  // up to 164 bytes; 164 leaves no terminator
  uint32_t time;
  uint32_t party;
  uint16_t channel;
  uint8_t flags;
};
Bytes Image(const std::vector<Entry>& entries, uint16_t capacity) {
  Bytes b(capacity * MSGLIST_ENTRY_BYTES, 0);
  for (size_t i = 0; i < entries.size(); i++) {
    uint8_t* at = b.data() + i * MSGLIST_ENTRY_BYTES;
    std::memcpy(at, entries[i].text.data(), std::min<size_t>(entries[i].text.size(), 164));
    sys_PutBe32(at + 164, entries[i].time);
    sys_PutBe32(at + 168, entries[i].party);
    sys_PutBe16(at + 172, entries[i].channel);
    at[174] = entries[i].flags;
  }
  return b;
}

std::vector<Bytes> g_posted;  // 0x1D5C and 0x1D68 as built, whole
std::vector<uint16_t> g_events;

class MessageListsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    // The device API's text module reads the channel's configuration for
    // each received text the lists post to PERS.
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    g_posted.clear();
    g_events.clear();
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id == MSGLIST_MSG_VIEW || m->id == MSGLIST_MSG_REPLY) {
        const auto* b = reinterpret_cast<const uint8_t*>(m);
        g_posted.emplace_back(b, b + m->size);
      }
    });
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
      if (id == MSGLIST_EVENT_B_CHANGED || id == MSGLIST_EVENT_A_CHANGED) g_events.push_back(id);
    });
    Variables({}, {});
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    pers_MessageTap(nullptr);
    cfg_SetOverrideFlag(0);
    OnPers([] {
      if (nv_BeginUpdate()) {
        nv_Invalidate(MSGLIST_B_VARIABLE);
        nv_Invalidate(MSGLIST_A_VARIABLE);
        nv_EndUpdate(nullptr);
      }
    });
    BootedTest::TearDown();
  }

  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(10);
  }
  // Variables 79 and 80 as given (an empty vector: no stored value), then
  // the lists loaded as at start.
  static void Variables(const std::vector<Entry>& b, const std::vector<Entry>& a) {
    static Bytes ib, ia;
    static bool hb, ha;
    ib = Image(b, MSGLIST_B_CAPACITY);
    ia = Image(a, MSGLIST_A_CAPACITY);
    hb = !b.empty();
    ha = !a.empty();
    OnPers([] {
      ASSERT_TRUE(nv_BeginUpdate());
      if (hb) nv_Write(MSGLIST_B_VARIABLE, ib.data(), static_cast<uint16_t>(ib.size()));
      else nv_Invalidate(MSGLIST_B_VARIABLE);
      if (ha) nv_Write(MSGLIST_A_VARIABLE, ia.data(), static_cast<uint16_t>(ia.size()));
      else nv_Invalidate(MSGLIST_A_VARIABLE);
      nv_EndUpdate(nullptr);
      msglist_Init();
    });
    g_posted.clear();
    g_events.clear();
  }
  static uint16_t Add(const std::string& text, uint32_t party = 0x1234, uint8_t flags = 0) {
    uint16_t id = 0;
    OnPers([&] {
      StoredMessage m{};
      std::strncpy(m.text, text.c_str(), MSGLIST_TEXT_MAX);
      m.time = MSGLIST_TIME_UNKNOWN;
      m.party = party;
      m.channel = 5;
      m.flags = flags;
      id = call_MessageListAdd(call_MessageListB(), &m);
    });
    return id;
  }
  static std::vector<uint16_t> Ids(const MessageList* list) { return {list->ids, list->ids + list->count}; }
  static std::vector<std::string> TextsB() {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < call_MessageListB()->count; i++) {
      StoredMessageView v;
      call_MessageListGetB(i, &v);
      out.emplace_back(v.text);
    }
    return out;
  }
  static Bytes StoredB() {
    Bytes b(MSGLIST_B_CAPACITY * MSGLIST_ENTRY_BYTES);
    OnPers([&] { EXPECT_TRUE(nv_Read(MSGLIST_B_VARIABLE, b.data(), static_cast<uint16_t>(b.size()))); });
    return b;
  }
  // A 0x1D67 from node 9 port 3, as the hub hands it over.
  static void Request(uint32_t kind, uint32_t value, uint16_t id, uint16_t size = 24) {
    static Bytes q;
    q.assign(24, 0);
    *reinterpret_cast<TaskMessage*>(q.data()) = {size, MSGLIST_MSG_REQUEST, 0};
    q[8] = 9;
    q[9] = 3;
    q[10] = sys_LocalNodeId();
    q[11] = 7;
    sys_PutBe32(&q[12], kind);
    sys_PutBe32(&q[16], value);
    sys_PutBe16(&q[20], id);
    OnPers([] { msglist_OnMsg1D67(reinterpret_cast<TaskMessage*>(q.data())); });
  }
};

std::vector<uint16_t> Range(uint16_t first, uint16_t last) {
  std::vector<uint16_t> v;
  for (uint32_t i = first; i <= last; i++) v.push_back(static_cast<uint16_t>(i));
  return v;
}

TEST_F(MessageListsTest, AFullListDropsTheOldestAndIdsAreNotReusedWhileOthersLive) {
  for (int i = 1; i <= 31; i++) EXPECT_EQ(Add("m" + std::to_string(i)), i);
  const MessageList* b = call_MessageListB();
  EXPECT_EQ(Ids(b), Range(2, 31));
  EXPECT_EQ(TextsB().front(), "m2");
  EXPECT_EQ(TextsB().back(), "m31");
  uint16_t index = 0;
  EXPECT_EQ(call_MessageListFind(b, 1, &index), 0);
  EXPECT_EQ(index, MSGLIST_NO_INDEX);

  OnPers([] { EXPECT_EQ(call_MessageListDeleteById(call_MessageListB(), 5), 1); });
  EXPECT_EQ(b->count, 29u);
  EXPECT_EQ(Add("m32"), 32) << "the next id, not the freed 5";
  // Every change saved the whole array with the list's changed event; the
  // freed last entry is unused again.
  const Bytes stored = StoredB();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[0])), "m2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[29 * MSGLIST_ENTRY_BYTES])), "m32");
  EXPECT_EQ(g_events.size(), 31u + 1 + 1 + 1) << "the 31st add deletes, then adds";
  EXPECT_EQ(g_events.back(), MSGLIST_EVENT_B_CHANGED);

  // After a restart the ids are 1..n in storage order.
  OnPers([] { msglist_Init(); });
  EXPECT_EQ(Ids(b), Range(1, 30));
  EXPECT_EQ(TextsB().front(), "m2");
  EXPECT_EQ(TextsB()[3], "m6") << "m5 was deleted";
  EXPECT_EQ(Add("next"), 31) << "after the start's numbering, last id + 1 (the oldest dropped)";
}

TEST_F(MessageListsTest, NextIdWrapsToOneAndSkipsIdsInUse) {
  const struct {
    uint16_t last;
    uint16_t want;
  } cases[] = {{0xFFFE, 0xFFFF}, {0xFFFF, 4}, {0, 4}, {2, 4}, {3, 4}, {7, 8}};
  for (const auto& c : cases) {
    Variables({{"a", 0, 1, 1, 0}, {"b", 0, 1, 1, 0}, {"c", 0, 1, 1, 0}}, {});
    call_MessageListB()->lastId = c.last;
    EXPECT_EQ(Add("d"), c.want) << c.last;
  }
}

// Texts are cut where the 164-byte field ends: a stored entry without a
// terminator reads as 163 characters, a received text keeps 160.
TEST_F(MessageListsTest, TextsStayInsideTheirField) {
  const std::string full(164, 'A');
  Variables({{full, 0, 1, 1, 0}}, {{full, 0, 1, 1, 0}});
  StoredMessageView v;
  call_MessageListGetB(0, &v);
  EXPECT_EQ(std::string(v.text), std::string(163, 'A'));
  call_MessageListGetA(0, &v);
  EXPECT_EQ(std::string(v.text), std::string(163, 'A'));
  OnPers([] { EXPECT_EQ(call_PostMessageView(MSGLIST_VIEW_B, 1), 1); });
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(sys_GetBe16(&g_posted[0][28]), 160u) << "the view carries at most 160 characters";
  EXPECT_EQ(g_posted[0][190], 0);

  const std::string received(200, 'r');
  OnPers([&] {
    auto* text = static_cast<char*>(sys_Malloc(201));
    std::memcpy(text, received.c_str(), 201);
    call_StoreReceivedMessage(text, 0x2345, 0, 0, MSGLIST_TIME_UNKNOWN, 3);
  });
  ASSERT_EQ(call_MessageListB()->count, 2u);
  call_MessageListGetB(1, &v);
  EXPECT_EQ(std::string(v.text), std::string(160, 'r'));
  EXPECT_EQ(v.party, 0x2345u);
  EXPECT_EQ(v.channel, 3u);

  call_MessageListGetB(2, &v);
  EXPECT_EQ(std::string(v.text), "");
  EXPECT_EQ(v.channel, MSGLIST_NO_CHANNEL) << "beyond the count";
}

// 0x1D5C as built, from byte 8: offsets not listed are zero.
Bytes ViewBody(const std::vector<std::pair<uint32_t, Bytes>>& fields) {
  Bytes b(MSGLIST_VIEW_BYTES - 8, 0);
  for (const auto& [at, bytes] : fields) std::copy(bytes.begin(), bytes.end(), b.begin() + (at - 8));
  return b;
}

TEST_F(MessageListsTest, ViewReportBytes) {
  constexpr uint32_t kTime = 1600000000;  // Sunday 13 September 2020, 12:26:40
  Variables({{"Hi", kTime, 0x1234, 5, 0}, {"All", MSGLIST_TIME_UNKNOWN, 10, 6, MSGLIST_FLAG_GROUP}},
            {{"Old", kTime, 10, 7, MSGLIST_FLAG_GROUP}, {"Unit", MSGLIST_TIME_UNKNOWN, 77, 8, 0}});
  const uint8_t n = sys_LocalNodeId();
  const Bytes addr = {n, 2, n, 2};
  const Bytes when = {12, 26, 40, 0, 13, 9, 0, 20, 0, 0, 0, 0, 1};  // 368..380
  struct Case {
    const char* name;
    uint32_t kind;
    uint16_t id;
    Bytes body;
  };
  const Case cases[] = {
      {"new message, unit, time known", 0, 1,
       ViewBody({{8, addr}, {16, {0, 1, 1, 2, 1}}, {24, {0, 0, 0, 1}}, {28, {0, 2, 'H', 'i'}},
             {192, {4, '4', '6', '6', '0'}}, {368, when}, {382, {0, 5}}})},
      {"newest unread, group, time unknown", 1, 2,
       ViewBody({{8, addr}, {12, {0, 0, 0, 1}}, {16, {0, 2, 1, 2, 1}}, {24, {0, 0, 0, 2}}, {28, {0, 3, 'A', 'l', 'l'}},
             {192, {2, '1', '0'}}, {382, {0, 6}}})},
      {"entry of list B", 2, 1,
       ViewBody({{8, addr}, {12, {0, 0, 0, 2}}, {16, {0, 1, 1}}, {24, {0, 0, 0, 1}}, {28, {0, 2, 'H', 'i'}},
             {192, {4, '4', '6', '6', '0'}}, {368, when}, {382, {0, 5}}})},
      {"entry of list A, group, time known", 3, 1,
       ViewBody({{8, addr}, {12, {0, 0, 0, 3}}, {16, {0, 1, 1}}, {24, {0, 0, 0, 2}}, {28, {0, 3, 'O', 'l', 'd'}},
             {280, {2, '1', '0'}}, {368, when}, {382, {0, 7}}})},
      {"entry of list A, unit, time unknown", 3, 2,
       ViewBody({{8, addr}, {12, {0, 0, 0, 3}}, {16, {0, 2, 1}}, {24, {0, 0, 0, 1}}, {28, {0, 4, 'U', 'n', 'i', 't'}},
             {280, {2, '7', '7'}}, {382, {0, 8}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_posted.clear();
    OnPers([&] { EXPECT_EQ(call_PostMessageView(c.kind, c.id), 1); });
    ASSERT_EQ(g_posted.size(), 1u);
    ASSERT_EQ(g_posted[0].size(), MSGLIST_VIEW_BYTES);
    EXPECT_EQ(Bytes(g_posted[0].begin() + 8, g_posted[0].end()), c.body);
  }
  g_posted.clear();
  OnPers([] {
    EXPECT_EQ(call_PostMessageView(MSGLIST_VIEW_B, 9), 0);
    EXPECT_EQ(call_PostMessageView(MSGLIST_VIEW_A, 3), 0);
    EXPECT_EQ(call_PostMessageView(4, 1), 0);
  });
  EXPECT_TRUE(g_posted.empty()) << "an unknown id sends nothing";
}

TEST_F(MessageListsTest, RequestsAndTheirReplies) {
  struct Case {
    const char* name;
    uint32_t kind, value;
    uint16_t id;
    int view_kind;  // the 0x1D5C sent (-1 none)
    int done;       // the 0x1D68's done byte (-1 no reply)
    std::vector<uint16_t> idsB;
    std::vector<uint16_t> idsA;
    uint8_t flags2;  // list B entry 2's flags afterwards
  };
  const Case cases[] = {
      {"view B", 0, 0, 2, 2, -1, {1, 2, 3}, {1}, 0},
      {"view A", 0, 1, 1, 3, -1, {1, 2, 3}, {1}, 0},
      {"view of an unknown id", 0, 0, 9, -1, -1, {1, 2, 3}, {1}, 0},
      {"view of another list", 0, 2, 1, -1, 0, {1, 2, 3}, {1}, 0},
      {"delete from B", 1, 0, 2, -1, 1, {1, 3}, {1}, 0},
      {"delete from A", 1, 1, 1, -1, 1, {1, 2, 3}, {}, 0},
      {"delete of an unknown id", 1, 0, 9, -1, 1, {1, 2, 3}, {1}, 0},
      {"delete from another list", 1, 2, 2, -1, 0, {1, 2, 3}, {1}, 0},
      {"kind 2", 2, 0, 2, -1, 0, {1, 2, 3}, {1}, 0},
      {"mark read", 3, 0, 2, -1, -1, {1, 2, 3}, {1}, MSGLIST_FLAG_READ},
      {"mark read with value 1", 3, 1, 2, -1, -1, {1, 2, 3}, {1}, 0},
      {"second mark", 4, 0, 2, -1, -1, {1, 2, 3}, {1}, MSGLIST_FLAG_SECOND},
      {"newest unread", 5, 0, 0, 1, 0, {1, 2, 3}, {1}, 0},
      {"kind 6", 6, 0, 2, -1, 0, {1, 2, 3}, {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variables({{"one", 0, 1, 1, 0}, {"two", 0, 2, 1, 0}, {"three", 0, 3, 1, MSGLIST_FLAG_READ}},
              {{"alpha", 0, 4, 1, 0}});
    Request(c.kind, c.value, c.id);
    std::vector<Bytes> views, replies;
    for (const Bytes& b : g_posted)
      (reinterpret_cast<const TaskMessage*>(b.data())->id == MSGLIST_MSG_VIEW ? views : replies).push_back(b);
    ASSERT_EQ(views.size(), c.view_kind < 0 ? 0u : 1u);
    if (c.view_kind >= 0) {
      EXPECT_EQ(sys_GetBe32(&views[0][12]), uint32_t(c.view_kind));
      if (c.kind == 5) {
        EXPECT_EQ(sys_GetBe16(&views[0][16]), 2u) << "the newest entry without marks";
      }
      if (c.kind == 5) {
        EXPECT_EQ(views[0][19], 2u) << "two unread";
      }
    }
    ASSERT_EQ(replies.size(), c.done < 0 ? 0u : 1u);
    if (c.done >= 0) {
      EXPECT_EQ(Bytes(replies[0].begin() + 8, replies[0].end()),
                (Bytes{sys_LocalNodeId(), 7, sys_LocalNodeId(), sys_LocalPortId(), 0, 0, 0, uint8_t(c.kind), 0, 0, 0,
                       uint8_t(c.value), uint8_t(c.done), 0, 0, 0}));
    }
    EXPECT_EQ(Ids(call_MessageListB()), c.idsB);
    EXPECT_EQ(Ids(call_MessageListA()), c.idsA);
    uint16_t index = 0;
    if (call_MessageListFind(call_MessageListB(), 2, &index) != 0) {
      EXPECT_EQ(call_MessageListB()->entries[index].flags, c.flags2);
    }
  }

  Variables({}, {});
  Request(1, 0, 1, 21);
  EXPECT_TRUE(g_posted.empty()) << "a request too short for its id";
  EXPECT_EQ(tk::LogCount(CALL_LOG_MSGLIST_SHORT), 1u);
}

// Unread count and the newest unread entry.
TEST_F(MessageListsTest, UnreadCountsEntriesWithoutMarks) {
  Variables({{"a", 0, 1, 1, 0}, {"b", 0, 1, 1, MSGLIST_FLAG_SECOND}, {"c", 0, 1, 1, 0}, {"d", 0, 1, 1, 2}}, {});
  uint16_t id = 0;
  EXPECT_EQ(call_MessageListUnread(&id), 2u);
  EXPECT_EQ(id, 3u);
  OnPers([] { call_MessageListMark(3, MSGLIST_FLAG_READ); });
  EXPECT_EQ(call_MessageListUnread(&id), 1u);
  EXPECT_EQ(id, 1u);
}

TEST_F(MessageListsTest, AReceivedMessageIsStoredAndReportedUnlessOverridden) {
  for (const uint8_t override : {0, 1}) {
    SCOPED_TRACE(override);
    Variables({}, {});
    cfg_SetOverrideFlag(override);
    OnPers([] {
      auto* text = static_cast<char*>(sys_Malloc(6));
      std::memcpy(text, "hello", 6);
      call_StoreReceivedMessage(text, 0x2345, 0xFFFFFF, 1, 1600000000, 4);
    });
    ASSERT_EQ(call_MessageListB()->count, 1u);
    StoredMessageView v;
    call_MessageListGetB(0, &v);
    EXPECT_EQ(std::string(v.text), "hello");
    EXPECT_EQ(v.flags, MSGLIST_FLAG_GROUP);
    EXPECT_EQ(v.time, 1600000000u);
    EXPECT_EQ(v.id, 1u);
    ASSERT_EQ(g_posted.size(), override != 0 ? 0u : 1u);
    if (override == 0) {
      EXPECT_EQ(sys_GetBe32(&g_posted[0][12]), MSGLIST_VIEW_NEW);
      EXPECT_EQ(sys_GetBe16(&g_posted[0][16]), 1u);
      EXPECT_EQ(g_posted[0][19], 1u) << "one unread";
    }
  }
}

TEST_F(MessageListsTest, ProvidersShowNewestFirstWithTheirWords) {
  Variables({{"first", 5, 0x1234, 1, 0}, {"second", 0, 0, 1, MSGLIST_FLAG_READ}, {std::string(40, 'x'), 0, 10, 1, 1}},
            {{"a-none", 9, 0, 1, 0}, {"a-timed", 9, 77, 1, 1}, {"a-untimed", 0, 77, 1, 0}});
  MessageListProvider* b = nullptr;
  MessageListProvider* a = nullptr;
  OnPers([&] {
    b = call_MessageListProvider(60);
    a = call_MessageListProvider(61);
  });
  struct Item {
    const MessageListProvider* provider;
    uint16_t item;
    uint32_t size;
    std::string text;
    uint32_t word;
    bool first, last;
  };
  const Item items[] = {
      {b, 0, 64, "10\n" + std::string(32, 'x'), 0x10003, true, false},  // list B text: half the buffer
      {b, 1, 64, "second", 0x40002, false, false},
      {b, 2, 64, "4660\nfirst", 0x00001, false, true},
      {b, 3, 64, "", 0, false, false},
      {a, 0, 64, "77\na-untimed", 0x00003, true, false},
      {a, 1, 64, "77\na-timed", 0x110002, false, false},
      {a, 2, 64, "a-none", 0x80001, false, true},
      {a, 1, 6, "77\na-", 0x110002, false, false},  // list A: the buffer's room
  };
  for (const Item& it : items) {
    char text[64];
    const MessageListItem got = call_MessageListItem(it.provider, it.item, text, it.size);
    EXPECT_EQ(std::string(text), it.text) << it.item;
    EXPECT_EQ(got.word, it.word) << it.item;
    EXPECT_EQ(got.first, it.first) << it.item;
    EXPECT_EQ(got.last, it.last) << it.item;
  }

  // The cursor stops at both ends.
  EXPECT_EQ(call_MessageListProviderPrev(b), 0);
  EXPECT_EQ(call_MessageListProviderNext(b), 1);
  EXPECT_EQ(call_MessageListProviderNext(b), 1);
  EXPECT_EQ(call_MessageListProviderNext(b), 0);
  EXPECT_EQ(b->position, 2u);
  // A deletion's changed event: count and last again, the position kept in range.
  OnPers([&] {
    (void)call_MessageListDelete(call_MessageListB(), 0);
    call_MessageListProviderRefresh(b);
  });
  EXPECT_EQ(b->count, 2u);
  EXPECT_EQ(b->last, 1u);
  EXPECT_EQ(b->position, 1u);
  OnPers([&] {
    sys_Free(a);
    sys_Free(b);
  });
}

using MessageListKindTest = tk::MachineTest;

TEST_F(MessageListKindTest, AProviderOfAnotherKindIsFatal) {
  EXPECT_FATAL(call_MessageListProvider(62), 62, 60);
}

}  // namespace message_lists_test

// ---- End to end on a radio in PERS mode 2 ----------------------------------------

namespace message_lists_end_to_end_test {

using Bytes = std::vector<uint8_t>;
std::vector<Bytes> g_at_pers;    // 0x1D5C bodies heard by the PERS task
std::vector<Bytes> g_at_engine;  // and by the MMI engine

class MessageListsEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug();
    if (::testing::Test::HasFatalFailure()) return;
    bootldr_PowerUpLetterSet('-');
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    ASSERT_EQ(pers_GetMode(), static_cast<uint32_t>(PERS_MODE_RADIO_LOCATION));
    g_at_pers.clear();
    g_at_engine.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == MSGLIST_MSG_VIEW) g_at_pers.emplace_back(b, b + n);
    });
    mmi_EngineMessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == MSGLIST_MSG_VIEW) g_at_engine.emplace_back(b, b + n);
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    mmi_EngineMessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
};

TEST_F(MessageListsEndToEndTest, AReceivedTextIsSavedReportedAndViewedFromAnotherNode) {
  RunOnTask(TASK_PERS, [] {
    auto* text = static_cast<char*>(sys_Malloc(6));
    std::memcpy(text, "hello", 6);
    call_StoreReceivedMessage(text, 0x2345, 0, 0, MSGLIST_TIME_UNKNOWN, 1);
  });
  tk::RunFor(200);
  Bytes stored(MSGLIST_B_CAPACITY * MSGLIST_ENTRY_BYTES);
  RunOnTask(TASK_PERS, [&] { EXPECT_TRUE(nv_Read(MSGLIST_B_VARIABLE, stored.data(), uint16_t(stored.size()))); });
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data())), "hello");
  EXPECT_EQ(sys_GetBe32(&stored[168]), 0x2345u);
  ASSERT_EQ(g_at_pers.size(), 1u);
  EXPECT_EQ(sys_GetBe32(&g_at_pers[0][4]), MSGLIST_VIEW_NEW) << "kind at 12";
  EXPECT_EQ(sys_GetBe16(&g_at_pers[0][8]), 1u) << "id at 16";
  EXPECT_EQ(g_at_engine.size(), 1u) << "the user interface hears it";

  // A view request from node 9: the PERS task sends the entry's report
  // (local address) and no reply.
  g_at_pers.clear();
  alignas(8) static uint8_t q[24];
  std::memset(q, 0, sizeof q);
  *reinterpret_cast<TaskMessage*>(q) = {sizeof q, MSGLIST_MSG_REQUEST, 0};
  q[8] = 9;
  q[9] = 2;
  q[10] = sys_LocalNodeId();
  q[11] = 2;
  sys_PutBe32(q + 12, 0);
  sys_PutBe32(q + 16, 0);
  sys_PutBe16(q + 20, 1);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(q));
  tk::RunFor(200);
  ASSERT_EQ(g_at_pers.size(), 1u);
  EXPECT_EQ(sys_GetBe32(&g_at_pers[0][4]), MSGLIST_VIEW_B);
  EXPECT_EQ((Bytes{g_at_pers[0][0], g_at_pers[0][1], g_at_pers[0][2], g_at_pers[0][3]}),
            (Bytes{sys_LocalNodeId(), 2, sys_LocalNodeId(), 2}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g_at_pers[0][22])), "hello");
}

}  // namespace message_lists_end_to_end_test
