// The registration request service and the link authentication on a booted
// radio: answers through the event bus into result codes, the
// re-registration timer, the extended function answer, sender refusals and
// completions through the real request queue (a fake link answers its
// 0x185A sends), and the authentication on the DSP model's AES engine with a
// test key, checked against AES computed here with libcrypto. The
// authentication key store's slots are checked first.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "cp/core/shared_state.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_keys_test.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_model.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/trunking/site_kit.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_requests.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint16_t kRegTrunkedChannel = 2;  // the factory codeplug's trunked channel
constexpr uint32_t kRegNone = 0xFFFFFFFF;   // "no code expected"

// The radio's identity on the trunked channel's network (from the codeplug).
struct RegIdentity {
  uint32_t wacn;
  uint16_t system;
  uint32_t unit;
};
RegIdentity g_reg_id;

std::vector<RegResult> g_reg_codes;
std::vector<std::pair<uint32_t, uint32_t>> g_reg_done;  // (kind, status)
std::vector<std::vector<uint8_t>> g_reg_sends;          // 0x185A, 40 bytes
std::vector<std::vector<uint8_t>> g_reg_status;         // 0x1CE6 bodies (after the 8-byte head)
uint32_t g_reg_link_answer = 1;                         // 0 nothing, 1 sent, 2 failed

void RegResultSink(const RegResult* r) { g_reg_codes.push_back(*r); }
void RegDone(uint32_t kind, uint32_t status) { g_reg_done.emplace_back(kind, status); }
void RegLink(const uint8_t* m) {
  g_reg_sends.emplace_back(m, m + ISP_SIGNALLING_BYTES);
  if (g_reg_link_answer == 1) trk_InboundSignallingDone(nullptr);
  if (g_reg_link_answer == 2) trk_InboundSignallingFailed(nullptr);
}
void RegPersTap(uint16_t id, const uint8_t* body, uint32_t size) {
  if (id == MSG_ID_MEASURE_ANSWER) g_reg_status.emplace_back(body, body + size);
}

// RegOctet n of a single-block send (one u16 element per octet from +12).
uint8_t RegOctet(const std::vector<uint8_t>& send, uint32_t n) { return send.at(12 + 2 * n + 1); }

std::vector<uint8_t> RegAes(const uint8_t* key, const std::vector<uint8_t>& block) {
  std::vector<uint8_t> out(16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr), 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &len, block.data(), 16), 1);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

const uint8_t kRegKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                          0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};
const uint8_t kRegSeed[10] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9};
const uint8_t kRegChallenge[5] = {0xC1, 0xD2, 0xE3, 0xF4, 0x05};

class RegRequestsTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    g_reg_codes.clear();
    g_reg_done.clear();
    g_reg_sends.clear();
    g_reg_status.clear();
    g_reg_link_answer = 1;
    OnCp([] {
      cp_CryptoMachinesReset();
      const uint64_t s = cfg_GetNetworkOwnSuid(cfg_GetChannelNetworkRaw(kRegTrunkedChannel));
      g_reg_id = {static_cast<uint32_t>(s >> 36), static_cast<uint16_t>(s >> 24 & 0xFFF),
              static_cast<uint32_t>(s & 0xFFFFFF)};
      TrkSiteMakeKnown();
      TrkSiteOnSystem(g_reg_id.wacn, g_reg_id.system);
      trk_EventSetOwnUnitId(g_reg_id.unit);
      trk_EventSetOwnSuid(g_reg_id.wacn, g_reg_id.system, g_reg_id.unit);
      trk_RegTestReset();
      kmm_SuidKeysTestPowerUp();
    });
    RunOnTask(TASK_PERS, [] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkType = TRK_NETWORK_P25_TRUNKED;
      c->ownSuid = {g_reg_id.unit, g_reg_id.system, g_reg_id.wacn};
      trk_IspQueueTestReset();
      trk_IspSetLinkTap(RegLink);
      pers_MessageTap(RegPersTap);
    });
    tk::RunFor(50);
    board_DspClearLogs();
    tk::ClearLogs();
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr)
      RunOnTask(TASK_PERS, [] {
        trk_IspSetLinkTap(nullptr);
        pers_MessageTap(nullptr);
      });
    AlternateStateTest::TearDown();
  }
  static void OnCp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static void Install() {
    OnCp([] {
      trk_AuthChannelChanged(kRegTrunkedChannel);
      trk_RegInstall(RegResultSink);
    });
  }
  // An event addressed to the radio (its target, and the full identity the
  // registration answers carry).
  static TrkEvent RegEvent(uint32_t id) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, g_reg_id.unit);
    if (id == 0x2C || id == 0x2F || id == 0x31) {
      trk_EventWrite(&e, TRK_EV_REG_WACN, 4, g_reg_id.wacn);
      trk_EventWrite(&e, TRK_EV_REG_SYSTEM, 2, g_reg_id.system);
      trk_EventWrite(&e, TRK_EV_REG_UNIT, 4, g_reg_id.unit);
    }
    if (id == 0x2D) trk_EventWrite(&e, 44, 4, g_reg_id.unit);
    return e;
  }
  static TrkEvent Demand() {
    TrkEvent e = RegEvent(0x31);
    std::memcpy(e.bytes + 48, kRegSeed, sizeof kRegSeed);
    std::memcpy(e.bytes + 58, kRegChallenge, sizeof kRegChallenge);
    return e;
  }
  static void Publish(const TrkEvent& e, uint64_t run_ms = 100) {
    OnCp([&e] { trk_EventPublish(&e); });
    tk::RunFor(run_ms);
  }
  static uint32_t AuthStatus() {
    uint32_t v = 0;
    OnCp([&v] { v = trk_AuthTestStatus(); });
    return v;
  }
  static bool SecretsClear() {
    bool v = false;
    OnCp([&v] { v = trk_AuthTestSecretsClear(); });
    return v;
  }
  static uint32_t TimerMs() {
    uint32_t v = 0;
    OnCp([&v] { v = trk_RegTestTimerRemainingMs(); });
    return v;
  }
  static void StoreKey() {
    const SuidIdentity suid{g_reg_id.unit, g_reg_id.system, g_reg_id.wacn};
    OnCp([&suid] { ASSERT_TRUE(kmm_AuthKeyStore(kRegKey, suid)); });
  }
  // The sends of one opcode.
  static std::vector<std::vector<uint8_t>> Sends(uint8_t opcode) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& s : g_reg_sends)
      if ((RegOctet(s, 0) & 0x3F) == opcode) out.push_back(s);
    return out;
  }
};

// Eight identities fill the store; the same identity takes its own slot
// again; bits beyond an identity field's width are not part of the key.
TEST(AuthKeyStore, EightSlotsKeyedByThePackedIdentity) {
  kmm_SuidKeysTestPowerUp();
  uint8_t key[16] = {};
  for (uint32_t i = 0; i < KMM_AUTH_KEY_SLOTS; ++i) {
    key[0] = static_cast<uint8_t>(i);
    EXPECT_TRUE(kmm_AuthKeyStore(key, {0x100 + i, 0x123, 0xBEE00})) << i;
  }
  key[0] = 0xEE;
  EXPECT_FALSE(kmm_AuthKeyStore(key, {0x200, 0x123, 0xBEE00})) << "full";
  EXPECT_TRUE(kmm_AuthKeyStore(key, {0x103, 0x123, 0xBEE00})) << "replaces its own slot";
  const uint8_t* got = nullptr;
  uint16_t length = 0;
  ASSERT_TRUE(kmm_AuthKeyLookup(0x1000103, 0x1BEE00, 0xF123, &got, &length));
  EXPECT_EQ(length, 16);
  EXPECT_EQ(got[0], 0xEE);
  EXPECT_FALSE(kmm_AuthKeyLookup(0x103, 0xBEE01, 0x123, &got, &length));
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(length, 0);
  kmm_SuidKeysTestPowerUp();
}

// Every answer the service subscribes to, through the bus, and what reaches
// the result callback; the marked answers re-arm the re-registration timer.
TEST_F(RegRequestsTest, AnswersBecomeResultCodes) {
  struct Case {
    const char* name;
    uint32_t id;
    std::vector<std::pair<uint32_t, uint32_t>> fields;  // (offset, byte value)
    uint32_t code;                                      // kRegNone: nothing
    uint32_t value;
    bool rearms;
  };
  const uint32_t group = trk_RegGroupValue(0x1234, 0x5678);
  const std::vector<Case> cases = {
      {"registration accepted", 0x2C, {{58, 0}}, 0, g_reg_id.unit, true},
      {"registration failed", 0x2C, {{58, 1}}, 1, g_reg_id.unit, true},
      {"registration denied", 0x2C, {{58, 2}}, 3, g_reg_id.unit, true},
      {"registration refused", 0x2C, {{58, 3}}, 2, g_reg_id.unit, true},
      {"registration value 4", 0x2C, {{58, 4}}, kRegNone, 0, false},
      {"affiliation accepted", 0x28, {{58, 0}}, 4, group, true},
      {"affiliation failed", 0x28, {{58, 1}}, 5, group, true},
      {"affiliation denied", 0x28, {{58, 2}}, 7, group, true},
      {"affiliation refused", 0x28, {{58, 3}}, 6, group, true},
      {"location accepted", 0x2B, {{58, 0}}, 8, 0x1234, true},
      {"location failed", 0x2B, {{58, 1}}, 9, 0x1234, true},
      {"location denied", 0x2B, {{58, 2}}, 11, 0x1234, true},
      {"location refused", 0x2B, {{58, 3}}, 10, 0x1234, true},
      {"affiliation query", 0x2A, {}, 15, 0, true},
      {"registration command", 0x2D, {}, 12, 0, true},
      {"de-registration ack", 0x2F, {}, 13, 0, false},
      {"ack of the query answer", 0x20, {{36, 0x29}}, 14, 0, false},
      {"ack of the de-registration", 0x20, {{36, 0x2B}}, 13, 0, false},
      {"ack of another service", 0x20, {{36, 0x2C}}, kRegNone, 0, false},
      {"deny 0x10 of an affiliation", 0x27, {{36, 0x28}, {37, 0x10}}, 12, 0, false},
      {"deny 0x12 of a voice request", 0x27, {{36, 0x00}, {37, 0x12}}, 12, 0, false},
      {"deny 0x10 of a registration", 0x27, {{36, 0x2C}, {37, 0x10}}, kRegNone, 0, false},
      {"deny 0x12 of a location registration", 0x27, {{36, 0x2D}, {37, 0x12}}, kRegNone, 0, false},
      {"deny 0x30 with a service", 0x27, {{36, 0x28}, {37, 0x30}}, 19, 0, false},
      {"deny 0x30 without", 0x27, {{37, 0x30}}, 20, 0, false},
      {"deny 0x60", 0x27, {{36, 0x2C}, {37, 0x60}}, 16, 0, false},
      {"deny 0xD8 with a service", 0x27, {{36, 0x2C}, {37, 0xD8}}, 17, 0, false},
      {"deny 0xD8 without", 0x27, {{37, 0xD8}}, kRegNone, 0, false},
      {"other deny of an affiliation", 0x27, {{36, 0x28}, {37, 0x55}}, 19, 0, false},
      {"other deny of a registration", 0x27, {{36, 0x2C}, {37, 0x55}}, kRegNone, 0, false},
  };
  Install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_reg_codes.clear();
    OnCp([] {
      trk_RegUninstall();
      trk_RegInstall(RegResultSink);
    });
    TrkEvent e = RegEvent(c.id);
    trk_EventWrite(&e, 54, 2, 0x1234);
    trk_EventWrite(&e, 56, 2, 0x5678);
    for (const auto& [offset, value] : c.fields) trk_EventWrite(&e, offset, 1, value);
    Publish(e);
    if (c.code == kRegNone) {
      EXPECT_TRUE(g_reg_codes.empty());
    } else {
      ASSERT_EQ(g_reg_codes.size(), 1u);
      EXPECT_EQ(g_reg_codes[0].code, c.code);
      EXPECT_EQ(g_reg_codes[0].value, c.value);
    }
    EXPECT_EQ(TimerMs() != 0, c.rearms);
  }
  // Uninstalled, the service hears nothing.
  g_reg_codes.clear();
  OnCp([] { trk_RegUninstall(); });
  Publish(RegEvent(0x2A));
  EXPECT_TRUE(g_reg_codes.empty());
}

// The broadcast's factor byte x 30 minutes on top of four hours; 255 stops
// the timer; its expiry on a trunked system asks for a re-registration.
TEST_F(RegRequestsTest, ReRegistrationTimerFollowsTheBroadcastFactor) {
  Install();
  struct Case {
    uint32_t byte;
    uint32_t ms;
  };
  for (const Case c : {Case{0, 14'400'000}, Case{1, 16'200'000}, Case{255, 0}}) {
    SCOPED_TRACE(c.byte);
    TrkEvent b = RegEvent(0x38);
    trk_EventWrite(&b, 36, 1, c.byte);
    Publish(b);
    Publish(RegEvent(0x2A));  // re-arms
    EXPECT_LE(TimerMs(), c.ms);
    EXPECT_GE(TimerMs() + 200, c.ms);
  }
  TrkEvent b = RegEvent(0x38);
  Publish(b);
  Publish(RegEvent(0x2A));
  g_reg_codes.clear();
  tk::RunFor(14'400'000);
  ASSERT_EQ(g_reg_codes.size(), 1u);
  EXPECT_EQ(g_reg_codes[0].code, 12u);
  EXPECT_GE(TimerMs() + 200, 14'400'000u) << "re-armed";
}

// A sender without an installed callback, or while another request is in
// progress, completes at once with (kind, 1); the queue's statuses map to
// 0 (sent and answered), 2 (given up) and 1.
TEST_F(RegRequestsTest, SendersRefuseAndComplete) {
  const OwnSuid own{g_reg_id.unit, g_reg_id.system, g_reg_id.wacn};
  const TrkHomeIdentity tg{0x1234, 0, 0};
  const std::vector<std::function<void()>> senders = {
      [&] { trk_RegSendUnitRegistration(RegDone, own); },
      [&] { trk_RegSendGroupAffiliation(RegDone, g_reg_id.unit, tg); },
      [&] { trk_RegSendAffiliationQueryResponse(RegDone, g_reg_id.unit, 0x1234, 0x5678); },
      [&] { trk_RegSendLocationRegistration(RegDone, own, g_reg_id.unit, 0x1234, 1, 1, 0); },
      [&] { trk_RegSendDeregistration(RegDone, own); },
  };
  for (const auto& send : senders) OnCp(send);
  tk::RunFor(100);
  EXPECT_EQ(g_reg_done, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_TRUE(g_reg_sends.empty());

  // De-registration expects no response: sent is done. A second request
  // while it is in progress is refused.
  Install();
  g_reg_done.clear();
  g_reg_link_answer = 0;
  OnCp([&] {
    trk_RegSendDeregistration(RegDone, own);
    trk_RegSendUnitRegistration(RegDone, own);
  });
  tk::RunFor(100);
  EXPECT_EQ(g_reg_done, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  ASSERT_EQ(g_reg_sends.size(), 1u);
  EXPECT_EQ(RegOctet(g_reg_sends[0], 0), 0x80 | 0x2B);
  RunOnTask(TASK_PERS, [] { trk_InboundSignallingDone(nullptr); });
  tk::RunFor(100);
  EXPECT_EQ(g_reg_done.back(), (std::pair<uint32_t, uint32_t>{4, 0}));

  // A request whose sends all fail is given up.
  g_reg_done.clear();
  g_reg_link_answer = 2;
  OnCp([&] { trk_RegSendUnitRegistration(RegDone, own); });
  tk::RunFor(5'000);
  EXPECT_EQ(g_reg_done, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}}));

  // A cancelled request never completes.
  g_reg_done.clear();
  g_reg_link_answer = 0;
  OnCp([&] {
    trk_RegSendGroupAffiliation(RegDone, g_reg_id.unit, tg);
    trk_RegCancel();
  });
  tk::RunFor(30'000);
  EXPECT_TRUE(g_reg_done.empty());
}

// 0x24 of class 0x7D is answered with class 0xFD, without a response; its
// completion gives code 21. Another class is not answered.
TEST_F(RegRequestsTest, ExtendedFunctionCommandIsAnswered) {
  Install();
  TrkEvent other = RegEvent(0x24);
  trk_EventWrite(&other, 36, 4, 0x7E);
  Publish(other);
  EXPECT_TRUE(g_reg_sends.empty());
  TrkEvent e = RegEvent(0x24);
  trk_EventWrite(&e, 36, 4, 0x7D);
  trk_EventWrite(&e, 40, 4, 0x00ABCDEF);
  Publish(e);
  ASSERT_EQ(g_reg_sends.size(), 1u);
  EXPECT_EQ(RegOctet(g_reg_sends[0], 0), 0x80 | 0x24);
  EXPECT_EQ(RegOctet(g_reg_sends[0], 3), 0xFD);
  ASSERT_EQ(g_reg_codes.size(), 1u);
  EXPECT_EQ(g_reg_codes[0].code, 21u);
}

// The demand's answer carries the first four bytes of AES(AES(K, seed ||
// 0^6), challenge || 0^11); the status goes 1 while it runs and 6 when the
// system acknowledges; the secrets are zero afterwards and no key byte
// reached the DSP command log or a log word.
TEST_F(RegRequestsTest, AuthenticationAnswersWithTheComputedResponse) {
  StoreKey();
  Install();
  Publish(Demand(), 500);
  const auto answers = Sends(0x38);
  ASSERT_EQ(answers.size(), 1u);
  std::vector<uint8_t> seed(kRegSeed, kRegSeed + 10);
  seed.resize(16, 0);
  const std::vector<uint8_t> session = RegAes(kRegKey, seed);
  std::vector<uint8_t> challenge(kRegChallenge, kRegChallenge + 5);
  challenge.resize(16, 0);
  const std::vector<uint8_t> response = RegAes(session.data(), challenge);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(RegOctet(answers[0], 3 + i), response[i]) << i;
  EXPECT_EQ(RegOctet(answers[0], 2), 0) << "no request started: the last kind reads as a registration";
  EXPECT_EQ(AuthStatus(), 1u);

  TrkEvent ack = RegEvent(0x20);
  trk_EventWrite(&ack, 36, 1, 0x38);
  Publish(ack);
  EXPECT_EQ(AuthStatus(), 6u);
  EXPECT_TRUE(g_reg_codes.empty());
  EXPECT_TRUE(SecretsClear());

  // The status messages: 28, unit, WACN << 12 | System, status.
  ASSERT_GE(g_reg_status.size(), 2u);
  const std::vector<uint8_t>& last = g_reg_status.back();
  ASSERT_EQ(last.size(), AUTH_STATUS_BYTES - 8);
  EXPECT_EQ(last[0], last[2]) << "sender and receiver: the local node";
  EXPECT_EQ(sys_GetBe32(last.data() + 4), 28u);
  EXPECT_EQ(sys_GetBe32(last.data() + 8), g_reg_id.unit);
  EXPECT_EQ(sys_GetBe32(last.data() + 12), g_reg_id.wacn << 12 | g_reg_id.system);
  EXPECT_EQ(sys_GetBe32(last.data() + 16), 6u);
  EXPECT_TRUE(std::all_of(last.begin() + 20, last.end(), [](uint8_t b) { return b == 0; }));

  // Both key loads (the key, then the session key) reached the DSP with
  // their key bytes redacted in the log; no log line holds a key or session
  // key run.
  size_t loads = 0;
  for (const DspLoggedCommand& c : board_DspCommands()) {
    if (c.opcode != 108 || c.items.empty()) continue;
    ++loads;
    const std::vector<uint8_t>& d = c.items.back().data;
    EXPECT_TRUE(std::all_of(d.begin() + 16, d.begin() + 80, [](uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(loads, 2u);
  for (const std::vector<uint8_t>& secret : {std::vector<uint8_t>(kRegKey, kRegKey + 16), session})
    for (uint32_t at = 0; at + 4 <= 16; ++at) {
      const uint32_t be = sys_GetBe32(secret.data() + at);
      const uint32_t le = __builtin_bswap32(be);
      for (const HalLogRecord& l : tk::Logs()) {
        EXPECT_NE(l.aux1, be);
        EXPECT_NE(l.aux2, be);
        EXPECT_NE(l.aux1, le);
        EXPECT_NE(l.aux2, le);
      }
    }
}

// Each way an authentication ends: its status and the result codes the
// machine gets; the secrets read zero after every end.
struct AuthEndCase {
  const char* name;
  bool key;
  uint32_t answer;  // 0: none
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  uint16_t dsp_status;  // 0xFFFF: the DSP never answers the block
  uint32_t status;
  std::vector<uint32_t> codes;
};

class AuthEnd : public RegRequestsTest, public ::testing::WithParamInterface<AuthEndCase> {
 protected:
  void TearDown() override {
    board_DspCipherStatus(33, 0);
    board_DspCipherSilent(33, false);
    RegRequestsTest::TearDown();
  }
};

TEST_P(AuthEnd, StatusCodesAndClearedSecrets) {
  const AuthEndCase& c = GetParam();
  if (c.dsp_status == 0xFFFF) {
    board_DspCipherSilent(33, true);
  } else {
    board_DspCipherStatus(33, c.dsp_status);
  }
  if (c.key) StoreKey();
  Install();
  Publish(Demand(), 500);
  if (c.answer != 0) {
    TrkEvent a = RegEvent(c.answer);
    for (const auto& [offset, value] : c.fields) trk_EventWrite(&a, offset, 1, value);
    Publish(a);
  } else {
    tk::RunFor(15'100);
  }
  EXPECT_EQ(AuthStatus(), c.status);
  std::vector<uint32_t> codes;
  for (const RegResult& r : g_reg_codes) codes.push_back(r.code);
  EXPECT_EQ(codes, c.codes);
  EXPECT_TRUE(SecretsClear());
  uint32_t state = 9;
  OnCp([&state] { state = trk_AuthTestState(); });
  EXPECT_EQ(state, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthEnd,
    ::testing::Values(AuthEndCase{"Accepted", true, 0x20, {{36, 0x38}}, 0, 6, {}},
                      AuthEndCase{"Denied", true, 0x27, {{36, 0x38}, {37, 0x22}}, 0, 4, {12}},
                      AuthEndCase{"OtherDenial", true, 0x27, {{36, 0x38}, {37, 0x23}}, 0, 1, {12}},
                      AuthEndCase{"RegistrationAccepted", true, 0x2C, {{58, 0}}, 0, 6, {0}},
                      AuthEndCase{"RegistrationRefused", true, 0x2C, {{58, 3}}, 0, 4, {2}},
                      AuthEndCase{"RegistrationFailed", true, 0x2C, {{58, 1}}, 0, 5, {1}},
                      AuthEndCase{"NoAnswer", true, 0, {}, 0, 1, {}},
                      AuthEndCase{"NoKey", false, 0, {}, 0, 3, {2}},
                      AuthEndCase{"EngineFailure", true, 0, {}, 7, 5, {}},
                      AuthEndCase{"EngineSilent", true, 0, {}, 0xFFFF, 1, {}}),
    [](const ::testing::TestParamInfo<AuthEndCase>& i) { return std::string(i.param.name); });

// The pending flag tells the system a request was interrupted: 1 when the
// last started request was not a unit registration; a unit registration in
// progress is cancelled instead. A demand for another identity is ignored;
// a second demand while one runs changes nothing.
TEST_F(RegRequestsTest, DemandsPendingFlagIdentityAndBusy) {
  StoreKey();
  Install();
  const OwnSuid own{g_reg_id.unit, g_reg_id.system, g_reg_id.wacn};
  OnCp([&own] { trk_RegSendDeregistration(RegDone, own); });  // no response: done once sent
  tk::RunFor(100);
  ASSERT_EQ(g_reg_done.size(), 1u);
  TrkEvent stranger = Demand();
  trk_EventWrite(&stranger, TRK_EV_REG_UNIT, 4, g_reg_id.unit + 1);
  Publish(stranger, 500);
  EXPECT_TRUE(Sends(0x38).empty());
  EXPECT_EQ(AuthStatus(), 0u);

  const TrkEvent d = Demand();
  OnCp([&d] {
    trk_EventPublish(&d);
    trk_EventPublish(&d);
  });
  tk::RunFor(500);
  const auto answers = Sends(0x38);
  ASSERT_EQ(answers.size(), 1u) << "the second demand was busy";
  EXPECT_EQ(RegOctet(answers[0], 2), 1);

}

// A demand while a unit registration is in progress cancels it and answers
// with the flag 0.
TEST_F(RegRequestsTest, DemandCancelsTheUnitRegistration) {
  StoreKey();
  Install();
  const OwnSuid own{g_reg_id.unit, g_reg_id.system, g_reg_id.wacn};
  OnCp([&own] { trk_RegSendUnitRegistration(RegDone, own); });
  tk::RunFor(100);
  ASSERT_EQ(Sends(0x2C).size(), 1u);
  Publish(Demand(), 500);
  const auto answers = Sends(0x38);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(RegOctet(answers[0], 2), 0);
  tk::RunFor(30'000);
  EXPECT_TRUE(g_reg_done.empty()) << "the cancelled registration never completes";
}

// The identity follows the selected channel's network; a change resets the
// status to 0; a channel of another network type leaves no identity.
TEST_F(RegRequestsTest, IdentityFollowsTheSelectedChannel) {
  OnCp([] { trk_AuthChannelChanged(kRegTrunkedChannel); });
  bool matches = false;
  OnCp([&matches] { matches = trk_AuthMatchesIdentity(g_reg_id.wacn, g_reg_id.system, g_reg_id.unit); });
  EXPECT_TRUE(matches);
  uint16_t other = 0;
  OnCp([&other, &matches] {
    while (cfg_GetChannelNetworkType(other) == TRK_NETWORK_P25_TRUNKED) ++other;
    trk_AuthChannelChanged(other);
    matches = trk_AuthMatchesIdentity(0, 0, 0);
  });
  EXPECT_FALSE(matches) << "no identity matches nothing";
  OnCp([&matches] {
    TrkSelectRequest r{};
    r.channel = kRegTrunkedChannel;
    trk_SelectTrunkingChannel(&r);
    matches = trk_AuthMatchesIdentity(g_reg_id.wacn, g_reg_id.system, g_reg_id.unit);
  });
  EXPECT_TRUE(matches) << "the trunking channel selection reloads it";
}

}  // namespace
