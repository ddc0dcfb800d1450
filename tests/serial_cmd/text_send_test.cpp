// The text message send request: the request record, the paths by channel,
// the outcomes as request result messages 0x1C48 with their details, and
// the PERS request record 0x2828 through the request dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/activity_stack.h"
#include "calls/data_service_standins.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "storage/codeplug_writer.h"
#include "serial_cmd/text_send.h"
#include "tests/serial_cmd/scp_fixture.h"
#include "trunking/text_service.h"

namespace {

// Channel 0's network gets sub-type 2 (a data channel) and data mode 1 (the
// data service); channel 1 is the factory's trunked one.
class ScpTextSendTest : public ScpTest {
 protected:
  void SetUp() override {
    Start({{{0x11527, 0}, 2}, {{0x11554, 0}, 1}});
    msg_DataRequestFakeReset();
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
  static void Request(uint16_t channel, const std::string& text, uint32_t dest_id, const char* dest_text) {
    OnPers([&] { scp_TextRequestStart(channel, 7, 9, text.c_str(), dest_id, dest_text, 1, nullptr); });
    tk::RunFor(100);
  }
  // The (kind, detail) of each 0x1C48 heard.
  static std::vector<std::pair<uint32_t, uint32_t>> Results() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Bytes& b : Heard(SCP_MSG_REQUEST_RESULT)) {
      out.push_back({sys_GetBe32(b.data() + 8), sys_GetBe32(b.data() + 12)});
    }
    return out;
  }
};

}  // namespace

TEST_F(ScpTextSendTest, DataPathRequest) {
  Request(0, std::string(170, 'x'), 0, "ABCDEFGH");
  const MsgDataRequest* r = msg_DataRequestLast();
  ASSERT_NE(msg_DataRequestLastOps(), nullptr) << "the activity started";
  EXPECT_EQ(r->length, SCP_TEXT_MAX) << "cut to 160";
  EXPECT_EQ(std::string(r->data), std::string(160, 'x'));
  EXPECT_EQ(r->kind, 3u);
  EXPECT_EQ(r->type, 68u);
  EXPECT_EQ(r->flag, 1);
  EXPECT_STREQ(r->destination, "ABCDEFGH") << "destination id 0 uses the text";
  // Sent: the activity closes and the next request starts.
  OnPers([] { msg_DataRequestLastOps()->done(msg_DataRequestLast()); });
  Request(0, "hi", 1234, "ABCDEFGH");
  EXPECT_STREQ(msg_DataRequestLast()->destination, "00001234");
}

// Each outcome of the send operations and its (kind, detail); golden bytes
// of the first.
TEST_F(ScpTextSendTest, OutcomesAndDetails) {
  Request(0, "hi", 1234, "");
  const MsgDataOps* ops = msg_DataRequestLastOps();
  ASSERT_NE(ops, nullptr);
  scp_test::HeardAll().clear();
  OnPers([ops] {
    ops->done(ops);
    for (uint32_t code : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 1u, 99u, 0u}) ops->failure(code);
    ops->abort(nullptr);
    ops->abort(ops);
  });
  EXPECT_EQ(Results(), (std::vector<std::pair<uint32_t, uint32_t>>{
                           {4, 0}, {5, 5}, {5, 6}, {5, 6}, {5, 7}, {5, 8}, {5, 10}, {5, 2}, {5, 9}, {5, 9}, {3, 0}}));
  EXPECT_TRUE(tk::Logged(SCP_LOG_TEXT_FAILURE_ZERO));
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  Bytes golden(SCP_REQUEST_RESULT_BYTES - 8, 0);
  golden[0] = 7;
  golden[1] = 9;
  golden[2] = node;
  golden[3] = port;
  golden[7] = 1;
  golden[11] = 4;
  EXPECT_EQ(Heard(SCP_MSG_REQUEST_RESULT)[0], golden);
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
  const MsgDataRequest* r = msg_DataRequestLast();
  ASSERT_NE(msg_DataRequestLastOps(), nullptr);
  EXPECT_EQ(std::string(r->data), text);
  EXPECT_STREQ(r->destination, "00000042");
  EXPECT_EQ(r->flag, 1);
  const MsgDataOps* ops = msg_DataRequestLastOps();
  OnPers([ops] { ops->failure(5); });
  const auto heard = Heard(SCP_MSG_REQUEST_RESULT);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back()[0], 5);
  EXPECT_EQ(heard.back()[1], 6);
  EXPECT_EQ(sys_GetBe32(heard.back().data() + 12), 7u);
}
