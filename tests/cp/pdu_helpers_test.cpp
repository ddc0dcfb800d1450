// Field, check and whitening helpers of the CP task's protocol code, the
// checks against bit-serial models of their definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cp/core/pdu_checks.h"
#include "cp/core/pdu_fields.h"
#include "cp/core/whitening.h"

namespace {

// CRC-16/USB one bit at a time (reflected 0x8005, preset and final XOR 0xFFFF).
uint16_t Crc16UsbModel(const std::vector<uint8_t>& data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) != 0 ? static_cast<uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
  }
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}

// The word check step by step as defined.
uint16_t WordCheckModel(const std::vector<uint16_t>& words) {
  uint16_t a = 0, s = 0;
  for (uint16_t w : words) {
    s ^= w;
    for (int i = 0; i < 16; ++i) {
      if (((a ^ w) & 0x8000) != 0) a ^= 0x6815;
      a = static_cast<uint16_t>(a << 1);
      w = static_cast<uint16_t>(w << 1);
    }
  }
  a ^= 2;
  uint16_t p = a ^ s;
  uint16_t parity = 0;
  for (; p != 0; p >>= 1) parity ^= p & 1;
  return static_cast<uint16_t>(a | parity);
}

TEST(PduChecks, Crc16IsTheSwappedUsbCrc) {
  const char* check = "123456789";
  EXPECT_EQ(cp_Crc16(reinterpret_cast<const uint8_t*>(check), 9), 0xC8B4);
  EXPECT_EQ(cp_Crc16(nullptr, 0), 0x0000);
  std::mt19937 rng(28);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> data(rng() % 64);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const uint16_t model = Crc16UsbModel(data);
    EXPECT_EQ(cp_Crc16(data.data(), static_cast<uint32_t>(data.size())),
              static_cast<uint16_t>(model << 8 | model >> 8));
  }
}

TEST(PduChecks, WordCheckFollowsTheBitSerialDefinition) {
  EXPECT_EQ(cp_WordCheck(nullptr, 0), 3);
  const uint16_t one = 0x1234;
  EXPECT_EQ(cp_WordCheck(&one, 1), 0x5373);
  std::mt19937 rng(5110);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint16_t> words(rng() % 24);
    for (uint16_t& w : words) w = static_cast<uint16_t>(rng());
    EXPECT_EQ(cp_WordCheck(words.data(), static_cast<uint32_t>(words.size())), WordCheckModel(words));
  }
}

TEST(PduFields, WritesAndReadsRoundTripAtOddOffsetsAndKeepTheNeighbours) {
  uint8_t buf[12];
  std::memset(buf, 0xA5, sizeof buf);
  EXPECT_EQ(cp_BufWriteU16(0x1234, buf, 3), 0x1234);
  EXPECT_EQ(cp_BufWriteU24(0xFF89ABCD, buf, 7), 0xFF89ABCDu);
  const uint8_t want[12] = {0xA5, 0xA5, 0xA5, 0x12, 0x34, 0xA5, 0xA5, 0x89, 0xAB, 0xCD, 0xA5, 0xA5};
  EXPECT_EQ(std::memcmp(buf, want, sizeof buf), 0);
  EXPECT_EQ(cp_BufReadU16(buf, 3), 0x1234);
  EXPECT_EQ(cp_BufReadU24(buf, 7), 0x89ABCDu);
  EXPECT_EQ(cp_BufReadU32(buf, 1), 0xA5A51234u);
  EXPECT_EQ(cp_BufReadU32(buf, 7), 0x89ABCDA5u);
  EXPECT_EQ(cp_BufReadBits(buf, 3 * 8 + 3, 9), 0x123u);  // 0x12 0x34 from bit 3
  EXPECT_EQ(cp_BufReadBits(buf, 0, 0), 0u);
  EXPECT_EQ(cp_BufReadBits(buf, 0, 33), 0u);

  const uint8_t channel[2] = {0x1A, 0xBC};
  const P25ChannelField c = cp_BufReadChannel(channel, 0);
  EXPECT_EQ(c.id, 1);
  EXPECT_EQ(c.number, 0xABC);
}

TEST(PduFields, ByteElements) {
  uint16_t ring[256] = {};
  ring[254] = 0x7AB;  // only the low byte counts
  ring[255] = 0xCD;
  ring[0] = 0x1EF;
  EXPECT_EQ(cp_BytesToU24(ring, 254), 0xABCDEFu) << "indices wrap at 256";
  cp_U24ToBytes(0xFF123456, ring, 5);
  cp_U16ToBytes(0xBEEF, ring, 8);
  EXPECT_EQ((std::vector<uint16_t>(ring + 4, ring + 11)),
            (std::vector<uint16_t>{0, 0x12, 0x34, 0x56, 0xBE, 0xEF, 0}));
  EXPECT_EQ(cp_BytesToU24(ring, 5), 0x123456u);
}

TEST(Whitening, DirectionsRunTheSequenceIndependently) {
  cp_WhitenTxReset();
  cp_WhitenRxReset();
  const uint16_t* seq = cp_WhitenSequence();
  EXPECT_EQ(seq[0], 0xEB62);
  EXPECT_EQ(seq[CP_WHITEN_LENGTH - 1], 0x5C7D);
  EXPECT_EQ(cp_WhitenRx(0xFFFF), static_cast<uint16_t>(0xFFFF ^ seq[0]));
  for (uint32_t k = 0; k < CP_WHITEN_LENGTH; ++k) EXPECT_EQ(cp_WhitenTx(0x1234), static_cast<uint16_t>(0x1234 ^ seq[k]));
  EXPECT_EQ(cp_WhitenTx(0), seq[0]) << "back at the start after 147";
  EXPECT_EQ(cp_WhitenRx(0), seq[1]) << "receive position untouched";
  EXPECT_EQ(cp_WhitenTx(seq[1]), 0) << "whitening twice gives the value back";
  cp_WhitenRxReset();
  EXPECT_EQ(cp_WhitenRx(0), seq[0]);
  EXPECT_EQ(cp_WhitenTx(0), seq[2]) << "transmit position untouched by the receive reset";
}

}  // namespace
