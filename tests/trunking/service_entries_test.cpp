// The channel service entries of a network by type, switchable mode, the
// three option fields and the room given; and the two reports with repeat
// suppression, byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "core/node_id.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/trk_service_records.h"

namespace {

constexpr uint16_t kNet = 1;

struct Entry {
  uint32_t kind, scheme;
  ServiceSendOp send;
  uint8_t parameter;
  uint32_t variant, service_class;
  bool operator==(const Entry&) const = default;
};
const Entry kUnit = {1, 3, trk_ServiceSendUnitId, 8, 1, 1};
const Entry kDigits = {3, 1, trk_ServiceSendDigits, 34, 1, 1};
const Entry kTrunkedDigits = {2, 0, trk_ServiceSendDigits, 34, 0, 1};

TEST_F(ContextTest, ServiceEntries) {
  struct Case {
    const char* name;
    uint32_t type, digital_word, switchable, unit_bit, trunked_bit, option;
    std::vector<Entry> want;  // with room for all three
  };
  const Case cases[] = {
      {"type 0, unit dialling", 0, 0, 0, 1, 1, 4, {kUnit}},
      {"type 0, nothing set", 0, 0, 0, 0, 1, 4, {}},
      {"type 1", 1, 0, 0, 1, 1, 4, {}},
      {"type 2 analog", 2, 0, 0, 1, 1, 4, {}},
      {"type 2 digital", 2, 1, 0, 1, 1, 4, {kUnit}},
      {"type 3, option 0", 3, 0, 0, 1, 1, 0, {kUnit, kTrunkedDigits}},
      {"type 3, option 1", 3, 0, 0, 1, 0, 1, {kUnit}},
      {"type 3, option 2", 3, 0, 0, 0, 0, 2, {}},
      {"type 3, option 3", 3, 0, 0, 0, 1, 3, {kDigits, kTrunkedDigits}},
      {"type 3, option 4", 3, 0, 0, 1, 1, 4, {kUnit, kDigits, kTrunkedDigits}},
      {"type 4", 4, 0, 0, 1, 1, 4, {}},
      {"type 5", 5, 0, 0, 1, 1, 4, {}},
      {"type 6 mode 1", 6, 0, 1, 1, 1, 4, {}},
      {"type 6 mode 2", 6, 0, 2, 1, 1, 4, {kUnit}},
  };
  for (const Case& c : cases) {
    Build({{{0x1C800, kNet}, c.type},
           {{0x1C815, kNet}, c.digital_word},
           {{0x1154B, kNet}, c.unit_bit},
           {{0x11576, kNet}, c.trunked_bit},
           {{0x11577, kNet}, c.option}});
    const uint32_t mode = c.switchable;
    OnPers([mode] { trk_ApplySwitchableMode(mode); });
    for (uint16_t max = 0; max <= 3; ++max) {
      SCOPED_TRACE(testing::Message() << c.name << ", max " << max);
      ChannelServiceRecord records[3];
      std::memset(records, 0xEE, sizeof records);
      uint16_t n = 0;
      OnPers([&] { n = trk_FillChannelServiceEntries(records, max, kNet); });
      const size_t want = std::min<size_t>(max, c.want.size());
      ASSERT_EQ(n, want);
      for (size_t i = 0; i < want; ++i) {
        const ChannelServiceRecord& r = records[i];
        EXPECT_EQ((Entry{r.kind, r.scheme, r.send, r.parameter, r.variant, r.service_class}), c.want[i]) << i;
        EXPECT_EQ(r.identity_length + r.first_code + r.option, 0) << "the rest is 0";
      }
      for (size_t i = want; i < 3; ++i) EXPECT_EQ(records[i].kind, 0xEEEEEEEEu) << "untouched";
    }
  }
}

TEST_F(ContextTest, DiallingSendsTheTextToTrunking) {
  Build({{{0x1C800, kNet}, 3}, {{0x1154B, kNet}, 1}, {{0x11577, kNet}, 3}});
  Load(kNet);
  ChannelServiceRecord records[3] = {};
  OnPers([&records] { (void)trk_FillChannelServiceEntries(records, 3, kNet); });
  uint32_t digits = 0;
  OnPers([&records, &digits] {
    (void)records[0].send(7, "1234", 0, 0, 0, 0, 0, 0);
    digits = records[1].send(7, "5*6", 0, 0, 0, 0, 0, 0);
  });
  EXPECT_EQ(digits, 11u) << "a digit string is accepted";
  EXPECT_EQ(Only({"trk_Dial"}), (Strings{"trk_DialUnitId 1 1234", "trk_DialDigitString 7 5*6"}));
}

// The whole messages the two reports post.
std::vector<std::vector<uint8_t>>& Posted() {
  static std::vector<std::vector<uint8_t>> v;
  return v;
}

TEST_F(ContextTest, ChannelReportBytesAndRepeats) {
  Posted().clear();
  pers_SetPostTap([](const TaskMessage* m) {
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    Posted().emplace_back(b, b + m->size);
  });
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  OnPers([] {
    pers_ChannelReportsReset();
    pers_PostChannelStatus(0x0102, 2, 0x14000, 0x0A0B0C0D, 1, 7, 0);
    pers_PostChannelStatus(0x0102, 2, 0x14000, 0x0A0B0C0D, 1, 7, 0);  // a repeat: dropped
    pers_PostChannelStatus(0x0102, 2, 0x16000, 0x0A0B0C0D, 1, 7, 1);  // forced: sent, not kept
    pers_PostChannelStatus(0x0102, 2, 0x14000, 0x0A0B0C0D, 1, 7, 0);  // still the kept copy: dropped
  });
  pers_SetPostTap(nullptr);
  ASSERT_EQ(Posted().size(), 2u);
  auto* head = reinterpret_cast<const TaskMessage*>(Posted()[0].data());
  EXPECT_EQ(head->size, 32);
  EXPECT_EQ(head->id, 0x1C84);
  EXPECT_EQ(std::vector<uint8_t>(Posted()[0].begin() + 8, Posted()[0].end()),
            (std::vector<uint8_t>{node, port, node, port, 0x01, 0x02, 0, 0, 0, 0, 0, 2, 0, 1, 0x40, 0, 0x0A, 0x0B,
                                  0x0C, 0x0D, 7, 1, 0, 0}));
  EXPECT_EQ(Posted()[1][8 + 14], 0x60) << "the forced one";
  EXPECT_FALSE(pers_ChannelStatusBit13()) << "bit 13 of the last b given (0x14000), sent or not";

  Posted().clear();
  pers_SetPostTap([](const TaskMessage* m) {
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    Posted().emplace_back(b, b + m->size);
  });
  OnPers([] {
    PersChannelDetails d{};
    d = {1, 2, 3, 4, 0x05060708, 0x090A, "abcdefghijklmno", nullptr, "xyz", "", "p", 11, 12, 13, 14, 15, 16, 0x1718};
    pers_PostChannelDetails(d, 0);
    pers_PostChannelDetails(d, 0);  // a repeat: dropped
    pers_PostChannelDetails(d, 1);  // forced
  });
  pers_SetPostTap(nullptr);
  ASSERT_EQ(Posted().size(), 2u);
  std::vector<uint8_t> want(144, 0);
  want[0] = 0;
  want[1] = 144;
  std::memcpy(&want[0], Posted()[0].data(), 8);  // the head as the firmware's own
  const uint8_t fixed[] = {node, port, node, port, 1, 2, 3, 4, 5, 6, 7, 8, 0x09, 0x0A};
  std::memcpy(&want[8], fixed, sizeof fixed);
  want[22] = 10;  // text1 cut to its room of 11
  std::memcpy(&want[23], "abcdefghij", 10);
  want[67] = 3;
  std::memcpy(&want[68], "xyz", 3);
  want[116] = 1;
  want[117] = 'p';
  const uint8_t tail[] = {0, 11, 0, 12, 0, 13, 0, 14, 15, 16, 0x17, 0x18};
  std::memcpy(&want[132], tail, sizeof tail);
  EXPECT_EQ(Posted()[0], want);
  auto* dh = reinterpret_cast<const TaskMessage*>(Posted()[0].data());
  EXPECT_EQ(dh->size, 144);
  EXPECT_EQ(dh->id, 0x1C46);
}

}  // namespace
