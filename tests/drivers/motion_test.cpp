// Accelerometer driver and the motion and tilt detector on the sensor model.
#include <gtest/gtest.h>

#include "drivers/accel.h"
#include "drivers/motion.h"
#include "platform/board/accel_model.h"
#include "tests/drivers/board_fixture.h"

namespace {

class MotionTest : public BoardTest {
 protected:
  static void Configure(uint32_t mode, uint8_t lower, uint8_t upper) {
    alignas(8) uint8_t c[IO_MOTION_CONFIGURE_SIZE];
    *reinterpret_cast<TaskMessage*>(c) = {IO_MOTION_CONFIGURE_SIZE, IO_MOTION_MSG_CONFIGURE, MSG_KIND_PLAIN};
    io_MotionConfigurePut(c, {mode, 0x2C01, lower, upper});
    io_MotionConfigure(reinterpret_cast<const TaskMessage*>(c));
  }
  // Configures, then polls through the configuration and the settle time.
  static void Running(uint32_t mode, uint8_t lower = 25, uint8_t upper = 60) {
    Configure(mode, lower, upper);
    io_MotionPoll();
    tk::RunFor(60);
    ASSERT_EQ(io_AccelState(), 3u);
  }
  static void Sample(int16_t x, int16_t y, int16_t z) {
    board_AccelPushSample(x, y, z);
    io_MotionPoll();
  }
};

TEST_F(MotionTest, DriverConfiguresSettlesThenAverages) {
  int16_t table[8] = {};
  io_AccelStart(table);
  EXPECT_EQ(table[0], -512);
  EXPECT_EQ(table[7], 128);
  int16_t xyz[3];
  uint32_t events = 0;
  EXPECT_EQ(io_AccelPoll(xyz, &events), IO_ACCEL_CONFIGURING);
  EXPECT_EQ(io_AccelPoll(xyz, &events), IO_ACCEL_CONFIGURING);
  EXPECT_EQ(board_AccelRegister(0x38), 0x96);
  EXPECT_EQ(board_AccelRegister(0x2A), 0x07);
  EXPECT_EQ(board_AccelRegister(0x2E), 0xFF);
  EXPECT_EQ(board_AccelWrites().size(), 17u);  // seven 2-byte writes and the 10-value block
  tk::RunFor(60);
  EXPECT_EQ(io_AccelPoll(xyz, &events), IO_ACCEL_NO_SAMPLES);
  board_AccelPushSample(10, 1, -3);
  board_AccelPushSample(11, 2, -3);
  board_AccelPushSample(12, 2, -3);
  board_AccelSetSource(0x83);
  EXPECT_EQ(io_AccelPoll(xyz, &events), IO_ACCEL_SAMPLE);
  EXPECT_EQ(xyz[0], -11);
  EXPECT_EQ(xyz[1], -1);
  EXPECT_EQ(xyz[2], 3);
  EXPECT_EQ(events, (1u << 31) | (1u << 25) | (1u << 24));
  int16_t again[8] = {};
  io_AccelStart(again);
  EXPECT_EQ(again[0], 0) << "a second start leaves the table unfilled";
}

TEST_F(MotionTest, ReadBeyondRegister58Stops) {
  uint8_t buf[3];
  EXPECT_FATAL(io_AccelRead(0x39, buf, 2), 0x39, 2);
}

TEST_F(MotionTest, AtRestZSpreadAbove115IsMovement) {
  for (int16_t z : {575, 580}) {
    Running(0);
    Sample(0, 0, 0);
    Sample(0, 0, static_cast<int16_t>(-z));  // the driver negates: filtered z goes to z / 5
    EXPECT_EQ(io_MotionLastReported(), z == 580 ? 1u : 0u) << z;
    io_AccelTestReset();
  }
}

TEST_F(MotionTest, StillAfterTwentyPollsAndMovingAtOnce) {
  Running(0);
  for (int i = 0; i < 19; ++i) Sample(0, 0, 0);
  EXPECT_EQ(io_MotionLastReported(), 0u);
  Sample(0, 0, 0);
  EXPECT_EQ(io_MotionLastReported(), 2u) << "the 20th still poll reports";
}

TEST_F(MotionTest, MoveBetweenStillPollsReportsAtOnceAndKeepsTheCount) {
  Running(0);
  for (int i = 0; i < 10; ++i) Sample(0, 0, 0);  // 500 ms of still
  Sample(-100, 0, 0);
  EXPECT_EQ(io_MotionLastReported(), 1u);
  int polls = 0;
  while (io_MotionLastReported() != 2u && polls < 40) {
    Sample(0, 0, 0);
    ++polls;
  }
  // 7 polls until the spike leaves the ring, then the 10 still polls left.
  EXPECT_EQ(polls, 7 + 10);
}

TEST_F(MotionTest, TiltHoldsBetweenItsThresholds) {
  Running(1, 60, 45);  // lower 128 (60 degrees), upper 180 (45 degrees)
  struct Step {
    int16_t x;
    uint32_t want;
  };
  // The filter halves the step each poll; hold each level long enough.
  const Step steps[] = {{-100, 2}, {-150, 2}, {-200, 1}, {-150, 1}, {-100, 2}};
  for (const Step& s : steps) {
    for (int i = 0; i < 40; ++i) Sample(s.x, 0, 0);
    EXPECT_EQ(io_MotionLastReported(), s.want) << s.x;
  }
}

}  // namespace
