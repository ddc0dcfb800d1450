// Bluetooth connection sessions on a started radio with Bluetooth on and two
// paired remotes in the host stack's air model: a headset (audio gateway)
// and a serial dongle (serial port profile).
#include <cstring>

#include "core/heap.h"
#include "tests/bluetooth/bt_radio_fixture.h"

namespace bt_session_tests {

constexpr uint64_t kSessionHeadset = 0x001BDC0F3001;
constexpr uint64_t kSessionDongle = 0x001BDC0F3002;
constexpr uint64_t kSessionStranger = 0x001BDC0F3003;

struct SessionHeard {
  std::vector<std::pair<uint64_t, uint32_t>> connect;
  std::vector<std::pair<uint64_t, uint32_t>> disconnect;
  std::vector<std::pair<uint64_t, uint32_t>> sent;
  std::vector<uint64_t> lost;
  std::vector<uint8_t> links;  // audio link up / down
  std::vector<uint8_t> received;
  std::vector<uint32_t> searches;
  bool offOnLinkUp = false;  // the audio path with no audio wanted
};
SessionHeard g_sessionHeard;

void OnConnect(uint64_t a, uint32_t ok) { g_sessionHeard.connect.emplace_back(a, ok); }
void OnDisconnect(uint64_t a, uint32_t ok) { g_sessionHeard.disconnect.emplace_back(a, ok); }
void OnSent(uint64_t a, uint32_t ok) { g_sessionHeard.sent.emplace_back(a, ok); }
void OnLost(uint64_t a) { g_sessionHeard.lost.push_back(a); }
void OnRx(uint64_t, uint8_t* data, uint32_t n) {
  g_sessionHeard.received.insert(g_sessionHeard.received.end(), data, data + n);
  sys_Free(data);
}
void OnLink(uint8_t up) {
  g_sessionHeard.links.push_back(up);
  if (up != 0 && g_sessionHeard.offOnLinkUp) bt_AudioRequest(0);
}

class BtSessionTest : public BtRadioTest {
 protected:
  void SetUp() override {
    BtRadioTest::SetUp();
    if (HasFatalFailure()) return;
    BthsRemote h;
    h.address = kSessionHeadset;
    h.name = "Headset";
    h.kind = 1;
    h.audio = true;
    bths_AirAdd(h);
    BthsRemote d;
    d.address = kSessionDongle;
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
      bt_Pair(kSessionHeadset, [](uint64_t, uint32_t) { paired++; }, nullptr);
    });
    ASSERT_EQ(tk::RunUntil([] { return paired == 1; }, 5'000), KERN_RUN_CONDITION);
    RunOnTask(TASK_BLUETOOTH_MAIN, [] {
      bt_Pair(kSessionDongle, [](uint64_t, uint32_t) { paired++; }, nullptr);
    });
    ASSERT_EQ(tk::RunUntil([] { return paired == 2 && bt_PairedCount() == 2; }, 5'000), KERN_RUN_CONDITION);
    g_sessionHeard = SessionHeard{};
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
  Connect(kSessionHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.connect.empty(); }));
  EXPECT_EQ(g_sessionHeard.connect[0], std::make_pair(kSessionHeadset, 1u));
  EXPECT_EQ(Session().state, BT_SESSION_CONNECTED);
  EXPECT_EQ(Session().agState, 2u);
  EXPECT_EQ(g_sessionHeard.links, std::vector<uint8_t>{1});

  bt_AudioRequest(1);
  ASSERT_TRUE(RunTo([] { return Session().agState == 4; }));
  EXPECT_TRUE(bths_AirAudioOpen(kSessionHeadset));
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
  EXPECT_TRUE(bths_AirAudioOpen(kSessionHeadset));

  bths_AirCloseAudio(kSessionHeadset);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.lost.empty(); }));
  EXPECT_EQ(g_sessionHeard.lost, std::vector<uint64_t>{kSessionHeadset});
  EXPECT_EQ(Session().state, BT_SESSION_IDLE);
  EXPECT_EQ(Session().deviceId, BT_DEVICE_NONE);
  EXPECT_EQ(g_sessionHeard.links, (std::vector<uint8_t>{1, 0, 0})) << "down at the close and at the release";
  EXPECT_FALSE(bths_AirLinked(kSessionHeadset));
}

TEST_F(BtSessionTest, AudioOffRightAfterTheLinkComesUpKeepsTheSession) {
  g_sessionHeard.offOnLinkUp = true;
  Connect(kSessionHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.connect.empty(); }));
  tk::RunFor(2000);
  EXPECT_EQ(Session().state, BT_SESSION_CONNECTED);
  EXPECT_EQ(Session().agState, 2u);
  EXPECT_TRUE(bths_AirLinked(kSessionHeadset));
  EXPECT_TRUE(g_sessionHeard.lost.empty());
}

TEST_F(BtSessionTest, GatewayThatNeverConnectsEndsWithResultZero) {
  struct Row {
    const char* what;
    void (*arrange)();
    void (*during)();
    uint64_t ms;
  };
  const Row rows[] = {
      {"no answer in 30 s", [] { bths_AirDelay(kSessionHeadset, BTHS_STEP_AG_CONNECT, 60'000); }, [] {}, 31'000},
      {"refused", [] { bths_AirRefuse(kSessionHeadset, BTHS_STEP_AG_CONNECT, true); }, [] {}, 2'000},
      {"link dropped while connecting (0x8902)", [] { bths_AirDelay(kSessionHeadset, BTHS_STEP_AG_CONNECT, 5'000); },
       [] { bths_AirDropLink(kSessionHeadset); }, 2'000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_sessionHeard = SessionHeard{};
    r.arrange();
    Connect(kSessionHeadset, BT_PROFILE_AUDIO_GATEWAY);
    tk::RunFor(100);
    EXPECT_EQ(Session().state, BT_SESSION_CONNECTING);
    r.during();
    ASSERT_TRUE(RunTo([] { return !g_sessionHeard.connect.empty(); }, r.ms));
    EXPECT_EQ(g_sessionHeard.connect[0], std::make_pair(kSessionHeadset, 0u));
    ASSERT_TRUE(RunTo([] { return Session().state == BT_SESSION_IDLE; }));
    EXPECT_TRUE(g_sessionHeard.lost.empty());
    bths_AirDelay(kSessionHeadset, BTHS_STEP_AG_CONNECT, 0);
    bths_AirRefuse(kSessionHeadset, BTHS_STEP_AG_CONNECT, false);
  }
}

TEST_F(BtSessionTest, SerialPortCarriesDataBothWaysUntilThePeerCloses) {
  Connect(kSessionDongle, BT_PROFILE_SERIAL_PORT);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.connect.empty(); }));
  EXPECT_EQ(g_sessionHeard.connect[0], std::make_pair(kSessionDongle, 1u));
  EXPECT_EQ(Session().sppState, 2u);

  std::vector<uint8_t> out(BT_RX_BUFFER);
  for (size_t i = 0; i < out.size(); i++) out[i] = static_cast<uint8_t>(i ^ 0x5A);
  RunOnTask(TASK_BLUETOOTH_MAIN, [&out] {
    auto* buf = static_cast<uint8_t*>(sys_Malloc(BT_RX_BUFFER));
    memcpy(buf, out.data(), out.size());
    bt_Send(kSessionDongle, buf, BT_RX_BUFFER, OnSent);
  });
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.sent.empty(); }));
  EXPECT_EQ(g_sessionHeard.sent[0], std::make_pair(kSessionDongle, 1u));
  EXPECT_EQ(bths_AirSerialReceived(kSessionDongle), out);

  std::vector<uint8_t> in(BT_RX_BUFFER);
  for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(255 - i);
  bths_AirSerialSend(kSessionDongle, in);
  ASSERT_TRUE(RunTo([&in] { return g_sessionHeard.received.size() >= in.size(); }));
  EXPECT_EQ(g_sessionHeard.received, in);

  // A send for another address is refused and its buffer freed.
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Send(kSessionStranger, static_cast<uint8_t*>(sys_Malloc(4)), 4, OnSent); });
  EXPECT_EQ(g_sessionHeard.sent.back(), std::make_pair(kSessionStranger, 0u));

  bths_AirCloseSerial(kSessionDongle);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.lost.empty(); }));
  EXPECT_EQ(g_sessionHeard.lost, std::vector<uint64_t>{kSessionDongle});
  EXPECT_EQ(Session().state, BT_SESSION_IDLE);
}

TEST_F(BtSessionTest, DisconnectWhileConnectingAnswersBothRequests) {
  bths_AirDelay(kSessionHeadset, BTHS_STEP_AG_CONNECT, 1'000);
  Connect(kSessionHeadset, BT_PROFILE_AUDIO_GATEWAY);
  tk::RunFor(100);
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Disconnect(kSessionHeadset, OnDisconnect); });
  EXPECT_EQ(Session().state, BT_SESSION_CLOSING);
  ASSERT_TRUE(RunTo([] { return Session().state == BT_SESSION_IDLE; }));
  EXPECT_EQ(g_sessionHeard.connect, (std::vector<std::pair<uint64_t, uint32_t>>{{kSessionHeadset, 0}}));
  EXPECT_EQ(g_sessionHeard.disconnect, (std::vector<std::pair<uint64_t, uint32_t>>{{kSessionHeadset, 1}}));
  EXPECT_FALSE(bths_AirLinked(kSessionHeadset));

  // A later session's end calls only its own call-backs.
  bths_AirDelay(kSessionHeadset, BTHS_STEP_AG_CONNECT, 0);
  g_sessionHeard = SessionHeard{};
  Connect(kSessionHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.connect.empty(); }));
  bths_AirDropLink(kSessionHeadset);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.lost.empty(); }));
  EXPECT_TRUE(g_sessionHeard.disconnect.empty());
}

TEST_F(BtSessionTest, DisconnectByTheRadioAndRequestsForOtherAddresses) {
  Connect(kSessionHeadset, BT_PROFILE_AUDIO_GATEWAY);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.connect.empty(); }));
  Connect(kSessionDongle, BT_PROFILE_SERIAL_PORT);  // a second session
  EXPECT_EQ(g_sessionHeard.connect.back(), std::make_pair(kSessionDongle, 0u));
  Connect(kSessionStranger, BT_PROFILE_AUDIO_GATEWAY);  // not paired
  EXPECT_EQ(g_sessionHeard.connect.back(), std::make_pair(kSessionStranger, 0u));
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Disconnect(kSessionDongle, OnDisconnect); });
  EXPECT_EQ(g_sessionHeard.disconnect, (std::vector<std::pair<uint64_t, uint32_t>>{{kSessionDongle, 1}}));
  RunOnTask(TASK_BLUETOOTH_MAIN, [] { bt_Disconnect(kSessionHeadset, OnDisconnect); });
  ASSERT_TRUE(RunTo([] { return g_sessionHeard.disconnect.size() == 2; }));
  EXPECT_EQ(g_sessionHeard.disconnect[1], std::make_pair(kSessionHeadset, 1u));
  EXPECT_EQ(Session().state, BT_SESSION_IDLE);
  EXPECT_TRUE(g_sessionHeard.lost.empty());
}

TEST_F(BtSessionTest, ServiceSearchReportsTheProfilesAPairedDeviceOffers) {
  static std::vector<std::pair<uint64_t, uint32_t>> found;
  found.clear();
  for (uint64_t a : {kSessionHeadset, kSessionDongle, kSessionStranger}) {
    RunOnTask(TASK_BLUETOOTH_MAIN, [a] { bt_ServiceSearch(a, [](uint64_t x, uint32_t f) { found.emplace_back(x, f); }); });
    ASSERT_TRUE(RunTo([a] { return !found.empty() && found.back().first == a; }));
    EXPECT_EQ(Session().state, BT_SESSION_IDLE);
  }
  EXPECT_EQ(found, (std::vector<std::pair<uint64_t, uint32_t>>{
                       {kSessionHeadset, BT_SEARCH_FLAG_AUDIO}, {kSessionDongle, BT_SEARCH_FLAG_SERIAL}, {kSessionStranger, 0}}));
}

// A search for the connected device (the console's "discover" of it) while
// the session holds it used to stop the radio: it is answered with no
// profiles and the session goes on.
TEST_F(BtSessionTest, ServiceSearchWhileASessionIsOpenAnswersNoProfiles) {
  static std::vector<std::pair<uint64_t, uint32_t>> found;
  found.clear();
  Connect(kSessionDongle, BT_PROFILE_SERIAL_PORT);
  ASSERT_TRUE(RunTo([] { return !g_sessionHeard.connect.empty(); }));
  for (uint64_t a : {kSessionDongle, kSessionHeadset}) {
    RunOnTask(TASK_BLUETOOTH_MAIN, [a] { bt_ServiceSearch(a, [](uint64_t x, uint32_t f) { found.emplace_back(x, f); }); });
  }
  EXPECT_EQ(found, (std::vector<std::pair<uint64_t, uint32_t>>{{kSessionDongle, 0}, {kSessionHeadset, 0}}));
  EXPECT_EQ(Session().state, BT_SESSION_CONNECTED);
  EXPECT_TRUE(bths_AirLinked(kSessionDongle));
}

}  // namespace bt_session_tests
