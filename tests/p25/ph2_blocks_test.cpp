// Phase 2 block parser: message 92 -> the kind-6 note, encryption sync, the
// MAC PDU opcodes, the MAC message scan with its edge cases, the records of
// the MAC messages, and the call fields taken after each PDU.
#include <gtest/gtest.h>

#include "tests/p25/ph2_fixture.h"

using ph2::g_up;

namespace {

using U32s = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

class Ph2BlocksTest : public Ph2Test {
 protected:
  void SetUp() override {
    Ph2Test::SetUp();
    Shared([](RadioSharedState* s) {
      s->NetworkType = 3;
      s->CurrentSystem = 0x2B7;
      s->CurrentWacn = 0xBEE00;
    });
    Select(0);
    Clear();
  }
  // An ACTIVE PDU (kind 0) of these messages heard on slot word slot.
  void Active(const std::vector<Bytes>& messages, uint16_t slot = 2) {
    Block({0, 0, slot, 0, tk::Ph2MacPdu(4, messages)});
  }
  const TrkEvent* Event(size_t i) {
    size_t n = 0;
    for (const ph2::Up& u : g_up)
      if (u.kind == P25_PH2_UP_EVENT && n++ == i) return &u.ev;
    return nullptr;
  }
};

uint32_t R(const TrkEvent* e, uint32_t at, uint32_t width) { return trk_EventRead(e, at, width); }

const Bytes kGroupUser = {0x01, 0x80, 0x12, 0x34, 0x0A, 0x0B, 0x0C};  // flag, group 0x1234, source 0x0A0B0C

TEST_F(Ph2BlocksTest, EveryBlockGoesToTrunkingFirst) {
  struct Case {
    uint16_t kind, status;
    uint8_t status_is_2, length;
  };
  const Case cases[] = {{0, 0, 0, 23}, {1, 2, 1, 23}, {2, 7, 0, 23}, {3, 0, 0, 2}, {4, 2, 1, 18}, {9, 1, 0, 23}};
  Bytes bytes(24);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x60 + i);
  bytes[0] = 0;  // MAC opcode 0: nothing decoded
  for (const Case& c : cases) {
    Clear();
    Block({1, c.kind, 2, c.status, bytes});
    ASSERT_FALSE(g_up.empty());
    const ph2::Up& u = g_up[0];
    EXPECT_EQ(u.kind, P25_PH2_UP_BLOCK);
    EXPECT_EQ(u.note.status_is_2, c.status_is_2) << c.kind;
    EXPECT_EQ(u.note.block_kind, c.kind);
    EXPECT_EQ(u.note.logical_channel, 1);
    EXPECT_EQ(u.note.length, c.length) << c.kind;
    Bytes want = bytes;
    if (c.kind == 2) want[12] = static_cast<uint8_t>(c.status);
    EXPECT_EQ(u.block, want) << c.kind;
  }
}

TEST_F(Ph2BlocksTest, EncryptionSyncIsStored) {
  const Bytes sync = {0x84, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Block({0, 2, 2, 0, sync});
  const RadioSharedState s = Snapshot();
  EXPECT_EQ(s.RxAlgorithmId, 0x84);
  EXPECT_EQ(s.RxKeyId, 0x1234);
  EXPECT_EQ(s.RxMessageIndicator[0], 0x0102);
  EXPECT_EQ(s.RxMessageIndicator[3], 0x0708);
  EXPECT_EQ(ph2::Kinds(), (U32s{P25_PH2_UP_BLOCK, P25_PH2_UP_CRYPTO}));
  // Status word 1: passed on only.
  Clear();
  Block({0, 2, 2, 1, sync});
  EXPECT_EQ(ph2::Kinds(), U32s{P25_PH2_UP_BLOCK});
}

TEST_F(Ph2BlocksTest, MacOpcodesSetTheMacState) {
  Bytes ptt(18);
  for (size_t i = 1; i <= 8; ++i) ptt[i] = static_cast<uint8_t>(0x10 + i);  // message indicator
  ptt[10] = 0x81;
  ptt[11] = 0x00;
  ptt[12] = 0x07;
  ptt[13] = 0x0A, ptt[14] = 0x0B, ptt[15] = 0x0C;
  ptt[16] = 0x12, ptt[17] = 0x34;
  struct Case {
    uint8_t opcode;
    uint16_t colour;    // bytes 1-2 of END PTT
    uint32_t want_mac;  // after; 9 = unchanged (HANGTIME before)
    U32s kinds;
    U32s ids;
  };
  const Case cases[] = {
      {0, 0, 9, {6}, {}},      {1, 0, 9, {6, 3, 9, 5}, {0x49}},          {2, 0x02A5, 9, {6, 5, 5}, {0x42, 0x4E}},
      {2, 0x02A6, 9, {6}, {}}, {3, 0, P25_PH2_MAC_IDLE, {6, 5}, {0x42}}, {4, 0, P25_PH2_MAC_ACTIVE, {6, 3}, {}},
      {5, 0, 9, {6}, {}},      {6, 0, P25_PH2_MAC_HANGTIME, {6, 3}, {}}, {7, 0, 9, {6}, {}},
  };
  for (const Case& c : cases) {
    OnCp([] { p25_Ph2TestSetChannel(P25_PH2_MAC_HANGTIME, 0, 0); });
    Clear();
    Bytes pdu = c.opcode == 1 ? ptt : Bytes(18);
    pdu[0] = static_cast<uint8_t>(c.opcode << 5);
    if (c.opcode == 2) {
      pdu[1] = static_cast<uint8_t>(c.colour >> 8);
      pdu[2] = static_cast<uint8_t>(c.colour);
      pdu[13] = 0x0A, pdu[14] = 0x0B, pdu[15] = 0x0C, pdu[16] = 0x56, pdu[17] = 0x78;
    }
    Block({0, 0, 2, 0, pdu});
    SCOPED_TRACE(testing::Message() << "MAC opcode " << int(c.opcode));
    EXPECT_EQ(ph2::Kinds(), c.kinds);
    EXPECT_EQ(ph2::EventIds(), c.ids);
    EXPECT_EQ(View().mac_state, c.want_mac == 9 ? P25_PH2_MAC_HANGTIME : c.want_mac);
    if (c.opcode == 1) {
      const RadioSharedState s = Snapshot();
      EXPECT_EQ(s.RxMessageIndicator[0], 0x1112);
      EXPECT_EQ(s.RxAlgorithmId, 0x81);
      EXPECT_EQ(s.RxKeyId, 0x0007);
      EXPECT_EQ(s.RxSourceUnit, 0x0A0B0Cu);
      EXPECT_EQ(s.RxTalkgroup, 0x1234);
      EXPECT_EQ(s.RxMfid, 0);
      EXPECT_EQ(View().talkers[0].source, 0x0A0B0Cu);
      EXPECT_EQ(View().talkers[0].group, 0x1234);
      EXPECT_EQ(View().pending_call_type, 1u);
      EXPECT_EQ(R(Event(0), 48, 4), 0x0A0B0Cu);
      EXPECT_EQ(R(Event(0), 52, 2), 0x1234u);
    }
    if (c.ids.size() == 2) {
      EXPECT_EQ(R(Event(1), 36, 4), 0x0A0B0Cu);
      EXPECT_EQ(R(Event(1), 40, 2), 0x5678u);
    }
  }
}

TEST_F(Ph2BlocksTest, MessageScanEdges) {
  auto mfr = [](uint8_t mfid, uint8_t length) {
    Bytes m = {0x80, mfid, length};
    m.resize(length > 3 ? length : 3, 0);
    return m;
  };
  struct Case {
    const char* what;
    std::vector<Bytes> messages;
    U32s ids;
    uint16_t kind = 0;  // 1: the 21-byte PDU
  };
  const Case cases[] = {
      {"0x00 first", {{0x00}, kGroupUser}, {}},
      {"0xFF first", {{0xFF}, kGroupUser}, {}},
      {"0x30 skipped by 5", {{0x30, 1, 2, 3, 4}, kGroupUser}, {0x43}},
      {"0x12 count 2 is 11", {{0x12, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kGroupUser}, {0x43}, 1},
      {"0x12 count 2 leaves too little", {{0x12, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kGroupUser}, {}},
      {"0x11 count 1 is 6", {{0x11, 0x01, 0, 0, 0, 0}, kGroupUser}, {0x43}},
      {"MFID 0xD8 skipped", {mfr(0xD8, 4), kGroupUser}, {0x43}},
      {"MFID 0x12 ends", {mfr(0x12, 4), kGroupUser}, {}},
      {"manufacturer length 2", {mfr(0xD8, 2), kGroupUser}, {}},
      {"manufacturer length beyond", {mfr(0xD8, 40), kGroupUser}, {}},
      {"unknown opcode ends", {{0x0F, 0, 0}, kGroupUser}, {}},
      {"longer than the rest", {kGroupUser, {0x02, 0, 0, 0, 1, 0, 0, 2}, {0x40, 0, 0, 0, 0, 0, 0, 0, 0}}, {0x43, 0x44}},
      {"MFID 0x90 0x83", {{0x83, 0x90, 0x07, 0x45, 0x67, 0x10, 0x23}, kGroupUser}, {0x9048, 0x43}},
      {"MFID 0x90 other opcode", {{0x81, 0x90, 0x07, 0, 0, 0, 0}, kGroupUser}, {}},
  };
  for (const Case& c : cases) {
    Clear();
    Block({0, c.kind, 2, 0, tk::Ph2MacPdu(4, c.messages, c.kind == 1 ? 21 : 18)});
    EXPECT_EQ(ph2::EventIds(), c.ids) << c.what;
  }
}

TEST_F(Ph2BlocksTest, ManufacturerGroupUserReadsOnlyInsideThePdu) {
  // 0xA0 reads to octet 16 whatever its length octet says.
  Bytes a0 = {0xA0, 0x90, 0x03, 0x00, 0x43, 0x21, 0x0A, 0x0B, 0x0C, 0xAB, 0xCD, 0xE1, 0x23, 0x0F, 0xED, 0xCB};
  Active({a0});
  ASSERT_EQ(ph2::EventIds(), U32s{0x9047});
  const TrkEvent* e = Event(0);
  EXPECT_EQ(R(e, 36, 4), 0x0A0B0Cu);
  EXPECT_EQ(R(e, 40, 2), 0x4321u);
  EXPECT_EQ(R(e, TRK_EV_EXPLICIT, 1), 1u);
  EXPECT_EQ(R(e, 52, 4), 0x0FEDCBu);
  EXPECT_EQ(R(e, 56, 2), 0x123u);
  EXPECT_EQ(R(e, 60, 4), 0xABCDEu);
  EXPECT_EQ(R(e, 64, 4), 2u);
  EXPECT_EQ(View().talkers[0].flag, 0);
  // Two octets later it does not fit the 18-byte PDU: the scan ends.
  Clear();
  const Bytes skip4 = {0x11, 0x00, 0, 0};  // 0x11 with count 0: 4 octets
  Active({skip4, a0});
  EXPECT_TRUE(ph2::EventIds().empty());
  // The 21-byte PDU of kind 1 has room for it.
  Clear();
  Block({0, 1, 2, 0, tk::Ph2MacPdu(4, {skip4, a0}, 21)});
  EXPECT_EQ(ph2::EventIds(), U32s{0x9047});
}

TEST_F(Ph2BlocksTest, MacReleaseOnlyForThisRadio) {
  // Own unit 0xA1B2C3, colour code 0x2A5.
  struct Case {
    Bytes msg;
    uint16_t slot;
    bool reported;
    uint32_t end_pending;  // machine in TRANSMITTING
  };
  const Case cases[] = {
      {{0x31, 0x80, 0xA1, 0xB2, 0xC3, 0x02, 0xA5}, 2, true, 2},
      {{0x31, 0xC0, 0xA1, 0xB2, 0xC3, 0x02, 0xA5}, 2, true, 0},
      {{0x31, 0x40, 0xA1, 0xB2, 0xC3, 0x02, 0xA5}, 2, false, 0},
      {{0x31, 0x80, 0xA1, 0xB2, 0xC4, 0x02, 0xA5}, 2, false, 0},
      {{0x31, 0x80, 0xA1, 0xB2, 0xC3, 0x02, 0xA6}, 2, false, 0},
      {{0x31, 0x80, 0xA1, 0xB2, 0xC3, 0x02, 0xA5}, 0, false, 0},
  };
  for (const Case& c : cases) {
    OnCp([] {
      p25_Ph2TestReset();
      p25_Ph2TestSetState(P25_PH2_TRANSMITTING);
    });
    Clear();
    Active({c.msg, kGroupUser}, c.slot);
    const P25Ph2View v = View();
    SCOPED_TRACE(testing::Message() << std::hex << int(c.msg[1]) << " slot " << c.slot);
    EXPECT_EQ(ph2::EventIds(), c.reported ? (U32s{0x4F, 0x43}) : (U32s{0x43}));
    EXPECT_EQ(v.state, c.reported ? P25_PH2_ENDING : P25_PH2_TRANSMITTING);
    EXPECT_EQ(v.end_pending, c.end_pending);
    if (c.reported) {
      EXPECT_EQ(R(Event(0), 36, 1), c.msg[1] >> 7);
      EXPECT_EQ(R(Event(0), 37, 1), (c.msg[1] & 0x40) == 0 ? 1u : 0u);
      EXPECT_EQ(R(Event(0), 40, 4), 0xA1B2C3u);
    }
  }
}

TEST_F(Ph2BlocksTest, MessageRecords) {
  struct Field {
    uint32_t at, width, value;
  };
  struct Case {
    Bytes msg;
    uint32_t id;
    std::vector<Field> fields;
  };
  const uint32_t sys = 0x2B7, wacn = 0xBEE00;
  const Case cases[] = {
      // group voice grant: flag, channel 0x1123 as transmit and receive, group, source as target
      {{0x40, 0x80, 0x11, 0x23, 0x45, 0x67, 0x0A, 0x0B, 0x0C},
       0x00,
       {{8, 4, 0x0A0B0C}, {36, 4, 0x0A0B0C}, {52, 2, 0x4567}, {58, 4, 0x01000123}, {62, 4, 0x01000123}, {82, 1, 1}}},
      // explicit group voice grant
      {{0xC0, 0x00, 0x11, 0x23, 0x22, 0x34, 0x45, 0x67, 0x0A, 0x0B, 0x0C},
       0x00,
       {{58, 4, 0x01000123}, {62, 4, 0x02000234}, {78, 1, 1}, {52, 2, 0x4567}, {82, 1, 0}}},
      // unit-to-unit grant: abbreviated identities of source and target
      {{0x44, 0x11, 0x23, 0x00, 0x00, 0x05, 0x00, 0x00, 0x06},
       0x04,
       {{8, 4, 5},
        {36, 4, 6},
        {40, 4, 0x01000123},
        {44, 4, 0x01000123},
        {52, 4, 6},
        {56, 2, sys},
        {60, 4, wacn},
        {64, 4, 5},
        {68, 2, sys},
        {72, 4, wacn}}},
      // explicit unit-to-unit grant, receive channel 15/4095 = the transmit channel
      {{0xC4, 0x11, 0x23, 0xFF, 0xFF, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x06, 0x00, 0x00, 0x05},
       0x04,
       {{8, 4, 5},
        {36, 4, 6},
        {40, 4, 0x01000123},
        {44, 4, 0x01000123},
        {49, 1, 0},
        {52, 4, 6},
        {56, 2, 0x123},
        {60, 4, 0xABCDE}}},
      // data channel grant, both receive forms
      {{0x54, 0x85, 0x11, 0x23, 0xFF, 0xFF, 0x00, 0x00, 0x07},
       0x14,
       {{8, 4, 7}, {36, 4, 0x01000123}, {40, 4, 0x01000123}, {46, 1, 5}, {47, 1, 1}, {48, 1, 0}}},
      {{0x54, 0x05, 0x11, 0x23, 0x22, 0x34, 0x00, 0x00, 0x07}, 0x14, {{40, 4, 0x02000234}, {48, 1, 1}, {47, 1, 0}}},
      // three channel entries, at the places of the group voice channel updates
      {{0x05, 0x80, 0x11, 0x23, 0x00, 0x01, 0x00, 0x22, 0x34, 0x00, 0x02, 0x80, 0x33, 0x45, 0x00, 0x03},
       0x4D,
       {{82, 1, 1},
        {58, 4, 0x01000123},
        {62, 4, 0x01000123},
        {52, 2, 1},
        {83, 1, 0},
        {66, 4, 0x02000234},
        {70, 4, 0x02000234},
        {54, 2, 2},
        {81, 1, 1},
        {84, 4, 0x03000345},
        {88, 4, 0x03000345},
        {56, 2, 3},
        {78, 1, 0},
        {80, 1, 2}}},
      // two explicit channel entries
      {{0x25, 0x80, 0x11, 0x23, 0x22, 0x34, 0x00, 0x01, 0x00, 0x33, 0x45, 0x44, 0x56, 0x00, 0x02},
       0x4D,
       {{82, 1, 1},
        {58, 4, 0x01000123},
        {62, 4, 0x02000234},
        {52, 2, 1},
        {83, 1, 0},
        {66, 4, 0x03000345},
        {70, 4, 0x04000456},
        {54, 2, 2},
        {78, 1, 1},
        {80, 1, 1},
        {84, 4, 0}}},
      // two implicit channel entries, and one explicit entry with its emergency bit
      {{0x42, 0x11, 0x23, 0x00, 0x01, 0x22, 0x34, 0x00, 0x02},
       0x4D,
       {{58, 4, 0x01000123},
        {62, 4, 0x01000123},
        {52, 2, 1},
        {66, 4, 0x02000234},
        {70, 4, 0x02000234},
        {54, 2, 2},
        {80, 1, 1},
        {82, 1, 0}}},
      {{0xC3, 0x80, 0x11, 0x23, 0x22, 0x34, 0x00, 0x03},
       0x4D,
       {{82, 1, 1}, {58, 4, 0x01000123}, {62, 4, 0x02000234}, {52, 2, 3}, {78, 1, 1}, {80, 1, 0}}},
      // RFSS status, implicit and explicit: where the RFSS status block puts it
      {{0x7A, 0x11, 0x12, 0xF1, 0x02, 0x03, 0x11, 0x23, 0x71},
       0x4C,
       {{46, 1, 0x11},
        {51, 1, 1},
        {44, 2, 0x2F1},
        {47, 1, 2},
        {48, 1, 3},
        {36, 4, 0x01000123},
        {40, 4, 0x01000123},
        {49, 1, 0x71},
        {52, 1, 0}}},
      {{0xFA, 0x11, 0x02, 0xF1, 0x02, 0x03, 0x11, 0x23, 0x22, 0x34, 0x71},
       0x4C,
       {{51, 1, 0}, {44, 2, 0x2F1}, {36, 4, 0x01000123}, {40, 4, 0x02000234}, {49, 1, 0x71}, {52, 1, 1}}},
      // network status, implicit
      {{0x7B, 0x11, 0xAB, 0xCD, 0xE1, 0x23, 0x11, 0x23, 0x71, 0x00, 0x00},
       0x4B,
       {{50, 1, 0x11},
        {44, 4, 0xABCDE},
        {48, 2, 0x123},
        {36, 4, 0x01000123},
        {40, 4, 0x01000123},
        {51, 1, 0x71},
        {52, 1, 0}}},
      // digits and target
      {{0x4A, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00, 0x09},
       0x0A,
       {{36, 1, 1}, {37, 1, 2}, {44, 1, 9}, {45, 1, 0}, {48, 4, 9}, {8, 4, 9}}},
      // acknowledge with extended addressing: the target's identity
      {{0x60, 0xC5, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x09},
       0x20,
       {{36, 1, 5}, {39, 1, 1}, {42, 1, 1}, {44, 4, 0xABCDE123}, {68, 4, 9}, {72, 2, 0x123}, {76, 4, 0xABCDE}}},
      // network status, explicit: where the network status block puts it
      {{0xFB, 0x03, 0xAB, 0xCD, 0xE1, 0x23, 0x11, 0x23, 0x22, 0x34, 0x07},
       0x4B,
       {{50, 1, 3},
        {44, 4, 0xABCDE},
        {48, 2, 0x123},
        {36, 4, 0x01000123},
        {40, 4, 0x02000234},
        {52, 1, 1},
        {51, 1, 7}}},
      // status update, extended source identity
      {{0xD8, 0x00, 0x11, 0x22, 0x00, 0x00, 0x09, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x06},
       0x18,
       {{8, 4, 9}, {12, 1, 1}, {36, 4, 6}, {42, 1, 0x11}, {43, 1, 0x22}, {52, 4, 6}, {60, 4, 0xABCDE}}},
      // status query, abbreviated; message update, extended
      {{0x5A, 0x00, 0x00, 0x09, 0x00, 0x00, 0x06},
       0x1A,
       {{8, 4, 9}, {12, 1, 0}, {36, 4, 6}, {52, 4, 6}, {56, 2, sys}, {60, 4, wacn}}},
      {{0xDC, 0x00, 0x12, 0x34, 0x00, 0x00, 0x09, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x06},
       0x1C,
       {{8, 4, 9}, {12, 1, 1}, {36, 4, 6}, {40, 2, 0x1234}, {56, 4, 6}, {60, 2, 0x123}, {64, 4, 0xABCDE}}},
      // unit-to-unit voice user, talker record of slot word 2
      {{0x02, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x06}, 0x44, {{8, 4, 9}, {36, 4, 6}, {56, 2, sys}}},
  };
  for (const Case& c : cases) {
    Clear();
    Active({c.msg});
    SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(c.msg[0]));
    ASSERT_EQ(ph2::EventIds(), U32s{c.id});
    const TrkEvent* e = Event(0);
    EXPECT_EQ(R(e, TRK_EV_NAC, 2), 0xFFFFu);
    Bytes raw(e->bytes + TRK_EV_RAW, e->bytes + TRK_EV_RAW + 12);
    Bytes want_raw = c.msg;
    want_raw.resize(12, 0);
    EXPECT_EQ(raw, want_raw);
    for (const Field& f : c.fields) EXPECT_EQ(R(e, f.at, f.width), f.value) << "offset " << std::dec << f.at;
  }
}

TEST_F(Ph2BlocksTest, TalkerRecordsFollowTheSlotWord) {
  // Slot word 2: its own record, present: the talker of an ACTIVE channel.
  Active({kGroupUser}, 2);
  P25Ph2View v = View();
  EXPECT_EQ(v.talkers[0].source, 0x0A0B0Cu);
  EXPECT_EQ(v.talkers[0].group, 0x1234);
  EXPECT_EQ(v.talkers[0].flag, 1);
  EXPECT_EQ(v.talker, 0x0A0B0Cu);
  EXPECT_EQ(v.talkers[1].source, 0u);
  // Slot word 0: the other record, not present (talker kept); the shared
  // state takes that record and status update 7 runs.
  Clear();
  Active({{0x01, 0x00, 0x56, 0x78, 0x0D, 0x0E, 0x0F}}, 0);
  v = View();
  EXPECT_EQ(v.talkers[1].source, 0x0D0E0Fu);
  EXPECT_EQ(v.talkers[1].group, 0x5678);
  EXPECT_EQ(v.talker, 0x0A0B0Cu);
  EXPECT_EQ(v.flag_b, 1);
  EXPECT_EQ(v.flag_c, 1);
  const RadioSharedState s = Snapshot();
  EXPECT_EQ(s.RxSourceUnit, 0x0D0E0Fu);
  EXPECT_EQ(s.RxTalkgroup, 0x5678);
  EXPECT_EQ(s.CallFlag, 0);
  // Another logical channel: passed on only.
  Clear();
  Block({1, 0, 2, 0, tk::Ph2MacPdu(4, {kGroupUser})});
  EXPECT_EQ(ph2::Kinds(), U32s{P25_PH2_UP_BLOCK});
  // A status-word-1 block on slot 2 while busy: talker check with call type 0.
  OnCp([] { p25_Ph2TestSetState(P25_PH2_TRANSMITTING); });
  Block({0, 0, 2, 1, {}});
  EXPECT_EQ(View().pending_call_type, 0u);
}

}  // namespace
