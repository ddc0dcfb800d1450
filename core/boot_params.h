// Boot hand-over: the parameters the boot loader passes in the first 512
// bytes of surviving memory, read once at start, and the argument list the
// firmware writes into the same area before it restarts into the boot loader.
//
// Area layout (target addresses; 32-bit words big-endian; every pointer is a
// target address inside the area):
//
//   ADDRESS      SIZE  FIELD
//   0x40000000   4     argument count (0: nothing handed over)
//   0x40000004   4     pointer to the argument vector, 0x4000000C
//   0x40000008   4     pointer to the environment list, 0x40000038 (empty)
//   0x4000000C   44    argument vector: up to 10 text pointers and a null
//   0x40000038   4     the environment list's terminating null
//   0x4000003C   451   argument texts, each terminated by a zero byte; a text
//                      starts at 0x4000003C..0x400001FD and the firmware
//                      writes no byte past 0x400001FE
//   0x40000204   1     warm-start marker: 1 once this RAM has been set up
//                      since power-up (see startup.h)
//
// Example, two texts "QxxxF" and "nE-":
//   40000000: 00 00 00 02 40 00 00 0C 40 00 00 38 40 00 00 3C
//   40000010: 40 00 00 42 00 00 00 00 ...
//   4000003C: 51 78 78 78 46 00 6E 45 2D 00
// The layout has no version: it is fixed by the boot loader.
//
// Argument layouts read by sys_BootParamsParse:
// - Tagged: the fifth character of argument 0 is 'B'. With at least 5
//   arguments: argument 1 is the mode text (mode letter; for 'm', 'n', 'q'
//   only, 'N' as second character for the N option and a sub-letter, '-' for
//   none, as third); argument 2's first character is the restart letter;
//   argument 3's first is 'P' for the P option; argument 4's second is the
//   image letter; with more than 7, argument 7 lists flag letters ('F', 'S').
// - Short: otherwise, with at least 2 arguments, argument 1 holds mode
//   letter, 'N' option, sub-letter, image letter, restart letter.
// Mode letters are 'H' (power-up), 'S', 'm', 'n', 'q'; anything else is 'H'.
//
// The area comes from outside (the boot loader, or whatever a power cut left
// in RAM), so nothing in it is trusted: the count is read as at most 10; a
// vector pointer other than 0x4000000C, or a first argument that is bad, is no
// hand-over at all; an argument is bad when its pointer lies outside the text
// range or its text does not end inside the area, and only the arguments
// before the first bad one are used; a character asked for past a text's end
// takes its default.
#pragma once

#include <cstdint>

constexpr uint32_t BOOT_AREA_COUNT = 0x40000000;
constexpr uint32_t BOOT_AREA_VECTOR_PTR = 0x40000004;
constexpr uint32_t BOOT_AREA_ENV_PTR = 0x40000008;
constexpr uint32_t BOOT_AREA_VECTOR = 0x4000000C;
constexpr uint32_t BOOT_AREA_ENV = 0x40000038;
constexpr uint32_t BOOT_AREA_TEXTS = 0x4000003C;
constexpr uint32_t BOOT_AREA_TEXT_LAST_START = 0x400001FD;
constexpr uint32_t BOOT_AREA_WRITE_LAST = 0x400001FE;  // last byte the firmware writes
constexpr uint32_t BOOT_AREA_LAST = 0x400001FF;        // last byte of the area
constexpr uint32_t BOOT_AREA_MAX_ARGS = 10;

// Log line codes.
enum : uint32_t {
  BOOT_LOG_FLAGS_LONG = 186,  // a flag list longer than 256 characters (length, 0); read on
};

// Reads the area into the values below. 1 when the tagged layout was found
// (also with fewer than 5 arguments, which then leaves every value at its
// default), 0 otherwise.
uint32_t sys_BootParamsParse();

char sys_BootModeLetter();          // 'H' by default
char sys_BootReasonChar();          // the restart letter, 0 by default
uint32_t sys_BootModeIsM();         // mode 'm' or the P option
char sys_BootSubLetter();           // 0 by default
uint32_t sys_BootNOptionAbsent();   // 1 unless the N option was given
uint32_t sys_BootNotPowerUp();      // mode other than 'H'
char sys_BootImageLetter();         // 'A' by default
const uint8_t* sys_BootFlags();     // two bytes: flag 'F', flag 'S' (0 or 1)

// Rebuilding the area before a restart into the boot loader: count 0, the
// vector and environment pointers set, the texts cleared; then each text is
// appended while it fits (at most 10, no byte past BOOT_AREA_WRITE_LAST).
// sys_BootAreaAddText returns 1 when the text was added.
void sys_BootAreaClear();
uint32_t sys_BootAreaAddText(const char* text);
