#include "otap/update_appliers.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "otap/inflate_pool.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/state_files.h"
#include "otap/update_targets.h"
#include "platform/hal/hal.h"

namespace {

// Target access at base + position, bounded in 64 bits (the copy's own check
// takes a 32-bit offset, which a large base would wrap).
bool Fits(uint8_t target, uint32_t base, uint32_t position, uint32_t n) {
  return static_cast<uint64_t>(base) + position + n <= otap_TargetSize(target);
}
bool ReadOld(uint8_t target, uint32_t base, uint32_t position, uint8_t* dst, uint32_t n) {
  return Fits(target, base, position, n) && otap_TargetRead(0, target, base + position, dst, n);
}
bool WriteNew(uint8_t target, uint32_t base, uint32_t position, const uint8_t* src, uint32_t n) {
  return Fits(target, base, position, n) && otap_TargetWrite(target, base + position, src, n);
}

void Refuse(uint32_t reason, uint32_t value) {
  log_Error(OTAP_LOG_APPLY_REFUSED, HAL_HERE(), reason, value);
  otap_Log(2, "Apply refused (%u, %u)", static_cast<unsigned>(reason), static_cast<unsigned>(value));
}

// ---- Start --------------------------------------------------------------------------

struct ApplyState {
  OtapFileHeader* header;
  OtapMethodRecord* record;
  FsFile* file;
  OtapApplyDone done;
};
ApplyState g_apply;
uint32_t g_last_status = 0xFFFFFFFFu;
uint32_t g_phases_seen;  // of the last patch

void ApplyRelease() {
  otap_MethodRecordFree(g_apply.record);
  otap_FreeFileHeader(g_apply.header);
  if (g_apply.file != nullptr) fs_Close(&g_apply.file);
  g_apply = {};
}

void ApplyCompletion(uint32_t status) {
  g_last_status = status;
  const OtapApplyDone done = g_apply.done;
  ApplyRelease();
  otap_Log(1, "Apply finished with status %u", static_cast<unsigned>(status));
  if (done != nullptr) done(status == OTAP_APPLY_OK);
}

// ---- Plain and compressed copy ------------------------------------------------------

struct CopyApplier {
  OtapInflate* stream;  // method 1
  FsFile* source;       // method 0
  uint32_t base;
  uint8_t target;
  OtapApplyCompletion completion;
  StateFile* progress;
  uint32_t written;  // the progress file's value
  uint32_t total;    // method 1: bytes the stream produced so far
  DeferredFn step;
};
CopyApplier g_copy;

void CopyFinish(uint32_t status) {
  otap_InflateEnd(g_copy.stream);
  (void)otap_StateFileClose(&g_copy.progress);
  const OtapApplyCompletion completion = g_copy.completion;
  g_copy = {};
  if (completion != nullptr) completion(status);
}

void CopySave() {
  uint8_t value[4];
  sys_PutBe32(value, g_copy.written);
  otap_StateFileSave(g_copy.progress, value, sizeof value);
}

void OnCopySaved(bool ok) {
  if (!ok) {
    log_Error(OTAP_LOG_APPLY_SAVE, HAL_HERE(), g_copy.stream != nullptr ? 1 : 0, g_copy.written);
    CopyFinish(OTAP_APPLY_PROGRESS);
    return;
  }
  sys_PostCallNoArgs(TASK_FS_CLIENT, g_copy.step);
}

// Opens the progress file; its stored value is the bytes written.
bool CopyOpenProgress() {
  uint8_t value[4] = {};
  g_copy.progress = otap_StateFileOpen(OTAP_PATCH_STATE_PATH, value, sizeof value, OnCopySaved);
  if (g_copy.progress == nullptr) return false;
  g_copy.written = sys_GetBe32(value);
  return true;
}

void PlainStep(void*) {
  const uint32_t size = fs_GetSize(g_copy.source);
  const uint32_t position = fs_Tell(g_copy.source);
  const uint32_t remaining = position < size ? size - position : 0;
  if (remaining == 0) {
    CopyFinish(OTAP_APPLY_OK);
    return;
  }
  const uint32_t n = remaining < OTAP_APPLY_PIECE ? remaining : OTAP_APPLY_PIECE;
  uint8_t piece[OTAP_APPLY_PIECE];
  if (!otap_FileReadNext(g_copy.source, n, piece)) {
    CopyFinish(OTAP_APPLY_READ);
    return;
  }
  if (!WriteNew(g_copy.target, g_copy.base, g_copy.written, piece, n)) {
    CopyFinish(OTAP_APPLY_WRITE);
    return;
  }
  g_copy.written += n;
  CopySave();
}

void InflateStep(void*) {
  uint8_t piece[OTAP_APPLY_PIECE];
  int err = 0;
  const uint32_t produced = otap_InflateRead(&err, g_copy.stream, piece, sizeof piece);
  if (err != OTAP_INFLATE_OK && err != OTAP_INFLATE_END) {
    CopyFinish(OTAP_APPLY_INFLATE);
    return;
  }
  const bool end = err == OTAP_INFLATE_END;
  if (produced == 0) {
    // The end reported on a step of its own, after every byte was written.
    const bool done = end && g_copy.total > 0 && g_copy.total >= g_copy.written;
    CopyFinish(done ? OTAP_APPLY_OK : OTAP_APPLY_INFLATE);
    return;
  }
  const uint32_t chunk = g_copy.total;
  g_copy.total += produced;
  if (g_copy.total > g_copy.written) {
    // Written at its own place: a stored count inside a chunk (a stale
    // progress file) rewrites the chunk's first bytes, which hold the same.
    if (!WriteNew(g_copy.target, g_copy.base, chunk, piece, produced)) {
      CopyFinish(OTAP_APPLY_WRITE);
      return;
    }
  } else if (!end) {
    sys_PostCallNoArgs(TASK_FS_CLIENT, InflateStep);  // written before a restart
    return;
  }
  if (end) {
    CopyFinish(OTAP_APPLY_OK);
    return;
  }
  g_copy.written = g_copy.total;
  CopySave();
}

bool CopyBusy() { return g_copy.stream != nullptr || g_copy.source != nullptr || g_copy.progress != nullptr; }

// Takes the copy applier for desc; false (status 9 reported) while it runs.
bool CopyBegin(const OtapApplyDesc& desc, DeferredFn step) {
  if (CopyBusy()) {
    desc.completion(OTAP_APPLY_BUSY);
    return false;
  }
  g_copy = {};
  g_copy.target = desc.target;
  g_copy.base = desc.base;
  g_copy.completion = desc.completion;
  g_copy.step = step;
  return true;
}

// ---- BZDIFF40 -----------------------------------------------------------------------

constexpr uint32_t kPhaseTriple = 0;
constexpr uint32_t kPhaseAdd = 1;
constexpr uint32_t kPhaseExtra = 2;

struct PatchState {
  uint32_t c, d, n;
  OtapInflate* control;
  OtapInflate* diff;
  OtapInflate* extra;
  uint32_t new_position;
  uint32_t old_position;
  uint32_t base;
  uint8_t target;
  int32_t x, y, z;
  OtapApplyCompletion completion;
  uint32_t phase;
  uint32_t progress;
  StateFile* file;
  uint32_t saved_steps;
  uint32_t steps;
  uint32_t accesses;  // target reads and writes (tests)
};
PatchState g_patch;

int32_t DecodeNumber(const uint8_t* p) {
  const uint32_t magnitude = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  const uint32_t value = (p[7] & 0x80) != 0 ? 0u - magnitude : magnitude;
  return static_cast<int32_t>(value);
}

void PatchFinish(uint32_t status) {
  otap_InflateEnd(g_patch.control);
  otap_InflateEnd(g_patch.diff);
  otap_InflateEnd(g_patch.extra);
  (void)otap_StateFileClose(&g_patch.file);
  const OtapApplyCompletion completion = g_patch.completion;
  const uint32_t accesses = g_patch.accesses;
  g_patch = {};
  g_patch.accesses = accesses;
  otap_Log(1, "Patch finished with status %u", static_cast<unsigned>(status));
  if (completion != nullptr) completion(status);
}

void PatchStep(void*);

void OnPatchSaved(bool ok) {
  if (!ok) {
    log_Error(OTAP_LOG_APPLY_SAVE, HAL_HERE(), 2, g_patch.saved_steps);
    PatchFinish(OTAP_APPLY_PROGRESS);
    return;
  }
  sys_PostCallNoArgs(TASK_FS_CLIENT, PatchStep);
}

// Reads exactly n bytes of a stream; false when short or failed.
bool ReadStream(OtapInflate* stream, uint8_t* out, uint32_t n) {
  int err = 0;
  const uint32_t got = otap_InflateRead(&err, stream, out, n);
  return got == n && (err == OTAP_INFLATE_OK || err == OTAP_INFLATE_END);
}

// x or y fits between the new position and N.
bool FitsNew(int32_t v) { return v >= 0 && static_cast<uint32_t>(v) <= g_patch.n - g_patch.new_position; }

// One phase's work; a status other than OK ends the patch (OTAP_APPLY_OK: go on).
uint32_t PatchPhase() {
  uint8_t piece[OTAP_APPLY_PIECE];
  const bool live = g_patch.steps == g_patch.saved_steps;
  g_phases_seen |= 1u << g_patch.phase;
  if (g_patch.phase == kPhaseTriple) {
    uint8_t triple[OTAP_PATCH_TRIPLE_BYTES];
    if (!ReadStream(g_patch.control, triple, sizeof triple)) return OTAP_APPLY_CORRUPT;
    g_patch.x = DecodeNumber(triple);
    g_patch.y = DecodeNumber(triple + 8);
    g_patch.z = DecodeNumber(triple + 16);
    if (!FitsNew(g_patch.x)) return OTAP_APPLY_CORRUPT;
    g_patch.progress = 0;
    g_patch.phase = kPhaseAdd;
    return OTAP_APPLY_OK;
  }
  if (g_patch.phase == kPhaseAdd) {
    const uint32_t left = static_cast<uint32_t>(g_patch.x) - g_patch.progress;
    const uint32_t n = left < OTAP_APPLY_PIECE ? left : OTAP_APPLY_PIECE;
    if (n > 0) {
      if (!ReadStream(g_patch.diff, piece, n)) return OTAP_APPLY_CORRUPT;
      if (live) {
        uint8_t old[OTAP_APPLY_PIECE];
        g_patch.accesses++;
        if (!ReadOld(g_patch.target, g_patch.base, g_patch.old_position, old, n)) return OTAP_APPLY_CORRUPT;
        for (uint32_t i = 0; i < n; i++) piece[i] = static_cast<uint8_t>(piece[i] + old[i]);
        if (!WriteNew(g_patch.target, g_patch.base, g_patch.new_position, piece, n)) return OTAP_APPLY_CORRUPT;
      }
      g_patch.old_position += n;
      g_patch.new_position += n;
      g_patch.progress += n;
    }
    if (g_patch.progress == static_cast<uint32_t>(g_patch.x)) {
      if (!FitsNew(g_patch.y)) return OTAP_APPLY_CORRUPT;
      g_patch.progress = 0;
      g_patch.phase = kPhaseExtra;
    }
    return OTAP_APPLY_OK;
  }
  const uint32_t left = static_cast<uint32_t>(g_patch.y) - g_patch.progress;
  const uint32_t n = left < OTAP_APPLY_PIECE ? left : OTAP_APPLY_PIECE;
  if (n > 0) {
    if (!ReadStream(g_patch.extra, piece, n)) return OTAP_APPLY_CORRUPT;
    if (live) {
      g_patch.accesses++;
      if (!WriteNew(g_patch.target, g_patch.base, g_patch.new_position, piece, n)) return OTAP_APPLY_READ;
    }
    g_patch.new_position += n;
    g_patch.progress += n;
  }
  if (g_patch.progress == static_cast<uint32_t>(g_patch.y)) {
    g_patch.old_position += static_cast<uint32_t>(g_patch.z);  // z may be negative: modulo 2^32
    g_patch.phase = kPhaseTriple;
  }
  return OTAP_APPLY_OK;
}

void PatchStep(void*) {
  if (g_patch.new_position == g_patch.n) {
    PatchFinish(OTAP_APPLY_OK);
    return;
  }
  const uint32_t status = PatchPhase();
  if (status != OTAP_APPLY_OK) {
    PatchFinish(status);
    return;
  }
  const uint32_t taken = g_patch.steps++;
  if (taken >= g_patch.saved_steps) {
    g_patch.saved_steps++;
    uint8_t value[4];
    sys_PutBe32(value, g_patch.saved_steps);
    otap_StateFileSave(g_patch.file, value, sizeof value);
    return;
  }
  sys_PostCallNoArgs(TASK_FS_CLIENT, PatchStep);
}

}  // namespace

// ---- Start --------------------------------------------------------------------------

OtapMethodRecord* otap_MethodRecordRead(FsFile* file) {
  uint8_t b[OTAP_METHOD_RECORD_BYTES];
  if (file == nullptr || !otap_FileReadNext(file, sizeof b, b)) return nullptr;
  auto* r = static_cast<OtapMethodRecord*>(sys_Malloc(sizeof(OtapMethodRecord)));
  r->version = b[0];
  r->method = b[1];
  r->target = b[2];
  r->base = sys_GetBe32(b + 3);
  r->data_offset = fs_Tell(file);
  r->file = file;
  return r;
}

uint8_t otap_MethodRecordTarget(const OtapMethodRecord* record) { return record->target; }

void otap_MethodRecordFree(OtapMethodRecord* record) { sys_Free(record); }

bool otap_ApplyStart(const char* path, OtapApplyDone done) {
  if (g_apply.header != nullptr || g_apply.record != nullptr) {
    Refuse(OTAP_REFUSE_RUNNING, 0);
    return false;
  }
  const uint32_t opened = fs_Open(&g_apply.file, path);
  uint32_t reason = 0;
  uint32_t value = 0;
  if (opened != FS_OK) {
    reason = OTAP_REFUSE_OPEN;
    value = opened;
  } else if ((g_apply.header = otap_CheckFileHeader(g_apply.file)) == nullptr) {
    reason = OTAP_REFUSE_HEADER;
  } else if (otap_FileHeaderType(g_apply.header) != 0) {
    reason = OTAP_REFUSE_TYPE;
    value = otap_FileHeaderType(g_apply.header);
  } else if ((g_apply.record = otap_MethodRecordRead(g_apply.file)) == nullptr) {
    reason = OTAP_REFUSE_RECORD;
  } else if (g_apply.record->version != 0) {
    reason = OTAP_REFUSE_VERSION;
    value = g_apply.record->version;
  } else if (g_apply.record->method > 2) {
    reason = OTAP_REFUSE_METHOD;
    value = g_apply.record->method;
  } else if (g_apply.record->target >= OTAP_TARGETS) {
    reason = OTAP_REFUSE_TARGET;
    value = g_apply.record->target;
  }
  if (reason != 0) {
    Refuse(reason, value);
    ApplyRelease();
    return false;
  }
  static constexpr DeferredFn kAppliers[3] = {otap_PlainCopyStart, otap_InflateCopyStart, patch_apply_start};
  g_apply.done = done;
  otap_Log(1, "Apply method %u to target %u at 0x%X", static_cast<unsigned>(g_apply.record->method),
           static_cast<unsigned>(g_apply.record->target), static_cast<unsigned>(g_apply.record->base));
  sys_PostValue(TASK_FS_CLIENT, kAppliers[g_apply.record->method],
                OtapApplyDesc{g_apply.file, g_apply.record->target, g_apply.record->base, ApplyCompletion});
  return true;
}

void otap_PlainCopyStart(void* args) {
  const auto desc = sys_ValueOf<OtapApplyDesc>(args);
  if (!CopyBegin(desc, PlainStep)) return;
  g_copy.source = desc.file;
  if (!CopyOpenProgress()) {
    CopyFinish(OTAP_APPLY_PROGRESS);
    return;
  }
  // Resume: skip what was written; a count beyond the data starts over.
  const uint32_t position = fs_Tell(desc.file);
  const uint32_t size = fs_GetSize(desc.file);
  if (position > size || g_copy.written > size - position) g_copy.written = 0;
  fs_Seek(desc.file, position + g_copy.written);
  sys_PostCallNoArgs(TASK_FS_CLIENT, PlainStep);
}

void otap_InflateCopyStart(void* args) {
  const auto desc = sys_ValueOf<OtapApplyDesc>(args);
  if (!CopyBegin(desc, InflateStep)) return;
  g_copy.stream = otap_InflateInit(desc.file, fs_Tell(desc.file));
  if (g_copy.stream == nullptr) {
    CopyFinish(OTAP_APPLY_INFLATE);
    return;
  }
  if (!CopyOpenProgress()) {
    CopyFinish(OTAP_APPLY_PROGRESS);
    return;
  }
  sys_PostCallNoArgs(TASK_FS_CLIENT, InflateStep);
}

void patch_apply_start(void* args) {
  const auto desc = sys_ValueOf<OtapApplyDesc>(args);
  if (g_patch.control != nullptr || g_patch.diff != nullptr || g_patch.extra != nullptr || g_patch.file != nullptr) {
    SYS_FATAL(g_patch.phase, g_patch.steps);
  }
  const uint32_t accesses = g_patch.accesses;
  g_patch = {};
  g_patch.accesses = accesses;
  g_phases_seen = 0;
  g_patch.completion = desc.completion;
  g_patch.target = desc.target;
  g_patch.base = desc.base;
  uint8_t head[OTAP_PATCH_HEAD_BYTES];
  if (!otap_FileReadNext(desc.file, sizeof head, head)) {
    PatchFinish(OTAP_APPLY_READ);
    return;
  }
  if (std::memcmp(head, "BZDIFF40", 8) != 0) {
    PatchFinish(OTAP_APPLY_CORRUPT);
    return;
  }
  const int32_t c = DecodeNumber(head + 8);
  const int32_t d = DecodeNumber(head + 16);
  const int32_t n = DecodeNumber(head + 24);
  if (c < 0 || d < 0 || n < 0) {
    log_Error(OTAP_LOG_PATCH_NEGATIVE, HAL_HERE(), c < 0 ? 0 : d < 0 ? 1 : 2,
              static_cast<uint32_t>(c < 0 ? c : d < 0 ? d : n));
    PatchFinish(OTAP_APPLY_CORRUPT);
    return;
  }
  g_patch.c = static_cast<uint32_t>(c);
  g_patch.d = static_cast<uint32_t>(d);
  g_patch.n = static_cast<uint32_t>(n);
  const uint64_t p = fs_Tell(desc.file);
  if (p + g_patch.c + g_patch.d > 0xFFFFFFFFu) {
    PatchFinish(OTAP_APPLY_BUSY);
    return;
  }
  g_patch.control = otap_InflateInit(desc.file, static_cast<uint32_t>(p));
  g_patch.diff = otap_InflateInit(desc.file, static_cast<uint32_t>(p + g_patch.c));
  g_patch.extra = otap_InflateInit(desc.file, static_cast<uint32_t>(p + g_patch.c + g_patch.d));
  if (g_patch.control == nullptr || g_patch.diff == nullptr || g_patch.extra == nullptr) {
    PatchFinish(OTAP_APPLY_BUSY);
    return;
  }
  uint8_t value[4] = {};
  g_patch.file = otap_StateFileOpen(OTAP_PATCH_STATE_PATH, value, sizeof value, OnPatchSaved);
  if (g_patch.file == nullptr) {
    PatchFinish(OTAP_APPLY_PROGRESS);
    return;
  }
  g_patch.saved_steps = sys_GetBe32(value);
  if (g_patch.saved_steps != 0) otap_Log(1, "Patch resumed at step %u", static_cast<unsigned>(g_patch.saved_steps));
  sys_PostCallNoArgs(TASK_FS_CLIENT, PatchStep);
}

OtapPatchView otap_PatchView() {
  return {g_patch.phase, g_patch.steps, g_patch.saved_steps, g_patch.accesses, g_last_status, g_phases_seen};
}

void otap_AppliersTestPowerUp() {
  g_last_status = 0xFFFFFFFFu;
  g_phases_seen = 0;
  g_apply = {};
  g_copy = {};
  g_patch = {};
}
