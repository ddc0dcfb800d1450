// Transfer descriptors, their block maps and hole lists, shared by the
// incoming and outgoing transfer engines; the transfer map file a receiver
// keeps so that a transfer survives a restart.
//
// Block map: bit (k mod 32) of word k / 32 is block k (bit 0 least
// significant); a set bit is a block that is there. At most 0xFFFFF blocks.
//
// Transfer map file "ru/t/%08X.map" (big-endian), written whole at offset 0:
//   OFFSET SIZE      FIELD
//   0      4         SUFI
//   4      4         number of blocks
//   8      2         block size
//   10     4         addressB (destination address)
//   14     4         addressA (peer key)
//   18     4         number of blocks of the map (must equal offset 4)
//   22     4         missing blocks (recomputed from the words on reading)
//   26     4*ceil(n/32) the map's words
// Example: SUFI 1, 100 blocks of 480 bytes, addresses 0x0A000001 and 7,
// nothing received: 00 00 00 01 00 00 00 64 01 E0 0A 00 00 01 00 00 00 07
// 00 00 00 64 00 00 00 64, then 16 zero bytes (42 bytes).
#pragma once

#include <cstdint>

#include "core/byte_stream.h"
#include "storage/flash_fs.h"

constexpr uint32_t OTAP_MAX_BLOCKS = 0xFFFFF;
constexpr uint32_t OTAP_MAP_HEAD = 18;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_MAP_SIZE = 1440,     // a map of more than 0xFFFFF blocks asked for (blocks, 0)
  OTAP_LOG_MAP_BLOCK = 1441,    // a block number outside the map (block, blocks)
  OTAP_LOG_MAP_MISSING = 1442,  // a bit set while missing was already 0 (block, 0)
  OTAP_LOG_MAP_EMPTY = 1443,    // a map without words written (0, 0)
  OTAP_LOG_MAP_FILE = 1444,     // a map file whose counts are damaged (blocks read, blocks of the head)
};

struct BlockMap {
  uint32_t* words;  // sys_Malloc block of ceil(blocks / 32) words (null for 0 blocks)
  uint32_t blocks;
  uint32_t missing;  // clear bits below blocks
};

struct TransferDescriptor {
  uint32_t sufi;
  uint16_t block_size;
  BlockMap* map;
  uint32_t address_a;  // incoming: peer key; outgoing: destination address
  uint32_t address_b;  // incoming: destination address; outgoing: peer key
};

struct Hole {
  uint32_t first;
  uint32_t last;  // inclusive
  Hole* next;
};

// ---- Block map ----------------------------------------------------------------

// Null (logged) above OTAP_MAX_BLOCKS.
BlockMap* otap_MapCreate(uint32_t blocks);
BlockMap* otap_MapCopy(const BlockMap* map);
void otap_MapFree(BlockMap* map);
void otap_MapSet(BlockMap* map, uint32_t k);
void otap_MapClear(BlockMap* map, uint32_t k);
bool otap_MapTest(const BlockMap* map, uint32_t k);
// The runs of clear bits from block 0: at most limit + 1 complete holes; a
// hole still open at the end runs to the last block.
Hole* otap_MapHoles(const BlockMap* map, uint16_t limit);
// Appends {u32 blocks, u32 missing, words}; false when a write falls short
// or the map has no words (logged).
bool otap_MapWrite(const BlockMap* map, ByteStream* stream);
// Reads a map record at the file's position; null when a read fails or the
// block count is above OTAP_MAX_BLOCKS.
BlockMap* otap_MapRead(FsFile* file);

// ---- Descriptor ---------------------------------------------------------------

TransferDescriptor* otap_DescriptorCreate(uint32_t sufi, uint32_t address_b, uint32_t address_a,
                                          uint16_t block_size, uint32_t blocks);
void otap_DescriptorFree(TransferDescriptor* d);
uint32_t otap_DescriptorLiveCount();
uint32_t otap_DescriptorSufi(const TransferDescriptor* d);
uint16_t otap_DescriptorBlockSize(const TransferDescriptor* d);
uint32_t otap_DescriptorBlocks(const TransferDescriptor* d);
uint32_t otap_DescriptorMissing(const TransferDescriptor* d);
uint32_t otap_DescriptorAddressA(const TransferDescriptor* d);
void otap_DescriptorSetAddressA(TransferDescriptor* d, uint32_t address);
uint32_t otap_DescriptorAddressB(const TransferDescriptor* d);
void otap_DescriptorSetAddressB(TransferDescriptor* d, uint32_t address);
BlockMap* otap_DescriptorMap(const TransferDescriptor* d);
void otap_DescriptorMarkBlock(TransferDescriptor* d, uint32_t k);
void otap_DescriptorMarkAll(TransferDescriptor* d);
// Clears every set bit the holes name (block numbers outside the map logged).
void otap_DescriptorApplyHoles(TransferDescriptor* d, const Hole* holes);
// The lowest missing block below the number of blocks.
bool otap_DescriptorNextMissing(const TransferDescriptor* d, uint32_t* k);
// Appends the 18-byte head and the map record; false for a map without blocks.
bool otap_DescriptorSerialise(const TransferDescriptor* d, ByteStream* stream);
// The map file's size, and its bytes written flat into out (that many
// bytes): the form for maps past the 65535 bytes a stream holds. false for
// a map without blocks.
uint32_t otap_DescriptorFileSize(const TransferDescriptor* d);
bool otap_DescriptorEncode(const TransferDescriptor* d, uint8_t* out);
// Reads a map file at the file's position; null when a read fails or the
// file is damaged (a map count above 0xFFFFF or other than the head's).
TransferDescriptor* otap_DescriptorRead(FsFile* file);

// ---- Hole lists ---------------------------------------------------------------

Hole* otap_HoleCreate(uint32_t first, uint32_t last);
void otap_HoleListFree(Hole* list);
uint32_t otap_HoleFirst(const Hole* hole);
uint32_t otap_HoleLast(const Hole* hole);
Hole* otap_HoleNext(const Hole* hole);
// Inserts hole in order of its first block, joining overlapping holes.
Hole* otap_HoleListMerge(Hole* hole, Hole* list);
