// Channel and zone requests over a small codeplug: which request a zone and
// number turn into (channel 0x2800 or zone list 0x1CA9), the remembered
// position, the zone list refusal, the search by number across zones, the
// table 0x1DA narrowing and the 0x1C80 refusals.
#include <gtest/gtest.h>

#include <optional>

#include "calls/slots/channel_requests.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "cp/network/zone_memory.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_gate.h"
#include "tests/calls/calls_fixture.h"

namespace channel_requests_test {

constexpr uint8_t kReqNode = 4;
constexpr uint8_t kReqPort = 2;
constexpr uint16_t kList = 0x8000;  // position table entry bit: a zone-list record

// What one request produced: the id sent (0 none) and its entry or record.
struct Outcome {
  uint16_t id;
  uint32_t value;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& s) { return os << std::hex << s.id << " " << s.value; }

constexpr Outcome kNothing = {0, 0};
constexpr Outcome ChannelEntry(uint32_t entry) { return {0x2800, entry}; }
constexpr Outcome ZoneList(uint32_t record) { return {0x1CA9, record}; }
constexpr Outcome Refused(uint32_t mapped) { return {0x1C80, mapped}; }

class ChannelRequestsTest : public CallsTest {
 protected:
  // Two zones, the position table in use. Zone-channel entries 0 (zone 1,
  // number 1), 1 (zone 1, 2), 2 (zone 2, 3). Zone lists 0 (zone 1, number
  // 1), 1 (zone 1, 5: 0x11002 = 0, 0x11006 = 2, refused), 2 (zone 2, 7:
  // 0x11002 = 1, 0x11006 = 2, requested). Table 0x1DA (kind, zone, key ->
  // number): (0, 1, 1 -> 1), (0, 1, 2 -> 0xFFFF), (0, 2, 1 -> 3).
  void SetUp() override {
    CallsTest::SetUp();
    Rows rows = {{{0x12628, 0}, 1}, {{0x10700, 2}, 2}};
    const uint32_t lists[3][4] = {{1, 1, 0, 0}, {1, 5, 0, 2}, {2, 7, 1, 2}};  // zone, number, 0x11002, 0x11006
    for (uint16_t l = 0; l < 3; ++l) {
      rows[{0x11021, l}] = lists[l][0];
      rows[{0x11020, l}] = lists[l][1];
      rows[{0x11002, l}] = lists[l][2];
      rows[{0x11006, l}] = lists[l][3];
    }
    const uint32_t table1da[3][4] = {{0, 1, 1, 1}, {0, 1, 2, 0xFFFF}, {0, 2, 1, 3}};  // kind, zone, key, number
    for (uint16_t r = 0; r < 3; ++r) {
      rows[{0x1DA00, r}] = table1da[r][0];
      rows[{0x1DA03, r}] = table1da[r][1];
      rows[{0x1DA01, r}] = table1da[r][2];
      rows[{0x1DA02, r}] = table1da[r][3];
    }
    Plug(rows, {}, {{8, 2}, {16, 3}, {0xDA, 3}});
    cp_ZoneMemoryTestReset();
    OnPers([] {
      call_ChannelRequestsTestReset();
      cp_ZoneMemoryActivate(0, 1);
      pers_RequestGateInit(&call_RequestGatePolicy);
    });
    Bodies().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
    CallsTest::TearDown();
  }
  static void Remember(uint16_t zone, uint16_t value) {
    OnPers([=] { pos_TableSet(static_cast<uint16_t>(zone - 1), value); });
  }
  // The one request the PERS task heard, checked against the requester.
  static Outcome HeardRequest() {
    std::vector<Outcome> out;
    for (const auto& [id, b] : Bodies()) {
      if (id != 0x2800 && id != 0x1CA9 && id != 0x1C80) continue;
      EXPECT_EQ(b[0], kReqNode);
      EXPECT_EQ(b[1], kReqPort);
      if (id == 0x2800) out.push_back({id, sys_GetBe32(b.data() + 4)});
      if (id == 0x1CA9) out.push_back({id, sys_GetBe16(b.data() + 4)});
      if (id == 0x1C80) {
        EXPECT_EQ(b[8], 99);
        EXPECT_EQ(sys_GetBe32(b.data() + 12), 1u);
        out.push_back({id, sys_GetBe32(b.data() + 4)});
      }
    }
    Bodies().clear();
    EXPECT_LE(out.size(), 1u);
    return out.empty() ? kNothing : out[0];
  }
  // 0x1C7E of a type with its two values, as the hub hands it over.
  static void Send1C7E(uint32_t type, uint16_t first, uint16_t second, uint16_t shown, uint16_t size = 20) {
    OnPers([=] {
      alignas(8) uint8_t m[20] = {};
      *reinterpret_cast<TaskMessage*>(m) = {size, 0x1C7E, MSG_KIND_PLAIN};
      m[8] = kReqNode;
      m[9] = kReqPort;
      sys_PutBe32(m + 12, type);
      sys_PutBe16(m + 16, first);
      sys_PutBe16(m + 18, second);
      if (type == 0) call_RequestByNumber(reinterpret_cast<TaskMessage*>(m), shown);
      if (type == 2) call_OnTable1DARequest(reinterpret_cast<TaskMessage*>(m), shown);
    });
  }
};

TEST_F(ChannelRequestsTest, MessageBytes) {
  OnPers([] {
    call_PostChannelRequest(0x01020304, kReqNode, kReqPort, 1, 0x0506, 0);
    call_PostZoneListRequest(0x0A0B, kReqNode, kReqPort);
  });
  Bytes channel = {kReqNode, kReqPort, 0, 0, 1, 2, 3, 4, 0, 1, 5, 6};
  EXPECT_EQ(Sent(0x2800), std::vector<Bytes>{channel});
  Bytes list = Body(20, kReqNode, kReqPort);
  Put16(&list, 4, 0x0A0B);
  Put32(&list, 8, 1);
  EXPECT_EQ(Sent(0x1CA9), std::vector<Bytes>{list});
}

TEST_F(ChannelRequestsTest, RequestByPosition) {
  struct Case {
    const char* what;
    uint16_t zone, number;
    bool byPosition;
    std::optional<uint16_t> remembered;  // the zone's position table entry
    bool sent;
    Outcome want;
  };
  const Case cases[] = {
      {"a channel", 1, 2, false, {}, true, ChannelEntry(1)},
      {"channel and list: the channel wins", 1, 1, false, {}, true, ChannelEntry(0)},
      {"list with 0x11002 = 0, 0x11006 = 2: refused", 1, 5, false, {}, false, kNothing},
      {"list with 0x11002 = 1: requested", 2, 7, false, {}, true, ZoneList(2)},
      {"neither", 2, 9, false, {}, false, kNothing},
      {"remembered list skips the number, which names a channel", 1, 2, true, kList | 2, true, ZoneList(2)},
      {"remembered refused list", 1, 2, true, kList | 1, false, kNothing},
      {"remembered channel", 2, 9, true, 1, true, ChannelEntry(1)},
      {"nothing remembered: by number", 2, 3, true, {}, true, ChannelEntry(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remember(1, CP_ZONE_MEMORY_EMPTY);  // the table lives on in the store
    Remember(2, CP_ZONE_MEMORY_EMPTY);
    if (c.remembered) Remember(c.zone, *c.remembered);
    tk::ClearLogs();
    bool sent = !c.sent;
    OnPers([&] { sent = call_RequestZoneItem(c.zone, c.number, c.byPosition, kReqNode, kReqPort); });
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(HeardRequest(), c.want);
    EXPECT_EQ(tk::Logged(CALL_LOG_ZONE_BOTH), c.zone == 1 && c.number == 1 && !c.byPosition);
  }
}

TEST_F(ChannelRequestsTest, RequestByNumberAnswersWhatNamesNothing) {
  struct Case {
    const char* what;
    uint16_t number, second, shown;
    Outcome want;
  };
  const Case cases[] = {
      {"the shown zone", 2, 0, 1, ChannelEntry(1)},
      {"the shown zone has no such number", 3, 0, 1, Refused(1)},
      {"the shown zone's list is refused", 5, 0, 1, Refused(1)},
      {"a channel number in another zone", 3, 1, 1, ChannelEntry(2)},
      {"a list number in another zone", 7, 1, 1, ZoneList(2)},
      {"a number no zone has", 9, 1, 1, Refused(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send1C7E(0, c.number, c.second, c.shown);
    EXPECT_EQ(HeardRequest(), c.want);
  }
  // A message cut before its second value is logged and dropped.
  Send1C7E(0, 9, 1, 1, 18);
  EXPECT_EQ(HeardRequest(), kNothing);
  EXPECT_TRUE(tk::Logged(PERS_LOG_SHORT_MESSAGE));
}

TEST_F(ChannelRequestsTest, Table1DARequests) {
  struct Case {
    const char* what;
    uint16_t key, zone;
    Outcome want;
  };
  // The zone the user interface shows is 1.
  const Case cases[] = {
      {"key in the shown zone", 1, 0, ChannelEntry(0)},
      {"key in another zone, by position", 1, 2, ChannelEntry(2)},
      {"number 0xFFFF", 2, 0, Refused(1)},
      {"key without a record", 3, 0, Refused(1)},
      {"zone without the key", 2, 2, Refused(1)},
      {"no key, no zone", 0, 0, kNothing},
      {"no key, the shown zone", 0, 1, kNothing},
      {"no key, another zone: key 1 by position", 0, 2, ChannelEntry(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send1C7E(2, c.key, c.zone, 1);
    EXPECT_EQ(HeardRequest(), c.want);
  }
  // The remembered zone position wins in the by-position request.
  Remember(2, 1);
  Send1C7E(2, 1, 2, 1);
  EXPECT_EQ(HeardRequest(), ChannelEntry(1));
}

TEST_F(ChannelRequestsTest, RepeatUsesTheLastKeyEvenWhenItWasZero) {
  bool repeated = true;
  OnPers([&] { repeated = call_RepeatTable1DARequest(kReqNode, kReqPort, 2); });
  EXPECT_FALSE(repeated) << "no key yet";
  Send1C7E(2, 1, 0, 1);
  EXPECT_EQ(HeardRequest(), ChannelEntry(0));
  OnPers([&] { repeated = call_RepeatTable1DARequest(kReqNode, kReqPort, 2); });
  EXPECT_TRUE(repeated);
  EXPECT_EQ(HeardRequest(), ChannelEntry(2));
  // Key 0 in the shown zone does nothing but is remembered.
  Send1C7E(2, 0, 1, 1);
  EXPECT_EQ(HeardRequest(), kNothing);
  OnPers([&] { repeated = call_RepeatTable1DARequest(kReqNode, kReqPort, 2); });
  EXPECT_FALSE(repeated);
  EXPECT_EQ(HeardRequest(), kNothing);
}

TEST_F(ChannelRequestsTest, Table1DARefusedWhileARequestSlotIsActive) {
  OnPers([] { (void)pers_AllocRequestSlot(7, nullptr); });
  Send1C7E(2, 1, 0, 1);
  EXPECT_EQ(HeardRequest(), Refused(2)) << "kind 13, mapped";
}

}  // namespace channel_requests_test
