// The in-band tone data modem on a booted radio: the frames it builds in the
// attached buffer, the pacing of a send into the tone encoder, the receive
// step over DSP word records, sub-type 4 listening and the control messages.
#include <algorithm>
#include <cstring>

#include "cp/audio/audio_clients.h"
#include "cp/core/cp_task.h"
#include "cp/core/pdu_checks.h"
#include "cp/core/radio_owner.h"
#include "cp/network/burst_sender.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_messages.h"
#include "cp/network/network_context.h"
#include "cp/network/radio_state.h"
#include "drivers/buffer_pipe.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/sibt.h"
#include "radio_hw/signal_burst.h"
#include "tests/cp/data_request_message.h"
#include "tests/cp/encoder_log.h"
#include "tests/cp/seq_tone_fixture.h"
#include "tests/doubles/cp/conv_start_tap.h"

namespace {

using Words = std::vector<uint16_t>;

uint16_t g_buffer[256];
ConvCompletionFn g_done;

template <typename T>
struct Msg {
  TaskMessage head;
  T body;
};

class ModemTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    RunUntilStartUpFlashIdle();
    std::memset(g_buffer, 0, sizeof g_buffer);
    g_done = nullptr;
    OnCp([] {
      cp_ModemTestReset();
      cp_BurstSenderTestReset();
      cp_RadioOwnerRelease(cp_RadioOwnerGet());
      cp_RadioStateSet(0);
      ioapas_RequestService(4);
      ioapas_RequestService(5);
      ioapas_StartRequestedServices();
    });
    cp_CpStateSet(CP_STATE_RUNNING);  // DSP events 15 and 16 and the timer events are taken
    cp_ConvStartTap([](const ConvRequest* r, ConvCompletionFn done, uint32_t) {
      Starts().push_back(*r);
      g_done = done;
      cp_ConvClientFree(r->client);  // the layer frees it after its last report
    });
    board_DspClearLogs();
    tk::ClearLogs();
    Events().clear();
    Bodies().clear();
  }
  void TearDown() override {
    if (pipe_[0] != nullptr) {
      io_DevClose(&pipe_[0]);
      io_DevClose(&pipe_[1]);
    }
    SeqToneFixture::TearDown();
  }

  // Attaches g_buffer with the capacity (and the pipe's far end as the
  // device when asked).
  void Attach(uint16_t capacity, bool device = false) {
    if (device && pipe_[0] == nullptr) {
      ASSERT_EQ(io_OpenBufferDevice(&pipe_[0], 3), 0u);
      ASSERT_EQ(io_OpenBufferDevice(&pipe_[1], 4), 0u);
      io_DevLink(pipe_, 2);
    }
    alignas(TaskMessage) static uint8_t m[CP_MODEM_ATTACH_BYTES];
    const uint32_t handle = cp_ModemAttachHandleOpen(g_buffer, capacity, device ? pipe_[1] : nullptr);
    cp_ModemAttachPut(m, 0x1817, {handle, capacity, device ? handle : 0});
    OnCp([] { cp_OnModemAttach(reinterpret_cast<TaskMessage*>(m)); });
  }
  void DeviceInput(uint32_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0x10 + i);
    ASSERT_EQ(io_DevWrite(pipe_[0], bytes.data(), static_cast<uint16_t>(n)), n);
  }
  static void Send(const DataRequestFields& r) {
    static std::vector<uint64_t> storage;
    static TaskMessage* m;
    m = tk_DataRequest(&storage, r);
    RunOnTask(TASK_CP, [] { cp_OnModemSendRequest(m); });
  }
  // A plain message of n bytes (0x01, 0x02, ...) placed at the buffer start.
  static DataRequestFields Plain(uint16_t n, uint8_t continue_mode = 0, uint8_t check = 0) {
    for (uint16_t i = 0; i < n; i += 2)
      g_buffer[i / 2] = static_cast<uint16_t>((i + 1) << 8 | (i + 1 < n ? i + 2 : 0xEE));
    DataRequestFields r{};
    r.operation_c = 7;
    r.request_word = 0x2A400000;  // requester 0x2A, operation flag e
    r.operation_a = 30;
    r.operation_b = 40;
    r.plain_count = n;
    r.continue_mode = continue_mode;
    r.check_flag = check;
    return r;
  }
  static Words Frame() {
    const ModemStatus s = cp_ModemStatusGet();
    return Words(g_buffer, g_buffer + s.write);
  }
  static void Rx(const Words& words) {
    for (size_t i = 0; i < words.size(); i += 6) {
      uint8_t record[CP_OWNER_WORDS_RECORD] = {};
      const size_t n = std::min<size_t>(6, words.size() - i);
      record[1] = static_cast<uint8_t>(2 * n);
      for (size_t k = 0; k < n; ++k) {
        record[2 + 2 * k] = static_cast<uint8_t>(words[i + k] >> 8);
        record[3 + 2 * k] = static_cast<uint8_t>(words[i + k]);
      }
      board_DspInjectUnsolicited(74, record, sizeof record);
      tk::RunFor(2);
    }
  }
  // A control message through the CP task's routes.
  static void Control(uint16_t id, std::vector<uint8_t> body) {
    Msg<uint8_t[4]> m = {{static_cast<uint16_t>(sizeof(TaskMessage) + body.size()), id, MSG_KIND_PLAIN}, {}};
    std::copy(body.begin(), body.end(), m.body);
    sys_SendCopy(TASK_CP, &m.head);
    tk::RunFor(2);
  }
  // The request layer's transmission starts: the encoder's service and the
  // owner's transmit start.
  void TxStart() {
    OnCp([] { ioapas_StartTransmitServices(); });
    board_DspClearLogs();
    OnCp([] { cp_RadioOwnerTxStart(); });
  }
  static uint32_t Owner() {
    uint32_t o = 0;
    RunOnTask(TASK_CP, [&o] { o = cp_RadioOwnerGet(); });
    return o;
  }
  static uint32_t State() { return cp_ModemStatusGet().state; }

  IoDevice* pipe_[2] = {nullptr, nullptr};
};

// ---- Frames ---------------------------------------------------------------------------

TEST_F(ModemTest, MessageFramesCarryTheCountTheDataAndTheCheckWord) {
  struct Case {
    uint16_t bytes;
    uint8_t check;
  };
  for (const Case c : {Case{5, 1}, Case{5, 0}, Case{4, 1}}) {
    SCOPED_TRACE(c.bytes * 10 + c.check);
    Attach(64);
    Send(Plain(c.bytes, 0, c.check));
    Words want = {0xAAAA, 0x3B28, c.bytes, 0x0102, 0x0304};
    if (c.bytes == 5) want.push_back(0x0555);
    want.push_back(c.check != 0 ? cp_WordCheck(&want[2], static_cast<uint32_t>(want.size() - 2)) : 0);
    EXPECT_EQ(Frame(), want);
    EXPECT_EQ(State(), CP_MODEM_TX_ALONE);
    ASSERT_FALSE(Starts().empty());
    const ConvRequest& r = Starts().back();
    EXPECT_EQ((std::vector<uint32_t>{r.kind, r.type, r.activity_kind, r.start_delay_ms, r.end_delay_ms, r.no_check}),
              (std::vector<uint32_t>{7, 2, 1, 30, 40, 1}));
  }
}

TEST_F(ModemTest, BlockFormSplitsIntoBlocksOfTwentyThreeWords) {
  static uint16_t list[50];
  for (uint16_t i = 0; i < 50; ++i) list[i] = static_cast<uint16_t>(0x1000 + 2 * i);
  struct Case {
    uint16_t bytes;
    uint16_t last_header;
    uint16_t last_word;
  };
  for (const Case c : {Case{100, 12, 0x1062}, Case{99, 11, 0x1077}}) {
    SCOPED_TRACE(c.bytes);
    Attach(128);
    DataRequestFields r = Plain(0);
    r.block_word = static_cast<uint16_t>(0x2000 | c.bytes << 1);
    r.octets = tk_WordOctets(list, (((r.block_word >> 1) & 0xFFu) + 1) / 2 * 2);  // whole words
    Send(r);
    const Words f = Frame();
    ASSERT_EQ(f.size(), 62u);
    EXPECT_EQ(f[0], 0xAAAA);
    // Block 1 at 1: selection, header, 23 data words, check.
    EXPECT_EQ((Words{f[1], f[2], f[3], f[25]}), (Words{0x3B28, 46, 0x1000, 0x102C}));
    EXPECT_EQ(f[26], cp_WordCheck(&f[2], 24));
    // Block 2 at 27: continuation word, 22 data words.
    EXPECT_EQ((Words{f[27], f[28], f[29], f[30]}), (Words{0x3B28, 46, 0x1001, 0x102E}));
    EXPECT_EQ(f[52], cp_WordCheck(&f[28], 24));
    // Block 3 at 53: continuation word and 5 data words.
    EXPECT_EQ((Words{f[53], f[54], f[55], f[60]}), (Words{0x3B28, c.last_header, 0x1001, c.last_word}));
    EXPECT_EQ(f[61], cp_WordCheck(&f[54], 7));
  }
}

TEST_F(ModemTest, PreambleGoesAheadOfABlockFormMessageWhenAsked) {
  static uint16_t list[2] = {0x4142, 0x4344};
  const uint8_t pre[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  OnCp([&pre] { cp_ModemPreambleSet(pre); });
  tk::RunFor(2);
  struct Case {
    uint8_t request;
    uint8_t continue_mode;
    size_t first_words;  // of the first encoder block: the preamble's first four
  };
  for (const Case c : {Case{1, 0, 1}, Case{1, 1, 0}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.request * 10 + c.continue_mode);
    Attach(32);
    Control(0x1819, {c.request, 0});
    DataRequestFields r = Plain(0, c.continue_mode);
    r.block_word = 0x2000 | 4 << 1;
    r.octets = tk_WordOctets(list, (((r.block_word >> 1) & 0xFFu) + 1) / 2 * 2);  // whole words
    Send(r);
    board_DspClearLogs();
    TxStart();
    const SibtEncoderBlock* e = sig_SibtEncoderBlock();
    const Words first(e->values, e->values + 4);
    if (c.first_words != 0)
      EXPECT_EQ(first, (Words{0xAAAA, 0, 8, 0x0102}));
    else
      EXPECT_EQ(first, (Words{0xAAAA, 0x3B28, 4, 0x4142}));
  }
}

TEST_F(ModemTest, OversizedFramesAreCutToTheBuffer) {
  // Plain: 40 bytes into 10 words keep 12 bytes (sync, selection, count, 6
  // data words, check).
  Attach(10);
  Send(Plain(40, 0, 1));
  Words f = Frame();
  ASSERT_EQ(f.size(), 10u);
  EXPECT_EQ(f[2], 12);
  EXPECT_EQ(f[9], cp_WordCheck(&f[2], 7));
  EXPECT_EQ(tk::LogCount(CP_LOG_MODEM_FRAME_CUT), 1u);
  // Block form: 100 bytes into 34 words keep 26 data words: blocks of 23
  // and of the continuation word and 3.
  static uint16_t list[50];
  Attach(34);
  DataRequestFields r = Plain(0);
  r.block_word = 0x2000 | 100 << 1;
  r.octets = tk_WordOctets(list, (((r.block_word >> 1) & 0xFFu) + 1) / 2 * 2);  // whole words
  Send(r);
  f = Frame();
  ASSERT_EQ(f.size(), 34u);
  EXPECT_EQ(f[28], 8);
  // Device: a 46-byte frame does not fit 20 words: 30 bytes are read.
  Attach(20, true);
  DeviceInput(60);
  Send(Plain(0, 1));
  f = Frame();
  EXPECT_EQ(f.size(), 13u);  // the first frame carries 16 bytes
  EXPECT_EQ(f[2], 16);
}

TEST_F(ModemTest, RefusedOrMalformedRequestsSendNothing) {
  Attach(64);
  DataRequestFields r = Plain(5);
  r.refuse = 1;
  Send(r);
  EXPECT_TRUE(Starts().empty());
  EXPECT_EQ(Body(0x0C0A), (std::vector<uint8_t>{0x2A, 0, 0, 0, 0, 4, 0, 0}));
  // A message whose size disagrees with its octet count is dropped and logged.
  static std::vector<uint64_t> storage;
  static TaskMessage* m;
  r = Plain(5);
  r.octets = {1, 2, 3};
  m = tk_DataRequest(&storage, r);
  m->size = static_cast<uint16_t>(m->size - 1);
  RunOnTask(TASK_CP, [] { cp_OnModemSendRequest(m); });
  EXPECT_TRUE(Starts().empty());
  EXPECT_EQ(tk::LogCount(CP_LOG_MODEM_REQUEST_SIZE), 1u);
}

// ---- Pacing ---------------------------------------------------------------------------

TEST_F(ModemTest, DeviceFramesCarrySixteenBytesFirstThenUpToFortySix) {
  struct Case {
    uint32_t waiting;
    Words second;  // the frame after the first one's 13 words are sent
  };
  Words full = {0xAAAA, 0x3B28, 44};
  for (uint16_t i = 16; i < 60; i += 2) full.push_back(static_cast<uint16_t>((0x10 + i) << 8 | (0x11 + i)));
  full.insert(full.end(), {0, 0});
  const Case cases[] = {{60, full}, {17, {0xAAAA, 0x3B28, 1, 0x2055, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waiting);
    Attach(64, true);
    DeviceInput(c.waiting);
    Send(Plain(0, 1));
    EXPECT_EQ(Frame(),
              (Words{0xAAAA, 0x3B28, 16, 0x1011, 0x1213, 0x1415, 0x1617, 0x1819, 0x1A1B, 0x1C1D, 0x1E1F, 0, 0}));
    TxStart();
    for (int i = 0; i < 4; ++i) DspEvent(15);
    EXPECT_EQ(Frame(), c.second);
    OnCp([] { cp_ModemTxAbort(nullptr); });
  }
}

TEST_F(ModemTest, DeviceDataGoFourWordsAtATimeUntilTheEncoderIsDone) {
  Attach(64, true);
  DeviceInput(60);
  Send(Plain(0, 1));
  ASSERT_NE(g_done, nullptr);
  EXPECT_EQ(Frame().size(), 5u + 8);  // 16 bytes
  board_DspClearLogs();
  TxStart();
  EXPECT_EQ(Ops({14, 80, 18}), (std::vector<uint16_t>{14, 80}));
  for (int i = 0; i < 10; ++i) DspEvent(15);
  // 13 words: 4 + 4 + 4 + 1; then the next 44 bytes: 27 words.
  EXPECT_EQ(EncoderWordCounts(), (std::vector<size_t>{4, 4, 4, 1, 4, 4, 4, 4, 4, 4, 3}));
  EXPECT_EQ(Frame().size(), 27u);
  EXPECT_EQ(Frame()[2], 44);
  EXPECT_EQ(State(), CP_MODEM_TX_BUFFER);
  DspEvent(15);
  EXPECT_EQ(State(), CP_MODEM_TX_SENT);
  EXPECT_EQ(Count(CP_EVT_MODEM_SENT), 0u);
  DspEvent(16);
  EXPECT_EQ(Count(CP_EVT_MODEM_SENT), 1u);
  EXPECT_EQ(State(), CP_MODEM_READY);
}

TEST_F(ModemTest, GuardEndsAFrameAlone) {
  Attach(64);
  Send(Plain(10, 0));  // 9 words
  TxStart();
  tk::RunFor(110);
  EXPECT_EQ(Count(CP_EVT_MODEM_SENT), 0u);
  DspEvent(15);  // 4 more: the guard moves to 168 ms
  tk::RunFor(160);
  DspEvent(15);  // the last one: 1 * 14 + 112
  DspEvent(15);  // nothing left
  DspEvent(16);  // a frame alone has no end of its own
  EXPECT_EQ(State(), CP_MODEM_TX_ALONE);
  tk::RunFor(100);
  EXPECT_EQ(Count(CP_EVT_MODEM_SENT), 0u);
  tk::RunFor(30);
  EXPECT_EQ(Count(CP_EVT_MODEM_SENT), 1u);
  EXPECT_EQ(State(), CP_MODEM_READY);
}

// Each send's request slot hears exactly one end: 0x0C0B when the send is
// taken, then 0x0C09 (sent), 0x0C08 {0x100} (cut short on the air) or, before
// the air, 0x0C0A {1024} alone. Bodies from byte 8: slot, keep, 0, 0, and the
// host-order value of the three with one (little-endian host here).
TEST_F(ModemTest, EverySendAnswersItsSlotOnce) {
  using Body = std::vector<uint8_t>;
  const Body taken = {0x2A, 0, 0, 0};
  const Body sent = {0x2A, 0, 0, 0};
  const Body cut = {0x2A, 0, 0, 0, 0, 1, 0, 0};
  const Body refused = {0x2A, 0, 0, 0, 0, 4, 0, 0};
  enum End { kEncoderDone, kGuardAlone, kGuardCut, kRefusedByChannel, kNone };
  struct Case {
    const char* name;
    bool attached;
    bool device;  // device data (else a plain frame alone)
    uint32_t refuse;
    End end;
    std::vector<std::pair<uint16_t, Body>> answers;
  };
  const Case cases[] = {
      {"device data sent to the end", true, true, 0, kEncoderDone, {{0x0C0B, taken}, {0x0C09, sent}}},
      {"frame alone ended by its guard", true, false, 0, kGuardAlone, {{0x0C0B, taken}, {0x0C09, sent}}},
      {"device data cut by the guard", true, true, 0, kGuardCut, {{0x0C0B, taken}, {0x0C08, cut}}},
      {"refused by the channel", true, false, 0, kRefusedByChannel, {{0x0C0B, taken}, {0x0C09, sent}}},
      {"nothing attached", false, true, 0, kNone, {{0x0C0A, refused}}},
      {"nothing attached, frame", false, false, 0, kNone, {{0x0C0A, refused}}},
      {"refuse word", true, false, 1, kNone, {{0x0C0A, refused}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnCp([] { cp_ModemTestReset(); });
    Starts().clear();
    g_done = nullptr;
    if (c.attached) Attach(64, c.device);
    if (c.device && c.attached) DeviceInput(5);
    DataRequestFields r = Plain(c.device ? 0 : 6, c.device ? 1 : 0);
    r.refuse = c.refuse;
    Bodies().clear();
    Send(r);
    switch (c.end) {
      case kEncoderDone:
        TxStart();
        for (int i = 0; i < 4; ++i) DspEvent(15);
        DspEvent(16);
        break;
      case kGuardAlone:
        TxStart();
        for (int i = 0; i < 4; ++i) DspEvent(15);
        tk::RunFor(200);
        break;
      case kGuardCut:
        TxStart();
        tk::RunFor(200);  // the encoder never asked for more
        break;
      case kRefusedByChannel:
        ASSERT_NE(g_done, nullptr);
        OnCp([] { g_done(0); });
        break;
      case kNone:
        break;
    }
    // A later end of any kind answers nothing more.
    OnCp([] { cp_ModemTxAbort(nullptr); });
    if (g_done != nullptr) OnCp([] { g_done(0); });
    std::vector<std::pair<uint16_t, Body>> answers;
    for (const auto& [id, body] : Bodies())
      if (id == 0x0C0B || id == 0x0C09 || id == 0x0C0A || id == 0x0C08) answers.emplace_back(id, body);
    EXPECT_EQ(answers, c.answers);
  }
}

// ---- Receive --------------------------------------------------------------------------

TEST_F(ModemTest, ReceiveStepsAsAWordStreamTable) {
  struct Case {
    const char* name;
    uint16_t first;
    uint8_t accept;
    uint8_t inhibit;
    uint8_t usable;
    bool starts;
  };
  const Case cases[] = {
      {"own", 0x3B28, 0, 0, 1, true},
      {"broadcast accepted", 0x0777, 1, 0, 1, true},
      {"broadcast refused", 0x0777, 0, 0, 1, false},
      {"foreign", 0x1234, 1, 0, 1, false},
      {"inhibit usable", 0x3B28, 0, 1, 1, true},
      {"inhibit busy", 0x3B28, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({{{0x03607, 0}, 0x0777}});
    Attach(64);
    Control(0x1819, {0, c.accept});
    Control(c.inhibit != 0 ? 0x181a : 0x181b, {});
    const uint8_t usable = c.usable;
    OnCp([usable] {
      cp_PhysChannel().combined = usable;
      cp_RadioOwnerRxStart();  // the decoder runs
    });
    board_DspClearLogs();
    Rx({c.first, 4, 0x0102, 0x0304, 0x9999});
    EXPECT_EQ(Count(CP_EVT_MODEM_FRAME_START), c.starts ? 1u : 0u);
    EXPECT_EQ(Count(CP_MSG_MODEM_FRAME), c.starts ? 1u : 0u);
    // The decoder is told to drop each refused word (DSP 15), and once after
    // a frame.
    EXPECT_EQ(Ops({15}).size(), c.starts ? 1u : 5u);
    OnCp([] { cp_PhysChannel().combined = 1; });
    Events().clear();
  }
}

TEST_F(ModemTest, FullFramesAreDeliveredAndLongOnesAbandoned) {
  Attach(64);
  Words frame = {0x3B28, 46};
  for (uint16_t i = 0; i < 24; ++i) frame.push_back(i);
  Rx(frame);
  EXPECT_EQ(Events(), (std::vector<uint16_t>{CP_EVT_MODEM_FRAME_START, CP_MSG_MODEM_FRAME}));
  const std::vector<uint8_t> body = Body(CP_MSG_MODEM_FRAME);
  ASSERT_EQ(body.size(), CP_MODEM_FRAME_BYTES - sizeof(TaskMessage));
  std::vector<uint8_t> whole(sizeof(TaskMessage), 0);
  whole.insert(whole.end(), body.begin(), body.end());
  const ModemFrameWire m = cp_ModemFrameGet(whole.data());
  ModemAttachment named{};
  ASSERT_TRUE(cp_ModemAttachHandleResolve(m.buffer, &named)) << "the frame names the attached buffer";
  EXPECT_EQ(named.buffer, g_buffer);
  EXPECT_EQ(m.count, 26);
  EXPECT_EQ(m.addressed, 1);
  EXPECT_EQ(m.channel, static_cast<int16_t>(cp_LastChannelGet()));
  tk::RunFor(90);
  EXPECT_EQ(Count(CP_EVT_MODEM_FRAME_END), 0u);
  tk::RunFor(30);  // the timer's tick
  EXPECT_EQ(Count(CP_EVT_MODEM_FRAME_END), 1u);
  // 47 abandons at once; so does a frame longer than the buffer.
  Events().clear();
  Rx({0x3B28, 47});
  EXPECT_EQ(Events(), (std::vector<uint16_t>{CP_EVT_MODEM_FRAME_END}));
  EXPECT_EQ(State(), CP_MODEM_READY);
  Attach(8);
  Events().clear();
  Rx({0x3B28, 20, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(Events(), (std::vector<uint16_t>{CP_EVT_MODEM_FRAME_START, CP_EVT_MODEM_FRAME_END}));
  EXPECT_EQ(State(), CP_MODEM_READY);
}

TEST_F(ModemTest, TransmitHoldInhibitsFromTheCountUntilAfterTheLastWord) {
  Attach(64);
  Control(0x181c, {});
  Rx({0x3B28});
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 0u);
  Rx({4});
  EXPECT_NE(cp_AudioClientsView().inhibit7, 0u);
  Rx({0x0102, 0x0304, 0x1111});
  tk::RunFor(30);
  EXPECT_NE(cp_AudioClientsView().inhibit7, 0u);
  tk::RunFor(20);  // 35 ms and the timer's tick
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 0u);
  // Without the hold the bit is left alone.
  Control(0x181d, {});
  Rx({0x3B28, 4});
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 0u);
}

// ---- Sub-type 4 -----------------------------------------------------------------------

TEST_F(ModemTest, SubtypeFourListensAsOwnerSixThroughTheBurstReceiver) {
  Attach(64);
  ASSERT_EQ(Owner(), 3u);
  OnCp([] { cp_ModemSubtype4Set(true, false, 4); });
  EXPECT_EQ(Owner(), 0u);
  EXPECT_EQ(sig_SibtGetSelection(), CP_MODEM_LISTEN_SELECTION);
  EXPECT_EQ(State(), CP_MODEM_READY);
  OnCp([] {
    cp_RadioStateSet(4);
    cp_SibtModemModeSet(0);
  });
  EXPECT_EQ(Owner(), 6u);
  // The listening decoder: mode 2 on the one band of the listening selection.
  const SibtDecoderBlock* d = sig_SibtDecoderBlock();
  EXPECT_EQ(d->mode, 2u);
  EXPECT_EQ(d->mixing, 1500u);
  EXPECT_EQ(d->lower, CP_MODEM_LISTEN_SELECTION);
  EXPECT_EQ(d->upper, CP_MODEM_LISTEN_SELECTION);
  uint16_t burst[SIG_BURST_WORDS];
  sig_BurstEncode(0xD000, 123, burst);
  std::vector<uint32_t> states;
  for (uint32_t i = 5; i < SIG_BURST_WORDS; ++i) {
    Rx({burst[i]});
    states.push_back(State());
  }
  EXPECT_EQ(states, (std::vector<uint32_t>{4, 4, 4, 4, 4, 4, 4, 2}));
  OnCp([] { cp_ModemSubtype4Set(false, false, 0); });
  EXPECT_EQ(Owner(), 0u);
  EXPECT_EQ(sig_SibtGetSelection(), CP_MODEM_SELECTION_DEFAULT);
}

// ---- Control --------------------------------------------------------------------------

TEST_F(ModemTest, AttachAndStopClaimByRadioOperatingState) {
  struct Case {
    uint32_t radio_state;
    uint32_t after_attach;
    uint32_t after_stop;
  };
  for (const Case c : {Case{0, 3, 0}, Case{1, 0, 0}, Case{4, 0, 6}}) {
    SCOPED_TRACE(c.radio_state);
    const uint32_t rs = c.radio_state;
    OnCp([rs] {
      cp_RadioOwnerRelease(cp_RadioOwnerGet());
      cp_RadioStateSet(rs);
    });
    Attach(64);
    EXPECT_EQ(State(), CP_MODEM_READY);
    EXPECT_EQ(Owner(), c.after_attach);
    Control(0x1815, {0});
    EXPECT_EQ(Owner(), c.after_stop);
    EXPECT_EQ(State(), CP_MODEM_IDLE);
  }
}

TEST_F(ModemTest, RearmAndLostAsATable) {
  // Owner 6 cases listen on sub-type 4; the radio regains its owner in state 2
  // after a frame, or the frame being received is abandoned.
  for (uint32_t state : {2u, 3u, 4u}) {
    for (uint32_t owner : {3u, 6u}) {
      for (uint32_t rs : {0u, 4u}) {
        SCOPED_TRACE(state * 100 + owner * 10 + rs);
        for (bool lost : {false, true}) {
          OnCp([] {
            cp_RadioOwnerRelease(cp_RadioOwnerGet());
            cp_RadioStateSet(0);
            cp_ModemSubtype4Set(false, false, 0);
          });
          Attach(64);
          OnCp([state, owner, rs] {
            if (owner == 6) {
              cp_ModemSubtype4Set(true, false, 4);
              cp_BurstOwnerClaim(6, &ModemOwnerCallbacks);
            }
            cp_RadioStateSet(rs);
            cp_ModemTestStateSet(state);
          });
          Events().clear();
          if (lost) {
            OnCp([] { cp_ModemLost(); });
            EXPECT_EQ(Count(CP_EVT_MODEM_FRAME_END), state >= 3 ? 1u : 0u);
            EXPECT_EQ(Owner(), owner);
          } else {
            OnCp([] { cp_ModemRearm(); });
            EXPECT_EQ(Owner(), owner == 6 && rs == 4 ? 6u : 3u);
            EXPECT_TRUE(Events().empty());
          }
          EXPECT_EQ(State(), CP_MODEM_READY);
        }
      }
    }
  }
}

TEST_F(ModemTest, HoldTimerClearsTheInhibitBitUnderHoldOrKeepInhibit) {
  struct Case {
    bool hold;
    bool keep;
    bool cleared;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(c.hold * 10 + c.keep);
    const bool keep = c.keep;
    OnCp([keep] {
      cp_ModemSubtype4Set(false, keep, 0);
      cp_Inhibit7Set();
    });
    Control(c.hold ? 0x181c : 0x181d, {});
    Control(CP_EVT_MODEM_HOLD, {0});
    EXPECT_EQ(cp_AudioClientsView().inhibit7, c.cleared ? 0u : 1u);
    OnCp([] { cp_Inhibit7Clear(); });
  }
}

TEST_F(ModemTest, AttachLoadsTheSettingsAndKeepsThemWhenUnreadable) {
  // No codeplug yet: logged, the defaults stay.
  Attach(64);
  ModemStatus s = cp_ModemStatusGet();
  EXPECT_EQ((std::vector<uint32_t>{s.frequency, s.selection, s.broadcast}), (std::vector<uint32_t>{10900, 0x3B28, 0}));
  EXPECT_EQ(tk::LogCount(CP_LOG_MODEM_SETTINGS), 1u);
  Plug({{{0x03602, 0}, 12000}, {{0x03603, 0}, 0x1111}, {{0x03607, 0}, 0x2222}});
  OnCp([] { cp_RadioOwnerRelease(3); });
  Attach(64);
  s = cp_ModemStatusGet();
  EXPECT_EQ((std::vector<uint32_t>{s.frequency, s.selection, s.broadcast}),
            (std::vector<uint32_t>{12000, 0x1111, 0x2222}));
  EXPECT_EQ(sig_SibtGetSelection(), 0x1111) << "the claim sets the own selection";
  EXPECT_EQ(tk::LogCount(CP_LOG_MODEM_SETTINGS), 0u);
}

}  // namespace
