// Partition images of over-the-air programming: a whole partition of the
// flash block manager copied to a file and back, for the database backups.
//
// Image file: a sequence of 516-byte records, nothing before, between or
// after them; blocks in ascending number, only the blocks mapped in the
// version saved. Big-endian:
//   OFFSET SIZE FIELD
//   0      4    block number within the partition
//   4      512  the block's data
// Example: block 2 of a partition whose other blocks are free gives one
// record, 00 00 00 02 followed by the block's 512 bytes. An empty file is
// the image of a partition without a mapped block; restoring it commits an
// empty partition.
//
// One save and one restore may run at a time, independently; a second start
// of either while it runs stops the system. Everything runs on FS_CLIENT:
// the file system's and the block manager's completions only post there.
//
// Ownership: the caller owns the FsFile in both directions and keeps it open
// until done ran; this module sets its position to 0 at the start and reads
// or appends through it. done runs exactly once per started copy, on
// FS_CLIENT, after this module has let go of every version and buffer (so
// done may start the next copy).
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

constexpr uint32_t OTAP_IMAGE_RECORD_SIZE = 516;
constexpr uint32_t OTAP_IMAGE_RECORDS_PER_APPEND = 4;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_IMAGE_FOREIGN_REQUEST = 63,  // a save completion for another request (request, context)
};

using OtapImageDone = void (*)(uint8_t ok);

// 1 when started; 0 (done not called) when the partition has no current
// version (the block manager is not ready).
uint8_t otap_PartitionSave(uint8_t partition, FsFile* file, OtapImageDone done);
// Replaces the partition's contents with the image in file; always 1. With
// erase_first the partition is committed empty before the copy, so a copy
// that fails leaves it empty; without, a failure leaves it as it was.
uint8_t otap_PartitionRestore(uint8_t partition, FsFile* file, OtapImageDone done, uint8_t erase_first);

