// Decompression streams of the update appliers: zlib inflate streams that
// read their compressed input straight from an open file at their own
// offset, so that several streams decompress from one file at once, with the
// memory zlib asks for taken from a fixed static pool instead of the heap.
//
// The pool holds what one patch application needs: three inflate state slots
// and three 32 KiB window slots (a stream takes its window on its first
// output), with one in-use flag per slot. The target's zlib (version 1.2.5,
// a 56-byte stream structure, a 7116-byte inflate state with 32-bit
// pointers) is not the host's: the streams pass the host zlib's own
// ZLIB_VERSION and sizeof(z_stream) as zlib's init macro does, and a state
// slot is OTAP_INFLATE_STATE_SLOT bytes, room for the host zlib's state
// request (a test fails when zlib asks for more). A request above the slot,
// below the target's state size or of another size than a window is refused.
//
// A stream (heap) is a z_stream whose opaque value is its input source
// (heap): the shared file, the offset of the next compressed byte not yet
// read, and a 128-byte input buffer. Each read positions the file at the
// stream's own offset first, so streams of one file may be read in any
// interleaving. FS_CLIENT only; the pool has no lock.
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

struct z_stream_s;
using OtapInflate = z_stream_s;

constexpr uint32_t OTAP_INFLATE_SLOTS = 3;
constexpr uint32_t OTAP_INFLATE_WINDOW = 32768;
constexpr uint32_t OTAP_INFLATE_STATE_TARGET = 7116;  // the target zlib's inflate state
constexpr uint32_t OTAP_INFLATE_STATE_SLOT = 8192;
constexpr uint32_t OTAP_INFLATE_INPUT = 128;

// Result codes of otap_InflateRead.
constexpr int OTAP_INFLATE_OK = 0;        // every byte wanted was produced
constexpr int OTAP_INFLATE_END = 1;       // the zlib stream ended (maybe fewer)
constexpr int OTAP_INFLATE_NO_INPUT = -2; // compressed input ran out or its read failed
constexpr int OTAP_INFLATE_DATA = -3;     // corrupt data or a preset dictionary asked for
constexpr int OTAP_INFLATE_MEMORY = -4;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_INFLATE_CALL = 2401,        // a read without stream, source or buffer, or of 0 bytes (what, 0)
  OTAP_LOG_INFLATE_STREAM = 2402,      // inflate reported a stream error (code, 0)
  OTAP_LOG_POOL_SIZE = 2403,           // an allocation of an unknown size (bytes, 0)
  OTAP_LOG_POOL_FULL = 2404,           // every slot of that kind in use (bytes, 0)
  OTAP_LOG_POOL_STATE_FREE = 2405,     // a state slot freed twice (slot, 0)
  OTAP_LOG_POOL_WINDOW_FREE = 2406,    // a window slot freed twice (slot, 0)
  OTAP_LOG_POOL_FREE = 2407,           // a bad free: twice, or no slot's address (0, 0)
};

// A stream reading file from offset; null when inflate cannot start (no free
// state slot). The file stays the caller's and must outlive the stream.
OtapInflate* otap_InflateInit(FsFile* file, uint32_t offset);
// Decompresses up to want bytes into out; *err as the codes above. Callers
// take OK and END as success.
uint32_t otap_InflateRead(int* err, OtapInflate* stream, uint8_t* out, uint32_t want);
// Ends inflate (its slots return to the pool) and frees the stream; null is
// ignored.
void otap_InflateEnd(OtapInflate* stream);

// zlib's allocation functions over the pool.
void* otap_PoolAlloc(void* opaque, unsigned items, unsigned size);
void otap_PoolFree(void* opaque, void* address);

// Tests: slots in use (states + windows) and the largest state request seen.
uint32_t otap_PoolInUse();
uint32_t otap_PoolLargestStateRequest();
void otap_InflateTestPowerUp();
