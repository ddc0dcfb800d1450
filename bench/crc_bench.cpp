// Throughput of the table-driven CRCs beside a plain bit-by-bit computation of
// the same CRC, in bytes per second, over buffers of 64 bytes (a P25 block or a
// serial frame) and 4 KiB (an over-the-air chunk).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/crc.h"

namespace {

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(4096);
    std::mt19937 rng(1);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

// One bit per step, most significant bit first, no table.
uint32_t BitwiseMsb(const uint8_t* d, uint32_t len, unsigned width, uint32_t poly, uint32_t preset,
                    uint32_t xorOut) {
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  const uint32_t top = 1u << (width - 1);
  uint32_t r = preset;
  for (uint32_t i = 0; i < len; ++i) {
    r ^= static_cast<uint32_t>(d[i]) << (width - 8);
    for (int k = 0; k < 8; ++k) r = (r & top) ? ((r << 1) ^ poly) & mask : (r << 1) & mask;
  }
  return r ^ xorOut;
}

uint32_t BitwiseReflected32(const uint8_t* d, uint32_t len) {
  uint32_t r = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < len; ++i) {
    r ^= d[i];
    for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return ~r;
}

uint32_t TableCrc9(const uint8_t* d, uint32_t n) { return sys_Crc9Bytes(d, n, 0); }
uint32_t BitCrc9(const uint8_t* d, uint32_t n) { return BitwiseMsb(d, n, 9, 0x059, 0x1FF, 0x1FF); }
uint32_t TableCrc16(const uint8_t* d, uint32_t n) { return sys_Crc16(d, n); }
uint32_t BitCrc16(const uint8_t* d, uint32_t n) { return BitwiseMsb(d, n, 16, 0x1021, 0, 0xFFFF); }
uint32_t TableCrc32Msb(const uint8_t* d, uint32_t n) { return sys_Crc32Msb(d, n); }
uint32_t BitCrc32Msb(const uint8_t* d, uint32_t n) {
  return BitwiseMsb(d, n, 32, 0x04C11DB7u, 0, 0xFFFFFFFFu);
}
uint32_t TableCrc32(const uint8_t* d, uint32_t n) { return sys_Crc32Of(d, n); }
uint32_t BitCrc32(const uint8_t* d, uint32_t n) { return BitwiseReflected32(d, n); }

using CrcFn = uint32_t (*)(const uint8_t*, uint32_t);

// Runs fn over the first range(0) bytes; the pair's other routine must agree,
// so a table that drifted from its polynomial shows as an error, not a number.
void RunCrc(benchmark::State& state, CrcFn fn, CrcFn other) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const uint8_t* d = Data().data();
  if (fn(d, n) != other(d, n)) {
    state.SkipWithError("table and bitwise CRC differ");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn(d, n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_Crc9_Table(benchmark::State& s) { RunCrc(s, TableCrc9, BitCrc9); }
void BM_Crc9_Bitwise(benchmark::State& s) { RunCrc(s, BitCrc9, TableCrc9); }
void BM_Crc16_Table(benchmark::State& s) { RunCrc(s, TableCrc16, BitCrc16); }
void BM_Crc16_Bitwise(benchmark::State& s) { RunCrc(s, BitCrc16, TableCrc16); }
void BM_Crc32Msb_Table(benchmark::State& s) { RunCrc(s, TableCrc32Msb, BitCrc32Msb); }
void BM_Crc32Msb_Bitwise(benchmark::State& s) { RunCrc(s, BitCrc32Msb, TableCrc32Msb); }
void BM_Crc32_Table(benchmark::State& s) { RunCrc(s, TableCrc32, BitCrc32); }
void BM_Crc32_Bitwise(benchmark::State& s) { RunCrc(s, BitCrc32, TableCrc32); }

#define KR_CRC_SIZES Arg(64)->Arg(4096)
BENCHMARK(BM_Crc9_Table)->KR_CRC_SIZES;
BENCHMARK(BM_Crc9_Bitwise)->KR_CRC_SIZES;
BENCHMARK(BM_Crc16_Table)->KR_CRC_SIZES;
BENCHMARK(BM_Crc16_Bitwise)->KR_CRC_SIZES;
BENCHMARK(BM_Crc32Msb_Table)->KR_CRC_SIZES;
BENCHMARK(BM_Crc32Msb_Bitwise)->KR_CRC_SIZES;
BENCHMARK(BM_Crc32_Table)->KR_CRC_SIZES;
BENCHMARK(BM_Crc32_Bitwise)->KR_CRC_SIZES;
#undef KR_CRC_SIZES

}  // namespace
