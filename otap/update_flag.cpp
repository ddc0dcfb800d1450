#include "otap/update_flag.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/identity.h"
#include "core/serial_flash.h"
#include "storage/upcalls.h"

namespace {

constexpr uint32_t kSectorMask = ~0xFFFFu;  // 64 KiB erase blocks

void Write(uint32_t word) {
  uint8_t b[4];
  sys_PutBe32(b, word);
  sys_SpiFlashProgram(otap_UpdateFlagAddress(), b, sizeof b);
}

}  // namespace

uint32_t otap_UpdateFlagAddress() { return sys_ImageSlotOffset(2) + sys_ImageSlotSize(); }

uint32_t otap_UpdateFlagRead() {
  uint8_t b[4];
  sys_SpiFlashRead(otap_UpdateFlagAddress(), b, sizeof b);
  return sys_GetBe32(b);
}

void otap_UpdateFlagMarkInProgress() {
  if (otap_UpdateFlagRead() == OTAP_FLAG_IN_PROGRESS) return;
  otap_UpdateFlagErase();
  Write(OTAP_FLAG_IN_PROGRESS);
}

void otap_UpdateFlagMarkCommitted() {
  const uint32_t word = otap_UpdateFlagRead();
  if (word != OTAP_FLAG_IN_PROGRESS) SYS_FATAL(word, OTAP_FLAG_IN_PROGRESS);
  Write(OTAP_FLAG_COMMITTED);
}

void otap_UpdateFlagClear() {
  if (otap_UpdateFlagRead() != OTAP_FLAG_CONFIRMED) Write(OTAP_FLAG_CONFIRMED);
}

bool otap_UpdateFlagInTrial() {
  const uint32_t word = otap_UpdateFlagRead();
  return word >= 2 && word <= OTAP_FLAG_COMMITTED;
}

bool otap_UpdateFlagAsksRollback() { return otap_UpdateFlagRead() == OTAP_FLAG_ROLLBACK; }

void otap_UpdateFlagErase() { sys_SpiFlashErase(otap_UpdateFlagAddress() & kSectorMask); }

bool otap_DatabaseStartCheck() {
  const uint32_t word = otap_UpdateFlagRead();
  if (word == OTAP_FLAG_ROLLBACK || word == OTAP_FLAG_IN_PROGRESS) return false;
  if (word >= 2 && word <= OTAP_FLAG_COMMITTED) {
    // One trial start used: 31 -> 15 -> 7 -> 3 open the database, 3 -> 1
    // is the start that finds the trials exhausted.
    Write(word >> 1);
    return word >= 4;
  }
  return true;
}
