#include "platform/board/factory_image.h"

#include <cstring>

#include "platform/board/dsp_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kInfoSize = 44;
constexpr uint32_t kTextSize = 64;
constexpr uint32_t kVersionRoom = 32;  // a version text read as 31 bytes, NUL-padded
constexpr uint8_t kBootItemLength = 19;
constexpr uint8_t kBootBtAddress[6] = {0x00, 0x0D, 0x5E, 0x51, 0x00, 0x01};

void PutText(uint8_t* dst, uint32_t room, const char* text) {
  const size_t n = std::strlen(text);
  if (n + 1 > room) hal_Panic("factory text '%s' longer than %u characters", text, room - 1);
  std::memcpy(dst, text, n + 1);
}

// A text in its field of zeros (room bytes, at most 64), into the parallel
// (nor) or the serial flash.
void PokeText(bool nor, uint32_t address, const char* text, uint32_t room = kTextSize) {
  uint8_t t[kTextSize];
  std::memset(t, 0, sizeof t);
  PutText(t, room, text);
  if (nor) {
    board_NorPoke(address, t, room);
  } else {
    board_SpiFlashPoke(address, t, room);
  }
}

}  // namespace

void board_FactoryImageWrite(const FactoryImage& image) {
  if (image.info_block) {
    // 2A2F6942 6262456C 2F2A, deliverable from byte 10, version from byte 20.
    uint8_t b[kInfoSize];
    std::memset(b, 0, sizeof b);
    const uint8_t magic[10] = {0x2A, 0x2F, 0x69, 0x42, 0x62, 0x62, 0x45, 0x6C, 0x2F, 0x2A};
    std::memcpy(b, magic, sizeof magic);
    PutText(b + 10, 10, image.deliverable);
    PutText(b + 20, kInfoSize - 20, image.version);
    board_SpiFlashPoke(image.bank2 ? FACTORY_INFO_ADDR_BANK2 : FACTORY_INFO_ADDR, b, sizeof b);
  }
  // Production locks the protection register's user words (lock word bit 1
  // cleared); a blank NOR keeps them open (0xFFFE).
  board_NorSetProtectionLock(FACTORY_PR_LOCK_WORD);
  board_SpiFlashPoke(FACTORY_SLOT0_MARKER, &image.slot0_marker, 1);
  if (image.slot0_text != nullptr) PokeText(false, FACTORY_SLOT0_TEXT, image.slot0_text);
  if (image.running_text != nullptr) {
    const uint32_t slot = image.bank2 ? 2 : 1;
    PokeText(false, (slot + 1) * FACTORY_SLOT_SIZE - FACTORY_SLOT_TEXT_BACK, image.running_text, kVersionRoom);
  }
  if (image.flash_text != nullptr) PokeText(true, FACTORY_FLASH_TEXT, image.flash_text, kVersionRoom);
  if (image.alt_text != nullptr) PokeText(true, FACTORY_ALT_TEXT, image.alt_text);
  if (image.platform_name != nullptr) {
    // Boot information block, big-endian:
    //   0   10  magic 2A2F6942 6262456C 2F2A
    //   10  32  platform name, zero-terminated (its 'T' is the checked 0x54)
    //   b   2   item length L = 19: an item area of 2 x 19 - 2 = 36 bytes,
    //           b = (block + 18 + name length) & ~3
    //   b+12 4  unit number 0
    //   b+32 6  the Bluetooth device address 00 0D 5E 51 00 01 (no serial
    //           text follows)
    // Example: "TKR5100UA1SB1_1" (15 characters) at 256 gives b = 288.
    uint8_t b[96];  // b + 38 <= 18 + 31 + 38 for the longest name
    std::memset(b, 0xFF, sizeof b);
    const uint8_t magic[10] = {0x2A, 0x2F, 0x69, 0x42, 0x62, 0x62, 0x45, 0x6C, 0x2F, 0x2A};
    std::memcpy(b, magic, sizeof magic);
    std::memset(b + 10, 0, 32);
    PutText(b + 10, 32, image.platform_name);
    const uint32_t items = ((FACTORY_BOOT_BLOCK + 18 + std::strlen(image.platform_name)) & ~3u) - FACTORY_BOOT_BLOCK;
    b[items] = 0x00;
    b[items + 1] = kBootItemLength;
    std::memset(b + items + 12, 0, 4);
    std::memcpy(b + items + 32, kBootBtAddress, sizeof kBootBtAddress);
    board_NorPoke(FACTORY_BOOT_BLOCK, b, sizeof b);
  }
  board_FactoryDspImageWrite(DSP_IMAGE_DEFAULT_WORDS);
}

void board_FactoryDspImageWrite(uint32_t program_words) {
  const uint32_t words = DSP_IMAGE_HEADER_WORDS + program_words;
  uint8_t w[4];
  auto put = [&](uint32_t addr, uint32_t v) {
    w[0] = static_cast<uint8_t>(v >> 24);
    w[1] = static_cast<uint8_t>(v >> 16);
    w[2] = static_cast<uint8_t>(v >> 8);
    w[3] = static_cast<uint8_t>(v);
    board_NorPoke(addr, w, 4);
  };
  put(DSP_IMAGE_FLASH, 4 * words);
  put(DSP_IMAGE_FLASH + 4, DSP_IMAGE_MAGIC);
  put(DSP_IMAGE_FLASH + 8, program_words);
  for (uint32_t i = 0; i < program_words; ++i) put(DSP_IMAGE_FLASH + 12 + 4 * i, dsp_ImageWord(i));
}
