// Identity texts from the firmware image information block, image slots and
// the configuration controller.
#include <cstring>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/serial_flash.h"
#include "platform/board/factory_image.h"
#include "platform/board/spi_flash.h"
#include "tests/core/storage_fixture.h"

namespace {

class IdentityTest : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    storage_test::StorageTest::SetUp();
    sys_SpiFlashInit();
  }
  // Back to the erased state of everything the factory image writes.
  static void Wipe() {
    const std::vector<uint8_t> ff(512, 0xFF);
    board_SpiFlashPoke(0x580000, ff.data(), 64);
    board_SpiFlashPoke(0xAC0000, ff.data(), 64);
    board_SpiFlashPoke(0x80000 - 512, ff.data(), 512);
    board_NorPoke(0x1100A, ff.data(), 64);
    board_SetConfigStraps(0);
  }
  static void StartUp() {
    sys_ImageSlotInit();
    sys_BootFlagsRead();
    sys_ImageInfoRead();
  }
};

TEST_F(IdentityTest, ErasedSerialFlashKeepsTheDefaults) {
  StartUp();
  EXPECT_STREQ(sys_PlatformName(), "ZADA4");
  EXPECT_STREQ(sys_DeliverableName(), "Q");
  EXPECT_STREQ(sys_InstanceName(), "QUnknown");
  EXPECT_STREQ(sys_FirmwareVersion(), "Unknown");
  EXPECT_STREQ(sys_ImageSlot0Text(), "Missing");
  EXPECT_STREQ(sys_ImageAltText(), "Missing");
  EXPECT_EQ(sys_ImageSlot0Marked(), 0);
}

TEST_F(IdentityTest, InformationBlockSetsTheIdentity) {
  struct Case {
    const char* what;
    bool bank2_strap;
    bool written_bank2;
    const char* version;
    const char* want_instance;
    const char* want_version;
  };
  const Case cases[] = {
      {"valid block", false, false, "2.4.1", "Qinstance_2.4.1", "2.4.1"},
      {"bank strap reads 0xAC0000", true, true, "7", "Qinstance_7", "7"},
      {"block for the other bank is not seen", false, true, "7", "QUnknown", "Unknown"},
      {"version of 23 characters: instance cut to 32", false, false, "ABCDEFGHIJKLMNOPQRSTUVW",
       "Qinstance_ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSTUV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wipe();
    board_SetConfigStraps(c.bank2_strap ? 0x8000 : 0);
    FactoryImage f;
    f.bank2 = c.written_bank2;
    f.version = c.version;
    board_FactoryImageWrite(f);
    StartUp();
    EXPECT_STREQ(sys_InstanceName(), c.want_instance);
    EXPECT_STREQ(sys_FirmwareVersion(), c.want_version);
  }
}

TEST_F(IdentityTest, BadBlocksAreIgnoredAndTheVersionStaysInsideTheBlock) {
  FactoryImage f;
  board_FactoryImageWrite(f);
  uint8_t b[44];
  board_SpiFlashPeek(0x580000, b, sizeof b);
  // A version text that runs to the block's end without a terminator.
  std::memset(b + 20, 'V', 24);
  board_SpiFlashPoke(0x580000, b, sizeof b);
  uint8_t after = 'X';
  board_SpiFlashPoke(0x580000 + 44, &after, 1);
  StartUp();
  EXPECT_STREQ(sys_FirmwareVersion(), std::string(22, 'V').c_str());  // 24 read, the instance bound cuts
  // No terminator within the deliverable's 34 bytes: ignored.
  std::memset(b + 10, 'D', 34);
  board_SpiFlashPoke(0x580000, b, sizeof b);
  StartUp();
  EXPECT_STREQ(sys_InstanceName(), "QUnknown");
  // A wrong version tag: ignored.
  FactoryImage g;
  Wipe();
  board_FactoryImageWrite(g);
  const uint8_t tag = 0x2E;
  board_SpiFlashPoke(0x580000 + 9, &tag, 1);
  StartUp();
  EXPECT_STREQ(sys_InstanceName(), "QUnknown");
}

TEST_F(IdentityTest, ImageTextsAndSlotMarker) {
  struct Case {
    const char* what;
    uint8_t marker;
    const char* slot0;
    const char* alt;
    const char* want_slot0;
    const char* want_alt;
  };
  const Case cases[] = {
      {"unmarked: the alternative text is read", 0xFF, "Q1.0 main", "Q0.9 alt", "Q1.0 main", "Q0.9 alt"},
      {"marked: no alternative text", 1, "Q1.0 main", "Q0.9 alt", "Q1.0 main", "Missing"},
      {"texts not beginning with Q", 0xFF, "X1.0", "q0.9", "Missing", "Missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wipe();
    FactoryImage f;
    f.slot0_marker = c.marker;
    f.slot0_text = c.slot0;
    f.alt_text = c.alt;
    board_FactoryImageWrite(f);
    StartUp();
    EXPECT_EQ(sys_ImageSlot0Marked(), c.marker == 1 ? 1 : 0);
    EXPECT_STREQ(sys_ImageSlot0Text(), c.want_slot0);
    EXPECT_STREQ(sys_ImageAltText(), c.want_alt);
  }
  const uint8_t odd = 0x7E;
  board_SpiFlashPoke(0x80000 - 257, &odd, 1);
  EXPECT_FATAL(sys_BootFlagsRead(), 0x7Eu, 0u);
}

TEST_F(IdentityTest, BankFromTheControllerOrTheStrap) {
  struct Case {
    bool present;
    uint32_t bank;
    uint32_t straps;
    uint32_t want;
  };
  const Case cases[] = {{true, 2, 0, 2}, {true, 1, 0x8000, 1}, {false, 0, 0x8000, 2}, {false, 0, 0, 1}};
  for (const Case& c : cases) {
    board_ConfigCtrlSet(c.present, c.bank);
    board_SetConfigStraps(c.straps);
    StartUp();
    EXPECT_EQ(sys_ImageBank(), c.want) << c.present << c.bank << c.straps;
  }
}

TEST_F(IdentityTest, SlotSelectionTalksToTheController) {
  StartUp();
  sys_ImageSlotSelect(2);
  const ConfigCtrlState st = board_ConfigCtrlState();
  EXPECT_EQ(st.select_word, 0x84000000u | (0x100000u >> 2));
  EXPECT_EQ(st.completions, 3u);
  EXPECT_EQ(st.reconfigures, 1u);
  EXPECT_EQ(sys_ImageSlotSize(), 0x80000u);
  EXPECT_EQ(sys_ImageSlotOffset(1), 0x80000u);
  board_ConfigCtrlSet(false, 0);
  StartUp();
  sys_ImageSlotSelect(1);
  EXPECT_EQ(board_ConfigCtrlState().reconfigures, 1u);  // absent: nothing asked
}

TEST_F(IdentityTest, TextsAreBounded) {
  sys_PlatformNameSet("A-PLATFORM-NAME-LONGER-THAN-32-CHARACTERS");
  EXPECT_EQ(std::strlen(sys_PlatformName()), 32u);
  sys_SerialNumberSet("1234567890123");
  char sn[10];
  EXPECT_EQ(sys_SerialNumberGet(sn), 1);
  EXPECT_STREQ(sn, "123456789");
  uint8_t bt[6] = {};
  EXPECT_FALSE(sys_BtAddressGet(bt));
  const uint8_t addr[6] = {0, 1, 2, 3, 4, 5};
  sys_BtAddressSet(addr);
  EXPECT_TRUE(sys_BtAddressGet(bt));
  EXPECT_EQ(bt[5], 5);
  sys_IdentitySet("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1.0");  // the bound cuts into "instance_"
  EXPECT_STREQ(sys_FirmwareVersion(), "");
  EXPECT_EQ(sys_LocalUnitIndex(), 0u);
}

}  // namespace
