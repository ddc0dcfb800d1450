// Byte streams: sequential and random access, word conversion, segment chains
// (prepend, append, trim), remove, read-only protection and null reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "platform/testkit/testkit.h"
#include "tests/core/heap_leak_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Every byte of the chain, from offset 0 to the capacity.
Bytes ChainBytes(ByteStream* s) {
  Bytes out(sys_StreamCapacity(s));
  EXPECT_EQ(sys_StreamPeek(s, out.data(), static_cast<uint32_t>(out.size()), 0), out.size());
  return out;
}

// A reader stream over an owned copy of the bytes.
ByteStream* OwnedReader(const uint8_t* data, uint32_t n) {
  auto* copy = static_cast<uint8_t*>(sys_Malloc(n));
  std::memcpy(copy, data, n);
  return sys_StreamNewReader(copy, n, STREAM_SEGMENT_OWNED);
}

// Owned data and segments are all released.
class ByteStreamTest : public HeapLeakTest<> {};

TEST_F(ByteStreamTest, WriterTakesWhatFitsAndReaderReadsItBack) {
  ByteStream* s = sys_StreamNewZeroed(8);
  EXPECT_EQ(ChainBytes(s), Bytes(8, 0));
  EXPECT_EQ(sys_StreamWrite(s, kTen, 10), 8);
  EXPECT_EQ(sys_StreamWrite(s, kTen, 1), 0);
  EXPECT_EQ(sys_StreamWriteByte(s, 0xAA), 0);
  EXPECT_EQ(sys_StreamAvailable(s), 8);
  uint8_t out[8] = {};
  EXPECT_EQ(sys_StreamRead(s, out, 3), 3);
  EXPECT_EQ(sys_StreamReadPos(s), 3);
  EXPECT_EQ(sys_StreamAvailable(s), 5);
  EXPECT_EQ(sys_StreamReadBytes(s, out + 3, 10), 5);
  EXPECT_EQ(0, std::memcmp(out, kTen, 8));
  sys_StreamReset(s);
  EXPECT_EQ(sys_StreamWriteByte(s, 0xAA), 1);
  EXPECT_EQ(ChainBytes(s)[0], 0xAA);
  sys_StreamFree(s);
}

// A read is bounded by the chain, not by available: available used to wrap
// below 0 to nearly 65535.
TEST_F(ByteStreamTest, ReadBeyondAvailableStopsAvailableAtZero) {
  uint8_t buf[8] = {};
  ByteStream* s = sys_StreamNewWriter(buf, 8, STREAM_SEGMENT_BORROWED);
  sys_StreamWrite(s, kTen, 3);
  uint8_t out[8];
  EXPECT_EQ(sys_StreamRead(s, out, 8), 8);
  EXPECT_EQ(sys_StreamAvailable(s), 0);
  EXPECT_EQ(sys_StreamReadPos(s), 8);
  sys_StreamSetReadPos(s, 0);
  sys_StreamSetAvailable(s, 2);
  EXPECT_EQ(sys_StreamReadBytes(s, out, 5), 5);
  EXPECT_EQ(sys_StreamAvailable(s), 0);
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, WordsAreBigEndianWithShortTails) {
  struct Case {
    uint32_t n;
    Bytes expect;
  };
  const uint16_t w16[] = {0x1234, 0x5678};
  const Case c16[] = {{2, {0x12, 0x34}}, {1, {0x12}}, {3, {0x12, 0x34, 0x56}}, {4, {0x12, 0x34, 0x56, 0x78}}};
  for (const Case& c : c16) {
    ByteStream* s = sys_StreamNewZeroed(8);
    EXPECT_EQ(sys_StreamWriteWords16(s, w16, c.n), c.n);
    Bytes got = ChainBytes(s);
    got.resize(sys_StreamAvailable(s));
    EXPECT_EQ(got, c.expect) << "n " << c.n;
    sys_StreamFree(s);
  }
  const uint32_t w32[] = {0x11223344, 0x55667788};
  const Case c32[] = {{3, {0x11, 0x22, 0x33}}, {5, {0x11, 0x22, 0x33, 0x44, 0x55}}};
  for (const Case& c : c32) {
    ByteStream* s = sys_StreamNewZeroed(8);
    EXPECT_EQ(sys_StreamWriteWords32(s, w32, c.n), c.n);
    Bytes got = ChainBytes(s);
    got.resize(sys_StreamAvailable(s));
    EXPECT_EQ(got, c.expect) << "n " << c.n;
    sys_StreamFree(s);
  }

  const uint8_t in[] = {0xAB, 0xCD, 0xEF, 0x01, 0x02};
  ByteStream* r = sys_StreamNewReader(in, 3, STREAM_SEGMENT_READ_ONLY);
  uint16_t out16[2] = {};
  EXPECT_EQ(sys_StreamReadWords16(r, out16, 9), 3);  // limited to available
  EXPECT_EQ(out16[0], 0xABCD);
  EXPECT_EQ(out16[1], 0xEF00);
  sys_StreamFree(r);

  r = sys_StreamNewReader(in, 5, STREAM_SEGMENT_READ_ONLY);
  uint32_t out32[2] = {};
  EXPECT_EQ(sys_StreamReadWords32(r, out32, 5), 5);
  EXPECT_EQ(out32[0], 0xABCDEF01u);
  EXPECT_EQ(out32[1], 0x02000000u);
  EXPECT_EQ(sys_StreamPeekWords16At(r, 3, out16, 9), 2);  // limited to capacity - offset
  EXPECT_EQ(out16[0], 0x0102);
  EXPECT_EQ(sys_StreamPeekWords16At(r, 6, out16, 1), 0);
  sys_StreamFree(r);
}

TEST_F(ByteStreamTest, WordsAtAnOffset) {
  ByteStream* s = sys_StreamNewZeroed(6);
  const uint16_t w[] = {0xA1B2, 0xC3D4};
  EXPECT_EQ(sys_StreamWriteWords16At(s, 3, w, 4), 0);  // 3 + 4 > 6: nothing written
  EXPECT_EQ(ChainBytes(s), Bytes(6, 0));
  EXPECT_EQ(sys_StreamWriteWords16At(s, 2, w, 3), 1);
  EXPECT_EQ(ChainBytes(s), (Bytes{0, 0, 0xA1, 0xB2, 0xC3, 0}));
  EXPECT_EQ(sys_StreamAvailable(s), 0);  // random access leaves the positions
  EXPECT_EQ(s->writePos, 0);
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, RandomAccessIsBoundedByTheChain) {
  ByteStream* s = sys_StreamNewZeroed(6);
  EXPECT_EQ(sys_StreamPutAt(s, 4, kTen, 5), 2);
  EXPECT_EQ(sys_StreamWriteBytesAt(s, 6, kTen, 5), 1);  // nothing fits, still 1
  EXPECT_EQ(sys_StreamPutAt(s, 100, kTen, 5), 0);
  uint8_t out[4] = {};
  EXPECT_EQ(sys_StreamPeekBytesAt(s, 3, out, 4), 3);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(sys_StreamPeek(s, out, 1, 6), 0);
  EXPECT_EQ(sys_StreamReadPos(s), 0);
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, PositionSettersRefuseBeyondCapacity) {
  ByteStream* s = sys_StreamNewZeroed(10);
  EXPECT_EQ(sys_StreamSetReadPos(s, 10), 1);
  EXPECT_EQ(sys_StreamSetReadPos(s, 11), 0);
  EXPECT_EQ(sys_StreamReadPos(s), 10);
  EXPECT_EQ(sys_StreamSetWritePos(s, 11), 0);
  EXPECT_EQ(sys_StreamSetWritePos(s, 4), 1);
  EXPECT_EQ(sys_StreamSetAvailable(s, 11), 0);
  EXPECT_EQ(sys_StreamSetAvailable(s, 7), 1);
  EXPECT_EQ(s->writePos, 4);
  EXPECT_EQ(sys_StreamAvailable(s), 7);
  sys_StreamFree(s);
}

// A layer puts a header in front of a payload and a trailer behind it without
// copying the payload; reads and writes cross the segment boundaries.
TEST_F(ByteStreamTest, HeaderPayloadTrailerAcrossSegments) {
  const uint8_t header[] = {0xF0, 0xF1, 0xF2, 0xF3};
  uint8_t trailer[2] = {0xE0, 0xE1};
  ByteStream* s = sys_StreamNewReader(kTen, 10, STREAM_SEGMENT_READ_ONLY);
  sys_StreamPrepend(s, header, 4, STREAM_SEGMENT_READ_ONLY);
  EXPECT_EQ(sys_StreamCapacity(s), 14);
  EXPECT_EQ(s->writePos, 14);
  EXPECT_EQ(sys_StreamAvailable(s), 14);
  EXPECT_EQ(sys_StreamReadPos(s), 0);
  sys_StreamAppendSegment(s, trailer, 2, STREAM_SEGMENT_BORROWED);
  EXPECT_EQ(sys_StreamCapacity(s), 16);
  EXPECT_EQ(sys_StreamAvailable(s), 14);  // appending changes no position

  // Chain lengths stay exact along the chain.
  EXPECT_EQ(sys_SegmentChainLength(s->head), 16);
  EXPECT_EQ(sys_SegmentChainLength(s->head->next), 12);
  EXPECT_EQ(sys_SegmentChainLength(sys_SegmentLast(s->head)), 2);

  uint8_t out[16] = {};
  EXPECT_EQ(sys_StreamRead(s, out, 16), 16);
  const Bytes expect = {0xF0, 0xF1, 0xF2, 0xF3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xE0, 0xE1};
  EXPECT_EQ(Bytes(out, out + 16), expect);
  EXPECT_EQ(sys_StreamPeek(s, out, 5, 2), 5);  // header into payload
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{0xF2, 0xF3, 0, 1, 2}));
  EXPECT_EQ(sys_StreamPeek(s, out, 4, 12), 4);  // payload into trailer
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{8, 9, 0xE0, 0xE1}));

  // The borrowed trailer is writable through the stream.
  const uint8_t mark[] = {0x77};
  EXPECT_EQ(sys_StreamPutAt(s, 15, mark, 1), 1);
  EXPECT_EQ(trailer[1], 0x77);
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, WritingIntoReadOnlyDataIsFatal) {
  uint8_t ro[4] = {1, 2, 3, 4};
  ByteStream* s = sys_StreamNewReader(ro, 4, STREAM_SEGMENT_READ_ONLY);
  EXPECT_FATAL(sys_StreamPutAt(s, 1, kTen, 2), 1u, 2u);
  sys_StreamSetWritePos(s, 0);
  EXPECT_FATAL(sys_StreamPut(s, kTen, 1), 0u, 1u);
  EXPECT_EQ(Bytes(ro, ro + 4), (Bytes{1, 2, 3, 4}));
  sys_StreamFree(s);

  // A write that starts in writable memory and reaches a read-only segment.
  uint8_t rw[4] = {};
  s = sys_StreamNewWriter(rw, 4, STREAM_SEGMENT_BORROWED);
  sys_StreamAppendSegment(s, ro, 4, STREAM_SEGMENT_READ_ONLY);
  EXPECT_FATAL(sys_StreamPutAt(s, 2, kTen, 4), 2u, 4u);
  EXPECT_EQ(Bytes(ro, ro + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(sys_StreamPutAt(s, 2, kTen, 2), 2);  // stopping before it is fine
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, DropFrontReleasesWholeSegmentsAndCopiesACutOne) {
  uint8_t first[4] = {10, 11, 12, 13};
  ByteStream* s = OwnedReader(kTen, 10);
  sys_StreamPrepend(s, first, 4, STREAM_SEGMENT_BORROWED);
  StreamSegment* second = s->head->next;
  const uint8_t* second_data = second->data;
  sys_StreamSetReadPos(s, 3);

  sys_StreamDropFront(s, 4);  // exactly at the boundary: the second segment as it was
  EXPECT_EQ(s->head, second);
  EXPECT_EQ(s->head->data, second_data);
  EXPECT_EQ(sys_StreamCapacity(s), 10);
  EXPECT_EQ(sys_StreamReadPos(s), 0);  // max(3 - 4, 0)
  EXPECT_EQ(s->writePos, 10);
  EXPECT_EQ(sys_StreamAvailable(s), 10);
  sys_StreamFree(s);

  s = OwnedReader(kTen, 10);
  sys_StreamPrepend(s, first, 4, STREAM_SEGMENT_BORROWED);
  sys_StreamDropFront(s, 6);  // inside the second: one new owned segment of 8
  ASSERT_NE(s->head, nullptr);
  EXPECT_EQ(s->head->next, nullptr);
  EXPECT_EQ(s->head->kind, STREAM_SEGMENT_OWNED);
  EXPECT_EQ(s->head->length, 8);
  EXPECT_EQ(sys_StreamCapacity(s), 8);
  EXPECT_EQ(ChainBytes(s), (Bytes{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(s->writePos, 8);
  EXPECT_EQ(sys_StreamAvailable(s), 8);
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, DropBeyondCapacityIsReportedAndLeavesNoSegments) {
  ByteStream* s = OwnedReader(kTen, 10);
  sys_StreamAppendSegment(s, kTen, 3, STREAM_SEGMENT_READ_ONLY);
  sys_StreamDropFront(s, 20);
  EXPECT_EQ(tk::LogCount(STREAM_LOG_TRIM_BEYOND_END), 1u);
  EXPECT_EQ(s->head, nullptr);
  EXPECT_EQ(sys_StreamCapacity(s), 0);
  EXPECT_EQ(sys_StreamAvailable(s), 0);
  uint8_t out[2];
  EXPECT_EQ(sys_StreamRead(s, out, 2), 0);
  EXPECT_EQ(sys_StreamWrite(s, kTen, 2), 0);
  EXPECT_EQ(sys_StreamRemove(s, 0, 0), 0);
  EXPECT_EQ(tk::Logs().size(), 1u);  // a stream without segments is capacity 0, not an error
  // It can take segments again.
  sys_StreamAppendSegment(s, kTen, 4, STREAM_SEGMENT_READ_ONLY);
  EXPECT_EQ(sys_StreamCapacity(s), 4);
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, RemoveCutsBytesOutOfOneSegment) {
  ByteStream* s = OwnedReader(kTen, 10);
  EXPECT_EQ(sys_StreamRemove(s, 2, 3), 1);
  EXPECT_EQ(ChainBytes(s), (Bytes{0, 1, 5, 6, 7, 8, 9, 7, 8, 9}));
  EXPECT_EQ(sys_StreamCapacity(s), 10);
  EXPECT_EQ(s->writePos, 7);
  EXPECT_EQ(sys_StreamAvailable(s), 7);
  EXPECT_EQ(sys_StreamRemove(s, 8, 3), 0);  // 8 + 3 > 10
  EXPECT_EQ(sys_StreamRemove(s, 7, 3), 1);  // up to the end: no byte moves
  EXPECT_EQ(s->writePos, 4);
  sys_StreamFree(s);

  // A write position of 0 stands for a full stream; the read position follows
  // the write position down.
  uint8_t buf[6] = {0, 1, 2, 3, 4, 5};
  s = sys_StreamNewWriter(buf, 6, STREAM_SEGMENT_BORROWED);
  sys_StreamSetReadPos(s, 5);
  EXPECT_EQ(sys_StreamRemove(s, 0, 2), 1);
  EXPECT_EQ(s->writePos, 4);
  EXPECT_EQ(sys_StreamReadPos(s), 4);
  sys_StreamFree(s);
}

// The move was bounded by the chain's capacity while it addressed the head
// segment's data only, so on a chain it wrote past the head's buffer; and the
// write position and available wrapped below 0.
TEST_F(ByteStreamTest, RemoveRefusesChainsAndStopsCountsAtZero) {
  uint8_t head[4] = {1, 2, 3, 4};
  ByteStream* s = OwnedReader(kTen, 10);
  sys_StreamPrepend(s, head, 4, STREAM_SEGMENT_BORROWED);
  EXPECT_EQ(sys_StreamRemove(s, 1, 2), 0);
  EXPECT_EQ(Bytes(head, head + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(s->writePos, 14);
  EXPECT_EQ(sys_StreamAvailable(s), 14);
  sys_StreamFree(s);

  uint8_t buf[8] = {};
  s = sys_StreamNewWriter(buf, 8, STREAM_SEGMENT_BORROWED);
  sys_StreamWrite(s, kTen, 2);
  EXPECT_EQ(sys_StreamRemove(s, 0, 5), 1);
  EXPECT_EQ(s->writePos, 0);
  EXPECT_EQ(sys_StreamAvailable(s), 0);
  EXPECT_EQ(sys_StreamReadPos(s), 0);
  sys_StreamFree(s);

  uint8_t ro[4] = {1, 2, 3, 4};
  s = sys_StreamNewReader(ro, 4, STREAM_SEGMENT_READ_ONLY);
  EXPECT_FATAL(sys_StreamRemove(s, 1, 2), 1u, 2u);
  EXPECT_EQ(Bytes(ro, ro + 4), (Bytes{1, 2, 3, 4}));
  sys_StreamFree(s);
}

TEST_F(ByteStreamTest, SegmentChainOperations) {
  StreamSegment* a = sys_SegmentNewCopy(kTen, 3);
  StreamSegment* b = sys_SegmentNew(kTen + 3, 4, STREAM_SEGMENT_READ_ONLY);
  StreamSegment* c = sys_SegmentNew(kTen + 7, 3, 7);  // any other flag: owned
  EXPECT_EQ(a->kind, STREAM_SEGMENT_OWNED);
  EXPECT_EQ(c->kind, STREAM_SEGMENT_OWNED);
  c->kind = STREAM_SEGMENT_BORROWED;  // kTen is not the stream's to release
  EXPECT_EQ(sys_SegmentAppend(a, b), a);
  EXPECT_EQ(sys_SegmentAppend(a, c), b);
  EXPECT_EQ(sys_SegmentAppend(a, nullptr), nullptr);
  EXPECT_EQ(a->chainLength, 10);
  EXPECT_EQ(b->chainLength, 7);
  EXPECT_EQ(sys_SegmentLast(a), c);

  uint8_t out[10] = {};
  EXPECT_EQ(sys_SegmentChainRead(a, out, 10, 0), 10);
  EXPECT_EQ(0, std::memcmp(out, kTen, 10));
  EXPECT_EQ(sys_SegmentChainRead(a, out, 10, 6), 4);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(sys_SegmentChainRead(a, out, 1, 10), 0);

  StreamSegment* rest = sys_SegmentChainTrim(a, 5);  // inside b: b is copied
  EXPECT_EQ(rest->chainLength, 5);
  EXPECT_EQ(rest->next, c);
  EXPECT_EQ(sys_SegmentChainRead(rest, out, 5, 0), 5);
  EXPECT_EQ(out[0], 5);
  sys_SegmentChainFree(rest);
  sys_SegmentFree(nullptr);
}

TEST_F(ByteStreamTest, LinkingBeyondSixteenBitsIsFatal) {
  ByteStream* s = sys_StreamNewZeroed(STREAM_MAX_LENGTH);
  EXPECT_FATAL(sys_StreamPrepend(s, kTen, 1, STREAM_SEGMENT_READ_ONLY), 65535u, 1u);
  EXPECT_FATAL(sys_StreamAppendSegment(s, kTen, 1, STREAM_SEGMENT_READ_ONLY), 65535u, 1u);
  EXPECT_EQ(sys_StreamCapacity(s), 65535);
  sys_StreamFree(s);
  EXPECT_FATAL(sys_StreamNewReader(kTen, 0x10000, STREAM_SEGMENT_READ_ONLY), 0x10000u, 0u);
}

TEST_F(ByteStreamTest, NullStreamIsReportedWithTheOperationsCode) {
  uint8_t b[4] = {};
  uint16_t w16[2] = {};
  uint32_t w32[1] = {};
  struct Case {
    void (*op)(uint8_t*, uint16_t*, uint32_t*);
    uint32_t code;
  };
  const Case cases[] = {
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamPut(nullptr, p, 1), 0); }, STREAM_LOG_PUT},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamPutAt(nullptr, 0, p, 1), 0); }, STREAM_LOG_PUT_AT},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamRead(nullptr, p, 1), 0); }, STREAM_LOG_READ},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamPeek(nullptr, p, 1, 0), 0); }, STREAM_LOG_PEEK},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamSetReadPos(nullptr, 0), 0); },
       STREAM_LOG_SET_READ_POS},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamReadPos(nullptr), 0); }, STREAM_LOG_READ_POS},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamSetWritePos(nullptr, 0), 0); },
       STREAM_LOG_SET_WRITE_POS},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamSetAvailable(nullptr, 0), 0); },
       STREAM_LOG_SET_AVAILABLE},
      {[](uint8_t*, uint16_t* w, uint32_t*) { EXPECT_EQ(sys_StreamWriteWords16(nullptr, w, 2), 0); },
       STREAM_LOG_WRITE_WORDS16},
      {[](uint8_t*, uint16_t* w, uint32_t*) { EXPECT_EQ(sys_StreamWriteWords16At(nullptr, 0, w, 2), 0); },
       STREAM_LOG_WRITE_WORDS16_AT},
      {[](uint8_t*, uint16_t*, uint32_t* w) { EXPECT_EQ(sys_StreamWriteWords32(nullptr, w, 2), 0); },
       STREAM_LOG_WRITE_WORDS32},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamRemove(nullptr, 0, 1), 0); }, STREAM_LOG_REMOVE},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamWriteByte(nullptr, 1), 0); },
       STREAM_LOG_WRITE_BYTE},
      {[](uint8_t*, uint16_t* w, uint32_t*) { EXPECT_EQ(sys_StreamReadWords16(nullptr, w, 2), 0); },
       STREAM_LOG_READ_WORDS16},
      {[](uint8_t*, uint16_t* w, uint32_t*) { EXPECT_EQ(sys_StreamPeekWords16At(nullptr, 0, w, 2), 0); },
       STREAM_LOG_PEEK_WORDS16_AT},
      {[](uint8_t*, uint16_t*, uint32_t* w) { EXPECT_EQ(sys_StreamReadWords32(nullptr, w, 2), 0); },
       STREAM_LOG_READ_WORDS32},
      {[](uint8_t*, uint16_t*, uint32_t*) { sys_StreamReset(nullptr); }, STREAM_LOG_RESET},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamAvailable(nullptr), 0); }, STREAM_LOG_AVAILABLE},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamWrite(nullptr, p, 1), 0); }, STREAM_LOG_WRITE},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamReadBytes(nullptr, p, 1), 0); },
       STREAM_LOG_READ_BYTES},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamWriteBytesAt(nullptr, 0, p, 1), 0); },
       STREAM_LOG_WRITE_BYTES_AT},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_StreamPeekBytesAt(nullptr, 0, p, 1), 0); },
       STREAM_LOG_PEEK_BYTES_AT},
      {[](uint8_t* p, uint16_t*, uint32_t*) { sys_StreamPrepend(nullptr, p, 1, 1); }, STREAM_LOG_PREPEND},
      {[](uint8_t* p, uint16_t*, uint32_t*) { sys_StreamAppendSegment(nullptr, p, 1, 1); },
       STREAM_LOG_APPEND_SEGMENT},
      {[](uint8_t*, uint16_t*, uint32_t*) { sys_StreamDropFront(nullptr, 1); }, STREAM_LOG_DROP_FRONT},
      {[](uint8_t*, uint16_t*, uint32_t*) { sys_StreamDump(nullptr, 0, 0); }, STREAM_LOG_DUMP},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_SegmentChainRead(nullptr, p, 1, 0), 0); },
       STREAM_LOG_CHAIN_READ},
      {[](uint8_t* p, uint16_t*, uint32_t*) { EXPECT_EQ(sys_SegmentChainWrite(nullptr, p, 1, 0), 0); },
       STREAM_LOG_CHAIN_WRITE},
      {[](uint8_t*, uint16_t*, uint32_t*) { EXPECT_EQ(sys_SegmentChainLength(nullptr), 0); },
       STREAM_LOG_CHAIN_LENGTH},
  };
  for (const Case& c : cases) {
    tk::ClearLogs();
    c.op(b, w16, w32);
    EXPECT_EQ(tk::LogCount(c.code), 1u) << "code " << c.code;
    EXPECT_EQ(tk::Logs().size(), 1u) << "code " << c.code;
  }
  tk::ClearLogs();
  sys_StreamFree(nullptr);
  EXPECT_TRUE(tk::Logs().empty());
  EXPECT_FATAL(sys_StreamCapacity(nullptr), 0u, 0u);
}

}  // namespace
