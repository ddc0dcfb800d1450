// The controllers' start-up images the firmware keeps: made again by the
// test kit's generator, and every record accepted by the chip model.
#include <vector>

#include "Bluetooth/port/bt_vendor_images.h"
#include "platform/board/bt_controller_model.h"
#include "platform/testkit/bt_vendor_gen.h"
#include "platform/testkit/testkit.h"

namespace {

std::vector<uint8_t> g_model_out;
void ModelOut(const uint8_t* data, size_t n) { g_model_out.insert(g_model_out.end(), data, data + n); }

class VendorImagesTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    board_BtControllerSetSink(nullptr);
    board_BtControllerSetChip(BT_CHIP_BCM);
    tk::MachineTest::TearDown();
  }

  // Sends each record (skip: bytes in front of the opcode) to the model and
  // counts the records it answered with status 0.
  static uint32_t Accepted(const uint8_t* image, size_t size, size_t skip) {
    board_BtControllerSetSink(ModelOut);
    uint32_t ok = 0;
    size_t at = 0;
    while (at + skip + 3 <= size) {
      const size_t len = skip + 3 + image[at + skip + 2];
      if (at + len > size) break;
      std::vector<uint8_t> h4 = {0x01};
      h4.insert(h4.end(), image + at + skip, image + at + len);
      g_model_out.clear();
      board_BtControllerFromHost(h4.data(), h4.size());
      tk::RunFor(1);
      if (g_model_out.size() == 7 && g_model_out[6] == 0) ok++;
      at += len;
    }
    return at == size ? ok : 0;
  }
};

TEST_F(VendorImagesTest, KeptImagesAreTheGeneratedOnes) {
  const std::vector<uint8_t> patch = tk::BtSynthPatchImage();
  const std::vector<uint8_t> script = tk::BtSynthScriptImage();
  EXPECT_EQ(patch, std::vector<uint8_t>(bt_PatchImage, bt_PatchImage + BT_PATCH_IMAGE_SIZE));
  EXPECT_EQ(script, std::vector<uint8_t>(bt_ScriptImage, bt_ScriptImage + BT_SCRIPT_IMAGE_SIZE));
}

TEST_F(VendorImagesTest, EveryRecordIsAcceptedByItsChip) {
  board_BtControllerSetChip(BT_CHIP_BCM);
  EXPECT_EQ(Accepted(bt_PatchImage, BT_PATCH_IMAGE_SIZE, 0), 100u);
  std::vector<uint16_t> ops(board_BtControllerOpcodes());
  EXPECT_EQ(ops.back(), 0xFC4E);
  ops.pop_back();
  for (const uint16_t op : ops) EXPECT_EQ(op, 0xFC4C);
  board_BtControllerSetChip(BT_CHIP_CC);
  EXPECT_EQ(Accepted(bt_ScriptImage, BT_SCRIPT_IMAGE_SIZE, 1), 48u);
  for (size_t at = 0; at < BT_SCRIPT_IMAGE_SIZE; at += 4u + bt_ScriptImage[at + 3]) {
    EXPECT_EQ(bt_ScriptImage[at], 0x01) << at;
  }
}

}  // namespace
