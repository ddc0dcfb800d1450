// The P25 site model on a booted radio: broadcasts only while the receiver
// sits on the control channel, one cycle per 100 ms in the announced order,
// silence and one-shot extras, the scripted call on its traffic channel,
// the radio's transmit blocks logged, and the answers to the radio's
// registration requests and authentication responses.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cp/channel/phys_channel.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/p25_site_group_calls.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/p25_site_units.h"
#include "platform/board/pd_packet_model.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_rx.h"
#include "tests/p25/alternate_fixture.h"

namespace {

namespace pm = p25model;

constexpr uint16_t kDuidTsdu = 7;

// The opcodes of the TSBKs sent since the log was cleared.
std::vector<uint8_t> SentOpcodes() {
  std::vector<uint8_t> out;
  for (const P25SiteLogEntry& e : board_P25SiteLog())
    if (e.dir == 'S' && e.code == kDuidTsdu) out.push_back(e.bytes[0] & 0x3F);
  return out;
}

void TuneTo(int64_t hz) {
  static uint32_t f;
  f = static_cast<uint32_t>(hz);
  RunOnTask(TASK_CP, [] {
    cp_SetRxFrequency(f);
    iotxrx_RxStart(cp_GetRxClientHandle(), nullptr);  // the receiver takes the new frequency
  });
  tk::RunFor(20);
}

class P25SiteModelTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    SelectP25Channel();
  }
};

TEST_F(P25SiteModelTest, BroadcastsACyclePerPeriodOnlyOnTheControlChannel) {
  P25SiteScenario s = board_P25SiteDefaultScenario();
  s.plans.push_back({2, 0x34, 0, 5, 460'000'000, 6'250, 0});
  s.plans.push_back({3, 0x33, 4, 0, 440'000'000, 12'500, 0});
  s.secondary = {{{1, 201}, 0x70}};
  s.adjacent = {{1, 0, 0x123, 1, 2, {1, 300}, 0x70}};
  board_P25SiteOn(s);
  tk::RunFor(500);
  EXPECT_TRUE(board_P25SiteLog().empty()) << "the radio listens elsewhere";

  const int64_t cch = board_P25SiteRxHz(s.control);
  EXPECT_EQ(cch, 452'500'000);
  TuneTo(cch);
  ASSERT_NEAR(board_RfFpgaRxFrequency(), cch, 50);
  tk::RunFor(100);
  const std::vector<uint8_t> cycle = {0x3A, 0x3B, 0x3D, 0x34, 0x33, 0x38, 0x39, 0x3C};
  EXPECT_EQ(SentOpcodes(), cycle);
  // The broadcast bytes are those of the air formats.
  const pm::Tsbk rfss = pm::RfssStatus(1, true, 0x123, 1, 1, {1, 200}, 0x70);
  EXPECT_EQ(board_P25SiteLog()[0].bytes, std::vector<uint8_t>(rfss.begin(), rfss.end()));
  tk::RunFor(300);
  EXPECT_GE(SentOpcodes().size(), 3 * cycle.size());
  EXPECT_LT(board_DspP25RxFramesLeft(), cycle.size()) << "the radio reads what the site sends";

  board_P25SiteLogClear();
  board_P25SiteSilence(true);
  tk::RunFor(300);
  EXPECT_TRUE(SentOpcodes().empty());
  board_P25SiteSilence(false);
  board_P25SiteExtra({pm::RegistrationResponse(0, 0x123, 1, 2)});
  tk::RunFor(250);
  const std::vector<uint8_t> sent = SentOpcodes();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x2C), 1) << "an extra goes once";
  EXPECT_EQ(sent[cycle.size()], 0x2C) << "after the first cycle's broadcasts";

  // The channel arithmetic of each form (a TDMA carrier holds 4 slots here).
  EXPECT_EQ(board_P25SiteRxHz({2, 8}), 460'050'000);
  EXPECT_EQ(board_P25SiteRxHz({3, 9}), 440'025'000);
  EXPECT_EQ(board_P25SiteRxHz({4, 9}), 0);
}

// The data service words and the service class byte the broadcasts carry.
TEST_F(P25SiteModelTest, DataServiceBroadcasts) {
  const P25SiteScenario s = board_P25SiteDefaultScenario();
  board_P25SiteOn(s);
  board_P25SiteDataServices(0x002000, 0x1006000);  // supported beyond 24 bits is cut
  board_P25SiteServiceClass(0x10);
  TuneTo(board_P25SiteRxHz(s.control));
  tk::RunFor(100);
  auto sent = [](uint8_t opcode) {
    for (const P25SiteLogEntry& e : board_P25SiteLog())
      if (e.dir == 'S' && e.code == kDuidTsdu && (e.bytes[0] & 0x3F) == opcode) return e.bytes;
    return std::vector<uint8_t>{};
  };
  const pm::Tsbk services = pm::SystemServices(0, 0x002000, 0x006000, 0);
  EXPECT_EQ(sent(0x38), std::vector<uint8_t>(services.begin(), services.end()));
  ASSERT_EQ(sent(0x3A).size(), 12u);
  EXPECT_EQ(sent(0x3A)[9], 0x10);
  EXPECT_EQ(sent(0x3B)[9], 0x10);

  board_P25SiteServiceClass(-1);
  board_P25SiteLogClear();
  tk::RunFor(100);
  EXPECT_EQ(sent(0x3A)[9], s.service_class);
  EXPECT_EQ(sent(0x3B)[9], s.service_class);
}

TEST_F(P25SiteModelTest, PlaysTheScriptedCallOnceOnItsTrafficChannel) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  board_P25SiteScriptCall({{1, 240}, 0x0456, 0x123456, 2});
  board_P25SiteSilence(true);
  TuneTo(board_P25SiteRxHz({1, 240}));
  tk::RunFor(120);
  ASSERT_TRUE(board_P25SiteCallPlayed());
  std::vector<uint16_t> duids;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) duids.push_back(e.code);
  EXPECT_EQ(duids, (std::vector<uint16_t>{0, 5, 10, 5, 10, 15}));
  const P25SiteLogEntry& hdu = board_P25SiteLog().front();
  EXPECT_EQ(hdu.bytes[10], 0x80);
  EXPECT_EQ(hdu.bytes[13] << 8 | hdu.bytes[14], 0x0456);
  const pm::LcWord user = pm::GroupVoiceUserLc(0, 0x0456, 0x123456);
  EXPECT_TRUE(std::equal(user.begin(), user.end(), board_P25SiteLog()[1].bytes.begin()));
  const pm::LcWord end = pm::CallTerminationLc(0xFEF456);
  EXPECT_EQ(end[0] & 0x3F, 15);
  EXPECT_TRUE(std::equal(end.begin(), end.end(), board_P25SiteLog().back().bytes.begin()));
  tk::RunFor(500);
  EXPECT_EQ(board_P25SiteLog().size(), duids.size()) << "played once";
}

// The site's own call: at its time the grant goes out on the control channel
// and an update every cycle; the voice plays when the receiver comes to the
// traffic channel, and the updates stop after it.
TEST_F(P25SiteModelTest, ScheduledCallGrantsUpdatesAndPlaysItsVoice) {
  const P25SiteScenario s = board_P25SiteDefaultScenario();
  board_P25SiteOn(s);
  TuneTo(board_P25SiteRxHz(s.control));
  board_P25SiteScheduleCall({kern_Now() / KERN_COUNTS_PER_MS + 300, 1, 0x000456, 2});
  auto count = [](uint8_t opcode) {
    uint32_t n = 0;
    for (const P25SiteLogEntry& e : board_P25SiteLog())
      if (e.dir == 'S' && e.code == kDuidTsdu && (e.bytes[0] & 0x3F) == opcode) ++n;
    return n;
  };
  tk::RunFor(250);
  EXPECT_EQ(count(0x00), 0u) << "not before its time";
  tk::RunFor(250);
  ASSERT_EQ(count(0x00), 1u);
  for (const P25SiteLogEntry& e : board_P25SiteLog()) {
    if (e.dir != 'S' || e.code != kDuidTsdu || (e.bytes[0] & 0x3F) != 0x00) continue;
    const pm::Tsbk grant = pm::GroupVoiceGrant(0, {1, 300}, 1, 0x000456);
    EXPECT_TRUE(std::equal(grant.begin(), grant.end(), e.bytes.begin()));
  }
  EXPECT_GE(count(0x02), 1u) << "the call's updates";

  board_P25SiteLogClear();
  TuneTo(board_P25SiteRxHz({1, 300}));
  tk::RunFor(1'500);
  std::vector<uint16_t> duids;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) duids.push_back(e.code);
  EXPECT_EQ(duids, (std::vector<uint16_t>{0, 5, 10, 5, 10, 15}));
  TuneTo(board_P25SiteRxHz(s.control));
  tk::RunFor(200);
  board_P25SiteLogClear();
  tk::RunFor(300);
  EXPECT_EQ(count(0x02), 0u) << "no updates after the voice";
  EXPECT_GE(count(0x3A), 1u) << "the broadcasts go on";
}

// A single-block request as the radio hands it to the DSP: the TSBK start
// (102, DUID 7) and its block (103: handle, frame type 7, route, 18 words
// each carrying one octet in its low half).
pm::Tsbk Isp(uint8_t opcode, const std::array<uint8_t, 8>& args, uint8_t mfid = 0) {
  pm::Tsbk t{};
  t[0] = static_cast<uint8_t>(0x80 | opcode);
  t[1] = mfid;
  for (size_t i = 0; i < args.size(); ++i) t[2 + i] = args[i];
  const uint16_t crc = pm::Crc16(t.data(), 10);
  t[10] = static_cast<uint8_t>(crc >> 8);
  t[11] = static_cast<uint8_t>(crc);
  return t;
}

void Transmit(const pm::Tsbk& isp) {
  std::vector<uint8_t> start(16, 0);
  start[5] = kDuidTsdu;
  (void)board_DspP25TxCommand(102, start);
  std::vector<uint8_t> block(42, 0);
  block[3] = 7;
  for (size_t i = 0; i < isp.size(); ++i) block[7 + 2 * i] = isp[i];
  (void)board_DspP25TxCommand(103, block);
}

// The TSBKs sent since the log was cleared, other than the broadcasts.
std::vector<pm::Tsbk> Answers() {
  std::vector<pm::Tsbk> out;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) {
    if (e.dir != 'S' || e.code != kDuidTsdu) continue;
    const uint8_t op = e.bytes[0] & 0x3F;
    if (op == 0x3A || op == 0x3B || op == 0x3D || op == 0x38) continue;
    pm::Tsbk t{};
    std::copy(e.bytes.begin(), e.bytes.begin() + 12, t.begin());
    out.push_back(t);
  }
  return out;
}

struct AnswerCase {
  const char* name;
  P25SiteAnswers answers;
  uint8_t silenced;  // 0: none
  pm::Tsbk request;
  std::vector<pm::Tsbk> expected;
};

TEST_F(P25SiteModelTest, AnswersTheRadiosRegistrationRequests) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  TuneTo(board_P25SiteRxHz({1, 200}));
  constexpr uint32_t kUnit = 0x001234;
  // WACN 0xABCDE and System 0x123 packed in octets 3-6, the unit in 7-9.
  const pm::Tsbk reg = Isp(0x2C, {0x40, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x12, 0x34});
  pm::Tsbk corrupt = reg;
  corrupt[9] ^= 0x01;
  const AnswerCase cases[] = {
      {"registration accepted", {}, 0, reg, {pm::RegistrationResponse(0, 0x123, kUnit, kUnit)}},
      {"registration refused, another address", {3, 0x00ABCD, 0, 0, 0}, 0, reg,
       {pm::RegistrationResponse(3, 0x123, kUnit, 0x00ABCD)}},
      {"affiliation", {0, 0, 1, 0x0777, 0}, 0, Isp(0x28, {0x00, 0x01, 0x23, 0x04, 0x56, 0x00, 0x12, 0x34}),
       {pm::GroupAffiliationResponse(false, 1, 0x0777, 0x0456, kUnit)}},
      {"location", {0, 0, 0, 0, 2}, 0, Isp(0x2D, {0x40, 0x00, 0x01, 0x04, 0x56, 0x00, 0x12, 0x34}),
       {pm::LocationRegistrationResponse(2, 0x0456, 1, 1, kUnit)}},
      {"de-registration", {}, 0, Isp(0x2B, {0x00, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x12, 0x34}),
       {pm::DeregistrationAck(0xABCDE, 0x123, kUnit)}},
      {"silenced", {}, 0x2C, reg, {}},
      {"bad CRC", {}, 0, corrupt, {}},
      {"another MFID", {}, 0, Isp(0x2C, {0x40, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x12, 0x34}, 0x90), {}},
      {"not a registration request", {}, 0, Isp(0x29, {0, 0, 0, 0, 0, 0, 0x12, 0x34}), {}},
      {"authentication response without a demand", {}, 0, Isp(0x38, {0, 1, 2, 3, 4, 0, 0x12, 0x34}), {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    board_P25SiteAnswers(c.answers);
    if (c.silenced != 0) board_P25SiteAnswerSilence(c.silenced, true);
    tk::RunFor(100);
    board_P25SiteLogClear();
    Transmit(c.request);
    tk::RunFor(100);
    EXPECT_EQ(Answers(), c.expected);
    if (c.silenced != 0) board_P25SiteAnswerSilence(c.silenced, false);
  }
  // An answer owed while the radio listens elsewhere is lost.
  board_P25SiteAnswers({});
  TuneTo(board_P25SiteRxHz({1, 240}));
  board_P25SiteLogClear();
  Transmit(reg);
  tk::RunFor(100);
  TuneTo(board_P25SiteRxHz({1, 200}));
  tk::RunFor(200);
  EXPECT_TRUE(Answers().empty());
}

TEST_F(P25SiteModelTest, LogsTheRadiosCallRequests) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  TuneTo(board_P25SiteRxHz({1, 200}));
  tk::RunFor(100);
  const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
  Transmit(Isp(0x04, {0x00, 0x00, 0x00, 0x07, 0x77, 0x12, 0x34, 0x56}));
  tk::RunFor(30);
  Transmit(Isp(0x05, {0x00, 34, 0x00, 0x07, 0x77, 0x12, 0x34, 0x56}));
  Transmit(Isp(0x0A, {0x04, 33, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56}));
  Transmit(Isp(0x05, {0x00, 32, 0x00, 0x07, 0x77, 0x12, 0x34, 0x56}, 0x90));  // another MFID
  Transmit(Isp(0x2C, {0x40, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x12, 0x34}));     // not a call request
  const std::vector<P25SiteInbound>& in = board_P25SiteInbound();
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[0].opcode, 0x04);
  EXPECT_EQ(in[0].target, 0x777u);
  EXPECT_EQ(in[0].ms, t0);
  EXPECT_EQ(in[1].opcode, 0x05);
  EXPECT_EQ(in[1].answer, 34);
  EXPECT_EQ(in[1].ms, t0 + 30);
  EXPECT_EQ(in[2].opcode, 0x0A);
  EXPECT_EQ(in[2].answer, 33);
  board_P25SiteInboundClear();
  EXPECT_TRUE(board_P25SiteInbound().empty());
}

// The radio's manufacturer unit-service answers and queries (MFID 0x90,
// opcode 1) go to the inbound log with their code and value; the model
// answers none of them.
TEST_F(P25SiteModelTest, LogsTheRadiosUnitServiceRequestsUnanswered) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  TuneTo(board_P25SiteRxHz({1, 200}));
  tk::RunFor(100);
  const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
  board_P25SiteLogClear();
  Transmit(Isp(0x01, {0x02, 128, 0x01, 0x23, 0x00, 0x12, 0x34, 0x56}, 0x90));
  tk::RunFor(20);
  Transmit(Isp(0x01, {0x02, 4, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56}, 0x90));
  Transmit(Isp(0x01, {0x02, 129, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56}, 0x91));  // another MFID
  tk::RunFor(200);
  const std::vector<P25SiteInbound>& in = board_P25SiteInbound();
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].mfid, 0x90);
  EXPECT_EQ(in[0].opcode, 0x01);
  EXPECT_EQ(in[0].code, 128);
  EXPECT_EQ(in[0].value, 0x123);
  EXPECT_EQ(in[0].ms, t0);
  EXPECT_EQ(in[1].code, 4);
  EXPECT_EQ(in[1].value, 0);
  EXPECT_EQ(in[1].ms, t0 + 20);
  EXPECT_TRUE(Answers().empty());
}

// The call signalling a test scripts, octet by octet (before the CRC).
TEST_F(P25SiteModelTest, CallSignallingBuilders) {
  const auto head = [](const pm::Tsbk& t) { return std::vector<uint8_t>(t.begin(), t.begin() + 10); };
  using V = std::vector<uint8_t>;
  EXPECT_EQ(head(pm::UnitVoiceUpdate({2, 0x123}, 0x777, 0x123456)),
            (V{0x86, 0, 0x21, 0x23, 0x00, 0x07, 0x77, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::PhoneVoiceGrant(0x80, {2, 0x123}, 60, 0x123456)),
            (V{0x88, 0, 0x80, 0x21, 0x23, 0x00, 60, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::PhoneVoiceUpdate(0, {2, 0x123}, 0, 0x123456)),
            (V{0x89, 0, 0x00, 0x21, 0x23, 0x00, 0x00, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::PhoneAnswerRequest({5, 5, 5, 1, 2, 3, 4}, 0x123456)),
            (V{0x8A, 0, 0x55, 0x51, 0x23, 0x4F, 0xFF, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::QueuedResponse(false, 4, 0x40, 0, 0x123456)),
            (V{0xA1, 0, 0x04, 0x40, 0, 0, 0, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::MfrUnitCommand(2, 0, 0x0123, 0x123456)),
            (V{0x84, 0x90, 0x02, 0x00, 0x00, 0x01, 0x23, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::MfrDenyResponse(1, 0x54, 0x123456)), (V{0x87, 0x90, 0x01, 0x54, 0, 0, 0, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::MfrAcknowledgeResponse(1, 0x123456)), (V{0x88, 0x90, 0x01, 0, 0, 0, 0, 0x12, 0x34, 0x56}));
  const pm::Tsbk m = pm::MfrAcknowledgeResponse(1, 0x123456);
  EXPECT_EQ(pm::Crc16(m.data(), 10), m[10] << 8 | m[11]);
  const pm::Tsbk q = pm::QueuedResponse(false, 4, 0x40, 0, 0x123456);
  EXPECT_EQ(pm::Crc16(q.data(), 10), q[10] << 8 | q[11]);
}

std::array<uint8_t, 16> Aes(const std::array<uint8_t, 16>& key, const std::array<uint8_t, 16>& in) {
  std::array<uint8_t, 16> out{};
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int n = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key.data(), nullptr), 1);
  EVP_CIPHER_CTX_set_padding(c, 0);
  EXPECT_EQ(EVP_EncryptUpdate(c, out.data(), &n, in.data(), 16), 1);
  EVP_CIPHER_CTX_free(c);
  return out;
}

TEST_F(P25SiteModelTest, DemandsAuthenticationAndChecksTheResponse) {
  P25SiteScenario s = board_P25SiteDefaultScenario();
  board_P25SiteOn(s);
  board_P25SiteReRegistration(5);
  TuneTo(board_P25SiteRxHz(s.control));
  const std::array<uint8_t, 16> key = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                       0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
  const pm::AuthSeed seed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const pm::AuthChallenge challenge = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
  std::array<uint8_t, 16> block{};
  std::copy(seed.begin(), seed.end(), block.begin());
  const std::array<uint8_t, 16> session = Aes(key, block);
  block = {};
  std::copy(challenge.begin(), challenge.end(), block.begin());
  const std::array<uint8_t, 16> res = Aes(session, block);
  const pm::Suid unit = {s.wacn, s.system, 0x001234};
  board_P25SiteAuthKey(key);

  // The demand: one multi-block frame after the step, before its broadcasts;
  // the system service broadcast carries the re-registration factor.
  board_P25SiteLogClear();
  board_P25SiteDemandAuth(unit, seed, challenge);
  tk::RunFor(100);
  const pm::Mbt demand = pm::AuthDemandMbt(unit, seed, challenge);
  const std::vector<P25SiteLogEntry>& log = board_P25SiteLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].code, 12);
  EXPECT_EQ(log[0].bytes, std::vector<uint8_t>(demand.header.begin(), demand.header.end()));
  std::vector<uint8_t> data;
  for (size_t i = 1; i < log.size() && log[i].code == 12; ++i) data.insert(data.end(), log[i].bytes.begin(), log[i].bytes.end());
  EXPECT_EQ(data, demand.data);
  bool services = false;
  for (const P25SiteLogEntry& e : log)
    if (e.code == kDuidTsdu && (e.bytes[0] & 0x3F) == 0x38) services = e.bytes[2] == 5;
  EXPECT_TRUE(services);

  struct Case {
    const char* name;
    uint32_t unit;
    std::array<uint8_t, 4> response;
    bool key;
    uint8_t verdict;
    std::vector<pm::Tsbk> expected;
  };
  const std::array<uint8_t, 4> good = {res[0], res[1], res[2], res[3]};
  const std::array<uint8_t, 4> bad = {res[0], res[1], res[2], static_cast<uint8_t>(res[3] ^ 1)};
  const Case cases[] = {
      {"matching", 0x1234, good, true, 1, {pm::AcknowledgeResponse(false, false, 0x38, 0, 0x1234)}},
      {"one bit off", 0x1234, bad, true, 2, {pm::DenyResponse(false, 0x38, 0x22, 0, 0x1234)}},
      {"no key", 0x1234, good, false, 2, {pm::DenyResponse(false, 0x38, 0x22, 0, 0x1234)}},
      {"another unit", 0x1235, good, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_P25SiteOff();
    board_P25SiteOn(s);
    if (c.key) board_P25SiteAuthKey(key);
    board_P25SiteDemandAuth(unit, seed, challenge);
    tk::RunFor(100);
    board_P25SiteLogClear();
    Transmit(Isp(0x38, {0, c.response[0], c.response[1], c.response[2], c.response[3],
                        static_cast<uint8_t>(c.unit >> 16), static_cast<uint8_t>(c.unit >> 8),
                        static_cast<uint8_t>(c.unit)}));
    tk::RunFor(100);
    EXPECT_EQ(Answers(), c.expected);
    EXPECT_EQ(board_P25SiteAuthVerdict(), c.verdict);
  }
}

TEST_F(P25SiteModelTest, LogsTheRadiosTransmitBlocksWithTheTime) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  tk::RunFor(37);
  const std::vector<uint8_t> block(42, 0x5A);
  (void)board_DspP25TxCommand(103, block);
  (void)board_DspP25TxCommand(104, {0, 1});  // a cancel carries no block
  ASSERT_EQ(board_P25SiteLog().size(), 1u);
  const P25SiteLogEntry& e = board_P25SiteLog()[0];
  EXPECT_EQ(e.dir, 'T');
  EXPECT_EQ(e.code, 103);
  EXPECT_EQ(e.bytes, block);
  EXPECT_EQ(e.ms, kern_Now() / KERN_COUNTS_PER_MS);
  board_P25SiteOff();
  (void)board_DspP25TxCommand(103, block);
  EXPECT_TRUE(board_P25SiteLog().empty());
}

// The roaming air: a live secondary channel carries the cycle while the
// control channel is silenced, a second site broadcasts on its own control
// channel and each names the other in its last 0x3C, scripted voice frames
// carry their link-control word once, a level set on a frequency is what the
// receiver hears there, and every lock is logged with its time.
TEST_F(P25SiteModelTest, RoamingAir) {
  P25SiteScenario a = board_P25SiteDefaultScenario();
  a.secondary = {{{1, 201}, 0x70}};
  a.secondary_live = true;
  P25SiteScenario b = board_P25SiteDefaultScenario();
  b.rfss = 2;
  b.site = 7;
  b.control = {1, 220};
  board_P25SiteOn(a);
  board_P25SiteSecondOn(b);
  const int64_t cch = board_P25SiteRxHz(a.control);
  const int64_t secondary = board_P25SiteRxHz({1, 201});
  const int64_t other = board_P25SiteRxHz(b.control);
  board_P25SiteSilenceAt(cch, true);
  board_P25SiteLevelAt(secondary, -700);
  TuneTo(cch);
  tk::RunFor(300);
  EXPECT_TRUE(SentOpcodes().empty()) << "the control channel is silenced";

  TuneTo(secondary);
  tk::RunFor(100);
  const std::vector<uint8_t> cycle = {0x3A, 0x3B, 0x3D, 0x38, 0x39, 0x3C};
  ASSERT_EQ(SentOpcodes(), cycle);
  const pm::Tsbk here = pm::RfssStatus(a.lra, a.active, a.system, a.rfss, a.site, {1, 201}, a.service_class);
  EXPECT_EQ(board_P25SiteLog().front().bytes, std::vector<uint8_t>(here.begin(), here.end()))
      << "the status names the channel it goes out on";
  const pm::Tsbk namesB = pm::AdjacentStatus(b.lra, 0, b.system, b.rfss, b.site, b.control, b.service_class);
  EXPECT_EQ(board_P25SiteLog().back().bytes, std::vector<uint8_t>(namesB.begin(), namesB.end()));
  int16_t level = 0;
  bool carrier = false;
  ASSERT_TRUE(board_RfFpgaAirAtRx(&level, &carrier));
  EXPECT_EQ(level, -700);

  board_P25SiteLogClear();
  TuneTo(other);
  tk::RunFor(100);
  ASSERT_EQ(SentOpcodes(), (std::vector<uint8_t>{0x3A, 0x3B, 0x3D, 0x38, 0x3C}));
  const pm::Tsbk rfssB = pm::RfssStatus(b.lra, b.active, b.system, b.rfss, b.site, b.control, b.service_class);
  EXPECT_EQ(board_P25SiteLog().front().bytes, std::vector<uint8_t>(rfssB.begin(), rfssB.end()));
  const pm::Tsbk namesA = pm::AdjacentStatus(a.lra, 0, a.system, a.rfss, a.site, a.control, a.service_class);
  EXPECT_EQ(board_P25SiteLog().back().bytes, std::vector<uint8_t>(namesA.begin(), namesA.end()));

  // Voice frames with a manufacturer's word on a traffic frequency.
  board_P25SiteLogClear();
  const pm::LcWord word = board_P25SiteMfrLc(0x90, 2, {0x01, 0, 0, 0, 0, 0, 0x42});
  EXPECT_EQ(word[0], 2);
  EXPECT_EQ(word[1], 0x90);
  const int64_t traffic = board_P25SiteRxHz({1, 240});
  board_P25SiteScriptVoice({traffic, word, 2, true});
  TuneTo(traffic);
  tk::RunFor(1'000);
  std::vector<uint16_t> duids;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) duids.push_back(e.code);
  EXPECT_EQ(duids, (std::vector<uint16_t>{0, 5, 10, 5, 10, 15}));
  EXPECT_TRUE(std::equal(word.begin(), word.end(), board_P25SiteLog()[1].bytes.begin()));
  // At air time: five LDU lengths (180 ms) from the header to the
  // terminator, within the model's 100 ms step.
  const uint64_t span = board_P25SiteLog().back().ms - board_P25SiteLog().front().ms;
  EXPECT_GE(span, 5u * 180 - 100);
  EXPECT_LE(span, 5u * 180 + 100);
  tk::RunFor(300);
  EXPECT_EQ(board_P25SiteVoicePlayed(), 1u) << "played once";

  // The tuning log: each lock in order, with rising times.
  std::vector<int64_t> tuned;
  uint64_t last = 0;
  for (const P25SiteTuning& t : board_P25SiteTunings()) {
    if (!tuned.empty() && std::llabs(tuned.back() - t.rx_hz) <= 50) continue;
    tuned.push_back(t.rx_hz);
    EXPECT_GE(t.ms, last);
    last = t.ms;
  }
  ASSERT_EQ(tuned.size(), 4u);
  EXPECT_NEAR(tuned[0], cch, 50);
  EXPECT_NEAR(tuned[1], secondary, 50);
  EXPECT_NEAR(tuned[2], other, 50);
  EXPECT_NEAR(tuned[3], traffic, 50);
  board_P25SiteTuningsClear();
  EXPECT_TRUE(board_P25SiteTunings().empty());
}

// Packet data requests: each logged with its octets and time; the data
// channel and reconnect requests granted, queued, denied or left unanswered
// as scripted, the cancellation acknowledged or denied with service type
// 0x23; the page response never answered.
TEST_F(P25SiteModelTest, AnswersTheRadiosDataRequests) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  TuneTo(board_P25SiteRxHz({1, 200}));
  constexpr uint32_t kUnit = 0x123456;
  const pm::Tsbk data = Isp(0x12, {0x15, 0x00, 0x03, 0, 0, 0x12, 0x34, 0x56});
  const pm::Tsbk reconnect = Isp(0x14, {0x14, 0x00, 0x03, 0x80, 0, 0x12, 0x34, 0x56});
  const pm::Tsbk cancel = Isp(0x23, {0x12, 0x00, 0, 0, 0, 0x12, 0x34, 0x56});
  const pm::Tsbk page = Isp(0x13, {0x32, 0x20, 0x00, 0x02, 0, 0x12, 0x34, 0x56});
  using Reply = P25SiteDataReply;
  struct Case {
    const char* name;
    P25SiteDataAnswers answers;
    pm::Tsbk request;
    std::vector<pm::Tsbk> expected;
  };
  const Case cases[] = {
      {"grant, implicit", {}, data, {pm::DataChannelGrant(0x15, {1, 300}, pm::kNoChannel, kUnit)}},
      {"grant, explicit", {Reply::kGrant, {1, 310}, {2, 17}}, reconnect,
       {pm::DataChannelGrant(0x14, {1, 310}, {2, 17}, kUnit)}},
      {"queued", {Reply::kQueued, {1, 300}, pm::kNoChannel, 0x2F}, data,
       {pm::QueuedResponse(false, 0x12, 0x2F, 0, kUnit)}},
      {"denied", {Reply::kDeny, {1, 300}, pm::kNoChannel, 0x10}, reconnect,
       {pm::DenyResponse(false, 0x14, 0x10, 0, kUnit)}},
      {"silent", {Reply::kSilence}, data, {}},
      {"cancel acknowledged", {}, cancel, {pm::AcknowledgeResponse(false, false, 0x23, 0, kUnit)}},
      {"cancel denied", {Reply::kGrant, {1, 300}, pm::kNoChannel, 0, P25SiteCancelReply::kDeny, 0x20}, cancel,
       {pm::DenyResponse(false, 0x23, 0x20, 0, kUnit)}},
      {"cancel silent", {Reply::kGrant, {1, 300}, pm::kNoChannel, 0, P25SiteCancelReply::kSilence}, cancel, {}},
      {"page response", {}, page, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_P25SiteDataAnswers(c.answers);
    tk::RunFor(100);
    board_P25SiteLogClear();
    board_P25SiteInboundClear();
    const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
    Transmit(c.request);
    tk::RunFor(100);
    EXPECT_EQ(Answers(), c.expected);
    ASSERT_EQ(board_P25SiteInbound().size(), 1u);
    const P25SiteInbound& in = board_P25SiteInbound()[0];
    EXPECT_EQ(in.opcode, c.request[0] & 0x3F);
    EXPECT_EQ(in.ms, t0);
    EXPECT_TRUE(std::equal(in.octets.begin(), in.octets.end(), c.request.begin()));
  }
  // The page and the announcement a test scripts, octet by octet.
  const auto head = [](const pm::Tsbk& t) { return std::vector<uint8_t>(t.begin(), t.begin() + 10); };
  using V = std::vector<uint8_t>;
  EXPECT_EQ(head(pm::DataPageRequest(0x22, 0x0006, kUnit)), (V{0x95, 0, 0x22, 0, 0, 0x00, 0x06, 0x12, 0x34, 0x56}));
  EXPECT_EQ(head(pm::DataChannelAnnouncementExplicit(0x31, true, false, {1, 0x123}, pm::kNoChannel, 0x0006)),
            (V{0x96, 0, 0x31, 0x80, 0x11, 0x23, 0xFF, 0xFF, 0x00, 0x06}));
}

// A unit on its granted data channel hears the identifier updates there (no
// status broadcast naming a control channel) until it cancels the channel;
// before a grant, and elsewhere, it hears nothing.
TEST_F(P25SiteModelTest, DataChannelCarriesTheIdentifierUpdatesAlone) {
  P25SiteScenario s = board_P25SiteDefaultScenario();
  s.plans.push_back({2, 0x34, 0, 5, 460'000'000, 6'250, 0});
  board_P25SiteOn(s);
  const pm::Tsbk data = Isp(0x12, {0x15, 0x00, 0x03, 0, 0, 0x12, 0x34, 0x56});
  const pm::Tsbk cancel = Isp(0x23, {0x12, 0x00, 0, 0, 0, 0x12, 0x34, 0x56});
  struct Case {
    const char* name;
    pm::Channel data;
    pm::Channel receive;
    const pm::Tsbk* request;  // sent on the control channel first, or none
    pm::Channel tuned;
    std::vector<uint8_t> opcodes;  // of one period
  };
  const Case cases[] = {
      {"before a grant", {1, 300}, pm::kNoChannel, nullptr, {1, 300}, {}},
      {"granted", {1, 300}, pm::kNoChannel, &data, {1, 300}, {0x3D, 0x34}},
      {"granted, explicit receive", {1, 310}, {1, 320}, &data, {1, 320}, {0x3D, 0x34}},
      {"on the inbound channel", {1, 310}, {1, 320}, nullptr, {1, 310}, {}},
      {"elsewhere", {1, 300}, pm::kNoChannel, nullptr, {1, 330}, {}},
      {"cancelled", {1, 300}, pm::kNoChannel, &cancel, {1, 300}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P25SiteDataAnswers answers;
    answers.channel = c.data;
    answers.receive = c.receive;
    board_P25SiteDataAnswers(answers);
    if (c.request != nullptr) {
      TuneTo(board_P25SiteRxHz(s.control));
      Transmit(*c.request);
      tk::RunFor(100);
    }
    TuneTo(board_P25SiteRxHz(c.tuned));
    tk::RunFor(100);
    board_P25SiteLogClear();
    tk::RunFor(100);
    EXPECT_EQ(SentOpcodes(), c.opcodes);
  }
}

// A packet as the radio hands it to the DSP: the start (102) with DUID 12,
// then each block (103) with its frame type, one octet per word.
void TransmitPacket(const pdmodel::PdPeerFrame& f) {
  std::vector<uint8_t> start(16, 0);
  start[5] = 12;
  (void)board_DspP25TxCommand(102, start);
  const auto block = [](uint16_t type, const uint8_t* octets, size_t n) {
    std::vector<uint8_t> b(6 + 2 * 18, 0);
    b[3] = static_cast<uint8_t>(type);
    for (size_t i = 0; i < n; ++i) b[7 + 2 * i] = octets[i];
    (void)board_DspP25TxCommand(103, b);
  };
  block(pdmodel::kTxDataHeader, f.header.data(), f.header.size());
  for (const auto& b : f.blocks)
    block(f.confirmed ? pdmodel::kTxConfirmed : pdmodel::kTxUnconfirmed, b.data(), f.confirmed ? 18 : 12);
}

// The data packets the site sent since the log was cleared, decoded (a
// header starts a packet, 18-octet blocks follow it).
std::vector<pdmodel::PdPeerDecoded> SentPackets() {
  std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> raw;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) {
    if (e.dir != 'S' || e.code != 12) continue;
    if (e.bytes.size() == 12) {
      raw.push_back({e.bytes, {}});
    } else if (!raw.empty()) {
      raw.back().second.insert(raw.back().second.end(), e.bytes.begin(), e.bytes.end());
    }
  }
  std::vector<pdmodel::PdPeerDecoded> out;
  for (const auto& [header, blocks] : raw)
    out.push_back(pdmodel::PdPeerDecode(pdmodel::PdPeerFrameOf(header.data(), blocks.data(), blocks.size(), true)));
  return out;
}

// The site's short data message to a unit: paged on the control channel
// every 2 s until the unit answers (five pages at most), granted the data
// channel on proceed and sent there as a confirmed SAP 50 packet from the
// source, again every 1.5 s until the unit's ACK (four sends at most).
TEST_F(P25SiteModelTest, PagesAUnitAndSendsItsShortDataMessage) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  constexpr uint32_t kUnit = 0x123456;
  constexpr uint32_t kSource = 0x000456;
  const std::vector<uint8_t> kText = {0x31, 0x32, 0x33};
  const pm::Tsbk proceed = Isp(0x13, {0x10, 0x20, 0x00, 0x06, 0, 0x12, 0x34, 0x56});
  const pm::Tsbk deny = Isp(0x13, {0x10, 0x21, 0x00, 0x06, 0, 0x12, 0x34, 0x56});
  const pm::Tsbk other = Isp(0x13, {0x10, 0x20, 0x00, 0x06, 0, 0x65, 0x43, 0x21});  // another unit's
  struct Case {
    const char* name;
    const pm::Tsbk* answer;  // to the first page, or none
    bool acknowledged;       // the unit acknowledges the packet
    uint32_t pages;
    uint32_t sends;
  };
  const Case cases[] = {
      {"proceed, acknowledged", &proceed, true, 1, 1},
      {"proceed, never acknowledged", &proceed, false, 1, 4},
      {"deny", &deny, false, 1, 0},
      {"another unit's answer", &other, false, 5, 0},
      {"unanswered", nullptr, false, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_P25SitePageDac(0x0006);
    TuneTo(board_P25SiteRxHz({1, 200}));
    board_P25SiteLogClear();
    board_P25SiteDataSend(kUnit, kSource, kText);
    EXPECT_EQ(board_P25SiteDataWaiting(), 1u);
    tk::RunFor(100);
    ASSERT_FALSE(Answers().empty());
    EXPECT_EQ(Answers()[0], pm::DataPageRequest(0, 0x0006, kUnit));
    if (c.answer != nullptr) {
      board_P25SiteLogClear();
      Transmit(*c.answer);
      tk::RunFor(100);
      const std::vector<pm::Tsbk> grant = {pm::DataChannelGrant(0x10, {1, 300}, pm::kNoChannel, kUnit)};
      EXPECT_EQ(Answers(), c.sends != 0 ? grant : std::vector<pm::Tsbk>{});
    }
    uint32_t pages = 1;
    for (int i = 0; i < 12 && board_P25SiteDataWaiting() != 0 && c.sends == 0; ++i) {
      board_P25SiteLogClear();
      tk::RunFor(1000);
      for (const pm::Tsbk& t : Answers()) pages += (t[0] & 0x3F) == 0x15 ? 1 : 0;
    }
    EXPECT_EQ(pages, c.pages);
    if (c.sends != 0) {
      board_P25SiteLogClear();
      TuneTo(board_P25SiteRxHz({1, 300}));
      uint32_t sends = 0;
      for (int i = 0; i < 14 && board_P25SiteDataWaiting() != 0; ++i) {
        tk::RunFor(500);
        const std::vector<pdmodel::PdPeerDecoded> sent = SentPackets();
        sends += static_cast<uint32_t>(sent.size());
        board_P25SiteLogClear();
        for (const pdmodel::PdPeerDecoded& d : sent) {
          EXPECT_TRUE(d.header_crc_ok && d.blocks_crc_ok && d.packet_crc_ok);
          EXPECT_EQ(d.packet.kind, pdmodel::PdPeerPacket::kConfirmed);
          EXPECT_EQ(d.packet.sap, P25_SITE_TEXT_SAP);
          EXPECT_EQ(d.packet.mfid, P25_SITE_TEXT_MFID);
          EXPECT_EQ(d.packet.llid, kUnit);
          EXPECT_TRUE(d.packet.extended);
          EXPECT_EQ(d.packet.source_llid, kSource);
          EXPECT_EQ(d.packet.payload, kText);
          if (c.acknowledged) TransmitPacket(pdmodel::PdPeerAnswer(d, 0x08));
        }
        tk::RunFor(100);
      }
      EXPECT_EQ(sends, c.sends);
    }
    EXPECT_EQ(board_P25SiteDataWaiting(), 0u);
  }
  // The one ACK is heard with its response octet.
  ASSERT_EQ(board_P25SiteHeardResponses().size(), 1u);
  EXPECT_EQ(board_P25SiteHeardResponses()[0].response, 0x08);
}

}  // namespace

namespace {

// A voice frame as the radio hands it to the DSP: the start (102) with its
// DUID and, for an LDU1, its block with the link control word in octets 0..8.
void TransmitVoice(uint16_t duid, const pm::LcWord* lc = nullptr) {
  std::vector<uint8_t> start(16, 0);
  start[5] = static_cast<uint8_t>(duid);
  (void)board_DspP25TxCommand(102, start);
  if (lc == nullptr) return;
  std::vector<uint8_t> block(42, 0);
  block[3] = static_cast<uint8_t>(duid);
  for (size_t i = 0; i < lc->size(); ++i) block[7 + 2 * i] = (*lc)[i];
  (void)board_DspP25TxCommand(103, block);
}

}  // namespace

TEST_F(P25SiteModelTest, AnswersTheRadiosGroupVoiceRequest) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  TuneTo(board_P25SiteRxHz({1, 200}));
  // Options 0x40, group 1, unit 000001.
  const pm::Tsbk request = Isp(0x00, {0x40, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x01});
  using Reply = P25SiteGroupReply;
  struct Case {
    const char* name;
    P25SiteGroupCallAnswers answers;
    bool silenced;
    std::vector<pm::Tsbk> expected;
  };
  const Case cases[] = {
      {"queued", {Reply::kQueued, {1, 300}, 0x2F}, false, {pm::QueuedResponse(false, 0x00, 0x2F, 0, 1)}},
      {"denied", {Reply::kDeny, {1, 300}, 0x10}, false, {pm::DenyResponse(false, 0x00, 0x10, 0, 1)}},
      {"silent", {}, true, {}},
      // The grant, and from the same cycle on the update of the call.
      {"granted", {Reply::kGrant, {1, 310}}, false,
       {pm::GroupVoiceGrant(0x40, {1, 310}, 1, 1), pm::GroupVoiceUpdate({1, 310}, 1, {1, 310}, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_P25SiteGroupCallAnswers(c.answers);
    board_P25SiteAnswerSilence(0x00, c.silenced);
    tk::RunFor(100);
    board_P25SiteLogClear();
    board_P25SiteUnitLogClear();
    Transmit(request);
    tk::RunFor(100);
    EXPECT_EQ(Answers(), c.expected);
    EXPECT_EQ(board_P25SiteGroupCallActive(), c.answers.reply == Reply::kGrant && !c.silenced);
    ASSERT_EQ(board_P25SiteUnitLog().size(), 1u);
    EXPECT_EQ(board_P25SiteUnitLog()[0].opcode, 0x00);
    EXPECT_EQ(board_P25SiteUnitLog()[0].args, (std::array<uint8_t, 8>{0x40, 0, 0, 0, 1, 0, 0, 1}));
  }
  // While the call lasts every cycle carries its update.
  board_P25SiteLogClear();
  tk::RunFor(300);
  EXPECT_EQ(Answers().size(), 3u);
}

// The site hears the radio's transmissions on the granted call, holds the
// channel for the hang time after each and then ends the call with a call
// termination to the group on the traffic channel.
TEST_F(P25SiteModelTest, HearsTheRadiosVoiceAndEndsTheCallAfterTheHang) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  TuneTo(board_P25SiteRxHz({1, 200}));
  board_P25SiteGroupCallAnswers({P25SiteGroupReply::kGrant, {1, 300}, 0x10, 500});
  const pm::LcWord user = pm::GroupVoiceUserLc(0, 1, 0x000001);
  const pm::LcWord end = pm::CallTerminationLc(0xFEF001);
  struct Case {
    const char* name;
    bool terminator;
    uint32_t ends_after_ms;  // from the last frame: the hang, after 1 s of silence without terminator
  };
  const Case cases[] = {{"terminated", true, 500}, {"fell silent", false, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TuneTo(board_P25SiteRxHz({1, 200}));
    Transmit(Isp(0x00, {0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x01}));
    tk::RunFor(100);
    ASSERT_TRUE(board_P25SiteGroupCallActive());
    TuneTo(board_P25SiteRxHz({1, 300}));  // the radio listens on the traffic channel between its keyings
    const size_t heard = board_P25SiteHeardVoices().size();
    const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
    TransmitVoice(0);
    for (int i = 0; i < 3; ++i) {
      TransmitVoice(5, &user);
      TransmitVoice(10);
    }
    if (c.terminator) TransmitVoice(3);
    board_P25SiteLogClear();
    tk::RunFor(c.ends_after_ms - 100);
    EXPECT_TRUE(board_P25SiteGroupCallActive()) << "the channel hangs";
    tk::RunFor(300);
    EXPECT_FALSE(board_P25SiteGroupCallActive());
    ASSERT_EQ(board_P25SiteHeardVoices().size(), heard + 1);
    const P25SiteHeardVoice& v = board_P25SiteHeardVoices().back();
    EXPECT_EQ(v.ms, t0);
    EXPECT_EQ(v.group, 1u);
    EXPECT_EQ(v.source, 0x000001u);
    EXPECT_EQ(v.frames, 6u);
    EXPECT_EQ(v.terminated, c.terminator);
    ASSERT_EQ(board_P25SiteLog().size(), 1u);
    EXPECT_EQ(board_P25SiteLog()[0].code, 15);
    EXPECT_TRUE(std::equal(end.begin(), end.end(), board_P25SiteLog()[0].bytes.begin()));
  }
  // A grant nobody keys on ends after the hang too; later voice is not heard.
  TuneTo(board_P25SiteRxHz({1, 200}));
  Transmit(Isp(0x00, {0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x01}));
  tk::RunFor(700);
  EXPECT_FALSE(board_P25SiteGroupCallActive());
  TransmitVoice(0);
  EXPECT_EQ(board_P25SiteHeardVoices().size(), 2u);
}

// The site's answer to the radio's status update (0x18) as its per-opcode
// setting says, octet by octet: an acknowledgement (0x20, service type 0x18)
// or a deny (0x27, service type 0x18, the reason) to the requesting unit, or
// nothing; every request is logged with its octets. The radio's unit is the
// one its registration request named.
TEST(P25SiteUnitsTest, AnswersTheStatusUpdateAsSetAndKnowsTheRadio) {
  board_P25SiteUnitsReset();
  using V = std::vector<uint8_t>;
  uint32_t radio = 0;
  EXPECT_FALSE(board_P25SiteRadioUnit(&radio));
  // Status 5 from unit 123456 to unit 00007B.
  const pm::Tsbk status = Isp(0x18, {0x05, 0x00, 0x00, 0x00, 0x7B, 0x12, 0x34, 0x56});
  struct Case {
    const char* what;
    P25UnitAnswer answer;
    uint8_t reason;
    V reply;  // empty: none
  };
  const Case cases[] = {
      {"ack", P25UnitAnswer::kAck, 0, {0xA0, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56}},
      {"deny", P25UnitAnswer::kDeny, 123, {0xA7, 0x00, 0x18, 0x7B, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56}},
      {"silence", P25UnitAnswer::kSilence, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board_P25SiteUnitAnswer(0x18, c.answer, c.reason);
    pm::Tsbk reply{};
    ASSERT_EQ(board_P25SiteUnitsOnRequest(status.data(), 1000, &reply), !c.reply.empty());
    if (c.reply.empty()) continue;
    EXPECT_EQ(V(reply.begin(), reply.begin() + 10), c.reply);
    const uint16_t crc = pm::Crc16(reply.data(), 10);
    EXPECT_EQ((V{reply[10], reply[11]}), (V{static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)}));
  }
  ASSERT_EQ(board_P25SiteUnitLog().size(), 3u);
  for (const P25SiteUnitRequest& r : board_P25SiteUnitLog()) {
    EXPECT_EQ(r.opcode, 0x18);
    EXPECT_TRUE(std::equal(r.args.begin(), r.args.end(), status.begin() + 2));
  }
  pm::Tsbk none{};
  EXPECT_FALSE(board_P25SiteUnitsOnRequest(Isp(0x2C, {0x40, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x12, 0x34}).data(), 1000,
                                           &none));
  ASSERT_TRUE(board_P25SiteRadioUnit(&radio));
  EXPECT_EQ(radio, 0x001234u);
  board_P25SiteUnitsReset();
  EXPECT_FALSE(board_P25SiteRadioUnit(&radio));
}
