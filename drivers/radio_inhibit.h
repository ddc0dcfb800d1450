// Radio inhibit state: normal, stunned or killed.
//
// The everyday state is persistent record 31 ({u32 state, u32 argument},
// codeplug-dependent, so a codeplug change or a full reset returns it to
// normal). A kill is also kept as a flag in a journal at the end of block 0 of
// flash region 1, so it survives a reset of the persistent variables; that
// store is written only when the boot loader's flag list held 'S'.
//
// Kill flag store, last 4096 bytes of the block (S = block size), halfwords
// big-endian:
//   OFFSET               SIZE  FIELD
//   S - 4096 + 2k        2     journal halfword k, k = 0..2045; 2045 used first
//   S - 4                2     marker: valid when bits 0x1620 are all set,
//                              fresh (reads not killed) while any of 0x01D5 is
//   S - 2                2     not used here
// Toggle n clears bits 0..(n mod 16) of halfword 2045 - n / 16; killed is an
// odd toggle count. Example: after 3 toggles halfword 2045 reads FF F8.
//
// Listeners run in the caller's task, in registration order, with a pointer
// to the u32 state. The list is changed, and copied for a walk, under the
// scheduler lock; listeners are called from the copy outside the lock, so a
// listener added or removed during a walk never frees the array being walked.
#pragma once

#include <cstdint>

using InhibitState = uint32_t;
constexpr InhibitState IO_INHIBIT_NORMAL = 0;
constexpr InhibitState IO_INHIBIT_STUNNED = 1;
constexpr InhibitState IO_INHIBIT_KILLED = 2;

constexpr uint16_t IO_INHIBIT_NV_INDEX = 31;  // persistent record 31 (id 57)
constexpr uint32_t IO_KILL_REGION = 1;
constexpr uint32_t IO_KILL_JOURNAL_WORDS = 2046;
constexpr uint32_t IO_KILL_TOGGLES_MAX = IO_KILL_JOURNAL_WORDS * 16;  // 32736
constexpr uint16_t IO_KILL_MARKER_VALID = 0x1620;
constexpr uint16_t IO_KILL_MARKER_FRESH = 0x01D5;
constexpr uint16_t IO_KILL_MARKER_MARK = 0x17F5;
constexpr uint32_t IO_INHIBIT_LISTENERS_STEP = 2;  // initial room and growth
// Bound of the list (a walk copies it to the stack); one more is fatal
// (count, 0). The radio registers fewer than ten.
constexpr uint32_t IO_INHIBIT_LISTENERS_MAX = 32;

using InhibitListener = void (*)(const uint32_t* state);

bool io_ReadInhibitState(InhibitState* out);
bool io_IsInhibited();
bool io_IsKilled();
InhibitState io_SetInhibitState(InhibitState state, uint32_t argument);
void io_AddInhibitListener(InhibitListener fn);
void io_RemoveInhibitListener(InhibitListener fn);

bool io_ReadFlashKillFlag();
bool io_WriteFlashKillFlag(bool killed);
bool io_KillStoreValid();      // the marker is valid
uint32_t io_KillStoreCycles();  // kill and revive pairs written (toggles / 2); 0 when not valid
uint32_t io_KillStoreRemaining();
bool io_KillStoreMark();
bool io_KillStoreErase();

// The programming protocol's inhibit flag: set by every io_ReadInhibitState
// to its result; cleared by the protocol's committed instance-2 write.
bool prog_InhibitFlag();
void prog_SetInhibitFlag(bool on);
