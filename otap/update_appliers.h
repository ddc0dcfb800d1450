// Update appliers: a received software file (type 0) carries the new
// content of one update target as plain bytes, one zlib stream, or a
// BZDIFF40 patch against the target's current image; the applier of its
// method writes that content into the target's second copy in steps of at
// most 128 bytes, one deferred call per step on FS_CLIENT, and keeps its
// progress in "/ru/t/patch_state" (state_files.h, saved at most every
// 10 s) so that a restart resumes it.
//
// Method record: the first 7 payload bytes, directly after the file header.
//   OFFSET SIZE FIELD
//   0      1    record version, 0
//   1      1    method: 0 plain copy, 1 compressed copy (one zlib stream),
//               2 BZDIFF40 patch
//   2      1    update target 0..2 (update_targets.h)
//   3      4    base offset (big-endian) within the target's image
// Example: a compressed image for target 2 at offset 0x100: 00 01 02 00 00 01 00.
//
// BZDIFF40 patch (the method data of method 2):
//   OFFSET     SIZE FIELD
//   0          8    "BZDIFF40"
//   8          8    C, control stream length (encoded number)
//   16         8    D, diff stream length (encoded number)
//   24         8    N, new image size (encoded number)
//   32         C    control: a zlib stream of triples (x, y, z), 24 bytes each
//   32 + C     D    diff: a zlib stream of bytes added to the old image
//   32 + C + D rest extra: a zlib stream of bytes inserted
// Encoded number: the magnitude least significant byte first, the sign in
// bit 7 of byte 7; only bytes 0..3 count, and the result is taken as a signed
// 32-bit number. Example: -5 is 05 00 00 00 00 00 00 80; 0x80000000 without
// the sign bit is negative too.
// Triple (24 bytes of the control stream):
//   OFFSET SIZE FIELD
//   0      8    x: bytes added (old image at the old position + diff, modulo 256)
//   8      8    y: extra bytes then inserted
//   16     8    z: the old position then moves by z (may be negative)
// Positions count from the base offset. Example: N = 4, old "abcd", one
// triple (4, 0, 0) = 04 00 00 00 00 00 00 00 | 8 zero bytes | 8 zero bytes,
// diff 01 01 01 01, gives "bcde".
//
// Progress file value (big-endian u32): bytes written (plain and compressed
// copy) or the step count (patch). A patch resumed after a restart replays
// from its start without touching the target until its step counter reaches
// the stored count; a copy skips what it wrote.
//
// Checks beyond the format: a target above 2 is refused at the start; x and
// y must be non-negative and fit before N, and base + position + length must
// lie inside the copy, compared in 64 bits, so no triple or base offset can
// wrap past the bounds check and write at a wrong place.
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

// Status of an applier.
enum : uint32_t {
  OTAP_APPLY_OK = 0,
  OTAP_APPLY_CORRUPT = 1,       // corrupt or inconsistent patch, a failed add-phase access
  OTAP_APPLY_READ = 3,          // patch header unreadable, a source read, an extra-phase write
  OTAP_APPLY_INFLATE = 4,       // decompression failure in a compressed copy
  OTAP_APPLY_WRITE = 6,         // target write failure in a copy
  OTAP_APPLY_PROGRESS = 8,      // the progress file failed to open or to save
  OTAP_APPLY_BUSY = 9,          // applier busy, or a decompression stream not created
};

constexpr uint32_t OTAP_METHOD_RECORD_BYTES = 7;
constexpr uint32_t OTAP_APPLY_PIECE = 128;
constexpr uint32_t OTAP_PATCH_HEAD_BYTES = 32;
constexpr uint32_t OTAP_PATCH_TRIPLE_BYTES = 24;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_APPLY_REFUSED = 2410,  // a start refused (reason below, value)
  OTAP_LOG_APPLY_SAVE = 2411,     // progress not saved (method, value)
  OTAP_LOG_PATCH_NEGATIVE = 2412, // a negative C, D or N (which, value)
};
// Reasons of OTAP_LOG_APPLY_REFUSED.
enum : uint32_t {
  OTAP_REFUSE_RUNNING = 1,
  OTAP_REFUSE_OPEN = 2,
  OTAP_REFUSE_HEADER = 3,
  OTAP_REFUSE_TYPE = 4,
  OTAP_REFUSE_RECORD = 5,
  OTAP_REFUSE_VERSION = 6,
  OTAP_REFUSE_METHOD = 7,
  OTAP_REFUSE_TARGET = 8,
};

struct OtapMethodRecord {
  uint8_t version;
  uint8_t method;
  uint8_t target;
  uint32_t base;
  uint32_t data_offset;  // file offset of the method data
  FsFile* file;          // the file it was read from (not owned)
};

using OtapApplyDone = void (*)(bool ok);
using OtapApplyCompletion = void (*)(uint32_t status);

// What an applier is started with (by value).
struct OtapApplyDesc {
  FsFile* file;  // positioned at the method data
  uint8_t target;
  uint32_t base;
  OtapApplyCompletion completion;
};

// Starts applying the received file at path; false (logged, done not called)
// while an application runs, or for a file that cannot be opened, a refused
// header, a type other than 0, a method record that is short, of another
// version, method or target. Otherwise done(status == 0) follows on FS_CLIENT.
bool otap_ApplyStart(const char* path, OtapApplyDone done);

// Reads the 7-byte record at the file's position (heap; null when short).
OtapMethodRecord* otap_MethodRecordRead(FsFile* file);
uint8_t otap_MethodRecordTarget(const OtapMethodRecord* record);
void otap_MethodRecordFree(OtapMethodRecord* record);

// The appliers as deferred calls on FS_CLIENT, their argument an
// OtapApplyDesc; each ends by calling the descriptor's completion.
void otap_PlainCopyStart(void* args);
void otap_InflateCopyStart(void* args);
void patch_apply_start(void* args);

// Tests and the fuzz target: where the running patch is (phase 0 triple,
// 1 add, 2 extra), the phases the last patch ran (bit n: phase n), how many
// target accesses it made, and the status the last application ended with
// (0xFFFFFFFF before any).
struct OtapPatchView {
  uint32_t phase;
  uint32_t steps;
  uint32_t saved_steps;
  uint32_t target_accesses;
  uint32_t last_status;
  uint32_t phases_seen;
};
OtapPatchView otap_PatchView();
void otap_AppliersTestPowerUp();
