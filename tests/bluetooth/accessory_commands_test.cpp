// Accessory commands (type choice, texts, function codes) and the serial
// bridge that carries the framed link over the Bluetooth serial port.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Bluetooth/accessory_commands.h"
#include "Bluetooth/bt_manager_test.h"
#include "Bluetooth/connection_manager.h"
#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "drivers/framed_link.h"
#include "drivers/serial_port_manager.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/serial_peers.h"
#include "tests/bluetooth/bt_radio_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace bt_accessory_tests {

constexpr uint64_t kAccessory = 0x001BDC0F5001;
constexpr uint64_t kDongle = 0x001BDC0F5002;
constexpr uint8_t kLinkPort = 0;
constexpr uint32_t kLinkController = 2;  // UART channel 0

struct Sent {
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<Sent> g_sent;
size_t g_portBytes;  // bytes the radio wrote to the framed link's port

void Tap(uint16_t id, const uint8_t* body, uint32_t size) {
  if (id == BT_ACC_MSG_KEY || id == BT_ACC_MSG_REQUEST || id == BT_MSG_NOTICE) {
    g_sent.push_back({id, std::vector<uint8_t>(body, body + size)});
  }
}

std::vector<uint16_t> Ids() {
  std::vector<uint16_t> out;
  for (const Sent& s : g_sent) out.push_back(s.id);
  return out;
}

TEST(BtAccessoryChoice, PrefixMatchElseTheLastDefaultElseTheFirst) {
  struct Case {
    const char* what;
    std::vector<BtAccessoryType> types;
    int32_t want;
  };
  // kAccessory's upper three bytes: 00 1B DC.
  const Case cases[] = {
      {"prefix match wins over defaults", {{0, ""}, {1, "AABBCC"}, {1, "001BDC"}, {0, ""}}, 2},
      {"no match: the last kind-0 record", {{0, ""}, {1, "AABBCC"}, {0, ""}, {1, "001BDD"}}, 2},
      {"no match, no default: the first record", {{1, "AABBCC"}, {2, ""}}, 0},
      {"no records", {}, -1},
  };
  static std::vector<BtAccessoryType> table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table = c.types;
    EXPECT_EQ(bt_AccessoryChooseType(kAccessory, static_cast<uint16_t>(table.size()),
                                     [](uint16_t r) { return table[r]; }),
              c.want);
  }
}

class BtAccessoryTest : public BtRadioTest {
 protected:
  void SetUp() override {
    BtRadioTest::SetUp();
    g_sent.clear();
    pers_MessageTap(Tap);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    BtRadioTest::TearDown();
  }
  static void Data(uint64_t address, const std::string& text) {
    static uint64_t at;
    static std::string t;
    at = address;
    t = text;
    RunOnTask(TASK_PERS, [] {
      auto* b = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(t.size())));
      memcpy(b, t.data(), t.size());
      bt_AccessoryData(at, b, static_cast<uint32_t>(t.size()));
    });
    tk::RunFor(20);
  }
  static void Load(uint64_t address) {
    static uint64_t at;
    at = address;
    RunOnTask(TASK_PERS, [] {
      bt_AccessoryStart();
      bt_AccessoryTableLoad(at);
    });
  }
};

TEST_F(BtAccessoryTest, TheDefaultTypeMapsTextsExactlyToKeysAndRequests) {
  Load(kAccessory);
  ASSERT_EQ(bt_AccessoryCount(), 3u);
  EXPECT_EQ(bt_AccessoryType(), 1u);
  EXPECT_STREQ(bt_AccessoryAt(1)->text, "AT+CKPD=200");
  EXPECT_EQ(bt_AccessoryAt(1)->code, 1);

  Data(kAccessory, "at+ckpd=200");  // case matters
  Data(kDongle, "AT+CKPD=200");     // another device's text
  EXPECT_TRUE(g_sent.empty());
  EXPECT_FALSE(bt_AccessoryIsRecognised());

  Data(kAccessory, "AT+CKPD=200");
  ASSERT_EQ(Ids(), std::vector<uint16_t>{BT_ACC_MSG_KEY});
  const uint8_t node = sys_LocalNodeId();
  // Body after the 8-byte head: address {3, 1, node, 0}, key 9, pressed.
  const std::vector<uint8_t> golden = {3, 1, node, 0, 0, 0, 0, 9, 1, 0, 0, 0};
  EXPECT_EQ(g_sent[0].body, golden);
  EXPECT_TRUE(bt_AccessoryIsRecognised());

  g_sent.clear();
  Data(kAccessory, "+VGS");
  ASSERT_EQ(Ids(), std::vector<uint16_t>{BT_ACC_MSG_REQUEST});
  EXPECT_EQ(g_sent[0].body, (std::vector<uint8_t>{node, 0, node, 0, 0, 0, 0, 0, 0, 0, 0, 2}));

  // The factory release text of the push-to-talk: the request with 1.
  g_sent.clear();
  Data(kAccessory, "-VGS");
  ASSERT_EQ(Ids(), std::vector<uint16_t>{BT_ACC_MSG_REQUEST});
  EXPECT_EQ(g_sent[0].body, (std::vector<uint8_t>{node, 0, node, 0, 0, 0, 0, 1, 0, 0, 0, 2}));
}

TEST_F(BtAccessoryTest, AFortyCharacterTextIsCutToThirtyBeforeMatching) {
  static const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  static std::vector<FcValue> values;
  static FcInstance inst;
  inst = fc_FactoryInstance(1);
  values.assign(inst.values, inst.values + inst.valueCount);
  for (FcValue& v : values) {
    if (v.id == BT_ACC_FIELD_TEXT && v.record == 1) v.text = thirty.c_str();
  }
  inst.values = values.data();
  ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
  Load(kAccessory);
  tk::ClearLogs();
  Data(kAccessory, thirty + "456789abcd");
  EXPECT_TRUE(tk::Logged(BT_ACC_LOG_LONG_TEXT));
  EXPECT_EQ(Ids(), std::vector<uint16_t>{BT_ACC_MSG_KEY});
}

TEST_F(BtAccessoryTest, ARequestWithoutTheRequiredHeadsetOnlySendsNoticeSixteen) {
  static FcInstance inst;
  inst = FactoryInstanceWith(1, {{{0x13B01, 0}, BT_ACC_HEADSET_PROFILE}});
  ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
  Load(kAccessory);
  Data(kAccessory, "+VGS");
  ASSERT_EQ(Ids(), std::vector<uint16_t>{BT_MSG_NOTICE});
  EXPECT_EQ(sys_GetBe32(g_sent[0].body.data() + 4), BT_NOTICE_NO_HEADSET);
  g_sent.clear();
  bt_ManagerTestSetHeadset(true);
  Data(kAccessory, "+VGS");
  EXPECT_EQ(Ids(), std::vector<uint16_t>{BT_ACC_MSG_REQUEST}) << "with a headset the request goes";
}

// The far side of the framed link on the Bluetooth serial port: it answers
// polls and acknowledges data, and answers the radio's hello with the
// radio's own identity block.
class BridgePeer {
 public:
  explicit BridgePeer(uint64_t address) : address_(address) {}
  // Reads what the radio sent over the air and answers; returns the data
  // tags heard on channel 0.
  std::vector<uint32_t> Pump() {
    std::vector<uint32_t> tags;
    const std::vector<uint8_t> in = bths_AirSerialReceived(address_);
    rx_.insert(rx_.end(), in.begin(), in.end());
    for (;;) {
      size_t at = 0;
      while (at + 1 < rx_.size() && !(rx_[at] == IO_LINK_SYNC1 && rx_[at + 1] == IO_LINK_SYNC2)) at++;
      rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(at));
      if (rx_.size() < IO_LINK_HEADER || rx_.size() < IO_LINK_HEADER + rx_[3]) break;
      const uint8_t control = rx_[2];
      const tk::Bytes payload(rx_.begin() + IO_LINK_HEADER, rx_.begin() + IO_LINK_HEADER + rx_[3]);
      rx_.erase(rx_.begin(), rx_.begin() + IO_LINK_HEADER + payload.size());
      const uint8_t kind = control & 0xF;
      const uint8_t seq = control >> 4;
      if (kind == IO_LINK_KIND_POLL && seq == 0) Send(tk::LinkPeer::Encode(0x10 | IO_LINK_KIND_POLL, {}));
      if (kind != IO_LINK_KIND_DATA0) continue;
      Send(tk::LinkPeer::Encode(static_cast<uint8_t>(seq << 4 | IO_LINK_KIND_ACK), {}));
      const tk::LinkPeer::Data d = tk::LinkPeer::Split(payload, 2, 2);
      tags.push_back(d.tag);
      if (d.tag == IO_LINK_MSG_TAG_HELLO) {
        const LinkStats s = io_LinkStats();
        tk::Bytes id(12, 0);
        sys_PutBe32(id.data(), s.identity_crc);
        sys_PutBe32(id.data() + 4, s.message_set_crc);
        id[8] = 1;
        seq_ = static_cast<uint8_t>((seq_ + 1) & 0xF);
        Send(tk::LinkPeer::Encode(static_cast<uint8_t>(seq_ << 4 | IO_LINK_KIND_DATA0),
                                  tk::LinkPeer::DataPayload(IO_LINK_MSG_TAG_ANSWER, id, 2, 2)));
      }
    }
    return tags;
  }

 private:
  void Send(const tk::Bytes& b) { bths_AirSerialSend(address_, b); }
  uint64_t address_;
  tk::Bytes rx_;
  uint8_t seq_ = 0;
};

TEST_F(BtAccessoryTest, TheFramedLinkComesUpOverASerialPortOnlyPeerAndReturnsToItsPort) {
  io_PortPostAssign(kLinkPort, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
  tk::RunFor(20);
  g_portBytes = 0;
  board_SerialSetSentHook([](uint32_t controller) {
    if (controller == kLinkController) g_portBytes += board_SerialSentPending(controller);
    ToModel(controller);
  });
  BthsRemote d;
  d.address = kDongle;
  d.name = "Dongle";
  d.kind = 4;
  d.serial = true;
  bths_AirAdd(d);
  RunOnTask(TASK_PERS, [] { bt_ManagerCommand(1, 0, nullptr, 0); });
  RunOnTask(TASK_PERS, [] { (void)bt_SearchStart(); });
  ASSERT_EQ(tk::RunUntil([] { return bt_DevSelectableCount() == 1; }, 10'000), KERN_RUN_CONDITION);
  RunOnTask(TASK_PERS, [] { bt_FoundDeviceSelect(0); });
  ASSERT_EQ(tk::RunUntil([] { return bths_AirLinked(kDongle) && bt_ManagerView().action == 0; }, 20'000),
            KERN_RUN_CONDITION);
  EXPECT_EQ(bt_SerialBridgePeer(), kDongle);
  g_portBytes = 0;  // a poll may have gone to the port before the bridge
  RunOnTask(TASK_CP, [] { (void)io_LinkSetHandler([](const uint8_t*) {}); });
  BridgePeer peer(kDongle);
  std::vector<uint32_t> heard;
  for (int i = 0; i < 300 && io_LinkStats().msg_state != IO_LINK_MSG_UP; i++) {
    tk::RunFor(10);
    const std::vector<uint32_t> t = peer.Pump();
    heard.insert(heard.end(), t.begin(), t.end());
  }
  EXPECT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP) << "hello out, answer in, over Bluetooth";
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0], IO_LINK_MSG_TAG_HELLO);
  EXPECT_EQ(g_portBytes, 0u) << "nothing on the port while bridged";

  RunOnTask(TASK_PERS, [] { bt_ManagerCommand(6, 0, nullptr, 0); });  // disconnect all
  ASSERT_EQ(tk::RunUntil([] { return bt_ManagerView().action == 0 && !bths_AirLinked(kDongle); }, 10'000),
            KERN_RUN_CONDITION);
  EXPECT_EQ(bt_SerialBridgePeer(), 0u);
  g_portBytes = 0;
  board_SerialSetSentHook([](uint32_t controller) {
    if (controller == kLinkController) g_portBytes += board_SerialSentPending(controller);
    ToModel(controller);
  });
  tk::RunFor(2'500);  // the link's polls
  EXPECT_GT(g_portBytes, 0u) << "the frames go to the port again";
}

}  // namespace bt_accessory_tests
