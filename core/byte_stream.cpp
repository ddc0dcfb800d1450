// Chained byte streams.

#include "core/byte_stream.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"

namespace {

/// Helpers ///

uint32_t min_u32(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

uint16_t sub_floor0(uint16_t value, uint32_t n) {
  return static_cast<uint16_t>(value > n ? value - n : 0);
}

// available can exceed the write position (a rewound writer), so its growth
// saturates instead of wrapping the u16.
uint16_t add_saturated(uint16_t value, uint32_t n) {
  return static_cast<uint16_t>(min_u32(value + n, STREAM_MAX_LENGTH));
}

uint8_t* bytes_new(uint32_t n) {
  return n == 0 ? nullptr : static_cast<uint8_t*>(sys_Malloc(n));
}

uint32_t kind_of(uint32_t flag) {
  if (flag == STREAM_SEGMENT_BORROWED) {
    return STREAM_SEGMENT_BORROWED;
  }
  if (flag == STREAM_SEGMENT_READ_ONLY) {
    return STREAM_SEGMENT_READ_ONLY;
  }
  return STREAM_SEGMENT_OWNED;
}

void check_length(uint32_t length, uint32_t pc) {
  if (length > STREAM_MAX_LENGTH) {
    sys_Fatal(length, 0, pc);
  }
}

// Linking added bytes to a chain of have bytes must keep the u16 lengths exact.
void check_link(uint32_t have, uint32_t added, uint32_t pc) {
  if (have + added > STREAM_MAX_LENGTH) {
    sys_Fatal(have, added, pc);
  }
}

/// Segments ///

StreamSegment* segment_new(const void* data, uint32_t length, uint32_t kind) {
  auto* seg = static_cast<StreamSegment*>(sys_Malloc(sizeof(StreamSegment)));
  seg->next = nullptr;
  // Read-only data is only ever read through this pointer (chain_write stops
  // before writing into such a segment).
  seg->data = static_cast<uint8_t*>(const_cast<void*>(data));
  seg->chainLength = static_cast<uint16_t>(length);
  seg->length = static_cast<uint16_t>(length);
  seg->kind = kind;
  return seg;
}

StreamSegment* segment_copy(const void* data, uint32_t length) {
  uint8_t* copy = bytes_new(length);
  if (length != 0) {
    std::memcpy(copy, data, length);
  }
  return segment_new(copy, length, STREAM_SEGMENT_OWNED);
}

void segment_free(StreamSegment* seg) {
  if (seg == nullptr) {
    return;
  }
  if (seg->kind == STREAM_SEGMENT_OWNED) {
    sys_Free(seg->data);
  }
  sys_Free(seg);
}

void chain_free(StreamSegment* head) {
  while (head != nullptr) {
    StreamSegment* next = head->next;
    segment_free(head);
    head = next;
  }
}

StreamSegment* chain_append(StreamSegment* chain, StreamSegment* tail, uint32_t pc) {
  check_link(chain->chainLength, tail->chainLength, pc);
  StreamSegment* last = chain;
  for (StreamSegment* s = chain; s != nullptr; s = s->next) {
    s->chainLength = static_cast<uint16_t>(s->chainLength + tail->chainLength);
    last = s;
  }
  last->next = tail;
  return last;
}

// Copies min(n, chain length - offset) bytes between the chain at offset and a
// flat buffer, across segment boundaries. Exactly one of dst (read) and src
// (write) is set. Segments that a write reaches are checked one by one before
// any byte goes into them: a read-only one stops the system.
uint16_t chain_copy(StreamSegment* head, uint8_t* dst, const uint8_t* src, uint32_t n, uint32_t offset,
                    uint32_t pc) {
  StreamSegment* s = head;
  uint32_t base = 0;  // chain offset of s
  while (s != nullptr && offset >= base + s->length) {
    base += s->length;
    s = s->next;
  }
  if (s == nullptr) {
    return 0;
  }
  const uint32_t count = min_u32(n, head->chainLength > offset ? head->chainLength - offset : 0);
  uint32_t done = 0;
  uint32_t in = offset - base;  // offset inside s
  // The walk also ends with the chain, so inconsistent chain lengths cannot
  // push a copy past the last segment.
  while (done < count && s != nullptr) {
    const uint32_t piece = min_u32(s->length - in, count - done);
    if (piece != 0) {
      if (src != nullptr) {
        if (s->kind == STREAM_SEGMENT_READ_ONLY) {
          sys_Fatal(offset, n, pc);
        }
        std::memcpy(s->data + in, src + done, piece);
      } else {
        std::memcpy(dst + done, s->data + in, piece);
      }
    }
    done += piece;
    in = 0;
    s = s->next;
  }
  return static_cast<uint16_t>(done);
}

uint16_t chain_read(StreamSegment* head, void* dst, uint32_t n, uint32_t offset, uint32_t pc) {
  return chain_copy(head, static_cast<uint8_t*>(dst), nullptr, n, offset, pc);
}

uint16_t chain_write(StreamSegment* head, const void* src, uint32_t n, uint32_t offset, uint32_t pc) {
  if (n == 0) {
    return 0;  // nothing reaches any segment
  }
  return chain_copy(head, nullptr, static_cast<const uint8_t*>(src), n, offset, pc);
}

StreamSegment* chain_trim(StreamSegment* head, uint32_t n, uint32_t pc) {
  const uint32_t length = head != nullptr ? head->chainLength : 0;
  if (length < n) {
    log_Error(STREAM_LOG_TRIM_BEYOND_END, pc, n, length);
  }
  uint32_t remaining = n;
  StreamSegment* s = head;
  while (s != nullptr && remaining > 0 && s->length <= remaining) {
    remaining -= s->length;
    StreamSegment* next = s->next;
    segment_free(s);
    s = next;
  }
  if (s != nullptr && remaining > 0) {
    // The cut falls inside s: only the part behind it is copied. The chain
    // lengths of the segments after s stay as they are.
    StreamSegment* cut = segment_copy(s->data + remaining, s->length - remaining);
    cut->next = s->next;
    cut->chainLength = static_cast<uint16_t>(s->chainLength - remaining);
    segment_free(s);
    s = cut;
  }
  return s;
}

/// Streams ///

uint16_t capacity_of(const ByteStream* s) {
  return s->head != nullptr ? s->head->chainLength : 0;
}

ByteStream* stream_new(const void* data, uint32_t length, uint32_t flag, uint32_t filled) {
  auto* s = static_cast<ByteStream*>(sys_Malloc(sizeof(ByteStream)));
  s->head = segment_new(data, length, kind_of(flag));
  s->readPos = 0;
  s->writePos = static_cast<uint16_t>(filled);
  s->available = static_cast<uint16_t>(filled);
  return s;
}

uint16_t stream_put(ByteStream* s, const void* src, uint32_t n, uint32_t pc) {
  if (s->head == nullptr) {
    return 0;
  }
  const uint16_t count = chain_write(s->head, src, n, s->writePos, pc);
  s->writePos = static_cast<uint16_t>(s->writePos + count);
  s->available = add_saturated(s->available, count);
  return count;
}

uint16_t stream_read(ByteStream* s, void* dst, uint32_t n, uint32_t pc) {
  if (s->head == nullptr) {
    return 0;
  }
  const uint16_t count = chain_read(s->head, dst, n, s->readPos, pc);
  s->readPos = static_cast<uint16_t>(s->readPos + count);
  // A read may run past the written bytes (it is bounded by the chain only):
  // available stops at 0 instead of wrapping to nearly 65535.
  s->available = sub_floor0(s->available, count);
  return count;
}

uint16_t stream_peek(ByteStream* s, void* dst, uint32_t n, uint32_t offset, uint32_t pc) {
  return s->head != nullptr ? chain_read(s->head, dst, n, offset, pc) : 0;
}

uint16_t put_at(ByteStream* s, uint32_t offset, const void* src, uint32_t n, uint32_t pc) {
  return s->head != nullptr ? chain_write(s->head, src, n, offset, pc) : 0;
}

uint32_t write_room(const ByteStream* s) {
  const uint32_t cap = capacity_of(s);
  return cap > s->available ? cap - s->available : 0;
}

/// Word conversion ///

void bytes_from_words16(uint8_t* dst, const uint16_t* src, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    dst[i] = static_cast<uint8_t>(src[i / 2] >> ((i % 2 == 0) ? 8 : 0));
  }
}

void bytes_from_words32(uint8_t* dst, const uint32_t* src, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    dst[i] = static_cast<uint8_t>(src[i / 4] >> (24 - 8 * (i % 4)));
  }
}

void words16_from_bytes(uint16_t* dst, const uint8_t* src, uint32_t n) {
  for (uint32_t k = 0; 2 * k < n; ++k) {
    const uint32_t lo = 2 * k + 1 < n ? src[2 * k + 1] : 0;
    dst[k] = static_cast<uint16_t>(src[2 * k] << 8 | lo);
  }
}

void words32_from_bytes(uint32_t* dst, const uint8_t* src, uint32_t n) {
  for (uint32_t k = 0; 4 * k < n; ++k) {
    uint32_t w = 0;
    for (uint32_t b = 0; b < 4; ++b) {
      const uint32_t i = 4 * k + b;
      w = w << 8 | (i < n ? src[i] : 0u);
    }
    dst[k] = w;
  }
}

// A temporary sys_Malloc buffer for the word conversions; zero-filled so that
// bytes a short copy left out convert as 0.
class TempBytes {
 public:
  explicit TempBytes(uint32_t n) : bytes_(bytes_new(n)) {
    if (n != 0) {
      std::memset(bytes_, 0, n);
    }
  }
  ~TempBytes() { sys_Free(bytes_); }
  TempBytes(const TempBytes&) = delete;
  TempBytes& operator=(const TempBytes&) = delete;
  uint8_t* get() { return bytes_; }

 private:
  uint8_t* bytes_;
};

uint16_t write_words16(ByteStream* s, const uint16_t* src, uint32_t n, uint32_t pc) {
  n = min_u32(n, write_room(s));
  TempBytes buf(n);
  bytes_from_words16(buf.get(), src, n);
  stream_put(s, buf.get(), n, pc);
  return static_cast<uint16_t>(n);
}

}  // namespace

/// Construction and release ///

ByteStream* sys_StreamNewWriter(void* buffer, uint32_t capacity, uint32_t flag) {
  check_length(capacity, HAL_CALLER());
  return stream_new(buffer, capacity, flag, 0);
}

ByteStream* sys_StreamNewReader(const void* data, uint32_t length, uint32_t flag) {
  check_length(length, HAL_CALLER());
  return stream_new(data, length, flag, length);
}

ByteStream* sys_StreamNewZeroed(uint32_t n) {
  check_length(n, HAL_CALLER());
  uint8_t* buffer = bytes_new(n);
  if (n != 0) {
    std::memset(buffer, 0, n);
  }
  return stream_new(buffer, n, STREAM_SEGMENT_OWNED, 0);
}

void sys_StreamFree(ByteStream* stream) {
  if (stream == nullptr) {
    return;
  }
  chain_free(stream->head);
  sys_Free(stream);
}

void sys_StreamPrepend(ByteStream* stream, const void* data, uint32_t length, uint32_t flag) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_PREPEND, pc, 0, 0);
    return;
  }
  const uint32_t have = capacity_of(stream);
  check_link(have, length, pc);
  StreamSegment* seg = segment_new(data, length, kind_of(flag));
  seg->next = stream->head;
  seg->chainLength = static_cast<uint16_t>(have + length);
  stream->head = seg;
  stream->writePos = static_cast<uint16_t>(min_u32(stream->writePos + length, STREAM_MAX_LENGTH));
  stream->available = add_saturated(stream->available, length);
}

void sys_StreamAppendSegment(ByteStream* stream, const void* data, uint32_t length, uint32_t flag) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_APPEND_SEGMENT, pc, 0, 0);
    return;
  }
  check_link(capacity_of(stream), length, pc);
  StreamSegment* seg = segment_new(data, length, kind_of(flag));
  if (stream->head == nullptr) {
    stream->head = seg;
  } else {
    chain_append(stream->head, seg, pc);
  }
}

void sys_StreamDropFront(ByteStream* stream, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_DROP_FRONT, pc, 0, 0);
    return;
  }
  stream->head = chain_trim(stream->head, n, pc);
  stream->readPos = sub_floor0(stream->readPos, n);
  stream->writePos = sub_floor0(stream->writePos, n);
  stream->available = sub_floor0(stream->available, n);
}

void sys_StreamReset(ByteStream* stream) {
  if (stream == nullptr) {
    log_Error(STREAM_LOG_RESET, HAL_CALLER(), 0, 0);
    return;
  }
  stream->readPos = 0;
  stream->writePos = 0;
  stream->available = 0;
}

/// Sequential access ///

uint16_t sys_StreamPut(ByteStream* stream, const void* src, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_PUT, pc, 0, 0);
    return 0;
  }
  return stream_put(stream, src, n, pc);
}

uint16_t sys_StreamWrite(ByteStream* stream, const void* src, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_WRITE, pc, 0, 0);
    return 0;
  }
  return stream_put(stream, src, min_u32(n, write_room(stream)), pc);
}

uint16_t sys_StreamWriteByte(ByteStream* stream, uint8_t value) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_WRITE_BYTE, pc, 0, 0);
    return 0;
  }
  return stream_put(stream, &value, 1, pc);
}

uint16_t sys_StreamRead(ByteStream* stream, void* dst, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_READ, pc, 0, 0);
    return 0;
  }
  return stream_read(stream, dst, n, pc);
}

uint16_t sys_StreamReadBytes(ByteStream* stream, void* dst, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_READ_BYTES, pc, 0, 0);
    return 0;
  }
  return stream_read(stream, dst, n, pc);
}

uint16_t sys_StreamWriteWords16(ByteStream* stream, const uint16_t* src, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_WRITE_WORDS16, pc, 0, 0);
    return 0;
  }
  return write_words16(stream, src, n, pc);
}

uint16_t sys_StreamWriteWords32(ByteStream* stream, const uint32_t* src, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_WRITE_WORDS32, pc, 0, 0);
    return 0;
  }
  n = min_u32(n, write_room(stream));
  TempBytes buf(n);
  bytes_from_words32(buf.get(), src, n);
  stream_put(stream, buf.get(), n, pc);
  return static_cast<uint16_t>(n);
}

uint16_t sys_StreamReadWords16(ByteStream* stream, uint16_t* dst, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_READ_WORDS16, pc, 0, 0);
    return 0;
  }
  n = min_u32(n, stream->available);
  TempBytes buf(n);
  stream_read(stream, buf.get(), n, pc);
  words16_from_bytes(dst, buf.get(), n);
  return static_cast<uint16_t>(n);
}

uint16_t sys_StreamReadWords32(ByteStream* stream, uint32_t* dst, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_READ_WORDS32, pc, 0, 0);
    return 0;
  }
  n = min_u32(n, stream->available);
  TempBytes buf(n);
  stream_read(stream, buf.get(), n, pc);
  words32_from_bytes(dst, buf.get(), n);
  return static_cast<uint16_t>(n);
}

/// Random access ///

uint16_t sys_StreamPutAt(ByteStream* stream, uint32_t offset, const void* src, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_PUT_AT, pc, 0, 0);
    return 0;
  }
  return put_at(stream, offset, src, n, pc);
}

int sys_StreamWriteBytesAt(ByteStream* stream, uint32_t offset, const void* src, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_WRITE_BYTES_AT, pc, 0, 0);
    return 0;
  }
  put_at(stream, offset, src, n, pc);
  return 1;
}

uint16_t sys_StreamPeek(ByteStream* stream, void* dst, uint32_t n, uint32_t offset) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_PEEK, pc, 0, 0);
    return 0;
  }
  return stream_peek(stream, dst, n, offset, pc);
}

uint16_t sys_StreamPeekBytesAt(ByteStream* stream, uint32_t offset, void* dst, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_PEEK_BYTES_AT, pc, 0, 0);
    return 0;
  }
  return stream_peek(stream, dst, n, offset, pc);
}

int sys_StreamWriteWords16At(ByteStream* stream, uint32_t offset, const uint16_t* src, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_WRITE_WORDS16_AT, pc, 0, 0);
    return 0;
  }
  const uint32_t cap = capacity_of(stream);
  if (offset > cap || n > cap - offset) {  // offset + n > cap without u32 wrap
    return 0;
  }
  TempBytes buf(n);
  bytes_from_words16(buf.get(), src, n);
  put_at(stream, offset, buf.get(), n, pc);
  return 1;
}

uint16_t sys_StreamPeekWords16At(ByteStream* stream, uint32_t offset, uint16_t* dst, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_PEEK_WORDS16_AT, pc, 0, 0);
    return 0;
  }
  const uint32_t cap = capacity_of(stream);
  if (offset > cap) {
    return 0;
  }
  n = min_u32(n, cap - offset);
  TempBytes buf(n);
  stream_peek(stream, buf.get(), n, offset, pc);
  words16_from_bytes(dst, buf.get(), n);
  return static_cast<uint16_t>(n);
}

int sys_StreamRemove(ByteStream* stream, uint32_t offset, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (stream == nullptr) {
    log_Error(STREAM_LOG_REMOVE, pc, 0, 0);
    return 0;
  }
  // The cut moves bytes inside the head segment's data only, so it is bounded
  // by that segment: on a chain, the chain's capacity would let it write past
  // the head's buffer.
  StreamSegment* head = stream->head;
  if (head == nullptr || head->next != nullptr) {
    return 0;
  }
  const uint32_t cap = head->length;
  if (offset > cap || n > cap - offset) {
    return 0;
  }
  if (n != 0 && head->kind == STREAM_SEGMENT_READ_ONLY) {
    sys_Fatal(offset, n, pc);
  }
  const uint32_t tail = cap - offset - n;
  if (tail != 0) {
    std::memmove(head->data + offset, head->data + offset + n, tail);
  }
  stream->available = sub_floor0(stream->available, n);
  // A write position of 0 stands for a stream filled to its capacity.
  const uint16_t end = stream->writePos != 0 ? stream->writePos : static_cast<uint16_t>(cap);
  stream->writePos = sub_floor0(end, n);
  if (stream->readPos > stream->writePos) {
    stream->readPos = stream->writePos;
  }
  return 1;
}

/// State ///

uint16_t sys_StreamCapacity(ByteStream* stream) {
  if (stream == nullptr) {
    sys_Fatal(0, 0, HAL_CALLER());
  }
  return capacity_of(stream);
}

uint16_t sys_StreamAvailable(ByteStream* stream) {
  if (stream == nullptr) {
    log_Error(STREAM_LOG_AVAILABLE, HAL_CALLER(), 0, 0);
    return 0;
  }
  return stream->available;
}

uint16_t sys_StreamReadPos(ByteStream* stream) {
  if (stream == nullptr) {
    log_Error(STREAM_LOG_READ_POS, HAL_CALLER(), 0, 0);
    return 0;
  }
  return stream->readPos;
}

namespace {
// One of the stream's 16-bit positions or counts, set when it lies within
// the capacity; a null stream is logged with the setter's code.
int SetWithinCapacity(ByteStream* stream, uint16_t ByteStream::*field, uint32_t value, uint32_t log_code,
                      uint32_t caller) {
  if (stream == nullptr) {
    log_Error(log_code, caller, 0, 0);
    return 0;
  }
  if (value > capacity_of(stream)) {
    return 0;
  }
  stream->*field = static_cast<uint16_t>(value);
  return 1;
}
}  // namespace

int sys_StreamSetReadPos(ByteStream* stream, uint32_t pos) {
  return SetWithinCapacity(stream, &ByteStream::readPos, pos, STREAM_LOG_SET_READ_POS, HAL_CALLER());
}

int sys_StreamSetWritePos(ByteStream* stream, uint32_t pos) {
  return SetWithinCapacity(stream, &ByteStream::writePos, pos, STREAM_LOG_SET_WRITE_POS, HAL_CALLER());
}

int sys_StreamSetAvailable(ByteStream* stream, uint32_t n) {
  return SetWithinCapacity(stream, &ByteStream::available, n, STREAM_LOG_SET_AVAILABLE, HAL_CALLER());
}

void sys_StreamDump(ByteStream* stream, uint32_t flag, uint32_t x) {
  (void)flag;
  (void)x;
  if (stream == nullptr) {
    log_Error(STREAM_LOG_DUMP, HAL_CALLER(), 0, 0);
  }
}

/// Segment chains ///

StreamSegment* sys_SegmentNew(const void* data, uint32_t length, uint32_t kind) {
  check_length(length, HAL_CALLER());
  return segment_new(data, length, kind_of(kind));
}

StreamSegment* sys_SegmentNewCopy(const void* data, uint32_t length) {
  check_length(length, HAL_CALLER());
  return segment_copy(data, length);
}

void sys_SegmentFree(StreamSegment* segment) {
  segment_free(segment);
}

void sys_SegmentChainFree(StreamSegment* head) {
  chain_free(head);
}

StreamSegment* sys_SegmentAppend(StreamSegment* chain, StreamSegment* tail) {
  if (chain == nullptr || tail == nullptr) {
    return nullptr;
  }
  return chain_append(chain, tail, HAL_CALLER());
}

StreamSegment* sys_SegmentLast(StreamSegment* head) {
  if (head == nullptr) {
    return nullptr;
  }
  while (head->next != nullptr) {
    head = head->next;
  }
  return head;
}

uint16_t sys_SegmentChainLength(StreamSegment* segment) {
  if (segment == nullptr) {
    log_Error(STREAM_LOG_CHAIN_LENGTH, HAL_CALLER(), 0, 0);
    return 0;
  }
  return segment->chainLength;
}

uint16_t sys_SegmentChainRead(StreamSegment* head, void* dst, uint32_t n, uint32_t offset) {
  const uint32_t pc = HAL_CALLER();
  if (head == nullptr) {
    log_Error(STREAM_LOG_CHAIN_READ, pc, 0, 0);
    return 0;
  }
  return chain_read(head, dst, n, offset, pc);
}

uint16_t sys_SegmentChainWrite(StreamSegment* head, const void* src, uint32_t n, uint32_t offset) {
  const uint32_t pc = HAL_CALLER();
  if (head == nullptr) {
    log_Error(STREAM_LOG_CHAIN_WRITE, pc, 0, 0);
    return 0;
  }
  return chain_write(head, src, n, offset, pc);
}

StreamSegment* sys_SegmentChainTrim(StreamSegment* head, uint32_t n) {
  return chain_trim(head, n, HAL_CALLER());
}
