// The crash dump file "err/1": the file side of the fatal-stop recorder.
//
// The FS_CLIENT task saves a pending crash record through
// fs_DumpFileSave, blocking on a semaphore until the file is written; any
// task reads it; the console erases it. Each save replaces the last dump:
// creating an existing file empties it, and the "err/" class (8 blocks)
// holds one dump, not a growing list.
#pragma once

#include <cstdint>

constexpr char FS_DUMP_FILE[] = "err/1";

// In the FS_CLIENT task: starts the file system's requests (start-up never
// reaches that step on the crash path), creates "err/1" and writes length
// bytes of text into it; returns once the file is durable. False when the
// file system is not mounted (nothing written). A refused request stops the
// system.
bool fs_DumpFileSave(const char* text, uint32_t length);
bool fs_DumpFileExists();
// Copies min(size - 1, file size - offset) bytes from offset and ends them
// with a zero byte; 0 at or past the end; size 0 copies nothing. False
// (nothing copied) when the file does not exist.
bool fs_DumpFileRead(char* dst, uint32_t offset, uint32_t size, uint32_t* copied);
// Deletes "err/1"; done runs in the FILESYSTEM task once that is durable. A
// refused request stops the system.
void log_ErrorDumpErase(void (*done)());
