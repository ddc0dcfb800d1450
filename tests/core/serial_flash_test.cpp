// Serial flash driver on the serial flash model: identification, page-split
// programming, erase, bounds.
#include <cstring>
#include <vector>

#include "core/serial_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/testkit/testkit.h"

namespace {

using SerialFlashTest = tk::MachineTest;

std::vector<uint8_t> DefaultTable() {
  std::vector<uint8_t> t(0x54, 0xFF);
  const uint8_t head[16] = {'S', 'F', 'D', 'P', 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x09, 0x30, 0x00, 0x00, 0xFF};
  std::memcpy(t.data(), head, sizeof head);
  const uint32_t density = 0x1000000 * 8 - 1;
  for (int i = 0; i < 4; i++) t[0x34 + i] = static_cast<uint8_t>(density >> (8 * i));
  return t;
}

TEST_F(SerialFlashTest, SizeFromTheParameterTable) {
  sys_SpiFlashInit();
  EXPECT_EQ(sys_SpiFlashSize(), 0x1000000u);
  board_SpiFlashSetSfdp(nullptr, 0);
  sys_SpiFlashIdentify();
  EXPECT_EQ(sys_SpiFlashSize(), 0x200000u);  // no table: the default
  auto t = DefaultTable();
  const uint32_t density = 0x80000 * 8 - 1;  // 4 Mbit: the smallest accepted
  for (int i = 0; i < 4; i++) t[0x34 + i] = static_cast<uint8_t>(density >> (8 * i));
  board_SpiFlashSetSfdp(t.data(), t.size());
  sys_SpiFlashIdentify();
  EXPECT_EQ(sys_SpiFlashSize(), 0x80000u);
}

TEST_F(SerialFlashTest, UnexpectedTableIsFatalWithFoundAndExpected) {
  struct Case {
    const char* what;
    uint32_t at;
    uint8_t value;
    uint32_t info1, info2;
  };
  const Case cases[] = {
      {"major revision", 5, 2, 2, 1},
      {"access protocol", 7, 0xFE, 0xFE, 0xFF},
      {"first parameter header id", 8, 0x81, 0x81, 0},
      {"parameter major revision", 10, 2, 2, 1},
      {"parameter length", 11, 4, 4, 5},
      {"density below 512 KiB", 0x36, 0x03, 0x40000, 0x1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = DefaultTable();
    if (c.at == 0x36) {
      t[0x34] = 0xFF;
      t[0x35] = 0xFF;
      t[0x36] = 0x1F;  // 2 Mbit
      t[0x37] = 0x00;
    } else {
      t[c.at] = c.value;
    }
    board_SpiFlashSetSfdp(t.data(), t.size());
    EXPECT_FATAL(sys_SpiFlashInit(), c.info1, c.info2);
  }
}

TEST_F(SerialFlashTest, ProgramIsSplitAtPageEnds) {
  sys_SpiFlashInit();
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + 1);
  sys_SpiFlashProgram(0x10000 + 250, data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(board_SpiFlashProgramCount(), 3u);  // 6 + 256 + 38 bytes
  std::vector<uint8_t> back(data.size());
  sys_SpiFlashRead(0x10000 + 250, back.data(), static_cast<uint32_t>(back.size()));
  EXPECT_EQ(back, data);
  uint8_t start[4];
  board_SpiFlashPeek(0x10000, start, 4);  // a program that wrapped would have written here
  EXPECT_EQ(std::vector<uint8_t>(start, start + 4), std::vector<uint8_t>(4, 0xFF));
  sys_SpiFlashErase(0x10000 + 0x1234);
  board_SpiFlashPeek(0x10000 + 250, back.data(), static_cast<uint32_t>(back.size()));
  EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 0xFF));
}

TEST_F(SerialFlashTest, ProtectionBitsAreClearedAtIdentification) {
  board_SpiFlashSetProtection(0x9C);
  sys_SpiFlashInit();
  EXPECT_EQ(board_SpiFlashStatus(), 0);
  const uint8_t d = 0x5A;
  sys_SpiFlashProgram(0x20, &d, 1);
  uint8_t b = 0;
  board_SpiFlashPeek(0x20, &b, 1);
  EXPECT_EQ(b, 0x5A);
}

TEST_F(SerialFlashTest, AccessesMustEndWithinTheDevice) {
  sys_SpiFlashInit();
  uint8_t b[32];
  sys_SpiFlashRead(0x1000000 - 2, b, 2);  // ends exactly at the size: the last byte is readable
  const uint8_t last = 0x5A;
  sys_SpiFlashProgram(0x1000000 - 1, &last, 1);
  board_SpiFlashPeek(0x1000000 - 1, b, 1);
  EXPECT_EQ(b[0], 0x5A);
  EXPECT_FATAL(sys_SpiFlashRead(0x1000000 - 2, b, 3), 0u, 0u);  // one byte beyond the size
  sys_SpiFlashInit();
  EXPECT_FATAL(sys_SpiFlashRead(0xFFFFFFF0u, b, 0x20), 0u, 0u);  // wraps in 32 bits
  sys_SpiFlashInit();
  EXPECT_FATAL(sys_SpiFlashProgram(0xFFFFFFFFu, b, 2), 0u, 0u);
  sys_SpiFlashInit();
  EXPECT_FATAL(sys_SpiFlashErase(0x1000000), 0u, 0u);
  board_SpiFlashSetSfdp(nullptr, 0);
  sys_SpiFlashInit();
  EXPECT_FATAL(sys_SpiFlashRead(0x580000, b, 4), 0u, 0u);  // a 2 MiB device
}

}  // namespace
