// The long flash steps of a software update, started by the update
// scheduler: erasing the second copies of a flash, copying a target's first
// copy into its second, and checking the second copy's image against the
// checksums of its boot information block.
//
// Each runs on FS_CLIENT as a chain of deferred calls: a copy moves 1024
// bytes per call, a check adds 128 bytes per call, and an erase posts one
// unit (a region-9 block, or a 64 KiB serial-flash sector) at a time to the
// DATABASE task, which posts the result back. Erase and copy record their
// progress in a state file (state_files.h) so that a restart resumes them;
// the file is deleted when the step finishes.
//
// State files (big-endian, written whole at offset 0):
//   "/ru/t/copy_state"   OFFSET SIZE FIELD
//                        0      4    bytes of the target copied so far
//   "/ru/t/erase_state"  0      4    phase: 0 region-9 blocks, 1 serial sectors
//                        4      4    position: block number (phase 0) or
//                                    serial-flash offset (phase 1)
//                        8      4    end of phase 1 (serial-flash offset)
// Example: flash 0 half-way through target 1's second copy (bank bit clear):
//   00 00 00 01 00 D6 00 00 01 00 00 00
// A stored state that does not describe this flash's erase (a phase above 1,
// a position outside the second copies) is ignored and the erase starts over,
// so that no stored word can aim an erase at the copy in use.
//
// A stale state file (the storage reset keeps "/ru/t/*_state") makes a later
// step resume at its stored position. For software copies the image check
// catches what was skipped; for the erase of flash 1 nothing does, and the
// skipped sectors keep their old contents.
//
// Boot information block (252 bytes read at the target's block offset of
// the second copy, big-endian words):
//   OFFSET  SIZE FIELD
//   0       8    magic 2A 2F 69 42 62 62 45 6C
//   8       ...  leading text ended by a zero byte within words 0..10
//   4(i+1)  4    link address of the segment table (word i holds the zero
//                byte); its word index (address - block offset - link base)
//                / 4 must be at most 47
//   table   12k  up to 5 entries {length in words, link start, checksum},
//                ended by a zero length
// Each segment lies inside [link base, link base + size]; the big-endian
// words of a segment summed modulo 2^32 plus its checksum give 0xFFFFFFFF.
// Example (target 2, link base 0x360000): the magic, "KR\0\0" in word 2,
// table address 0x360010 in word 3 (index 4), the entry {1, 0x360100,
// 0xFFFFFFFF - the word at offset 0x100} in words 4..6, a zero word 7.
#pragma once

#include <cstdint>

using OtapStepDone = void (*)(uint8_t ok);

constexpr uint32_t OTAP_COPY_PIECE = 1024;
constexpr uint32_t OTAP_CHECK_PIECE = 128;
constexpr uint32_t OTAP_BOOT_BLOCK_BYTES = 252;
constexpr uint32_t OTAP_BOOT_TABLE_MAX_INDEX = 47;
constexpr uint32_t OTAP_BOOT_SEGMENTS_MAX = 5;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_STEP_SAVE = 2400,  // a step's state could not be saved (which: 0 erase, 1 copy, position)
};

// Erases the second copies of flash 0 (region 9, then target 1's second copy)
// or flash 1 (target 0's second copy), then marks the second copy's word
// ready (state 1). false when it cannot start (no done follows); otherwise
// done(1 or 0) once. Starting while an erase runs, or a flash above 1, stops
// the radio.
bool otap_EraseStart(uint8_t flash, OtapStepDone done);
// Copies target's first copy into its second. As above; starting while a
// copy runs stops the radio.
bool otap_CopyStart(uint8_t target, OtapStepDone done);
// Checks the second copy's image of target; false at once when its boot
// information block is refused or a check runs.
bool otap_CheckStart(uint8_t target, OtapStepDone done);

// Tests: copy steps run since the last copy started.
uint32_t otap_CopyStepCount();
// Tests: forgets running steps (their state files and the check belonged to
// the earlier boot).
void otap_FlashStepsTestPowerUp();
