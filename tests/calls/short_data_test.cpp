// The short data bridge on a booted radio: the frames it writes into the
// data modem buffer and what it hands the transmit function, the
// confirmation wait, the send session with its requester call-backs, the
// received frames and their continuation, and a received "s" frame from the
// in-band data service to the serial port.
#include <cstring>
#include <string>

#include "calls/activity_stack.h"
#include "calls/message_commands.h"
#include "calls/session_machine.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "cp/core/cp_task.h"
#include "cp/core/pdu_checks.h"
#include "cp/network/inband_service.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_messages.h"
#include "cp/network/received_records.h"
#include "pers/core/pers_routing.h"
#include "radio_hw/sibt.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/cp/seq_tone_fixture.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/serial_cmd/scp_taps.h"

namespace {

using Words = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

struct SdTx {
  ShortDataTxDescriptor d;
  uint32_t serviceKind, sessionIndex, kind2;
  Words words;
  const ShortDataTxOps* ops;
};
std::vector<SdTx>& SdTransmitted() {
  static std::vector<SdTx> v;
  return v;
}
void SdTransmit(const ShortDataTxOps* ops, const ShortDataTxDescriptor* d, uint32_t serviceKind, uint32_t session,
              uint32_t kind2) {
  const uint32_t bytes = (d->flags >> 1 & 0xFF) + 1;
  SdTransmitted().push_back({*d, serviceKind, session, kind2, Words(d->buffer, d->buffer + bytes / 2), ops});
}

// The requester's call-backs, recorded as "name value".
Names& SdCalls() {
  static Names v;
  return v;
}
const DataJobProgressOps kSdAll = {
    [](uint32_t v) { SdCalls().push_back("sent " + std::to_string(v)); },
    [](uint32_t v) { SdCalls().push_back("refused " + std::to_string(v)); },
    [](uint32_t v) { SdCalls().push_back("transmitted " + std::to_string(v)); },
    [](uint32_t v) { SdCalls().push_back("status " + std::to_string(v)); },
    [](uint32_t v) { SdCalls().push_back("finished " + std::to_string(v)); },
};
// A data job's table: its `finished` word is null.
const DataJobProgressOps kSdDataJob = {kSdAll.sending, kSdAll.notSent, kSdAll.sent, kSdAll.ended, nullptr};

class ShortDataTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    OnCp([] { cp_CpStateSet(CP_STATE_RUNNING); });
    scp_tap::Taps()->reports.clear();
    scp_tap::Taps()->lines.clear();
    cp_ChannelServiceBridgeTestReset();
    SdTransmitted().clear();
    SdCalls().clear();
    OnPers([] {
      call_ShortDataReplyTestReset();
      msg_ShortDataTestReset();
      cp_InbandServiceTestReset();
    });
    tk::ClearLogs();
  }
  // The reply's timers belong to this machine: deleted here, before the
  // next test's machine would find them stale.
  void TearDown() override {
    OnPers([] { call_ShortDataReplyTestReset(); });
    SeqToneFixture::TearDown();
  }
  // The bridge as a new start finds it (a case of a table after another).
  void Fresh() {
    OnPers([] {
      msg_ShortDataTimeout();
      msg_ShortDataTestReset();
      cp_InbandServiceTestReset();
    });
    SdTransmitted().clear();
    SdCalls().clear();
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, fn);
    tk::RunFor(2);
  }
  // The radio with the bridge's settings (data path mode on unless given).
  void Start(Rows rows = {}) {
    rows.emplace(std::pair<uint32_t, uint16_t>{0x10907, 0}, 1);
    rows.emplace(std::pair<uint32_t, uint16_t>{0x1450A, 0}, 0);
    Plug(rows);
    OnPers([] {
      pers_ModeTestSet(PERS_MODE_RADIO);
      cp_InbandServiceStart();
      cp_InbandSettingsLoad();
      msg_DataPathInit();
      msg_ShortDataTransmitterSet(SdTransmit);
    });
  }
  static uint32_t Send(const std::string& text, uint32_t kind, uint32_t count = 1) {
    uint32_t answer = 0;
    OnPers([&] {
      answer = msg_ShortDataSend(count, static_cast<uint32_t>(text.size()),
                                 reinterpret_cast<const uint8_t*>(text.data()), kind, &kSdAll);
    });
    return answer;
  }
  // A prepared record's wire form with its 8-byte head (time word at 4).
  static void Prepared(uint32_t length, const DataJobProgressOps* ops, uint8_t confirm = 0,
                       const char* address = "00000001", uint32_t time = 100) {
    Bytes record(SD_PREPARED_HEAD + length, 0x5A);
    std::memset(record.data(), 0, SD_PREPARED_HEAD);
    sys_PutBe32(record.data() + 4, length);
    std::memcpy(record.data() + 8, address, 8);
    record[20] = 0x44;
    record[22] = confirm;
    uint8_t head[8] = {};
    sys_PutBe32(head + 4, time);
    OnPers([&] { msg_ShortDataRequestPrepared(record.data(), static_cast<uint32_t>(record.size()), ops, head, 8); });
  }
};

// ---- Sending ------------------------------------------------------------------------------------

TEST_F(ShortDataTest, FramesAsTheModemBufferHoldsThem) {
  Start();
  // Binary form, address "00000001", payload "AB": payload byte 0 beside the
  // last address character, byte 1 alone in the high half of the last word.
  EXPECT_EQ(Send("00000001AB", 0, 1), 0u);
  ASSERT_EQ(SdTransmitted().size(), 1u);
  const SdTx& s = SdTransmitted()[0];
  EXPECT_EQ(s.words, (Words{0x7300, 0x0F00, 0x0130, 0x3030, 0x3030, 0x3030, 0x3141, 0x4200}));
  EXPECT_EQ(s.d.flags, 0x2000u | 15u << 1);
  EXPECT_EQ(s.d.repeat, 20u);
  EXPECT_EQ(s.serviceKind, 3u) << "kind 0";
  EXPECT_EQ(cp_ServiceLengthGet(), 15u) << "the frame's length handed to the data path";
  EXPECT_EQ(scp_DataStateGet(), 3u) << "a hand-over in progress";
  EXPECT_EQ(msg_ShortDataFrameInBuffer(), 1u);
  EXPECT_EQ(Send("00000001X", 0), 9u) << "one frame at a time";
  OnPers([] { msg_ShortDataTxTransmitted(); });
  EXPECT_EQ(msg_ShortDataFrameInBuffer(), 0u);
  SdTransmitted().clear();
  EXPECT_EQ(Send("00000001ABC", 0), 0u);
  ASSERT_EQ(SdTransmitted().size(), 1u);
  EXPECT_EQ(SdTransmitted()[0].words.back(), 0x4243) << "payload bytes 1 and 2 share the last word";
}

TEST_F(ShortDataTest, PayloadLimitsByForm) {
  Start();
  struct Case {
    const char* what;
    uint32_t payload;
    bool hex;
    bool sent;
  };
  const Case cases[] = {
      {"binary 32", 32, false, true},  {"binary 33", 33, false, false}, {"hex 128", 128, true, true},
      {"hex 129", 129, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SdTransmitted().clear();
    std::string text;
    if (c.hex) {
      text = "004" + std::string("00000001") + std::string(2 * c.payload, '7');
    } else {
      text = "00000001" + std::string(c.payload, 'p');
    }
    const uint32_t answer = Send(text, c.hex ? 1u << 16 : 0);
    EXPECT_EQ(answer, c.sent ? 0u : text.size());
    ASSERT_EQ(SdTransmitted().size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(SdTransmitted()[0].words[1] >> 8, c.payload + 13) << "the length byte";
      if (c.hex) {
        EXPECT_EQ(SdTransmitted()[0].words[0], 0x7304) << "class 0 type 4";
      }
    }
    OnPers([] { msg_ShortDataTxDone(0); });
  }
  // A prepared record carries up to 128 bytes; 129 is refused (status 1).
  for (uint32_t n : {128u, 129u}) {
    SCOPED_TRACE(n);
    SdTransmitted().clear();
    SdCalls().clear();
    Prepared(n, &kSdAll);
    EXPECT_EQ(SdTransmitted().size(), n == 128 ? 1u : 0u);
    EXPECT_EQ(SdCalls(), (Names{n == 128 ? "sent 0" : "refused 1"}));
    if (n == 128) {
      EXPECT_EQ(SdTransmitted()[0].words[0], 0x7344);
      EXPECT_EQ(SdTransmitted()[0].d.repeat, 100u) << "time 100 / 20 repeats, x 20";
      EXPECT_EQ(SdTransmitted()[0].serviceKind, 8u) << "prepared: kind 3";
    }
    OnPers([] { msg_ShortDataTxDone(0); });
  }
}

// The binary form's frame type and confirm byte by the channel service kind
// (the in-band service mode), the payload and the kind.
TEST_F(ShortDataTest, BinaryFormTypeByServiceKind) {
  struct Case {
    const char* what;
    uint32_t serviceKind;
    std::string payload;
    uint32_t kind;
    uint32_t refusedForms;
    int type;  // -1: refused
  };
  const Case cases[] = {
      // (The channel service refuses no form: its refusal branch has no case.)
      {"status form, kind 2", 2, "\x01", 0, 0, 0x21},       {"status form, kind 0", 0, "\x01", 0, 0, 0},
      {"plain, kind 4", 4, "AB", 0, 0, 0x42},               {"plain, kind 3", 3, "AB", 0, 0, 0},
      {"kind 3 request, kind 3", 3, "AB", 3, 0, 0x21},      {"kind 3 request, kind 4", 4, "AB", 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Start({{{0x1450A, 0}, c.serviceKind}, {{0x10921, 0}, 1}});
    const std::string text = "00000001" + c.payload;
    const uint32_t answer = Send(text, c.kind);
    EXPECT_EQ(answer, c.type < 0 ? text.size() : 0u);
    ASSERT_EQ(SdTransmitted().size(), c.type < 0 ? 0u : 1u);
    if (c.type < 0) continue;
    EXPECT_EQ(SdTransmitted()[0].words[0] & 0xFF, static_cast<uint32_t>(c.type));
    // Flag B gives the confirm byte, except for the status form.
    EXPECT_EQ(SdTransmitted()[0].d.confirm, c.payload.size() == 1 ? 0u : 1u);
  }
}

TEST_F(ShortDataTest, ConfirmationWait) {
  struct Case {
    uint32_t seconds;
    const char* address;
    uint32_t ms;  // 0: no timer
  };
  // 66 s does not wrap to 464 ms: the wait saturates at 65535.
  const Case cases[] = {{0, "00000001", 2000 + 5}, {65, "00000001", 65000 + 5}, {66, "00000001", 65535},
                        {5, "0000*001", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Fresh();
    Start({{{0x10909, 0}, c.seconds}});
    Prepared(4, &kSdAll, 1, c.address, 100);
    ASSERT_EQ(SdTransmitted().size(), 1u);
    EXPECT_EQ(SdTransmitted()[0].d.confirm, c.ms != 0 ? 1u : 0u);
    const ShortDataView v = msg_ShortDataView();
    EXPECT_EQ(v.waiting, c.ms != 0 ? 1u : 0u);
    // The timer counts whole 10 ms ticks.
    EXPECT_NEAR(v.timerMs, c.ms, 20);
  }
}

TEST_F(ShortDataTest, SessionOutcomesAndSerialReport29) {
  struct Case {
    const char* what;
    std::function<void()> end;  // on the PERS task, then `wait` ms
    uint32_t wait;
    Names calls;
    Names scp;
  };
  const Case cases[] = {
      {"confirmed", [] { msg_AckReceived(); }, 2, {"transmitted 1", "finished 1"}, {}},
      {"time-out", [] {}, 2'100, {"transmitted 1", "finished 0"}, {"scp_SendEventReport(29,0,0)"}},
      {"failed", [] { msg_ShortDataTxDone(SD_TX_FAILED); }, 2, {"transmitted 1", "status 6"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Start();
    Prepared(4, &kSdAll, 1);
    SdCalls().clear();
    scp_tap::Taps()->reports.clear();
    OnPers([] { msg_ShortDataTxTransmitted(); });
    EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_WAITING);
    OnPers(c.end);
    tk::RunFor(c.wait);
    EXPECT_EQ(SdCalls(), c.calls);
    Names scp;
    for (const auto& call : scp_tap::Taps()->reports) scp.push_back(call);
    EXPECT_EQ(scp, c.scp);
    EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_IDLE);
    EXPECT_EQ(msg_ShortDataView().timerMs, 0u);
  }
  // A failure of a plain serial send (kind 0) reports value 2.
  scp_tap::Taps()->reports.clear();
  Send("00000001AB", 0);
  OnPers([] { msg_ShortDataTxDone(SD_TX_FAILED); });
  const Names& calls = scp_tap::Taps()->reports;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "scp_SendEventReport(29,2,0)"), calls.end());
}

// A data job's operation table has no `finished`: a confirmed job send that
// is confirmed or times out must not call through the null word.
TEST_F(ShortDataTest, NullFinishedCallBackIsSkipped) {
  for (bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed);
    Fresh();
    Start();
    OnPers([] {
      uint8_t record[SD_PREPARED_HEAD + 2] = {};
      sys_PutBe32(record + 4, 2);
      std::memcpy(record + 8, "00000001", 8);
      record[22] = 1;
      record[23] = 1;
      const uint8_t head[8] = {0, 0, 0, 0, 0, 0, 0, 40};
      call_SendDataRequestEx(record, sizeof record, &kSdDataJob, head, sizeof head);
      msg_ShortDataTxTransmitted();
    });
    if (confirmed) {
      OnPers([] { msg_AckReceived(); });
    } else {
      tk::RunFor(2'100);
    }
    EXPECT_EQ(SdCalls(), (Names{"sent 0", "transmitted 1"}));
    EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_IDLE);
  }
}

// A PERS service's request runs as a short data call activity (kind 1:
// type 7, sent as kind 2) that ends with its send.
TEST_F(ShortDataTest, CallActivityRequestEndsWithItsSend) {
  Start();
  OnPers([] { call_ActivityStackTestReset(); });
  static const uint8_t data[] = {'0', '0', '0', '0', '0', '0', '0', '1', 0x80, 2, 3};
  OnPers([] {
    ShortDataRequest r{};
    r.channel = 0;
    r.timeWord = 500;
    r.length = sizeof data;
    r.data = data;
    r.classWord = 1;
    r.kind = 1;
    call_SendDataRequest(&r, &kSdAll);
  });
  tk::RunFor(20);
  ASSERT_EQ(SdTransmitted().size(), 1u);
  EXPECT_EQ(SdTransmitted()[0].d.repeat, 500u) << "time 500 / 20 repeats, x 20";
  EXPECT_EQ(SdTransmitted()[0].kind2, 1u) << "kind 1 is sent as kind 2";
  EXPECT_EQ(SdTransmitted()[0].words[6] & 0xFF, 0x80u) << "the payload as given (kind 1 marks nothing)";
  EXPECT_EQ(SdCalls(), (Names{"sent 0"}));
  EXPECT_EQ(call_GetTopActivityType(), 7u);
  OnPers([] { msg_ShortDataTxTransmitted(); });
  tk::RunFor(20);
  EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_IDLE);
  EXPECT_NE(call_GetTopActivityType(), 7u) << "the activity ended with the send";
}

TEST_F(ShortDataTest, SessionRefusesWhileBusy) {
  Start();
  Prepared(4, &kSdAll, 1);
  SdCalls().clear();
  Prepared(4, &kSdAll, 1);
  EXPECT_EQ(SdCalls(), (Names{"refused 2"}));
  OnPers([] { msg_ShortDataRequestPrepared(nullptr, 0, &kSdAll, nullptr, 0); });
  EXPECT_EQ(SdCalls(), (Names{"refused 2", "refused 2"})) << "busy is tested first";
}

TEST_F(ShortDataTest, ModeEventsStartAndStopTheSession) {
  Start();
  EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_IDLE);
  EXPECT_EQ(cp_ChannelServiceBridgeGet().mode, 1);
  // The short data reply follows the mode: set up (ready), idle, set up.
  const auto reply = [] {
    uint32_t state = 0;
    OnPers([&] { state = call_ShortDataReplyView().state; });
    return state;
  };
  EXPECT_EQ(reply(), uint32_t{REPLY_READY});
  OnPers([] { call_OnEvent0C13(); });
  EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_OFF);
  EXPECT_EQ(reply(), uint32_t{REPLY_IDLE});
  OnPers([] { call_OnEvent0C14(); });
  EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_IDLE);
  EXPECT_EQ(reply(), uint32_t{REPLY_READY});
  // With the mode off the events do nothing.
  OnPers([] { msg_DataPathTestModeSet(0); });
  OnPers([] { call_OnEvent0C13(); });
  EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_IDLE);
}

// ---- Receiving ----------------------------------------------------------------------------------

// A received frame: 's', the type byte, the length byte, 0, the repeat
// count, the address, then the payload.
Bytes SdRxFrame(uint8_t type, uint8_t lengthByte, const std::string& payload, const char* address = "00000000") {
  Bytes f = {0x73, type, lengthByte, 0, 1};
  f.insert(f.end(), address, address + 8);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

TEST_F(ShortDataTest, ReceivedFrames) {
  Start();
  struct Case {
    const char* what;
    Bytes frame;
    bool complete;
    std::string message;
  };
  Bytes shortLength = {0x73, 0x21, 10, 0, 1, 0, 0, 0, 'h', 'i'};
  Bytes count46 = SdRxFrame(0x21, 13 + 33, std::string(33, 'x'));
  Bytes count47 = count46;
  count47.push_back('y');
  const Case cases[] = {
      {"plain", SdRxFrame(0, 13 + 5, "hello"), true, "s05hello"},
      {"length byte 8..12", shortLength, true, "s02hi"},
      {"length byte 7", {0x73, 0x21, 7, 0, 1, 0, 0}, false, ""},
      {"length byte 0", {0x73, 0x21, 0, 0, 1, 0, 0}, false, ""},
      {"word 1 low byte set", {0x73, 0x21, 13, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, false, ""},
      {"class 0 index 0: length byte must be the count", SdRxFrame(0, 13 + 6, "hello"), false, ""},
      {"46 bytes", count46, false, ""},  // 33 bytes: above the 32 of this service
      {"47 bytes", count47, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool complete = false;
    OnPers([&] { complete = msg_ShortDataReceive(static_cast<uint32_t>(c.frame.size()), c.frame.data(), 0); });
    EXPECT_EQ(complete, c.complete);
    if (c.complete) {
      const ShortDataView v = msg_ShortDataView();
      EXPECT_EQ(std::string(v.message, v.messageLength), c.message);
    }
  }
  EXPECT_EQ(tk::LogCount(CALL_LOG_SD_RX_LENGTH), 2u);
  // 32 bytes in 45 are taken, and the type byte's class and index kept.
  bool complete = false;
  const Bytes f32 = SdRxFrame(0x45, 13 + 32, std::string(32, 'z'));
  OnPers([&] { complete = msg_ShortDataReceive(45, f32.data(), 0); });
  EXPECT_TRUE(complete);
  EXPECT_EQ((std::vector<uint32_t>{msg_ShortDataView().rxClass, msg_ShortDataView().rxIndex}),
            (std::vector<uint32_t>{2, 5}));
}

TEST_F(ShortDataTest, ContinuationFramesUpToTheExpectedCount) {
  Start({{{0x1450A, 0}, 4}});  // a service of kind 4: up to 128 bytes
  const std::string payload(60, 'a');
  const Bytes first = SdRxFrame(0x21, 13 + 60, payload.substr(0, 30));
  Bytes second = {0x73, 0x21};
  second.insert(second.end(), 20, 'b');
  Bytes third = {0x73, 0x21};
  third.insert(third.end(), 14, 'c');  // 4 more than expected
  std::vector<bool> complete;
  OnPers([&] {
    complete.push_back(msg_ShortDataReceive(static_cast<uint32_t>(first.size()), first.data(), 0));
    complete.push_back(msg_ShortDataReceive(static_cast<uint32_t>(second.size()), second.data(), 2));
    complete.push_back(msg_ShortDataReceive(static_cast<uint32_t>(third.size()), third.data(), 2));
  });
  EXPECT_EQ(complete, (std::vector<bool>{false, false, true}));
  const ShortDataView v = msg_ShortDataView();
  EXPECT_EQ(std::string(v.message, v.messageLength),
            "s3C" + std::string(30, 'a') + std::string(20, 'b') + std::string(10, 'c'));
  EXPECT_EQ(tk::LogCount(CALL_LOG_SD_RX_EXCESS), 1u) << "the excess is logged and dropped";
  // A continuation with nothing pending is not taken.
  OnPers([&] { complete.push_back(msg_ShortDataReceive(static_cast<uint32_t>(third.size()), third.data(), 2)); });
  EXPECT_FALSE(complete.back());
}

// A short data frame from the air through the in-band data service reaches
// the serial port as an "s" message, and the reply and the channel service
// hear of it.
// A received frame as the in-band data service hands it to the PERS task
// (the modem frame message of selection 0x3B28 with its check word), heard
// on `channel`.
void SdDeliverThroughTheInbandService(const Bytes& data, int16_t channel = 7) {
  // The radio's own address (0x10904), which the frame's identity names.
  RunOnTask(TASK_PERS, [] { msg_DataPathTestOwnAddressSet("00000000"); });
  RunOnTask(TASK_CP, [] {
    cp_ModemSettingsLoad();
    sig_SibtSetSelection(0x3B28);
  });
  tk::RunFor(2);
  Words w = {0x3B28, static_cast<uint16_t>(data.size())};
  for (size_t i = 0; i < data.size(); i += 2)
    w.push_back(static_cast<uint16_t>(data[i] << 8 | (i + 1 < data.size() ? data[i + 1] : 0)));
  w.push_back(cp_WordCheck(&w[1], static_cast<uint32_t>(w.size() - 1)));
  alignas(TaskMessage) static uint8_t m[CP_MODEM_FRAME_BYTES];
  static Words kept;
  kept = w;
  const uint32_t handle = cp_ModemAttachHandleOpen(kept.data(), static_cast<uint16_t>(kept.size()), nullptr);
  cp_ModemFramePut(m, CP_MSG_MODEM_FRAME, {handle, 1, static_cast<uint16_t>(kept.size()), channel});
  RunOnTask(TASK_PERS, [] {
    pers_ModeTestSet(PERS_MODE_RADIO);
    pers_TaskMessage(reinterpret_cast<TaskMessage*>(m));
  });
  tk::RunFor(2);
}

// The one path to the port: the message waits in the first record buffer as
// "s05hello", the arrival event (report 30) has the delivery write it with
// its checksum, and the buffer is free again.
TEST_F(ShortDataTest, ReceivedFrameThroughTheInbandServiceReachesTheSerialPort) {
  Start({{{0x10920, 0}, 1}, {{0x10908, 0}, 3}, {{0x03607, 0}, 0x1111}});
  OnPers([] { cp_DataRecordsTestReset(); });
  scp_TestSessionOpen();
  scp_ConfigEdit()->deliver_on_arrival = 1;
  scp_tap::Taps()->written.clear();
  SdDeliverThroughTheInbandService(SdRxFrame(0x21, 13 + 5, "hello", "0000*000"));
  tk::RunFor(2);
  const std::string written(scp_tap::Taps()->written.begin(), scp_tap::Taps()->written.end());
  EXPECT_EQ(written, "s05hello14") << "the frame with its checksum (the line end is written apart)";
  EXPECT_EQ(cp_DataQueueHigh()->fill, 0) << "released once delivered";
  EXPECT_TRUE(scp_tap::Taps()->lines.empty() || scp_tap::Taps()->lines.back() != "shello") << "no second, direct path";
  ShortDataReplyView reply{};
  OnPers([&] { reply = call_ShortDataReplyView(); });
  EXPECT_EQ(reply.value, 33) << "the frame's value";
  EXPECT_EQ(reply.state, uint32_t{REPLY_WAITING}) << "its reply requested";
  EXPECT_EQ(cp_ChannelServiceBridgeGet().rx_indications, 1u);
}

// The reply held for 0x10908 x 100 ms goes on the air as a short data
// request of its own: back to the received frame's address, its value as a
// one-byte status-form payload; the frame in the buffer is given up when the
// data path's hold is cleared.
TEST_F(ShortDataTest, ReceivedFrameIsAnsweredToItsSender) {
  Start({{{0x10920, 0}, 1}, {{0x10908, 0}, 3}, {{0x03607, 0}, 0x1111}});
  OnPers([] {
    call_ActivityStackTestReset();
    call_SessionTestForceReselect(true, 0);  // the reply's channel is the one in use
  });
  scp_TestSessionOpen();
  SdDeliverThroughTheInbandService(SdRxFrame(0x21, 13 + 5, "hello", "0000*000"), 0);
  tk::RunFor(290);
  EXPECT_TRUE(SdTransmitted().empty()) << "held for 300 ms";
  tk::RunFor(30);
  ASSERT_EQ(SdTransmitted().size(), 1u);
  // 's' and the status form's type, length 1 + 13, repeat 1 and "0000*000",
  // then the value 0x21.
  EXPECT_EQ(SdTransmitted()[0].words, (Words{0x7300, 0x0E00, 0x0130, 0x3030, 0x302A, 0x3030, 0x3021}));
  EXPECT_EQ(SdTransmitted()[0].d.confirm, 0) << "a status form asks for no confirmation";
  ShortDataReplyView reply{};
  OnPers([&] { reply = call_ShortDataReplyView(); });
  EXPECT_EQ(reply.state, uint32_t{REPLY_SENT});
  EXPECT_EQ(msg_ShortDataFrameInBuffer(), 1);
  OnPers([] { msg_DataPathHoldClear(); });
  EXPECT_EQ(msg_ShortDataFrameInBuffer(), 0);
  OnPers([] { call_SessionTestForceReselect(false, 0); });
}

// A 2-byte frame acknowledges the sent packet only while the bridge waits
// for its confirmation, and only with the sent frame's first word (frame
// type 0x44: 0x7344); with nothing sent no word acknowledges (the frame
// goes to the packet parse, nothing reported).
TEST_F(ShortDataTest, AcknowledgementOnlyWhileWaiting) {
  Start({{{0x03607, 0}, 0x1111}});
  scp_tap::Taps()->reports.clear();
  SdDeliverThroughTheInbandService({0x73, 0x44});
  EXPECT_TRUE(scp_tap::Taps()->reports.empty()) << "nothing sent: no acknowledgement";
  Prepared(4, &kSdAll, 1);
  OnPers([] { msg_ShortDataTxTransmitted(); });
  ASSERT_EQ(msg_ShortDataView().state, SD_SESSION_WAITING);
  SdCalls().clear();
  SdDeliverThroughTheInbandService({0x73, 0x45});
  EXPECT_TRUE(scp_tap::Taps()->reports.empty()) << "another word";
  EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_WAITING);
  SdDeliverThroughTheInbandService({0x73, 0x44});
  EXPECT_EQ(scp_tap::Taps()->reports, (Names{"scp_SendEventReport(29,0,0)"}));
  EXPECT_EQ(SdCalls(), (Names{"finished 1"}));
  EXPECT_EQ(msg_ShortDataView().state, SD_SESSION_IDLE);
}

// The modem's preamble block is the own address text, zero-filled.
TEST_F(ShortDataTest, PreambleIsTheOwnAddress) {
  for (const char* text : {"12345678", "1234"}) {
    SCOPED_TRACE(text);
    std::vector<uint8_t> block;
    OnPers([&] {
      msg_DataPathTestOwnAddressSet(text);
      const uint8_t* b = msg_PreambleBlock();
      block.assign(b, b + MSG_PREAMBLE_BYTES);
    });
    std::vector<uint8_t> want(MSG_PREAMBLE_BYTES, 0);
    std::memcpy(want.data(), text, std::strlen(text));
    EXPECT_EQ(block, want);
  }
}

}  // namespace
