// The channel selection record on a booted radio whose codeplug has fourteen
// lists over four member rings: A (entries 0, 1: no trunked member), B
// (entry 2, the P25 trunked entry, alone), C (entries 0 and 2) and D (entry
// 0 alone, the one-member flag clear). Entries 0 and 1 are conventional,
// entry 2 is on the trunked network 2.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/doubles/calls/channel_selection_tap.h"
#include "calls/data_support.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/session_objects.h"
#include "cp/network/selected_channel.h"
#include "pers/call_service_hooks.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "pers/status/request_services.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/calls/session_cp_tap.h"

namespace {

struct ListRow {
  char ring;
  uint32_t mode;
  uint32_t kind;
  uint32_t oneMember;
};
// List index -> its ring, mode (0x11006), kind (0x11002), one-member flag (0x1100C).
constexpr ListRow kLists[] = {
    {'A', 0, 0, 1}, {'A', 1, 0, 1}, {'A', 2, 0, 1}, {'A', 3, 0, 1},  // 0..3
    {'B', 0, 0, 1}, {'B', 1, 0, 1}, {'B', 2, 0, 1}, {'B', 3, 0, 1},  // 4..7
    {'C', 0, 0, 1}, {'C', 1, 0, 1}, {'C', 2, 0, 1}, {'C', 3, 0, 1},  // 8..11
    {'A', 0, 1, 1},                                                  // 12: a trunked list
    {'D', 0, 0, 0},                                                  // 13: too few members
};
constexpr uint16_t kListCount = sizeof kLists / sizeof kLists[0];
constexpr uint16_t kTrunkedEntry = 2;

struct SentMessage {
  uint32_t task;
  uint16_t id;
  std::vector<uint8_t> body;  // from byte 8
  bool operator==(const SentMessage&) const = default;
};
std::vector<SentMessage>& Sends() {
  static std::vector<SentMessage> v;
  return v;
}

}  // namespace

class SelectionTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Rows rows;
    // Ring heads: A the factory's nodes 1, 2; B node 9; C nodes 10, 11; D node 12.
    const std::map<char, uint16_t> heads = {{'A', 1}, {'B', 9}, {'C', 10}, {'D', 12}};
    Member(&rows, 9, kTrunkedEntry, 9);
    Member(&rows, 10, 0, 11);
    Member(&rows, 11, kTrunkedEntry, 10);
    Member(&rows, 12, 0, 12);
    for (uint16_t l = 0; l < kListCount; ++l) {
      rows[{0x11019, l}] = heads.at(kLists[l].ring);
      rows[{0x11006, l}] = kLists[l].mode;
      rows[{0x11002, l}] = kLists[l].kind;
      rows[{0x1100C, l}] = kLists[l].oneMember;
      rows[{0x11020, l}] = l + 1u;
      rows[{0x11021, l}] = 1;
    }
    Plug(rows, {}, {{0x10, kListCount}, {0x12, 13}});
    call_SessionObjectsTestReset();
    pers_CallHooksTestReset();
    Sends().clear();
    call_SelectionSetSendTap([](uint32_t task, const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      Sends().push_back({task, m->id, std::vector<uint8_t>(b + 8, b + m->size)});
    });
    OnPers([this] {
      call_SelectionTestReset();
      selected_ = cp_SelectedChannelGet();
      // The CP task does not answer: a session the record opens waits for
      // its grant.
      call_SessionCpTap([](const uint8_t*, uint32_t) { return true; });
    });
    L().clear();
  }
  void TearDown() override {
    call_SelectionSetSendTap(nullptr);
    // The configured channel back as the boot left it.
    if (tk::LastFatal() == nullptr) {
      OnPers([this] {
        cp_SelectedChannelProvider2Clear();
        cp_SelectedChannelSet(selected_);
      });
    }
    CallsTest::TearDown();
  }

  uint16_t selected_ = 0xFFFF;

  static void Member(Rows* rows, uint16_t node, uint16_t entry, uint16_t next) {
    (*rows)[{0x11201, node}] = entry;
    (*rows)[{0x11202, node}] = next;
    (*rows)[{0x11205, node}] = 0;
  }
  // The messages sent with this id, in order.
  static std::vector<Bytes> Of(uint16_t id) {
    std::vector<Bytes> v;
    for (const SentMessage& m : Sends())
      if (m.id == id) v.push_back(m.body);
    return v;
  }
  static std::vector<uint16_t> Ids() {
    std::vector<uint16_t> v;
    for (const SentMessage& m : Sends()) v.push_back(m.id);
    return v;
  }
  // A change result body: to (node, port) {channel, w1, w2, w3, flag}.
  static Bytes Result(uint8_t node, uint8_t port, uint16_t channel, uint32_t w1, uint32_t w2, uint32_t w3,
                      uint8_t flag = 1) {
    Bytes b = Body(32, node, port);
    Put16(&b, 4, channel);
    Put32(&b, 8, w1);
    Put32(&b, 12, w2);
    Put32(&b, 16, w3);
    b[20] = flag;
    return b;
  }
  static Bytes Template(uint32_t size, uint8_t node, uint8_t port) {
    Bytes b(size - 8, 0);
    b[0] = node;
    b[1] = port;
    return b;
  }
  // The stored selection item (item 64 is one byte); 0xFFFF when not stored.
  static uint16_t Stored(uint16_t item) {
    uint16_t v = 0xFFFF;
    OnPers([&] {
      uint8_t b = 0;
      if (item == CALL_NV_LIST_FLAG) {
        if (nv_Read(item, &b, 1)) v = b;
      } else if (!nv_Read(item, &v, 2)) {
        v = 0xFFFF;
      }
    });
    return v;
  }
  static uint32_t Top() {
    uint32_t type = 0;
    OnPers([&type] { type = call_GetTopActivityType(); }, 20);
    return type;
  }
  static uint64_t TrunkedSuid() {
    uint64_t v = 0;
    OnPers([&v] { v = cfg_GetNetworkOwnSuid(2); });
    return v;
  }
};

// Every message the record builds, byte for byte (bodies from byte 8).
TEST_F(SelectionTest, GoldenBytes) {
  OnPers([] {
    call_SendChangeResult(5, 1, 0x0102, 1, 2, 3, 1);
    call_SendAddressResult(5, 1, 4, 0x0203);
    call_SendAlternateList(0x0304, 4, 2);
  });
  Bytes address = Body(204, 5, 1);
  Put32(&address, 4, 4);
  Put16(&address, 192, 0x0203);
  Bytes alternate = Template(28, 4, 2);
  Put16(&alternate, 4, 0x0304);
  EXPECT_EQ(Of(0x1CAA), std::vector<Bytes>{Result(5, 1, 0x0102, 1, 2, 3)});
  EXPECT_EQ(Of(0x1CAE), std::vector<Bytes>{address});
  EXPECT_EQ(Of(0x2C1D), std::vector<Bytes>{alternate});
  EXPECT_EQ(Sent(0x1CAA), Of(0x1CAA)) << "heard by the PERS task as built";

  // Trunked selection granted (0x2C16), address selected (0x184B to the CP
  // task, 0x2C18), held address (0x2C19), lost (0x1CAE, 0x2C1A), channel
  // reported (0x2C1C then 0x2C1B), superseded (0x2C17 and the result).
  Sends().clear();
  OnPers([] {
    Sel().pendingList = 2;
    Sel().currentChannel = 0;
    Sel().selectedAddress = 7;
    TrunkSessionOps.granted(1, 5, 1);
    call_OnEvent0C1C(1);
    call_OnHeldAddress(kTrunkedEntry, 0x01020304, 6, 9);
    call_OnEvent0C21();
    call_OnChannelReported(1);
    TrunkSessionOps.superseded(1, 5, 1, 9, 2);
  });
  Bytes t2C16 = Template(20, 5, 1);
  Put16(&t2C16, 4, 2);
  Put16(&t2C16, 6, 0);
  Put16(&t2C16, 8, 7);
  Bytes t184B(12, 0);
  Put32(&t184B, 0, 5);
  Put32(&t184B, 4, 1);
  Put16(&t184B, 8, 1);
  Bytes t2C18 = Template(16, 5, 1);
  Put16(&t2C18, 4, 2);
  Put16(&t2C18, 6, 1);
  Bytes t2C19 = Template(28, 4, 2);
  Put16(&t2C19, 4, kTrunkedEntry);
  Put32(&t2C19, 8, 0x01020304);
  Put32(&t2C19, 12, 6);
  t2C19[16] = 9;
  Bytes lost = Body(204, 5, 1);
  Bytes t2C1C = Template(16, 4, 2);
  Put16(&t2C1C, 4, 1);
  Bytes t2C17 = Template(16, 5, 1);
  Put16(&t2C17, 4, 2);
  EXPECT_EQ(Ids(), (std::vector<uint16_t>{0x2C16, 0x184B, 0x2C18, 0x2C19, 0x1CAE, 0x2C1A, 0x2C1C, 0x2C1B, 0x2C17,
                                         0x1CAA}));
  EXPECT_EQ(Of(0x2C16), std::vector<Bytes>{t2C16});
  EXPECT_EQ(Of(0x184B), std::vector<Bytes>{t184B});
  EXPECT_EQ(Sends()[1].task, TASK_CP);
  EXPECT_EQ(Of(0x2C18), std::vector<Bytes>{t2C18});
  EXPECT_EQ(Of(0x2C19), std::vector<Bytes>{t2C19});
  EXPECT_EQ(Of(0x1CAE), std::vector<Bytes>{lost});
  EXPECT_EQ(Of(0x2C1A), std::vector<Bytes>{Template(12, 4, 2)});
  EXPECT_EQ(Of(0x2C1C), std::vector<Bytes>{t2C1C});
  EXPECT_EQ(Of(0x2C1B), std::vector<Bytes>{t2C1C});
  EXPECT_EQ(Of(0x2C17), std::vector<Bytes>{t2C17});
  EXPECT_EQ(Of(0x1CAA), std::vector<Bytes>{Result(5, 1, 2, 0, 0, 0, 1)}) << "superseded by port 2: flag set";
}

// A change of the current channel tells the control heads the entry's
// information (0x1C7F): its id, name and number within the zone; the same
// channel again tells nothing.
TEST_F(SelectionTest, ChannelChangeSendsTheEntrysInformation) {
  std::string name;
  uint32_t number = 0;
  OnPers([&] {
    Sel().currentChannel = 0;
    Bodies().clear();
    call_SetCurrentChannel(1);
    call_SetCurrentChannel(1);
    char text[64] = {};
    uint8_t length = 0;
    cfg_GetEntryAliasText(1, text, 46, &length);
    name = text;
    number = db_ReadField(nullptr, 0x10704, 1, 0, 32, 0, 0) & 0xFFFF;
  });
  const auto sent = Sent(0x1C7F);
  ASSERT_EQ(sent.size(), 1u);
  Bytes want = Body(112, N(), P());
  Put16(&want, 4, 1);
  want[8] = static_cast<uint8_t>(name.size());
  std::memcpy(&want[9], name.data(), name.size());
  Put32(&want, 56, number);
  EXPECT_EQ(sent[0], want);
}

// The tracked network follows the selection: a new selection starting
// (its entry recorded) stops it counting, the channel applied takes its
// network again; a channel the record ignores (none, no network) leaves it.
TEST_F(SelectionTest, TrackedNetworkFollowsTheAppliedChannel) {
  struct Step {
    const char* what;
    void (*act)();
    bool valid;
    uint16_t entry;  // whose network is tracked when valid
  };
  const Step steps[] = {
      {"channel 1 applied", [] { call_SetCurrentChannel(1); }, true, 1},
      {"a new selection starts", [] { call_SetSelectedAddressIndex(kTrunkedEntry); }, false, 0},
      {"no channel applies nothing", [] { call_SetCurrentChannel(0xFFFF); }, false, 0},
      {"the trunked entry applied", [] { call_SetCurrentChannel(kTrunkedEntry); }, true, kTrunkedEntry},
      {"the same channel again", [] { call_SetCurrentChannel(kTrunkedEntry); }, true, kTrunkedEntry},
  };
  OnPers([] {
    call_NetworkTrackingReset();
    Sel().currentChannel = 0;
  });
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    bool valid = false;
    uint16_t network = 0xFFFF;
    uint16_t want = 0;
    OnPers([&] {
      st.act();
      valid = call_GetTrackedNetwork(&network);
      want = st.valid ? cfg_GetEntryNetwork(st.entry) : 0;
    });
    EXPECT_EQ(valid, st.valid);
    EXPECT_EQ(network, want);
  }
}

// While PERS is not ready 0x2C16 and 0x2C19 wait for the first activation
// (which then also sends 0x2C1D from (4, 2)); 0x2C17, 0x2C1A and the lost
// address's result are dropped.
TEST_F(SelectionTest, ReadinessGating) {
  OnPers([] { pers_RequestServicesTestReset(); });  // the request services not ready yet
  OnPers([] {
    Sel().pendingList = 0;
    TrunkSessionOps.granted(1, 5, 1);
    call_OnHeldAddress(kTrunkedEntry, 0, 6, 0);
    TrunkSessionOps.superseded(1, 5, 1, 5, 1);
    call_OnEvent0C21();
  });
  EXPECT_EQ(Ids(), std::vector<uint16_t>{0x1CAA}) << "only the superseded result";
  EXPECT_EQ(Sel().pending2C16, 0) << "cleared by the supersession";
  EXPECT_EQ(Sel().pending2C19, 0) << "cleared by the lost address";
  Sends().clear();
  OnPers([] {
    TrunkSessionOps.granted(1, 5, 1);
    call_OnHeldAddress(kTrunkedEntry, 0, 6, 0);
  });
  EXPECT_EQ(Ids(), std::vector<uint16_t>{});
  OnPers([] { pers_SetRequestServicesReady(); });
  OnPers([] {
    call_OnFirstActivation();
    call_OnFirstActivation();
  });
  EXPECT_EQ(Ids(), (std::vector<uint16_t>{0x2C16, 0x2C19, 0x2C1D})) << "once";
  EXPECT_EQ(Of(0x2C1D)[0][0], 4);
  EXPECT_EQ(Of(0x2C1D)[0][1], 2);
}

// Loading a list and the acceptance of a member by list kind, mode, member
// state, the member's network and identity; the usability of the list.
TEST_F(SelectionTest, UsabilityAndLoading) {
  enum Net { kSame, kOtherSameSuid, kOtherSuid };
  struct Case {
    const char* name;
    uint16_t list;
    uint16_t member;
    Net net;
    bool acceptable;
    uint32_t memberState;
    uint32_t log;
    bool usable;
  };
  const Case cases[] = {
      {"mode 0, plain member", 0, 0, kSame, true, 0, 0, false},
      {"mode 0 with trunked members", 8, 0, kSame, true, 2, CALL_LOG_MODE0_TRUNKED, true},
      {"mode 1, plain member", 1, 0, kSame, true, 0, 0, false},
      {"mode 1, trunked member", 1, kTrunkedEntry, kSame, false, 0, 0, false},
      {"mode 1 with trunked members, plain member", 9, 0, kSame, true, 2, CALL_LOG_MODE1_TRUNKED, true},
      {"mode 2 without trunked members, trunked member", 2, kTrunkedEntry, kSame, false, 0, 0, false},
      {"mode 2 without trunked members, plain member", 2, 1, kSame, true, 0, 0, false},
      {"mode 3 without trunked members, trunked member", 3, kTrunkedEntry, kSame, true, 0, 0, true},
      {"mode 2, trunked member on the list's network", 10, kTrunkedEntry, kSame, true, 2, 0, true},
      {"mode 2, trunked member elsewhere, same identity", 10, kTrunkedEntry, kOtherSameSuid, true, 2, 0, true},
      {"mode 2, trunked member elsewhere, other identity", 10, kTrunkedEntry, kOtherSuid, false, 2, 0, true},
      {"mode 3, trunked member elsewhere, other identity", 11, kTrunkedEntry, kOtherSuid, false, 2, 0, true},
      {"mode 2 with trunked and other members, plain member", 10, 0, kSame, true, 2, 0, true},
      {"mode 2, only trunked members, plain member: the scan's test", 6, 0, kSame, false, 1, 0, true},
      {"mode 0, only trunked members", 4, 0, kSame, true, 1, CALL_LOG_MODE0_TRUNKED, true},
      {"a trunked list", 12, kTrunkedEntry, kSame, true, 0, 0, false},
  };
  const uint64_t suid = TrunkedSuid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { call_SelectionTestReset(); });
    OnPers([&c] { (void)call_LoadSelectionList(c.list, 0xFFFF); });
    EXPECT_EQ(Sel().loadedList, c.list);
    EXPECT_EQ(Sel().memberState, c.memberState);
    EXPECT_EQ(Sel().loadedMember, c.memberState != 0 ? kTrunkedEntry : 0xFFFF);
    if (c.net != kSame) {
      Sel().memberNetwork = 1;
      Sel().memberSuid = c.net == kOtherSameSuid ? suid : suid + 1;
    }
    tk::ClearLogs();
    bool acceptable = !c.acceptable;
    bool usable = !c.usable;
    OnPers([&] {
      acceptable = call_LoadSelectionList(c.list, c.member);
      usable = call_IsChannelUsable(c.list);
    });
    EXPECT_EQ(acceptable, c.acceptable);
    EXPECT_EQ(usable, c.usable);
    EXPECT_EQ(Sel().memberIsTrunked, c.member == kTrunkedEntry && c.list != 12 ? 1 : 0);
    if (c.log != 0) {
      EXPECT_TRUE(tk::Logged(c.log));
    }
  }
  // Mode 3 takes the identity of an accepted trunked member.
  OnPers([] { call_SelectionTestReset(); });
  OnPers([] { (void)call_LoadSelectionList(3, kTrunkedEntry); });
  EXPECT_EQ(Sel().memberSuid, suid);
  // The cached test: a list with a trunked member, a trunked list (kind
  // set), and 0xFFFF clearing the cache.
  std::vector<bool> cached;
  OnPers([&cached] {
    cached = {call_IsListUsableCached(8), call_IsListUsableCached(8), call_IsListUsableCached(12),
              call_IsListUsableCached(0), call_IsListUsableCached(99)};
  });
  EXPECT_EQ(cached, (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(Sel().usableChannel, 0);
  OnPers([] { (void)call_IsListUsableCached(0xFFFF); });
  EXPECT_EQ(Sel().usableChannel, 0xFFFF);
  EXPECT_EQ(Sel().usableFlag, 0);
}

// A change request from (7, 3) runs as an activity of type 45: each failure
// answers the change result with the flag set and closes the activity; a
// trunked selection opened answers (list, 1, 0, 0) and leaves it to the
// grant to close.
TEST_F(SelectionTest, ChangeResultsAndClose) {
  struct Case {
    const char* name;
    uint16_t list;
    uint16_t address;
    std::function<void()> arrange;
    Bytes result;
    bool closed;
  };
  const Case cases[] = {
      {"rechange blocked (12)", 0, 0, [] { Sel().rechangeBlocked = 1; }, Result(7, 3, 0, 1, 1, 12), true},
      {"too few members (11)", 13, 0, nullptr, Result(7, 3, 0, 1, 1, 11), true},
      {"a change in progress (8)", 0, 0, [] { Sel().selectHandle = 2; }, Result(7, 3, 0, 1, 1, 8), true},
      {"a list the codeplug lacks (8)", 40, 0, nullptr, Result(7, 3, 0, 1, 1, 8), true},
      {"not acceptable (10)", 1, kTrunkedEntry, nullptr, Result(7, 3, 0, 1, 1, 10), true},
      {"not acceptable while calls are blocked (2)", 1, kTrunkedEntry, [] { pers_RequestSuspendTestSet(true); },
       Result(7, 3, 0, 1, 1, 2), true},
      {"opened", 0, 0, nullptr, Result(7, 3, 0, 1, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] {
      call_ActivityStackTestReset();
      call_RequestsTestReset();
      call_SelectionTestReset();
    });
    pers_RequestSuspendTestSet(false);
    Sel().lastSelectedEntry = c.address;
    if (c.arrange) c.arrange();
    Sends().clear();
    OnPers([&c] { call_SubmitChangeDefault(7, 3, c.list, nullptr, 0); }, 30);
    EXPECT_EQ(Of(0x1CAA), std::vector<Bytes>{c.result});
    EXPECT_EQ(Top(), c.closed ? 0u : CALL_TYPE_CHANNEL_CHANGE);
    if (!c.closed) {
      EXPECT_EQ(Sel().pendingList, c.list);
      EXPECT_NE(Sel().selectHandle, CALL_NO_SESSION);
    }
  }
  pers_RequestSuspendTestSet(false);
  // The channel hold (type 46) changes to the last selected entry; none
  // answers "no address" (0, 0, 1, 5) and closes.
  OnPers([] {
    call_ActivityStackTestReset();
    call_SelectionTestReset();
  });
  Sends().clear();
  OnPers([] { call_PushChannelHold(7, 3); }, 30);
  EXPECT_EQ(Of(0x1CAA), std::vector<Bytes>{Result(7, 3, 0, 0, 1, 5)});
  EXPECT_EQ(Top(), 0u);
  // PERS message 0x2821 naming a list the codeplug lacks: refused at once.
  Sends().clear();
  OnPers([] { call_OnMsg2821(40, 6, 1); }, 30);
  EXPECT_EQ(Of(0x1CAA), std::vector<Bytes>{Result(6, 1, 0, 1, 1, 8)});
  EXPECT_EQ(Top(), 0u);
}

// The zone list request 0x1CA9 as its senders lay it out (requester 7, 3;
// record u16 at 12, kind u32 at 16) reaches the change of that record: kind
// 1 (the channel requests') changes the default, kind 2 (the head's) the
// list; both answer the change result for list 13's too few members.
TEST_F(SelectionTest, ZoneListRequestTakenAsItsSendersLayItOut) {
  for (uint8_t kind : {1, 2}) {
    SCOPED_TRACE(kind);
    OnPers([] {
      call_ActivityStackTestReset();
      call_RequestsTestReset();
      call_SelectionTestReset();
    });
    pers_RequestSuspendTestSet(false);
    Sends().clear();
    alignas(8) uint8_t m[20] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 3, 1, 0, 0, 13, 0, 0, 0, 0, 0, kind};
    *reinterpret_cast<TaskMessage*>(m) = {20, 0x1CA9, 0x7E};
    OnPers([&m] { call_OnMsg1CA9(reinterpret_cast<TaskMessage*>(m)); }, 30);
    EXPECT_EQ(Of(0x1CAA), std::vector<Bytes>{Result(7, 3, 0, 1, 1, 11)});
    EXPECT_FALSE(tk::Logged(MSG_LOG_CA9_OP)) << "the kind is read where the senders put it";
  }
}

// A zone chosen from a list is taken only while a call holds the selection
// with a change waiting.
TEST_F(SelectionTest, ZoneChangeTakenByAHeldCallWithAChangeWaiting) {
  struct Case {
    uint8_t held;
    uint16_t pending;
    uint32_t want;
  };
  for (const Case c : {Case{0, 0xFFFF, 0}, Case{1, 0xFFFF, 0}, Case{0, 3, 0}, Case{1, 3, 1}}) {
    static uint32_t got;
    OnPers([c] {
      Sel().held = c.held;
      Sel().pendingChannel = c.pending;
      got = call_SessionZoneChange(5, 1, 2);
    });
    EXPECT_EQ(got, c.want) << int(c.held) << " " << c.pending;
    EXPECT_EQ(Sel().pendingChannel, c.pending) << "the waiting change stays";
  }
}

// The trunked selection session's operations.
TEST_F(SelectionTest, GrantedAndSuperseded) {
  L().clear();
  OnPers([] {
    (void)call_LoadSelectionList(2, 0xFFFF);
    Sel().pendingList = 2;
    Sel().currentChannel = 1;
    Sel().pendingChannel = 3;
    Sel().lastSelectedEntry = 0;
    TrunkSessionOps.granted(1, 5, 1);
  });
  EXPECT_EQ(Sel().trunkedActive, 1);
  EXPECT_EQ(Sel().trunkList, 2);
  EXPECT_EQ(Sel().trunkHandle, 1u);
  EXPECT_EQ(Sel().reqNode, 5u);
  EXPECT_EQ(Sel().selectHandle, CALL_NO_SESSION);
  OnPers([] { (void)call_GetSelectionHandle(); });
  L().clear();
  EXPECT_EQ(Stored(CALL_NV_LIST_FLAG), 1u);
  EXPECT_EQ(Stored(CALL_NV_LIST), 2u);
  EXPECT_EQ(Stored(CALL_NV_ADDRESS), 0u) << "mode-2 list: the address saved";
  EXPECT_EQ(pers_CallHooksTestView().address, 1u) << "the address told to PERS";
  // Superseded by port 1: the result without the flag, item 64 cleared, the
  // waiting change re-posted (list 3 with the last selected entry).
  Sends().clear();
  OnPers([] { TrunkSessionOps.superseded(1, 5, 1, 5, 1); }, 30);
  EXPECT_EQ(Sel().trunkedActive, 0);
  EXPECT_EQ(Sel().pendingChannel, 0xFFFF);
  EXPECT_EQ(Stored(CALL_NV_LIST_FLAG), 0u);
  EXPECT_EQ(Of(0x1CAA), (std::vector<Bytes>{Result(5, 1, 2, 0, 0, 0, 0), Result(5, 1, 3, 1, 0, 0)}))
      << "then the re-posted change opened list 3";
  // A suspension and a resumption with the refresh mark.
  OnPers([] {
    TrunkSessionOps.suspended(2, 5, 1);
    call_MarkRefresh();
  });
  EXPECT_EQ(Sel().refreshPending, 1);
  OnPers([] { TrunkSessionOps.resumed(2, 5, 5); });
  EXPECT_EQ(Sel().trunkSuspended, 0);
  EXPECT_EQ(Sel().refreshPending, 0);
}

// The CP task's held-address reports: one announcement per address, the
// address grant for kind 0, and the lost address.
TEST_F(SelectionTest, HeldAddressReports) {
  OnPers([] {
    call_OnEvent0C20(kTrunkedEntry, 1, 0, 0, 1);
    call_OnEvent0C20(kTrunkedEntry, 1, 0, 0, 1);
  });
  EXPECT_EQ(Of(0x2C19).size(), 1u) << "announced once";
  EXPECT_EQ(Sel().held, 1);
  EXPECT_EQ(call_SessionObjectsTestView().address, 2u) << "the session objects were told the address";
  OnPers([] { call_OnEvent0C20(0, 1, 6, 0, 1); });
  EXPECT_EQ(Of(0x2C19).size(), 2u) << "another address";
  EXPECT_EQ(Sel().heldKind, 6u);
  // Lost: cleared, announced again next time.
  OnPers([] { call_OnEvent0C21(); });
  EXPECT_EQ(Sel().held, 0);
  EXPECT_EQ(Sel().heldAnnounced, 0);
  OnPers([] { call_OnEvent0C20(0, 1, 6, 0, 1); });
  EXPECT_EQ(Of(0x2C19).size(), 3u);
}

// 0x0C21 during trunked service: the session objects hear there is no
// address (a refresh finds no pending one: no call session runs); the
// trunking context is told the selected address (modes 1-3) or the current
// channel (a plain list in mode 0), unless both addresses are trunked
// entries of a usable list.
TEST_F(SelectionTest, AddressLost) {
  struct Case {
    const char* name;
    uint16_t list;
    uint16_t held;
    uint16_t selected;
    uint16_t objects;  // the address the session objects hold after
    uint16_t context;  // the entry the channel context loads (0x55: none)
  };
  const Case cases[] = {
      {"mode 2, usable, both trunked: kept", 10, kTrunkedEntry, kTrunkedEntry, 0xFFFF, 0x55},
      {"mode 2, a plain selected address", 10, kTrunkedEntry, 1, 0xFFFF, 1},
      {"mode 0, not usable: refreshed, the current channel", 0, kTrunkedEntry, 1, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&c] {
      call_SelectionTestReset();
      (void)call_LoadSelectionList(c.list, 0xFFFF);
      Sel().trunkedActive = 1;
      Sel().trunkList = c.list;
      Sel().held = 1;
      Sel().heldAddress = c.held;
      Sel().selectedAddress = c.selected;
      Sel().currentChannel = 0;
      trk_ChannelContextTestReset();
      trk_ChannelContextTestEdit()->channelIndex = 0x55;
    });
    OnPers([] { call_ObjectsTellAddress(9); });
    OnPers([] { call_OnEvent0C21(); });
    EXPECT_EQ(call_SessionObjectsTestView().address, c.objects);
    EXPECT_EQ(trk_ChannelContextGet().channelIndex, c.context);
    EXPECT_EQ(Sel().held, 0);
  }
}

// The direct trunked change by list mode: mode 1 sends 0x1825 (or 0x1826
// for a member whose address gives one list entry; refused otherwise),
// mode 3 asks the network scan for an acceptable member, mode 2 without a
// zone list changes the talkgroup; a busy channel of another identity
// re-posts the change to this radio.
TEST_F(SelectionTest, DirectTrunkedChange) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint8_t member;
    uint16_t address;
    bool acted;
    std::vector<uint16_t> ids;
    Strings log;
  };
  const Case cases[] = {
      {"mode 1", 1, 0, 0, true, {0x1825}, {}},
      {"mode 1, member with one entry", 1, 1, 0, true, {0x1826}, {}},
      {"mode 1, member without one", 1, 1, 30, false, {}, {}},
      {"mode 3", 3, 0, 0, true, {}, {"pers_NetScanSelectMember 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&c] {
      call_SelectionTestReset();
      (void)call_LoadSelectionList(c.mode == 3 ? 3 : 1, 0xFFFF);
    });
    Sends().clear();
    L().clear();
    tk::ClearLogs();
    bool acted = !c.acted;
    OnPers([&] { acted = call_DirectTrunkedChange(5, 1, 1, c.member, c.address); });
    EXPECT_EQ(acted, c.acted);
    EXPECT_EQ(Ids(), c.ids);
    EXPECT_EQ(Take(), c.log);
    EXPECT_EQ(tk::Logged(CALL_LOG_DIRECT_NO_ENTRY), !c.acted);
  }
  // The bytes of both (mode 1, channel 1, the member's address 0).
  Sends().clear();
  OnPers([] {
    call_SelectionTestReset();
    (void)call_LoadSelectionList(1, 0xFFFF);
    (void)call_DirectTrunkedChange(5, 1, 1, 0, 0);
    (void)call_DirectTrunkedChange(5, 1, 1, 1, 0);
  });
  Bytes b1825(8, 0);
  Put16(&b1825, 0, 1);
  Bytes b1826(8, 0);
  Put16(&b1826, 4, 1);
  EXPECT_EQ(Of(0x1825), std::vector<Bytes>{b1825});
  EXPECT_EQ(Of(0x1826), std::vector<Bytes>{b1826});
  EXPECT_EQ(Sends()[0].task, TASK_CP);
  // A busy channel (trunked service on a usable list) whose identity differs:
  // re-posted from this radio with rechange, nothing sent.
  OnPers([] {
    call_SelectionTestReset();
    (void)call_LoadSelectionList(0, 0xFFFF);
    Sel().trunkedActive = 1;
    Sel().trunkList = 8;
    Sel().memberSuid = 99;
  });
  Sends().clear();
  bool acted = true;
  OnPers([&acted] { acted = call_DirectTrunkedChange(5, 1, kTrunkedEntry, 0, 0); }, 30);
  EXPECT_FALSE(acted);
  EXPECT_EQ(Ids(), std::vector<uint16_t>{});
  EXPECT_EQ(Sel().pendingChannel, 8) << "the re-posted change ran: a talkgroup change to list 8";
  EXPECT_EQ(Sel().busy, 1);
  // Mode 2, the channel in no zone list: the trunked talkgroup change.
  OnPers([] {
    call_SelectionTestReset();
    (void)call_LoadSelectionList(2, 0xFFFF);
    call_RequestsTestReset();
  });
  OnPers([&acted] { acted = call_DirectTrunkedChange(5, 1, 0, 0, 0); });
  EXPECT_TRUE(acted);
  EXPECT_EQ(Sel().busy, 1);
}
