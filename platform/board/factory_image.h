// Factory contents of the storage devices, as the radio leaves production:
// the firmware image information block in the serial flash (0x580000, or
// 0xAC0000 for bank 2), the slot 0 marker and image text at the end of serial
// flash slot 0, the running image's block at the end of its own slot (slot
// 1, or slot 2 for bank 2: magic, the image text at slot end - 246 and a
// segment table over the rest of the slot, as an update's image carries
// it), the flash version text in the parallel flash (region
// 8, block 0, byte 10, at 0x36000A), the alternative image text in the
// parallel flash (region 5, block 0, offset 0x100A, at 0x1100A), and the boot
// information block in the parallel flash (region 0, offset 256) with the
// board's platform name.
//
// Texts (each zero-terminated in a field of zeros: 64 bytes, 32 for the
// running image's text and the flash version text, which readers take as 31
// bytes):
//   platform name  "<prefix>_<number>": the hardware-id text an update's
//                  manifest checks, e.g. "TKR5100UA1SB1_1" (prefix
//                  "TKR5100UA1SB1", number 1)
//   version        "<name>_<major>.<minor:02>.<patch:02>.<build:04>", e.g.
//                  "KR5100_1.00.00.0001"; the radio's instance text is
//                  "Qinstance_" and the version ("Qinstance_KR5100_1.00.00.0001"),
//                  which a version check named "Qinstance_KR5100" matches
//   image texts    'Q' and the version, e.g. "QKR5100_1.00.00.0001"
// The protection register's lock word is written with the user words
// locked (FACTORY_PR_LOCK_WORD). Used by the simulator on its first
// start and by tests; it writes the devices' contents directly.
#pragma once

#include <cstdint>

constexpr char FACTORY_PLATFORM_NAME[] = "TKR5100UA1SB1_1";
constexpr char FACTORY_VERSION[] = "KR5100_1.00.00.0001";
constexpr char FACTORY_IMAGE_TEXT[] = "QKR5100_1.00.00.0001";

struct FactoryImage {
  bool info_block = true;
  bool bank2 = false;                 // the information block at 0xAC0000
  const char* deliverable = "Q";      // at most 9 characters
  const char* version = "1.0.0";      // at most 23 characters
  uint8_t slot0_marker = 0xFF;        // 1 marks slot 0, 0xFF leaves it erased
  const char* slot0_text = nullptr;   // null: erased
  const char* running_text = nullptr; // the running slot's (1, or 2 for bank 2) image text; null: erased
  const char* flash_text = nullptr;   // region 8, byte 10; null: erased
  const char* alt_text = nullptr;     // null: erased
  // Platform name of the boot information block (null: no block), at most 31
  // characters. From index 0: 'T' (the block's checked byte), 7..8 the band
  // code (8 the board letter), 9 the subtype digit 1 or 2, 10..11 no digits,
  // 12 the board row number 1 or 2; then '_' and the hardware-id number.
  const char* platform_name = FACTORY_PLATFORM_NAME;
};

constexpr uint32_t FACTORY_INFO_ADDR = 0x580000;
constexpr uint32_t FACTORY_INFO_ADDR_BANK2 = 0xAC0000;
constexpr uint32_t FACTORY_SLOT_SIZE = 0x80000;
constexpr uint32_t FACTORY_SLOT0_MARKER = FACTORY_SLOT_SIZE - 257;
constexpr uint32_t FACTORY_SLOT0_TEXT = FACTORY_SLOT_SIZE - 246;
constexpr uint32_t FACTORY_SLOT_TEXT_BACK = 246;  // image text: slot end - 246
constexpr uint32_t FACTORY_FLASH_TEXT = 0x36000A;  // parallel flash region 8 (0x360000), byte 10
constexpr uint32_t FACTORY_ALT_TEXT = 0x1100A;
constexpr uint16_t FACTORY_PR_LOCK_WORD = 0xFFFC;  // factory and user words locked
constexpr uint32_t FACTORY_BOOT_BLOCK = 0x100;  // parallel flash region 0 starts at 0

void board_FactoryImageWrite(const FactoryImage& image);

// The DSP program image (platform/board/dsp_image.h) with program_words words
// in parallel flash region 8; board_FactoryImageWrite writes the default one.
void board_FactoryDspImageWrite(uint32_t program_words);
