// Fixed capacities of the system: task stacks, message rings, the message
// history and the static pools. Every size the firmware reserves at build time
// is here, so the memory budget reads in one place; the modules that use them
// check their own limits against these values.
#pragma once

#include <cstdint>

// ---- Task stacks (bytes) ------------------------------------------------------
//
// The target's stack sizes per task, as its table gives them. On the host each
// fiber runs on a host stack of its own, 8 times this size and at least 256
// KiB (a 64-bit host's frames are larger); these sizes keep the budget
// visible, and the stack watch measures each host stack against its own area,
// so a host use above the size here is no fault.
constexpr uint32_t SYS_STACK_WDOG = 5632;
constexpr uint32_t SYS_STACK_DATABASE = 6656;
constexpr uint32_t SYS_STACK_FILESYSTEM = 12800;
constexpr uint32_t SYS_STACK_FS_CLIENT = 12800;
constexpr uint32_t SYS_STACK_IO_HI = 16896;
constexpr uint32_t SYS_STACK_IO_LO_HP = 6656;
constexpr uint32_t SYS_STACK_CP = 12800;
constexpr uint32_t SYS_STACK_UILOW = 8704;
constexpr uint32_t SYS_STACK_UIMMI = 8704;
constexpr uint32_t SYS_STACK_HAL = 8704;
constexpr uint32_t SYS_STACK_SISCM = 6656;
constexpr uint32_t SYS_STACK_PERS = 12800;
constexpr uint32_t SYS_STACK_BLUETOOTH = 12800;
constexpr uint32_t SYS_STACK_PERIODIC = 8704;
constexpr uint32_t SYS_STACK_BUSY_BEE = 5632;

// ---- Message rings (8-byte units) ---------------------------------------------
//
// A ring holds messages of up to 2999 bytes; the three tasks without a ring
// (WDOG, IO_LO_HP, PERIODIC_INDICATOR) have none. A full ring is fatal, so
// these are sized for the worst burst each task receives.
constexpr uint32_t SYS_RING_SMALL = 131;   // DATABASE, BUSY_BEE: about 1 KiB
constexpr uint32_t SYS_RING_NORMAL = 401;  // most tasks: about 3 KiB
constexpr uint32_t SYS_RING_LARGE = 3638;  // UILOW, UIMMI_ENGINE, PERS: about 28 KiB
// Units of the PERS ring that console lines leave free for every other
// sender: a console line that would leave fewer is dropped and counted, so
// a flood of printed lines (link logging under heavy air traffic) never
// fills the ring the PERS task's own work arrives through. A quarter of the
// ring (about 7 KiB, some 80 console replies' worth); range 0..ring size.
constexpr uint32_t SYS_CONSOLE_KEEP_FREE = SYS_RING_LARGE / 4;

// ---- Message history ----------------------------------------------------------
//
// Entries of the history every task loop writes after handling a message
// (printed by diagnostics, kept across a warm restart).
constexpr uint32_t MSG_HISTORY_ENTRIES = 600;

// ---- Static pools -------------------------------------------------------------
//
// Open block versions the flash block manager can hand out at once (readers
// and writers together); one more is fatal.
constexpr uint32_t LBM_VERSION_POOL = 16;
// Block buffers (references to a block's bytes in RAM) the block manager
// holds at once; a request for a block waits until one is free.
constexpr uint32_t LBM_BUFFER_POOL = 16;
// Holders of one block buffer at once; one more is fatal.
constexpr uint32_t LBM_HOLDERS_MAX = 100;
