// The text message send request: the request record, the paths by channel,
// the outcomes as request result messages 0x1C48 with their details, and
// the PERS request record 0x2828 through the request dispatch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calls/activity_stack.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "storage/codeplug_writer.h"
#include "serial_cmd/text_send.h"
#include "tests/serial_cmd/scp_fixture.h"
#include "trunking/text_service.h"

namespace {

using FrameWords = std::vector<uint16_t>;

// What the short data bridge hands its transmit function: the frame words in
// the data modem buffer and the call-backs that report the transmission.
struct TextFrame {
  FrameWords words;
  const ShortDataTxOps* ops;
};
std::vector<TextFrame>& TextFrames() {
  static std::vector<TextFrame> v;
  return v;
}
void TextTransmit(const ShortDataTxOps* ops, const ShortDataTxDescriptor* d, uint32_t, uint32_t, uint32_t) {
  const uint32_t bytes = (d->flags >> 1 & 0xFF) + 1;
  TextFrames().push_back({FrameWords(d->buffer, d->buffer + bytes / 2), ops});
}

// Channel 0's network gets sub-type 2 (a data channel) and data mode 1 (the
// data service); channel 1 is the factory's trunked one. The short data
// bridge is on (0x10907) and transmits through the recorder.
class ScpTextSendTest : public ScpTest {
 protected:
  void SetUp() override { Boot({}); }
  void Boot(scp_test::Rows rows) {
    rows[{0x11527, 0}] = 2;
    rows[{0x11554, 0}] = 1;
    rows[{0x10907, 0}] = 1;
    Start(rows);
    TextFrames().clear();
    OnPers([] { msg_ShortDataTransmitterSet(TextTransmit); });
  }
  // The data mode of channel 0's network: the channel's data kind.
  static void DataMode(uint32_t mode) {
    static uint32_t m;
    m = mode;
    RunOnTask(TASK_PERS, [] {
      DbWriter* w = nullptr;
      ASSERT_EQ(db_BeginWrite(1, &w, 0), 0u);
      db_WriteField(w, 0x11554, 0, 0, 8, m);
      ASSERT_EQ(db_WaitWrite(w), 0u);
      ASSERT_EQ(db_EndWrite(&w, nullptr, nullptr), 0u);
    });
  }
  static void Request(uint16_t channel, const std::string& text, uint32_t dest_id, const char* dest_text,
                      uint8_t flag = 0) {
    OnPers([&] { scp_TextRequestStart(channel, 7, 9, text.c_str(), dest_id, dest_text, flag, nullptr); });
    tk::RunFor(100);
  }
  // The transmit path's reports of the last frame: slot 2 the transmission
  // (the bridge's waiting flag), slots 1 and 3 the result flags.
  static void Report(uint32_t slot, uint32_t value) {
    ASSERT_FALSE(TextFrames().empty());
    const ShortDataTxOps* ops = TextFrames().back().ops;
    OnPers([ops, slot, value] { ops->slot[slot](value); });
  }
  // The (kind, detail) of each 0x1C48 heard.
  static std::vector<std::pair<uint32_t, uint32_t>> Results() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Bytes& b : Heard(SCP_MSG_REQUEST_RESULT)) {
      out.push_back({sys_GetBe32(b.data() + 8), sys_GetBe32(b.data() + 12)});
    }
    return out;
  }
  static uint32_t TopType() {
    uint32_t type = 0;
    RunOnTask(TASK_PERS, [&type] { type = call_GetTopActivityType(); });
    return type;
  }
};

using Outcomes = std::vector<std::pair<uint32_t, uint32_t>>;

}  // namespace

// The text goes out as a short data frame of type 68 to the destination; an
// unconfirmed transmission ends the request with (3, 0) once, whatever the
// path reports after it, and the activity closes.
TEST_F(ScpTextSendTest, DataPathFrame) {
  Request(0, "hi", 0, "ABCDEFGH", 1);
  ASSERT_EQ(TextFrames().size(), 1u) << "the bridge took the text";
  // 's' and type 68; length 2 + 13; repeat 25 (time word 500 / 20) and the
  // destination text; the payload.
  EXPECT_EQ(TextFrames()[0].words, (FrameWords{0x7344, 0x0F00, 0x1941, 0x4243, 0x4445, 0x4647, 0x4868, 0x6900}));
  EXPECT_EQ(TopType(), SCP_TEXT_ACTIVITY_TYPE) << "the request waits for the transmission";
  Report(2, 0);
  Report(1, 0);
  EXPECT_EQ(Results(), (Outcomes{{3, 0}}));
  EXPECT_NE(TopType(), SCP_TEXT_ACTIVITY_TYPE);
  // A destination id: eight decimal digits.
  Request(0, "hi", 1234, "ABCDEFGH");
  ASSERT_EQ(TextFrames().size(), 2u);
  EXPECT_EQ(FrameWords(TextFrames()[1].words.begin() + 2, TextFrames()[1].words.begin() + 7),
            (FrameWords{0x1930, 0x3030, 0x3031, 0x3233, 0x3468}));
}

// With the data path's confirm byte set the request waits for the far end:
// its confirmation answers (4, 0); a request queued meanwhile keeps 160 of
// its 170 characters, which one frame cannot carry: (5, 9), nothing sent.
TEST_F(ScpTextSendTest, ConfirmedSendAndLongText) {
  TearDown();
  Boot({{{0x10921, 0}, 1}});
  Request(0, "hi", 1234, "");
  ASSERT_EQ(TextFrames().size(), 1u);
  Report(2, 1);
  EXPECT_TRUE(Results().empty()) << "transmitted, waiting for the confirmation";
  Request(0, std::string(170, 'x'), 1234, "");
  const ScpTextRequest* queued = nullptr;
  RunOnTask(TASK_PERS, [&queued] { queued = static_cast<const ScpTextRequest*>(call_GetQueuedActivityUser()); });
  ASSERT_NE(queued, nullptr) << "queued behind the waiting request";
  EXPECT_EQ(std::string(queued->text), std::string(SCP_TEXT_MAX, 'x')) << "cut to 160";
  OnPers([] { msg_AckReceived(); });
  tk::RunFor(100);
  EXPECT_EQ(Results(), (Outcomes{{4, 0}, {5, 9}}));
  EXPECT_EQ(TextFrames().size(), 1u);
}

// Each way the data path ends a request and its (kind, detail); golden
// bytes of one.
TEST_F(ScpTextSendTest, DataPathOutcomes) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::pair<uint32_t, uint32_t> result;
  };
  const std::vector<Case> cases = {
      {"failed transmission", [] { Report(1, SD_TX_FAILED); }, {5, 8}},
      {"no answer", [] { Report(3, SD_TX_NO_ANSWER); }, {5, 10}},
      {"result without transmission", [] { Report(1, 0); }, {5, 7}},
      {"no transmit function", [] {}, {5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scp_test::HeardAll().clear();
    if (std::string(c.what) == "no transmit function") OnPers([] { msg_ShortDataTransmitterSet(nullptr); });
    Request(0, "hi", 1234, "");
    c.run();
    EXPECT_EQ(Results(), (Outcomes{c.result}));
    EXPECT_NE(TopType(), SCP_TEXT_ACTIVITY_TYPE) << "the activity closed";
  }
  // The bridge off: not ready.
  scp_test::HeardAll().clear();
  OnPers([] { msg_DataPathModeApply(0); });
  Request(0, "hi", 1234, "");
  EXPECT_EQ(Results(), (Outcomes{{5, 5}}));
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  Bytes golden(SCP_REQUEST_RESULT_BYTES - 8, 0);
  golden[0] = 7;
  golden[1] = 9;
  golden[2] = node;
  golden[3] = port;
  golden[7] = 1;
  golden[11] = 5;
  golden[15] = 5;
  EXPECT_EQ(Heard(SCP_MSG_REQUEST_RESULT)[0], golden);
}

// A confirmation that does not come: the bridge's wait ends it with (5, 1).
TEST_F(ScpTextSendTest, ConfirmationTimeout) {
  TearDown();
  Boot({{{0x10921, 0}, 1}});
  Request(0, "hi", 1234, "");
  Report(2, 1);
  tk::RunFor(2200);  // the bridge's wait: 2000 ms and the repeat count
  EXPECT_EQ(Results(), (Outcomes{{5, 1}}));
}

TEST_F(ScpTextSendTest, ChannelKinds) {
  DataMode(0);
  Request(0, "hi", 1, "");
  EXPECT_EQ(Results(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 2}})) << "data kind 0";
  scp_test::HeardAll().clear();
  DataMode(2);
  Request(0, "hi", 1, "");
  EXPECT_EQ(Results().front(), (std::pair<uint32_t, uint32_t>{5, 2})) << "data kind 2: failure 8";
  scp_test::HeardAll().clear();
  DataMode(3);
  Request(0, "hi", 1, "");
  EXPECT_TRUE(Results().empty()) << "a kind above 2 gets no result";
  scp_test::HeardAll().clear();
  Request(1, "hi", 1, "");
  EXPECT_EQ(trk_TextServiceView().hasCallbacks + Results().size(), 1u)
      << "the trunked channel's text goes to the short message service (or fails there at once)";
}

// The 0x2828 record with byte 14 clear through the PERS request dispatch.
TEST_F(ScpTextSendTest, RequestRecordThroughDispatch) {
  Bytes body(SCP_TEXT_RECORD_MIN - 8 + 1, 0);
  body[0] = 5;     // requester node (byte 8)
  body[1] = 6;     // requester port
  body[5] = 0;     // channel 0 (u16 at 12)
  body[15] = 0x2A; // destination id 42 (u32 at 20)
  std::memcpy(&body[16], "DEST", 4);
  const std::string text = "position alert";
  std::memcpy(&body[25], text.data(), text.size());
  body[186] = 1;  // flag (194)
  PostToPers(0x2828, body);
  tk::RunFor(100);
  ASSERT_EQ(TextFrames().size(), 1u);
  const FrameWords& w = TextFrames()[0].words;
  // Destination "00000042", then "position alert".
  EXPECT_EQ(FrameWords(w.begin() + 2, w.begin() + 8), (FrameWords{0x1930, 0x3030, 0x3030, 0x3034, 0x3270, 0x6F73}));
  Report(1, SD_TX_FAILED);
  const auto heard = Heard(SCP_MSG_REQUEST_RESULT);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back()[0], 5);
  EXPECT_EQ(heard.back()[1], 6);
  EXPECT_EQ(sys_GetBe32(heard.back().data() + 12), 8u);
}
