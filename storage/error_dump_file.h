// The crash dump file "err/1": the file side of the fatal-stop recorder.
//
// The FS_CLIENT task saves a pending crash record through
// fs_DumpFileSave, blocking on a semaphore until the file is written; any
// task reads it; the console erases it. Each save replaces the last dump:
// creating an existing file empties it, and the "err/" class (8 blocks)
// holds one dump, not a growing list.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

constexpr char FS_DUMP_FILE[] = "err/1";

// fs_DumpFileSave, fs_DumpFileExists and fs_DumpFileRead are declared with the crash
// recorder's other needs (core/upcalls.h).
// Deletes "err/1"; done runs in the FILESYSTEM task once that is durable. A
// refused request stops the system.
void log_ErrorDumpErase(void (*done)());
// The same without the stop: FS_OK when queued, else the refusal
// (FS_NOT_MOUNTED); done does not run then.
uint32_t log_ErrorDumpEraseRequest(void (*done)());
