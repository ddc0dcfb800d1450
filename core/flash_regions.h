// Flash regions and the flash worker.
//
// The parallel NOR flash (16 bits wide, mapped at 0) is divided into ten
// fixed regions of equal-sized blocks. This module owns the region table, the
// synchronous reads, programs and block erases of a region, the protection
// register's user area, the write-enable nesting of the memory controller and
// the flash worker: queued write and erase requests carried out one at a time
// as deferred calls in the DATABASE task, writes before erases.
//
// Reads may come from any context, interrupt handlers included: a read of the
// device while a program or erase waits for it suspends that operation for
// the copy and resumes it afterwards. Programs and erases run with interrupts
// masked except for short windows in their wait loops.
//
// Requests handed to the queues stay the caller's memory; the worker links
// them until it calls their completion call-back, after which the caller owns
// them again. The source of a write request must stay valid until then.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_FLASH_REGIONS = 10;
constexpr uint32_t SYS_FAULT_REGION = 4;

struct FlashRegion {
  uint32_t base;       // byte offset in the device
  uint8_t block_shift; // log2 of the block size
  uint8_t blocks;
  uint8_t device;      // 0: the parallel flash
  uint8_t spare;
};
extern const FlashRegion g_FlashRegions[SYS_FLASH_REGIONS];

struct FlashWriteRequest;
using FlashWriteDone = void (*)(FlashWriteRequest* request);
struct FlashWriteRequest {
  FlashWriteRequest* next;
  uint32_t length;       // requested bytes
  uint32_t region;
  uint32_t block;
  uint32_t offset;
  uint32_t step_length;  // bytes programmed, set by the worker
  uint32_t start_mark;   // bit positions inside the data; equal: no marks
  uint32_t end_mark;
  const void* source;
  FlashWriteDone done;
};

struct FlashEraseRequest;
using FlashEraseDone = void (*)(FlashEraseRequest* request);
struct FlashEraseRequest {
  FlashEraseRequest* next;
  uint32_t region;
  uint32_t block;
  FlashEraseDone done;
};

void sys_FlashInit();
uint32_t sys_FlashRegionBlocks(uint32_t region);
uint32_t sys_FlashRegionBlockShift(uint32_t region);
// Looks up the region named by *id (an index 0..9 of the table above; kind is
// 1, the only kind): its byte offset in the device and its size. 0, with
// nothing written, for any other id.
int sys_FlashRegionInfo(uint32_t kind, const uint32_t* id, uint32_t* base, uint32_t* size);
int sys_FlashAddressSplit(uint32_t region, uint32_t address, uint32_t* block, uint32_t* offset);
uint32_t sys_FlashAddressJoin(uint32_t region, uint32_t block, uint32_t offset);

int sys_FlashRead(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, void* destination);
void sys_FlashReadOrDie(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, void* destination);
int sys_FlashWrite(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, const void* source);
int sys_FlashProgram(uint32_t region, uint32_t block, uint32_t offset, uint32_t length, uint32_t start_mark,
                     uint32_t end_mark, const void* source);
int sys_FlashEraseBlock(uint32_t region, uint32_t block);
void sys_FlashWriteEnable();
void sys_FlashWriteDisable();
uint64_t sys_FlashUniqueId();

// Protection register user area: 16 bytes; offset + length <= 16, else 0.
int sys_OtpRead(uint32_t offset, uint32_t length, void* destination);
int sys_OtpWrite(uint32_t offset, uint32_t length, const void* source);
int sys_OtpLock();
int sys_OtpUserAreaLocked();
// A 64-bit value in user bytes 8..15 as four 16-bit words, least significant first.
int sys_OtpValueRead(uint64_t* value);
int sys_OtpValueWrite(uint64_t value);

void sys_FlashWriteQueue(FlashWriteRequest* request);
void sys_FlashEraseQueue(FlashEraseRequest* request);
void sys_FlashFinishPending();
uint32_t sys_FlashWorkerBusy();  // 1 while requests are queued or the worker is posted

// Byte-addressed access to the fault-log region.
uint32_t sys_FaultRegionSize();
void sys_FaultRegionRead(uint32_t offset, uint32_t n, void* dst);

// Memory controller bits.
constexpr uint32_t SYS_MEMCFG_FLASH_WRITE = 0x800;
constexpr uint32_t SYS_MEMCFG_FLASH_PROTECT = 0x400;
constexpr uint32_t SYS_CACHE_FLUSH = 0x400000;
constexpr uint32_t SYS_CACHE_FLUSH_BUSY = 0x4000;
