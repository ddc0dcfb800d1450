// OTAP PDUs: golden bytes built and parsed both ways, the parse refusals of
// received bytes, the describe texts and the buffer rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "otap/otap_pdu.h"
#include "otap/transfer_map.h"
#include "platform/testkit/testkit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const PduBuffer* p) { return Bytes(p->data, p->data + p->length); }

PduBuffer* Buffer(const Bytes& b) { return otap_PduBufferFromBytes(b.data(), static_cast<uint16_t>(b.size())); }

using HolePairs = std::vector<std::pair<uint32_t, uint32_t>>;

// The holes of a list as (first, last) pairs; the list is freed.
HolePairs HolesOf(Hole* list) {
  HolePairs out;
  for (const Hole* h = list; h != nullptr; h = h->next) out.emplace_back(h->first, h->last);
  otap_HoleListFree(list);
  return out;
}

// A datagram sealed with kind 1: the CRC-16/GSM trailer of an independent
// encoder appended.
Bytes WithTrailer(Bytes b) {
  b[1] = static_cast<uint8_t>((b[1] & 0x9F) | 0x20);
  const uint16_t crc = kr_otap_file::Crc16Gsm(b.data(), b.size());
  b.push_back(static_cast<uint8_t>(crc >> 8));
  b.push_back(static_cast<uint8_t>(crc));
  return b;
}

class OtapPduTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    live_ = otap_PduBufferLiveCount();
    heap_ = sys_HeapLiveBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(otap_PduBufferLiveCount(), live_);
    EXPECT_EQ(sys_HeapLiveBlocks(), heap_);
    tk::MachineTest::TearDown();
  }
  uint32_t live_ = 0;
  uint32_t heap_ = 0;
};

TEST_F(OtapPduTest, TypeTable) {
  const char* names[] = {"OTAP_INVALID_DATAGRAM",
                         "OTAP_REGISTER_COMMAND",
                         "OTAP_REGISTER_RESPONSE",
                         "OTAP_ACTIVATE_COMMAND",
                         "OTAP_GET_FILE_COMMAND",
                         "OTAP_PUT_FILE_COMMAND",
                         "OTAP_GET_DATA_COMMAND",
                         "OTAP_SET_GROUP_MEMBERSHIP_COMMAND",
                         "OTAP_QUERY_DEVICES_COMMAND",
                         "OTAP_QUERY_DEVICES_RESPONSE",
                         "OTAP_ROLLBACK_COMMAND",
                         "OTAP_QUERY_STATUS_COMMAND",
                         "OTAP_QUERY_STATUS_RESPONSE",
                         "OTAP_ACTIVATE_RESPONSE",
                         "OTAP_ROLLBACK_RESPONSE"};
  const uint8_t mins[] = {0, 4, 1, 5, 6, 8, 6, 4, 1, 1, 5, 0, 9, 5, 5};
  const uint32_t must_fit = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 10;
  for (uint8_t t = 0; t < OTAP_DATAGRAM_TYPES; t++) {
    SCOPED_TRACE(t);
    EXPECT_STREQ(otap_DatagramInfo(t).name, names[t]);
    EXPECT_EQ(otap_DatagramInfo(t).min_payload, mins[t]);
    EXPECT_EQ(otap_DatagramInfo(t).must_fit, ((must_fit >> t) & 1) != 0);
    if (t == 0) continue;
    Datagram* d = otap_DatagramCreate(t);
    EXPECT_EQ(otap_PduBufferLength(otap_DatagramPdu(d)), 6 + mins[t]);
    EXPECT_EQ(otap_PduBufferData(otap_DatagramPdu(d))[0], 0x80 | t);
    otap_DatagramFree(d);
  }
  EXPECT_EQ(otap_MinDatagramSize(), 16);
  EXPECT_FATAL(otap_DatagramCreate(0), 0, 0);
  EXPECT_FATAL(otap_DatagramCreate(15), 15, 0);
}

TEST_F(OtapPduTest, GoldenDatagramsBothWays) {
  // REGISTER_COMMAND for entity 0x123456, Ns 5, R, time 0, no checksum.
  const Bytes reg{0x81, 0x01, 0x05, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x00};
  Datagram* d = otap_DatagramCreate(OTAP_REGISTER_COMMAND);
  otap_DatagramSetEntity(d, 0x123456);
  otap_DatagramSetNs(d, 5);
  otap_DatagramSetR(d, true);
  otap_DatagramSetTime(d, 0);
  EXPECT_EQ(BytesOf(otap_DatagramPdu(d)), reg);
  otap_DatagramFree(d);
  PduBuffer* in = Buffer(reg);
  d = otap_DatagramParse(in);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(otap_DatagramType(d), OTAP_REGISTER_COMMAND);
  EXPECT_TRUE(otap_DatagramValid(d));
  EXPECT_EQ(otap_DatagramNs(d), 5);
  EXPECT_TRUE(otap_DatagramR(d));
  EXPECT_EQ(otap_DatagramT(d), 0u);
  EXPECT_EQ(otap_DatagramTime(d), 0u);
  EXPECT_EQ(otap_DatagramChecksumKind(d), 0);
  EXPECT_EQ(otap_DatagramPayloadLength(d), 4);
  otap_DatagramFree(d);
  otap_PduBufferFree(in);

  // PUT_FILE_COMMAND: 1000 blocks of 480 bytes, a manifest, sealed.
  d = otap_DatagramCreate(OTAP_PUT_FILE_COMMAND);
  otap_DatagramSetSufi(d, 0xA1B2C3D4);
  otap_DatagramSetManifest(d, true);
  otap_DatagramSetBlockSize(d, 480);
  otap_DatagramSetBlockCount(d, 1000);
  otap_DatagramSetT(d, 0xABCDEF);
  otap_DatagramSetChecksumKind(d, 1);
  otap_DatagramSeal(d);
  const Bytes put = BytesOf(otap_DatagramPdu(d));
  const Bytes body{0x85, 0x20, 0x00, 0xAB, 0xCD, 0xEF, 0xA1, 0xB2, 0xC3, 0xD4, 0x9E, 0x00, 0x03, 0xE8};
  EXPECT_EQ(put, WithTrailer(body));
  otap_DatagramFree(d);
  in = Buffer(put);
  d = otap_DatagramParse(in);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(otap_DatagramSufi(d), 0xA1B2C3D4u);
  EXPECT_TRUE(otap_DatagramManifest(d));
  EXPECT_EQ(otap_DatagramBlockSize(d), 480);
  EXPECT_EQ(otap_DatagramBlockCount(d), 1000u);
  EXPECT_EQ(otap_DatagramT(d), 0xABCDEFu);
  EXPECT_EQ(otap_DatagramPayloadLength(d), 8);
  otap_DatagramSetChecksumKind(d, 0);  // the trailer goes
  Bytes plain = body;
  plain[1] = 0x00;
  EXPECT_EQ(BytesOf(otap_DatagramPdu(d)), plain);
  otap_DatagramFree(d);
  otap_PduBufferFree(in);
  // One flipped bit: the trailer no longer holds.
  Bytes bad = put;
  bad[8] ^= 0x01;
  in = Buffer(bad);
  EXPECT_EQ(otap_DatagramParse(in), nullptr);
  otap_PduBufferFree(in);

  // QUERY_STATUS_RESPONSE and ACTIVATE_RESPONSE fields.
  d = otap_DatagramCreate(OTAP_QUERY_STATUS_RESPONSE);
  otap_DatagramSetSufi(d, 0x01020304);
  otap_DatagramSetLastSufi(d, 0x05060708);
  otap_DatagramSetLastResult(d, 9);
  EXPECT_EQ(BytesOf(otap_DatagramPdu(d)), (Bytes{0x8C, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  otap_DatagramFree(d);
  d = otap_DatagramCreate(OTAP_ACTIVATE_RESPONSE);
  otap_DatagramSetSufi(d, 0xCAFE);
  otap_DatagramSetArgument(d, 3);
  EXPECT_EQ(BytesOf(otap_DatagramPdu(d)), (Bytes{0x8D, 0, 0, 0, 0, 0, 0, 0, 0xCA, 0xFE, 3}));
  EXPECT_EQ(otap_DatagramArgument(d), 3);
  otap_DatagramFree(d);
}

TEST_F(OtapPduTest, TimeExponent) {
  const struct {
    uint32_t seconds;
    uint8_t e;
    uint32_t read;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 3}, {3, 2, 3}, {10, 4, 15}, {32767, 15, 32767}, {100000, 15, 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    Datagram* d = otap_DatagramCreate(OTAP_REGISTER_RESPONSE);
    otap_DatagramSetR(d, true);
    otap_DatagramSetTime(d, c.seconds);
    EXPECT_EQ(otap_DatagramTimeExponent(d), c.e);
    EXPECT_EQ(otap_DatagramTime(d), c.read);
    EXPECT_EQ(otap_PduBufferData(otap_DatagramPdu(d))[1], (c.e << 1) | 1);
    otap_DatagramFree(d);
  }
}

TEST_F(OtapPduTest, ParseRefusals) {
  const Bytes activate{0x83, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01};
  const struct {
    const char* what;
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {"activate", activate, true},
      {"activate sealed", WithTrailer(activate), true},
      {"checksum kind 2", [&] { Bytes b = activate; b[1] |= 0x40; return b; }(), false},
      {"checksum kind 3", [&] { Bytes b = activate; b[1] |= 0x60; return b; }(), false},
      {"bit 5 of byte 0", [&] { Bytes b = activate; b[0] |= 0x20; return b; }(), false},
      {"bit 6 of byte 0", [&] { Bytes b = activate; b[0] |= 0x40; return b; }(), false},
      {"activate with a 4-byte payload", Bytes(activate.begin(), activate.end() - 1), false},
      {"activate sealed with a 4-byte payload", WithTrailer(Bytes(activate.begin(), activate.end() - 1)), false},
      {"type 0", {0x80, 0, 0, 0, 0, 0, 0, 0}, false},
      {"type 15", {0x8F, 0, 0, 0, 0, 0, 0, 0}, false},
      {"query status, no payload", {0x8B, 0, 0, 0, 0, 0}, true},
      {"5 bytes", {0x8B, 0, 0, 0, 0}, false},
      {"broadcast", {0x10, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PduBuffer* in = Buffer(c.bytes);
    Datagram* d = otap_DatagramParse(in);
    EXPECT_EQ(d != nullptr, c.accepted);
    otap_DatagramFree(d);
    otap_PduBufferFree(in);
  }
  // Datagrams of 1 to 7 bytes with checksum kind 1: never a payload length
  // below zero, whatever trailer they happen to carry.
  for (uint16_t n = 1; n <= 7; n++) {
    for (uint8_t type : {OTAP_QUERY_STATUS_COMMAND, OTAP_REGISTER_RESPONSE}) {
      SCOPED_TRACE(std::to_string(n) + " bytes, type " + std::to_string(type));
      Bytes b(n, 0);
      b[0] = static_cast<uint8_t>(0x80 | type);
      if (n > 1) b[1] = 0x20;
      if (n >= 4) {
        const uint16_t crc = kr_otap_file::Crc16Gsm(b.data(), n - 2u);
        b[n - 2] = static_cast<uint8_t>(crc >> 8);
        b[n - 1] = static_cast<uint8_t>(crc);
      }
      PduBuffer* in = Buffer(b);
      Datagram* d = otap_DatagramParse(in);
      EXPECT_EQ(d, nullptr);
      otap_DatagramFree(d);
      otap_PduBufferFree(in);
    }
  }
}

TEST_F(OtapPduTest, BroadcastGoldenAndParse) {
  // Hole list (0x12345, 0x6789A) and (7, 9).
  Broadcast* b = otap_ControlCreate();
  EXPECT_EQ(BytesOf(otap_BroadcastPdu(b)), Bytes{0x10});
  otap_ControlSetType(b, OTAP_CONTROL_HOLES);
  otap_ControlSetSufi(b, 0x11223344);
  Hole* holes = otap_HoleCreate(0x12345, 0x6789A);
  holes->next = otap_HoleCreate(7, 9);
  EXPECT_EQ(otap_HoleListWrite(b, holes), 2);
  otap_HoleListFree(holes);
  const Bytes hl{0x11, 0x11, 0x22, 0x33, 0x44, 0x12, 0x34, 0x56, 0x78, 0x9A, 0x00, 0x00, 0x70, 0x00, 0x09};
  EXPECT_EQ(BytesOf(otap_BroadcastPdu(b)), hl);
  otap_BroadcastFree(b);
  PduBuffer* in = Buffer(hl);
  b = otap_BroadcastParse(in);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(otap_ControlType(b), OTAP_CONTROL_HOLES);
  EXPECT_EQ(otap_ControlSufi(b), 0x11223344u);
  EXPECT_EQ(HolesOf(otap_HoleListRead(b)), (HolePairs{{7, 9}, {0x12345, 0x6789A}})) << "read in block order";
  char text[64];
  otap_ControlDescribe(b, text, sizeof text);
  EXPECT_STREQ(text, "HoleList sufi=11223344 (74565,424090),(7,9),");
  otap_ControlDescribe(b, text, 40);  // the second entry no longer fits
  EXPECT_STREQ(text, "HoleList sufi=11223344 (74565,424090),");
  otap_BroadcastFree(b);
  otap_PduBufferFree(in);
  // A sender's overlapping entries out of order: joined, in block order.
  const Bytes overlap{0x11, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x30, 0x00, 0x05, 0x00, 0x00, 0x40,
                      0x00, 0x08, 0x00, 0x00, 0x10, 0x00, 0x01};
  in = Buffer(overlap);
  b = otap_BroadcastParse(in);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(HolesOf(otap_HoleListRead(b)), (HolePairs{{1, 1}, {3, 8}}));
  otap_BroadcastFree(b);
  otap_PduBufferFree(in);

  // Done and abort.
  b = otap_ControlCreate();
  otap_ControlSetType(b, OTAP_CONTROL_DONE);
  otap_ControlSetSufi(b, 1);
  otap_ControlSetAddress(b, 0xABCDEF);
  EXPECT_EQ(BytesOf(otap_BroadcastPdu(b)), (Bytes{0x12, 0, 0, 0, 1, 0xAB, 0xCD, 0xEF}));
  otap_ControlDescribe(b, text, sizeof text);
  EXPECT_STREQ(text, "Done sufi=0x00000001");
  otap_BroadcastFree(b);
  b = otap_ControlCreate();
  otap_ControlSetType(b, OTAP_CONTROL_ABORT);
  otap_ControlSetSufi(b, 0xFEED);
  otap_ControlSetAddress(b, 0x123456);
  otap_ControlSetReason(b, 4);
  EXPECT_EQ(BytesOf(otap_BroadcastPdu(b)), (Bytes{0x13, 0, 0, 0xFE, 0xED, 0x12, 0x34, 0x56, 4}));
  otap_ControlDescribe(b, text, sizeof text);
  EXPECT_STREQ(text, "Abort(4) sufi=0000FEED");
  otap_DataDescribe(b, text, sizeof text);
  EXPECT_STREQ(text, "Not broadcast data");
  otap_BroadcastFree(b);

  // Data block 0xABCDE of SUFI 1.
  b = otap_DataCreate();
  otap_DataSetBlock(b, 0xABCDE);
  otap_DataSetSufi(b, 1);
  EXPECT_EQ(otap_DataMaxLength(), 501);
  otap_DataSetLength(b, 3);
  otap_DataBytes(b)[0] = 0xDE;
  otap_DataBytes(b)[1] = 0xAD;
  otap_DataBytes(b)[2] = 0x01;
  EXPECT_EQ(BytesOf(otap_BroadcastPdu(b)), (Bytes{0x0A, 0xBC, 0xDE, 0, 0, 0, 1, 0xDE, 0xAD, 0x01}));
  otap_DataDescribe(b, text, sizeof text);
  EXPECT_STREQ(text, "Data[3]: sufi=00000001, block=703710 DE AD 01 ");
  otap_DataDescribe(b, text, 43);
  EXPECT_STREQ(text, "Data[3]: sufi=00000001, block=703710 ...");
  otap_ControlDescribe(b, text, sizeof text);
  EXPECT_STREQ(text, "Not broadcast control");
  otap_DataSetLength(b, 1000);
  EXPECT_EQ(otap_DataLength(b), 501);
  otap_BroadcastFree(b);
  b = otap_ControlCreate();
  otap_ControlSetType(b, 5);
  otap_ControlDescribe(b, text, sizeof text);
  EXPECT_STREQ(text, "unknown broadcast control");
  otap_BroadcastFree(b);

  const struct {
    const char* what;
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {"4 bytes", {0x10, 0, 0, 0}, false},
      {"empty hole list", {0x11, 0, 0, 0, 1}, true},
      {"done of 7 bytes", {0x12, 0, 0, 0, 1, 0, 0}, false},
      {"done", {0x12, 0, 0, 0, 1, 0, 0, 0}, true},
      {"abort of 8 bytes", {0x13, 0, 0, 0, 1, 0, 0, 0}, false},
      {"abort", {0x13, 0, 0, 0, 1, 0, 0, 0, 2}, true},
      {"control type 4", {0x14, 0, 0, 0, 1, 0, 0, 0, 2}, false},
      {"control type 0", {0x10, 0, 0, 0, 1, 0, 0, 0, 2}, false},
      {"data of 6 bytes", {0x00, 0, 0, 0, 0, 0}, false},
      {"data of 7 bytes", {0x00, 0, 0, 0, 0, 0, 1}, true},
      {"bit 5", {0x20, 0, 0, 0, 0, 0, 1}, false},
      {"bit 6", {0x40, 0, 0, 0, 0, 0, 1}, false},
      {"datagram", {0x81, 0, 0, 0, 0, 0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    in = Buffer(c.bytes);
    b = otap_BroadcastParse(in);
    EXPECT_EQ(b != nullptr, c.accepted);
    otap_BroadcastFree(b);
    otap_PduBufferFree(in);
  }
}

TEST_F(OtapPduTest, AccessorsOfTheWrongKindAnswerZero) {
  const Bytes done{0x12, 0, 0, 0, 1, 0xAB, 0xCD, 0xEF};
  PduBuffer* in = Buffer(done);
  Broadcast* b = otap_BroadcastParse(in);
  ASSERT_NE(b, nullptr);
  tk::ClearLogs();
  EXPECT_EQ(otap_ControlReason(b), 0);  // an abort field of a done PDU
  EXPECT_EQ(otap_HoleListRead(b), nullptr);
  EXPECT_EQ(otap_DataBlock(b), 0u);
  EXPECT_EQ(otap_DataBytes(b), nullptr);
  otap_DataSetSufi(b, 7);  // nothing written
  EXPECT_EQ(BytesOf(otap_BroadcastPdu(b)), done);
  EXPECT_EQ(tk::LogCount(OTAP_LOG_BROADCAST_USE), 5u);
  otap_BroadcastFree(b);
  otap_PduBufferFree(in);
  // A datagram field past a short buffer.
  Datagram* d = otap_DatagramCreate(OTAP_REGISTER_RESPONSE);
  tk::ClearLogs();
  EXPECT_EQ(otap_DatagramSufi(d), 0u);
  EXPECT_EQ(otap_DatagramBlockCount(d), 0u);
  EXPECT_EQ(tk::LogCount(OTAP_LOG_PDU_USE), 2u);
  otap_DatagramFree(d);
}

TEST_F(OtapPduTest, BufferRules) {
  EXPECT_EQ(otap_PduBufferCreate(0), nullptr);
  EXPECT_EQ(otap_PduBufferCreate(509), nullptr);
  PduBuffer* p = otap_PduBufferCreate(508);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(otap_PduBufferLiveCount(), live_ + 1);
  p->data[0] = 0x55;
  otap_PduBufferResize(p, 2);
  p->data[1] = 0x66;
  otap_PduBufferResize(p, 600);  // grows: the content kept, the new bytes zero
  EXPECT_EQ(p->data[0], 0x55);
  EXPECT_EQ(p->data[1], 0x66);
  EXPECT_EQ(p->data[2], 0);
  EXPECT_EQ(p->data[599], 0);
  tk::ClearLogs();
  otap_PduBufferResize(p, 0);
  EXPECT_EQ(otap_PduBufferLength(p), 600);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_PDU_USE));
  PduBuffer* c = otap_PduBufferCopy(p);
  EXPECT_EQ(BytesOf(c), BytesOf(p));
  EXPECT_EQ(otap_PduBufferLiveCount(), live_ + 2);
  otap_PduBufferFree(c);
  otap_PduBufferFree(p);
  EXPECT_EQ(otap_PduBufferLiveCount(), live_);

  // A hole list keeps within the largest payload: 100 entries of 5 bytes.
  Broadcast* b = otap_ControlCreate();
  otap_ControlSetType(b, OTAP_CONTROL_HOLES);
  Hole* holes = nullptr;
  for (uint32_t k = 120; k-- > 0;) {
    Hole* h = otap_HoleCreate(2 * k, 2 * k);
    h->next = holes;
    holes = h;
  }
  EXPECT_EQ(otap_HoleListWrite(b, holes), 100);
  EXPECT_EQ(otap_PduBufferLength(otap_BroadcastPdu(b)), 505);
  otap_HoleListFree(holes);
  otap_BroadcastFree(b);
}

TEST_F(OtapPduTest, DescribeDatagram) {
  Datagram* d = otap_DatagramCreate(OTAP_PUT_FILE_COMMAND);
  otap_DatagramSetNs(d, 63);
  otap_DatagramSetT(d, 0x00ABCD);
  otap_DatagramSetTime(d, 10);
  char text[80];
  EXPECT_EQ(otap_DatagramDescribe(d, text, sizeof text), std::strlen("OTAP_PUT_FILE_COMMAND Ns=63 T=00ABCD - 15 s"));
  EXPECT_STREQ(text, "OTAP_PUT_FILE_COMMAND Ns=63 T=00ABCD - 15 s");
  otap_DatagramDescribe(d, text, 10);
  EXPECT_STREQ(text, "OTAP_PUT_");
  otap_DatagramFree(d);
}


}  // namespace
