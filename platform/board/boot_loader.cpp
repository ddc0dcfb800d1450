// Boot-loader stand-in; behaviour in boot_loader.h.
#include "platform/board/boot_loader.h"

#include <cstring>

#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kArea = HAL_BOOT_AREA;
constexpr uint32_t kAreaLast = HAL_BOOT_AREA + HAL_BOOT_AREA_SIZE - 1;
constexpr uint32_t kVector = 0x4000000C;
constexpr uint32_t kEnv = 0x40000038;
constexpr uint32_t kTexts = 0x4000003C;
constexpr uint32_t kTextsLastStart = 0x400001FD;

BootLoaderRecord g_record;
char g_power_up_letter = BOOTLDR_POWER_UP_LETTER;
char g_image = 'A';  // the image the loader booted last

uint8_t* At(uint32_t target) { return static_cast<uint8_t*>(hal_BootAddr(target)); }

uint32_t GetWord(uint32_t target) {
  const uint8_t* p = At(target);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutWord(uint32_t target, uint32_t v) {
  uint8_t* p = At(target);
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Copies the texts the firmware left, as far as they are well formed.
void ReadFirmwareTexts() {
  uint32_t count = GetWord(kArea);
  if (count > BOOTLDR_MAX_TEXTS) count = BOOTLDR_MAX_TEXTS;
  if (GetWord(kArea + 4) != kVector) count = 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t at = GetWord(kVector + 4 * i);
    if (at < kTexts || at > kTextsLastStart) return;
    uint32_t end = at;
    while (end <= kAreaLast && *At(end) != 0) end++;
    if (end > kAreaLast) return;
    const uint32_t len = end - at < BOOTLDR_TEXT_MAX ? end - at : BOOTLDR_TEXT_MAX;
    std::memcpy(g_record.texts[i], At(at), len);
    g_record.texts[i][len] = '\0';
    g_record.count = i + 1;
  }
}

void Handover(const char* const* texts, uint32_t n) {
  std::memset(At(kArea), 0, HAL_BOOT_AREA_SIZE);
  PutWord(kArea + 4, kVector);
  PutWord(kArea + 8, kEnv);
  uint32_t at = kTexts;
  for (uint32_t i = 0; i < n; i++) {
    const size_t len = std::strlen(texts[i]);
    std::memcpy(At(at), texts[i], len + 1);
    PutWord(kVector + 4 * i, at);
    at += static_cast<uint32_t>(len) + 1;
  }
  PutWord(kArea, n);
}

void HandoverTagged(const char* mode, char restart, char image) {
  const char restart_text[2] = {restart, '\0'};
  const char image_text[3] = {'-', image, '\0'};
  const char* const texts[] = {"LDR0B", mode, restart_text, "-", image_text};
  Handover(texts, 5);
  g_record.handed_image = image;
  g_image = image;
}

bool IsRestartList() {
  if (g_record.count < 4 || std::strcmp(g_record.texts[0], "QxxxF") != 0) return false;
  const char* triple = g_record.texts[1];
  return std::strlen(triple) == 3 && g_record.texts[2][0] != '\0' && g_record.texts[3][0] != '\0';
}

}  // namespace

namespace {

constexpr uint32_t kSlotWord[2] = {0x0FFFFC, 0x17FFFC};     // serial flash, slots 1 and 2
constexpr uint32_t kProgramWord[2] = {0x3AFFFC, 0x3FFFFC};  // program flash, regions 8 and 9

uint32_t g_last_slot = 1;
bool g_last_started;

uint32_t StateOf(uint16_t word) {
  for (uint32_t bit = 10; bit-- > 0;) {
    if ((word & (1u << bit)) == 0) return bit + 1;
  }
  return 0;
}

uint16_t Be16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

uint16_t SlotWord(uint32_t i) {
  uint8_t b[2];
  board_SpiFlashPeek(kSlotWord[i], b, 2);
  return Be16(b);
}

// 1 or 2, by the list in the head comment.
uint32_t PickSlot(uint32_t c, uint32_t d, bool p) {
  if (c == 3) return 1;
  if (d == 3) return 2;
  if (c == 2 && !p) return 1;
  if (c == 2 && d == 4) return 2;
  if (d == 2 && !p) return 2;
  for (uint32_t s = 4; s <= 8; s++) {
    if (c == s) return 1;
    if (d == s) return 2;
  }
  return 1;
}

void SlotRule() {
  bool p = false;
  for (const uint32_t at : kProgramWord) {
    uint8_t b[2];
    board_NorPeek(at, b, 2);
    p = p || StateOf(Be16(b)) == 1;
  }
  const uint16_t c = SlotWord(0);
  const uint16_t d = SlotWord(1);
  g_last_slot = PickSlot(StateOf(c), StateOf(d), p);
  const uint16_t picked = g_last_slot == 1 ? c : d;
  g_last_started = StateOf(picked) == 2;
  // The board takes its configuration from the picked slot, as the real
  // loader has it do: the configuration controller reports that bank.
  board_ConfigCtrlLoadedFrom(g_last_slot);
  if (!g_last_started) return;
  const uint16_t word = static_cast<uint16_t>(picked & ~0x000Cu);
  const uint8_t b[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
  board_SpiFlashPoke(kSlotWord[g_last_slot - 1], b, 2);
}

}  // namespace

uint32_t bootldr_LastSlot() { return g_last_slot; }
bool bootldr_LastSlotStarted() { return g_last_started; }

void bootldr_Run(uint32_t entry) {
  SlotRule();
  g_record = BootLoaderRecord{};
  g_record.entry = entry;
  if (entry == BOOTLDR_POWER_UP) {
    g_image = 'A';
    HandoverTagged("H", g_power_up_letter, 'A');
    return;
  }
  if (entry == HAL_RESET_SOFTWARE) ReadFirmwareTexts();
  g_record.restart_list = entry == HAL_RESET_SOFTWARE && IsRestartList();
  if (!g_record.restart_list) {
    std::memset(At(kArea), 0, HAL_BOOT_AREA_SIZE);
    return;
  }
  const char* last = g_record.texts[g_record.count - 1];
  const char restart = last[std::strlen(last) - 1];
  const char* third = g_record.texts[2];
  const char image = std::strcmp(third, "U") == 0 ? g_image : third[0];
  HandoverTagged(g_record.texts[1], restart, image);
}

const BootLoaderRecord& bootldr_LastReceived() { return g_record; }

void bootldr_PowerUpLetterSet(char letter) { g_power_up_letter = letter; }
