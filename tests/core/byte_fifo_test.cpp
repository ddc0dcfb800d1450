// Byte FIFOs: cut writes and reads, index wrap, reset and misuse.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/byte_fifo.h"
#include "core/heap.h"
#include "platform/testkit/testkit.h"
#include "tests/core/heap_leak_fixture.h"

namespace {

class ByteFifoTest : public HeapLeakTest<> {};

TEST_F(ByteFifoTest, CutsAtSizeAndWrapsInOrder) {
  ByteFifo* f = sys_FifoCreate(4);
  const uint8_t in[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(sys_FifoWrite(f, in, 6), 4);
  EXPECT_EQ(sys_FifoWrite(f, in, 1), 0);
  uint8_t out[10] = {};
  EXPECT_EQ(sys_FifoRead(f, out, 3), 3);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  const uint8_t more[] = {7, 8};
  EXPECT_EQ(sys_FifoWrite(f, more, 2), 2);
  EXPECT_EQ(f->write, 2);  // the two bytes went to indices 0 and 1
  EXPECT_EQ(sys_FifoCount(f), 3);
  EXPECT_EQ(sys_FifoRead(f, out, 10), 3);  // across the wrap
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 7);
  EXPECT_EQ(out[2], 8);
  EXPECT_EQ(sys_FifoIsEmpty(f), 1);
  EXPECT_EQ(sys_FifoRead(f, out, 1), 0);
  sys_FifoDestroy(f);
}

TEST_F(ByteFifoTest, ResetEmptiesAndZeroSizeTakesNothing) {
  ByteFifo* f = sys_FifoCreate(8);
  const uint8_t in[] = {1, 2, 3};
  sys_FifoWrite(f, in, 3);
  EXPECT_EQ(sys_FifoIsEmpty(f), 0);
  sys_FifoReset(f);
  EXPECT_EQ(sys_FifoIsEmpty(f), 1);
  EXPECT_EQ(f->read, 0);
  EXPECT_EQ(f->write, 0);
  sys_FifoDestroy(f);

  ByteFifo* z = sys_FifoCreate(0);
  EXPECT_EQ(sys_FifoWrite(z, in, 3), 0);
  sys_FifoDestroy(z);
}

TEST_F(ByteFifoTest, MisuseIsFatalAndMissingBufferIsReported) {
  uint8_t b[1] = {};
  EXPECT_FATAL(sys_FifoWrite(nullptr, b, 1), 0u, 0u);
  EXPECT_FATAL(sys_FifoRead(nullptr, b, 1), 0u, 0u);
  EXPECT_FATAL(sys_FifoCount(nullptr), 0u, 0u);
  EXPECT_FATAL(sys_FifoIsEmpty(nullptr), 0u, 0u);
  EXPECT_FATAL(sys_FifoReset(nullptr), 0u, 0u);
  EXPECT_FATAL(sys_FifoDestroy(nullptr), 0u, 0u);
  EXPECT_FATAL(sys_FifoCreate(0x10000), 0x10000u, 0u);

  ByteFifo* f = sys_FifoCreate(4);
  sys_Free(f->buffer);
  f->buffer = nullptr;
  sys_FifoDestroy(f);
  EXPECT_EQ(tk::LogCount(FIFO_LOG_NO_BUFFER), 1u);
}

}  // namespace
