// Status messages in a booted radio: capabilities per channel kind, the send
// requests with their answers and the 0x1435 request on the PERS task, the
// outcome machine driven by the call services' messages (the queued record
// that 0x1C0F and 0x1C48 now finish, 0x1C48 with 0 as sent), the persisted record across a restart,
// and the received store with its image, ids, roll and details.
#include <gtest/gtest.h>

#include "device_api/resources/status_received.h"
#include "device_api/resources/status_send.h"
#include "core/node_id.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"
#include "tests/device_api/messaging_fixture.h"

namespace status_messages_test {

using namespace msgtest;

constexpr char kStatusCaps[] = "status-msg/v0";
constexpr char kStatusSend[] = "status-msg/v0/messages/send";
constexpr char kStatusReceived[] = "status-msg/v0/messages/received";
constexpr char kStatusLatest[] = "status-msg/v0/messages/received/latest";

std::string StatusRequest(const std::string& destination, uint32_t status) {
  return PbStr(1, destination) + PbNum(2, status);
}

class StatusMessagesTest : public msgtest::MessagingTest {
 protected:
  // Channel 1's network has status messages on in the factory rows; these
  // tests need one P25 channel with them off, so its network turns them off.
  void SetUp() override {
    msgtest::MessagingTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    Codeplug({{{kStatusEnableField, 1}, 0}});
  }
  static constexpr uint32_t kStatusEnableField = 0x11547;
  static uint32_t State() {
    StatusRecord r;
    RunOnTask(TASK_PERS, [&r] { r = api_StatusSendView(); });
    return r.state;
  }
  // A POST of p25-unit:1234 status 5 that was accepted: its id.
  static uint32_t Send(const std::string& destination = "p25-unit:1234", uint32_t status = 5) {
    const Answer a = Post(kStatusSend, StatusRequest(destination, status));
    EXPECT_EQ(a.code, API_CODE_CREATED) << a.payload;
    return static_cast<uint32_t>(std::stoul(a.location.substr(a.location.find("id=") + 3)));
  }
  static void Received(uint8_t status, const std::string& sender, const std::string& destination,
                       uint32_t call_type, uint16_t channel, uint16_t sender_length = 0xFFFF) {
    Inject(API_MSG_STATUS_RECEIVED, 56, {{48, call_type}}, {{13, sender}, {30, destination}}, 1,
           {{28, sender_length == 0xFFFF ? static_cast<uint16_t>(sender.size()) : sender_length}, {52, channel}},
           {{12, status}});
  }
};

TEST_F(StatusMessagesTest, CapabilitiesByChannel) {
  struct Case {
    uint16_t channel;
    const char* path;
    uint32_t code;
    std::string payload;
  };
  const Case cases[] = {
      {msgtest::kP25, kStatusCaps, 69, PbStr(1, "p25-unit") + PbStr(1, "p25-group")},
      {msgtest::kP25, "status-msg/v0?scheme=p25", 69, PbNum(1, 1) + PbNum(2, 239)},
      {msgtest::kP25, "status-msg/v0?scheme=p25-group-and-more", 69, PbNum(1, 1) + PbNum(2, 239)},
      {msgtest::kP25, "status-msg/v0?scheme=xyz", 69, ""},
      {msgtest::kP25Off, kStatusCaps, 69, ""},
      {msgtest::kP25Off, "status-msg/v0?scheme=p25", 69, ""},
      {msgtest::kNoScheme, kStatusCaps, 69, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.path);
    Select(c.channel);
    const Answer a = Get(c.path);
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.payload, c.payload);
  }
}

TEST_F(StatusMessagesTest, SendRequests) {
  struct Case {
    uint16_t channel;
    std::string payload;
  };
  // Each refused with 4.00 and nothing sent.
  const Case refused[] = {
      {msgtest::kP25, ""},
      {msgtest::kP25, "\xFF"},
      {msgtest::kP25, PbStr(1, "p25-unit:1")},  // no status
      {msgtest::kP25Off, StatusRequest("p25-unit:1234", 5)},
      {msgtest::kP25, StatusRequest("p25-unit:1234", 0)},
      {msgtest::kP25, StatusRequest("p25-unit:1234", 240)},
      {msgtest::kP25, StatusRequest("p25-unit12", 5)},
      {msgtest::kP25, StatusRequest("dmr-unit:5", 5)},
      {msgtest::kP25, StatusRequest("p25-unit:12a", 5)},
      {msgtest::kP25, StatusRequest("P25-unit:12", 5)},
      {msgtest::kP25, PbStr(1, "p25-unit:" + std::string(22, '1')) + PbNum(2, 5)},  // 31 characters
      {msgtest::kP25, PbStr(1, "p25-unit:\x80") + PbNum(2, 5)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.payload));
    Select(c.channel);
    const Answer a = Post(kStatusSend, c.payload);
    EXPECT_EQ(a.code, 128u);
    EXPECT_TRUE(Says(a, "Request info for sending prep error")) << a.payload;
  }
  EXPECT_TRUE(msgtest::Sent().empty());
  Select(msgtest::kP25);
  EXPECT_TRUE(Says(Get("status-msg/v0/messages/send"), "ID message not supplied"));
  EXPECT_TRUE(Says(Get("status-msg/v0/messages/send?id=0"), "ID mismatch with the current/last request"));

  const Answer a = Post(kStatusSend, StatusRequest("p25-unit:1234", 5));
  EXPECT_EQ(a.code, 65u);
  EXPECT_EQ(a.payload, "");
  EXPECT_EQ(a.location, "status-msg/v0/messages/send?id=1");
  // 0x1435: node, port 6, type 8, channel 2, number 1234, no group, status 5, 0.
  ASSERT_EQ(msgtest::Sent().size(), 1u);
  EXPECT_EQ(msgtest::Sent()[0].first, 0x1435);
  const Bytes& m = msgtest::Sent()[0].second;
  ASSERT_EQ(m.size(), 32u);
  EXPECT_EQ(Bytes(m.begin() + 9, m.end()),
            coapt::Hex("06 0000 00000008 0002 0000 000004D2 00 00 0005 0000 0000"));
  EXPECT_EQ(m[8], sys_LocalNodeId());

  const Answer busy = Post(kStatusSend, StatusRequest("p25-unit:1234", 6));
  EXPECT_EQ(busy.code, 163u);
  EXPECT_TRUE(Says(busy, "Current message is queued/sending"));

  const msgtest::Pb d = Parse(Get("status-msg/v0/messages/send?id=1").payload);
  EXPECT_EQ(d.Num(1), 3u);
  EXPECT_EQ(d.Num(2), 5u);
  EXPECT_EQ(d.Str(3), PbNum(1, 1) + PbStr(2, "1234") + PbStr(3, "p25-unit:1234"));
  EXPECT_EQ(d.Str(4), PbNum(1, 1) + PbStr(2, "self") + PbStr(3, "p25-unit:self"));
  EXPECT_TRUE(Says(Get("status-msg/v0/messages/send?id=2"), "ID mismatch with the current/last request"));
}

TEST_F(StatusMessagesTest, StatusZeroOnServiceScheme4) {
  Codeplug({{{0x11527, 0}, 6}, {{0x11547, 0}, 1}});  // network 0: sub-type 6, status messages on
  Select(msgtest::kNoScheme);
  const msgtest::Pb caps = Parse(Get(kStatusCaps).payload);
  EXPECT_EQ(caps.All(1), (std::vector<std::string>{"dmr-unit", "dmr-group"}));
  EXPECT_EQ(Get("status-msg/v0?scheme=dmr").payload, PbNum(1, 0) + PbNum(2, 99));
  EXPECT_EQ(Post(kStatusSend, StatusRequest("dmr-unit:5", 100)).code, 128u);
  EXPECT_EQ(Send("dmr-unit:5", 0), 1u);
}

TEST_F(StatusMessagesTest, GroupSendShowsOwnUnitScheme) {
  Send("p25-group:100", 7);
  const Bytes& m = msgtest::Sent().at(0).second;
  EXPECT_EQ(m[24], 1);  // group flag
  const msgtest::Pb d = Parse(Get("status-msg/v0/messages/send?id=1").payload);
  EXPECT_EQ(d.Str(3), PbNum(1, 2) + PbStr(2, "100") + PbStr(3, "p25-group:100"));
  EXPECT_EQ(d.Str(4), PbNum(1, 1) + PbStr(2, "self") + PbStr(3, "p25-unit:self"));
}

// input x state -> state; each row starts from a fresh accepted POST.
TEST_F(StatusMessagesTest, OutcomeMachine) {
  struct Step {
    uint16_t id;
    std::map<uint32_t, uint32_t> be32;
    uint8_t port;
    uint32_t state_after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  auto frame = [](uint32_t type, uint8_t port, uint32_t s) { return Step{API_MSG_CALL_FRAME, {{32, type}}, port, s}; };
  auto result = [](uint32_t ref_word, uint32_t r, uint32_t s) {
    return Step{API_MSG_REQUEST_RESULT, {{12, ref_word}, {16, r}}, 6, s};
  };
  auto ind = [](uint32_t kind, uint32_t code, uint32_t s) { return Step{API_MSG_INDICATION, {{12, kind}, {16, code}}, 6, s}; };
  auto unit = [](uint32_t kind, uint32_t r, uint32_t s) {
    return Step{API_MSG_MESSAGE_REPORT, {{12, kind}, {20, r}}, 6, s};
  };
  // The reference is the id modulo 255 in the top byte of the word at 12.
  const Case cases[] = {
      {"frame type 8", {frame(8, 6, 1)}},
      {"frame other port", {frame(8, 7, 3)}},
      {"frame other type", {frame(5, 6, 3)}},
      {"result 11 ref", {result(1u << 24, 11, 1), result(0, 20, 2)}},
      {"wrong ref ignored", {result(2u << 24, 11, 3), result(1u << 24, 30, 4)}},
      {"sending other result", {frame(8, 6, 1), result(0, 30, 4)}},
      {"indication sent", {frame(8, 6, 1), ind(1, 8, 2)}},
      {"indication 29", {frame(8, 6, 1), ind(1, 29, 2)}},
      // Indications act only while the message is on its way.
      {"queued indication sent ignored", {ind(1, 8, 3), frame(8, 6, 1), ind(1, 8, 2)}},
      {"queued indication failed ignored", {ind(1, 26, 3), frame(8, 6, 1), ind(1, 26, 4)}},
      {"queued kind 7 ignored", {ind(7, 0, 3), frame(8, 6, 1), ind(7, 0, 4)}},
      {"queued other code", {ind(1, 3, 3)}},
      {"sending other code", {frame(8, 6, 1), ind(1, 3, 1), ind(3, 0, 1)}},
      {"unit result 4", {unit(0, 4, 4)}},
      // The reply alone ends the record (off a trunked system no frame
      // comes first): 0 sent, else failed, queued or sending.
      {"unit result 0", {unit(0, 0, 2)}},
      {"sending unit result 0", {frame(8, 6, 1), unit(0, 0, 2)}},
      {"sending unit result 1", {frame(8, 6, 1), unit(0, 1, 4)}},
      {"text report", {unit(1, 4, 3)}},
      {"port 7 ignored", {Step{API_MSG_INDICATION, {{12, 1}, {16, 8}}, 7, 3}}},
  };
  uint32_t expected_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (State() == MSG_STATE_QUEUED) Inject(API_MSG_CALL_FRAME, 636, {{32, 8}});
    if (State() == MSG_STATE_SENDING) Inject(API_MSG_INDICATION, 32, {{12, 7}});
    ASSERT_EQ(Send(), ++expected_id);
    for (const Step& s : c.steps) {
      std::map<uint32_t, uint32_t> be32 = s.be32;
      if (s.id == API_MSG_REQUEST_RESULT && (be32[12] >> 24) == 1) be32[12] = (expected_id % 255) << 24;
      if (s.id == API_MSG_REQUEST_RESULT && (be32[12] >> 24) == 2) be32[12] = ((expected_id + 1) % 255) << 24;
      Inject(s.id, s.id == API_MSG_CALL_FRAME ? 636 : s.id == API_MSG_MESSAGE_REPORT ? 116 : 32, be32, {}, s.port);
      EXPECT_EQ(State(), s.state_after);
    }
  }
}

TEST_F(StatusMessagesTest, ReferenceWrapsAt255) {
  RunOnTask(TASK_PERS, [] {
    // The record as a restart finds it after 255 sends.
    StatusRecord r = {};
    r.id = 255;
    r.state = MSG_STATE_SENT;
    r.scheme = API_STATUS_P25_UNIT;
    uint8_t image[API_STATUS_RECORD_BYTES];
    api_StatusRecordEncode(&r, image);
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(API_NV_STATUS_SENT, image, sizeof image);
    nv_EndUpdate(nullptr);
  });
  Restart();
  ASSERT_EQ(Send(), 256u);
  Inject(API_MSG_REQUEST_RESULT, 20, {{12, 0u << 24}, {16, 11}});
  EXPECT_EQ(State(), MSG_STATE_QUEUED);
  Inject(API_MSG_REQUEST_RESULT, 20, {{12, 1u << 24}, {16, 11}});
  EXPECT_EQ(State(), MSG_STATE_SENDING);
}

TEST_F(StatusMessagesTest, SentRecordPersistsAndRestores) {
  Send();
  uint8_t image[API_STATUS_RECORD_BYTES];
  RunOnTask(TASK_PERS, [&image] { nv_Read(API_NV_STATUS_SENT, image, sizeof image); });
  EXPECT_EQ(Bytes(image, image + 40), Bytes(40, 0));  // queued: not written
  Inject(API_MSG_CALL_FRAME, 636, {{32, 8}});
  RunOnTask(TASK_PERS, [&image] { nv_Read(API_NV_STATUS_SENT, image, sizeof image); });
  EXPECT_EQ(Bytes(image, image + 40), Bytes(40, 0));  // sending: not written
  Inject(API_MSG_INDICATION, 32, {{12, 1}, {16, 8}});
  RunOnTask(TASK_PERS, [&image] { nv_Read(API_NV_STATUS_SENT, image, sizeof image); });
  // id 1, state 2, "1234", type 0, own unit id, status 5, channel 2, scheme 0.
  StatusRecord r;
  RunOnTask(TASK_PERS, [&r] { r = api_StatusSendView(); });
  char hex[96];
  snprintf(hex, sizeof hex, "00000001 00000002 31323334 %024d 00000000 %08X 05 00 0002 00000000", 0,
           static_cast<unsigned>(r.number));
  const Bytes golden = coapt::Hex(hex);
  EXPECT_EQ(Bytes(image, image + 40), golden);
  Restart();
  const msgtest::Pb d = Parse(Get("status-msg/v0/messages/send?id=1").payload);
  EXPECT_EQ(d.Num(1), 2u);
  EXPECT_EQ(Send("p25-unit:9", 9), 2u);
}

TEST_F(StatusMessagesTest, ReceivedStore) {
  EXPECT_EQ(Get(kStatusReceived).code, 69u);
  EXPECT_EQ(Get(kStatusReceived).payload, "");
  const Answer empty_latest = Get(kStatusLatest);
  EXPECT_EQ(empty_latest.code, 69u);
  EXPECT_EQ(empty_latest.payload, "");
  uint32_t counters[2];
  auto count = [&counters] {
    RunOnTask(TASK_PERS, [&counters] {
      for (int i = 0; i < 2; ++i) {
        CoapOption* options = nullptr;
        ASSERT_EQ(coap_AddPathOptions(&options, i == 0 ? kStatusReceived : kStatusLatest), COAP_OK);
        counters[i] = coap_FindResource(nullptr, options)->notification_counter;
        coap_FreeOptions(&options);
      }
    });
  };
  count();
  const uint32_t before[2] = {counters[0], counters[1]};
  for (uint32_t i = 0; i < 11; ++i) Received(static_cast<uint8_t>(i + 1), "2001", "100", 2, msgtest::kP25);
  count();
  EXPECT_EQ(counters[0], before[0] + 11);  // each message tells the observers of both
  EXPECT_EQ(counters[1], before[1] + 11);
  EXPECT_EQ(Ids(Get(kStatusReceived)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Ids(Get(kStatusLatest)), (std::vector<uint32_t>{10}));
  const Answer gone = Get("status-msg/v0/messages/received?id=0");
  EXPECT_EQ(gone.code, 132u);
  EXPECT_TRUE(Says(gone, "Message not found"));
  const msgtest::Pb d = Parse(Get("status-msg/v0/messages/received?id=7").payload);
  EXPECT_EQ(d.Num(1), 5u);
  EXPECT_EQ(d.Num(2), 8u);
  EXPECT_EQ(d.Str(3), PbNum(1, 2) + PbStr(2, "100") + PbStr(3, "p25-group:100"));
  EXPECT_EQ(d.Str(4), PbNum(1, 1) + PbStr(2, "2001") + PbStr(3, "p25-unit:2001"));

  // NV 23: count 10, the records in store order (the first now id 1).
  uint8_t image[API_STATUS_IMAGE_BYTES];
  RunOnTask(TASK_PERS, [&image] { nv_Read(API_NV_STATUS_RECEIVED, image, sizeof image); });
  EXPECT_EQ(Bytes(image, image + 4), coapt::Hex("0A000000"));
  const Bytes first = coapt::Hex("00000001 00000005 313030 000000000000000000000000 00 00000002 000007D1 02 00 0002 00000001");
  EXPECT_EQ(Bytes(image + 4, image + 44), first);

  // A restart keeps ids; the next continues them.
  Restart();
  EXPECT_EQ(Ids(Get(kStatusLatest)), (std::vector<uint32_t>{10}));
  Received(1, "5", "", 1, msgtest::kP25);
  EXPECT_EQ(Ids(Get(kStatusReceived)), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(StatusMessagesTest, ReceivedParties) {
  struct Case {
    std::string sender, destination;
    uint16_t sender_length, channel;
    uint32_t call_type;
    std::string to, from;
  };
  const Case cases[] = {
      {"", "", 0, CFG_NO_CHANNEL, 1, PbNum(1, 1) + PbStr(2, "self"), PbNum(1, 1) + PbStr(2, "Out of fleet")},
      {"12345678901", "7", 11, msgtest::kP25, 1, PbNum(1, 1) + PbStr(2, "7") + PbStr(3, "p25-unit:7"),
       PbNum(1, 1) + PbStr(2, "0") + PbStr(3, "p25-unit:0")},
      // A length beyond the 15-byte field reads the field only: 0.
      {"123", "7", 0x00FF, msgtest::kP25, 1, PbNum(1, 1) + PbStr(2, "7") + PbStr(3, "p25-unit:7"),
       PbNum(1, 1) + PbStr(2, "0") + PbStr(3, "p25-unit:0")},
      // The low byte of the length counts.
      {"123", "7", 0x0103, msgtest::kP25, 1, PbNum(1, 1) + PbStr(2, "7") + PbStr(3, "p25-unit:7"),
       PbNum(1, 1) + PbStr(2, "123") + PbStr(3, "p25-unit:123")},
      // An unterminated destination stops at 14 characters.
      {"1", "123456789012345", 1, msgtest::kP25, 2,
       PbNum(1, 2) + PbStr(2, "12345678901234") + PbStr(3, "p25-group:12345678901234"),
       PbNum(1, 1) + PbStr(2, "1") + PbStr(3, "p25-unit:1")},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender + "/" + c.destination);
    Received(3, c.sender, c.destination, c.call_type, c.channel, c.sender_length);
    const msgtest::Pb d = Parse(Get("status-msg/v0/messages/received?id=" + std::to_string(id++)).payload);
    EXPECT_EQ(d.Str(3), c.to);
    EXPECT_EQ(d.Str(4), c.from);
  }
}

TEST_F(StatusMessagesTest, CorruptImageCountLoadsTen) {
  RunOnTask(TASK_PERS, [] {
    uint8_t image[API_STATUS_IMAGE_BYTES] = {200};
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(API_NV_STATUS_RECEIVED, image, sizeof image);
    nv_EndUpdate(nullptr);
  });
  tk::ClearLogs();
  Restart();
  EXPECT_EQ(Ids(Get(kStatusReceived)).size(), 10u);
  EXPECT_TRUE(tk::Logged(API_LOG_STATUS_IMAGE_COUNT));
}

}  // namespace status_messages_test
