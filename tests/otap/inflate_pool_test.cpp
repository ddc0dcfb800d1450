// Decompression streams on a file of the booted volume: three streams of one
// file interleaved, the pool's limits and slots, cut input and a preset
// dictionary.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "core/task.h"
#include "otap/inflate_pool.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kStreams = "ru/t/streams";

Bytes Pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>((x >> 24) % 7 == 0 ? x >> 16 : 'a' + (x >> 28));
  }
  return b;
}

class InflatePoolTest : public BootedTest {
 protected:
  // Reads a stream to its end in pieces of piece bytes (the last code in *err).
  static Bytes ReadAll(OtapInflate* s, uint32_t piece, int* err) {
    Bytes out;
    uint8_t buf[256];
    for (int guard = 0; guard < 10'000; guard++) {
      const uint32_t got = otap_InflateRead(err, s, buf, piece);
      out.insert(out.end(), buf, buf + got);
      if (*err != OTAP_INFLATE_OK) break;
    }
    return out;
  }
};

TEST_F(InflatePoolTest, ThreeStreamsOfOneFileInterleave) {
  const Bytes a = Pattern(1000, 1), b = Pattern(3000, 2), c = Pattern(500, 3);
  const Bytes za = kr_otap_file::Deflate(a), zb = kr_otap_file::Deflate(b), zc = kr_otap_file::Deflate(c);
  Bytes file{1, 2, 3, 4, 5};
  file.insert(file.end(), za.begin(), za.end());
  file.insert(file.end(), zb.begin(), zb.end());
  file.insert(file.end(), zc.begin(), zc.end());
  otap_test::WriteFile(kStreams, file);
  RunOnTask(TASK_FS_CLIENT, [&] {
    FsFile* f = nullptr;
    ASSERT_EQ(fs_Open(&f, kStreams), FS_OK);
    const uint32_t offsets[3] = {5, static_cast<uint32_t>(5 + za.size()),
                                 static_cast<uint32_t>(5 + za.size() + zb.size())};
    OtapInflate* s[3];
    for (int i = 0; i < 3; i++) {
      s[i] = otap_InflateInit(f, offsets[i]);
      ASSERT_NE(s[i], nullptr);
    }
    EXPECT_GE(otap_PoolLargestStateRequest(), OTAP_INFLATE_STATE_TARGET);
    EXPECT_LE(otap_PoolLargestStateRequest(), OTAP_INFLATE_STATE_SLOT);  // the host zlib's state fits its slot
    EXPECT_EQ(otap_InflateInit(f, 0), nullptr);  // a fourth: no state slot
    Bytes out[3];
    bool ended[3] = {};
    for (int round = 0; round < 100 && !(ended[0] && ended[1] && ended[2]); round++) {
      for (int i = 0; i < 3; i++) {
        if (ended[i]) continue;
        uint8_t buf[77];
        int err = 0;
        const uint32_t got = otap_InflateRead(&err, s[i], buf, sizeof buf);
        out[i].insert(out[i].end(), buf, buf + got);
        ASSERT_TRUE(err == OTAP_INFLATE_OK || err == OTAP_INFLATE_END) << err;
        ended[i] = err == OTAP_INFLATE_END;
      }
    }
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    EXPECT_EQ(out[2], c);
    EXPECT_EQ(otap_PoolInUse(), 6u);
    for (auto* stream : s) otap_InflateEnd(stream);
    EXPECT_EQ(otap_PoolInUse(), 0u);
    // Freed slots serve the next streams.
    OtapInflate* again = otap_InflateInit(f, offsets[2]);
    ASSERT_NE(again, nullptr);
    int err = 0;
    EXPECT_EQ(ReadAll(again, 128, &err), c);
    EXPECT_EQ(err, OTAP_INFLATE_END);
    otap_InflateEnd(again);
    EXPECT_EQ(otap_PoolInUse(), 0u);
    fs_Close(&f);
  });
}

TEST_F(InflatePoolTest, CutInputDictionaryAndEndOnItsOwnStep) {
  const Bytes data = Pattern(4000, 9);
  Bytes z = kr_otap_file::Deflate(data);
  z.resize(z.size() / 2);
  otap_test::WriteFile(kStreams, z);
  // A stream that asks for a preset dictionary.
  Bytes dict_stream(64);
  {
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 9), Z_OK);
    const Bytes dict = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(deflateSetDictionary(&zs, dict.data(), static_cast<uInt>(dict.size())), Z_OK);
    const Bytes in = {'a', 'b', 'c', 'd', 'a', 'b'};
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = dict_stream.data();
    zs.avail_out = static_cast<uInt>(dict_stream.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    dict_stream.resize(zs.total_out);
    deflateEnd(&zs);
  }
  otap_test::WriteFile("ru/t/dict", dict_stream);
  // 256 bytes: the end may come only on a step after the last byte.
  const Bytes exact = Pattern(256, 4);
  otap_test::WriteFile("ru/t/exact", kr_otap_file::Deflate(exact));
  RunOnTask(TASK_FS_CLIENT, [&] {
    FsFile* f = nullptr;
    ASSERT_EQ(fs_Open(&f, kStreams), FS_OK);
    OtapInflate* s = otap_InflateInit(f, 0);
    ASSERT_NE(s, nullptr);
    int err = 0;
    const Bytes got = ReadAll(s, 128, &err);
    EXPECT_EQ(err, OTAP_INFLATE_NO_INPUT);
    ASSERT_GT(got.size(), 0u);
    EXPECT_EQ(got, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(got.size())));
    otap_InflateEnd(s);
    fs_Close(&f);

    ASSERT_EQ(fs_Open(&f, "ru/t/dict"), FS_OK);
    s = otap_InflateInit(f, 0);
    uint8_t buf[16];
    EXPECT_EQ(otap_InflateRead(&err, s, buf, sizeof buf), 0u);
    EXPECT_EQ(err, OTAP_INFLATE_DATA);
    otap_InflateEnd(s);
    fs_Close(&f);

    ASSERT_EQ(fs_Open(&f, "ru/t/exact"), FS_OK);
    s = otap_InflateInit(f, 0);
    uint8_t piece[128];
    Bytes out;
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(otap_InflateRead(&err, s, piece, 128), 128u);
      out.insert(out.end(), piece, piece + 128);
    }
    EXPECT_EQ(out, exact);
    if (err == OTAP_INFLATE_OK) {
      EXPECT_EQ(otap_InflateRead(&err, s, piece, 128), 0u);
      EXPECT_EQ(err, OTAP_INFLATE_END);
    }
    EXPECT_EQ(otap_InflateRead(&err, s, piece, 128), 0u);  // ended: stays ended
    EXPECT_EQ(err, OTAP_INFLATE_END);
    otap_InflateEnd(s);
    fs_Close(&f);
    EXPECT_EQ(otap_PoolInUse(), 0u);
  });
}

TEST_F(InflatePoolTest, PoolRefusesOtherSizesAndBadFrees) {
  tk::ClearLogs();
  EXPECT_EQ(otap_PoolAlloc(nullptr, 1, 100), nullptr);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_POOL_SIZE));
  void* w[3];
  for (auto*& p : w) {
    p = otap_PoolAlloc(nullptr, 1, OTAP_INFLATE_WINDOW);
    ASSERT_NE(p, nullptr);
  }
  EXPECT_EQ(otap_PoolAlloc(nullptr, 2, OTAP_INFLATE_WINDOW / 2), nullptr);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_POOL_FULL));
  otap_PoolFree(nullptr, w[1]);
  EXPECT_EQ(otap_PoolAlloc(nullptr, OTAP_INFLATE_WINDOW, 1), w[1]);
  for (auto* p : w) otap_PoolFree(nullptr, p);
  EXPECT_FALSE(tk::Logged(OTAP_LOG_POOL_FREE));
  otap_PoolFree(nullptr, w[0]);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_POOL_WINDOW_FREE));
  EXPECT_TRUE(tk::Logged(OTAP_LOG_POOL_FREE));
  void* s = otap_PoolAlloc(nullptr, 1, OTAP_INFLATE_STATE_TARGET);
  ASSERT_NE(s, nullptr);
  otap_PoolFree(nullptr, s);
  otap_PoolFree(nullptr, s);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_POOL_STATE_FREE));
  EXPECT_EQ(otap_PoolInUse(), 0u);
  int x = 0;
  tk::ClearLogs();
  otap_PoolFree(nullptr, &x);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_POOL_FREE));
  int err = 0;
  uint8_t b[4];
  EXPECT_EQ(otap_InflateRead(&err, nullptr, b, 4), 0u);
  EXPECT_NE(err, OTAP_INFLATE_OK);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_INFLATE_CALL));
}

}  // namespace
