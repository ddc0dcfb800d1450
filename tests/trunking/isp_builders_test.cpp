// The inbound request builders as one byte table: (builder, arguments, the
// radio's situation) -> the request's octets, length, transport, MFID,
// give-up code, response flag and priority, caught at the queue's door.
// The radio: unit 0x123456 on WACN 0x12345 System 0x678, service options
// 0x25; the site on the radio's system unless a row moves it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "cp/core/shared_state.h"
#include "pers/call_observer.h"
#include "pers/trunked/emergency_mode.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/trunking/roaming_kit.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/site_kit.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/isp_builders.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"
#include "trunking/selected_group.h"
#include "trunking/scan_queries.h"
#include "trunking/selected_group.h"

namespace isp_builders_test {

constexpr uint32_t kRadioUnit = 0x123456;
constexpr uint32_t kOwnWacn = 0x12345;
constexpr uint16_t kOwnSystem = 0x678;
constexpr uint32_t kFarWacn = 0xABCDE;  // identity block AB CD E9 F1
constexpr uint16_t kFarSystem = 0x9F1;
constexpr uint8_t kOpts = 0x25;

// Parties: on the own system (0 = own), on another.
constexpr Suid kNear = {0x0A0B0C, 0, 0};
constexpr Suid kFar = {0x0A0B0C, kFarSystem, kFarWacn};

struct Env {
  bool trunked = true;  // on a trunked system, in trunked service
  bool farSite = false;  // the site on the far system
  bool emergency = false;
  bool capability = false;
  uint32_t systemClass = 0;  // non-zero: network 0 lists kFarSystem + 1 with this class
  bool registered = false;
};

uint32_t g_isp_listed_class = 0xFFFFFFFF;  // the class of the codeplug built last

struct Built {
  std::vector<uint8_t> octets;
  uint32_t length, transport, mfid, giveUp, response, priority;
  bool operator==(const Built&) const = default;
};

void PrintTo(const Built& b, std::ostream* os) {
  *os << "{";
  for (uint8_t o : b.octets) *os << std::hex << static_cast<int>(o) << " ";
  *os << std::dec << "| len " << b.length << " tr " << b.transport << " mfid " << b.mfid << " giveUp " << b.giveUp
      << " resp " << b.response << " prio " << b.priority << "}";
}

std::vector<Built> g_built;

void Tap(const IspRequest* r, uint32_t, IspDoneFn) {
  Built b{{}, r->length, r->transport, r->mfid, r->giveUpAction, r->responseExpected, r->arbPriority};
  for (uint32_t i = 0; i < r->length && i < ISP_PAYLOAD_BYTES; ++i) {
    if (r->transport == ISP_TRANSPORT_SINGLE) {
      EXPECT_EQ(r->words[i] >> 8, 0) << "element " << i << " holds one octet";
      b.octets.push_back(static_cast<uint8_t>(r->words[i]));
    } else {
      b.octets.push_back(trk_IspOctets(r)[i]);
    }
  }
  g_built.push_back(b);
}

void NoDone(const IspResult*) {}
const IspSend kAsk = {1, 20, NoDone};    // response expected, priority 20
const IspSend kTell = {0, 8, nullptr};  // no response, priority 8

struct IspRow {
  const char* name;
  Env env;
  std::function<uint32_t()> build;
  Built want;
};

// Single block: octets 0..9; metadata as listed.
Built S(std::vector<uint8_t> o, uint32_t giveUp, uint32_t resp, uint32_t prio, uint32_t mfid = 0) {
  return {std::move(o), 10, 0, mfid, giveUp, resp, prio};
}
Built M(std::vector<uint8_t> o, uint32_t transport, uint32_t giveUp, uint32_t resp, uint32_t prio) {
  const auto n = static_cast<uint32_t>(o.size());
  return {std::move(o), n, transport, 0, giveUp, resp, prio};
}
std::vector<uint8_t> PadFF(std::vector<uint8_t> head, size_t n) {
  head.resize(n, 0xFF);
  return head;
}

const uint8_t kResponse[4] = {0xA1, 0xA2, 0xA3, 0xA4};
// Dial records of 34 codes, the empty ones 255; the low four bits count.
constexpr std::array<uint8_t, 34> DialCodes(std::initializer_list<uint8_t> codes) {
  std::array<uint8_t, 34> r{};
  r.fill(255);
  size_t i = 0;
  for (uint8_t c : codes) r[i++] = c;
  return r;
}
constexpr auto kDialDigits = DialCodes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x31});
constexpr auto kSevenDigits = DialCodes({5, 5, 5, 1, 2, 3, 4});

const IspRow kRows[] = {
    {"0x00 group voice", {}, [] { return trk_GroupVoiceRequest(NoDone, 0x0102); },
     S({0x80, 0, kOpts, 0, 0, 1, 2, 0x12, 0x34, 0x56}, 2, 1, 0)},
    {"0x90/0x00 group voice", {}, [] { return trk_GroupVoiceRequestAlt(NoDone, 0x0102); },
     S({0x80, 0x90, kOpts, 0, 0, 1, 2, 0x12, 0x34, 0x56}, 2, 1, 0, 0x90)},
    {"0x04 on the site's system", {}, [] { return trk_SendUnitCallRequest(kNear, NoDone); },
     S({0x84, 0, kOpts, 0, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 2, 1, 0)},
    {"0x04 to another system", {}, [] { return trk_SendUnitCallRequest(kFar, NoDone); },
     M({0x12, 0x34, 0x56, 0x04, kOpts, 0, 0, 0xAB, 0xCD, 0xE9, 0xF1, 0x0A, 0x0B, 0x0C}, 4, 2, 1, 0)},
    {"0x04 to another system outside trunked service", {.trunked = false},
     [] { return trk_SendUnitCallRequest(kFar, NoDone); },
     S({0x84, 0, kOpts, 0, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 2, 1, 0)},
    {"0x04 to the own system from a foreign site", {.farSite = true},
     [] { return trk_SendUnitCallRequest(kNear, NoDone); },
     M({0x12, 0x34, 0x56, 0x04, kOpts, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x0A, 0x0B, 0x0C}, 4, 2, 1, 0)},
    {"0x05 answer", {}, [] { return trk_SendUnitAnswerResponse(kNear, 32, NoDone, 1, 0); },
     S({0x85, 0, kOpts, 32, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 0)},
    {"0x05 full address: own identity for 0", {}, [] { return trk_SendUnitAnswerResponse(kNear, 33, nullptr, 0, 1); },
     M({0x12, 0x34, 0x56, 0x05, kOpts, 33, 0, 0x12, 0x34, 0x56, 0x78, 0x0A, 0x0B, 0x0C}, 4, 0, 0, 0)},
    {"0x08 ten digits", {}, [] { return trk_SendPhoneDialRequest(10, kDialDigits.data(), NoDone, 0); },
     M({0x08, 10, 0x04, 0x12, 0x34, 0x56, 0x78, 0x90}, 1, 0, 0, 0)},
    {"0x08 seven digits: the empty codes fill the form", {},
     [] { return trk_SendPhoneDialRequest(7, kSevenDigits.data(), NoDone, 0); },
     M({0x08, 7, 0x04, 0x55, 0x51, 0x23, 0x4F, 0xFF}, 1, 0, 0, 0)},
    {"0x08 eleven digits, emergency", {.emergency = true},
     [] { return trk_SendPhoneDialRequest(11, kDialDigits.data(), NoDone, 1); },
     M(PadFF({0x08, 11, 0x84, 0x12, 0x34, 0x56, 0x78, 0x90, 0x1F}, 20), 1, 2, 1, 0)},
    {"0x0A telephone answer", {}, [] { return trk_SendPhoneAnswerResponse(3, NoDone, 1); },
     S({0x8A, 0, 4, 3, 0, 0, 0, 0x12, 0x34, 0x56}, 0, 1, 0)},
    {"0x12 data channel", {}, [] { return trk_IspDataChannelRequest(0x05, 0x0607, NoDone); },
     S({0x92, 0, 0x15, 6, 7, 0, 0, 0x12, 0x34, 0x56}, 0, 1, 0)},
    {"0x13 data page response", {}, [] { return trk_IspDataPageResponse(0x05, 0x06, 0x0708, NoDone); },
     S({0x93, 0, 0x16, 5, 7, 8, 0, 0x12, 0x34, 0x56}, 0, 0, 0)},
    {"0x14 data ready", {}, [] { return trk_IspDataReadyRequest(0x05, 0x0607, true, NoDone); },
     S({0x94, 0, 0x15, 6, 7, 0x80, 0, 0x12, 0x34, 0x56}, 0, 1, 0)},
    {"0x18 status update", {}, [] { return trk_IspStatusUpdate(kNear, 0x4142, kAsk); },
     S({0x98, 0, 0x41, 0x42, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x18 to another system", {}, [] { return trk_IspStatusUpdate(kFar, 0x4142, kAsk); },
     M({0x12, 0x34, 0x56, 0x18, 0x41, 0x42, 0xAB, 0xCD, 0xE9, 0xF1, 0x0A, 0x0B, 0x0C, 0}, 4, 0, 1, 20)},
    {"0x19 status query response", {}, [] { return trk_IspStatusQueryResponse(0x0A0B0C, 0x4142, kTell); },
     S({0x99, 0, 0x41, 0x42, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 0, 8)},
    {"0x1A status query", {}, [] { return trk_IspStatusQuery(0x0A0B0C, kAsk); },
     S({0x9A, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x1C message update", {}, [] { return trk_IspMessageUpdate(kNear, 0x4142, kAsk); },
     S({0x9C, 0, 0x41, 0x42, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x1C to another system", {}, [] { return trk_IspMessageUpdate(kFar, 0x4142, kAsk); },
     M({0x12, 0x34, 0x56, 0x1C, 0x41, 0x42, 0xAB, 0xCD, 0xE9, 0xF1, 0x0A, 0x0B, 0x0C, 0}, 4, 0, 1, 20)},
    {"0x1D radio unit monitor", {}, [] { return trk_IspRadioUnitMonitorRequest(0x0A0B0C, 0x4142, kAsk); },
     S({0x9D, 0, 0x41, 0x42, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x1F call alert", {}, [] { return trk_IspCallAlert(kNear, kAsk); },
     S({0x9F, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x1F to another system", {}, [] { return trk_IspCallAlert(kFar, kAsk); },
     M({0x12, 0x34, 0x56, 0x1F, 0xAB, 0xCD, 0xE9, 0xF1, 0x0A, 0x0B, 0x0C, 0, 0, 0}, 4, 0, 1, 20)},
    {"0x20 on a trunked system: target first", {},
     [] { return trk_IspAcknowledge(kNear, 0x0A0B0C, 0x0D0E0F, 5, kAsk); },
     S({0xA0, 0, 5, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, 0, 0, 20)},
    {"0x20 off a trunked system: source first", {.trunked = false},
     [] { return trk_IspAcknowledge(kFar, 0x0A0B0C, 0x0D0E0F, 5, kAsk); },
     S({0xA0, 0, 5, 0, 0x0D, 0x0E, 0x0F, 0x0A, 0x0B, 0x0C}, 0, 0, 20)},
    {"0x20 to another system", {}, [] { return trk_IspAcknowledge(kFar, 0x0A0B0C, 0x0D0E0F, 5, kAsk); },
     M({0x0D, 0x0E, 0x0F, 0x20, 5, 0xAB, 0xCD, 0xE9, 0xF1, 0x0A, 0x0B, 0x0C, 0, 0}, 4, 0, 0, 20)},
    {"0x23 a group", {}, [] { return trk_IspCancelServiceRequest({1, 0x80, 0x0102, 0, 0, 0, 0}, 0x11, 0, kAsk); },
     S({0xA3, 0, 0x80, 0x11, 0x80, 1, 2, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x23 no information", {}, [] { return trk_IspCancelServiceRequest({0, 0x80, 0x0102, 0, 0, 0, 0}, 0x11, 0x45, kAsk); },
     S({0xA3, 0, 0x05, 0x11, 0, 0, 0, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x23 data service, a unit of the own system", {},
     [] { return trk_IspCancelServiceRequest({2, 0, 0, 0x0A0B0C, 0, 0, 0}, 0x11, 4, kAsk); },
     S({0xA3, 0, 0x84, 0x11, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x23 data service, a unit of another system", {},
     [] { return trk_IspCancelServiceRequest({2, 0, 0, 0x0A0B0C, kFarSystem, 0, kFarWacn}, 0x11, 4, kAsk); },
     M({0x12, 0x34, 0x56, 0x23, 0x84, 0x11, 0, 0xAB, 0xCD, 0xE9, 0xF1, 0x0A, 0x0B, 0x0C}, 4, 0, 1, 20)},
    {"0x23 data service, another system of class 1", {.systemClass = 1},
     [] { return trk_IspCancelServiceRequest({2, 0, 0, 0x0A0B0C, kFarSystem + 1, 0, kFarWacn}, 0x11, 4, kAsk); },
     S({0xA3, 0, 0x84, 0x11, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x23 data service, a group on a foreign site", {.farSite = true},
     [] { return trk_IspCancelServiceRequest({1, 0x80, 0x0102, 0, 0, 0, 0}, 0x11, 4, kAsk); },
     M({0x12, 0x34, 0x56, 0x23, 0x84, 0x11, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0}, 4, 0, 1, 20)},
    {"0x24 extended function", {}, [] { return trk_IspExtendedFunction(0x0A0B0C, 0x7D, kAsk); },
     S({0xA4, 0, 0, 0x7D, 0x12, 0x34, 0x56, 0x0A, 0x0B, 0x0C}, 0, 1, 20)},
    {"0x24 answer on a trunked system: target first", {},
     [] { return trk_IspExtendedFunctionAnswer(kNear, 0xFD, kTell); },
     S({0xA4, 0, 0, 0xFD, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}, 0, 0, 8)},
    {"0x24 answer off a trunked system: own first", {.trunked = false},
     [] { return trk_IspExtendedFunctionAnswer(kNear, 0xFD, kTell); },
     S({0xA4, 0, 0, 0xFD, 0x12, 0x34, 0x56, 0x0A, 0x0B, 0x0C}, 0, 0, 8)},
    {"0x24 answer to another system", {}, [] { return trk_IspExtendedFunctionAnswer(kFar, 0xFD, kTell); },
     M({0x12, 0x34, 0x56, 0x24, 0xAB, 0xCD, 0xE9, 0xF1, 0, 0xFD, 0x0A, 0x0B, 0x0C, 0}, 4, 0, 0, 8)},
    {"0x27 emergency alarm", {}, [] { return trk_IspEmergencyAlarm(kAsk); },
     S({0xA7, 0, 0, 0, 0, 1, 2, 0x12, 0x34, 0x56}, 0, 1, 20)},
    {"0x28 group of the site's WACN, emergency", {.emergency = true},
     [] { return trk_IspGroupAffiliation(0x0A0B0C, {0x0102, kFarSystem, kOwnWacn}, kAsk); },
     S({0xA8, 0, 0x80, 0x09, 0xF1, 1, 2, 0x0A, 0x0B, 0x0C}, 1, 1, 20)},
    {"0x28 group of another WACN", {.emergency = true},
     [] { return trk_IspGroupAffiliation(0x0A0B0C, {0x0102, kFarSystem, kFarWacn}, kAsk); },
     M({0x0A, 0x0B, 0x0C, 0x28, 0xAB, 0xCD, 0xE9, 0xF1, 1, 2, 0x80, 0, 0, 0}, 4, 0, 1, 20)},
    {"0x29 affiliation query answer", {}, [] { return trk_IspAffiliationQueryAnswer(0x0A0B0C, 0x0102, 0x4142, kTell); },
     S({0xA9, 0, 0, 0x41, 0x42, 1, 2, 0x0A, 0x0B, 0x0C}, 0, 0, 8)},
    {"0x2B de-registration", {}, [] { return trk_IspDeregistration({0x0A0B0C, kOwnSystem, kOwnWacn}, kTell); },
     S({0xAB, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x0A, 0x0B, 0x0C}, 0, 0, 8)},
    {"0x2C emergency and capability", {.emergency = true, .capability = true},
     [] { return trk_IspRegistration({0x0A0B0C, kOwnSystem, kOwnWacn}, kAsk); },
     S({0xAC, 0, 0xE0, 0x12, 0x34, 0x56, 0x78, 0x0A, 0x0B, 0x0C}, 1, 1, 20)},
    {"0x2C neither", {}, [] { return trk_IspRegistration({0x0A0B0C, kOwnSystem, kOwnWacn}, kAsk); },
     S({0xAC, 0, 0x40, 0x12, 0x34, 0x56, 0x78, 0x0A, 0x0B, 0x0C}, 1, 1, 20)},
    {"0x2D same LRA", {.emergency = true},
     [] { return trk_IspLocationRegistration({0x0D0E0F, 0, 0}, 0x0A0B0C, 0x0102, 7, 7, false, kAsk); },
     S({0xAD, 0, 0xC0, 0, 7, 1, 2, 0x0A, 0x0B, 0x0C}, 1, 1, 20)},
    {"0x2D short", {},
     [] { return trk_IspLocationRegistration({0x0D0E0F, kFarSystem, kFarWacn}, 0x0A0B0C, 0x0102, 6, 7, true, kAsk); },
     M({0x0A, 0x0B, 0x0C, 0x2D, 0xAB, 0xCD, 0xE9, 0xF1, 0x0D, 0x0E, 0x0F, 7, 1, 2}, 4, 0, 1, 20)},
    {"0x38 on the own system", {},
     [] { return trk_IspAuthenticationResponse(0x0A0B0C, true, kResponse, 27, NoDone); },
     S({0xB8, 0, 1, 0xA1, 0xA2, 0xA3, 0xA4, 0x0A, 0x0B, 0x0C}, 0, 1, 27)},
    {"0x38 from a foreign site", {.farSite = true},
     [] { return trk_IspAuthenticationResponse(0x0A0B0C, true, kResponse, 27, NoDone); },
     M({0x0A, 0x0B, 0x0C, 0x38, 0x12, 0x34, 0x56, 0x78, 0x0A, 0x0B, 0x0C, 0xA1, 0xA2, 0xA3, 0xA4}, 4, 0, 1, 27)},
    {"0x38 from a foreign site, registered", {.farSite = true, .registered = true},
     [] { return trk_IspAuthenticationResponse(0x0A0B0C, false, kResponse, 27, NoDone); },
     M({0x12, 0x34, 0x56, 0x38, 0x12, 0x34, 0x56, 0x78, 0x0A, 0x0B, 0x0C, 0xA1, 0xA2, 0xA3, 0xA4}, 4, 0, 1, 27)},
    {"0x90/0x01 manufacturer request", {}, [] { return trk_IspManufacturerRequest(0x4142, 0x33, kAsk); },
     S({0x81, 0x90, 2, 0x33, 0x41, 0x42, 0, 0x12, 0x34, 0x56}, 0, 1, 20, 0x90)},
};

class IspBuildersTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_built.clear();
    trk_IspQueueTestReset();
    trk_IspSetQueueTap(Tap);
  }
  void TearDown() override {
    g_isp_listed_class = 0xFFFFFFFF;  // the next boot has a fresh flash
    trk_IspSetQueueTap(nullptr);
    BootedTest::TearDown();
  }
  // The radio's situation; the site is the network status of its system.
  void Apply(const Env& env) {
    pers_ObserverTestReset();
    pers_EmergencyModeTestSetFlag(0);
    // The registration records: the unit in use, whether registered at a
    // site, the group in use in and out of trunked service.
    RegistrationRecordsView* reg = trk_RegistrationRecordsTestEdit();
    reg->registered = 1;
    reg->registration.regUnitId = kRadioUnit;
    reg->registration.regField0 = env.registered ? 1 : 0;
    reg->affiliation.group = 0x0102;
    trk_SelectedGroupTestSetSgid({0x0102, 0, 0});
    // Network 0 lists kFarSystem + 1 with the class asked for (the list is
    // read from codeplug instance 1).
    if (env.systemClass != g_isp_listed_class || !db_IsInstanceOpen(1)) {
      g_isp_listed_class = env.systemClass;
      ASSERT_EQ(BuildCodeplugInstance(1, RoamingKitInstance(0, {{kFarWacn, kFarSystem + 1, env.systemClass, 0}})), 0u);
    }
    pers_EmergencyModeTestSetFlag(env.emergency ? 1 : 0);
    RunOnTask(TASK_CP, [&] {
      TrkSiteOnSystem(env.farSite ? kFarWacn : kOwnWacn, env.farSite ? kFarSystem : kOwnSystem);
      RadioSharedState* s = cp_SharedStateModify();
      s->ServiceOptions = kOpts;
      s->NetworkType = env.trunked ? 3 : 2;
    });
    RunOnTask(TASK_PERS, [&] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkType = env.trunked ? CFG_NETWORK_P25_TRUNKED : 2;
      c->ownSuid = {kRadioUnit, kOwnSystem, kOwnWacn};
      c->flag1E500 = env.capability ? 1 : 0;
      c->networkIndex = 0;
    });
  }
  Built Build(const std::function<uint32_t()>& build) {
    g_built.clear();
    uint32_t handle = 0;
    RunOnTask(TASK_PERS, [&] { handle = build(); });
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(g_built.size(), 1u);
    return g_built.empty() ? Built{} : g_built.back();
  }
};

TEST_F(IspBuildersTest, EveryBuilderAsOctets) {
  for (const IspRow& row : kRows) {
    SCOPED_TRACE(row.name);
    Apply(row.env);
    EXPECT_EQ(Build(row.build), row.want);
  }
}

// The long location registration carries the options octet at 14.
TEST_F(IspBuildersTest, LongLocationRegistrationOptions) {
  struct Case {
    bool emergency, capability;
    uint8_t options;
  };
  for (const Case& c : {Case{true, true, 0xE0}, Case{true, false, 0xC0}, Case{false, true, 0x60},
                        Case{false, false, 0x40}}) {
    SCOPED_TRACE(c.options);
    Apply({.emergency = c.emergency, .capability = c.capability});
    const Built b = Build([] {
      return trk_IspLocationRegistration({0x0D0E0F, 0, 0}, 0x0A0B0C, 0x0102, 6, 7, false, kAsk);
    });
    std::vector<uint8_t> want = {0x0A, 0x0B, 0x0C, 0x2D, 0x12, 0x34, 0x56, 0x78, 0x0D, 0x0E, 0x0F, 7, 1, 2, c.options};
    want.resize(26, 0);
    EXPECT_EQ(b, M(want, 4, 0, 1, 20));
  }
}

// Digits beyond the 34 the long form holds are not written past it.
TEST_F(IspBuildersTest, DialDigitsAreCutToTheLongForm) {
  Apply({});
  std::vector<uint8_t> digits(60, 9);
  const Built b = Build([&] { return trk_SendPhoneDialRequest(60, digits.data(), NoDone, 0); });
  ASSERT_EQ(b.length, 20u);
  for (uint32_t i = 3; i < 20; ++i) EXPECT_EQ(b.octets[i], 0x99) << i;
}

}  // namespace isp_builders_test
