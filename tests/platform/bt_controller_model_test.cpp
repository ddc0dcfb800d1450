// The Bluetooth controller chip model: its answers byte for byte, its
// faults, the module's lines and the capture that btmon reads.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/board/bt_controller_model.h"
#include "platform/board/shared_part_model.h"
#include "platform/board/spi_controller.h"
#include "platform/hal/hal.h"
#include "platform/testkit/testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes g_answer;
std::vector<bool> g_routes;

void Collect(const uint8_t* data, size_t n) { g_answer.insert(g_answer.end(), data, data + n); }
void Route(bool on) { g_routes.push_back(on); }

class BtControllerModelTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    g_answer.clear();
    g_routes.clear();
    board_BtControllerSetChip(BT_CHIP_BCM);
    board_BtControllerSetSink(Collect);
  }
  void TearDown() override {
    board_BtControllerSetSink(nullptr);
    board_BtControllerSetRouteHook(nullptr);
    board_BtControllerSetChip(BT_CHIP_BCM);
    board_BtControllerSnoopClose();
    tk::MachineTest::TearDown();
  }

  // The model's bytes for one stream from the host, after the answer delay.
  static Bytes Exchange(const Bytes& h4) {
    g_answer.clear();
    board_BtControllerFromHost(h4.data(), h4.size());
    tk::RunFor(2);
    return g_answer;
  }

  static void Expander3(uint8_t value) {
    SpiPeripheral* p = board_SharedPartPeripheral();
    p->Begin();
    p->Exchange(1);
    p->Exchange(static_cast<uint8_t>(0x80 | value));
    p->End(2, 0);
  }
};

Bytes Params(size_t n) {
  Bytes p(n);
  for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(i + 1);
  return p;
}

Bytes Command(uint16_t opcode, const Bytes& params) {
  Bytes h4 = {0x01, static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
              static_cast<uint8_t>(params.size())};
  h4.insert(h4.end(), params.begin(), params.end());
  return h4;
}

Bytes Complete(uint16_t opcode, uint8_t status) {
  return {0x04, 0x0E, 0x04, 0x01, static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8), status};
}

TEST_F(BtControllerModelTest, EveryCommandGetsItsCommandComplete) {
  struct Row {
    BtChip chip;
    uint16_t opcode;
    size_t params;
    Bytes answer;
  };
  const Bytes version_bcm = {0x04, 0x0E, 0x0C, 0x01, 0x01, 0x10, 0x00, 0x04, 0x00, 0x00, 0x04, 0x0F, 0x00, 0x01, 0x00};
  const Bytes version_cc = {0x04, 0x0E, 0x0C, 0x01, 0x01, 0x10, 0x00, 0x04, 0x00, 0x00, 0x04, 0x0D, 0x00, 0x01, 0x00};
  const Bytes start = {0x04, 0x0E, 0x04, 0x01, 0x2E, 0xFC, 0x00, 0x00, 0x00};
  const Row rows[] = {
      {BT_CHIP_BCM, 0x0C03, 0, Complete(0x0C03, 0)},
      {BT_CHIP_BCM, 0x1001, 0, version_bcm},
      {BT_CHIP_CC, 0x1001, 0, version_cc},
      {BT_CHIP_BCM, 0xFC2E, 0, start},  // and the download mode's two bytes
      {BT_CHIP_BCM, 0xFC4C, 5, Complete(0xFC4C, 0)},
      {BT_CHIP_BCM, 0xFC4C, 255, Complete(0xFC4C, 0)},
      {BT_CHIP_BCM, 0xFC4C, 4, Complete(0xFC4C, 0x12)},  // a patch record without data
      {BT_CHIP_BCM, 0xFC4E, 4, Complete(0xFC4E, 0)},
      {BT_CHIP_BCM, 0xFC4E, 5, Complete(0xFC4E, 0x12)},
      {BT_CHIP_BCM, 0xFC01, 6, Complete(0xFC01, 0)},
      {BT_CHIP_BCM, 0xFC1C, 5, Complete(0xFC1C, 0)},
      {BT_CHIP_BCM, 0xFC27, 12, Complete(0xFC27, 0)},
      {BT_CHIP_BCM, 0xFC27, 11, Complete(0xFC27, 0x12)},
      {BT_CHIP_BCM, 0xFC06, 6, Complete(0xFC06, 0x01)},  // the other chip's command
      {BT_CHIP_CC, 0x0C03, 0, Complete(0x0C03, 0)},
      {BT_CHIP_CC, 0xFF80, 200, Complete(0xFF80, 0)},
      {BT_CHIP_CC, 0xFF80, 4, Complete(0xFF80, 0x12)},
      {BT_CHIP_CC, 0xFC06, 6, Complete(0xFC06, 0)},
      {BT_CHIP_CC, 0xFE10, 5, Complete(0xFE10, 0)},
      {BT_CHIP_CC, 0xFD06, 34, Complete(0xFD06, 0)},
      {BT_CHIP_CC, 0xFD5B, 2, Complete(0xFD5B, 0)},
      {BT_CHIP_CC, 0xFD5B, 3, Complete(0xFD5B, 0x12)},
      {BT_CHIP_CC, 0xFC2E, 0, Complete(0xFC2E, 0x01)},
  };
  for (const Row& r : rows) {
    board_BtControllerSetChip(r.chip);
    EXPECT_EQ(Exchange(Command(r.opcode, Params(r.params))), r.answer)
        << "chip " << r.chip << " opcode " << std::hex << r.opcode << " with " << std::dec << r.params << " bytes";
  }
}

TEST_F(BtControllerModelTest, KeepsWhatTheSetUpWrote) {
  board_BtControllerSetChip(BT_CHIP_CC);
  const Bytes address = {0x20, 0x10, 0x0F, 0xDC, 0x1B, 0x00};
  Exchange(Command(0xFC06, address));
  Exchange(Command(0xFD5B, Bytes{0x01}));  // refused: not kept
  EXPECT_EQ(board_BtControllerParams(0xFC06), address);
  EXPECT_TRUE(board_BtControllerParams(0xFD5B).empty());
  EXPECT_EQ(board_BtControllerOpcodes(), (std::vector<uint16_t>{0xFC06, 0xFD5B}));
}

TEST_F(BtControllerModelTest, ReportsTheManufacturerItIsGiven) {
  board_BtControllerSetManufacturer(10);
  const Bytes answer = Exchange(Command(0x1001, {}));
  ASSERT_EQ(answer.size(), 15u);
  EXPECT_EQ(answer[11], 10);
  EXPECT_EQ(answer[12], 0);
  EXPECT_STREQ(board_BtControllerChipName(), "BCM4329");
}

TEST_F(BtControllerModelTest, InjectedFaultsHitTheNthCommand) {
  const Bytes reset = Command(0x0C03, {});
  board_BtControllerInjectFault(BT_FAULT_STATUS, 2, 0x0C);
  EXPECT_EQ(Exchange(reset), Complete(0x0C03, 0));
  EXPECT_EQ(Exchange(reset), Complete(0x0C03, 0x0C));
  EXPECT_EQ(Exchange(reset), Complete(0x0C03, 0));

  board_BtControllerInjectFault(BT_FAULT_SILENT, 1);
  EXPECT_TRUE(Exchange(reset).empty());
  tk::RunFor(1000);
  EXPECT_TRUE(g_answer.empty()) << "a silent command stays unanswered";

  board_BtControllerInjectFault(BT_FAULT_WRONG_OPCODE, 1);
  EXPECT_EQ(Exchange(reset), Complete(0x0C04, 0));
  board_BtControllerInjectFault(BT_FAULT_WRONG_EVENT, 1);
  EXPECT_EQ(Exchange(reset), (Bytes{0x04, 0x0F, 0x04, 0x01, 0x03, 0x0C, 0x00}));

  board_BtControllerSetChip(BT_CHIP_NONE);
  EXPECT_TRUE(Exchange(reset).empty());
}

TEST_F(BtControllerModelTest, MalformedBytesAreCountedAndSkipped) {
  // An ACL packet and a stray event byte, then a command split in two writes.
  const Bytes junk = {0x02, 0x04};
  EXPECT_TRUE(Exchange(junk).empty());
  EXPECT_EQ(board_BtControllerErrors(), 2u);
  EXPECT_NE(board_BtControllerLastError().find("0x04"), std::string::npos);
  const Bytes reset = Command(0x0C03, {});
  board_BtControllerFromHost(reset.data(), 2);
  EXPECT_EQ(Exchange(Bytes(reset.begin() + 2, reset.end())), Complete(0x0C03, 0));
  EXPECT_EQ(board_BtControllerErrors(), 2u);
}

TEST_F(BtControllerModelTest, ModuleIsOnWithEnableLineAndPowerBits) {
  board_BtControllerSetRouteHook(Route);
  EXPECT_FALSE(board_BtControllerOn());
  hal_Write32(0x80000188, 1u << BT_MODEL_ENABLE_PIN);  // port 0 direction: pin 5 an output
  hal_Write32(0x80000184, 1u << BT_MODEL_ENABLE_PIN);  // driven high
  EXPECT_FALSE(board_BtControllerOn()) << "enabled but not powered";
  Expander3(0x0A);
  EXPECT_TRUE(board_BtControllerOn());
  // A command cut by the enable dropping is forgotten with the answer due.
  board_BtControllerFromHost(Command(0x0C03, {}).data(), 4);
  hal_Write32(0x80000184, 0);
  tk::RunFor(2);
  EXPECT_TRUE(g_answer.empty());
  hal_Write32(0x80000184, 1u << BT_MODEL_ENABLE_PIN);
  Expander3(0x08);
  EXPECT_EQ(g_routes, (std::vector<bool>{true, false, true, false}));
}

TEST_F(BtControllerModelTest, CaptureDecodesWithBtmon) {
  char path[] = "/tmp/kr5100-snoop-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(board_BtControllerSnoopOpen(path));
  Exchange(Command(0x0C03, {}));
  Exchange(Command(0x1001, {}));
  board_BtControllerSnoopClose();
  const std::string cmd = std::string("/usr/bin/btmon -r ") + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int rc = pclose(p);
  unlink(path);
  EXPECT_EQ(rc, 0) << out;
  // btmon names the command "HCI Command: Reset" and decodes both answers.
  EXPECT_NE(out.find("HCI Command: Reset (0x03|0x0003)"), std::string::npos) << out;
  EXPECT_NE(out.find("HCI Event: Command Complete"), std::string::npos) << out;
  EXPECT_NE(out.find("Read Local Version Information"), std::string::npos) << out;
}

}  // namespace
