// Update targets of over-the-air programming, their two copies, the status
// words that record the state of each copy, the choice of the first serial
// image slot, the transitions between slot states, and the platform queries
// of the manifest verification.
//
// Targets (each image exists twice: copy 0 the one in use, copy 1 the one an
// update writes):
//   target medium        copy 0 / copy 1                      size      link base  block offset
//   0      serial flash  image slot 1 or 2 (otap_SlotSelect)  slot - 4  0          slot - 256
//   1      serial flash  0x580000 / 0xAC0000, swapped while   0x540000  0x580000   0
//                        the boot-bank bit (bit 15 of the
//                        board register) is set
//   2      program flash region 8 / region 9, offset 0        0x40000   region 8   0
// A target number above 2 stops the radio. Reads and writes are bounded in
// 64 bits (offset + length <= size, never wrapping); program-flash reads and
// writes are split at the 64 KiB block boundaries of their region.
//
// Flashes and status words: flash 0 (program flash) stands for targets 1 and
// 2, flash 1 (serial flash) for target 0. Each copy has one big-endian u16:
//   flash copy 0                                    copy 1
//   0     region 8, last block, at block size - 4   region 9, the same place
//   1     first-copy slot, 4 bytes before its end   second-copy slot, the same
// Slot state of a word: the highest clear bit among bits 9..0, plus 1; 0 when
// they are all set. Clearing only ever lowers bits, so states only rise until
// the word is erased. Example: 0xFF7F (bit 7 clear) is state 8; 0xFC00 is 10.
//
// Transitions (false, nothing written, when the precondition fails):
//   n  precondition                  effect
//   0  second copy in state 1        clear bit 7 of the first, then bit 1 of the second
//   1  first copy in state 4, 5, 6   clear bit 6 of the first, then bit 7 of the second
//   2  second copy in state 7, 8     clear bit 8 of the first
//   3  none                          clear bit 8 of the second
//   4  second copy in state 10       erase the unit holding the second word, then clear its bit 8
// A program-flash word that cannot be read or written, and a failed
// program-flash erase in transition 4, stop the radio.
//
// Serial slot selection: the first copy of flash 1 is slot 1 (0) or slot 2
// (1), decided from the states c, d of the words at the end of slots 1 and 2
// and P = "a copy of flash 0 is in state 1" by the first matching rule:
// c=3:0, d=3:1, c=2 & !P:0, c=2 & d=4:1, d=2 & !P:1, c=4:0, d=4:1, c=5:0,
// d=5:1, c=6:0, d=6:1, c=7:0, d=7:1, c=8:0, d=8:1, else 0. Computed at its
// first use after the start and kept until the next start.
//
// Everything runs on the caller's task (FS_CLIENT, or the PERS task's storage
// reset); the serial flash driver serialises its own accesses.
#pragma once

#include <cstdint>

constexpr uint8_t OTAP_TARGETS = 3;
constexpr uint32_t OTAP_TARGET1_SIZE = 0x540000;
constexpr uint32_t OTAP_TARGET1_LOW = 0x580000;
constexpr uint32_t OTAP_TARGET1_HIGH = 0xAC0000;
constexpr uint32_t OTAP_TARGET2_SIZE = 0x40000;
constexpr uint32_t OTAP_TARGET2_READ_REGION = 8;
constexpr uint32_t OTAP_TARGET2_WRITE_REGION = 9;
constexpr uint32_t OTAP_BOARD_BANK_BIT = 0x8000;  // bit 15 of the board register
constexpr uint32_t OTAP_SERIAL_SECTOR = 0x10000;
constexpr uint8_t OTAP_MEDIUM_PROGRAM = 0;
constexpr uint8_t OTAP_MEDIUM_SERIAL = 1;

// ---- Targets ----------------------------------------------------------------------

uint32_t otap_TargetSize(uint8_t target);
// Offset of a copy in its medium (serial-flash offset, or the region's
// device offset for target 2).
uint32_t otap_TargetCopyBase(uint8_t target, uint8_t copy);
uint32_t otap_TargetLinkBase(uint8_t target);
uint32_t otap_TargetBlockOffset(uint8_t target);
uint8_t otap_TargetMedium(uint8_t target);
// Reads copy 0 or 1 of target; false when the range leaves the copy, the copy
// number is not 0 or 1, or the device fails.
bool otap_TargetRead(uint8_t copy, uint8_t target, uint32_t offset, uint8_t* dst, uint32_t length);
// Writes the second copy of target; false as above.
bool otap_TargetWrite(uint8_t target, uint32_t offset, const uint8_t* src, uint32_t length);

// ---- Slot states ------------------------------------------------------------------

uint16_t otap_SlotWordRead(uint32_t flash, uint32_t copy);
// Writes word AND NOT mask back; false when the serial flash does not hold
// the new word afterwards.
bool otap_SlotWordClear(uint32_t flash, uint32_t copy, uint16_t mask);
uint32_t otap_SlotState(uint16_t word);
uint32_t otap_SlotSelect();
bool otap_SlotTransition(uint32_t flash, uint32_t n);

bool otap_SlotIsB(uint32_t flash);               // second copy in state 7 or 8
bool otap_SlotIsP(uint32_t flash);               // first copy in state 4, 5 or 6
bool otap_SlotIsL(uint32_t flash);               // second copy in state 1
bool otap_SlotEraseRequested(uint32_t flash);    // second copy in state 10
bool otap_Flash0HasReadyCopy();                  // a copy of flash 0 in state 1

// ---- Platform queries -------------------------------------------------------------

bool otap_PlatformVariantIs(uint32_t variant);
// The boot information of the platform entry with that variant id, as the
// address of one of its two 32-byte zero-terminated texts:
//   kind 1  the version text (the instance name, e.g.
//           "Qinstance_KR5100_1.00.00.0001")
//   kind 3  the hardware-id text (the platform name, e.g. "TKR5100UA1SB1_1")
//   kind 0, 2, 4, no such entry, or boot information not valid: 0
// A kind above 4 stops the radio.
uintptr_t otap_BootInfoQuery(uint8_t id, uint8_t kind);

// Tests: forgets the slot choice (a new start) and the size limit.
void otap_TargetsTestPowerUp();
// Tests and the patch fuzz target: every target's copy is at most limit
// bytes (0: the real sizes).
void otap_TargetTestLimit(uint32_t limit);
