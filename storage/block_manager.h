// Flash block manager.
//
// Turns flash region 7 into eight partitions of 512-byte logical blocks. Any
// task reads a partition through a counted version (LbmVersion); one writer
// per partition at a time changes blocks in a writable version and commits it.
// Every rewrite goes to a fresh flash unit and a commit becomes durable in
// three header passes, so a power loss leaves each partition either entirely
// old or entirely new; the start-up scan rebuilds the RAM state and finishes
// or undoes interrupted commits and reclaims.
//
// Ownership:
// - fs_LbmOpenPartition and a granted LbmRequest give the caller one
//   reference; fs_LbmRelease drops it. A version stays readable (with the same
//   contents) for as long as a reference is held.
// - An LbmRequest is the caller's memory; the manager links it until its
//   call-back has been posted, then the caller owns it again.
// - A block buffer (LbmBlockRef) given by fs_LbmGetBlockForWrite is held
//   until fs_LbmReleaseBlock; its data pointer is valid only while held.
//
// Scrubbing: a unit of a partition in LBM_SCRUBBED_PARTITIONS keeps no data
// once it is obsolete and nothing reads it. Its 512 data bytes are programmed
// to 0x00 (NOR clears bits without an erase; the header already says
// obsolete, so the scan, recovery and reclaim see nothing new): a superseded
// or freed block's unit once its commit is durable and the last version
// reading it is released, a writer's own earlier copy, a discarded version's
// units, a reclaim's originals and a retired reclaim source. A commit's
// call-back in such a partition comes only once no scrub is left, so a caller
// told that data is gone finds no copy of it in flash. A power loss part-way
// is finished by the start-up, which scrubs every obsolete unit of those
// partitions whose data is not all zero. Live units are never programmed.
// Scrubbing is chosen over encrypting the records at rest: their stored
// formats are fixed, and a storage key would itself be a secret in flash that
// an erasure must destroy. Cost: one 512-byte program per superseded block.
//
// Every call-back is posted as a deferred call to the DATABASE task, never run
// inside the caller. Broken invariants and misuse stop the system; the only
// reported outcomes are LBM_STATUS_NOT_READY for a version request and
// LBM_STATUS_NO_SPACE for a block request. Flash that is not what its headers
// say (a unit to be programmed that is not erased, a reclaim destination
// marked complete that does not match its source) is logged and set aside;
// the start-up stops only on copies of a block it cannot order (logged).
#pragma once

#include <cstdint>

constexpr uint32_t LBM_PARTITIONS = 8;
constexpr uint32_t LBM_BLOCK_SIZE = 512;

// Partitions whose obsolete units are scrubbed: partition 4 holds the
// persistent variables, the key tables among them.
constexpr uint32_t LBM_SCRUBBED_PARTITIONS = 1u << 4;

constexpr uint32_t LBM_STATUS_OK = 0;
constexpr uint32_t LBM_STATUS_NO_SPACE = 3;
constexpr uint32_t LBM_STATUS_NOT_READY = 4;

// Fault-log line codes (log_Error): flash found not as its headers say, set
// aside instead of used, or settled by a choice of the start-up scan.
enum : uint32_t {
  LBM_LOG_UNIT_NOT_ERASED = 2951,  // a unit to be programmed is not erased; its sector is closed (sector, unit)
  // A reclaim destination marked complete that does not match its source (a
  // source unit missing, a block after an erased unit, a block twice or from
  // two sources, a second destination) is set aside as an unfinished reclaim
  // (dest, source or 0x3FFF).
  LBM_LOG_DEST_INCOMPLETE = 2952,
  // Damage no interrupted operation explains, settled at start-up. Copies of
  // a block nothing on flash orders: the first met keeps it, each later one
  // is obsoleted (kept place, obsoleted place). A complete destination
  // without a source that is broken is taken all the same (its first break,
  // LBM_SCAN_NO_PLACE). A place is sector << 8 | unit, plus LBM_SCAN_IN_DEST
  // in a destination taking over.
  LBM_LOG_SCAN_CHOICE = 2953,
};
constexpr uint32_t LBM_SCAN_IN_DEST = 0x10000;
constexpr uint32_t LBM_SCAN_NO_PLACE = 0xFFFF;

struct LbmVersion;
struct LbmBlockRef;

struct LbmRequest;
using LbmRequestDone = void (*)(LbmRequest* request, uint32_t status, LbmVersion* version);
struct LbmRequest {
  LbmRequest* next;  // the manager's link while queued
  void* arg;         // the caller's
  uint32_t partition;
  LbmRequestDone callback;  // status 0: owns one reference to version; 4: version null
};

using LbmDoneFn = void (*)(uint32_t result);            // start and flush: result 0
using LbmCommitFn = void (*)(void* arg);                // commit durable
using LbmBlockDone = void (*)(uint32_t status, LbmBlockRef* ref, void* arg);

// ---- Start, state, reading ----------------------------------------------------

void fs_LbmStart(LbmDoneFn callback);
// Starts the manager and runs the DATABASE task's own deferred calls until it
// is ready (the task's loop does not run yet); returns the call-back's
// argument (0).
uint32_t fs_LbmStartSync();
uint32_t fs_LbmGetBlockCount(uint8_t partition);
LbmVersion* fs_LbmOpenPartition(uint8_t partition);
LbmVersion* fs_LbmAddRef(LbmVersion* version);  // the caller holds the scheduler lock
void fs_LbmRelease(LbmVersion** version);
uint8_t fs_LbmGetPartitionIndex(const LbmVersion* version);
uint32_t fs_LbmGetVersionNumber(const LbmVersion* version);
void fs_LbmRead(LbmVersion* version, uint16_t block, uint16_t offset, uint16_t length, void* destination);
bool fs_LbmIsBlockWritten(LbmVersion* version, uint16_t block);
void fs_LbmFlush(LbmDoneFn callback);
// Lets the reclaim engine erase fully obsolete sectors eagerly.
void fs_LbmEnableErase();

// ---- Writing -------------------------------------------------------------------

void fs_LbmRequestVersion(LbmRequest* request);
void fs_LbmGetBlockForWrite(LbmVersion* version, uint16_t block, void* arg, LbmBlockDone callback);
uint8_t* fs_LbmBlockData(LbmBlockRef* ref);  // marks the buffer dirty
void fs_LbmBlockWrite(LbmBlockRef* ref, uint16_t offset, uint16_t length, const void* source);
uint16_t fs_LbmBlockNumber(const LbmBlockRef* ref);
void fs_LbmReleaseBlock(LbmBlockRef** ref);
void fs_LbmMarkBlockFree(LbmVersion* version, uint16_t block);
void fs_LbmMarkAllBlocksFree(LbmVersion* version);
// fn (may be null) is posted with arg once the commit is durable. The caller
// keeps its reference and releases it afterwards.
void fs_LbmCommitVersion(LbmVersion* version, LbmCommitFn fn, void* arg);
void fs_LbmCommitAndRequest(LbmVersion* version, LbmCommitFn fn, void* arg, LbmRequest* request);
void fs_LbmDiscardVersion(LbmVersion** version);
