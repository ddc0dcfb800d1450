// The burst layer and the in-band code sender on a booted radio: claims,
// loads and block pacing into the tone encoder, the sender's requests and
// their records, the 13-word burst and what the burst done gives back.
#include <cstring>

#include "calls/slots/request_posting.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/core/radio_owner.h"
#include "cp/network/burst_sender.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_messages.h"
#include "cp/network/radio_state.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/sibt.h"
#include "radio_hw/signal_burst.h"
#include "tests/cp/conv_fixture.h"
#include "tests/cp/encoder_log.h"
#include "tests/cp/seq_tone_fixture.h"
#include "tests/doubles/cp/conv_start_tap.h"
#include "tests/doubles/cp/cp_task_taps.h"

namespace {

using Words = std::vector<uint16_t>;
using Names = std::vector<std::string>;

Names g_client;  // the burst layer client's slots reached
bool g_loaded_at_finish;
ConvCompletionFn g_done;

template <typename T>
struct Msg {
  TaskMessage head;
  T body;
};

void C1() { g_client.emplace_back("more"); }
void C2() {
  g_client.emplace_back("done");
  g_loaded_at_finish = cp_BurstView().loaded;
}
void C3(const uint16_t* w) { g_client.push_back("rx " + std::to_string(w[0])); }
void C5() { g_client.emplace_back("tx_start"); }
void C6() { g_client.emplace_back("tx_stop"); }
void C8() { g_client.emplace_back("rx_start"); }
void C9() { g_client.emplace_back("rx_stop"); }

uint16_t g_rx_words[6];
RadioOwnerRxBuffer g_rx{0, 6, g_rx_words};
const RadioOwnerCallbacks kClient = {C1, C2, C3, &g_rx, C5, C6, nullptr, C8, C9, nullptr, nullptr};
const RadioOwnerCallbacks kClientNoStart = {C1, C2, C3, &g_rx, nullptr, C6, nullptr, C8, C9, nullptr, nullptr};

class BurstTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    g_client.clear();
    g_done = nullptr;
    OnCp([] {
      cp_CpStateSet(CP_STATE_RUNNING);  // the DSP rows 15 and 16 are open
      cp_BurstSenderTestReset();
      cp_ModemTestReset();
      cp_RadioOwnerRelease(cp_RadioOwnerGet());
      cp_RadioStateSet(0);
      ioapas_RequestService(4);
      ioapas_RequestService(5);
      ioapas_StartRequestedServices();
      ioapas_StartTransmitServices();
      sig_SibtSetSelection(0x3B28);
    });
    cp_ConvStartTap([](const ConvRequest* r, ConvCompletionFn done, uint32_t) {
      Starts().push_back(*r);
      g_done = done;
    });
    board_DspClearLogs();
    tk::ClearLogs();
  }
  static uint32_t Owner() {
    uint32_t o = 0;
    RunOnTask(TASK_CP, [&o] { o = cp_RadioOwnerGet(); });
    return o;
  }
  static std::vector<uint16_t> Opcodes() {
    std::vector<uint16_t> out;
    for (const auto& c : board_DspCommands()) out.push_back(c.opcode);
    return out;
  }
  static std::vector<uint32_t> Record(const ConvRequest& r) {
    return {r.kind,         r.client,   r.type,   r.activity_kind, r.start_delay_ms,
            r.end_delay_ms, r.no_check, r.flag_b, r.flag_c};
  }
  // Sub-type 4 settings: table 0x192 record 0 words A, B, C; the network
  // flag of network 0.
  void SenderSettings(uint32_t frequency = 0) {
    Plug({{{0x19201, 0}, 300},
          {{0x19202, 0}, 400},
          {{0x19203, 0}, 0x1234},
          {{0x11507, 0}, 1},
          {{0x03602, 0}, frequency}});
    OnCp([] {
      cp_PendingChannelSet(1, 0);
      cp_SibtModemChannelApply();
    });
  }
  static CpSignallingRequest Request(uint32_t type, uint16_t options) {
    CpSignallingRequest r{};
    r.index = 3;
    r.type = type;
    r.handle = 0x55;
    r.option_word = options;
    return r;
  }
};

constexpr uint16_t kBit11 = 1u << 11;
constexpr uint16_t kBit12 = 1u << 12;
constexpr uint16_t kBit13 = 1u << 13;

// ---- Burst layer ----------------------------------------------------------------------

TEST_F(BurstTest, ClaimTakesAFreeRegistryOnlyAndForwardsToTheClient) {
  uint32_t got = 0;
  OnCp([&got] { got = cp_BurstOwnerClaim(7, &kClient); });
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(Owner(), 7u);
  // Any holder, the same owner included: its id back, nothing changed.
  for (uint32_t owner : {3u, 7u}) {
    OnCp([&got, owner] { got = cp_BurstOwnerClaim(owner, &kClientNoStart); });
    EXPECT_EQ(got, 7u);
  }
  EXPECT_EQ(Owner(), 7u);
  OnCp([] { cp_RadioOwnerTxStart(); });
  EXPECT_EQ(g_client, (Names{"tx_start"})) << "the first client's set is kept";
  EXPECT_EQ(cp_BurstView().state, CP_BURST_SENDING);
  // Received words reach the client through its own buffer (slot 4).
  const uint8_t record[CP_OWNER_WORDS_RECORD] = {0, 2, 0x12, 0x34};
  board_DspInjectUnsolicited(74, record, sizeof record);
  tk::RunFor(2);
  EXPECT_EQ(g_client.back(), "rx 4660");
  EXPECT_EQ(cp_BurstView().state, CP_BURST_RECEIVED);
}

TEST_F(BurstTest, SlotsSetTheStateThenCallTheClient) {
  struct Case {
    const char* slot;
    void (*fire)();
    uint32_t state;
    Names client;
  };
  const Case cases[] = {
      {"tx stop", [] { cp_RadioOwnerTxStop(); }, CP_BURST_IDLE, {"tx_stop"}},
      {"rx start", [] { cp_RadioOwnerRxStart(); }, CP_BURST_DECODING, {"rx_start"}},
      {"rx stop", [] { cp_RadioOwnerRxStop(); }, CP_BURST_IDLE, {"rx_stop"}},
      {"abort", [] { cp_RadioOwnerSlot11(); }, CP_BURST_DECODING, {}},
      {"finished", [] { cp_RadioOwnerSlot2(); }, CP_BURST_FINISHED, {"done"}},
      {"completion 0", [] { cp_BurstCompletion(0); }, CP_BURST_FINISHED, {"done"}},
      {"completion 1", [] { cp_BurstCompletion(1); }, CP_BURST_SENDING, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    OnCp([] {
      cp_BurstSenderTestReset();
      cp_RadioOwnerRelease(cp_RadioOwnerGet());
      cp_BurstOwnerClaim(7, &kClient);
      const uint8_t data[4] = {1, 2, 3, 4};
      cp_BurstLoad(data, 4);
      cp_RadioOwnerTxStart();  // the client's start: sending
    });
    g_client.clear();
    g_loaded_at_finish = true;
    OnCp(c.fire);
    EXPECT_EQ(cp_BurstView().state, c.state);
    EXPECT_EQ(g_client, c.client);
    if (c.state == CP_BURST_FINISHED) {
      EXPECT_FALSE(g_loaded_at_finish) << "the buffer is dropped first";
    }
  }
  // Without a client transmit start the layer waits ready to send.
  OnCp([] {
    cp_RadioOwnerRelease(cp_RadioOwnerGet());
    cp_BurstOwnerClaim(7, &kClientNoStart);
    cp_RadioOwnerTxStart();
  });
  EXPECT_EQ(cp_BurstView().state, CP_BURST_READY);
}

TEST_F(BurstTest, LoadsGoInBlocksOfFourWords) {
  struct Case {
    uint32_t bytes;
    std::vector<size_t> writes;  // the start's block, then one per slot-1 event
    Words head;                  // the buffer's first words
    uint16_t last;
  };
  const Case cases[] = {
      {3, {4}, {0xAAAA, 0x3B28, 0x0102}, 0x0355},
      {20, {4, 4, 4}, {0xAAAA, 0x3B28, 0x0102}, 0x1314},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> data(c.bytes);
    for (uint32_t i = 0; i < c.bytes; ++i) data[i] = static_cast<uint8_t>(i + 1);
    OnCp([&data] {
      cp_BurstSenderTestReset();
      cp_RadioOwnerRelease(cp_RadioOwnerGet());
      cp_BurstOwnerClaim(7, &kClient);
      cp_BurstLoad(data.data(), static_cast<uint32_t>(data.size()));
    });
    const BurstView v = cp_BurstView();
    EXPECT_EQ(v.total, (c.bytes + 1) / 2 + 2);
    EXPECT_EQ(Words(v.buffer, v.buffer + 3), c.head);
    EXPECT_EQ(v.buffer[v.total - 1], c.last);
    board_DspClearLogs();
    g_client.clear();
    OnCp([] { cp_BurstStart(); });
    EXPECT_EQ(Words(sig_SibtEncoderBlock()->values, sig_SibtEncoderBlock()->values + 3), c.head);
    for (size_t i = 1; i < c.writes.size(); ++i) DspEvent(15);
    EXPECT_EQ(EncoderWordCounts(), c.writes);
    EXPECT_EQ(cp_BurstView().state, CP_BURST_SENDING);
    EXPECT_TRUE(g_client.empty());
    DspEvent(15);
    EXPECT_EQ(cp_BurstView().state, CP_BURST_ALL_HANDED);
    EXPECT_EQ(g_client, (Names{"more"})) << "the client may load more";
  }
  // Cut at 1022 data words (logged).
  std::vector<uint8_t> big(2100, 0x11);
  OnCp([&big] { cp_BurstLoad(big.data(), static_cast<uint32_t>(big.size())); });
  EXPECT_EQ(cp_BurstView().total, 1024u);
  EXPECT_EQ(tk::LogCount(CP_LOG_BURST_CUT), 1u);
}

TEST_F(BurstTest, OperationStartAudioMessageAndFrequency) {
  OnCp([] { cp_BurstOperationStart(30, 40, 9, 2, nullptr, 1); });
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Record(Starts()[0]), (std::vector<uint32_t>{9, 2, 2, 1, 30, 40, 1, 0, 0}));
  OnCp([] {
    ioapas_ReleaseService(4);
    cp_BurstAudioRequest();
  });
  EXPECT_TRUE(ioapas_IsServiceRequested(4));
  static std::vector<std::string> routes;
  routes.clear();
  cp_RouteTap([](uint16_t id, const char* route) {
    if (id == 0x1008) routes.emplace_back(route);
  });
  OnCp([] { cp_ConvMsg1008Send(5, 6); });
  tk::RunFor(2);
  cp_RouteTap(nullptr);
  EXPECT_EQ(routes, (std::vector<std::string>{"cp_ConvRequestMessage"}));
  for (uint32_t stored : {0u, 12345u}) {
    Plug({{{0x03602, 0}, stored}});
    uint16_t f = 0;
    OnCp([&f] { cp_SibtFrequencyGet(&f); });
    EXPECT_EQ(f, stored == 0 ? 10900 : stored);
  }
}

// ---- In-band code sender -----------------------------------------------------------------

TEST_F(BurstTest, SubtypeFourRequestsByTypeOptionsAndBusy) {
  SenderSettings();
  const CodeSenderView s = cp_CodeSenderView();
  EXPECT_EQ((std::vector<uint32_t>{s.word_a, s.word_b, s.word_c, s.frequency, s.network_flag}),
            (std::vector<uint32_t>{300, 400, 0x1234, 10900, 1}));
  struct Case {
    uint32_t type;
    uint16_t options;
    bool busy;
    uint32_t code;     // 0: refused
    uint32_t refusal;  // the value the requester and the listener hear
  };
  const Case cases[] = {
      {0, kBit13, false, 0x8000, 0},
      {0, kBit13 | kBit11, false, 0x8001, 0},
      {0, 0, false, 0x8001, 0},
      {0, kBit11 | kBit12, false, 0x8001, 0},
      {5, 0, false, 1, 0},
      {3, kBit11, false, 0, 0x800},
      {0, kBit13 | kBit12, true, 0, 0x1000},
      {5, 0, true, 0, 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " options " << c.options << (c.busy ? " busy" : ""));
    OnCp([] { cp_SibtModemChannelApply(); });  // not busy
    if (c.busy) {
      const CpSignallingRequest first = Request(5, 0);
      OnCp([&first] { cp_SibtModemRequest(&first); });
    }
    Starts().clear();
    Refusals().clear();
    const CpSignallingRequest r = Request(c.type, c.options);
    OnCp([&r] { cp_SibtModemRequest(&r); });
    const uint32_t b11 = (c.options & kBit11) != 0, b12 = (c.options & kBit12) != 0;
    if (c.code == 0) {
      EXPECT_TRUE(Starts().empty());
      ASSERT_EQ(Refusals().size(), 1u);
      EXPECT_EQ(Refusals()[0].bits, c.refusal);
      const ConvRequest& f = Refusals()[0].request;
      EXPECT_EQ((std::vector<uint32_t>{f.kind, f.client, f.type, f.activity_kind, f.flag_c, f.no_check}),
                (std::vector<uint32_t>{0x55, 3, 2, 14, b11, b12}));
      continue;
    }
    EXPECT_TRUE(Refusals().empty());
    EXPECT_EQ(cp_CodeSenderView().code, c.code);
    EXPECT_EQ(cp_CodeSenderView().value, 0x1234);
    ASSERT_EQ(Starts().size(), 1u);
    const uint32_t a = (c.options & kBit13) != 0 ? 0 : 300;
    EXPECT_EQ(Record(Starts()[0]), (std::vector<uint32_t>{0x55, 3, 2, 14, a, 400, b11, b12, 0}));
  }
}

TEST_F(BurstTest, RadioStateFourRoutesSignallingToTheSender) {
  SenderSettings();
  OnCp([] { cp_RadioStateSet(4); });
  std::vector<uint8_t> m(CALL_REQ_BYTES_1809, 0);
  auto* head = reinterpret_cast<TaskMessage*>(m.data());
  head->size = static_cast<uint16_t>(m.size());
  head->id = 0x1809;
  call_RequestHeadPut(m.data(), {0x77, 0, 0});  // handle
  CallSignallingBody body{};                    // type 0
  body.options = 1u << 14;                      // options bit 14: option word bit 13
  call_SignallingBodyPut(m.data() + CALL_REQ_AT_PAYLOAD, CALL_PAYLOAD_1809, body);
  OnCp([&m] { cp_SignallingRequest(reinterpret_cast<TaskMessage*>(m.data())); });
  EXPECT_EQ(cp_CodeSenderView().code, 0x8000);
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Starts()[0].kind, 0x77u);
  EXPECT_EQ(Starts()[0].activity_kind, 14u);
}

TEST_F(BurstTest, CallServicesBurstsByKind) {
  struct Case {
    uint32_t kind;
    uint16_t parameter;
    uint32_t code;  // 0: nothing sent
  };
  const Case cases[] = {{0, 0x0001, 0xD000}, {1, 0x0001, 0xD030}, {2, 0x0001, 0x0080}, {2, 0x1234, 0x482C}, {3, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    OnCp([] { cp_BurstSenderTestReset(); });
    Starts().clear();
    tk::ClearLogs();
    const SibtCallRequest r{c.kind, 0x4321, c.parameter};
    cp_SibtModemCallRequestPost(&r);
    tk::RunFor(2);
    if (c.code == 0) {
      EXPECT_TRUE(Starts().empty());
      EXPECT_EQ(cp_CodeSenderView().busy, 0u);
      EXPECT_EQ(tk::LogCount(CP_LOG_CODE_CALL_KIND), 1u);
      continue;
    }
    EXPECT_EQ(cp_CodeSenderView().code, c.code);
    EXPECT_EQ(cp_CodeSenderView().value, 0x4321);
    EXPECT_EQ(cp_CodeSenderView().busy, 1u);
    ASSERT_EQ(Starts().size(), 1u);
    const ConvRequest& s = Starts()[0];
    EXPECT_LT(s.client, CP_CONV_CLIENTS) << "a new client entry";
    EXPECT_EQ(Record(s), (std::vector<uint32_t>{10, s.client, 2, 14, 200, 0, 0, 0, 0}));
  }
}

TEST_F(BurstTest, BurstGoesFourWordsAtATimeAndGivesTheModemItsStoredModeBack) {
  SenderSettings();
  // The modem holds owner 3 with in-band mode 1.
  static uint16_t buffer[64];
  alignas(TaskMessage) static uint8_t attach[CP_MODEM_ATTACH_BYTES];
  cp_ModemAttachPut(attach, 0x1817, {cp_ModemAttachHandleOpen(buffer, 64, nullptr), 64, 0});
  OnCp([] {
    cp_OnModemAttach(reinterpret_cast<TaskMessage*>(attach));
    cp_SibtModemModeSet(1);
  });
  ASSERT_EQ(Owner(), 3u);
  const CpSignallingRequest r = Request(0, kBit13);
  OnCp([&r] { cp_SibtModemRequest(&r); });
  ASSERT_NE(g_done, nullptr);
  OnCp([] { g_done(1); });  // started: both flags stay
  EXPECT_EQ(cp_CodeSenderView().busy, 1u);
  board_DspClearLogs();
  OnCp([] { cp_SibtModemBurstStart(); });
  EXPECT_EQ(Owner(), 6u);
  EXPECT_EQ(cp_CodeSenderView().reclaim, 1u);
  uint16_t want[SIG_BURST_WORDS];
  sig_BurstEncode(0x8000, 0x1234, want);
  const CodeSenderView sent = cp_CodeSenderView();
  EXPECT_EQ(Words(sent.words, sent.words + 13), Words(want, want + 13));
  EXPECT_EQ(Words(sig_SibtEncoderBlock()->values, sig_SibtEncoderBlock()->values + 4), Words(want, want + 4));
  for (int i = 0; i < 4; ++i) DspEvent(15);
  EXPECT_EQ(EncoderWordCounts(), (std::vector<size_t>{4, 4, 4, 1}));
  ASSERT_GE(Opcodes().size(), 2u);
  EXPECT_EQ(Opcodes()[1], 80u) << "the transmit audio switched on after the block";
  DspEvent(16);
  EXPECT_EQ(Owner(), 3u) << "the displaced owner is back";
  EXPECT_EQ(sig_SibtEncoderBlock()->mode, 1u) << "in its stored mode";
  const CodeSenderView v = cp_CodeSenderView();
  EXPECT_EQ((std::vector<uint32_t>{v.busy, v.burst_loaded, v.reclaim}), (std::vector<uint32_t>{0, 0, 0}));
  // A completion with no operation busy stops the radio.
  EXPECT_FATAL(OnCp([] { g_done(0); }), 0, 0);
}

TEST_F(BurstTest, RefusedRequestFreesTheSender) {
  SenderSettings();
  const CpSignallingRequest r = Request(5, 0);
  OnCp([&r] { cp_SibtModemRequest(&r); });
  ASSERT_NE(g_done, nullptr);
  OnCp([] { g_done(0); });
  EXPECT_EQ(cp_CodeSenderView().busy, 0u);
  EXPECT_EQ(cp_CodeSenderView().burst_loaded, 0u);
}

// The code sender's transmit audio: the route switched on is the one the
// encoder's stop switches off, whatever the encoder's mode.
TEST_F(BurstTest, EncoderAudioRouteIsSwitchedOffAsItWasSwitchedOn) {
  struct Case {
    uint16_t mode;
    int start;  // -1 the encoder start, else the audio-on with route 16 or not
    uint32_t route;
  };
  const Case cases[] = {{0, 1, 16}, {1, 0, 5}, {1, -1, 16}, {0, -1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " start " << c.start);
    OnCp([&c] {
      sig_SibtConfigureEncoder(c.mode, 16);
      if (c.start < 0) {
        sig_SibtStartEncoder();
      } else {
        sig_SibtEncoderAudioOn(c.start == 1);
      }
    });
    uint32_t n = 0;
    AudioRoute* m2 = ioapas_RouteTable(AUD_TABLE_M2V0, &n);
    EXPECT_EQ(m2[c.route].enabled, 1u);
    EXPECT_EQ(sig_SibtState(), SIBT_ENCODING);
    OnCp([] { sig_SibtStopEncoder(); });
    EXPECT_EQ(m2[16].enabled, 0u);
    EXPECT_EQ(m2[5].enabled, 0u);
  }
  // Command 15: the decoder's drop, with no value sent.
  board_DspClearLogs();
  OnCp([] {
    ioapas_RequestService(4);
    ioapas_StartRequestedServices();
    sig_SibtConfigureDecoder(0, 10000, 0);
    sig_SibtStartDecoder();
    sig_SibtCommand15();
  });
  ASSERT_FALSE(Opcodes().empty());
  EXPECT_EQ(Opcodes().back(), 15u);
}

// The request layer's activity of kind 14 runs the sender's burst start and
// its stop.
class CodeSenderActivityTest : public ConvTest {};

TEST_F(CodeSenderActivityTest, ActivityFourteenStartsTheBurstAndItsDoneEndsIt) {
  OnCp([] {
    cp_BurstSenderTestReset();
    cp_RadioOwnerRelease(cp_RadioOwnerGet());
  });
  Running();
  Ask(conv::Request(0, CP_CONV_CLIENT_NONE, 2, 14));
  Keyed();
  uint32_t owner = 0;
  RunOnTask(TASK_CP, [&owner] { owner = cp_RadioOwnerGet(); });
  EXPECT_EQ(owner, 6u);
  EXPECT_EQ(sig_SibtState(), SIBT_ENCODING);
  EXPECT_EQ(cp_ConvRequestView().slot_active[1], 1u);
  // The encoder is done: the burst done ends the activity and frees owner 6.
  const uint8_t payload[2] = {0, 0};
  board_DspInjectUnsolicited(16, payload, 2);
  tk::RunFor(5);
  RunOnTask(TASK_CP, [&owner] { owner = cp_RadioOwnerGet(); });
  EXPECT_EQ(owner, 3u) << "owner 6 released; the modem, attached at the start, holds its data path again";
  EXPECT_EQ(sig_SibtState(), SIBT_IDLE) << "the transmit stop switched the encoder off";
  EXPECT_EQ(cp_ConvRequestView().slot_active[1], 0u) << "activity 14 ended";
}

}  // namespace
