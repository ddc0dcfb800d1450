// Hex line channels on a booted radio: logical port 1 (UART channel 1 of the
// serial block model) given to a recording owner that opens a channel on it;
// characters typed on the line come back as decoded lines, sends go out as
// the port's transmit buffer takes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "drivers/serial_port_manager.h"
#include "drivers/structured_log.h"
#include "packet_data/hexline/hex_lines.h"
#include "platform/board/serial_block.h"
#include "tests/core/boot_fixture.h"

namespace hex_lines_test {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // port 1 is UART channel 1 on controller 0
constexpr uint32_t kOwner = 23;

std::vector<Bytes> g_hex_lines;
std::vector<uint8_t> g_accepted;

void OnLine(const PdLine* line) {
  EXPECT_EQ(line->zero, 0u);
  const auto* b = static_cast<const uint8_t*>(line->block);
  g_hex_lines.emplace_back(b, b + line->length);
  sys_Free(line->block);
}
void OnAccept(uint8_t flag) { g_accepted.push_back(flag); }
uint32_t OpenChannel(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  const PdHexChannel c{device, OnLine, OnAccept};
  pd_HexChannelOpen(&c);
  return 0;
}
constexpr PortOwnerOps kOwnerOps = {OpenChannel, nullptr};

uint8_t* Block(const Bytes& b) {
  auto* p = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(b.size())));
  std::memcpy(p, b.data(), b.size());
  return p;
}

class HexLinesTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    g_hex_lines.clear();
    g_accepted.clear();
    board_SerialSetInstant(true);
    io_PortPostAssign(kPort, kOwner, &kOwnerOps);
    tk::RunFor(20);
    device_ = io_PortGetDevice(kPort);
    ASSERT_NE(device_, nullptr);
    RunOnTask(TASK_PERS, [this] { ASSERT_NE(pd_HexChannelOf(device_), nullptr); });
  }
  // At most 500 characters at a time, as a device at line rate sends them
  // (the UART's receive ring holds 600).
  static void Type(const std::string& chars) {
    for (size_t at = 0; at < chars.size(); at += 500) {
      const size_t n = chars.size() - at < 500 ? chars.size() - at : 500;
      board_SerialFeed(kController, reinterpret_cast<const uint8_t*>(chars.data()) + at, n);
      tk::RunFor(20);
    }
    tk::RunFor(30);
  }
  static std::string Sent() {
    std::string out;
    uint8_t buf[512];
    for (int quiet = 0; quiet < 3;) {
      const size_t n = board_SerialTake(kController, buf, sizeof buf);
      out.append(reinterpret_cast<char*>(buf), n);
      quiet = n == 0 ? quiet + 1 : 0;
      tk::RunFor(20);
    }
    return out;
  }
  // Sends on PERS, as the channel's owner does.
  void Send(std::vector<Bytes> blocks, uint8_t raw) {
    RunOnTask(TASK_PERS, [&] {
      for (const Bytes& b : blocks) {
        const PdHexSend s{device_, Block(b), static_cast<uint32_t>(b.size()), 0, raw};
        pd_HexChannelSend(&s);
      }
    });
  }
  IoDevice* device_ = nullptr;
};

TEST_F(HexLinesTest, TypedLinesAreDecodedAndHandedToTheOwner) {
  struct Row {
    const char* typed;
    std::vector<Bytes> lines;
  } rows[] = {
      {"0a1B\r", {{0x0A, 0x1B}}},
      {"0a1\r", {}},                       // odd: dropped
      {"0a1b#", {{0x0A, 0x1B}}},           // "#" ends a line too
      {"\r#\r0a\r", {{0x0A}}},             // terminators with nothing held
      {"0a 1\nb\r", {{0x0A, 0x1B}}},       // blanks and LF inside a line skipped
      {"zz0a1\r0B\rff#", {{0x0B}, {0xFF}}},  // an odd line does not spill into the next
  };
  for (const Row& r : rows) {
    g_hex_lines.clear();
    Type(r.typed);
    EXPECT_EQ(g_hex_lines, r.lines) << r.typed;
  }
  EXPECT_EQ(pd_HexCounts().dropped, 2u);
}

TEST_F(HexLinesTest, AFullLineEndsAtTheNextCharacterWhichIsLost) {
  // 4096 digits, then a 4097th ("2"): the line ends there without it.
  Type(std::string(4096, '1') + "2" + "ab\r");
  ASSERT_EQ(g_hex_lines.size(), 2u);
  EXPECT_EQ(g_hex_lines[0], Bytes(2048, 0x11));
  EXPECT_EQ(g_hex_lines[1], (Bytes{0xAB}));
}

TEST_F(HexLinesTest, ABurstIsReadInBoundedChunks) {
  std::string burst;
  for (int i = 0; i < 749; i++) burst += "5a";
  burst += "\r\n";  // 1500 characters
  Type(burst);
  ASSERT_EQ(g_hex_lines.size(), 1u);
  EXPECT_EQ(g_hex_lines[0], Bytes(749, 0x5A));
  EXPECT_LE(pd_HexCounts().largest_read, PD_HEX_READ_CHUNK);
}

TEST_F(HexLinesTest, SendsGoOutHexEncodedOrRawInOrder) {
  Send({{0x0A, 0xFF}}, 0);
  EXPECT_EQ(Sent(), "0aff\r");
  // A raw block longer than the transmit buffer goes out whole, in order.
  Bytes big(3000);
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>(i * 7);
  Send({big, {0x01, 0x02}}, 1);
  const std::string out = Sent();
  Bytes expect = big;
  expect.push_back(0x01);
  expect.push_back(0x02);
  EXPECT_EQ(Bytes(out.begin(), out.end()), expect);
  EXPECT_EQ(g_accepted, (std::vector<uint8_t>{1, 1, 1}));
}

TEST_F(HexLinesTest, TheTwentyFirstWaitingSendIsRefusedAndFreed) {
  std::vector<Bytes> blocks;
  for (uint8_t i = 0; i < 21; i++) blocks.push_back({i});
  const uint32_t before = sys_HeapLiveBlocks();
  Send(blocks, 0);
  std::vector<uint8_t> expect(20, 1);
  expect.push_back(0);
  EXPECT_EQ(g_accepted, expect);
  std::string want;
  for (int i = 0; i < 20; i++) {
    char t[4];
    snprintf(t, sizeof t, "%02x\r", i);
    want += t;
  }
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(sys_HeapLiveBlocks(), before);  // every block freed, none twice
}

// The port taken away and given back: the owner's second open takes up the
// same channel instead of stopping the radio.
TEST_F(HexLinesTest, TheOwnerOpeningAgainKeepsTheChannel) {
  io_PortPostEvent(kPort);
  tk::RunFor(20);
  io_PortPostAssign(kPort, kOwner, &kOwnerOps);
  tk::RunFor(20);
  device_ = io_PortGetDevice(kPort);
  Type("c0de\r");
  EXPECT_EQ(g_hex_lines, (std::vector<Bytes>{{0xC0, 0xDE}}));
}

// The structured log's stream on the port: its frames go out as they are
// (raw), and a line typed to it goes to the log (which frees it).
TEST_F(HexLinesTest, TheStructuredLogStreamGoesOutRaw) {
  static constexpr uint32_t kLogOwner = 21;
  static constexpr PortOwnerOps kLogOps = {[](IoDevice* device, PortBridge*, IoDevice*, IoDevice*) -> uint32_t {
                                             log_SmlogStreamAttach(device);
                                             return 0;
                                           },
                                           nullptr};
  io_PortPostEvent(kPort);
  tk::RunFor(20);
  io_PortPostAssign(kPort, kLogOwner, &kLogOps);
  tk::RunFor(20);
  const Bytes frame = {0x00, 0x04, 'A', '/', 0x01, 0xFF};
  RunOnTask(TASK_PERS, [&] { log_SmlogStreamSend(io_PortGetDevice(kPort), Block(frame)); });
  const std::string out = Sent();
  EXPECT_EQ(Bytes(out.begin(), out.end()), frame);
  const uint32_t delivered = pd_HexCounts().delivered;
  Type("0102\r");
  EXPECT_EQ(pd_HexCounts().delivered, delivered + 1);  // to the log, not to the earlier owner
  EXPECT_TRUE(g_hex_lines.empty());
  RunOnTask(TASK_PERS, [] { log_SmlogStreamDetach(); });
}

}  // namespace hex_lines_test
