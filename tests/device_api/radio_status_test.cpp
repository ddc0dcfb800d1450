// The radio status resource in a booted radio: what a GET reports for each
// combination of the status flag, the signal strength and the quality, the
// timeline of notifications to one observer (RF state changes and the
// 1000 ms poll), the encoding failures, and the client word of the RF
// control.
#include <gtest/gtest.h>

#include <pb_decode.h>

#include <set>

#include "device_api.pb.h"
#include "device_api/resources/radio_status.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_regs.h"
#include "tests/device_api/api_fixture.h"

namespace radio_status_test {


uint8_t g_flag;
int16_t g_rssi;
uint8_t g_quality;

class RadioStatusTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    apitest::ApiTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    g_flag = 0;
    g_rssi = -70;
    g_quality = 50;
    api_RadioStatusTestReaders([] { return g_flag; }, [] { return g_rssi; }, [] { return g_quality; });
  }
  void TearDown() override {
    api_RadioStatusTestReaders(nullptr, nullptr, nullptr);
    api_RadioStatusTestFailEncoding(0);
    apitest::ApiTest::TearDown();
  }
  // A GET on PERS: the decoded status, or the error text.
  static pb_RadioStatus Get(std::string* error = nullptr) {
    pb_RadioStatus s = pb_RadioStatus_init_zero;
    RunOnTask(TASK_PERS, [&s, error] {
      CoapMessage* response = coap_NewMessage(COAP_TYPE_ACK, 0, 1, nullptr, 0, 64, 0, 0);
      const int r = GetRadioStatus(nullptr, response);
      if (r == COAP_HANDLER_DONE) {
        pb_istream_t in = pb_istream_from_buffer(response->payload, response->payload_length);
        EXPECT_TRUE(pb_decode(&in, &pb_RadioStatus_msg, &s));
      } else if (error != nullptr) {
        *error = std::to_string(response->code) + " " +
                 std::string(response->payload, response->payload + response->payload_length);
      }
      coap_FreeMessage(response);
    });
    return s;
  }
  // Notifications the peer got so far (distinct message ids); each is
  // acknowledged as a peer does.
  size_t Notifications() {
    for (const coapt::Parsed& p : apitest::Answers()) {
      if (p.type != COAP_TYPE_CON || !p.Has(COAP_OPTION_OBSERVE) || !seen_.insert(p.mid).second) continue;
      FromPeer(coapt::Bytes{0x60, 0x00, static_cast<uint8_t>(p.mid >> 8), static_cast<uint8_t>(p.mid)});
    }
    return seen_.size();
  }
  void Observe() {
    FromPeer(Get(0x700, "radio/v0", true));
    tk::RunFor(20);
    ASSERT_EQ(apitest::Answers().size(), 1u);
    ASSERT_NE(api_RadioStatusView().resource->observers, nullptr);
  }
  void RfChange(uint32_t value) {
    api_OnRfStateChange(0, value, 1, 1);
    tk::RunFor(10);
    Notifications();
  }
  // Runs the clock, the peer acknowledging every notification as it comes.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      tk::RunFor(50);
      Notifications();
    }
  }
  using apitest::ApiTest::Get;
  std::set<uint16_t> seen_;
};

// status flag x signal valid x quality valid x flag changed since the last report.
TEST_F(RadioStatusTest, Matrix) {
  struct Case {
    uint8_t flag;
    int16_t rssi;
    uint8_t quality;
    bool flag_changed;
    bool has_rssi, has_quality;
  };
  const Case cases[] = {
      {0, -70, 50, false, true, true},     {0, -70, 255, false, true, false},
      {0, API_RSSI_INVALID, 50, false, false, false}, {0, API_RSSI_INVALID, 255, false, false, false},
      {1, -70, 50, false, true, true},     {1, API_RSSI_INVALID, 50, false, false, false},
      {1, -70, 50, true, false, false},    {0, -70, 50, true, false, false},
  };
  for (const Case& c : cases) {
    g_flag = c.flag_changed ? !c.flag : c.flag;
    (void)Get();  // the flag as last reported
    g_flag = c.flag;
    g_rssi = c.rssi;
    g_quality = c.quality;
    const pb_RadioStatus s = Get();
    SCOPED_TRACE(testing::Message() << int(c.flag) << " " << c.rssi << " " << int(c.quality) << " " << c.flag_changed);
    EXPECT_TRUE(s.has_statusFlag);
    EXPECT_EQ(s.statusFlag, c.flag != 0);
    EXPECT_EQ(s.has_rssi, c.has_rssi);
    EXPECT_EQ(s.has_quality, c.has_quality);
    if (c.has_rssi) {
      EXPECT_EQ(s.rssi, c.rssi);
    }
    if (c.has_quality) {
      EXPECT_EQ(s.quality, c.quality);
    }
    EXPECT_FALSE(s.has_spareNumber);
    if (c.flag_changed) {
      const pb_RadioStatus next = Get();
      EXPECT_EQ(next.has_rssi, c.rssi != API_RSSI_INVALID) << "the next GET reports them again";
    }
  }
}

TEST_F(RadioStatusTest, NotificationsTimeline) {
  Observe();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(api_RadioStatusView().timer_running) << "the poll starts with the first RF state change";
  RfChange(0x1234);
  EXPECT_EQ(Notifications(), 1u) << "an RF state change is notified at once";
  EXPECT_EQ(api_RadioStatusView().rf_event_client, 0x1234u);
  RfChange(0x1234);
  EXPECT_EQ(Notifications(), 1u) << "the same change again: nothing";
  Run(2'500);  // polls at 1000 and 2000 ms after the change
  EXPECT_EQ(Notifications(), 1u) << "polls without a difference stay quiet";
  EXPECT_TRUE(api_RadioStatusView().timer_running);
  RfChange(0x5678);
  EXPECT_EQ(Notifications(), 1u) << "while the poll timer runs the poll reports the change";
  Run(1'000);
  EXPECT_EQ(Notifications(), 2u);
  g_rssi = -60;
  Run(1'000);
  EXPECT_EQ(Notifications(), 3u) << "a new signal strength at the next poll";
  // An invalid signal strength with a valid quality: every poll differs.
  g_rssi = API_RSSI_INVALID;
  Run(1'000);
  const size_t before = Notifications();
  Run(3'000);
  EXPECT_EQ(Notifications(), before + 3);
}

TEST_F(RadioStatusTest, EncodingFailures) {
  std::string error;
  api_RadioStatusTestFailEncoding(1);
  (void)Get(&error);
  EXPECT_EQ(error, "160 GetRadioStatus:101:pb_RadioStatus encoding error (sizing run)");
  api_RadioStatusTestFailEncoding(2);
  (void)Get(&error);
  EXPECT_EQ(error, "160 GetRadioStatus:102:pb_RadioStatus encoding error");
  api_RadioStatusTestFailEncoding(0);
  EXPECT_TRUE(Get().has_statusFlag);
}

TEST_F(RadioStatusTest, Path) {
  char path[9];
  api_CopyRadioPath(path, sizeof path);
  EXPECT_STREQ(path, "radio/v0");
  EXPECT_FATAL(api_CopyRadioPath(path, 8), API_RADIO_FATAL_PATH, 8);
}

TEST_F(RadioStatusTest, SecondRegistrationStops) {
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] { api_RegisterRadio(); }), API_RADIO_FATAL_REGISTERED, 1);
}

// The RF control's client word: a client's own first configuration word; with
// none, the receiver side's current client (the radio not transmitting).
TEST_F(RadioStatusTest, CurrentClientWord) {
  RunOnTask(TASK_IO_HI, [] {
    RfClient* rx = iotxrx_RxClientCreate(RxConfig{451'000'000, 0, 0, 0, 0});
    RfClient* tx = iotxrx_TxClientCreate(TxConfig{452'000'000, 0, 0});
    RfClient* old = iotxrx_CurrentClient(IOTXRX_SIDE_RX);
    EXPECT_EQ(iotxrx_GetCurrentClientWord(rx), 451'000'000u);
    EXPECT_EQ(iotxrx_GetCurrentClientWord(tx), 452'000'000u);
    iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, rx);
    EXPECT_EQ(iotxrx_GetCurrentClientWord(nullptr), 451'000'000u);
    iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, nullptr);
    EXPECT_EQ(iotxrx_GetCurrentClientWord(nullptr), 0u);
    iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, old);
    iotxrx_RxClientDestroy(rx);
    iotxrx_TxClientDestroy(tx);
    EXPECT_EQ(iotxrx_GetCurrentClientWord(rx), 0u) << "a destroyed client has no word";
  });
}

}  // namespace radio_status_test
