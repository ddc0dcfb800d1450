// Block maps, hole lists and the transfer map file: the map's edges, holes
// cut by the limit, merging, the file's golden head and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "otap/transfer_map.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"

namespace {

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

Runs RunsOf(const Hole* list) {
  Runs r;
  for (const Hole* h = list; h != nullptr; h = otap_HoleNext(h)) r.emplace_back(otap_HoleFirst(h), otap_HoleLast(h));
  return r;
}

Hole* ListOf(const Runs& runs) {
  Hole* list = nullptr;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    Hole* h = otap_HoleCreate(it->first, it->second);
    h->next = list;
    list = h;
  }
  return list;
}

// A descriptor whose map has every block set except those listed.
TransferDescriptor* WithClear(uint32_t blocks, const std::vector<uint32_t>& clear) {
  TransferDescriptor* d = otap_DescriptorCreate(1, 2, 3, 480, blocks);
  otap_DescriptorMarkAll(d);
  for (uint32_t k : clear) otap_MapClear(otap_DescriptorMap(d), k);
  return d;
}

std::vector<uint8_t> Serialised(const TransferDescriptor* d) {
  std::vector<uint8_t> buf(4096);
  ByteStream* s = sys_StreamNewWriter(buf.data(), static_cast<uint32_t>(buf.size()), 1);
  EXPECT_TRUE(otap_DescriptorSerialise(d, s));
  buf.resize(sys_StreamAvailable(s));
  sys_StreamFree(s);
  return buf;
}

class OtapBlockMap : public BootedTest {};

TEST_F(OtapBlockMap, EdgesAndNextMissing) {
  TransferDescriptor* d = otap_DescriptorCreate(7, 0, 0, 480, 33);
  EXPECT_EQ(otap_DescriptorMap(d)->blocks, 33u);
  for (uint32_t k = 0; k < 32; k++) otap_DescriptorMarkBlock(d, k);
  otap_DescriptorMarkBlock(d, 5);  // already set: nothing changes
  EXPECT_EQ(otap_DescriptorMissing(d), 1u);
  uint32_t k = 0;
  ASSERT_TRUE(otap_DescriptorNextMissing(d, &k));
  EXPECT_EQ(k, 32u);
  Hole* holes = otap_MapHoles(otap_DescriptorMap(d), 10);
  EXPECT_EQ(RunsOf(holes), (Runs{{32, 32}}));
  otap_HoleListFree(holes);
  otap_MapClear(otap_DescriptorMap(d), 40);  // outside: logged, untouched
  otap_MapClear(otap_DescriptorMap(d), 32);  // already clear
  EXPECT_EQ(otap_DescriptorMissing(d), 1u);
  otap_DescriptorMarkBlock(d, 32);
  EXPECT_FALSE(otap_DescriptorNextMissing(d, &k));
  otap_DescriptorFree(d);

  d = WithClear(10, {3, 4, 9});
  holes = otap_MapHoles(otap_DescriptorMap(d), 10);
  EXPECT_EQ(RunsOf(holes), (Runs{{3, 4}, {9, 9}}));
  otap_HoleListFree(holes);
  otap_DescriptorFree(d);

  d = WithClear(10, {});
  holes = ListOf({{2, 3}, {8, 12}});  // the second runs past the map: only 8 and 9 cleared
  otap_DescriptorApplyHoles(d, holes);
  otap_HoleListFree(holes);
  EXPECT_EQ(otap_DescriptorMissing(d), 4u);
  for (uint32_t b = 0; b < 10; b++) {
    EXPECT_EQ(otap_MapTest(otap_DescriptorMap(d), b), b != 2 && b != 3 && b != 8 && b != 9) << b;
  }
  otap_DescriptorFree(d);

  EXPECT_EQ(otap_MapCreate(OTAP_MAX_BLOCKS + 1), nullptr);
  BlockMap* big = otap_MapCreate(OTAP_MAX_BLOCKS);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->missing, OTAP_MAX_BLOCKS);
  otap_MapFree(big);
  EXPECT_EQ(otap_DescriptorLiveCount(), 0u);
}

TEST_F(OtapBlockMap, HolesLimited) {
  std::vector<uint32_t> even;
  for (uint32_t b = 0; b < 20; b += 2) even.push_back(b);
  TransferDescriptor* d = WithClear(20, even);
  const struct {
    uint16_t limit;
    Runs holes;
  } cases[] = {
      {0, {{0, 0}}},
      {2, {{0, 0}, {2, 2}, {4, 4}}},
      {100, {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 18}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Hole* holes = otap_MapHoles(otap_DescriptorMap(d), c.limit);
    EXPECT_EQ(RunsOf(holes), c.holes);
    otap_HoleListFree(holes);
  }
  otap_DescriptorFree(d);
}

TEST(OtapHoleList, Merge) {
  const struct {
    const char* what;
    Runs list;
    std::pair<uint32_t, uint32_t> hole;
    Runs merged;
  } cases[] = {
      {"into empty", {}, {5, 6}, {{5, 6}}},
      {"in order", {{1, 2}, {9, 9}}, {5, 6}, {{1, 2}, {5, 6}, {9, 9}}},
      {"adjacent stay two", {{3, 4}}, {5, 6}, {{3, 4}, {5, 6}}},
      {"overlapping", {{3, 5}}, {4, 8}, {{3, 8}}},
      {"nested", {{2, 8}}, {3, 4}, {{2, 8}}},
      {"bridging two", {{1, 3}, {6, 9}}, {2, 7}, {{1, 9}}},
      {"first", {{4, 6}}, {1, 4}, {{1, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Hole* list = otap_HoleListMerge(otap_HoleCreate(c.hole.first, c.hole.second), ListOf(c.list));
    EXPECT_EQ(RunsOf(list), c.merged);
    otap_HoleListFree(list);
  }
}

class OtapMapFileTest : public BootedTest {};

TransferDescriptor* ReadMapFile(const std::vector<uint8_t>& bytes) {
  otap_test::WriteFile("ru/t/00000001.map", bytes);
  FsFile* f = nullptr;
  EXPECT_EQ(fs_Open(&f, "ru/t/00000001.map"), FS_OK);
  TransferDescriptor* d = otap_DescriptorRead(f);
  fs_Close(&f);
  return d;
}

TEST_F(OtapMapFileTest, GoldenHeadRoundTripAndDamage) {
  TransferDescriptor* d = otap_DescriptorCreate(1, 0x0A000001, 7, 480, 100);
  std::vector<uint8_t> file = Serialised(d);
  ASSERT_EQ(file.size(), 42u);
  const std::vector<uint8_t> head{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x64, 0x01, 0xE0, 0x0A, 0x00, 0x00,
                                  0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x64};
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 26), head);
  for (uint32_t k : {0u, 31u, 32u, 99u}) otap_DescriptorMarkBlock(d, k);
  file = Serialised(d);
  EXPECT_EQ((std::vector<uint8_t>(file.begin() + 26, file.begin() + 34)),
            (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}));

  TransferDescriptor* r = ReadMapFile(file);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(otap_DescriptorSufi(r), 1u);
  EXPECT_EQ(otap_DescriptorAddressB(r), 0x0A000001u);
  EXPECT_EQ(otap_DescriptorAddressA(r), 7u);
  EXPECT_EQ(otap_DescriptorBlockSize(r), 480u);
  EXPECT_EQ(otap_DescriptorBlocks(r), 100u);
  EXPECT_EQ(otap_DescriptorMissing(r), 96u);
  EXPECT_EQ(Serialised(r), file);
  otap_DescriptorFree(r);

  // A stale missing count is recomputed from the words.
  std::vector<uint8_t> stale = file;
  stale[25] = 3;
  r = ReadMapFile(stale);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(otap_DescriptorMissing(r), 96u);
  otap_DescriptorFree(r);

  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } damaged[] = {
      {"map count above the largest", [&] { auto b = file; b[4] = b[18] = 0x10; return b; }()},
      {"map count other than the head's", [&] { auto b = file; b[21] = 0x65; return b; }()},
      {"words cut short", std::vector<uint8_t>(file.begin(), file.end() - 1)},
      {"head cut short", std::vector<uint8_t>(file.begin(), file.begin() + 20)},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadMapFile(c.bytes), nullptr);
  }
  otap_DescriptorFree(d);
  EXPECT_EQ(otap_DescriptorLiveCount(), 0u);
}

}  // namespace
