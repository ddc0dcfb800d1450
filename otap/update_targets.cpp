#include "otap/update_targets.h"

#include <cstddef>

#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/identity.h"
#include "core/port_channel.h"
#include "core/serial_flash.h"
#include "core/upcalls.h"
#include "cp/core/boot_identity.h"
#include "drivers/board_bringup.h"
#include "platform/hal/hal.h"

namespace {

struct SlotChoice {
  bool known;
  uint32_t result;
};
SlotChoice g_choice;
uint32_t g_limit;  // tests: largest copy (0: none)

void CheckTarget(uint8_t target) {
  if (target >= OTAP_TARGETS) SYS_FATAL(target, 0);
}

bool InCopy(uint8_t target, uint32_t offset, uint32_t length) {
  return static_cast<uint64_t>(offset) + length <= otap_TargetSize(target);
}

uint32_t RegionBlockSize(uint32_t region) { return 1u << sys_FlashRegionBlockShift(region); }

// Program-flash copy access, split at block boundaries of region.
bool RegionAccess(uint32_t region, uint32_t offset, uint8_t* dst, const uint8_t* src, uint32_t length) {
  const uint32_t shift = sys_FlashRegionBlockShift(region);
  const uint32_t size = 1u << shift;
  while (length > 0) {
    const uint32_t block = offset >> shift;
    const uint32_t within = offset & (size - 1);
    const uint32_t n = length < size - within ? length : size - within;
    const int ok = dst != nullptr ? sys_FlashRead(region, block, within, n, dst)
                                  : sys_FlashWrite(region, block, within, n, src);
    if (ok == 0) return false;
    offset += n;
    length -= n;
    if (dst != nullptr) dst += n;
    if (src != nullptr) src += n;
  }
  return true;
}

// Serial-flash slot (1 or 2) holding copy of flash 1.
uint32_t SerialSlotOf(uint32_t copy) { return 1 + (otap_SlotSelect() ^ (copy & 1)); }

uint32_t SerialWordAddress(uint32_t slot) { return sys_ImageSlotOffset(slot) + sys_ImageSlotSize() - 4; }

uint16_t SerialWordAt(uint32_t address) {
  uint8_t b[2];
  sys_SpiFlashRead(address, b, sizeof b);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t WordRegion(uint32_t copy) { return copy == 0 ? OTAP_TARGET2_READ_REGION : OTAP_TARGET2_WRITE_REGION; }
uint32_t LastBlock(uint32_t region) { return sys_FlashRegionBlocks(region) - 1; }

void CheckFlash(uint32_t flash) {
  if (flash > 1) SYS_FATAL(flash, 0);
}

uint32_t FirstState(uint32_t flash) { return otap_SlotState(otap_SlotWordRead(flash, 0)); }
uint32_t SecondState(uint32_t flash) { return otap_SlotState(otap_SlotWordRead(flash, 1)); }

bool ClearBit(uint32_t flash, uint32_t copy, uint32_t bit) {
  return otap_SlotWordClear(flash, copy, static_cast<uint16_t>(1u << bit));
}

// Transition 4's erase of the unit holding the second copy's word.
void EraseSecondWordUnit(uint32_t flash) {
  if (flash == 0) {
    const uint32_t region = OTAP_TARGET2_WRITE_REGION;
    if (sys_FlashEraseBlock(region, LastBlock(region)) == 0) SYS_FATAL(region, LastBlock(region));
    return;
  }
  sys_SpiFlashErase(SerialWordAddress(SerialSlotOf(1)) & ~(OTAP_SERIAL_SECTOR - 1));
}

}  // namespace

// ---- Targets ------------------------------------------------------------------------

uint32_t otap_TargetSize(uint8_t target) {
  CheckTarget(target);
  const uint32_t sizes[OTAP_TARGETS] = {sys_ImageSlotSize() - 4, OTAP_TARGET1_SIZE, OTAP_TARGET2_SIZE};
  const uint32_t size = sizes[target];
  return g_limit != 0 && g_limit < size ? g_limit : size;
}

uint32_t otap_TargetCopyBase(uint8_t target, uint8_t copy) {
  CheckTarget(target);
  if (target == 0) return sys_ImageSlotOffset(SerialSlotOf(copy));
  if (target == 1) {
    const bool swapped = io_BoardConfigIsSet(OTAP_BOARD_BANK_BIT) != 0;
    return (copy == 0) != swapped ? OTAP_TARGET1_LOW : OTAP_TARGET1_HIGH;
  }
  return g_FlashRegions[copy == 0 ? OTAP_TARGET2_READ_REGION : OTAP_TARGET2_WRITE_REGION].base;
}

uint32_t otap_TargetLinkBase(uint8_t target) {
  CheckTarget(target);
  if (target == 0) return 0;
  if (target == 1) return OTAP_TARGET1_LOW;
  return g_FlashRegions[OTAP_TARGET2_READ_REGION].base;
}

uint32_t otap_TargetBlockOffset(uint8_t target) {
  CheckTarget(target);
  return target == 0 ? sys_ImageSlotSize() - 256 : 0;
}

uint8_t otap_TargetMedium(uint8_t target) {
  CheckTarget(target);
  return target == 2 ? OTAP_MEDIUM_PROGRAM : OTAP_MEDIUM_SERIAL;
}

bool otap_TargetRead(uint8_t copy, uint8_t target, uint32_t offset, uint8_t* dst, uint32_t length) {
  if (copy > 1 || !InCopy(target, offset, length)) return false;
  if (length == 0) return true;
  if (otap_TargetMedium(target) == OTAP_MEDIUM_PROGRAM) return RegionAccess(WordRegion(copy), offset, dst, nullptr, length);
  sys_SpiFlashRead(otap_TargetCopyBase(target, copy) + offset, dst, length);
  return true;
}

bool otap_TargetWrite(uint8_t target, uint32_t offset, const uint8_t* src, uint32_t length) {
  if (!InCopy(target, offset, length)) return false;
  if (length == 0) return true;
  if (otap_TargetMedium(target) == OTAP_MEDIUM_PROGRAM) {
    return RegionAccess(OTAP_TARGET2_WRITE_REGION, offset, nullptr, src, length);
  }
  sys_SpiFlashProgram(otap_TargetCopyBase(target, 1) + offset, src, length);
  return true;
}

// ---- Slot states --------------------------------------------------------------------

uint16_t otap_SlotWordRead(uint32_t flash, uint32_t copy) {
  CheckFlash(flash);
  if (flash == 1) return SerialWordAt(SerialWordAddress(SerialSlotOf(copy)));
  const uint32_t region = WordRegion(copy);
  uint8_t b[2];
  if (sys_FlashRead(region, LastBlock(region), RegionBlockSize(region) - 4, sizeof b, b) == 0) SYS_FATAL(region, 0);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

bool otap_SlotWordClear(uint32_t flash, uint32_t copy, uint16_t mask) {
  const uint16_t word = static_cast<uint16_t>(otap_SlotWordRead(flash, copy) & ~mask);
  const uint8_t b[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
  if (flash == 1) {
    const uint32_t address = SerialWordAddress(SerialSlotOf(copy));
    sys_SpiFlashProgram(address, b, sizeof b);
    return SerialWordAt(address) == word;
  }
  const uint32_t region = WordRegion(copy);
  if (sys_FlashWrite(region, LastBlock(region), RegionBlockSize(region) - 4, sizeof b, b) == 0) SYS_FATAL(region, 1);
  return true;
}

uint32_t otap_SlotState(uint16_t word) {
  for (uint32_t bit = 10; bit-- > 0;) {
    if ((word & (1u << bit)) == 0) return bit + 1;
  }
  return 0;
}

uint32_t otap_SlotSelect() {
  if (g_choice.known) return g_choice.result;
  const uint32_t c = otap_SlotState(SerialWordAt(SerialWordAddress(1)));
  const uint32_t d = otap_SlotState(SerialWordAt(SerialWordAddress(2)));
  const bool p = otap_Flash0HasReadyCopy();
  uint32_t result = 0;
  if (c == 3) {
    result = 0;
  } else if (d == 3) {
    result = 1;
  } else if (c == 2 && !p) {
    result = 0;
  } else if (c == 2 && d == 4) {
    result = 1;
  } else if (d == 2 && !p) {
    result = 1;
  } else {
    // c = 4:0, d = 4:1, ... c = 8:0, d = 8:1; otherwise slot 1.
    for (uint32_t s = 4; s <= 8; s++) {
      if (c == s || d == s) {
        result = c == s ? 0 : 1;
        break;
      }
    }
  }
  g_choice = {true, result};
  return result;
}

bool otap_SlotTransition(uint32_t flash, uint32_t n) {
  CheckFlash(flash);
  switch (n) {
    case 0:
      if (SecondState(flash) != 1) return false;
      return ClearBit(flash, 0, 7) && ClearBit(flash, 1, 1);
    case 1: {
      const uint32_t s = FirstState(flash);
      if (s < 4 || s > 6) return false;
      return ClearBit(flash, 0, 6) && ClearBit(flash, 1, 7);
    }
    case 2: {
      const uint32_t s = SecondState(flash);
      if (s != 7 && s != 8) return false;
      return ClearBit(flash, 0, 8);
    }
    case 3:
      return ClearBit(flash, 1, 8);
    case 4:
      if (SecondState(flash) != 10) return false;
      EraseSecondWordUnit(flash);
      return ClearBit(flash, 1, 8);
    default:
      return false;
  }
}

bool otap_SlotIsB(uint32_t flash) {
  const uint32_t s = SecondState(flash);
  return s == 7 || s == 8;
}
bool otap_SlotIsP(uint32_t flash) {
  const uint32_t s = FirstState(flash);
  return s >= 4 && s <= 6;
}
bool otap_SlotIsL(uint32_t flash) { return SecondState(flash) == 1; }
bool otap_SlotEraseRequested(uint32_t flash) { return SecondState(flash) == 10; }
bool otap_Flash0HasReadyCopy() { return FirstState(0) == 1 || SecondState(0) == 1; }

// ---- Platform queries ---------------------------------------------------------------

bool otap_PlatformVariantIs(uint32_t variant) { return variant == io_GetPlatformVariant(); }

uintptr_t otap_BootInfoQuery(uint8_t id, uint8_t kind) {
  if (kind > 4) SYS_FATAL(kind, id);
  if ((kind != 1 && kind != 3) || cp_BootInfoValid() == 0) return 0;
  PlatformEntry* entries = sys_PlatformEntries();
  for (uint32_t i = 0; i < SYS_PLATFORM_ENTRIES; i++) {
    if (entries[i].variant != id || entries[i].variant == SYS_PLATFORM_ENTRY_FREE) continue;
    return reinterpret_cast<uintptr_t>(kind == 1 ? entries[i].instance_name : entries[i].platform_name);
  }
  return 0;
}

void otap_TargetsTestPowerUp() {
  g_choice = {};
  g_limit = 0;
}

void otap_TargetTestLimit(uint32_t limit) { g_limit = limit; }
