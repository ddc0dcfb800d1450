// The GPS sentence relay between a field-started radio and a device on the
// framed link (tk::LinkPeer on UART channel 1, speaking the link's message
// layer): fragments sent and received, the drops, the direction rules and
// the stop message, the link end, and end to end with the radio's GPS
// receiver model on UART channel 2.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/framed_link.h"
#include "drivers/serial_port_manager.h"
#include "drivers/upcalls.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_port.h"
#include "location/gps/sentence_relay.h"
#include "platform/testkit/gps_peer.h"
#include "platform/testkit/machine.h"
#include "platform/testkit/serial_peers.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {


constexpr uint8_t kLinkPort = 1;
constexpr uint32_t kLinkController = 0;  // UART channel 1
constexpr uint32_t kRelayReceiver = 1;   // UART channel 2
constexpr uint32_t kFragmentTag = IO_LINK_MSG_TAG_TYPE0 + GPS_RELAY_LINK_FRAGMENT;
constexpr uint32_t kStopTag = IO_LINK_MSG_TAG_TYPE0 + GPS_RELAY_LINK_STOP;

struct RelayMessage {
  uint64_t ms;
  uint32_t tag;
  tk::Bytes user;
};

tk::Bytes Fragment(uint8_t kind, uint8_t index, uint8_t length, uint8_t last, const std::string& data) {
  tk::Bytes b = {kind, index, length, last};
  b.insert(b.end(), data.begin(), data.end());
  b.resize(GPS_RELAY_FRAGMENT_BYTES, 0);
  return b;
}

// A sentence's fragments as the sending side cuts them (60 bytes each).
std::vector<tk::Bytes> Fragments(uint8_t kind, const std::string& text) {
  std::vector<tk::Bytes> out;
  for (size_t at = 0, i = 0; at < text.size(); at += 60, i++) {
    const std::string part = text.substr(at, 60);
    out.push_back(Fragment(kind, static_cast<uint8_t>(i), static_cast<uint8_t>(part.size()),
                           at + 60 >= text.size() ? 1 : 0, part));
  }
  return out;
}

std::function<void()> g_relay_job;

class SentenceRelayTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug();
    ASSERT_FALSE(HasFatalFailure());
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    ASSERT_EQ(tk::RunUntil([] { return gps_PortTestView().receiving; }, 3'000), KERN_RUN_CONDITION);
    // The link to the device up through the message layer, the relay
    // started (as the accessory link start does).
    io_PortPostAssign(kLinkPort, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
    tk::RunFor(20);
    OnTask(TASK_CP, [] { ASSERT_EQ(io_LinkSetHandler([](const uint8_t*) {}), IO_LINK_OK); });
    tk::Bytes answer(12, 0);
    sys_PutBe32(answer.data(), io_LinkStats().identity_crc);
    answer[8] = 1;
    link_.hello_answer = answer;
    link_.SendControl(1, IO_LINK_KIND_POLL);
    Run(1'200);
    ASSERT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
    OnTask(TASK_PERS, [] { gps_RelayStart(); });
    ASSERT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_STARTED});
    sent_.clear();
  }
  void TearDown() override {
    g_relay_job = nullptr;
    tk::MachineTest::TearDown();
  }
  static void OnTask(uint32_t task, std::function<void()> job) {
    g_relay_job = std::move(job);
    RunOnTask(task, [] { g_relay_job(); });
  }
  // Runs ms of radio time; the device reads every 2 ms and keeps the relay's
  // messages (types 0 and 1) with the time they arrived.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 2) {
      tk::RunFor(2);
      for (const tk::LinkPeer::Frame& f : link_.Pump()) {
        if (f.kind() != IO_LINK_KIND_DATA0) continue;
        const tk::LinkPeer::Data d = tk::LinkPeer::Split(f.payload, 2, 2);
        if (d.check_ok && (d.tag == kFragmentTag || d.tag == kStopTag)) sent_.push_back({sys_NowMs(), d.tag, d.user});
      }
    }
  }
  void Send(const tk::Bytes& fragment) {
    link_.SendData(0, kFragmentTag, fragment);
    Run(40);
  }
  static void Forward(uint32_t kind, const std::string& text) {
    static GpsSentenceRecord record;
    record = GpsSentenceRecord{};
    record.kind = kind;
    std::memcpy(record.text, text.data(), std::min(text.size(), sizeof record.text));
    OnTask(TASK_PERS, [] { gps_RelayForward(&record); });
  }
  tk::LinkPeer link_{kLinkController};
  std::vector<RelayMessage> sent_;
};

TEST_F(SentenceRelayTest, ALocalSentenceGoesOutInFragments100MsApart) {
  // A text without a line end fills the 128-byte field: 60, 60 and 8 bytes.
  std::string text = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  Forward(GPS_SENTENCE_RMC, text);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_SENDING});
  Run(500);
  ASSERT_EQ(sent_.size(), 3u);
  std::string field(128, '\0');
  field.replace(0, text.size(), text);
  EXPECT_EQ(sent_[0].user, Fragment(1, 0, 60, 0, field.substr(0, 60)));
  EXPECT_EQ(sent_[1].user, Fragment(1, 1, 60, 0, field.substr(60, 60)));
  EXPECT_EQ(sent_[2].user, Fragment(1, 2, 8, 1, field.substr(120, 8)));
  EXPECT_NEAR(static_cast<double>(sent_[1].ms - sent_[0].ms), 100.0, 12.0);
  EXPECT_NEAR(static_cast<double>(sent_[2].ms - sent_[1].ms), 100.0, 12.0);
  // A text with a CR goes up to and with it: one fragment of 11 bytes.
  sent_.clear();
  Forward(GPS_SENTENCE_GGA, "$GPGGA,1*00\r\nrest");
  Run(300);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].user, Fragment(2, 0, 12, 1, "$GPGGA,1*00\r"));
  // Other kinds are not relayed; a fragment from the peer now stops the relay.
  sent_.clear();
  Forward(GPS_SENTENCE_GSA, "$GPGSA,A*00");
  Run(300);
  EXPECT_TRUE(sent_.empty());
  Send(Fragments(1, "$GPRMC,x*00")[0]);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_STOPPED});
  EXPECT_FALSE(gps_RelayTestView().buffer);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].tag, kStopTag);
  EXPECT_TRUE(sent_[0].user.empty());
}

TEST_F(SentenceRelayTest, FragmentsFromThePeerFeedTheFixEngine) {
  const std::string rmc = tk::GpsPeer::Rmc(tk::GpsPeer::Fix{}).substr(0, 68);  // without CR LF
  for (const tk::Bytes& f : Fragments(1, rmc)) Send(f);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_RECEIVING});
  EXPECT_EQ(std::string(gps_EngineTestView().lastRmc), rmc);
  // Dropped: data past the 128-byte text, lengths 0 and 61; none changes
  // what the engine took, and each is counted.
  struct Case {
    const char* name;
    tk::Bytes fragment;
  };
  const Case drops[] = {
      {"index 2 length 10", Fragment(1, 2, 10, 1, "$GPRMC,9*0")},
      {"length 0", Fragment(1, 0, 0, 1, "")},
      {"length 61", Fragment(1, 0, 61, 1, std::string(60, 'x'))},
      {"length 255", Fragment(1, 1, 255, 1, std::string(60, 'y'))},
  };
  for (const Case& c : drops) {
    const uint32_t before = gps_RelayTestView().dropped;
    Send(c.fragment);
    EXPECT_EQ(gps_RelayTestView().dropped, before + 1) << c.name;
    EXPECT_EQ(std::string(gps_EngineTestView().lastRmc), rmc) << c.name;
  }
  // A full 128-byte text arrives terminated within its field.
  const std::string full = "$GPGGA," + std::string(121, '7');
  for (const tk::Bytes& f : Fragments(2, full)) Send(f);
  EXPECT_EQ(std::string(gps_EngineTestView().lastGga), full.substr(0, 127));
  // A local RMC while receiving stops the relay with the stop message.
  sent_.clear();
  Forward(GPS_SENTENCE_RMC, rmc);
  Run(200);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_STOPPED});
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].tag, kStopTag);
  // Stopped: the peer's fragments are not taken; the link end frees it all.
  const uint32_t reassembled = gps_RelayTestView().reassembled;
  for (const tk::Bytes& f : Fragments(1, rmc)) Send(f);
  EXPECT_EQ(gps_RelayTestView().reassembled, reassembled);
  OnTask(TASK_PERS, [] { gps_RelayEnd(); });
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_IDLE});
  OnTask(TASK_PERS, [] { gps_RelayStart(); });
  for (const tk::Bytes& f : Fragments(1, rmc)) Send(f);
  EXPECT_EQ(gps_RelayTestView().reassembled, reassembled + 1) << "a new link relays again";
}

TEST_F(SentenceRelayTest, ThePeersStopAndTheLinkEnd) {
  // The peer's relay stop (type 1) while sending: stopped, answered with ours.
  Forward(GPS_SENTENCE_RMC, "$GPRMC,1*00");
  Run(300);
  sent_.clear();
  link_.SendData(0, kStopTag, {});
  Run(50);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_STOPPED});
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].tag, kStopTag);
  // Another stop changes nothing; the link end goes back to idle.
  link_.SendData(0, kStopTag, {});
  Run(50);
  EXPECT_EQ(sent_.size(), 1u);
  OnTask(TASK_PERS, [] { gps_RelayEnd(); });
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_IDLE});
  EXPECT_FALSE(gps_RelayTestView().buffer);
  // Ending while a sentence is in flight frees the buffer the timer used.
  OnTask(TASK_PERS, [] { gps_RelayStart(); });
  Forward(GPS_SENTENCE_RMC, "$GPRMC,2*00");
  Run(50);
  OnTask(TASK_PERS, [] { gps_RelayEnd(); });
  sent_.clear();
  Run(300);
  EXPECT_TRUE(sent_.empty());
  EXPECT_FALSE(gps_RelayTestView().buffer);
}

TEST_F(SentenceRelayTest, EndToEndWithTheRadiosReceiver) {
  // The radio's receiver delivers: both sentences reach the device.
  tk::GpsPeer receiver(kRelayReceiver);
  for (int second = 0; second < 3; second++) {
    receiver.Send(tk::GpsPeer::Rmc(receiver.fix) + tk::GpsPeer::Gga(receiver.fix));
    receiver.Pump();
    Run(1'000);
  }
  std::vector<uint8_t> kinds;
  for (const RelayMessage& s : sent_)
    if (s.tag == kFragmentTag && s.user[3] == 1) kinds.push_back(s.user[0]);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), GPS_SENTENCE_RMC), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), GPS_SENTENCE_GGA), kinds.end());
  const std::string gga = tk::GpsPeer::Gga(receiver.fix);
  std::string text;
  for (const RelayMessage& s : sent_) {
    if (s.tag != kFragmentTag || s.user[0] != GPS_SENTENCE_GGA) continue;
    if (s.user[1] == 0) text.clear();
    text.append(reinterpret_cast<const char*>(s.user.data() + 4), s.user[2]);
  }
  EXPECT_EQ(text.substr(0, gga.size() - 2), gga.substr(0, gga.size() - 2));

  // Next link, the radio's receiver silent: the device's sentences make the
  // fix engine report the device's position.
  OnTask(TASK_PERS, [] { gps_RelayEnd(); });
  OnTask(TASK_PERS, [] { gps_RelayStart(); });
  receiver.silent = true;
  tk::GpsPeer::Fix there;
  there.latitude = "5130.000";
  there.longitude = "00007.500";
  there.ew = 'W';
  for (int second = 0; second < 2; second++) {
    for (const std::string& s : {tk::GpsPeer::Rmc(there), tk::GpsPeer::Gga(there)})
      for (const tk::Bytes& f : Fragments(s.rfind("$GPRMC", 0) == 0 ? 1 : 2, s.substr(0, s.size() - 2))) Send(f);
    Run(800);
  }
  GpsFix fix{};
  ASSERT_NE(gps_GetLatestFix(&fix), 0u);
  const GpsPosition p = gps_FixToPosition(&fix);
  EXPECT_EQ(p.latitude, 515000000);
  EXPECT_EQ(p.longitude, -1250000);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_RECEIVING});
}

}  // namespace
