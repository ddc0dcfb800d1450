// Channel service records: what a network offers the PERS services, and the
// send operations' 0x283E messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/network/service_records.h"
#include "pers/pers_service_records.h"
#include "radio_hw/seq_tone_encoder.h"
#include "tests/cp/seq_tone_fixture.h"
#include "pers/pers_post.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "trunking/trk_service_records.h"

namespace {

constexpr uint16_t kProfileKey = 5;

// The hand-overs the PERS-side keeper took, by name (each once per count).
std::vector<std::string> HandOvers() {
  const PersServiceRecordsView v = pers_ServiceRecordsView();
  std::vector<std::string> out;
  out.insert(out.end(), v.sets, "pers_ServiceRecordsSet");
  out.insert(out.end(), v.posts, "pers_ServiceRequestPost");
  out.insert(out.end(), v.updates, "pers_ServiceRecordsUpdate");
  return out;
}

class ServiceRecordsTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    pers_ServiceRecordsTestReset();
  }
  uint8_t Build(uint16_t channel, ChannelServiceRecord* records) {
    uint8_t n = 0;
    OnCp([&] { n = cp_ServiceRecordsOfChannel(channel, records); });
    return n;
  }
  // Network 0 of channel 0 with a profile record (key 5) whose flags, mode
  // word, value and 0x148 timing are given.
  static Rows Profile(uint32_t flag01, uint32_t flag03, uint32_t flag06, uint32_t mode, uint32_t timing) {
    return {{{0x11526, 0}, kProfileKey}, {{0x14300, 0}, kProfileKey}, {{0x14301, 0}, flag01}, {{0x14303, 0}, flag03},
            {{0x14306, 0}, flag06},      {{0x14304, 0}, mode},        {{0x14305, 0}, 7},      {{0x14803, 0}, timing}};
  }
  // a with b's rows added or replaced.
  static Rows Merge(Rows a, const Rows& b) {
    for (const auto& [key, value] : b) a[key] = value;
    return a;
  }
};

struct Expect {
  uint32_t kind, scheme;
  ServiceSendOp send;
  uint8_t parameter;
  uint32_t variant, service_class;
  char first, second;
  uint8_t flag, option, scheme_copy;
  const char* identity;
};

// The identity a sub-type 1 record carries: the sequential tone text of the
// network's call address record (field 0x11D14), rendered by the encoder.
constexpr const char* kRenderedIdentity = "(rendered)";
std::string g_rendered;

void Check(const ChannelServiceRecord& r, const Expect& e) {
  EXPECT_EQ(r.kind, e.kind);
  EXPECT_EQ(r.scheme, e.scheme);
  EXPECT_EQ(r.send, e.send);
  EXPECT_EQ(r.parameter, e.parameter);
  EXPECT_EQ(r.variant, e.variant);
  EXPECT_EQ(r.service_class, e.service_class);
  EXPECT_EQ(r.first_code, static_cast<uint8_t>(e.first));
  EXPECT_EQ(r.second_code, static_cast<uint8_t>(e.second));
  EXPECT_EQ(r.signalling_flag, e.flag);
  EXPECT_EQ(r.option, e.option);
  EXPECT_EQ(r.scheme_copy, e.scheme_copy);
  const std::string identity = e.identity == kRenderedIdentity ? g_rendered : e.identity;
  EXPECT_EQ(std::string(r.identity), identity);
  EXPECT_EQ(r.identity_length, identity.size());
}

TEST_F(ServiceRecordsTest, RecordsByNetwork) {
  const auto s1 = cp_ServiceSendSignalling1;
  const auto s2 = cp_ServiceSendSignalling2;
  const auto sp = cp_ServiceSendProfile;
  // Sub-type 1 network 0: its 0x11D record 0 (key 0x21 when the 0x11F
  // record 1 matches, 0x22 when none does).
  const Rows sub1 = {{{0x11527, 0}, 1},    {{0x11D12, 0}, 1},   {{0x11D13, 0}, 1},  {{0x11D14, 0}, 0x55},
                     {{0x11F00, 1}, 0x21}, {{0x11F02, 1}, 'X'}, {{0x11F01, 1}, 'Y'}};
  const Rows sub2 = {{{0x11527, 0}, 2}, {{0x14004, 0}, 1}, {{0x14006, 0}, 9}};
  const Expect sub1_rec = {1, 2, s1, 0, 1, 3, 'X', 'Y', 1, 0, 1, kRenderedIdentity};
  const Expect profile_v1 = {2, 0, sp, 7, 1, 1, 0, 0, 0, 1, 0, ""};
  // Network 0 P25 trunked with unit-ID dialling and option 3.
  const Rows trunked = {{{0x1C800, 0}, 3}, {{0x1154B, 0}, 1}, {{0x11577, 0}, 3}};
  const Expect unit_rec = {1, 3, trk_ServiceSendUnitId, 8, 1, 1, 0, 0, 0, 0, 0, ""};
  const Expect digits_rec = {3, 1, trk_ServiceSendDigits, 34, 1, 1, 0, 0, 0, 0, 0, ""};
  struct Case {
    const char* name;
    Rows rows;
    uint8_t trunking;  // records trunking fills
    std::vector<Expect> want;
  };
  const std::vector<Case> cases = {
      {"sub-type 1, 0x11F record", Merge(sub1, {{{0x11D00, 0}, 0x21}}), 0, {sub1_rec}},
      {"sub-type 1, no 0x11F record",
       Merge(sub1, {{{0x11D00, 0}, 0x22}}),
       0,
       {{1, 2, s1, 0, 1, 3, 'A', 'E', 1, 0, 1, kRenderedIdentity}}},
      {"sub-type 2 variant 1", sub2, 0, {{1, 1, s2, 9, 1, 1, 'A', 'E', 0, 0, 0, ""}}},
      {"sub-type 2 variant 2, 0x14803 749",
       Merge(Merge(sub2, {{{0x14005, 0}, 1}}), Profile(1, 0, 0, 0, 749)),
       0,
       {{1, 1, s2, 0, 2, 1, 'A', 'E', 0, 1, 0, ""}}},
      {"sub-type 2 variant 2, 0x14803 750",
       Merge(Merge(sub2, {{{0x14005, 0}, 1}}), Profile(1, 0, 0, 0, 750)),
       0,
       {{1, 1, s2, 0, 2, 1, 'A', 'E', 0, 0, 0, ""}}},
      {"sub-type 2 without signalling", Merge(sub2, {{{0x14004, 0}, 0}}), 0, {}},
      {"profile, mode word 0", Profile(1, 1, 0, 0, 700), 0, {profile_v1}},
      {"profile, mode word set", Profile(0, 0, 1, 3, 700), 0, {{2, 0, sp, 7, 2, 1, 0, 0, 0, 0, 0, ""}}},
      {"two trunking records and the profile",
       Merge(Profile(1, 1, 0, 0, 700), trunked),
       2,
       {unit_rec, digits_rec, profile_v1}},
      {"three trunking records, no room for the profile",
       Merge(Merge(Profile(1, 1, 0, 0, 700), trunked), {{{0x11576, 0}, 1}}),
       3,
       {unit_rec, digits_rec, {2, 0, trk_ServiceSendDigits, 34, 0, 1, 0, 0, 0, 0, 0, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    OnCp([] {
      char text[CP_SERVICE_IDENTITY_MAX + 1];
      (void)sig_SeqRenderText(0, 0x55, text, sizeof text);  // the identity from 0x11D14
      g_rendered = text;
    });
    ChannelServiceRecord records[CP_SERVICE_RECORDS];
    std::memset(records, 0xEE, sizeof records);
    ASSERT_EQ(Build(0, records), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i);
      Check(records[i], c.want[i]);
    }
    for (size_t i = c.want.size(); i < CP_SERVICE_RECORDS; ++i) EXPECT_EQ(records[i].kind, 0u) << "cleared";
  }
}

// The channel details 0x1C46 each request start posts: bytes 12..14 are the
// two profile flags and the request's flag.
std::vector<std::vector<uint8_t>>& Details() {
  static std::vector<std::vector<uint8_t>> v;
  return v;
}

TEST_F(ServiceRecordsTest, RequestStartHandsRecordsAndDetailsOver) {
  Plug(Merge({{{0x11527, 0}, 2}, {{0x14004, 0}, 1}}, Profile(0, 1, 1, 0, 700)));
  Details().clear();
  OnCp([] { pers_ChannelReportsReset(); });
  pers_SetPostTap([](const TaskMessage* m) {
    if (m->id != PERS_MSG_CHANNEL_DETAILS) return;
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    Details().push_back(std::vector<uint8_t>(b + 12, b + 15));
  });
  OnCp([] { cp_ServiceRequestStart(0, 0x1234, 5); });
  PersServiceRecordsView f = pers_ServiceRecordsView();
  EXPECT_EQ(HandOvers(), (std::vector<std::string>{"pers_ServiceRecordsSet", "pers_ServiceRequestPost"}));
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(f.records[0].kind, 1u);
  EXPECT_EQ(f.records[1].kind, 2u);
  EXPECT_EQ(Details(), (std::vector<std::vector<uint8_t>>{{1, 1, 5}})) << "flags 3 and 6, then the request's flag";
  EXPECT_EQ(f.request, 0x1234u);
  EXPECT_EQ(f.flag, 5u);

  // Network 0xFFFF: no records, the details still posted (flags 0).
  pers_ServiceRecordsTestReset();
  OnCp([] { cp_ServiceRequestStart(CP_NETWORK_NONE, 7, 1); });
  pers_SetPostTap(nullptr);
  EXPECT_EQ(HandOvers(), (std::vector<std::string>{"pers_ServiceRecordsSet", "pers_ServiceRequestPost"}));
  EXPECT_EQ(pers_ServiceRecordsView().count, 0);
  EXPECT_EQ(Details(), (std::vector<std::vector<uint8_t>>{{1, 1, 5}, {0, 0, 1}}));
  // Trunking is not asked for network 0xFFFF: that read would go beyond the
  // network table and stop the radio.
}

TEST_F(ServiceRecordsTest, PersHandlersReadTheChannelFromTheirMessage) {
  Plug({{{0x11527, 0}, 2}, {{0x14004, 0}, 1}});
  // Query: head, address, u16 channel 0, u32 request, u32 second word.
  std::vector<uint8_t> q(24, 0);
  auto* m = reinterpret_cast<TaskMessage*>(q.data());
  m->size = 24;
  m->id = 0x1C3C;
  sys_PutBe32(q.data() + 16, 0xAABB);
  sys_PutBe32(q.data() + 20, 1);
  OnCp([m] { cp_OnServiceRecordsQuery(m); });
  EXPECT_EQ(HandOvers(), (std::vector<std::string>{"pers_ServiceRequestPost"}));
  EXPECT_EQ(pers_ServiceRecordsView().count, 1);
  EXPECT_EQ(pers_ServiceRecordsView().request, 0xAABBu);
  EXPECT_EQ(pers_ServiceRecordsView().flag, 1u);
  // Update: channel 2 does not exist: no records, still handed over.
  pers_ServiceRecordsTestReset();
  m->size = 14;
  m->id = 0x1C3E;
  sys_PutBe16(q.data() + 12, 2);
  OnCp([m] { cp_OnServiceRecordsUpdate(m); });
  EXPECT_EQ(HandOvers(), (std::vector<std::string>{"pers_ServiceRecordsUpdate"}));
  EXPECT_EQ(pers_ServiceRecordsView().count, 0);
  // Short messages are dropped.
  pers_ServiceRecordsTestReset();
  m->size = 20;
  OnCp([m] { cp_OnServiceRecordsQuery(m); });
  m->size = 13;
  OnCp([m] { cp_OnServiceRecordsUpdate(m); });
  EXPECT_TRUE(HandOvers().empty());
  EXPECT_EQ(tk::LogCount(CP_LOG_SERVICE_SHORT), 2u);
}

// The 0x283E body as the PERS task sees it (after the 8-byte head).
TEST_F(ServiceRecordsTest, SendsBuild0x283E) {
  const std::string seventy(70, '7');
  struct Case {
    const char* name;
    ServiceSendOp send;
    std::string text;
    bool receiver;
    uint32_t kind;
    size_t kept;
  };
  const Case cases[] = {
      {"sub-type 2", cp_ServiceSendSignalling2, "12", true, 1, 2},
      {"sub-type 1", cp_ServiceSendSignalling1, "12", false, 1, 2},
      {"profile", cp_ServiceSendProfile, "12", false, 2, 2},
      // Texts from outside may be longer than the area: the signalling sends
      // keep 64 characters, the profile send 62; the length stays 70.
      {"sub-type 2, 70 characters", cp_ServiceSendSignalling2, seventy, true, 1, 64},
      {"sub-type 1, 70 characters", cp_ServiceSendSignalling1, seventy, false, 1, 64},
      {"profile, 70 characters", cp_ServiceSendProfile, seventy, false, 2, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bodies().clear();
    uint32_t task = 0;
    OnCp([&] { task = c.send(0x0102, c.text.c_str(), 0xB0, 1, 2, 3, 4, 0xA0); });
    EXPECT_EQ(task, 11u);
    const std::vector<uint8_t> b = Body(CP_MSG_SERVICE_SEND);
    ASSERT_EQ(b.size(), 80u);
    const uint8_t node = sys_LocalNodeId();
    EXPECT_EQ(b[0], node);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], c.receiver ? node : 0);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(sys_GetBe16(b.data() + 4), 0x0102);
    EXPECT_EQ(b[6], c.text.size());
    const std::string kept(reinterpret_cast<const char*>(b.data() + 7));
    EXPECT_EQ(kept, c.text.substr(0, c.kept));
    EXPECT_EQ(b[7 + 64], 0) << "the area ends in its terminator";
    EXPECT_EQ(sys_GetBe32(b.data() + 72), c.kind);
    EXPECT_EQ(b[76], 0xA0);
    EXPECT_EQ(b[77], 0xB0);
  }
}

TEST(ServiceRecordsHelpers, TextClassify) {
  struct Case {
    uint32_t code;
    uint8_t repeat;
    uint8_t kind;
    uint8_t repeat_after;
  };
  const Case cases[] = {
      {0, 0, 0, 0},  {0, 1, 2, 0},  {13, 0, 0, 0}, {13, 1, 2, 0}, {14, 0, 1, 0},  {14, 1, 3, 0},
      {15, 0, 1, 0}, {15, 1, 3, 0}, {16, 0, 4, 0}, {16, 1, 4, 1}, {200, 0, 4, 0}, {200, 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " repeat " << int(c.repeat));
    uint8_t repeat = c.repeat;
    EXPECT_EQ(cp_TextClassify(c.code, &repeat), c.kind);
    EXPECT_EQ(repeat, c.repeat_after);
  }
}

}  // namespace
