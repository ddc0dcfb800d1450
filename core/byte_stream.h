// ByteStream: the buffer through which binary messages are built and parsed.
//
// A stream is a chain of segments (StreamSegment), each over a piece of memory
// that the stream owns, borrows or may only read. Linking segments lets a layer
// put a header in front of a payload or append a trailer without copying the
// payload. The stream keeps a read position, a write position (both absolute
// offsets in the chain, 0..capacity) and the count of bytes written and not
// yet read. Positions and lengths are 16-bit: a chain holds at most 65535
// bytes, and linking beyond that stops the system (old length, added length).
//
// Ownership: the stream and its segments come from sys_Malloc and are released
// by sys_StreamFree (or sys_SegmentFree / sys_SegmentChainFree for bare
// chains). A segment's data is released with it only when its kind is owned:
// a constructor given flag 0 takes the caller's sys_Malloc block; flag 1
// (borrowed) and flag 2 (read-only) leave the data with the caller, who keeps
// it alive as long as the stream. Data of a read-only segment is never
// written: a write that reaches one stops the system (offset, n).
//
// Invariant: each segment's chain length is its own length plus the chain
// lengths after it; the head's chain length is the stream's capacity. A stream
// whose segments were all dropped has capacity 0.
//
// Out-of-range positions and counts are not errors: copies are cut to what
// fits and setters refuse with 0. A null stream is reported with the
// operation's code (below) and the operation returns 0 without effect;
// sys_StreamCapacity on a null stream stops the system (0, 0).
//
// Words passing through a stream are big-endian (most significant byte
// first). No lock: one task at a time builds or parses a stream.
#pragma once

#include <cstdint>

enum StreamSegmentKind : uint32_t {
  STREAM_SEGMENT_OWNED = 0,      // data is released with the segment
  STREAM_SEGMENT_BORROWED = 1,   // data belongs to the caller
  STREAM_SEGMENT_READ_ONLY = 2,  // data belongs to the caller and is never written
};

struct StreamSegment {
  StreamSegment* next;   // following segment, null at the end
  uint8_t* data;         // the memory of this segment
  uint16_t chainLength;  // length of this segment plus all segments after it
  uint16_t length;       // length of this segment
  uint32_t kind;         // StreamSegmentKind
};

struct ByteStream {
  StreamSegment* head;  // first segment (null when all were dropped)
  uint16_t readPos;     // absolute offset of the next byte to read
  uint16_t writePos;    // absolute offset of the next byte to write
  uint16_t available;   // bytes written and not yet read
};

constexpr uint32_t STREAM_MAX_LENGTH = 0xFFFF;

enum ByteStreamLogCode : uint32_t {
  STREAM_LOG_DUMP = 59,
  STREAM_LOG_PREPEND = 131,
  STREAM_LOG_APPEND_SEGMENT = 145,
  STREAM_LOG_DROP_FRONT = 162,
  STREAM_LOG_PUT = 189,
  STREAM_LOG_PUT_AT = 199,
  STREAM_LOG_READ = 207,
  STREAM_LOG_PEEK = 217,
  STREAM_LOG_SET_READ_POS = 230,
  STREAM_LOG_READ_POS = 241,
  STREAM_LOG_SET_WRITE_POS = 248,
  STREAM_LOG_TRIM_BEYOND_END = 251,  // drop of more bytes than the chain holds (aux: n, length)
  STREAM_LOG_SET_AVAILABLE = 266,
  STREAM_LOG_WRITE_WORDS16 = 306,
  STREAM_LOG_WRITE_WORDS16_AT = 319,
  STREAM_LOG_WRITE_WORDS32 = 372,
  STREAM_LOG_CHAIN_READ = 398,
  STREAM_LOG_REMOVE = 452,
  STREAM_LOG_CHAIN_WRITE = 480,
  STREAM_LOG_WRITE_BYTE = 508,
  STREAM_LOG_READ_WORDS16 = 515,
  STREAM_LOG_PEEK_WORDS16_AT = 530,
  STREAM_LOG_CHAIN_LENGTH = 557,
  STREAM_LOG_READ_WORDS32 = 586,
  STREAM_LOG_RESET = 676,
  STREAM_LOG_AVAILABLE = 693,
  STREAM_LOG_WRITE = 700,
  STREAM_LOG_READ_BYTES = 712,
  STREAM_LOG_WRITE_BYTES_AT = 718,
  STREAM_LOG_PEEK_BYTES_AT = 724,
};

// ---- Construction and release ----------------------------------------------
// flag: 1 borrowed, 2 read-only, anything else owned (see above). Lengths above
// 65535 stop the system.

// Empty stream over one segment of capacity bytes.
ByteStream* sys_StreamNewWriter(void* buffer, uint32_t capacity, uint32_t flag);
// Stream over one segment of length bytes to be read: write position and
// available are length.
ByteStream* sys_StreamNewReader(const void* data, uint32_t length, uint32_t flag);
// Writer over a new zero-filled owned buffer of n bytes.
ByteStream* sys_StreamNewZeroed(uint32_t n);
// Releases every segment (and owned data), then the stream; null is ignored.
void sys_StreamFree(ByteStream* stream);
// Links length bytes in front of the head; write position and available grow
// by length, the read position stays.
void sys_StreamPrepend(ByteStream* stream, const void* data, uint32_t length, uint32_t flag);
// Links length bytes after the last segment; capacity grows, positions stay.
void sys_StreamAppendSegment(ByteStream* stream, const void* data, uint32_t length, uint32_t flag);
// Removes the first n bytes of the chain (sys_SegmentChainTrim); each position
// and available become max(value - n, 0).
void sys_StreamDropFront(ByteStream* stream, uint32_t n);
// Read position, write position and available become 0; the data stays.
void sys_StreamReset(ByteStream* stream);

// ---- Sequential access (bytes moved) ---------------------------------------

// Up to n bytes to the write position, bounded by the end of the chain.
uint16_t sys_StreamPut(ByteStream* stream, const void* src, uint32_t n);
// As sys_StreamPut with n first limited to capacity - available.
uint16_t sys_StreamWrite(ByteStream* stream, const void* src, uint32_t n);
// 1 when the byte was written.
uint16_t sys_StreamWriteByte(ByteStream* stream, uint8_t value);
// Up to n bytes from the read position, bounded by the end of the chain (not
// by available, which shrinks by the count but not below 0).
uint16_t sys_StreamRead(ByteStream* stream, void* dst, uint32_t n);
uint16_t sys_StreamReadBytes(ByteStream* stream, void* dst, uint32_t n);
// n is a byte count limited to capacity - available; bytes come from the
// words high byte first (a short tail from the word's most significant end).
// Return the limited count.
uint16_t sys_StreamWriteWords16(ByteStream* stream, const uint16_t* src, uint32_t n);
uint16_t sys_StreamWriteWords32(ByteStream* stream, const uint32_t* src, uint32_t n);
// n is a byte count limited to available; bytes fill the words high byte
// first, a short tail fills the most significant end and the rest is 0.
// Return the limited count.
uint16_t sys_StreamReadWords16(ByteStream* stream, uint16_t* dst, uint32_t n);
uint16_t sys_StreamReadWords32(ByteStream* stream, uint32_t* dst, uint32_t n);

// ---- Random access (positions, available and chain unchanged) ----------------

// Up to n bytes to the absolute offset, bounded by the end of the chain:
// the count, or (WriteBytesAt) 1.
uint16_t sys_StreamPutAt(ByteStream* stream, uint32_t offset, const void* src, uint32_t n);
int sys_StreamWriteBytesAt(ByteStream* stream, uint32_t offset, const void* src, uint32_t n);
// Up to n bytes from the absolute offset, bounded by the end of the chain.
uint16_t sys_StreamPeek(ByteStream* stream, void* dst, uint32_t n, uint32_t offset);
uint16_t sys_StreamPeekBytesAt(ByteStream* stream, uint32_t offset, void* dst, uint32_t n);
// 0 (nothing written) when offset + n exceeds the capacity; else writes the n
// bytes of the words and returns 1.
int sys_StreamWriteWords16At(ByteStream* stream, uint32_t offset, const uint16_t* src, uint32_t n);
// 0 when offset exceeds the capacity; else n limited to capacity - offset,
// converted as sys_StreamReadWords16; returns the limited count.
uint16_t sys_StreamPeekWords16At(ByteStream* stream, uint32_t offset, uint16_t* dst, uint32_t n);
// Cuts n bytes at offset out of a stream of one segment: the bytes behind move
// down, the capacity stays (the last n bytes keep their old contents),
// available and the write position drop by n (not below 0) and the read
// position is kept at or below the write position. 0 without change when
// offset + n exceeds the capacity or the stream has more than one segment
// (or none); else 1. A read-only segment stops the system.
int sys_StreamRemove(ByteStream* stream, uint32_t offset, uint32_t n);

// ---- State -------------------------------------------------------------------

uint16_t sys_StreamCapacity(ByteStream* stream);
uint16_t sys_StreamAvailable(ByteStream* stream);
uint16_t sys_StreamReadPos(ByteStream* stream);
// 0 and no change when the value exceeds the capacity, else 1. Setting one
// does not adjust the others.
int sys_StreamSetReadPos(ByteStream* stream, uint32_t pos);
int sys_StreamSetWritePos(ByteStream* stream, uint32_t pos);
int sys_StreamSetAvailable(ByteStream* stream, uint32_t n);
// Diagnostic hook; no effect.
void sys_StreamDump(ByteStream* stream, uint32_t flag, uint32_t x);

// ---- Segment chains ----------------------------------------------------------

// Segment over existing data (kind as the constructors' flag).
StreamSegment* sys_SegmentNew(const void* data, uint32_t length, uint32_t kind);
// Owned segment over a new copy of the data.
StreamSegment* sys_SegmentNewCopy(const void* data, uint32_t length);
// Releases owned data, then the segment; null is ignored.
void sys_SegmentFree(StreamSegment* segment);
void sys_SegmentChainFree(StreamSegment* head);
// Links tail after the chain's last segment, adding the tail's chain length to
// every segment of the chain; null on either side does nothing. Returns the
// last segment of the old chain (null when nothing was linked).
StreamSegment* sys_SegmentAppend(StreamSegment* chain, StreamSegment* tail);
StreamSegment* sys_SegmentLast(StreamSegment* head);
uint16_t sys_SegmentChainLength(StreamSegment* segment);
// min(n, chain length - offset) bytes across segment boundaries; 0 when offset
// is at or beyond the end.
uint16_t sys_SegmentChainRead(StreamSegment* head, void* dst, uint32_t n, uint32_t offset);
uint16_t sys_SegmentChainWrite(StreamSegment* head, const void* src, uint32_t n, uint32_t offset);
// New head after removing n bytes from the front: whole segments are
// released; a cut inside a segment copies the part behind it into a new owned
// segment. Null when the chain runs out (more than its length is reported).
StreamSegment* sys_SegmentChainTrim(StreamSegment* head, uint32_t n);
