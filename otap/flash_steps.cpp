#include "otap/flash_steps.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/serial_flash.h"
#include "core/task.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/state_files.h"
#include "otap/update_targets.h"
#include "platform/hal/hal.h"

namespace {

// The end of an erase or copy: its state file deleted, then done.
void StepFinish(StateFile** file, OtapStepDone* done, uint8_t ok) {
  (void)otap_StateFileClose(file);
  const OtapStepDone call = *done;
  *done = nullptr;
  if (call != nullptr) call(ok);
}

// A saved state: the next step, or (logged) the end with 0.
void StepSaved(bool ok, uint32_t which, uint32_t position, void (*finish)(uint8_t), DeferredFn next) {
  if (!ok) {
    log_Error(OTAP_LOG_STEP_SAVE, HAL_HERE(), which, position);
    finish(0);
    return;
  }
  sys_PostCallNoArgs(TASK_FS_CLIENT, next);
}

// ---- Erase --------------------------------------------------------------------------

constexpr uint32_t kEraseBlocks = 0;
constexpr uint32_t kEraseSectors = 1;

struct EraseState {
  uint8_t flash;
  uint32_t phase;
  uint32_t position;
  uint32_t end;
  OtapStepDone done;
  StateFile* file;
};
EraseState g_erase;

struct EraseUnit {
  uint32_t phase;
  uint32_t position;
};

uint32_t Region9Blocks() { return sys_FlashRegionBlocks(OTAP_TARGET2_WRITE_REGION); }

// Phase 1 of flash 0 erases target 1's second copy; of flash 1, target 0's.
uint8_t SectorTarget(uint8_t flash) { return flash == 0 ? 1 : 0; }

void EraseEncode(uint8_t* out) {
  sys_PutBe32(out, g_erase.phase);
  sys_PutBe32(out + 4, g_erase.position);
  sys_PutBe32(out + 8, g_erase.end);
}

// A stored state this erase could have written.
bool EraseStateFits(uint32_t phase, uint32_t position, uint32_t end) {
  if (phase == kEraseBlocks) return g_erase.flash == 0 && position <= Region9Blocks();
  if (phase != kEraseSectors) return false;
  const uint8_t t = SectorTarget(g_erase.flash);
  const uint32_t base = otap_TargetCopyBase(t, 1);
  return end == base + otap_TargetSize(t) && position >= base && position - base <= end - base + OTAP_SERIAL_SECTOR &&
         (position - base) % OTAP_SERIAL_SECTOR == 0;
}

void EraseFinish(uint8_t ok) { StepFinish(&g_erase.file, &g_erase.done, ok); }

void EraseStep(void*);

void OnEraseSaved(bool ok) { StepSaved(ok, 0, g_erase.position, EraseFinish, EraseStep); }

void EraseUnitDone(void* args) {
  if (!sys_ValueOf<bool>(args)) {
    otap_Log(2, "Erase failed at %u", static_cast<unsigned>(g_erase.position));
    EraseFinish(0);
    return;
  }
  g_erase.position += g_erase.phase == kEraseSectors ? OTAP_SERIAL_SECTOR : 1;
  uint8_t value[12];
  EraseEncode(value);
  otap_StateFileSave(g_erase.file, value, sizeof value);
}

void EraseUnitOnDatabase(void* args) {
  const auto unit = sys_ValueOf<EraseUnit>(args);
  bool ok = true;
  if (unit.phase == kEraseSectors) {
    sys_SpiFlashErase(unit.position);  // a sector erase always counts as done
  } else {
    ok = sys_FlashEraseBlock(OTAP_TARGET2_WRITE_REGION, unit.position) != 0;
  }
  sys_PostValue(TASK_FS_CLIENT, EraseUnitDone, ok);
}

void EraseStep(void*) {
  const bool more = g_erase.phase == kEraseSectors ? g_erase.position < g_erase.end
                                                   : g_erase.position < Region9Blocks();
  if (more) {
    sys_PostValue(TASK_DATABASE, EraseUnitOnDatabase, EraseUnit{g_erase.phase, g_erase.position});
    return;
  }
  if (g_erase.phase == kEraseBlocks) {
    g_erase.phase = kEraseSectors;
    g_erase.position = otap_TargetCopyBase(1, 1);
    g_erase.end = g_erase.position + otap_TargetSize(1);
    sys_PostCallNoArgs(TASK_FS_CLIENT, EraseStep);
    return;
  }
  EraseFinish(otap_SlotWordClear(g_erase.flash, 1, 1) ? 1 : 0);
}

// ---- Copy ---------------------------------------------------------------------------

struct CopyState {
  uint8_t target;
  uint32_t position;
  uint32_t steps;
  OtapStepDone done;
  StateFile* file;
};
CopyState g_copy;

void CopyFinish(uint8_t ok) { StepFinish(&g_copy.file, &g_copy.done, ok); }

void CopyStep(void*);

void OnCopySaved(bool ok) { StepSaved(ok, 1, g_copy.position, CopyFinish, CopyStep); }

void CopyStep(void*) {
  g_copy.steps++;
  const uint32_t size = otap_TargetSize(g_copy.target);
  const uint32_t left = size - g_copy.position;
  const uint32_t n = left < OTAP_COPY_PIECE ? left : OTAP_COPY_PIECE;
  uint8_t piece[OTAP_COPY_PIECE];
  if (!otap_TargetRead(0, g_copy.target, g_copy.position, piece, n) ||
      !otap_TargetWrite(g_copy.target, g_copy.position, piece, n)) {
    otap_Log(2, "Copy failed at %u", static_cast<unsigned>(g_copy.position));
    CopyFinish(0);
    return;
  }
  g_copy.position += n;
  if (g_copy.position >= size) {
    CopyFinish(1);
    return;
  }
  uint8_t value[4];
  sys_PutBe32(value, g_copy.position);
  otap_StateFileSave(g_copy.file, value, sizeof value);
}

// ---- Check --------------------------------------------------------------------------

struct Segment {
  uint32_t words;
  uint32_t start;
  uint32_t checksum;
};

struct CheckState {
  bool running;
  uint8_t target;
  uint32_t position;
  OtapStepDone done;
  Segment segments[OTAP_BOOT_SEGMENTS_MAX];
  uint8_t current;
  uint8_t count;
  uint32_t sum;
  uint32_t offset;
};
CheckState g_check;

void CheckFinish(uint8_t ok) {
  g_check.running = false;
  const OtapStepDone done = g_check.done;
  g_check.done = nullptr;
  if (done != nullptr) done(ok);
}

void CheckSegmentBegin(uint8_t index) {
  const Segment& s = g_check.segments[index];
  g_check.current = index;
  g_check.sum = s.checksum;
  g_check.position = 0;
  g_check.offset = s.start - otap_TargetLinkBase(g_check.target);
}

void CheckStep(void*) {
  const Segment& s = g_check.segments[g_check.current];
  const uint32_t bytes = s.words * 4;
  const uint32_t left = bytes - g_check.position;
  const uint32_t n = left < OTAP_CHECK_PIECE ? left : OTAP_CHECK_PIECE;
  uint8_t piece[OTAP_CHECK_PIECE];
  if (!otap_TargetRead(1, g_check.target, g_check.offset + g_check.position, piece, n)) {
    CheckFinish(0);
    return;
  }
  for (uint32_t i = 0; i + 4 <= n; i += 4) g_check.sum += sys_GetBe32(piece + i);
  g_check.position += n;
  if (g_check.position < bytes) {
    sys_PostCallNoArgs(TASK_FS_CLIENT, CheckStep);
    return;
  }
  if (g_check.sum != 0xFFFFFFFFu) {
    otap_Log(2, "Image check failed in segment %u", static_cast<unsigned>(g_check.current));
    CheckFinish(0);
    return;
  }
  if (g_check.current + 1 >= g_check.count) {
    CheckFinish(1);
    return;
  }
  CheckSegmentBegin(static_cast<uint8_t>(g_check.current + 1));
  sys_PostCallNoArgs(TASK_FS_CLIENT, CheckStep);
}

constexpr uint8_t kBootMagic[8] = {0x2A, 0x2F, 0x69, 0x42, 0x62, 0x62, 0x45, 0x6C};

// Reads and checks the boot information block of target's second copy into
// g_check's segments.
bool CheckReadBlock(uint8_t target) {
  uint8_t block[OTAP_BOOT_BLOCK_BYTES];
  const uint32_t block_offset = otap_TargetBlockOffset(target);
  if (!otap_TargetRead(1, target, block_offset, block, sizeof block)) return false;
  if (std::memcmp(block, kBootMagic, sizeof kBootMagic) != 0) return false;
  constexpr uint32_t kWords = OTAP_BOOT_BLOCK_BYTES / 4;
  uint32_t text_end = kWords;
  for (uint32_t w = 0; w <= 10 && text_end == kWords; w++) {
    const uint8_t* p = block + 4 * w;
    if (p[0] == 0 || p[1] == 0 || p[2] == 0 || p[3] == 0) text_end = w;
  }
  if (text_end == kWords) return false;
  const uint64_t address = sys_GetBe32(block + 4 * (text_end + 1));
  const uint64_t table_base = static_cast<uint64_t>(otap_TargetLinkBase(target)) + block_offset;
  if (address < table_base || (address - table_base) / 4 > OTAP_BOOT_TABLE_MAX_INDEX) return false;
  const uint32_t index = static_cast<uint32_t>((address - table_base) / 4);
  const uint64_t low = otap_TargetLinkBase(target);
  const uint64_t high = low + otap_TargetSize(target);
  uint8_t count = 0;
  for (;; count++) {
    const uint8_t* e = block + 4 * (index + 3 * count);  // index <= 47: the sixth entry's first word is word 62
    const uint32_t words = sys_GetBe32(e);
    if (words == 0) break;
    if (count == OTAP_BOOT_SEGMENTS_MAX) return false;
    const Segment s{words, sys_GetBe32(e + 4), sys_GetBe32(e + 8)};
    if (s.start < low || s.start + static_cast<uint64_t>(s.words) * 4 > high) return false;
    g_check.segments[count] = s;
  }
  g_check.count = count;
  return count > 0;
}

}  // namespace

bool otap_EraseStart(uint8_t flash, OtapStepDone done) {
  if (flash > 1) SYS_FATAL(flash, 0);
  if (g_erase.file != nullptr) SYS_FATAL(g_erase.flash, 1);
  g_erase = {};
  g_erase.flash = flash;
  if (flash == 0) {
    g_erase.phase = kEraseBlocks;
  } else {
    g_erase.phase = kEraseSectors;
    g_erase.position = otap_TargetCopyBase(0, 1);
    g_erase.end = g_erase.position + otap_TargetSize(0);
  }
  uint8_t value[12];
  EraseEncode(value);
  uint8_t initial[12];
  std::memcpy(initial, value, sizeof initial);
  g_erase.file = otap_StateFileOpen(OTAP_ERASE_STATE_PATH, value, sizeof value, OnEraseSaved);
  if (g_erase.file == nullptr) return false;
  const uint32_t phase = sys_GetBe32(value);
  const uint32_t position = sys_GetBe32(value + 4);
  const uint32_t end = sys_GetBe32(value + 8);
  if (std::memcmp(value, initial, sizeof value) != 0) {
    if (EraseStateFits(phase, position, end)) {
      g_erase.phase = phase;
      g_erase.position = position;
      g_erase.end = end;
      otap_Log(1, "Erase resumed at %u", static_cast<unsigned>(position));
    } else {
      otap_Log(2, "Erase state ignored");
    }
  }
  g_erase.done = done;
  sys_PostCallNoArgs(TASK_FS_CLIENT, EraseStep);
  return true;
}

bool otap_CopyStart(uint8_t target, OtapStepDone done) {
  const uint32_t size = otap_TargetSize(target);
  if (g_copy.file != nullptr) SYS_FATAL(g_copy.target, 2);
  g_copy = {};
  g_copy.target = target;
  uint8_t value[4] = {};
  g_copy.file = otap_StateFileOpen(OTAP_COPY_STATE_PATH, value, sizeof value, OnCopySaved);
  if (g_copy.file == nullptr) return false;
  const uint32_t stored = sys_GetBe32(value);
  g_copy.position = stored <= size ? stored : 0;
  if (g_copy.position != 0) otap_Log(1, "Copy resumed at %u", static_cast<unsigned>(g_copy.position));
  g_copy.done = done;
  sys_PostCallNoArgs(TASK_FS_CLIENT, CopyStep);
  return true;
}

bool otap_CheckStart(uint8_t target, OtapStepDone done) {
  (void)otap_TargetSize(target);  // a target above 2 stops here
  if (g_check.running) return false;
  g_check = {};
  g_check.target = target;
  if (!CheckReadBlock(target)) {
    otap_Log(2, "Image check of target %u refused", static_cast<unsigned>(target));
    g_check = {};
    return false;
  }
  CheckSegmentBegin(0);
  g_check.running = true;
  g_check.done = done;
  sys_PostCallNoArgs(TASK_FS_CLIENT, CheckStep);
  return true;
}

uint32_t otap_CopyStepCount() { return g_copy.steps; }

void otap_FlashStepsTestPowerUp() {
  g_erase = {};
  g_copy = {};
  g_check = {};
}
