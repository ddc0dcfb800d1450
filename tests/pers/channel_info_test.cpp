// The channel information replies against the factory codeplug with rows
// replaced, the copy of 0x1C00-class messages to the MMI engine, the radio
// status report on the virtual clock, and the id routing of the UILOW task.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "drivers/structured_log.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_routing.h"
#include "pers/services/pers_channel_info.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_fixture.h"
#include "tests/cp/network_fixture.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "messages/pers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A hub request from (5, 3): head, address, then the u16/u32 fields.
struct InfoReq {
  alignas(8) uint8_t b[32] = {};
  explicit InfoReq(uint16_t id, uint16_t size = 32, uint8_t node = 5) {
    *reinterpret_cast<TaskMessage*>(b) = {size, id, 0};
    b[8] = node;
    b[9] = 3;
  }
  InfoReq& U8(uint32_t at, uint8_t v) {
    b[at] = v;
    return *this;
  }
  InfoReq& U16(uint32_t at, uint16_t v) {
    sys_PutBe16(b + at, v);
    return *this;
  }
  InfoReq& U32(uint32_t at, uint32_t v) {
    sys_PutBe32(b + at, v);
    return *this;
  }
};

void Handle(const InfoReq& r) {
  static InfoReq req(0);
  req = r;
  RunOnTask(TASK_PERS, [] { pers_ChannelInfoRequest(reinterpret_cast<TaskMessage*>(req.b)); });
  tk::RunFor(20);
}

// A name record's name and value.
std::pair<std::string, uint32_t> Name(const Bytes& body, uint32_t at) {  // at: offset in the message
  const uint8_t* r = &body.at(at - 8);
  return {std::string(reinterpret_cast<const char*>(r + 53), r[52]), sys_GetBe32(r + 48)};
}

}  // namespace

class ChannelInfoTest : public NetworkFixture {
 protected:
  static std::vector<Bytes> Sent(uint16_t id) {
    std::vector<Bytes> out;
    for (const auto& [i, body] : Bodies())
      if (i == id) out.push_back(body);
    return out;
  }
  // The factory codeplug with zone keys 1 (entry 0), 0 (entry 1), 2 (entry
  // 2) and 0 (list 0) over a zone base of 0, entry 0 and list 0 named by
  // node 1 ("ZONE 1"), list 0 holding entry 2.
  void Codeplug(Rows rows) {
    for (const auto& [k, v] : Rows{{{0x14F00, 1}, 0},  {{0x10700, 0}, 1}, {{0x10700, 1}, 0}, {{0x10700, 2}, 2},
                                   {{0x11021, 0}, 0},  {{0x10703, 0}, 1}, {{0x1101F, 0}, 1}, {{0x14900, 2}, 0},
                                   {{0x14902, 2}, 0},  {{0x14904, 2}, 0}})
      rows.emplace(k, v);
    Ring(&rows, 0, 1, {{2, 0}});
    Build(rows, {{73, 3}});
    Bodies().clear();
  }
};

// 0x2C16 by list type and type codes: the codes, membership, the names and
// the zone record of channel b, channel d or the list.
TEST_F(ChannelInfoTest, ChannelDetails) {
  struct Case {
    const char* name;
    uint32_t type, a, b_plain, b_typed;
    uint32_t code_b, code_a, type1, member, zone;
    const char* zone_name;
  };
  const Case cases[] = {
      {"B 2: channel b", 0, 1, 2, 4, 2, 1, 0, 1, 1, "ZONE 1"},
      {"B 1: the list", 0, 2, 3, 4, 1, 2, 0, 1, 0, ""},
      {"typed B 3: channel d", 1, 3, 2, 4, 3, 3, 1, 0, 2, ""},
      {"no A, no membership", 0, 0, 4, 2, 3, 0, 0, 0, 2, ""},
      {"typed B 2", 2, 7, 4, 2, 2, 0, 0, 1, 1, "ZONE 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Codeplug({{{0x11002, 0}, c.type},
              {{0x11006, 0}, c.a},
              {{0x1100D, 0}, c.b_plain},
              {{0x1101D, 0}, c.b_typed},
              {{0x1100A, 0}, 0x5A},
              {{0x11024, 0}, 1}});
    Handle(InfoReq(0x2C16, 18, 5).U16(12, 0).U16(14, 0).U16(16, 2));
    const auto sent = Sent(0x1CAB);
    ASSERT_EQ(sent.size(), 1u);
    const Bytes& r = sent[0];
    ASSERT_EQ(r.size(), 388u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 4), (Bytes{5, 3, sys_LocalNodeId(), sys_LocalPortId()}));
    EXPECT_EQ(sys_GetBe32(&r[16 - 8]), c.code_b);
    EXPECT_EQ(sys_GetBe32(&r[20 - 8]), c.type1);
    EXPECT_EQ(sys_GetBe32(&r[24 - 8]), c.code_a);
    EXPECT_EQ(r[28 - 8], 0x5A);
    EXPECT_EQ(Name(r, 32), (std::pair<std::string, uint32_t>{"ZONE 1", 1}));
    EXPECT_EQ(Name(r, 120), (std::pair<std::string, uint32_t>{"ZONE 1", 1}));
    EXPECT_EQ(Name(r, 208), (std::pair<std::string, uint32_t>{"", 3}));
    EXPECT_EQ(r[296 - 8], c.member);
    EXPECT_EQ(r[300 - 8], std::strlen(c.zone_name));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[301 - 8])), c.zone_name);
    EXPECT_EQ(sys_GetBe32(&r[348 - 8]), c.zone);
    EXPECT_EQ((Bytes{r[388 - 8], r[389 - 8], r[390 - 8]}), (Bytes{1, 0, 1}));
    EXPECT_EQ(sys_GetBe16(&r[392 - 8]), 0);
  }
}

// The other requests: 0x2C18 membership, 0x2C19/1B/1C channel records, a
// channel or list that names no record, 0x2C1D's echo, 0x2C05's flag bit and
// 0x2C06's indications; short requests are logged and dropped.
TEST_F(ChannelInfoTest, InformationRequests) {
  Codeplug({{{0x11908, 0}, 0}, {{0x11908, 1}, 1}, {{0x11507, 0}, 0}, {{0x11507, 1}, 1}});
  Handle(InfoReq(0x2C18).U16(12, 0).U16(14, 2));
  Handle(InfoReq(0x2C18).U16(12, 0).U16(14, 1));
  Handle(InfoReq(0x2C18).U16(12, 9).U16(14, 2));  // no list 9
  const auto member = Sent(0x1CA8);
  ASSERT_EQ(member.size(), 3u);
  EXPECT_EQ(member[0][4], 1);
  EXPECT_EQ(member[1][4], 0);
  EXPECT_EQ(member[2][4], 0);

  Bodies().clear();
  // 0x2C19 as the channel selection sends it: 28 bytes, one byte at +24.
  Handle(InfoReq(0x2C19, HELD_ADDRESS_BYTES).U16(12, 0xFFFF).U32(16, 7).U32(20, 8).U8(24, 9));  // nothing
  Handle(InfoReq(0x2C19, HELD_ADDRESS_BYTES).U16(12, 0).U32(16, 7).U32(20, 8).U8(24, 9));
  Handle(InfoReq(0x2C1B).U16(12, 2));
  Handle(InfoReq(0x2C1C).U16(12, 2));
  Handle(InfoReq(0x2C1C).U16(12, 40));  // no such channel
  const auto info = Sent(0x1CAE);
  ASSERT_EQ(info.size(), 4u);
  struct Want {
    uint32_t kind;
    std::pair<std::string, uint32_t> one, two;
    uint32_t a, b;
    uint16_t value;
  };
  const Want want[] = {{1, {"ZONE 1", 1}, {"ZONE 1", 1}, 7, 8, 9},
                       {2, {"", 3}, {"", 2}, 4, 2, 0},
                       {5, {"", 3}, {"", 2}, 4, 2, 2},
                       {5, {"", 0}, {"", 0}, 4, 2, 40}};
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const Bytes& r = info[i];
    ASSERT_EQ(r.size(), 196u);
    EXPECT_EQ(sys_GetBe32(&r[4]), want[i].kind);
    EXPECT_EQ(Name(r, 16), want[i].one);
    EXPECT_EQ(Name(r, 104), want[i].two);
    EXPECT_EQ(sys_GetBe32(&r[192 - 8]), want[i].a);
    EXPECT_EQ(sys_GetBe32(&r[196 - 8]), want[i].b);
    EXPECT_EQ(sys_GetBe16(&r[200 - 8]), want[i].value);
  }

  Bodies().clear();
  Handle(InfoReq(0x2C1D).U16(12, 0xBEEF));
  Handle(InfoReq(0x2C05).U32(12, 0x11).U32(16, 0x22).U16(14, 1));
  Handle(InfoReq(0x2C05).U32(12, 0x11).U32(16, 0x22).U16(14, 0));
  const auto echo = Sent(0x1CB0);
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0], (Bytes{5, 3, sys_LocalNodeId(), sys_LocalPortId(), 0, 0, 0, 1, 0, 0, 0xBE, 0xEF}));
  const auto slot = Sent(0x1C70);
  ASSERT_EQ(slot.size(), 2u);
  EXPECT_EQ(sys_GetBe32(&slot[0][4]), 1u) << "word 12, whose low half names the record";
  EXPECT_EQ(slot[0][12], 1) << "0x11908 of record 1";
  EXPECT_EQ(slot[1][12], 0) << "0x11908 of record 0";
  EXPECT_EQ(sys_GetBe32(&slot[0][16]), 1u);

  // Scan status: channel 1 lies on network 1, whose scan flag is set.
  Bodies().clear();
  Handle(InfoReq(0x2C06).U32(16, 1).U16(22, 1));
  Handle(InfoReq(0x2C06).U32(16, 0).U16(22, 0));
  std::vector<std::vector<uint32_t>> raised;
  for (const Bytes& b : Sent(0x1C0F)) raised.push_back({sys_GetBe32(&b[4]), sys_GetBe32(&b[8]), sys_GetBe32(&b[12])});
  EXPECT_EQ(raised, (std::vector<std::vector<uint32_t>>{{1, 17, 0}, {3, 0, 3}, {3, 0, 2}}));

  Bodies().clear();
  tk::ClearLogs();
  Handle(InfoReq(0x2C16, 17));
  Handle(InfoReq(0x2C19, 24).U16(12, 0));  // ends before the byte at +24
  Handle(InfoReq(0x2C06, 23));
  EXPECT_TRUE(Sent(0x1CAB).empty() && Sent(0x1CAE).empty() && Sent(0x1C0F).empty());
  EXPECT_EQ(tk::LogCount(PERS_LOG_INFO_SHORT), 3u);
}

// Every 0x1C00-class message goes on to the MMI engine with receiver port 4;
// a sender outside nodes 7..11 becomes the local node and port.
TEST_F(ChannelInfoTest, CopyToEngine) {
  static std::vector<Bytes> heard;
  heard.clear();
  mmi_EngineMessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == 0x1C0F) heard.emplace_back(b, b + n);
  });
  Handle(InfoReq(0x1C0F, 32, 9));
  Handle(InfoReq(0x1C0F, 32, 3));
  Handle(InfoReq(0x2C1D, 32, 3));  // not of the class
  mmi_EngineMessageTap(nullptr);
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(Bytes(heard[0].begin(), heard[0].begin() + 4), (Bytes{9, 3, n, 4}));
  EXPECT_EQ(Bytes(heard[1].begin(), heard[1].begin() + 4), (Bytes{n, p, n, 4}));
}

// Radio status on the virtual clock: every 500 ms from the start; 0x2C36 gives
// one report 50 ms later with bit 0 and restarts the period; the override
// level and LEVEL_NONE; the path owner's state in bit 1.
TEST_F(ChannelInfoTest, RadioStatus) {
  auto reports = [] {
    std::vector<std::pair<uint64_t, Bytes>> out;
    for (const auto& [i, body] : Bodies())
      if (i == 0x1C83) out.push_back({0, body});
    return out;
  };
  static std::vector<uint64_t> at;
  at.clear();
  const uint64_t t0 = kern_Now();
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
    if (id == 0x1C83) at.push_back(kern_Now());
    Bodies().emplace_back(id, std::vector<uint8_t>(body, body + n));
  });
  RunOnTask(TASK_PERS, [] {
    pers_ChannelInfoTestReset();
    pers_PeriodicStatusStart();
  });
  tk::RunFor(1'030);
  ASSERT_EQ(at.size(), 2u);
  for (uint32_t i = 0; i < 2; i++) EXPECT_NEAR((at[i] - t0) / KERN_COUNTS_PER_MS, 500 * (i + 1), 20) << i;
  Bodies().clear();
  tk::RunFor(200);
  Handle(InfoReq(0x2C36, 8));  // ~220 ms into the period
  EXPECT_EQ(pers_RadioStatusBits(), 1u);
  tk::RunFor(60);
  ASSERT_EQ(reports().size(), 1u) << "the prompt report";
  const Bytes first = reports()[0].second;
  EXPECT_EQ(first[39 - 8], 1) << "request bit 0";
  tk::RunFor(400);
  EXPECT_EQ(reports().size(), 1u) << "the period restarted at the request";
  tk::RunFor(100);
  EXPECT_EQ(reports().size(), 2u);

  const int16_t rssi = iotxrx_GetCalWord();
  Bodies().clear();
  RunOnTask(TASK_PERS, [] {
    pers_RadioStatusOverrideSet(-873, true);
    pers_RadioStatusReport();
    pers_RadioStatusOverrideSet(LEVEL_NONE, true);
    pers_RadioStatusReport();
    pers_RadioStatusPathSet(1);
    pers_RadioStatusReport();
  });
  tk::RunFor(5);
  const auto r = reports();
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(static_cast<int16_t>(sys_GetBe16(&r[0].second[22 - 8])), -87);
  EXPECT_EQ(static_cast<int16_t>(sys_GetBe16(&r[1].second[22 - 8])), rssi / 10) << "LEVEL_NONE: the reading";
  EXPECT_EQ(r[2].second[39 - 8], 3) << "path bit 1";
  EXPECT_EQ(Bytes(r[0].second.begin() + 4, r[0].second.begin() + 13), (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(r[0].second[44 - 8], log_SmlogGlobalEnabled());
}

// Without codeplug instance 1 the requests that read it are logged and not
// answered (a radio without a codeplug is reprogrammed, not restarted);
// 0x2C1D still is.
TEST_F(BootedTest, ChannelInfoWithoutCodeplug) {
  ASSERT_FALSE(db_IsInstanceOpen(1));
  static std::vector<uint16_t> ids;
  ids.clear();
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) { ids.push_back(id); });
  for (uint16_t id : {0x2C05, 0x2C06, 0x2C16, 0x2C18, 0x2C19, 0x2C1B, 0x2C1C, 0x2C1D})
    Handle(InfoReq(id).U16(12, 0).U16(14, 0));
  pers_MessageTap(nullptr);
  EXPECT_EQ(ids, std::vector<uint16_t>{0x1CB0});
  EXPECT_EQ(tk::LogCount(PERS_LOG_INFO_NO_CODEPLUG), 7u);
}

TEST(MessageTaskFor, Routes) {
  for (uint32_t id = 0x1C00; id <= 0x1FFF; id++)
    EXPECT_EQ(pers_MessageTaskFor(static_cast<uint16_t>(id)), id == 0x1CC8 || id == 0x1CC9 ? TASK_CP : TASK_PERS)
        << std::hex << id;
}
