// Packet data layouts and CRCs: check values, the block CRC-9 with its ninth
// bit, block and pad counts, fragment classes and where the auxiliary headers
// put their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/crc.h"
#include "p25/packet_data/pd_format.h"

namespace {

TEST(PdFormat, CrcCheckValues) {
  const auto* digits = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(sys_Crc9Bytes(digits, 9, 511), 0x0E3);
  // The golden unconfirmed header's CRC.
  uint8_t h[12] = {0x15, 0xC0, 0x00, 0x00, 0x12, 0x34, 0x82, 0x08, 0x00, 0x02, 0, 0};
  pd_HeaderCrcSet(h);
  EXPECT_EQ(h[10], 0xE4);
  EXPECT_EQ(h[11], 0xED);
  EXPECT_TRUE(pd_HeaderCrcGood(h));
  h[3] ^= 1;
  EXPECT_FALSE(pd_HeaderCrcGood(h));
}

TEST(PdFormat, BlockCrc9AndItsNinthBit) {
  uint8_t b[18] = {};
  pd_BlockCrc9Set(b, 0);
  EXPECT_EQ(b[0], 0x01);  // serial 0, CRC bit 8 set
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_TRUE(pd_BlockCrc9Good(b));
  // The ninth bit is compared: clearing it alone fails the check.
  b[0] = 0x00;
  EXPECT_FALSE(pd_BlockCrc9Good(b));
  // Serial numbers and data are covered.
  for (uint32_t serial : {1u, 5u, 126u}) {
    uint8_t c[18];
    for (uint32_t i = 0; i < 18; ++i) c[i] = static_cast<uint8_t>(i * 7 + serial);
    pd_BlockCrc9Set(c, serial);
    EXPECT_EQ(c[0] >> 1, serial);
    EXPECT_TRUE(pd_BlockCrc9Good(c));
    c[9] ^= 0x10;
    EXPECT_FALSE(pd_BlockCrc9Good(c));
  }
}

TEST(PdFormat, PacketCrcOverDataOctets) {
  // The golden unconfirmed packet: payload 01..0C, then 8 zero octets.
  PdBlockSlot blocks[2] = {};
  for (uint8_t i = 0; i < 12; ++i) blocks[0].octets[i] = static_cast<uint8_t>(i + 1);
  pd_PacketCrcSet(blocks, 2, false);
  const uint8_t want[4] = {0x1C, 0x4F, 0xEA, 0x2C};
  EXPECT_EQ(std::memcmp(blocks[1].octets + 8, want, 4), 0);
  EXPECT_EQ(pd_PacketCrcStored(blocks, 2, false), 0x1C4FEA2Cu);
  EXPECT_EQ(pd_PacketCrc(blocks, 2, false), 0x1C4FEA2Cu);
  // The confirmed golden: one block, payload 01..0C; serial octets not covered.
  PdBlockSlot c[1] = {};
  for (uint8_t i = 0; i < 12; ++i) c[0].octets[2 + i] = static_cast<uint8_t>(i + 1);
  c[0].octets[0] = 0x55;
  pd_PacketCrcSet(c, 1, true);
  EXPECT_EQ(pd_PacketCrcStored(c, 1, true), 0x3C183E49u);
  EXPECT_EQ(pd_PacketCrc(nullptr, 0, true), 0u);
}

TEST(PdFormat, BlocksAndPad) {
  struct Case {
    uint32_t length;
    PdLayout layout;
    uint32_t blocks;
    uint32_t pad;
  };
  const Case cases[] = {
      {0, PD_LAYOUT_CONFIRMED, 0, 0},  {0, PD_LAYOUT_UNCONFIRMED, 0, 0},   {12, PD_LAYOUT_UNCONFIRMED, 2, 8},
      {12, PD_LAYOUT_CONFIRMED, 1, 0}, {25, PD_LAYOUT_CONFIRMED, 2, 3},    {1, PD_LAYOUT_UNCONFIRMED, 1, 7},
      {6, PD_LAYOUT_ALTERNATE, 0, 0},  {7, PD_LAYOUT_ALTERNATE, 1, 0},     {14, PD_LAYOUT_ALTERNATE, 1, 0},
      {15, PD_LAYOUT_ALTERNATE, 2, 0}, {512, PD_LAYOUT_CONFIRMED, 33, 12}, {529, PD_LAYOUT_CONFIRMED, 34, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.length << " layout " << c.layout);
    EXPECT_EQ(pd_BlocksFor(c.length, c.layout), c.blocks);
    if (c.layout != PD_LAYOUT_ALTERNATE && c.blocks != 0) {
      EXPECT_EQ(pd_PadCount(c.length, c.blocks, c.layout == PD_LAYOUT_CONFIRMED), c.pad);
    }
  }
}

TEST(PdFormat, TypesAndFragmentClasses) {
  EXPECT_EQ(pd_PacketType(0x35, false), PD_TYPE_UNCONFIRMED);
  EXPECT_EQ(pd_PacketType(0x76, false), PD_TYPE_CONFIRMED);
  EXPECT_EQ(pd_PacketType(0x23, false), PD_TYPE_RESPONSE);
  EXPECT_EQ(pd_PacketType(0x15, false), PD_TYPE_NONE);
  EXPECT_EQ(pd_PacketType(0x56, false), PD_TYPE_NONE);
  EXPECT_EQ(pd_PacketType(0x56, true), PD_TYPE_CONFIRMED);  // inbound taken while logging
  EXPECT_EQ(pd_PacketType(0x03, true), PD_TYPE_RESPONSE);
  const PdFragmentClass want[16] = {PD_FRAG_FIRST,  PD_FRAG_MIDDLE, PD_FRAG_MIDDLE, PD_FRAG_MIDDLE,
                                    PD_FRAG_MIDDLE, PD_FRAG_MIDDLE, PD_FRAG_MIDDLE, PD_FRAG_MIDDLE,
                                    PD_FRAG_WHOLE,  PD_FRAG_LAST,   PD_FRAG_LAST,   PD_FRAG_LAST,
                                    PD_FRAG_LAST,   PD_FRAG_LAST,   PD_FRAG_LAST,   PD_FRAG_LAST};
  for (uint32_t f = 0; f < 16; ++f) EXPECT_EQ(pd_FragmentClass(f), want[f]) << f;
}

// The four auxiliary-header cases, data octets numbered as in the block array.
TEST(PdFormat, AuxiliaryHeaderPositions) {
  struct Case {
    const char* name;
    uint8_t sap;
    bool confirmed;
    uint32_t src_at, second_at, mi_at, payload_sap_at, payload_at;  // 99: absent
  };
  const Case cases[] = {
      {"unconfirmed 31", 31, false, 3, 1, 12, 24, 25},
      {"confirmed 31", 31, true, 0, 3, 4, 16, 17},
      {"unconfirmed 1", 1, false, 99, 99, 0, 12, 13},
      {"confirmed 1", 1, true, 99, 99, 0, 12, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> d(40);
    for (uint32_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(0x80 + i);
    if (c.second_at != 99) d[c.second_at] = 0xC1;  // encrypted behind the extended header
    d[c.payload_sap_at] = 0xC0 | 6;
    const PdAuxFields f = pd_ParseAux(c.sap, c.confirmed, d.data(), static_cast<uint32_t>(d.size()));
    ASSERT_TRUE(f.ok);
    EXPECT_TRUE(f.encrypted);
    EXPECT_EQ(f.extended, c.sap == 31);
    if (c.src_at != 99) {
      EXPECT_EQ(f.second_sap, 1);
      EXPECT_EQ(f.source_llid, (uint32_t(d[c.src_at]) << 16) | (d[c.src_at + 1] << 8) | d[c.src_at + 2]);
    }
    EXPECT_EQ(f.mi[0], d[c.mi_at]);
    EXPECT_EQ(f.mi[8], d[c.mi_at + 8]);
    EXPECT_EQ(f.algorithm_id, d[c.mi_at + 9]);
    EXPECT_EQ(f.key_id, (d[c.mi_at + 10] << 8) | d[c.mi_at + 11]);
    EXPECT_EQ(f.payload_sap, 6);
    EXPECT_EQ(f.payload_offset, c.payload_at);
    // Too few octets for the headers: nothing read past them.
    EXPECT_FALSE(pd_ParseAux(c.sap, c.confirmed, d.data(), c.payload_sap_at).ok);
  }
  // Extended only: the payload SAP is the second header's.
  uint8_t d[12] = {0x15, 0xC0 | 4, 0, 0x00, 0x12, 0x34};
  const PdAuxFields f = pd_ParseAux(31, false, d, 12);
  EXPECT_TRUE(f.ok && f.extended && !f.encrypted);
  EXPECT_EQ(f.payload_sap, 4);
  EXPECT_EQ(f.source_llid, 0x1234u);
  EXPECT_EQ(f.payload_offset, 12u);
}

}  // namespace
