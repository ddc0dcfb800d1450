// UBX encoder against a receiver-side checker on UART channel 2 that frames
// and checksums on its own: golden frames, field layouts, the mask and flag
// rules, the short forms, the parsers' length rule and a short write.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/task.h"
#include "drivers/gps_ubx.h"
#include "drivers/serial_port_manager.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/serial_peers.h"
#include "tests/drivers/driver_fixture.h"

namespace {

using tk::Bytes;
using tk::UbxChecker;

constexpr uint8_t kGpsPort = 2;
constexpr uint32_t kGpsController = 1;  // UART channel 2
constexpr uint32_t kGpsOwner = 5;

IoDevice* g_device;
std::function<void()> g_job;

uint32_t Open(IoDevice* d, PortBridge*, IoDevice*, IoDevice*) {
  g_device = d;
  return 0;
}
const PortOwnerOps kGpsOps = {Open, nullptr};

uint32_t Le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

class UbxTest : public DriverTest {
 protected:
  void SetUp() override {
    g_device = nullptr;
    DriverTest::SetUp();
    io_PortPostAssign(kGpsPort, kGpsOwner, &kGpsOps);
    tk::RunFor(20);
    ASSERT_NE(g_device, nullptr);
  }
  void TearDown() override {
    g_job = nullptr;
    DriverTest::TearDown();
  }
  // Runs the builder on the PERS task and returns the frames the receiver got.
  std::vector<UbxChecker::Frame> SentFrames(std::function<void()> job) {
    g_job = std::move(job);
    sys_PostCallNoArgs(TASK_PERS, [](void*) { g_job(); });
    tk::RunFor(20);
    auto frames = checker_.Take();
    for (const auto& f : frames) EXPECT_TRUE(f.checksum_ok);
    EXPECT_EQ(checker_.garbage(), 0u);
    return frames;
  }
  UbxChecker::Frame One(std::function<void()> job) {
    auto frames = SentFrames(std::move(job));
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? UbxChecker::Frame{} : frames[0];
  }
  UbxChecker checker_{kGpsController};
};

TEST_F(UbxTest, AlmanacPollGoldenFrame) {
  EXPECT_EQ(One([] { io_UbxAidAlmPoll(g_device, 5); }).raw, Bytes({0xB5, 0x62, 0x0B, 0x30, 0x01, 0x00, 0x05, 0x41, 0xFF}));
  uint8_t frame[9] = {0xB5, 0x62, 0x0B, 0x30, 0x01, 0x00, 0x05};
  EXPECT_EQ(gps_UbxAppendChecksum(frame, 7), 9);
  EXPECT_EQ(frame[7], 0x41);
  EXPECT_EQ(frame[8], 0xFF);
  frame[1] = 0x63;
  EXPECT_EQ(gps_UbxAppendChecksum(frame, 7), 0) << "no sync bytes";
}

TEST_F(UbxTest, EveryMessageHasItsClassIdAndLength) {
  static const uint32_t words[24] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                     23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
  static const uint8_t hui[72] = {1, 2, 3};
  struct Case {
    const char* what;
    std::function<void()> send;
    uint8_t cls, id;
    size_t length;
  };
  const Case cases[] = {
      {"ephemeris", [] { io_UbxAidEphSend(g_device, 7, 0xABCD, words); }, 0x0B, 0x31, 104},
      {"no ephemeris (HOW 0)", [] { io_UbxAidEphSend(g_device, 7, 0, words); }, 0x0B, 0x31, 8},
      {"ephemeris poll", [] { io_UbxAidEphPoll(g_device, 7); }, 0x0B, 0x31, 1},
      {"almanac", [] { io_UbxAidAlmSend(g_device, 7, 2100, words); }, 0x0B, 0x30, 40},
      {"no almanac (week 0)", [] { io_UbxAidAlmSend(g_device, 7, 0, words); }, 0x0B, 0x30, 8},
      {"health, UTC, ionosphere", [] { io_UbxAidHuiSend(g_device, hui); }, 0x0B, 0x02, 72},
      {"its poll", [] { io_UbxAidHuiPoll(g_device); }, 0x0B, 0x02, 0},
      {"hardware monitor poll", [] { io_UbxMonHwPoll(g_device); }, 0x0A, 0x09, 0},
      {"power request", [] { io_UbxPowerRequest(g_device, 60'000); }, 0x02, 0x41, 8},
      {"AID-INI", [] { io_UbxAidIniSend(g_device, 1, 2, 3, 4, 5, 6, 7); }, 0x0B, 0x01, 48},
  };
  for (const Case& c : cases) {
    const UbxChecker::Frame f = One(c.send);
    EXPECT_EQ(f.cls, c.cls) << c.what;
    EXPECT_EQ(f.id, c.id) << c.what;
    ASSERT_EQ(f.payload.size(), c.length) << c.what;
    if (c.length == 8 && c.cls == 0x0B) {
      EXPECT_EQ(Le32(f.payload, 4), 0u) << c.what;
    }
    if (c.length == 104) {
      EXPECT_EQ(Le32(f.payload, 0), 7u);
      EXPECT_EQ(Le32(f.payload, 4), 0xABCDu);
      EXPECT_EQ(Le32(f.payload, 100), 34u);
    }
    if (c.length == 40) {
      EXPECT_EQ(Le32(f.payload, 36), 18u) << "eight words after the week";
    }
    if (c.cls == 0x02) {
      EXPECT_EQ(Le32(f.payload, 0), 60'000u);
      EXPECT_EQ(Le32(f.payload, 4), 2u);
    }
  }
}

TEST_F(UbxTest, AidIniFieldsAndFlags) {
  struct Case {
    uint32_t position_accuracy;
    uint32_t time_accuracy;
    int32_t altitude;
    uint32_t flags;
  };
  const Case cases[] = {
      {0xFFFFFFFF, 100, 0, 0x2A},
      {50, 0xFFFFFFFF, 0, 0x29},
      {50, 100, 0x7FFFFFFF, 0x6B},
      {0xFFFFFFFF, 0xFFFFFFFF, -5, 0x28},
  };
  for (const Case& c : cases) {
    const UbxChecker::Frame f =
        One([&] { io_UbxAidIniSend(g_device, -10, 20, c.altitude, c.position_accuracy, 2200, 345'678, c.time_accuracy); });
    ASSERT_EQ(f.payload.size(), 48u);
    EXPECT_EQ(Le32(f.payload, 44), c.flags) << c.flags;
    EXPECT_EQ(static_cast<int32_t>(Le32(f.payload, 0)), -10);
    EXPECT_EQ(Le32(f.payload, 4), 20u);
    EXPECT_EQ(static_cast<int32_t>(Le32(f.payload, 8)), c.altitude);
    EXPECT_EQ(Le32(f.payload, 12), c.position_accuracy);
    EXPECT_EQ(Le16(f.payload, 16), 0);
    EXPECT_EQ(Le16(f.payload, 18), 2200);
    EXPECT_EQ(Le32(f.payload, 20), 345'678u);
    EXPECT_EQ(Le32(f.payload, 28), c.time_accuracy);
  }
}

TEST_F(UbxTest, NavigationSettingsMasksFollowTheFlags) {
  // Each row sets one apply flag; the mask gains exactly its bit.
  struct Nav5 {
    int flag;  // 0..6: minElev, fixMode, drLimit, pos, time, staticHold, dgps; -1 none
    uint16_t mask;
  };
  const Nav5 nav5[] = {{-1, 0x01}, {0, 0x03}, {1, 0x05}, {2, 0x09}, {3, 0x11}, {4, 0x21}, {5, 0x41}, {6, 0x81}};
  for (const Nav5& c : nav5) {
    auto on = [&](int i) -> uint8_t { return c.flag == i ? 1 : 0; };
    const UbxChecker::Frame f = One([&] {
      io_UbxCfgNav5Send(g_device, 4, 0x01, 3, on(1), -1000, 10000, -5, on(0), 7, on(2), 250, 100, on(3), 260, 300,
                        on(4), 8, on(5), 60, on(6));
    });
    EXPECT_EQ(f.cls, 0x06);
    EXPECT_EQ(f.id, 0x24);
    ASSERT_EQ(f.payload.size(), 36u);
    EXPECT_EQ(Le16(f.payload, 0), c.mask) << c.flag;
    EXPECT_EQ(f.payload[2], 4);
    EXPECT_EQ(f.payload[3], 3);
    EXPECT_EQ(static_cast<int32_t>(Le32(f.payload, 4)), -1000);
    EXPECT_EQ(Le32(f.payload, 8), 10000u);
    EXPECT_EQ(static_cast<int8_t>(f.payload[12]), -5);
    EXPECT_EQ(f.payload[13], 7);
    EXPECT_EQ(Le16(f.payload, 14), 250);
    EXPECT_EQ(Le16(f.payload, 16), 260);
    EXPECT_EQ(Le16(f.payload, 18), 100);
    EXPECT_EQ(Le16(f.payload, 20), 300);
    EXPECT_EQ(f.payload[22], 8);
    EXPECT_EQ(f.payload[23], 60);
  }
  struct Navx5 {
    int flag;  // 0..3: satellites, C/N0, initial 3D, week rollover
    uint16_t mask;
  };
  const Navx5 navx5[] = {{-1, 0}, {0, 0x4}, {1, 0x8}, {2, 0x40}, {3, 0x200}};
  for (const Navx5& c : navx5) {
    auto on = [&](int i) -> uint8_t { return c.flag == i ? 1 : 0; };
    const UbxChecker::Frame f = One([&] { io_UbxCfgNavx5Send(g_device, 3, 16, on(0), 7, on(1), 1, on(2), 1024, on(3)); });
    EXPECT_EQ(f.cls, 0x06);
    EXPECT_EQ(f.id, 0x23);
    ASSERT_EQ(f.payload.size(), 40u);
    EXPECT_EQ(Le16(f.payload, 0), 0);
    EXPECT_EQ(Le16(f.payload, 2), c.mask) << c.flag;
    EXPECT_EQ(f.payload[10], 3);
    EXPECT_EQ(f.payload[11], 16);
    EXPECT_EQ(f.payload[12], 7);
    EXPECT_EQ(f.payload[14], 1);
    EXPECT_EQ(Le16(f.payload, 18), 1024);
  }
}

TEST_F(UbxTest, ParsersTakeOnlyTheAnswerLength) {
  Bytes alm(40);
  for (size_t i = 0; i < alm.size(); i++) alm[i] = static_cast<uint8_t>(i);
  uint32_t sat = 99, week = 99, words[24] = {};
  EXPECT_EQ(io_UbxAidAlmParse(7, alm.data(), &sat, &week, words), 7);
  EXPECT_EQ(sat, 99u) << "a 7-byte answer is not parsed";
  EXPECT_EQ(io_UbxAidAlmParse(40, alm.data(), &sat, &week, words), 40);
  EXPECT_EQ(sat, 0x03020100u);
  EXPECT_EQ(week, 0x07060504u);
  EXPECT_EQ(words[7], 0x27262524u);
  Bytes eph(104, 0x11);
  uint32_t how = 0;
  sat = 99;
  EXPECT_EQ(io_UbxAidEphParse(103, eph.data(), &sat, &how, words), 103);
  EXPECT_EQ(sat, 99u);
  EXPECT_EQ(io_UbxAidEphParse(104, eph.data(), &sat, &how, words), 104);
  EXPECT_EQ(words[23], 0x11111111u);
  uint8_t record[72] = {};
  const Bytes hui(72, 0x5A);
  EXPECT_EQ(io_UbxAidHuiCopy(71, hui.data(), record), 71);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(io_UbxAidHuiCopy(72, hui.data(), record), 72);
  EXPECT_EQ(record[71], 0x5A);
}

TEST_F(UbxTest, ShortWriteIsLoggedAndNotRetried) {
  board_SerialSetInstant(false);
  static const uint32_t words[24] = {};
  // Fourteen 112-byte frames do not fit the transmit ring and FIFO at once.
  g_job = [] {
    for (int i = 0; i < 14; i++) io_UbxAidEphSend(g_device, 1, 1, words);
  };
  sys_PostCallNoArgs(TASK_PERS, [](void*) { g_job(); });
  tk::RunFor(1'000);
  EXPECT_GE(tk::LogCount(IO_UBX_LOG_SHORT_WRITE), 1u);
  const auto frames = checker_.Take();
  EXPECT_EQ(frames.size() + tk::LogCount(IO_UBX_LOG_SHORT_WRITE), 14u);
  for (const auto& f : frames) EXPECT_TRUE(f.checksum_ok);
}

}  // namespace
