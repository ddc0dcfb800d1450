// The in-band data service on a booted radio: its start and settings, the
// service mode, the modem control senders, the status report, and what the
// frames from the modem become (port bytes, deliveries, acknowledgements).
#include <cstring>

#include "calls/short_data.h"
#include "core/node_id.h"
#include "cp/core/cp_task.h"
#include "cp/core/pdu_checks.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_messages.h"
#include "pers/core/service_result.h"
#include "calls/slots/request_posting.h"
#include "cp/network/inband_service.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/services/sentence_query.h"
#include "pers/services/short_data.h"
#include "radio_hw/sibt.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/codeplug_db.h"
#include "tests/cp/seq_tone_fixture.h"
#include "tests/doubles/calls/short_data_recorder.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "tests/serial_cmd/scp_taps.h"

namespace {

using Words = std::vector<uint16_t>;
using Names = std::vector<std::string>;

constexpr uint16_t kOwn = 0x3B28;
constexpr uint16_t kBroadcast = 0x1111;

class InbandServiceTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    scp_tap::Taps()->reports.clear();
    pers_ShortDataTestReset();
    msg_ShortDataTestReset();
    call_ShortDataPathReset();
    OnCp([] { cp_CpStateSet(CP_STATE_RUNNING); });  // the modem's messages are routed
    OnPers([] { cp_InbandServiceTestReset(); });
    tk::ClearLogs();
  }
  // The texts of the position sentence replies the location receiver posted.
  static std::vector<std::string> SentenceReplies() {
    std::vector<std::string> out;
    for (const auto& [id, b] : Bodies())
      if (id == PERS_MSG_SENTENCE_REPLY && b.size() >= 16) out.emplace_back(b.begin(), b.begin() + b[15]);
    return out;
  }
  // A long packet: the header and identity, then the body with its 3-byte
  // head (its length byte first) and the location service's bytes.
  static std::vector<uint8_t> LongPacket(uint8_t type, const std::string& bytes, const char* identity = "12345678",
                                         uint8_t sequence = 0) {
    std::vector<uint8_t> p = {0x73, static_cast<uint8_t>(sequence << 5 | type)};
    for (size_t i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(identity[i]));
    p.push_back(static_cast<uint8_t>(3 + bytes.size()));
    p.push_back('a');
    p.push_back('b');
    p.insert(p.end(), bytes.begin(), bytes.end());
    return p;
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, fn);
    tk::RunFor(2);
  }
  // The modem's settings with a broadcast selection, the selection in use.
  void Selections() {
    Plug({{{0x03607, 0}, kBroadcast}});
    OnCp([] {
      cp_ModemSettingsLoad();
      sig_SibtSetSelection(kOwn);
    });
  }
  void Mode(uint32_t mode) {
    Plug({{{0x03607, 0}, kBroadcast}, {{0x1450A, 0}, mode}});
    OnPers([] { cp_InbandSettingsLoad(); });
  }
  // A frame as the modem delivers it: selection, count, data, check word.
  static Words Frame(uint16_t selection, std::vector<uint8_t> data, bool good_check = true) {
    Words w = {selection, static_cast<uint16_t>(data.size())};
    for (size_t i = 0; i < data.size(); i += 2)
      w.push_back(static_cast<uint16_t>(data[i] << 8 | (i + 1 < data.size() ? data[i + 1] : 0x55)));
    const uint16_t check = cp_WordCheck(&w[1], static_cast<uint32_t>(w.size() - 1));
    w.push_back(good_check ? check : static_cast<uint16_t>(check ^ 1));
    return w;
  }
  // A packet: header 0x73 | type (sequence bits 5-7), identity, filler.
  static std::vector<uint8_t> Packet(uint8_t type, const char* identity = "12345678", uint8_t sequence = 0,
                                     size_t size = 20) {
    std::vector<uint8_t> p = {0x73, static_cast<uint8_t>(sequence << 5 | type)};
    for (size_t i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(identity[i]));
    while (p.size() < size) p.push_back(0x01);
    return p;
  }
  static void Deliver(const Words& words, uint8_t addressed = 1, int16_t channel = 7) {
    alignas(TaskMessage) static uint8_t m[CP_MODEM_FRAME_BYTES];
    static Words kept;
    kept = words;
    const uint32_t handle = cp_ModemAttachHandleOpen(kept.data(), static_cast<uint16_t>(kept.size()), nullptr);
    cp_ModemFramePut(m, CP_MSG_MODEM_FRAME, {handle, addressed, static_cast<uint16_t>(kept.size()), channel});
    // The radio mode's request dispatch takes the modem's frames.
    OnPers([] {
      pers_ModeTestSet(PERS_MODE_RADIO);
      pers_TaskMessage(reinterpret_cast<TaskMessage*>(m));
    });
  }
  static Names Calls() {
    Names all;
    for (const auto& c : scp_tap::Taps()->reports) all.push_back(c);
    return all;
  }
};

// ---- Start, settings and modes -----------------------------------------------------------------

TEST_F(InbandServiceTest, StartAttachesTheBufferEvenWithTheCodeplugClosed) {
  ASSERT_FALSE(db_IsInstanceOpen(1)) << "a fresh radio has no codeplug";
  OnPers([] { cp_InbandServiceStart(); });
  EXPECT_EQ(tk::LogCount(CP_LOG_INBAND_CLOSED), 1u);
  InbandServiceView v = cp_InbandServiceView();
  ASSERT_NE(v.buffer, nullptr);
  EXPECT_EQ((std::vector<uint32_t>{v.start_word_a, v.start_word_b}), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(cp_ModemStatusGet().attached, 1u) << "the modem has the buffer";
  OnPers([] { cp_InbandSettingsLoad(); });
  EXPECT_EQ(cp_InbandModeGet(), 4u) << "closed: mode 4";
  Plug({{{0x10905, 0}, 7}, {{0x10912, 0}, 9}});
  OnPers([] { cp_InbandServiceStart(); });
  v = cp_InbandServiceView();
  EXPECT_EQ((std::vector<uint32_t>{v.start_word_a, v.start_word_b}), (std::vector<uint32_t>{35, 9}));
  EXPECT_EQ(tk::LogCount(CP_LOG_INBAND_CLOSED), 0u);
  // 0x2836: the channel data request 0x180A with the buffer and its length.
  static std::vector<uint8_t> sent;
  sent.clear();
  pers_RequestGateSendTap([](const TaskMessage* m) {
    if (m->id == CP_MSG_REQUEST_180A) sent.assign(reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + m->size);
  });
  static const RequestGateOps kSendNow = {[]() -> uint32_t { return PERS_GATE_SEND; }, nullptr, nullptr,
                                          []() { return false; }};
  OnPers([] {
    pers_RequestGateInit(&kSendNow);
    cp_ServiceLengthSet(12);
    cp_InbandSessionRequest();
  });
  pers_RequestGateSendTap(nullptr);
  // The length handed over is bytes in the block (at most one in-band
  // frame), so they ride as the request's octets too, for the P25 bridge.
  ASSERT_EQ(sent.size(), call_DataRequestBytes(12));
  // Read as the CP task's modem reads it: the plain form in the attached buffer.
  ModemSendRequest r{};
  ASSERT_TRUE(cp_ModemSendRequestParse(reinterpret_cast<const TaskMessage*>(sent.data()), &r));
  EXPECT_EQ(r.refuse, 0u);
  EXPECT_EQ(r.octet_count, 12u);
  EXPECT_EQ(r.plain_count, 12u);
}

TEST_F(InbandServiceTest, ModePredicates) {
  struct Case {
    uint32_t mode;
    bool long_ok, typed_ok, off, is1, short_ok;
  };
  const Case cases[] = {{0, false, false, true, false, true},
                        {1, true, false, false, true, false},
                        {2, false, true, false, false, false},
                        {3, false, true, false, false, true},
                        {4, true, true, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const uint32_t loads = pers_SentenceQueryHeaderResets();
    Mode(c.mode);
    EXPECT_EQ(cp_InbandModeGet(), c.mode);
    EXPECT_EQ((std::vector<bool>{cp_InbandModeLongOk(), cp_InbandModeTypedOk(), cp_InbandModeOff(), cp_InbandModeIs1(),
                                 cp_InbandModeShortOk()}),
              (std::vector<bool>{c.long_ok, c.typed_ok, c.off, c.is1, c.short_ok}));
    EXPECT_EQ(pers_SentenceQueryHeaderResets(), loads + 1) << "the location settings loaded after the mode";
  }
}

TEST_F(InbandServiceTest, ControlReachesTheModem) {
  OnPers([] { cp_InbandServiceStart(); });
  struct Case {
    const char* what;
    void (*post)();
    uint8_t ModemStatus::*field;
    uint8_t want;
  };
  const Case cases[] = {
      {"flags", [] { cp_ModemFlagsPost(1, 0); }, &ModemStatus::preamble_request, 1},
      {"flags", [] { cp_ModemFlagsPost(0, 1); }, &ModemStatus::broadcast_accept, 1},
      {"inhibit on", [] { cp_ModemInhibitPost(1); }, &ModemStatus::inhibit, 1},
      {"inhibit off", [] { cp_ModemInhibitPost(0); }, &ModemStatus::inhibit, 0},
      {"hold on", [] { cp_ModemHoldPost(1); }, &ModemStatus::transmit_hold, 1},
      {"hold off", [] { cp_ModemHoldPost(0); }, &ModemStatus::transmit_hold, 0},
      {"stop", [] { cp_ModemStopPost(0); }, &ModemStatus::active, 0},
      {"stop", [] { cp_ModemStopPost(1); }, &ModemStatus::active, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers(c.post);
    tk::RunFor(2);
    EXPECT_EQ(cp_ModemStatusGet().*c.field, c.want);
  }
}

TEST_F(InbandServiceTest, StatusReportAndPersEvents) {
  for (uint8_t flag : {1, 0}) {
    OnPers([flag] { cp_InbandStatusReport(flag); });
    std::vector<uint8_t> want(PERS_SERVICE_RESULT_BYTES - sizeof(TaskMessage), 0);
    want[0] = 0x04;
    want[1] = 0x02;
    want[2] = sys_LocalNodeId();
    want[3] = sys_LocalPortId();
    want[7] = flag != 0 ? 3 : 2;
    want[11] = 6;
    EXPECT_EQ(Body(PERS_SERVICE_RESULT_ID), want);
  }
  OnPers([] { cp_InbandReadyPost(); });
  OnPers([] { cp_InbandIdlePost(); });
  EXPECT_EQ(Count(CP_EVT_INBAND_READY), 1u);
  EXPECT_EQ(Count(CP_EVT_INBAND_IDLE), 1u);
  uint16_t high = 0, low = 0;
  cp_WordSplit(0x7345, &high, &low);
  EXPECT_EQ((std::vector<uint16_t>{high, low}), (std::vector<uint16_t>{0x39A, 5}));
}

// ---- Frames -------------------------------------------------------------------------------------

TEST_F(InbandServiceTest, FramesBySelectionCountAndPort) {
  Selections();
  struct Case {
    const char* what;
    Words words;
    uint8_t path;     // the short-data path on
    uint8_t command;  // the port in command mode
    uint16_t raw_length;
    uint16_t frame_bytes;  // copied
    Names calls;
  };
  std::vector<uint8_t> b46(46, 0x21), b47(47, 0x22), five = {1, 2, 3, 4, 5};
  const Case cases[] = {
      {"own", Frame(kOwn, five), 0, 0, 5, 5, {}},
      {"foreign", Frame(0x2222, five), 1, 0, 0, 0, {}},
      {"broadcast", Frame(kBroadcast, five), 1, 0, 5, 5, {}},
      {"46 bytes", Frame(kOwn, b46), 0, 0, 46, 46, {}},
      {"47 bytes", Frame(kOwn, b47), 0, 0, 0, 0, {}},
      {"command mode", Frame(kOwn, five), 0, 1, 0, 5, {}},
      {"wrong check", Frame(kOwn, Packet(5), false), 1, 0, 20, 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { cp_InbandServiceTestReset(); });
    scp_tap::Taps()->written.clear();
    msg_DataPathTestModeSet(c.path);
    if (c.command != 0) {
      scp_TestSessionOpen(1);  // transparent: the frame goes to the port as it is
    } else {
      scp_TestSessionClose();
    }
    Deliver(c.words, 1, 12);
    const InbandServiceView v = cp_InbandServiceView();
    EXPECT_EQ(v.last_channel, 12);
    EXPECT_EQ(v.raw_length, c.raw_length);
    EXPECT_EQ(v.frame_bytes, c.frame_bytes);
    if (c.frame_bytes != 0) {
      EXPECT_EQ(v.frame_words[0], c.words[2]);
      const size_t words = std::min<size_t>((c.frame_bytes + 1) / 2, CP_INBAND_FRAME_WORDS);
      EXPECT_EQ(v.frame_words[words - 1], c.words[1 + words]);
    }
    EXPECT_EQ(Calls(), c.calls);
    if (c.command != 0) {
      EXPECT_EQ(scp_tap::Taps()->written, five) << "written to the port, in one piece";
      EXPECT_EQ(v.raw_pending, 0u) << "nothing queued";
    }
  }
}

// A frame with the broadcast selection is taken as a received short data
// frame: a complete one sets the short packet's delivery flag.
TEST_F(InbandServiceTest, BroadcastFrameIsReceived) {
  Selections();
  msg_DataPathTestModeSet(1);
  std::vector<uint8_t> frame = {0x73, 0x00, 15, 0, 1};
  for (char c : std::string("12345678AB")) frame.push_back(static_cast<uint8_t>(c));
  Deliver(Frame(kBroadcast, frame));
  EXPECT_EQ(cp_InbandShortAreaGet()->delivery_pending, 1u);
  const ShortDataView v = msg_ShortDataView();
  EXPECT_EQ(std::string(v.message, v.messageLength), "s02AB");
  cp_InbandShortAreaGet()->delivery_pending = 0;
  Deliver(Frame(kBroadcast, {1, 2, 3, 4, 5}));
  EXPECT_EQ(cp_InbandShortAreaGet()->delivery_pending, 0u) << "no short data frame";
}

TEST_F(InbandServiceTest, PacketsByTypeAndServiceMode) {
  msg_DataPathTestOwnAddressSet("12345678");
  struct Case {
    uint8_t type;
    uint32_t mode;
    bool is_long;
  };
  std::vector<Case> cases;
  for (uint32_t mode = 0; mode <= 4; ++mode) {
    cases.push_back({0, mode, mode == 1 || mode == 4});
    cases.push_back({1, mode, mode >= 2});
    cases.push_back({6, mode, mode >= 2});
    cases.push_back({5, mode, false});
  }
  uint32_t last_mode = 99;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " mode " << c.mode);
    if (c.mode != last_mode) {
      Mode(c.mode);
      OnCp([] { sig_SibtSetSelection(kOwn); });
      last_mode = c.mode;
    }
    Bodies().clear();
    msg_DataPathTestModeSet(1);
    cp_InbandLongAreaGet()->length = 0;
    // Type 6 of sequence 2 (class 2 subtype 6): a position sentence reply,
    // which the location receiver takes and posts with its text. The other
    // types carry bytes the 16th-byte rule lets through.
    const bool reply = c.type == 6;
    const std::vector<uint8_t> packet =
        reply ? LongPacket(6, "def", "12345678", 2) : LongPacket(c.type, std::string("\x00\x01\x02", 3));
    Deliver(Frame(kOwn, packet));
    // A short packet goes to the short data bridge's receive (these bytes
    // are no short data frame: nothing is delivered) and leaves the long
    // area empty.
    const InbandLongArea* area = cp_InbandLongAreaGet();
    EXPECT_EQ(area->length, c.is_long ? 6u : 0u);
    if (c.is_long) {
      EXPECT_EQ(area->header, uint32_t{c.type} << 27 | (reply ? 2u << 24 : 0u));
      EXPECT_EQ(std::string(area->bytes, area->bytes + 3), std::string("\x06" "ab", 3));
    }
    if (c.is_long && reply) {
      EXPECT_EQ(SentenceReplies(), (std::vector<std::string>{"def"}));
    }
    EXPECT_EQ(Calls(), Names{});
  }
}

TEST_F(InbandServiceTest, PacketEdges) {
  Mode(4);
  OnCp([] { sig_SibtSetSelection(kOwn); });
  msg_DataPathTestOwnAddressSet("12345678");
  msg_DataPathTestModeSet(1);
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    uint8_t pending_type;
    bool long_route;    // the long area took it
    uint32_t refused;   // the location service refused it (counted)
    uint8_t pending_after;
  };
  std::vector<uint8_t> marked = Packet(0);
  marked[15] = 0x10;  // the 16th byte has a bit of 0x70: not a long packet
  // A one-byte poll the location receiver takes (0x00) or refuses (0x08: an
  // address flag without the address).
  const Case cases[] = {
      {"identity mismatch", Packet(5, "87654321"), 0, false, 0, 0},
      {"continuation without a first frame", Packet(5, "87654321"), 3, false, 0, 0},
      {"location refuses", LongPacket(1, std::string(1, '\x08')), 0, true, 1, 0},
      {"sequence bits: short", Packet(0, "12345678", 2), 0, false, 0, 0},
      {"16th byte: short", marked, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t refused = msg_ShortDataView().longRefused;
    cp_InbandLongAreaGet()->length = 0;
    cp_InbandShortAreaGet()->pending_type = c.pending_type;
    Deliver(Frame(kOwn, c.packet));
    EXPECT_EQ(Calls(), Names{});
    EXPECT_EQ(cp_InbandLongAreaGet()->length != 0, c.long_route);
    EXPECT_EQ(msg_ShortDataView().longRefused - refused, c.refused);
    EXPECT_EQ(cp_InbandShortAreaGet()->pending_type, c.pending_after);
  }
  // Identity mismatch with a pending type set clears it.
  cp_InbandShortAreaGet()->pending_type = 4;
  const std::vector<uint16_t> f = Frame(kOwn, Packet(5, "87654321"));
  OnPers([&f] { cp_InbandPacketParse(20, &f[1], static_cast<uint32_t>(f.size() - 1), 1, 0); });
  EXPECT_EQ(cp_InbandShortAreaGet()->pending_type, 0u);
  EXPECT_EQ(Calls(), Names{});
  // A location frame's bytes go to the parse without a check word.
  const uint32_t polls = pers_ShortDataRequestView()->poll;
  const std::vector<uint8_t> p = LongPacket(1, std::string(1, '\0'));
  OnPers([&p] { cp_InbandLocationFrame(p.data(), static_cast<uint32_t>(p.size())); });
  EXPECT_EQ(pers_ShortDataRequestView()->poll, polls + 1) << "the poll reached the location receiver";
}

// A long packet is bounded by its head: one that carries more bytes than the
// head gives is dropped and counted, the location service not reached; one
// that carries fewer waits for its continuation, which completes it.
TEST_F(InbandServiceTest, LongPacketsAreBoundedByTheirHead) {
  Mode(4);
  OnCp([] { sig_SibtSetSelection(kOwn); });
  msg_DataPathTestOwnAddressSet("12345678");
  msg_DataPathTestModeSet(1);
  const uint32_t polls = pers_ShortDataRequestView()->poll;
  std::vector<uint8_t> over = LongPacket(1, std::string(1, '\0'));
  over[10] = 3;  // the head gives no data byte, one is carried
  Deliver(Frame(kOwn, over));
  EXPECT_EQ(msg_ShortDataView().longOverflows, 1u);
  EXPECT_EQ(cp_InbandLongAreaGet()->length, 0u);
  EXPECT_EQ(pers_ShortDataRequestView()->poll, polls);

  std::vector<uint8_t> first = LongPacket(1, std::string(1, '\0'));
  first[10] = 5;  // two bytes after the head: the second comes in a continuation
  Deliver(Frame(kOwn, first));
  EXPECT_EQ(cp_InbandLongAreaGet()->length, 4u);
  EXPECT_EQ(pers_ShortDataRequestView()->poll, polls) << "incomplete";
  const std::vector<uint16_t> more = Frame(kOwn, {0x73, 0x01, 0x00});
  OnPers([&more] { cp_InbandPacketParse(3, &more[1], static_cast<uint32_t>(more.size() - 1), 1, 2); });
  EXPECT_EQ(cp_InbandLongAreaGet()->length, 5u);
  EXPECT_EQ(msg_ShortDataView().longOverflows, 1u);
  EXPECT_EQ(pers_ShortDataRequestView()->poll + msg_ShortDataView().longRefused, polls + 1)
      << "complete: the location service had it";
}

TEST_F(InbandServiceTest, OnlyTheWordsCarriedAreRead) {
  Selections();
  msg_DataPathTestModeSet(1);
  // A byte count of 200 in a message of 4 words: cut to the 2 data words.
  Deliver(Words{kOwn, 200, 0x7305, 0x0102});
  EXPECT_EQ(tk::LogCount(CP_LOG_INBAND_COUNT_CUT), 1u);
  EXPECT_EQ(cp_InbandServiceView().frame_bytes, 4u);
  EXPECT_EQ(Calls(), Names{}) << "no check word carried: dropped";
  // A message shorter than its record, or without words, is ignored.
  static TaskMessage tiny{sizeof(TaskMessage), CP_MSG_MODEM_FRAME, MSG_KIND_PLAIN};
  OnPers([] { cp_InbandFrameReceived(&tiny); });
  EXPECT_EQ(tk::LogCount(CP_LOG_INBAND_SHORT_MSG), 1u);
  Deliver(Words{});
  Deliver(Words{0x2222}, 1);
  // More than 26 words are logged and handled as far as they go.
  Deliver(Frame(kOwn, std::vector<uint8_t>(60, 3)));
  EXPECT_EQ(tk::LogCount(CP_LOG_INBAND_FRAME_LONG), 1u);
}

}  // namespace
