// File-system console commands: 590 (volume and quota report, erase on the
// next start) and 591 (ls, cat, rm, alloc).
//
// The handlers run in the console's task and are plain functions until the
// console exists. A returned text is a sys_Malloc block the caller frees;
// *done is 1 when the returned text (or status) is the whole answer and 0
// when replies follow from the FILESYSTEM task (reply id 193 for 590, 194 for
// 591). *status 3 refuses a command: an unknown word or argument, a missing
// argument, or a listing, print or allocation started while one is pending
// (the pending one carries on).
#pragma once

#include <cstdint>

constexpr uint32_t FS_CONSOLE_INFO_REPLY = 193;
constexpr uint32_t FS_CONSOLE_FILE_REPLY = 194;
constexpr uint32_t FS_CONSOLE_REFUSED = 3;
constexpr uint32_t FS_CONSOLE_REPORT_SIZE = 400;
constexpr uint32_t FS_CONSOLE_CAT_TEXT = 80;  // characters per reply in text mode
constexpr uint32_t FS_CONSOLE_CAT_HEX = 40;   // bytes per reply in hexadecimal mode
constexpr uint32_t FS_CONSOLE_CAT_MS = 50;    // between two "cat" replies
constexpr uint32_t FS_CONSOLE_LIST_MAX = 340; // characters of one "ls" reply

char* fs_ConsoleInfo(const char* argument, uint8_t* done, uint32_t* status);
char* fs_ConsoleFile(const char* word, const char* arg1, const char* arg2, uint8_t* done, uint32_t* status);
