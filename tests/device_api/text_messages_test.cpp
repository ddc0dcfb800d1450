// Text messages in a booted radio: the module state from the radio's PERS
// messages, capabilities, send requests with the 0x1D54 and 0x1C3C messages
// they put on the PERS task, the outcome from reports and results (an
// aborted report fails the message), the image in NV record 0 across a
// restart, and the received store with its ids, roll, parties and id checks.
#include <gtest/gtest.h>

#include <vector>

#include "calls/arbiter/message_lists.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "device_api/resources/text_received.h"
#include "device_api/resources/text_send.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"
#include "tests/device_api/messaging_fixture.h"

namespace text_messages_test {

using namespace msgtest;

constexpr char kTextCaps[] = "text-msg/v0";
constexpr char kTextSend[] = "text-msg/v0/messages/send";
constexpr char kTextReceived[] = "text-msg/v0/messages/received";
constexpr char kTextLatest[] = "text-msg/v0/messages/received/latest";

std::string TextRequest(const std::string& destination, const std::string& text, const std::string& encoding = "ASCII") {
  return PbStr(1, destination) + PbStr(2, text) + PbStr(3, encoding);
}

class TextMessagesTest : public msgtest::MessagingTest {
 protected:
  static uint32_t State() {
    TextRecord r;
    RunOnTask(TASK_PERS, [&r] { r = api_TextSendView(); });
    return r.state;
  }
  // The radio's reports: maximum length, channel and mode, and a service list
  // whose first kind-1 pair names the family.
  static void Module(uint16_t max_length, uint16_t channel, uint32_t family, uint32_t mode = 0) {
    Inject(API_MSG_RADIO_INFO, 184, {}, {{29, "7001"}}, 1, {{24, max_length}});
    Inject(API_MSG_CHANNEL_STATUS, 32, {{16, mode}}, {}, 1, {{12, channel}});
    Inject(API_MSG_SERVICE_LIST, 104, {{16, 9}, {20, 2}, {24, family}, {28, 1}}, {}, 1, {}, {{12, 2}});
  }
  static uint32_t Send(const std::string& destination, const std::string& text = "hello") {
    const Answer a = Post(kTextSend, TextRequest(destination, text));
    EXPECT_EQ(a.code, API_CODE_CREATED) << a.payload;
    return static_cast<uint32_t>(std::stoul(a.location.substr(a.location.find("id=") + 3)));
  }
  // The stored messages' view report 0x1D5C (kind 0: just received) with
  // its text and sender text lengths (the text's own unless given).
  static void Received(const std::string& text, const std::string& sender, uint32_t call_type, uint16_t channel,
                       uint32_t kind = 0, int text_length = -1, int sender_length = -1) {
    const auto length = [](int given, const std::string& t) {
      return static_cast<uint16_t>(given >= 0 ? given : static_cast<int>(t.size()));
    };
    Inject(API_MSG_TEXT_RECEIVED, 388, {{12, kind}, {24, call_type}}, {{30, text}, {193, sender}}, 2,
           {{28, length(text_length, text)}, {382, channel}},
           {{192, static_cast<uint8_t>(length(sender_length, sender))}});
  }
  static std::string Party(uint32_t category, const std::string& alias, const std::string& uri) {
    return PbNum(1, category) + (alias.empty() ? "" : PbStr(2, alias)) + PbStr(3, uri);
  }
};

TEST_F(TextMessagesTest, CapabilitiesFollowTheRadio) {
  const Answer before = Get(kTextCaps);
  EXPECT_EQ(before.code, 69u);
  EXPECT_EQ(before.payload, "");
  EXPECT_EQ(Post(kTextSend, TextRequest("dmr-unit:1", "x")).code, 128u);
  Module(160, msgtest::kP25, 4);
  EXPECT_EQ(Parse(Get(kTextCaps).payload).All(1), (std::vector<std::string>{"dmr-unit", "dmr-group"}));
  EXPECT_EQ(Get("text-msg/v0?scheme=dmr").payload, PbStr(1, PbStr(1, "ASCII") + PbNum(2, 160)));
  const Answer unknown = Get("text-msg/v0?scheme=p25-unit");
  EXPECT_EQ(unknown.code, 132u);
  EXPECT_TRUE(Says(unknown, "unknown scheme"));
  // A longer length is taken as 160; mpt-1327 lists its one name.
  Module(500, msgtest::kP25, 5);
  EXPECT_EQ(Parse(Get(kTextCaps).payload).All(1), (std::vector<std::string>{"mpt-1327"}));
  EXPECT_EQ(Get("text-msg/v0?scheme=mpt").payload, PbStr(1, PbStr(1, "ASCII") + PbNum(2, 160)));
  // A count of 200 walks the 11 pairs the message holds, no further.
  Inject(API_MSG_SERVICE_LIST, 104, {}, {}, 1, {}, {{12, 200}});
  RunOnTask(TASK_PERS, [] { EXPECT_EQ(api_TextModuleView().family, 11u); });
  // Mode 1 takes the family from the channel's sub-type: 3 on P25 (texting off).
  Module(160, msgtest::kP25, 4, 1);
  EXPECT_EQ(Get(kTextCaps).payload, "");
  RunOnTask(TASK_PERS, [] {
    char own[16];
    snprintf(own, sizeof own, "%u", static_cast<unsigned>(cfg_GetChannelOwnUnitId(msgtest::kP25)));
    EXPECT_STREQ(api_TextModuleView().own_id, std::string(own).substr(0, 8).c_str());
  });
}

TEST_F(TextMessagesTest, SendRequests) {
  Module(160, msgtest::kP25, 4);
  EXPECT_EQ(Send("dmr-unit:1234"), 1u);
  ASSERT_EQ(msgtest::Sent().size(), 1u);
  ASSERT_EQ(msgtest::Sent()[0].first, API_MSG_TEXT_REQUEST);
  const Bytes& m = msgtest::Sent()[0].second;
  ASSERT_EQ(m.size(), 200u);
  // channel 2, kind 3, 1234, length 5, no destination text, "hello".
  EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 12), (Bytes{sys_LocalNodeId(), 6, sys_LocalNodeId(), 6}));
  EXPECT_EQ(Bytes(m.begin() + 12, m.begin() + 34), coapt::Hex("0002 0000 00000003 000004D2 0005 0000 68656C6C6F 00"));
  EXPECT_EQ(Bytes(m.begin() + 189, m.end()), Bytes(11, 0));
  const msgtest::Pb d = Parse(Get("text-msg/v0/messages/send?id=1").payload);
  EXPECT_EQ(d.Num(1), 1u);
  EXPECT_EQ(d.Str(2), "hello");
  EXPECT_EQ(d.Str(3), Party(1, "1234", "dmr-unit:1234"));
  EXPECT_EQ(d.Str(4), Party(1, "self", "dmr-unit:self"));
  const Answer busy = Post(kTextSend, TextRequest("dmr-unit:1", "x"));
  EXPECT_EQ(busy.code, 163u);
  EXPECT_TRUE(Says(busy, "Current message is sending"));
  Inject(API_MSG_MESSAGE_REPORT, 116, {{12, 1}, {16, 4}});

  struct Case {
    std::string payload;
    const char* text;
  };
  const Case refused[] = {
      {"", "Unable to set Text Message Request Info From Request"},
      {TextRequest("dmr-unit1234", "x"), "Unable to set Text Message Request Info From Request"},
      {TextRequest("dmr-unit:12a", "x"), "Unable to set Text Message Request Info From Request"},
      {TextRequest("analog-unit:A-1", "x"), "Unable to set Text Message Request Info From Request"},
      {TextRequest("DMR-unit:1", "x"), "Unable to set Text Message Request Info From Request"},
      {TextRequest("dmr-unit:123456789012345", "x"), "Unable to set Text Message Request Info From Request"},
      {TextRequest("dmr-unit:1", std::string(161, 'x')), "Unable to set Text Message Request Info From Request"},
      {TextRequest("dmr-unit:1", "x", "ASCII-ASCII"), "Unable to set Text Message Request Info From Request"},
      {TextRequest("p25-unit:5", "x"), "Dialling Uri scheme not handled"},
      {TextRequest("analog-all:", "x"), "Dialling Uri scheme not handled"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.payload));
    const Answer a = Post(kTextSend, c.payload);
    EXPECT_EQ(a.code, 128u);
    EXPECT_TRUE(Says(a, c.text)) << a.payload;
  }
  EXPECT_EQ(msgtest::Sent().size(), 1u);
  EXPECT_EQ(Parse(Get("text-msg/v0/messages/send?id=1").payload).Num(1), 2u);  // the previous one still answers

  msgtest::Sent().clear();
  EXPECT_EQ(Send("mpt-1327:201"), 2u);
  ASSERT_EQ(msgtest::Sent().size(), 1u);
  ASSERT_EQ(msgtest::Sent()[0].first, API_MSG_DIAL_REQUEST);
  const Bytes& dial = msgtest::Sent()[0].second;
  ASSERT_EQ(dial.size(), 172u);
  EXPECT_EQ(Bytes(dial.begin() + 12, dial.begin() + 43),
            msgtest::Cat(coapt::Hex("FFFF 0000 00000005 02 0C 0000000000000000 00"), coapt::Text("*2*hello*201")));
  Inject(API_MSG_REQUEST_RESULT, 20, {{16, 19}}, {}, 6, {}, {{12, 2}});  // reference: id 2
  EXPECT_EQ(State(), MSG_STATE_SENT);
  // The source of a dial-string message is the radio's own address text.
  EXPECT_EQ(Parse(Get("text-msg/v0/messages/send?id=2").payload).Str(4), Party(1, "self", "mpt-1327:self"));
}

TEST_F(TextMessagesTest, AnalogLengthsAndEmptyTexts) {
  Module(120, msgtest::kP25, 9);
  RunOnTask(TASK_PERS, [] {
    const TextModuleState s = api_TextModuleView();
    ASSERT_EQ(s.family, 9u);
    ASSERT_EQ(s.max_length, 120u);
  });
  msgtest::Sent().clear();
  EXPECT_EQ(Send("analog-unit:AB*12"), 1u);
  const Bytes& m = msgtest::Sent().at(0).second;
  EXPECT_EQ(Bytes(m.begin() + 16, m.begin() + 28), coapt::Hex("00000003 00000000 0005 0005"));
  EXPECT_EQ(Bytes(m.begin() + 189, m.begin() + 195), (Bytes{'A', 'B', '*', '1', '2', 0}));
  const msgtest::Pb d = Parse(Get("text-msg/v0/messages/send?id=1").payload);
  EXPECT_EQ(d.Str(3), Party(1, "AB*12", "analog-unit:0"));
  Inject(API_MSG_REQUEST_RESULT, 20, {{16, 30}}, {}, 6, {}, {{12, 1}});
  EXPECT_EQ(State(), MSG_STATE_FAILED);

  msgtest::Sent().clear();
  Send("analog-unit:7", std::string(150, 'y'));
  EXPECT_EQ(Parse(Get("text-msg/v0/messages/send?id=2").payload).Str(2), std::string(120, 'y'));
  EXPECT_EQ(msgtest::Sent().at(0).second[25], 120);
  Inject(API_MSG_REQUEST_RESULT, 20, {{16, 19}}, {}, 6, {}, {{12, 2}});

  Send("analog-unit:7", "");
  const Answer empty = Get("text-msg/v0/messages/send?id=3");
  EXPECT_EQ(empty.code, 160u);
  EXPECT_TRUE(Says(empty, "pb_TextMessage encoding error"));
  for (const char* bad : {"text-msg/v0/messages/send?id=2", "text-msg/v0/messages/send?id=3a",
                          "text-msg/v0/messages/send?id=00000000003", "text-msg/v0/messages/send?id=4294967299"}) {
    const Answer a = Get(bad);
    EXPECT_EQ(a.code, 132u) << bad;
    EXPECT_TRUE(Says(a, "ID mismatch with last outgoing message")) << bad;
  }
  EXPECT_TRUE(Says(Get(kTextSend), "Message ID not supplied"));
}

// input -> state, each from a message in state 1; a result counts only with
// the message's own reference (id mod 255) at +12.
TEST_F(TextMessagesTest, OutcomeMachine) {
  Module(160, msgtest::kP25, 4);
  constexpr int kOwn = -1;  // the reference of the message being sent
  struct Case {
    uint16_t id;
    std::map<uint32_t, uint32_t> be32;
    uint8_t port;
    int reference;
    uint32_t state;
  };
  const Case cases[] = {
      {API_MSG_MESSAGE_REPORT, {{12, 1}, {16, 4}}, 6, 0, 2},   {API_MSG_MESSAGE_REPORT, {{12, 1}, {16, 3}}, 6, 0, 4},
      {API_MSG_MESSAGE_REPORT, {{12, 1}, {16, 5}}, 6, 0, 4},   {API_MSG_MESSAGE_REPORT, {{12, 1}, {16, 1}}, 6, 0, 1},
      {API_MSG_MESSAGE_REPORT, {{12, 0}, {16, 4}, {20, 4}}, 6, 0, 1},
      {API_MSG_MESSAGE_REPORT, {{12, 1}, {16, 4}}, 7, 0, 1},   {API_MSG_REQUEST_RESULT, {{16, 19}}, 6, kOwn, 2},
      {API_MSG_REQUEST_RESULT, {{16, 11}}, 6, kOwn, 1},        {API_MSG_REQUEST_RESULT, {{16, 0}}, 6, kOwn, 4},
      {API_MSG_REQUEST_RESULT, {{16, 20}}, 6, 200, 1},         {API_MSG_REQUEST_RESULT, {{16, 19}}, 7, kOwn, 1},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.be32.at(16) << " port " << int(c.port));
    if (State() == MSG_STATE_SENDING) Inject(API_MSG_MESSAGE_REPORT, 116, {{12, 1}, {16, 5}});
    id = Send("dmr-unit:5");
    const auto reference = static_cast<uint8_t>(c.reference == kOwn ? id % 255 : c.reference);
    Inject(c.id, c.id == API_MSG_MESSAGE_REPORT ? 116 : 20, c.be32, {}, c.port, {}, {{12, reference}});
    EXPECT_EQ(State(), c.state);
  }
}

// A result on port 6 in each state of the text record, with its reference and
// with another (a status message's result 20, say): only its own, while it is
// sending, changes it; nothing else is persisted. State 3 is never a text's.
TEST_F(TextMessagesTest, StatusResultsLeaveTheTextRecord) {
  Module(160, msgtest::kP25, 4);
  struct Case {
    uint32_t state;  // the record's state before the result
    bool own;
    uint32_t after;
  };
  const Case cases[] = {
      {MSG_STATE_NONE, true, MSG_STATE_NONE},       {MSG_STATE_NONE, false, MSG_STATE_NONE},
      {MSG_STATE_SENDING, true, MSG_STATE_FAILED},  {MSG_STATE_SENDING, false, MSG_STATE_SENDING},
      {MSG_STATE_SENT, true, MSG_STATE_SENT},       {MSG_STATE_SENT, false, MSG_STATE_SENT},
      {MSG_STATE_FAILED, true, MSG_STATE_FAILED},   {MSG_STATE_FAILED, false, MSG_STATE_FAILED},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << (c.own ? " own" : " other"));
    if (State() == MSG_STATE_SENDING) Inject(API_MSG_MESSAGE_REPORT, 116, {{12, 1}, {16, 5}});
    if (c.state != MSG_STATE_NONE) {
      id = Send("dmr-unit:5");
      if (c.state == MSG_STATE_SENT) Inject(API_MSG_MESSAGE_REPORT, 116, {{12, 1}, {16, 4}});
      if (c.state == MSG_STATE_FAILED) Inject(API_MSG_MESSAGE_REPORT, 116, {{12, 1}, {16, 5}});
    }
    ASSERT_EQ(State(), c.state);
    std::vector<uint8_t> image(API_TEXT_IMAGE_BYTES), again(API_TEXT_IMAGE_BYTES);
    RunOnTask(TASK_PERS, [&image] { nv_Read(API_NV_TEXT_IMAGE, image.data(), API_TEXT_IMAGE_BYTES); });
    const auto reference = static_cast<uint8_t>(c.own ? id % 255 : (id + 7) % 255);
    Inject(API_MSG_REQUEST_RESULT, 20, {{16, 20}}, {}, 6, {}, {{12, reference}});
    EXPECT_EQ(State(), c.after);
    if (c.after == c.state) {
      RunOnTask(TASK_PERS, [&again] { nv_Read(API_NV_TEXT_IMAGE, again.data(), API_TEXT_IMAGE_BYTES); });
      EXPECT_EQ(image, again) << "the image was written";
    }
  }
}

TEST_F(TextMessagesTest, ReceivedStore) {
  Codeplug({{{0x11527, 0}, 6}});  // channel 0: DMR (service scheme 4)
  const Answer empty_latest = Get(kTextLatest);
  EXPECT_EQ(empty_latest.code, 69u);
  EXPECT_EQ(empty_latest.payload, "");
  EXPECT_EQ(Get(kTextReceived).payload, "");
  for (uint32_t kind : {1u, 2u, 3u}) Received("viewed", "1", 1, 0, kind);  // views of stored messages
  EXPECT_EQ(Ids(Get(kTextReceived)), std::vector<uint32_t>{});
  Received("hi", "2001", 1, 0);
  Received("all", "2001", 2, 0);
  Received("who", "", 1, CFG_NO_CHANNEL);
  Received("p25", "7", 1, msgtest::kP25);
  Received("p25 group", "1110", 2, msgtest::kP25);
  Received("hello there", "ABCDEFGHIJKLMNOPQ", 1, 0, 0, 3, 200);  // lengths cut the text, rooms the sender
  EXPECT_EQ(Ids(Get(kTextReceived)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  struct Case {
    uint32_t id;
    std::string text, to, from;
  };
  // The report names no destination: this radio ("self") in the message's
  // scheme; the sender in the unit form of that scheme.
  const Case cases[] = {
      {1, "hi", Party(1, "self", "dmr-unit:self"), Party(1, "2001", "dmr-unit:2001")},
      {2, "all", Party(2, "self", "dmr-group:self"), Party(1, "2001", "dmr-unit:2001")},
      {3, "who", Party(1, "self", "analog-unit:self"), Party(1, "Out of fleet", "analog-unit:Out of fleet")},
      {4, "p25", Party(1, "self", "p25-unit:self"), Party(1, "7", "p25-unit:7")},
      {5, "p25 group", Party(2, "self", "p25-group:self"), Party(1, "1110", "p25-unit:1110")},
      {6, "hel", Party(1, "self", "dmr-unit:self"), Party(1, "ABCDEFGHIJKLMN", "dmr-unit:0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Answer a = Get(std::string(kTextReceived) + "?id=" + std::to_string(c.id));
    ASSERT_EQ(a.code, 69u) << a.payload;
    const msgtest::Pb d = Parse(a.payload);
    EXPECT_EQ(d.Num(1), 5u);
    EXPECT_EQ(d.Str(2), c.text);
    EXPECT_EQ(d.Str(3), c.to);
    EXPECT_EQ(d.Str(4), c.from);
  }
  for (const char* query : {"?id=99", "?id=1a", "?id=00000000001"}) {
    const Answer a = Get(std::string(kTextReceived) + query);
    EXPECT_EQ(a.code, 132u) << query;
    EXPECT_TRUE(Says(a, "Unkown message")) << query;
  }
  for (int i = 0; i < 6; ++i) Received("n", "1", 1, 0);
  EXPECT_EQ(Ids(Get(kTextReceived)), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(Ids(Get(kTextLatest)), std::vector<uint32_t>{12});
}

// A text the trunked text service stores (unit 0x456 to this radio on the
// P25 channel): the stored messages' report reaches the device API, which
// lists it and answers its details with the text and the sender.
TEST_F(TextMessagesTest, AStoredTextIsListedWithItsSender) {
  RunOnTask(TASK_PERS, [] {
    auto* text = static_cast<char*>(sys_Malloc(4));
    std::memcpy(text, "123", 4);
    call_StoreReceivedMessage(text, 0x456, 0, 0, MSGLIST_TIME_UNKNOWN, msgtest::kP25);
  });
  tk::RunFor(200);
  EXPECT_EQ(Ids(Get(kTextLatest)), std::vector<uint32_t>{1});
  const Answer a = Get(std::string(kTextReceived) + "?id=1");
  ASSERT_EQ(a.code, 69u) << a.payload;
  const msgtest::Pb d = Parse(a.payload);
  EXPECT_EQ(d.Num(1), 5u);
  EXPECT_EQ(d.Str(2), "123");
  EXPECT_EQ(d.Str(3), Party(1, "self", "p25-unit:self"));
  EXPECT_EQ(d.Str(4), Party(1, "1110", "p25-unit:1110"));
}

TEST_F(TextMessagesTest, ImageAcrossRestart) {
  Module(160, msgtest::kP25, 4);
  Send("dmr-unit:1234");
  Received("hi", "2001", 1, 0);  // writes the image, the outgoing record still sending
  auto* image = new uint8_t[API_TEXT_IMAGE_BYTES];
  RunOnTask(TASK_PERS, [image] { nv_Read(API_NV_TEXT_IMAGE, image, API_TEXT_IMAGE_BYTES); });
  EXPECT_EQ(Bytes(image, image + 4), coapt::Hex("01000000"));
  // The received record at 4: id 1, state 5, no destination, "2001", "hi",
  // ASCII, channel 0, scheme analog-unit (channel 0 is no DMR channel here),
  // unit.
  Bytes golden(216, 0);
  const Bytes head = coapt::Hex("00000001 00000005");
  std::copy(head.begin(), head.end(), golden.begin());
  for (int i = 0; i < 4; ++i) golden[23 + i] = static_cast<uint8_t>("2001"[i]);
  golden[38] = 'h';
  golden[39] = 'i';
  const Bytes tail = coapt::Hex("00000001 0000 0000 00000003 00000001");
  std::copy(tail.begin(), tail.end(), golden.begin() + 200);
  EXPECT_EQ(Bytes(image + 4, image + 220), golden);
  EXPECT_EQ(Bytes(image + 220, image + 2164), Bytes(2164 - 220, 0));
  // The outgoing record at 2164: id 1, sending, "1234", the own id text, "hello".
  EXPECT_EQ(Bytes(image + 2164, image + 2176), coapt::Hex("00000001 00000001 31323334"));
  EXPECT_EQ(Bytes(image + 2202, image + 2207), coapt::Text("hello"));
  Restart();
  EXPECT_EQ(State(), MSG_STATE_FAILED);  // interrupted by the restart
  EXPECT_EQ(Parse(Get("text-msg/v0/messages/send?id=1").payload).Num(1), 4u);
  EXPECT_EQ(Ids(Get(kTextLatest)), std::vector<uint32_t>{1});
  Received("next", "1", 1, 0);
  EXPECT_EQ(Ids(Get(kTextReceived)), (std::vector<uint32_t>{1, 2}));
  RunOnTask(TASK_PERS, [image] { nv_Read(API_NV_TEXT_IMAGE, image, API_TEXT_IMAGE_BYTES); });
  EXPECT_EQ(Bytes(image + 2164, image + 2172), coapt::Hex("00000001 00000004"));
  delete[] image;
}

TEST_F(TextMessagesTest, CorruptImageCountLoadsTen) {
  RunOnTask(TASK_PERS, [] {
    auto* image = new uint8_t[API_TEXT_IMAGE_BYTES]();
    image[0] = 200;
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(API_NV_TEXT_IMAGE, image, API_TEXT_IMAGE_BYTES);
    nv_EndUpdate(nullptr);
    delete[] image;
  });
  tk::ClearLogs();
  Restart();
  EXPECT_EQ(Ids(Get(kTextReceived)).size(), 10u);
  EXPECT_TRUE(tk::Logged(API_LOG_TEXT_IMAGE_COUNT));
}

}  // namespace text_messages_test
