// Parallel NOR flash model: 4 MiB, 16 bits wide, mapped at target address 0.
//
// The firmware reaches the device only through the bus interface below (never
// through a host pointer); each access is a kernel delivery point, as a
// register access is. The model keeps the command set, status register, block
// locks and protection register of a status-register command-set device:
//
//   geometry   eight 8 KiB blocks below 0x10000, 64 KiB blocks above (71 blocks)
//   erased     0xFF; programming stores old AND new (bits only go from 1 to 0)
//   locks      every block locked at power-up; 0x60 0xD0 unlocks, 0x60 0x01 locks
//   commands   0xFF read array, 0x70 read status, 0x50 clear status,
//              0x10/0x40 program word, 0x20 0xD0 erase block (another confirm
//              byte is a sequence error: 0x30), 0xB0 suspend, 0xD0 resume,
//              0x90 identifier and protection register, 0xC0 protection program
//   status     0x80 ready, 0x40 erase suspended, 0x04 program suspended,
//              0x08 voltage, 0x10 program error, 0x20 erase error, 0x02 locked
//   protection register (identifier space, 16-bit words from the addressed
//              block's base): word 0x80 lock word (bit 0 factory words locked,
//              bit 1 user words locked; 0xFFFE when new), words 0x81..0x84 the
//              64-bit factory id (least significant word first), words
//              0x85..0x8C the 16-byte user area (byte 0x10A)
//   writes     ignored while bit 0x800 of the memory configuration register
//              (0x80000000) is clear
//
// While a program or erase runs (not suspended) every read returns the status
// word, so reading stored data during an erase needs suspend and resume. An
// operation stays busy for K status polls or, when a time is set, for T
// virtual microseconds of running time. Contents change when it completes.
//
// Words are big-endian on the bus: byte address a (even) is the high byte of
// the word at a.
//
// Contents: in memory by default (a shared mapping, so a forked boot writes
// the same image), wiped at board_Init unless board_FlashKeepContents(true);
// or a file (the simulator's state directory), never wiped. Faults: a power
// cut at the n-th mutating operation (word program or block erase) freezes
// the device (it accepts commands and changes nothing; status reads ready),
// optionally tearing that operation; a one-shot program or erase error.
// Snapshots save each 8 KiB chunk before its first change (copy on write), so
// a power-cut sweep restores the image cheaply between runs.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t NOR_SIZE = 0x400000;
constexpr uint32_t NOR_SMALL_BLOCK = 0x2000;
constexpr uint32_t NOR_BIG_BLOCK = 0x10000;
constexpr uint32_t NOR_SMALL_AREA = 0x10000;
constexpr uint32_t NOR_BLOCKS = 8 + (NOR_SIZE - NOR_SMALL_AREA) / NOR_BIG_BLOCK;  // 71
// A contents file (board_NorAttachFile): the array, then a 4 KiB tail holding
// the protection register.
constexpr uint32_t NOR_FILE_SIZE = NOR_SIZE + 0x1000;

constexpr uint16_t NOR_SR_READY = 0x80;
constexpr uint16_t NOR_SR_ERASE_SUSPENDED = 0x40;
constexpr uint16_t NOR_SR_ERASE_ERROR = 0x20;
constexpr uint16_t NOR_SR_PROGRAM_ERROR = 0x10;
constexpr uint16_t NOR_SR_VOLTAGE = 0x08;
constexpr uint16_t NOR_SR_PROGRAM_SUSPENDED = 0x04;
constexpr uint16_t NOR_SR_LOCKED = 0x02;

constexpr uint32_t NOR_MEMCFG_WRITE_ENABLE = 0x800;
constexpr uint64_t NOR_DEFAULT_FACTORY_ID = 0x4B52510000000001ull;

// ---- Bus interface (firmware side) ------------------------------------------

void hal_Flash16Write(uint32_t addr, uint16_t value);  // addr even, below NOR_SIZE
uint16_t hal_Flash16Read(uint32_t addr);
// Reads n bytes from addr as the bus sees them (array data in read-array mode).
void hal_FlashRead(uint32_t addr, void* dst, uint32_t n);

// ---- Model control (platform, tests, simulator) -----------------------------

// Power-up of the device (board_Init): command state idle, status ready,
// every block locked, faults off; memory contents wiped unless kept.
void board_NorPowerUp();
// Keeps memory-backed contents of both flash devices across board_Init (a
// restart harness sets it before the next boot).
void board_FlashKeepContents(bool keep);
bool board_FlashContentsKept();
// Puts the contents in a file (created erased when missing or of the wrong
// size). Returns false when the file cannot be used.
bool board_NorAttachFile(const char* path);
void board_NorDetachFile();  // back to memory contents (erased)

// Raw contents, bypassing the command set (factory set-up, test checks).
void board_NorPeek(uint32_t addr, void* dst, uint32_t n);
void board_NorPoke(uint32_t addr, const void* src, uint32_t n);
void board_NorSetFactoryId(uint64_t id);

uint32_t board_NorBlockOf(uint32_t addr);
uint32_t board_NorBlockBase(uint32_t block);
uint32_t board_NorBlockSize(uint32_t block);
bool board_NorBlockLocked(uint32_t block);
uint32_t board_NorEraseCount(uint32_t block);
uint64_t board_NorProgramCount();  // completed word programs since power-up
uint32_t board_NorSuspendCount();  // suspends of a running operation since power-up

// Busy time: polls (status reads that show busy) or, when us > 0, virtual
// microseconds of running time.
void board_NorSetTiming(uint32_t program_polls, uint32_t erase_polls, uint32_t program_us, uint32_t erase_us);

// Power cut at the n-th mutating operation counted from now (1 = the next);
// 0 turns it off. Torn program: a seeded subset of the bits to clear is
// cleared. Torn erase: the first half of the block is erased.
void board_NorCutAt(uint64_t n, bool torn_program, bool torn_erase, uint32_t seed);
uint64_t board_NorOpCount();  // mutating operations started since power-up
bool board_NorIsCut();
enum NorFault : uint32_t { NOR_FAULT_PROGRAM = 1, NOR_FAULT_ERASE = 2 };
void board_NorInjectError(NorFault which);  // the next such operation fails, changing nothing

struct NorSnapshot;
NorSnapshot* board_NorSnapshot();
void board_NorRestore(NorSnapshot* s);  // contents back to the snapshot; it stays usable
void board_NorSnapshotFree(NorSnapshot* s);
