// Channel admission on a booted radio: receive admission by call kind,
// unmute mode, the trunked preconditions, the NAC match (3966/3967), the
// secure-only flag and the scan-selected group; the transmit check; the link
// state; the call start answers with the retry each registers, and the
// trunked start's 1000 ms retry timer through call processing's permission
// check; the link listeners' order; the call-back pairs; the link mode change
// and its "activity ended" effects; the secure audio path; the data channel
// mode; the channel key record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radio_hw/rx_mute_arbiter.h"
#include "tests/cp/channel_check_fixture.h"
#include "tests/doubles/trunking/crypto_entry_tap.h"
#include "tests/trunking/site_kit.h"
#include "keymgmt/kmm_keys_test.h"
#include "platform/board/factory_image.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/group_crypto_state.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/scan_queries.h"
#include "trunking/trk_quality.h"
#include "trunking/operation_state.h"

namespace {

constexpr uint16_t kNac = 0x293;
constexpr uint16_t kSelected = 0x10;
constexpr uint32_t kOwnUnit = 0x77;

// Where a call stands: every field a rule reads, with the values of a group
// call for the selected talkgroup, heard on the configured NAC, in the clear.
struct Call {
  uint32_t type = 0;
  uint32_t sub = 0;  // TrunkWord4
  uint32_t hunt = 4;
  bool registered = true;
  uint16_t affiliated = 5;
  bool site = true;
  uint32_t operation = 3;  // IDLE
  uint8_t activity = 1;
  uint32_t unmute = 0;
  uint16_t call_nac = kNac, required = 0xFFFF;
  uint8_t secure_only = 0, secure_override = 0;
  uint16_t algorithm = 0x80, key_id = 0;
  uint8_t decodable = 0;
  uint32_t kind = 1;
  uint16_t group = kSelected;
  uint32_t source = 9, target = 0;
  bool shared = false;
  uint32_t link_mode = 2;
  uint32_t channel_kind = 2;
};

// On the CP task.
void PutCall(const Call& c) {
  trk_SiteClear();
  if (c.type == 3 && c.site) TrkSiteMakeKnown();
  RadioSharedState* s = cp_SharedStateModify();
  s->NetworkType = c.type;
  s->TrunkWord4 = c.sub;
  s->RxNac = kNac;
  s->CallNac = c.call_nac;
  s->NacOverride = c.required;
  s->LinkFlag = c.activity;
  s->NetWord2 = c.unmute;
  s->SecureOnly = c.secure_only;
  s->SecureOverride = c.secure_override;
  s->RxAlgorithmId = c.algorithm;
  s->RxKeyId = c.key_id;
  s->RxDecodable = c.decodable;
  s->CallType = c.kind;
  s->RxTalkgroup = c.group;
  s->TxTalkgroup = kSelected;
  s->RxSourceUnit = c.source;
  s->RxTargetUnit = c.target;
  s->OwnUnitId = kOwnUnit;
  s->LinkMode = c.link_mode;
  s->ChannelKind = c.channel_kind;
  trk_RegistrationTestEdit()->registeredUnit = c.registered ? 1 : 0;
  trk_RegistrationRecordsTestEdit()->registered = 1;
  trk_RegistrationRecordsTestEdit()->affiliation.group = c.affiliated;
  trk_OperationTestSet(c.operation);
  // A shared traffic channel: hunt state 3 or 4 on a composite control channel.
  trk_HuntTestSet(c.hunt, c.shared ? 1 : 0);
}

std::string AdmRetries() {
  const TrkAdmissionView v = trk_AdmissionView();
  std::string out;
  for (uint32_t i = 0; i < TRK_CHANNEL_LISTENERS; ++i) out += v.listener_set[i] != 0 ? "L" : "";
  out += v.pair_a[0] + v.pair_a[1] != 0 ? "A" : "";
  out += v.pair_b[0] + v.pair_b[1] != 0 ? "B" : "";
  return out;
}

std::vector<std::string> g_listened;
template <int N>
void Listener(const TrkChannelReport* r, uint32_t order) {
  g_listened.push_back(std::to_string(N) + ":" + std::to_string(order) + ":" + std::to_string(r->kind) + "/" +
                    std::to_string(r->value));
}
uint32_t PairFirst(uint32_t) {
  g_listened.push_back("first");
  return 41;
}
uint32_t PairSecond(uint32_t previous) {
  g_listened.push_back("second " + std::to_string(previous));
  return 0;
}
uint32_t PairThird(uint32_t) { return 0; }

class AdmissionTest : public ChannelCheckTest {
 protected:
  void SetUp() override {
    ChannelCheckTest::SetUp();
    OnCp([] {
      trk_OperationTestPowerUp();
      trk_AdmissionStart();
    });
    g_listened.clear();
  }
  uint32_t Check(CallStartRequest r) {
    uint32_t result = 99;
    OnCp([&] { result = cp_NetTxPermissionCheck(r); });
    return result;
  }
  uint8_t Receive(const Call& c, uint8_t (*fn)() = trk_IsReceiveAllowed) {
    uint8_t r = 99;
    OnCp([&] {
      PutCall(c);
      r = fn();
    });
    return r;
  }
  void ScanGroup(uint16_t group) {
    trk_PostScanGroup(group);
    tk::RunFor(5);
  }
};

TEST_F(AdmissionTest, ReceiveAdmissionTable) {
  ScanGroup(0x20);
  struct Case {
    const char* what;
    Call call;
    uint8_t want;
    bool granted;
  };
  auto call = [](auto change) {
    Call c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"group call for the selected talkgroup", Call{}, 1, true},
      {"no call received", call([](Call& c) { c.activity = 0; }), 0, false},
      {"switchable network in its analog sub-state", call([](Call& c) { c.type = 6, c.sub = 1; }), 0, false},
      {"unmute mode 2 hears a foreign NAC", call([](Call& c) { c.unmute = 2, c.call_nac = 0x111; }), 1, true},
      {"foreign NAC", call([](Call& c) { c.call_nac = 0x111; }), 0, false},
      {"required NAC 3966 matches any", call([](Call& c) { c.call_nac = 0x111, c.required = 3966; }), 1, true},
      {"required NAC 3967 matches any", call([](Call& c) { c.call_nac = 0x111, c.required = 3967; }), 1, true},
      {"required NAC replaces the configured one", call([](Call& c) { c.call_nac = 0x111, c.required = 0x111; }), 1,
       true},
      {"required NAC refuses the configured one", call([](Call& c) { c.required = 0x111; }), 0, false},
      {"encrypted without key id, secure flag clear", call([](Call& c) { c.algorithm = 0x84, c.key_id = 0xFFFF; }), 0,
       false},
      {"encrypted with its key loaded", call([](Call& c) { c.algorithm = 0x84, c.key_id = 5, c.decodable = 1; }), 1,
       true},
      {"encrypted, key not loaded", call([](Call& c) { c.algorithm = 0x84, c.key_id = 5; }), 0, false},
      {"unmute mode 1 skips the call checks", call([](Call& c) { c.unmute = 1, c.kind = 0, c.secure_only = 1; }), 1,
       true},
      {"secure-only", call([](Call& c) { c.secure_only = 1; }), 0, false},
      {"secure-only lifted", call([](Call& c) { c.secure_only = 1, c.secure_override = 1; }), 1, true},
      {"no call kind", call([](Call& c) { c.kind = 0; }), 0, false},
      {"call kind 3", call([](Call& c) { c.kind = 3; }), 0, false},
      {"another talkgroup", call([](Call& c) { c.group = 0x11; }), 0, false},
      {"a call to all", call([](Call& c) { c.group = 0xFFFF; }), 1, true},
      {"scan group off a trunked channel", call([](Call& c) { c.group = 0x20; }), 0, false},
      {"individual call to another unit", call([](Call& c) { c.kind = 2, c.target = kOwnUnit; }), 0, false},
      {"call kind 4", call([](Call& c) { c.kind = 4; }), 0, false},
      {"kind 8 off a shared channel", call([](Call& c) { c.kind = 8; }), 1, true},
      {"kind 8 on a shared channel: heard, not granted", call([](Call& c) { c.kind = 8, c.shared = true; }), 1, false},
      // On a P25 trunked channel (the unit is registered: its address is the
      // current unit id).
      {"trunked group call", call([](Call& c) { c.type = 3; }), 1, true},
      {"trunked, going to the traffic channel", call([](Call& c) { c.type = 3, c.hunt = 3; }), 0, false},
      {"trunked, not registered", call([](Call& c) { c.type = 3, c.registered = false; }), 0, false},
      {"trunked, no affiliated group", call([](Call& c) { c.type = 3, c.affiliated = 0; }), 0, false},
      {"trunked, site not known", call([](Call& c) { c.type = 3, c.site = false; }), 0, false},
      {"trunked, searching: no precondition",
       call([](Call& c) { c.type = 3, c.hunt = 1, c.registered = false, c.operation = 7; }), 1, true},
      {"trunked, own transmission", call([](Call& c) { c.type = 3, c.source = kOwnUnit; }), 0, false},
      {"trunked, scan-selected group", call([](Call& c) { c.type = 3, c.group = 0x20; }), 1, true},
      {"trunked individual call to me", call([](Call& c) { c.type = 3, c.kind = 2, c.target = kOwnUnit; }), 1, true},
      {"trunked individual call to another", call([](Call& c) { c.type = 3, c.kind = 2, c.target = 5; }), 0, false},
      {"trunked kind 8 to me on a shared channel",
       call([](Call& c) { c.type = 3, c.kind = 8, c.shared = true, c.target = kOwnUnit; }), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnCp([] { trk_AdmissionStart(); });
    ScanGroup(0x20);
    EXPECT_EQ(Receive(c.call), c.want);
    EXPECT_EQ(trk_AdmissionView().unmute_granted, c.granted ? 1 : 0);
    uint8_t trunked_form = 99;
    OnCp([&] { trunked_form = trk_IsReceiveAllowedTrunked(); });
    EXPECT_EQ(trunked_form, c.call.type == 3 ? c.want : 1);
  }
}

// The scan-selected group is also heard on the control channel, where the
// receive admission itself refuses every call.
TEST_F(AdmissionTest, ScanGroupHeardOnTheControlChannel) {
  ScanGroup(0x20);
  struct Case {
    uint32_t type, hunt;
    uint16_t group;
    uint8_t want;
  };
  for (const Case& c : {Case{3, 2, 0x20, 1}, Case{3, 2, 0x21, 0}, Case{3, 1, 0x20, 0}, Case{0, 2, 0x21, 0}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " hunt " << c.hunt << " group " << c.group);
    Call call;
    call.type = c.type;
    call.hunt = c.hunt;
    call.group = c.group;
    EXPECT_EQ(Receive(call, trk_IsReceiveAllowed), 0);
    EXPECT_EQ(Receive(call, trk_IsReceiveAllowedOrGroup), c.want);
  }
}

TEST_F(AdmissionTest, TransmitCheck) {
  struct Case {
    const char* what;
    void (*change)(Call&);
    uint32_t exclusive;
    uint32_t want;
  };
  const Case cases[] = {
      {"a call that receive admission allows", [](Call&) {}, 0, 1},
      {"link mode 1", [](Call& c) { c.link_mode = 1; }, 0, 0},
      {"no call received", [](Call& c) { c.activity = 0; }, 0, 0},
      {"unmute mode 2", [](Call& c) { c.unmute = 2, c.call_nac = 0xFFFF; }, 0, 1},
      {"exclusive request 2", [](Call& c) { c.call_nac = 0xFFFF; }, 2, 1},
      {"exclusive request 3", [](Call& c) { c.group = 0x11; }, 3, 1},
      {"no current channel", [](Call& c) { c.call_nac = 0xFFFF; }, 0, 0},
      {"a foreign NAC", [](Call& c) { c.call_nac = 0x111; }, 0, 2},
      {"unmute mode 0 without a call kind", [](Call& c) { c.kind = 0; }, 0, 0},
      {"no key slot, secure flag clear", [](Call& c) { c.algorithm = 0xFFFF; }, 0, 0},
      {"receive admission refuses", [](Call& c) { c.group = 0x11; }, 0, 2},
      {"unmute mode 1 without a call kind", [](Call& c) { c.unmute = 1, c.kind = 0; }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    c.change(call);
    uint32_t got = 99;
    OnCp([&] {
      PutCall(call);
      cp_SquelchOverrideTestSet(c.exclusive);
      got = trk_CheckTransmitAllowed();
      cp_SquelchOverrideTestSet(0);
    });
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(AdmissionTest, LinkState) {
  struct Case {
    uint32_t mode, type;
    uint8_t carrier;
    uint32_t monitor, want;
  };
  const Case cases[] = {
      {0, 3, 1, 1, 0}, {1, 3, 1, 1, 2}, {2, 3, 0, 1, 1}, {2, 0, 0, 1, 2},
      {2, 0, 1, 1, 1}, {2, 0, 0xFF, 2, 1}, {3, 0, 1, 2, 2}, {3, 3, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.type << " carrier " << int(c.carrier));
    uint32_t got = 99;
    bool active = false;
    OnCp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->LinkMode = c.mode;
      s->NetworkType = c.type;
      trk_SetCarrierIndicator(c.carrier);
      Carrier(c.monitor);
      got = trk_GetLinkState();
      active = trk_IsLinkModeActive();
    });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(active, c.mode == 1 || c.mode == 2);
  }
  OnCp([] { cp_SharedStateModify()->LinkMode = 4; });
  uint32_t ignored = 0;
  EXPECT_FATAL(OnCp([&] { ignored = trk_GetLinkState(); }), TRK_FATAL_LINK_MODE, 4);
}

// trk_CheckCallStart and its state check: the answer and the retry it
// registers (L the listener, A pair A, B pair B).
TEST_F(AdmissionTest, CallStartAnswersAndRetries) {
  struct Case {
    const char* what;
    uint32_t channel_kind, link_mode, monitor, digital, data_mode;
    CallStartRequest request;
    uint16_t call_nac;
    uint32_t exclusive;
    uint32_t want;
    const char* retry;
  };
  const CallStartRequest ask{1, 1, 0, 1, 0};
  const Case cases[] = {
      {"data starts blocked by data channel mode 1", 2, 2, 1, 0, 1, {1, 0, 0, 1, 0}, kNac, 0, 3, ""},
      {"data channel mode 3 blocks nothing", 2, 2, 0, 0, 3, {1, 0, 0, 1, 0}, kNac, 0, 1, ""},
      {"analog channel: the conventional check", 1, 0, 1, 0, 0, ask, kNac, 0, 1, ""},
      {"no link, nothing asked", 0, 0, 1, 0, 0, {0, 1, 0, 0, 0}, kNac, 0, 0, ""},
      {"no link, retry wanted", 0, 0, 1, 0, 0, {1, 1, 1, 1, 0}, kNac, 0, 6, "A"},
      {"no link, no retry", 0, 0, 1, 0, 0, {1, 1, 1, 1, 1}, kNac, 0, 6, ""},
      {"carrier gone, not digital: conventional", 0, 3, 2, 0, 0, ask, kNac, 0, 0, ""},
      {"carrier gone, digital: unsynchronised", 0, 3, 2, 1, 0, ask, kNac, 0, 0, ""},
      {"P25 link idle, retry wanted", 2, 0, 1, 0, 0, {1, 1, 1, 1, 0}, kNac, 0, 6, "L"},
      {"P25 link idle", 2, 0, 1, 0, 0, ask, kNac, 0, 6, "L"},
      {"not allowed now", 2, 2, 1, 0, 0, {1, 1, 0, 0, 0}, kNac, 0, 0, ""},
      {"service 11 never waits", 2, 0, 1, 0, 0, {1, 11, 0, 1, 0}, kNac, 0, 0, ""},
      {"kind 1 on a busy link", 2, 2, 1, 0, 0, ask, kNac, 0, 1, ""},
      {"kind 3 without a channel", 2, 2, 1, 0, 0, {3, 1, 0, 1, 0}, 0xFFFF, 0, 6, "B"},
      {"kind 3 on the configured NAC", 2, 2, 1, 0, 0, {3, 1, 0, 1, 0}, kNac, 0, 3, ""},
      {"kind 3 on a foreign NAC", 2, 2, 1, 0, 0, {3, 1, 0, 1, 0}, 0x111, 0, 0, ""},
      {"kind 3 with the link mode 3", 2, 3, 1, 0, 0, {3, 1, 0, 1, 0}, kNac, 0, 0, ""},
      {"kind 2 with the link mode 3", 2, 3, 1, 0, 0, {2, 1, 0, 1, 0}, kNac, 0, 2, ""},
      {"kind 2 under an exclusive request", 2, 2, 1, 0, 0, {2, 1, 0, 1, 0}, kNac, 2, 0, ""},
      {"kind 2 without a channel", 2, 2, 1, 0, 0, {2, 1, 0, 1, 0}, 0xFFFF, 0, 6, "B"},
      {"kind 2 with the path off", 2, 2, 1, 0, 0, {2, 1, 0, 1, 0}, kNac, 0, 2, ""},
      {"kind 4 on a busy link", 2, 2, 1, 0, 0, {4, 1, 0, 1, 0}, kNac, 0, 0, ""},
      {"unsynchronised link", 2, 1, 1, 0, 0, ask, kNac, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t got = 99;
    std::string retry;
    OnCp([&] {
      trk_AdmissionStart();
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = 0;
      s->RxNac = kNac;
      s->NacOverride = 0xFFFF;
      s->CallNac = c.call_nac;
      s->ChannelKind = c.channel_kind;
      s->LinkMode = c.link_mode;
      s->DigitalActive = c.digital;
      Carrier(c.monitor);
      cp_SquelchOverrideTestSet(c.exclusive);
      trk_SetDataChannelMode(c.data_mode);
      got = trk_CheckCallStart(c.request);
      retry = AdmRetries();
      cp_SquelchOverrideTestSet(0);
      trk_SetDataChannelMode(0);
      cp_NetTxPermissionCancel();
    });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(retry, c.retry);
  }
}

TEST_F(AdmissionTest, TrunkedStartAnswers) {
  struct Case {
    const char* what;
    uint32_t cch, hunt, type, mode, monitor;
    uint8_t activity;
    bool shared;
    uint32_t want;
    const char* retry;
  };
  const Case cases[] = {
      {"designated, on traffic, receiving", 2, 4, 3, 2, 1, 1, false, 1, ""},
      {"designated, on traffic, idle", 2, 4, 3, 2, 1, 0, false, 0, ""},
      {"designated, receiving on the control channel", 2, 2, 3, 2, 1, 1, false, 4, ""},
      {"designated, link idle", 2, 2, 3, 0, 1, 0, false, 0, ""},
      {"designated, carrier gone", 2, 2, 3, 3, 1, 0, false, 0, ""},
      {"designated, link busy", 2, 2, 3, 2, 1, 0, false, 6, "L"},
      {"link idle off the traffic channel", 0, 2, 3, 0, 1, 0, false, 6, "L"},
      {"carrier gone without a reading", 0, 1, 3, 3, 0, 0, false, 6, "L"},
      {"link idle on the traffic channel", 0, 4, 3, 0, 1, 0, false, 0, ""},
      {"control channel, unsynchronised", 0, 2, 3, 1, 1, 0, false, 6, "L"},
      {"control channel, synchronised", 0, 2, 3, 2, 1, 0, false, 0, ""},
      {"control channel, carrier gone", 0, 2, 3, 3, 1, 0, false, 4, ""},
      {"going to a shared traffic channel", 1, 3, 3, 2, 1, 0, true, 0, ""},
      {"going to the traffic channel, unsynchronised", 0, 3, 3, 1, 1, 0, false, 6, "L"},
      {"going to the traffic channel, synchronised", 0, 3, 3, 2, 1, 0, false, 6, "A"},
      {"going to the traffic channel, carrier gone", 0, 3, 3, 3, 2, 0, false, 4, ""},
      {"not a trunked channel", 0, 0, 0, 2, 1, 0, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t got = 99;
    std::string retry;
    bool timer = false;
    OnCp([&] {
      trk_AdmissionStart();
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = c.type;
      s->LinkMode = c.mode;
      s->LinkFlag = c.activity;
      trk_HuntTestSet(c.hunt, c.cch);  // shared: hunt state 3 or 4 on a composite or designated channel
      Carrier(c.monitor);
      got = trk_CheckTrunkedStart({1, 1, 0, 1, 0});
      retry = AdmRetries();
      timer = trk_AdmissionView().retry_timer_running != 0;
      trk_CancelCallStartRetry();
    });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(retry, c.retry);
    EXPECT_EQ(timer, c.want == 6);
  }
  OnCp([] { cp_SharedStateModify()->LinkMode = 5; });
  uint32_t ignored = 0;
  EXPECT_FATAL(OnCp([&] { ignored = trk_CheckTrunkedStart({1, 1, 0, 1, 0}); }), TRK_FATAL_LINK_MODE, 5);
}

// A trunked start that waits, through call processing's permission check:
// the retry timer's 0x1072 after 1000 ms re-runs it and refuses (4); a link
// mode change re-runs it through the listener and a late 0x1072 is dropped;
// pair A re-runs it on a hunt state change; a cancel removes every retry.
TEST_F(AdmissionTest, TrunkedStartRetries) {
  cp_CpStateSet(CP_STATE_ALTERNATE);  // where the CP task takes 0x1072
  auto waiting = [this](uint32_t link_mode) {
    OnCp([=] {
      trk_AdmissionStart();
      Network(3);
      cp_SharedStateModify()->LinkMode = link_mode;
      trk_HuntTestSet(3, trk_GetCchType());
    });
    ASSERT_EQ(Check({1, 1, 0, 1, 0}), 6u);
  };

  waiting(1);
  EXPECT_EQ(AdmRetries(), "L");
  tk::RunFor(990);
  EXPECT_TRUE(Answers().empty());
  tk::RunFor(30);
  EXPECT_EQ(Answers(), std::vector<uint32_t>{4});
  EXPECT_EQ(AdmRetries(), "");
  EXPECT_EQ(trk_AdmissionView().retry_pending, 0);
  EXPECT_FALSE(cp_TxPermissionView().pending);

  tk::ClearLogs();
  waiting(1);
  OnCp([] {
    cp_SharedStateModify()->LinkMode = 2;
    trk_HuntTestSet(4, trk_GetCchType());
    trk_OnLinkModeChange(TRK_CONTEXT_P25, 2);
  });
  EXPECT_EQ(Answers(), std::vector<uint32_t>{0});
  EXPECT_EQ(AdmRetries(), "");
  EXPECT_EQ(trk_AdmissionView().retry_timer_running, 0);
  sys_SendEvent(TASK_CP, TRK_MSG_RETRY_CALL_START, 0);
  tk::RunFor(5);
  EXPECT_EQ(tk::LogCount(TRK_LOG_RETRY_LATE), 1u);
  EXPECT_EQ(Answers(), std::vector<uint32_t>{0}) << "a late expiry answers nothing";

  tk::ClearLogs();
  waiting(2);
  EXPECT_EQ(AdmRetries(), "A");
  OnCp([] {
    trk_HuntTestSet(4, trk_GetCchType());
    trk_RunPairA();
  });
  EXPECT_EQ(Answers(), std::vector<uint32_t>{0});
  EXPECT_EQ(AdmRetries(), "");

  tk::ClearLogs();
  waiting(1);
  OnCp([] { cp_NetTxPermissionCancel(); });
  EXPECT_EQ(AdmRetries(), "");
  EXPECT_EQ(trk_AdmissionView().retry_timer_running, 0);
  tk::RunFor(1100);
  EXPECT_TRUE(Answers().empty());
}

TEST_F(AdmissionTest, ListenersOrderAndTable) {
  OnCp([] {
    trk_AddChannelListener(Listener<1>, 2);
    trk_AddChannelListener(Listener<2>, 0);
    trk_AddChannelListener(Listener<3>, 1);
    trk_AddChannelListener(Listener<1>, 0);  // present: keeps order 2
    trk_AddChannelListener(Listener<4>, 0);
    cp_SharedStateModify()->LinkMode = 2;
    trk_OnLinkModeChange(TRK_CONTEXT_P25, 2);
  });
  EXPECT_EQ(g_listened, (std::vector<std::string>{"2:0:2/2", "4:0:2/2", "1:2:2/2", "3:1:2/2"}));
  g_listened.clear();
  OnCp([] {
    trk_RemoveChannelListener(Listener<2>);
    trk_AddChannelListener(Listener<5>, 3);  // the freed first empty entry
    const TrkChannelReport r{1, 7};
    trk_ChannelListenersCall(&r);
  });
  EXPECT_EQ(g_listened, (std::vector<std::string>{"4:0:1/7", "1:2:1/7", "5:3:1/7", "3:1:1/7"}));
  EXPECT_EQ(trk_AdmissionView().orders[1], 3u);
  EXPECT_EQ(trk_ChannelListenerCount(), 4u);
  OnCp([] {
    trk_AddChannelListener(Listener<6>, 0);
    trk_AddChannelListener(Listener<7>, 0);
  });
  EXPECT_FATAL(OnCp([] { trk_AddChannelListener(Listener<8>, 0); }), TRK_FATAL_LISTENERS_FULL, 0);
}

TEST_F(AdmissionTest, CallbackPairs) {
  OnCp([] {
    trk_AddPairA(PairSecond);
    trk_RunPairA();  // alone in the first slot: called with 0
    trk_RemovePairA(PairSecond);
    trk_AddPairA(PairFirst);
    trk_AddPairA(PairFirst);
    trk_AddPairA(PairSecond);
    trk_RunPairA();
    trk_AddPairB(PairFirst);
    trk_RunPairB();
  });
  EXPECT_EQ(g_listened, (std::vector<std::string>{"second 0", "first", "second 41", "first"}));
  EXPECT_FATAL(OnCp([] { trk_AddPairA(PairThird); }), TRK_FATAL_PAIR_FULL, 0);
}

// The link mode change by link mode, and the end of activity on a trunked
// designated control channel.
TEST_F(AdmissionTest, LinkModeChangeAndActivityEnded) {
  struct Case {
    const char* what;
    uint32_t mode, channel_kind, type, hunt, cch;
    bool granted;
    uint8_t carrier;  // after
    uint8_t activity;
    uint32_t hunt_after;
    uint32_t lost_slots;  // control channel messages recorded as lost
    bool session_reset;   // the traffic statistics session
  };
  const Case cases[] = {
      {"activity ended, conventional", 0, 2, 0, 0, 0, false, 0xFF, 0, 0, 0, true},
      {"activity ended on the control channel", 0, 2, 3, 2, 0, false, 0xFF, 0, 2, 1, true},
      {"activity ended on a designated traffic channel", 3, 2, 3, 4, 2, false, 0xFF, 0, 2, 0, true},
      {"a heard call keeps the traffic channel", 3, 2, 3, 4, 2, true, 0xFF, 0, 4, 0, true},
      {"sync on a P25 channel", 1, 2, 3, 4, 2, false, 0xFF, 1, 4, 0, false},
      {"sync on an analog channel", 1, 1, 0, 0, 0, false, 0x20, 1, 0, 0, false},
      {"voice", 2, 2, 3, 4, 2, false, 0x20, 1, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t carrier = 0;
    uint8_t activity = 0;
    OnCp([&] {
      trk_AdmissionStart();
      trk_EnableControlWindow(1);
      trk_CounterSecondaryEvent();
      trk_SetCarrierIndicator(0x20);
      RadioSharedState* s = cp_SharedStateModify();
      s->LinkMode = c.mode;
      s->ChannelKind = c.channel_kind;
      s->NetworkType = c.type;
      s->LinkFlag = 1;
      trk_HuntTestSet(c.hunt, c.cch);
      if (c.granted) {
        Call heard;
        heard.type = 3;
        PutCall(heard);  // the site's status sets the control channel type
        s->LinkMode = c.mode;
        trk_HuntTestSet(trk_GetHuntState(), c.cch);
        (void)trk_IsReceiveAllowed();
      }
      trk_AddChannelListener(Listener<1>, 0);
      trk_OnLinkModeChange(TRK_CONTEXT_P25, 2);
      carrier = trk_GetCarrierIndicator();
      activity = cp_SharedStateGet()->LinkFlag;
    });
    EXPECT_EQ(carrier, c.carrier);
    EXPECT_EQ(activity, c.activity);
    EXPECT_EQ(trk_GetHuntState(), c.hunt_after);
    EXPECT_EQ(trk_QualityView().lost, c.lost_slots);
    EXPECT_EQ(trk_QualityView().secondary, c.session_reset ? 0 : 1);
    EXPECT_EQ(trk_AdmissionView().unmute_granted, 0) << "cleared with the end of activity, or never set";
    EXPECT_EQ(g_listened.size(), 1u);
    g_listened.clear();
  }
  OnCp([] { cp_SharedStateModify()->LinkMode = 4; });
  EXPECT_FATAL(OnCp([] { trk_OnLinkModeChange(TRK_CONTEXT_P25, 0); }), TRK_FATAL_LINK_MODE, 4);
}

TEST_F(AdmissionTest, SecureAudioPath) {
  struct Case {
    uint32_t type, digital, channel_kind;
    uint8_t flag, tx;
    uint8_t want;
  };
  const Case cases[] = {
      {0, 0, 2, 1, 0, 2}, {6, 0, 2, 0, 1, 2}, {2, 1, 2, 1, 1, 2}, {2, 0, 2, 1, 0, 0},
      {0, 0, 2, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {3, 0, 2, 1, 1, 0}, {1, 0, 2, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " digital " << c.digital << " kind " << c.channel_kind
                                    << " flag " << int(c.flag) << " tx " << int(c.tx));
    board_DspClearLogs();
    OnCp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = c.type;
      s->DigitalActive = c.digital;
      s->ChannelKind = c.channel_kind;
      trk_SetSecureAudioPath(c.flag, c.tx);
    });
    tk::RunFor(20);
    ASSERT_EQ(Sent(124).size(), 1u);
    EXPECT_EQ(Item(124), (std::vector<uint8_t>{0, c.want}));
  }
}

TEST_F(AdmissionTest, DataChannelModeTellsThePath) {
  for (uint32_t mode : {1u, 0u, 3u, 2u}) {
    OnCp([=] { trk_SetDataChannelMode(mode); });
    EXPECT_EQ(trk_GetDataChannelMode(), mode);
    EXPECT_EQ(path_DataCallFlagGet(), mode == 1 || mode == 3 ? 1u : 0u);
  }
}

// The answer is kept only while asked for; it is asked for once. The
// talkgroup encryption state answers from its main record (channel 7 is
// beyond the table: nothing is loaded): secure with key 0x1234, which the key
// table lacks (flag 1), sticky choice on.
TEST_F(AdmissionTest, ChannelKeyRecord) {
  const uint8_t answer[TRK_CHANNEL_KEY_RECORD_SIZE] = {1, 0, 0x00, 0x07, 1, 1, 0x12, 0x34};
  trk_PostChannelKeyRecord(answer);
  tk::RunFor(5);
  EXPECT_EQ(trk_AdmissionView().key_valid, 0) << "not asked for";
  kmm_KeysTestEmptyRecords();
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);  // the answer reads the channel table
  RunOnTask(TASK_PERS, [] {
    KeySelection main{};
    main.mode = 2;
    main.keyGiven = 1;
    main.keyId = 0x1234;
    KeySelectionExtras extras{};
    extras.stickyChoice = 1;
    trk_GroupCryptoTestSet(main, extras);
  });
  static std::vector<std::string> calls;
  calls.clear();
  trk_GroupCryptoTestTap([](const char* call) { calls.push_back(call); });
  OnCp([] {
    trk_ChannelKeyReset(7);
    trk_ChannelKeyRequest();
    trk_ChannelKeyRequest();
  });
  tk::RunFor(5);
  EXPECT_EQ(calls, std::vector<std::string>{"trk_AnswerChannelKeyQuery 7"});
  TrkAdmissionView v = trk_AdmissionView();
  EXPECT_EQ(v.key_valid, 1);
  EXPECT_EQ(v.key_requested, 0);
  EXPECT_EQ(v.key_channel, 7);
  EXPECT_EQ(v.key_check, 1);
  EXPECT_EQ(v.key_ref, 0x1234);
  OnCp([] { trk_ChannelKeyRequest(); });
  tk::RunFor(5);
  EXPECT_EQ(calls.size(), 1u) << "a valid record is not asked for again";
  OnCp([] { trk_ChannelKeyReset(8); });
  EXPECT_EQ(trk_AdmissionView().key_valid, 0);
  trk_GroupCryptoTestTap(nullptr);
}

TEST_F(AdmissionTest, PostedSharedStateWriters) {
  trk_PostTalkgroupInfo(2, TrkSuid{0x123456, 0x123, 0xABCDE}, 0x654321, 0x42);
  trk_PostSecureOverride(1);
  tk::RunFor(5);
  const RadioSharedState& s = *cp_SharedStateGet();
  EXPECT_EQ(s.TxCallType, 2u);
  EXPECT_EQ(s.SuidUnit, 0x123456u);
  EXPECT_EQ(s.SuidSystem, 0x123);
  EXPECT_EQ(s.SuidWacn, 0xABCDEu);
  EXPECT_EQ(s.TxTargetUnit, 0x654321u);
  EXPECT_EQ(s.TxTalkgroup, 0x42);
  EXPECT_EQ(s.SecureOverride, 1);
}

}  // namespace
