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
constexpr uint8_t kBlockMagic[10] = {0x2A, 0x2F, 0x69, 0x42, 0x62, 0x62, 0x45, 0x6C, 0x2F, 0x2A};
constexpr uint32_t kSlotBlockBack = 256;  // the image block: slot end - 256
constexpr uint32_t kSlotTextAt = kSlotBlockBack - FACTORY_SLOT_TEXT_BACK;  // the image text: block byte 10

void PutBe32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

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

// The running slot's image block, whole, as an update's image carries it
// (addresses linked from the slot's start):
//   0    10  magic 2A2F6942 6262456C 2F2A
//   10   ..  the image text, zero-terminated (at most 31 characters), at
//            slot end - 246
//   t    4   the segment table's slot-relative address 0x7FF00 + t + 4,
//            t = the word after the one holding the text's zero
//   t+4  12  one segment {0x7FF00 / 4 words, 0, checksum}: the slot up to
//            the block, whose words with the checksum sum to 0xFFFFFFFF
//   t+16 4   0, the table's end
// Example: "QKR5100_1.00.00.0001" (20 characters) ends at byte 30, so t = 32
// and the table sits at slot offset 0x7FF24.
void WriteSlotBlock(uint32_t slot, const char* text) {
  const uint32_t start = slot * FACTORY_SLOT_SIZE;
  const uint32_t block = FACTORY_SLOT_SIZE - kSlotBlockBack;
  uint8_t b[64];
  std::memset(b, 0, sizeof b);
  std::memcpy(b, kBlockMagic, sizeof kBlockMagic);
  PutText(b + kSlotTextAt, kVersionRoom, text);
  const uint32_t table_at = static_cast<uint32_t>((kSlotTextAt + std::strlen(text)) / 4 + 1) * 4;
  uint32_t sum = 0;
  for (uint32_t at = 0; at < block; at += 4) {
    uint8_t w[4];
    board_SpiFlashPeek(start + at, w, 4);
    sum += static_cast<uint32_t>(w[0]) << 24 | static_cast<uint32_t>(w[1]) << 16 | static_cast<uint32_t>(w[2]) << 8 | w[3];
  }
  PutBe32(b + table_at, block + table_at + 4);
  PutBe32(b + table_at + 4, block / 4);
  PutBe32(b + table_at + 8, 0);
  PutBe32(b + table_at + 12, 0xFFFFFFFFu - sum);
  board_SpiFlashPoke(start + block, b, table_at + 20);
}

}  // namespace

void board_FactoryImageWrite(const FactoryImage& image) {
  if (image.info_block) {
    // 2A2F6942 6262456C 2F2A, deliverable from byte 10, version from byte 20.
    uint8_t b[kInfoSize];
    std::memset(b, 0, sizeof b);
    std::memcpy(b, kBlockMagic, sizeof kBlockMagic);
    PutText(b + 10, 10, image.deliverable);
    PutText(b + 20, kInfoSize - 20, image.version);
    board_SpiFlashPoke(image.bank2 ? FACTORY_INFO_ADDR_BANK2 : FACTORY_INFO_ADDR, b, sizeof b);
  }
  // Production locks the protection register's user words (lock word bit 1
  // cleared); a blank NOR keeps them open (0xFFFE).
  board_NorSetProtectionLock(FACTORY_PR_LOCK_WORD);
  board_SpiFlashPoke(FACTORY_SLOT0_MARKER, &image.slot0_marker, 1);
  if (image.slot0_text != nullptr) PokeText(false, FACTORY_SLOT0_TEXT, image.slot0_text);
  if (image.running_text != nullptr) WriteSlotBlock(image.bank2 ? 2 : 1, image.running_text);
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
    std::memcpy(b, kBlockMagic, sizeof kBlockMagic);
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
    PutBe32(w, v);
    board_NorPoke(addr, w, 4);
  };
  put(DSP_IMAGE_FLASH, 4 * words);
  put(DSP_IMAGE_FLASH + 4, DSP_IMAGE_MAGIC);
  put(DSP_IMAGE_FLASH + 8, program_words);
  for (uint32_t i = 0; i < program_words; ++i) put(DSP_IMAGE_FLASH + 12 + 4 * i, dsp_ImageWord(i));
}
