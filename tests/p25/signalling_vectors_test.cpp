// Signalling vectors: octets as a control channel sends them (the device
// model's builder, platform/board/p25_tsbk.h) through the landed decoders
// to the event bytes trunking reads. Single-block TSBKs, the alternate
// multi-block forms and link-control words.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/board/p25_tsbk.h"
#include "tests/p25/rx_fixture.h"

namespace {

namespace pm = p25model;

using Field = std::tuple<uint32_t, uint32_t, uint32_t>;  // offset, width, value

std::vector<TrkEvent> g_events;

void Record(uint32_t context, uint32_t kind, uint32_t datum) {
  if (context != 1 || kind != 5) return;
  const auto* e = static_cast<const TrkEvent*>(p25_LinkReportRecord(datum));
  if (e != nullptr) g_events.push_back(*e);
}

constexpr uint16_t kNac = 0x293;
constexpr uint32_t kWacn = 0xABCDE;
constexpr uint16_t kSystem = 0x2F1;
constexpr pm::Channel kT = {2, 0x123};
constexpr pm::Channel kR = {3, 0x456};
constexpr uint32_t kTRec = 0x02000123;  // the event's channel record {2, 0, 0x0123}
constexpr uint32_t kRRec = 0x03000456;

class VectorsTest : public RxPathTest {
 protected:
  void SetUp() override {
    RxPathTest::SetUp();
    g_events.clear();
    OnCp([] {
      (void)cp_SetLinkUpcall(Record);
      p25_DecodersTestReset();
    });
  }
  void Mode(uint32_t type, uint8_t roam_hold = 0) {
    Shared([&](RadioSharedState* s) {
      s->NetworkType = type;
      s->RoamHold = roam_hold;
      s->CurrentWacn = kWacn;
      s->CurrentSystem = kSystem;
      s->CallNac = kNac;
      s->SiteFlag = 0;
    });
  }
  static void Expect(const TrkEvent& e, uint32_t id, const std::vector<Field>& fields) {
    EXPECT_EQ(trk_EventId(&e), id);
    for (const auto& [offset, width, value] : fields)
      EXPECT_EQ(trk_EventRead(&e, offset, width), value) << "offset " << offset;
  }
  TrkEvent OneEvent() {
    EXPECT_EQ(g_events.size(), 1u);
    return g_events.empty() ? TrkEvent{} : g_events.back();
  }
};

struct TsbkCase {
  const char* name;
  pm::Tsbk octets;
  uint32_t type;  // NetworkType
  uint8_t roam_hold;
  uint32_t id;
  std::vector<Field> fields;
};

TEST_F(VectorsTest, SingleBlock) {
  const TsbkCase cases[] = {
      {"0x00 group voice grant",
       pm::GroupVoiceGrant(0x80, kT, 0x1234, 0xABCDEF),
       0,
       0,
       0x00,
       {{82, 1, 1}, {58, 4, kTRec}, {62, 4, kTRec}, {52, 2, 0x1234}, {36, 4, 0xABCDEF}, {8, 4, 0xABCDEF}}},
      {"0x02 group voice update",
       pm::GroupVoiceUpdate(kT, 0x1111, kR, 0x2222),
       0,
       0,
       0x02,
       {{58, 4, kTRec},
        {62, 4, kTRec},
        {52, 2, 0x1111},
        {66, 4, kRRec},
        {70, 4, kRRec},
        {54, 2, 0x2222},
        {80, 1, 1},
        {78, 1, 0}}},
      {"0x03 explicit, second channel",
       pm::GroupVoiceUpdateExplicit(0x00, kT, kR, 0x3333),
       0,
       0,
       0x03,
       {{82, 1, 0}, {58, 4, kTRec}, {62, 4, kRRec}, {52, 2, 0x3333}, {78, 1, 1}}},
      {"0x03 explicit, no second channel",
       pm::GroupVoiceUpdateExplicit(0x80, kT, pm::kNoChannel, 0x3333),
       0,
       0,
       0x03,
       {{82, 1, 1}, {58, 4, kTRec}, {62, 4, kTRec}, {78, 1, 0}}},
      {"0x04 unit grant on type 3",
       pm::UnitVoiceGrant(kT, 0x111111, 0x222222),
       3,
       0,
       0x04,
       {{40, 4, kTRec},
        {44, 4, kTRec},
        {36, 4, 0x222222},
        {52, 4, 0x222222},
        {56, 2, kSystem},
        {60, 4, kWacn},
        {64, 4, 0x111111},
        {68, 2, kSystem},
        {72, 4, kWacn},
        {8, 4, 0x111111},
        {49, 1, 0},
        {12, 1, 0}}},
      {"0x04 unit grant off type 3",
       pm::UnitVoiceGrant(kT, 0x111111, 0x222222),
       0,
       0,
       0x04,
       {{56, 2, 0}, {60, 4, 0}, {68, 2, 0}, {72, 4, 0}}},
      {"0x05 answer request on type 3",
       pm::UnitAnswerRequest(0x80, 0x111111, 0x222222),
       3,
       0,
       0x05,
       {{48, 1, 1}, {52, 4, 0x222222}, {56, 2, kSystem}, {60, 4, kWacn}, {8, 4, 0x111111}}},
      {"0x05 off type 3",
       pm::UnitAnswerRequest(0x00, 0x111111, 0x222222),
       0,
       0,
       0x05,
       {{48, 1, 0}, {56, 2, 0}, {60, 4, 0}}},
      {"0x14 data grant",
       pm::DataChannelGrant(0x85, kT, kR, 0x333333),
       0,
       0,
       0x14,
       {{47, 1, 1}, {46, 1, 5}, {36, 4, kTRec}, {40, 4, kRRec}, {48, 1, 1}, {8, 4, 0x333333}}},
      {"0x14 receive channel 0xFFFF",
       pm::DataChannelGrant(0x00, kT, pm::kNoChannel, 0x333333),
       0,
       0,
       0x14,
       {{36, 4, kTRec}, {40, 4, kTRec}, {48, 1, 0}}},
      {"0x1C message update on type 3",
       pm::MessageUpdate(0x0042, 0x111111, 0x222222),
       3,
       0,
       0x1C,
       {{40, 2, 0x42}, {36, 4, 0x222222}, {60, 2, kSystem}, {64, 4, kWacn}, {8, 4, 0x111111}}},
      {"0x1C off type 3", pm::MessageUpdate(0x0042, 0x111111, 0x222222), 0, 0, 0x1C, {{60, 2, 0}, {64, 4, 0}}},
      {"0x1D radio unit monitor command",
       pm::RadioUnitMonitorCommand(5, true, 3, 0x111111, 0x222222),
       0,
       0,
       0x1D,
       {{40, 1, 5}, {41, 1, 3}, {42, 1, 1}, {36, 4, 0x222222}, {8, 4, 0x111111}, {68, 1, 0}}},
      {"0x29 secondary explicit",
       pm::SecondaryControlExplicit(2, 3, kT, kR, 0x14),
       0,
       0,
       0x29,
       {{45, 1, 2}, {46, 1, 3}, {40, 4, kTRec}, {36, 4, kRRec}, {44, 1, 0x14}}},
      {"0x38 services",
       pm::SystemServices(1, 0x123456, 0x654321, 7),
       0,
       0,
       0x38,
       {{36, 1, 1}, {40, 4, 0x123456}, {44, 4, 0x654321}, {48, 1, 7}}},
      {"0x39 secondary",
       pm::SecondaryControl(2, 3, kT, 0x04, kR, 0x10),
       0,
       0,
       0x39,
       {{46, 1, 2}, {47, 1, 3}, {36, 4, kTRec}, {44, 1, 0x04}, {40, 4, kRRec}, {45, 1, 0x10}}},
      {"0x3A RFSS status",
       pm::RfssStatus(0x11, true, 0x2F1, 2, 3, kT, 0x70),
       0,
       0,
       0x3A,
       {{46, 1, 0x11},
        {51, 1, 1},
        {44, 2, 0x2F1},
        {47, 1, 2},
        {48, 1, 3},
        {36, 4, kTRec},
        {40, 4, kTRec},
        {49, 1, 0x70},
        {52, 1, 0}}},
      {"0x3B network status",
       pm::NetworkStatus(0x11, 0xBEE00, 0x2F1, kT, 0x70),
       0,
       0,
       0x3B,
       {{50, 1, 0x11}, {44, 4, 0xBEE00}, {48, 2, 0x2F1}, {36, 4, kTRec}, {40, 4, kTRec}, {51, 1, 0x70}, {52, 1, 0}}},
      {"0x3C adjacent, roaming",
       pm::AdjacentStatus(0x11, 0x3, 0x2F2, 4, 5, kT, 0x60),
       3,
       0,
       0x3C,
       {{50, 1, 0x11},
        {57, 1, 1},
        {58, 1, 1},
        {55, 1, 0},
        {48, 2, 0x2F2},
        {51, 1, 4},
        {52, 1, 5},
        {36, 4, kTRec},
        {40, 4, kTRec},
        {53, 1, 0x60},
        {44, 4, kWacn},
        {54, 1, 0}}},
      {"0x3C adjacent, RoamHold 1",
       pm::AdjacentStatus(0x11, 0x8, 0x2F2, 4, 5, kT, 0x60),
       3,
       1,
       0x3C,
       {{55, 1, 1}, {44, 4, 0}}},
      {"0x3D identifier update",
       pm::IdenUp(1, 0x64, -45'000'000, 12'500, 851'006'250),
       0,
       0,
       0x3D,
       {{48, 1, 1}, {36, 4, 851'006'250}, {40, 4, 12'500}, {44, 4, static_cast<uint32_t>(-45'000'000)}, {49, 1, 1}}},
      {"0x34 VHF/UHF update",
       pm::IdenUpVu(2, 5, 5'000'000, 12'500, 150'000'000),
       0,
       0,
       0x34,
       {{48, 1, 2}, {36, 4, 150'000'000}, {40, 4, 12'500}, {44, 4, 5'000'000}, {49, 1, 1}}},
      {"0x2C registration response",
       pm::RegistrationResponse(2, 0x2F1, 0x111111, 0x222222),
       3,
       0,
       0x2C,
       {{58, 1, 2}, {40, 2, 0x2F1}, {44, 4, 0x111111}, {36, 4, kWacn}, {8, 4, 0x222222}}},
      {"0x20 acknowledge, additional information",
       pm::AcknowledgeResponse(true, false, 0x38, 0x00123456, 0x111111),
       3,
       0,
       0x20,
       {{39, 1, 1}, {42, 1, 0}, {36, 1, 0x38}, {44, 4, 0x00123456}, {8, 4, 0x111111}}},
      {"0x20 acknowledge, extended",
       pm::AcknowledgeResponse(true, true, 0x2C, 0xABCDE2F1, 0x111111),
       3,
       0,
       0x20,
       {{39, 1, 1}, {42, 1, 1}, {36, 1, 0x2C}, {76, 4, 0xABCDE}, {72, 2, 0x2F1}, {8, 4, 0x111111}}},
      {"0x24 extended function",
       pm::ExtendedFunctionCommand(0x007D, 0x123456, 0x111111),
       3,
       0,
       0x24,
       {{36, 4, 0x7D}, {40, 4, 0x123456}, {44, 2, 0x1234}, {8, 4, 0x111111}}},
      {"0x27 deny",
       pm::DenyResponse(false, 0x38, 0x22, 0, 0x111111),
       3,
       0,
       0x27,
       {{39, 1, 0}, {36, 1, 0x38}, {37, 1, 0x22}, {8, 4, 0x111111}}},
      {"0x27 deny, additional information",
       pm::DenyResponse(true, 0x28, 0x30, 0x222222, 0x111111),
       3,
       0,
       0x27,
       {{39, 1, 1}, {36, 1, 0x28}, {37, 1, 0x30}, {44, 4, 0x222222}, {48, 4, 0x222222}, {38, 1, 0x22},
        {52, 2, 0x2222}}},
      {"0x90 0x04 unit command, laid out as 0x24",
       pm::MfrUnitCommand(2, 1, 0x0123, 0x111111),
       3,
       0,
       0x9004,
       {{38, 1, 2}, {39, 1, 1}, {42, 2, 0x0123}, {8, 4, 0x111111}}},
      {"0x90 0x07 deny, laid out as 0x27",
       pm::MfrDenyResponse(1, 0x54, 0x111111),
       3,
       0,
       0x9007,
       {{36, 1, 1}, {37, 1, 0x54}, {39, 1, 0}, {8, 4, 0x111111}}},
      {"0x90 0x08 acknowledge, laid out as 0x20",
       pm::MfrAcknowledgeResponse(1, 0x111111),
       3,
       0,
       0x9008,
       {{36, 1, 1}, {8, 4, 0x111111}}},
      {"0x28 affiliation response",
       pm::GroupAffiliationResponse(true, 3, 0x0777, 0x0456, 0x111111),
       3,
       0,
       0x28,
       {{58, 1, 3}, {56, 2, 0x0777}, {54, 2, 0x0456}, {8, 4, 0x111111}}},
      {"0x2A affiliation query",
       pm::GroupAffiliationQuery(0x111111, 0x222222),
       3,
       0,
       0x2A,
       {{48, 4, 0x222222}, {8, 4, 0x111111}}},
      {"0x2B location response",
       pm::LocationRegistrationResponse(2, 0x0456, 2, 3, 0x111111),
       3,
       0,
       0x2B,
       {{58, 1, 2}, {54, 2, 0x0456}, {52, 1, 2}, {53, 1, 3}, {8, 4, 0x111111}}},
      {"0x2D registration command",
       pm::RegistrationCommand(0x111111, 0x222222),
       3,
       0,
       0x2D,
       {{44, 4, 0x111111}, {8, 4, 0x111111}}},
      {"0x2F de-registration acknowledge",
       pm::DeregistrationAck(0xBEE00, 0x2F1, 0x111111),
       3,
       0,
       0x2F,
       {{36, 4, 0xBEE00}, {40, 2, 0x2F1}, {44, 4, 0x111111}, {8, 4, 0x111111}}},
  };
  for (const TsbkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mode(c.type, c.roam_hold);
    g_events.clear();
    OnCp([&c] { p25_DecodeTsbk(kNac, c.octets.data()); });
    Expect(OneEvent(), c.id, c.fields);
    EXPECT_EQ(trk_EventRead(&g_events.back(), TRK_EV_NAC, 2), kNac);
  }
}

// The TDMA identifier update's slots per carrier from the channel-type
// table (1, 1, 1, 2, 4, 2); another type is logged and taken as 1.
TEST_F(VectorsTest, TdmaIdentifierSlotsFromTheChannelType) {
  const struct { uint8_t type, slots; } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 2}, {7, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    g_events.clear();
    tk::ClearLogs();
    const pm::Tsbk t = pm::IdenUpTdma(3, c.type, -100'000, 12'500, 850'000'000);
    OnCp([&t] { p25_DecodeTsbk(kNac, t.data()); });
    Expect(OneEvent(), 0x33,
           {{48, 1, 3},
            {36, 4, 850'000'000},
            {40, 4, 12'500},
            {44, 4, static_cast<uint32_t>(-100'000)},
            {49, 1, c.slots}});
    EXPECT_EQ(tk::LogCount(P25_LOG_IDEN_CHANNEL_TYPE), c.type > 5 ? 1u : 0u);
  }
}

struct MbtCase {
  const char* name;
  pm::Mbt mbt;
  uint32_t id;
  std::vector<Field> fields;
};

TEST_F(VectorsTest, MultiBlock) {
  const pm::Suid src = {0xBEE00, 0x123, 0x111111};
  const pm::Suid dst = {0xABCDE, 0x2F1, 0x222222};
  const MbtCase cases[] = {
      {"0x00 two channels",
       pm::GroupVoiceGrantMbt(0x80, kT, kR, 0x1234, 0x333333),
       0x00,
       {{82, 1, 1}, {58, 4, kTRec}, {62, 4, kRRec}, {78, 1, 1}, {52, 2, 0x1234}, {36, 4, 0x333333}}},
      {"0x00 no receive channel",
       pm::GroupVoiceGrantMbt(0x00, kT, pm::kNoChannel, 0x1234, 0x333333),
       0x00,
       {{82, 1, 0}, {58, 4, kTRec}, {62, 4, kTRec}, {78, 1, 0}, {52, 2, 0x1234}}},
      {"0x04 two channels",
       pm::UnitVoiceGrantMbt(0x04, src, dst, kT, kR),
       0x04,
       {{60, 4, 0xBEE00},
        {56, 2, 0x123},
        {52, 4, 0x111111},
        {36, 4, 0x111111},
        {64, 4, 0x222222},
        {8, 4, 0x222222},
        {40, 4, kTRec},
        {44, 4, kRRec},
        {49, 1, 1},
        {72, 4, 0xABCDE},
        {68, 2, 0x2F1}}},
      {"0x04 no receive channel",
       pm::UnitVoiceGrantMbt(0x04, src, dst, kT, pm::kNoChannel),
       0x04,
       {{40, 4, kTRec}, {44, 4, kTRec}, {49, 1, 0}}},
      {"0x06 two channels",
       pm::UnitVoiceGrantMbt(0x06, src, dst, kT, kR),
       0x06,
       {{44, 4, kRRec}, {49, 1, 1}, {72, 4, 0xABCDE}}},
      {"0x06 no receive channel",
       pm::UnitVoiceGrantMbt(0x06, src, dst, kT, pm::kNoChannel),
       0x06,
       {{44, 4, kTRec}, {49, 1, 0}}},
      {"0x3A two channels",
       pm::RfssStatusMbt(0x11, true, 0x2F1, 2, 3, kT, kR, 0x70),
       0x3A,
       {{46, 1, 0x11},
        {51, 1, 1},
        {44, 2, 0x2F1},
        {47, 1, 2},
        {48, 1, 3},
        {36, 4, kTRec},
        {40, 4, kRRec},
        {49, 1, 0x70},
        {52, 1, 1}}},
      {"0x3A no receive channel",
       pm::RfssStatusMbt(0x11, false, 0x2F1, 2, 3, kT, pm::kNoChannel, 0x70),
       0x3A,
       {{51, 1, 0}, {36, 4, kTRec}, {40, 4, kTRec}, {52, 1, 0}}},
      {"0x3B two channels",
       pm::NetworkStatusMbt(0x11, 0xBEE00, 0x2F1, kT, kR, 0x70),
       0x3B,
       {{50, 1, 0x11}, {44, 4, 0xBEE00}, {48, 2, 0x2F1}, {36, 4, kTRec}, {40, 4, kRRec}, {51, 1, 0x70}, {52, 1, 1}}},
      {"0x3B as a site sends it",  // System in the header, WACN then the channels from data octet 0
       {{0x37, 0xFD, 0x00, 0x05, 0x00, 0x01, 0x81, 0x3B, 0x00, 0x00, 0x49, 0xEA},
        {0xBB, 0x80, 0x00, 0x20, 0x01, 0x20, 0x01, 0x70, 0xB7, 0x59, 0xDE, 0xE0}},
       0x3B,
       {{50, 1, 5}, {44, 4, 0xBB800}, {48, 2, 0x001}, {36, 4, 0x02000001}, {40, 4, 0x02000001}, {51, 1, 0x70},
        {52, 1, 1}}},
      {"0x3B no receive channel",
       pm::NetworkStatusMbt(0x11, 0xBEE00, 0x2F1, kT, pm::kNoChannel, 0x70),
       0x3B,
       {{40, 4, kTRec}, {52, 1, 0}}},
      {"0x3C two channels, its own WACN",
       pm::AdjacentStatusMbt(0x11, 0x1, 0x2F2, 4, 5, kT, kR, 0x60, 0xBEE01),
       0x3C,
       {{50, 1, 0x11},
        {58, 1, 1},
        {48, 2, 0x2F2},
        {51, 1, 4},
        {52, 1, 5},
        {36, 4, kTRec},
        {40, 4, kRRec},
        {53, 1, 0x60},
        {44, 4, 0xBEE01},
        {54, 1, 1}}},
      {"0x3C no receive channel",
       pm::AdjacentStatusMbt(0x11, 0x1, 0x2F2, 4, 5, kT, pm::kNoChannel, 0x60, 0xBEE01),
       0x3C,
       {{40, 4, kTRec}, {54, 1, 0}}},
      {"0x31 authentication demand",
       pm::AuthDemandMbt(src, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}),
       0x31,
       {{8, 4, 0x111111},
        {36, 4, 0xBEE00},
        {40, 2, 0x123},
        {44, 4, 0x111111},
        {48, 4, 0x01020304},
        {52, 4, 0x05060708},
        {56, 2, 0x090A},
        {58, 4, 0xC1C2C3C4},
        {62, 1, 0xC5}}},
  };
  Mode(3);
  for (const MbtCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_events.clear();
    OnCp([&c] {
      ASSERT_EQ(p25_MbtAddBlock(c.mbt.header.data(), 1), 1u);
      for (size_t at = 0; at < c.mbt.data.size(); at += 12) (void)p25_MbtAddBlock(c.mbt.data.data() + at, 0);
    });
    const TrkEvent e = OneEvent();
    Expect(e, c.id, c.fields);
    EXPECT_EQ(e.bytes[TRK_EV_EXPLICIT], 1);
  }
}

struct LcCase {
  const char* name;
  pm::LcWord word;
  uint32_t id;
  std::vector<Field> fields;
};

TEST_F(VectorsTest, LinkControl) {
  const LcCase cases[] = {
      {"0 group voice user",
       pm::GroupVoiceUserLc(0x80, 0x1234, 0xABCDEF),
       0x43,
       {{36, 4, 0xABCDEF}, {40, 2, 0x1234}, {42, 1, 0x80}, {44, 1, 1}, {45, 1, 0}, {52, 4, 0xABCDEF},
        {56, 2, kSystem}, {60, 4, kWacn}}},
      {"0 of MFID 0x90",
       pm::GroupVoiceUserLc(0x00, 0x1234, 0xABCDEF, 0x90),
       0x9047,
       {{36, 4, 0xABCDEF}, {40, 2, 0x1234}, {42, 1, 0}, {44, 1, 1}, {52, 4, 0xABCDEF}, {56, 2, kSystem},
        {60, 4, kWacn}}},
      {"2 group voice update",
       pm::GroupVoiceUpdateLc(kT, 0x1111, kR, 0x2222),
       0x4D,
       {{58, 4, kTRec}, {62, 4, kTRec}, {52, 2, 0x1111}, {66, 4, kRRec}, {70, 4, kRRec}, {54, 2, 0x2222}, {80, 1, 1}}},
      {"4 explicit, second channel",
       pm::GroupVoiceUpdateExplicitLc(0x80, 0x3333, kT, kR),
       0x4D,
       {{82, 1, 1}, {58, 4, kTRec}, {62, 4, kRRec}, {52, 2, 0x3333}, {78, 1, 1}}},
      {"4 explicit, no second channel",
       pm::GroupVoiceUpdateExplicitLc(0x00, 0x3333, kT, pm::kNoChannel),
       0x4D,
       {{82, 1, 0}, {58, 4, kTRec}, {62, 4, kTRec}, {78, 1, 0}}},
      {"35 RFSS status",
       pm::RfssStatusLc(0x11, true, 0x2F1, 2, 3, kT, 0x71),
       0x4C,
       {{46, 1, 0x11},
        {51, 1, 1},
        {44, 2, 0x2F1},
        {47, 1, 2},
        {48, 1, 3},
        {36, 4, kTRec},
        {40, 4, kTRec},
        {49, 1, 0x71},
        {52, 1, 0},
        {53, 1, 0}}},
      {"36 network status",
       pm::NetworkStatusLc(0x11, 0xBEE00, 0x2F1, kT, 0x71),
       0x4B,
       {{50, 1, 0x11},
        {44, 4, 0xBEE00},
        {48, 2, 0x2F1},
        {36, 4, kTRec},
        {40, 4, kTRec},
        {51, 1, 0x71},
        {52, 1, 0},
        {53, 1, 0}}},
      {"40 RFSS status explicit",
       pm::RfssStatusExplicitLc(0x11, 2, 3, kT, kR, 0x71),
       0x4C,
       {{46, 1, 0x11},
        {47, 1, 2},
        {48, 1, 3},
        {36, 4, kTRec},
        {40, 4, kRRec},
        {49, 1, 0x71},
        {52, 1, 1},
        {53, 1, 1},
        {44, 2, 0}}},
      {"15 call termination: the target address at 8",
       pm::CallTerminationLc(0xFEF055),
       0x42,
       {{8, 4, 0xFEF055}}},
      {"41 network status explicit",
       pm::NetworkStatusExplicitLc(0xBEE00, 0x2F1, kT, kR),
       0x4B,
       {{44, 4, 0xBEE00}, {48, 2, 0x2F1}, {36, 4, kTRec}, {40, 4, kRRec}, {52, 1, 1}, {53, 1, 1}}},
  };
  Mode(3);
  for (const LcCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_events.clear();
    OnCp([&c] { (void)p25_DecodeLinkControl(c.word.data(), 0); });
    Expect(OneEvent(), c.id, c.fields);
  }
}

}  // namespace
