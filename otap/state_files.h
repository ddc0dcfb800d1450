// Progress files of the long over-the-air steps (erase, copy, the update
// appliers): a small file rewritten whole at offset 0 at most every 10 s, so
// that a restart resumes where the last write left the step and repeats at
// most 10 s of work.
//
// The value is the owner's bytes (each owner documents its layout, big-
// endian). A file of another size than the value counts as absent: the
// value given to open is written over it.
//
// Runs on FS_CLIENT: open and close block on the FILESYSTEM task, saves post
// their write there and report back on FS_CLIENT. A save's copy of the value
// lives in one heap block with its request until the write is reported.
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

constexpr uint32_t OTAP_STATE_SAVE_MS = 9999;  // a save writes only after more than this since the last write
constexpr uint32_t OTAP_STATE_VALUE_MAX = 12;
constexpr uint32_t OTAP_STATE_PATH_SIZE = 24;

using OtapSavedFn = void (*)(bool ok);

struct StateFile {
  FsFile* file;
  char path[OTAP_STATE_PATH_SIZE];
  uint64_t last_write_ms;
  OtapSavedFn saved;
};

// Opens or creates path; a file holding length bytes is read into value (a
// resume), any other is given value. The last-write time is now. Null when
// opening, reading or writing fails, or length is 0 or above
// OTAP_STATE_VALUE_MAX.
StateFile* otap_StateFileOpen(const char* path, void* value, uint32_t length, OtapSavedFn saved);
// More than OTAP_STATE_SAVE_MS after the last write: posts the write of a
// copy of value and later calls saved(write ok) on FS_CLIENT, or saved(false)
// at once when the write cannot be posted. Otherwise saved(true) at once.
// A null handle stops the radio.
void otap_StateFileSave(StateFile* file, const void* value, uint32_t length);
// Closes and deletes the file (blocking), frees the handle and clears the
// pointer; true when the file was deleted. A null pointer is false.
bool otap_StateFileClose(StateFile** file);
