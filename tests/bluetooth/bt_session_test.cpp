// Bluetooth connection sessions on a started radio with Bluetooth on and two
// paired remotes in the host stack's air model: a headset (audio gateway)
// and a serial dongle (serial port profile).
#include <cstring>

#include "core/heap.h"
#include "tests/bluetooth/bt_radio_fixture.h"

namespace bt_session_tests {

constexpr uint64_t kHeadset = 0x001BDC0F3001;
constexpr uint64_t kDongle = 0x001BDC0F3002;
constexpr uint64_t kStranger = 0x001BDC0F3003;

struct Heard {
  std::vector<std::pair<uint64_t, uint32_t>> connect;
  std::vector<std::pair<uint64_t, uint32_t>> disconnect;
  std::vector<std::pair<uint64_t, uint32_t>> sent;
  std::vector<uint64_t> lost;
  std::vector<uint8_t> links;  // audio link up / down
  std::vector<uint8_t> received;
  std::vector<uint32_t> searches;
  bool offOnLinkUp = false;  // the audio path with no audio wanted
};
Heard g_heard;

void OnConnect(uint64_t a, uint32_t ok) { g_heard.connect.emplace_back(a, ok); }
void OnDisconnect(uint64_t a, uint32_t ok) { g_heard.disconnect.emplace_back(a, ok); }
void OnSent(uint64_t a, uint32_t ok) { g_heard.sent.emplace_back(a, ok); }
void OnLost(uint64_t a) { g_heard.lost.push_back(a); }
void OnRx(uint64_t, uint8_t* data, uint32_t n) {
  g_heard.received.insert(g_heard.received.end(), data, data + n);
  sys_Free(data);
}
void OnLink(uint8_t up) {
  g_heard.links.push_back(up);
  if (up != 0 && g_heard.offOnLinkUp) bt_AudioRequest(0);
}

class BtSessionTest : public BtRadioTest {
 protected:
  void SetUp() override {
    BtRadioTest::SetUp();
    if (HasFatalFailure()) return;
    BthsRemote h;
    h.address = kHeadset;
    h.name = "Headset";
    h.kind = 1;
    h.audio = true;
    bths_AirAdd(h);
    BthsRemote d;
    d.address = kDongle;
    d.name = "Dongle";
    d.kind = 4;
    d.serial = true;
    bths_AirAdd(d);
    ASSERT_TRUE(PowerOn());
    RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_InquiryStart(); });
    ASSERT_EQ(tk::RunUntil([] { return bt_FoundCount() == 2; }, 10'000), KERN_RUN_CONDITION);
    static uint32_t paired;
    paired = 0;
    RunOnTask(TASK_BLUETOOTH_MAIN, [] {
      bt_Pair(kHeadset, [](uint64_t, uint32_t) { paired++; }, nullptr);
    });
    ASSERT_EQ(tk::RunUntil([] { return paired == 1; }, 5'000), KERN_RUN_CONDITION);
    RunOnTask(TASK_BLUETOOTH_MAIN, [] {
      bt_Pair(kDongle, [](uint64_t, uint32_t) { paired++; }, nullptr);
    });
    ASSERT_EQ(tk::RunUntil([] { return paired == 2 && bt_PairedCount() == 2; }, 5'000), KERN_RUN_CONDITION);
    g_heard = Heard{};
    bt_SetAudioLinkCallback(OnLink);
  }

  static void Connect(uint64_t address, uint32_t profile) {
    RunOnTask(TASK_BLUETOOTH_MAIN, [address, profile] { bt_Connect(address, profile, OnRx, OnLost, OnConnect); });
  }
  template <class F>
  static bool RunTo(F pred, uint64_t limit_ms = 5'000) {
    return tk::RunUntil(pred, limit_ms) == KERN_RUN_CONDITION;
  }
  static BtSessionView Session() { return bt_SessionGet(); }
};

TEST_F(BtSessionTest, HeadsetConnectsOpensAudioAndItsAudioDropEndsTheSession) {
  Connect(kHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_heard.connect.empty(); }));
  EXPECT_EQ(g_heard.connect[0], std::make_pair(kHeadset, 1u));
  EXPECT_EQ(Session().state, BT_SESSION_CONNECTED);
  EXPECT_EQ(Session().agState, 2u);
  EXPECT_EQ(g_heard.links, std::vector<uint8_t>{1});

  bt_AudioRequest(1);
  ASSERT_TRUE(RunTo([] { return Session().agState == 4; }));
  EXPECT_TRUE(bths_AirAudioOpen(kHeadset));
  const BthsSyncParameters p = bths_TestLastSyncParameters();
  EXPECT_EQ(p.txBandwidth, 8000u);
  EXPECT_EQ(p.rxBandwidth, 8000u);
  EXPECT_EQ(p.maxLatency, 0xFFFF);
  EXPECT_EQ(p.voiceSetting, 0x0060);
  EXPECT_EQ(p.retransmissionEffort, 0xFF);
  EXPECT_EQ(p.packetTypes, 0xFFFF);

  bt_AudioRequest(0);  // no effect with audio open
  tk::RunFor(500);
  EXPECT_EQ(Session().agState, 4u);
  EXPECT_TRUE(bths_AirAudioOpen(kHeadset));

  bths_AirCloseAudio(kHeadset);
  ASSERT_TRUE(RunTo([] { return !g_heard.lost.empty(); }));
  EXPECT_EQ(g_heard.lost, std::vector<uint64_t>{kHeadset});
  EXPECT_EQ(Session().state, BT_SESSION_IDLE);
  EXPECT_EQ(Session().deviceId, BT_DEVICE_NONE);
  EXPECT_EQ(g_heard.links, (std::vector<uint8_t>{1, 0, 0})) << "down at the close and at the release";
  EXPECT_FALSE(bths_AirLinked(kHeadset));
}

TEST_F(BtSessionTest, AudioOffRightAfterTheLinkComesUpKeepsTheSession) {
  g_heard.offOnLinkUp = true;
  Connect(kHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_heard.connect.empty(); }));
  tk::RunFor(2000);
  EXPECT_EQ(Session().state, BT_SESSION_CONNECTED);
  EXPECT_EQ(Session().agState, 2u);
  EXPECT_TRUE(bths_AirLinked(kHeadset));
  EXPECT_TRUE(g_heard.lost.empty());
}

TEST_F(BtSessionTest, GatewayThatNeverConnectsEndsWithResultZero) {
  struct Row {
    const char* what;
    void (*arrange)();
    void (*during)();
    uint64_t ms;
  };
  const Row rows[] = {
      {"no answer in 30 s", [] { bths_AirDelay(kHeadset, BTHS_STEP_AG_CONNECT, 60'000); }, [] {}, 31'000},
      {"refused", [] { bths_AirRefuse(kHeadset, BTHS_STEP_AG_CONNECT, true); }, [] {}, 2'000},
      {"link dropped while connecting (0x8902)", [] { bths_AirDelay(kHeadset, BTHS_STEP_AG_CONNECT, 5'000); },
       [] { bths_AirDropLink(kHeadset); }, 2'000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_heard = Heard{};
    r.arrange();
    Connect(kHeadset, BT_PROFILE_AUDIO_GATEWAY);
    tk::RunFor(100);
    EXPECT_EQ(Session().state, BT_SESSION_CONNECTING);
    r.during();
    ASSERT_TRUE(RunTo([] { return !g_heard.connect.empty(); }, r.ms));
    EXPECT_EQ(g_heard.connect[0], std::make_pair(kHeadset, 0u));
    ASSERT_TRUE(RunTo([] { return Session().state == BT_SESSION_IDLE; }));
    EXPECT_TRUE(g_heard.lost.empty());
    bths_AirDelay(kHeadset, BTHS_STEP_AG_CONNECT, 0);
    bths_AirRefuse(kHeadset, BTHS_STEP_AG_CONNECT, false);
  }
}

TEST_F(BtSessionTest, SerialPortCarriesDataBothWaysUntilThePeerCloses) {
  Connect(kDongle, BT_PROFILE_SERIAL_PORT);
  ASSERT_TRUE(RunTo([] { return !g_heard.connect.empty(); }));
  EXPECT_EQ(g_heard.connect[0], std::make_pair(kDongle, 1u));
  EXPECT_EQ(Session().sppState, 2u);

  std::vector<uint8_t> out(BT_RX_BUFFER);
  for (size_t i = 0; i < out.size(); i++) out[i] = static_cast<uint8_t>(i ^ 0x5A);
  RunOnTask(TASK_BLUETOOTH_MAIN, [&out] {
    auto* buf = static_cast<uint8_t*>(sys_Malloc(BT_RX_BUFFER));
    memcpy(buf, out.data(), out.size());
    bt_Send(kDongle, buf, BT_RX_BUFFER, OnSent);
  });
  ASSERT_TRUE(RunTo([] { return !g_heard.sent.empty(); }));
  EXPECT_EQ(g_heard.sent[0], std::make_pair(kDongle, 1u));
  EXPECT_EQ(bths_AirSerialReceived(kDongle), out);

  std::vector<uint8_t> in(BT_RX_BUFFER);
  for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(255 - i);
  bths_AirSerialSend(kDongle, in);
  ASSERT_TRUE(RunTo([&in] { return g_heard.received.size() >= in.size(); }));
  EXPECT_EQ(g_heard.received, in);

  // A send for another address is refused and its buffer freed.
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Send(kStranger, static_cast<uint8_t*>(sys_Malloc(4)), 4, OnSent); });
  EXPECT_EQ(g_heard.sent.back(), std::make_pair(kStranger, 0u));

  bths_AirCloseSerial(kDongle);
  ASSERT_TRUE(RunTo([] { return !g_heard.lost.empty(); }));
  EXPECT_EQ(g_heard.lost, std::vector<uint64_t>{kDongle});
  EXPECT_EQ(Session().state, BT_SESSION_IDLE);
}

TEST_F(BtSessionTest, DisconnectWhileConnectingAnswersBothRequests) {
  bths_AirDelay(kHeadset, BTHS_STEP_AG_CONNECT, 1'000);
  Connect(kHeadset, BT_PROFILE_AUDIO_GATEWAY);
  tk::RunFor(100);
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Disconnect(kHeadset, OnDisconnect); });
  EXPECT_EQ(Session().state, BT_SESSION_CLOSING);
  ASSERT_TRUE(RunTo([] { return Session().state == BT_SESSION_IDLE; }));
  EXPECT_EQ(g_heard.connect, (std::vector<std::pair<uint64_t, uint32_t>>{{kHeadset, 0}}));
  EXPECT_EQ(g_heard.disconnect, (std::vector<std::pair<uint64_t, uint32_t>>{{kHeadset, 1}}));
  EXPECT_FALSE(bths_AirLinked(kHeadset));

  // A later session's end calls only its own call-backs.
  bths_AirDelay(kHeadset, BTHS_STEP_AG_CONNECT, 0);
  g_heard = Heard{};
  Connect(kHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_heard.connect.empty(); }));
  bths_AirDropLink(kHeadset);
  ASSERT_TRUE(RunTo([] { return !g_heard.lost.empty(); }));
  EXPECT_TRUE(g_heard.disconnect.empty());
}

TEST_F(BtSessionTest, DisconnectByTheRadioAndRequestsForOtherAddresses) {
  Connect(kHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_heard.connect.empty(); }));
  Connect(kDongle, BT_PROFILE_SERIAL_PORT);  // a second session
  EXPECT_EQ(g_heard.connect.back(), std::make_pair(kDongle, 0u));
  Connect(kStranger, BT_PROFILE_AUDIO_GATEWAY);  // not paired
  EXPECT_EQ(g_heard.connect.back(), std::make_pair(kStranger, 0u));
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Disconnect(kDongle, OnDisconnect); });
  EXPECT_EQ(g_heard.disconnect, (std::vector<std::pair<uint64_t, uint32_t>>{{kDongle, 1}}));
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Disconnect(kHeadset, OnDisconnect); });
  ASSERT_TRUE(RunTo([] { return g_heard.disconnect.size() == 2; }));
  EXPECT_EQ(g_heard.disconnect[1], std::make_pair(kHeadset, 1u));
  EXPECT_EQ(Session().state, BT_SESSION_IDLE);
  EXPECT_TRUE(g_heard.lost.empty());
}

TEST_F(BtSessionTest, ServiceSearchReportsTheProfilesAPairedDeviceOffers) {
  static std::vector<std::pair<uint64_t, uint32_t>> found;
  found.clear();
  for (uint64_t a : {kHeadset, kDongle, kStranger}) {
    RunOnTask(TASK_BLUETOOTH_MAIN, [a] { bt_ServiceSearch(a, [](uint64_t x, uint32_t f) { found.emplace_back(x, f); }); });
    ASSERT_TRUE(RunTo([a] { return !found.empty() && found.back().first == a; }));
    EXPECT_EQ(Session().state, BT_SESSION_IDLE);
  }
  EXPECT_EQ(found, (std::vector<std::pair<uint64_t, uint32_t>>{
                       {kHeadset, BT_SEARCH_FLAG_AUDIO}, {kDongle, BT_SEARCH_FLAG_SERIAL}, {kStranger, 0}}));
}

}  // namespace bt_session_tests
