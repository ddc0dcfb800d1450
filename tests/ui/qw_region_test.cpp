// Rectangles and regions: exclusion's pieces in their order, the pool's
// limits, exclusion from a region when the pool runs short, and seeded
// random rectangles checked against pixel sets.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace {

class RegionTest : public PoolTest {};

bool Equal(const QwRect& a, const QwRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST_F(RegionTest, ExcludeTable) {
  const QwRect r = {10, 10, 20, 10};  // columns 10..29, rows 10..19
  struct Case {
    const char* name;
    QwRect cut;
    int result;
    QwRect pieces[4];  // rect, then out1..out3
  };
  const Case cases[] = {
      {"no overlap", {40, 10, 5, 5}, 0, {r}},
      {"touching right edge", {30, 10, 5, 5}, 0, {r}},
      {"touching bottom edge", {10, 20, 5, 5}, 0, {r}},
      {"covered exactly", r, -1, {{0, 0, 0, 0}}},
      {"covered by a larger cut", {0, 0, 50, 50}, -1, {{0, 0, 0, 0}}},
      {"strictly inside", {15, 12, 4, 3}, 3, {{10, 10, 20, 2}, {10, 12, 5, 3}, {19, 12, 11, 3}, {10, 15, 20, 5}}},
      {"top-left corner", {5, 5, 10, 10}, 1, {{15, 10, 15, 5}, {10, 15, 20, 5}}},
      {"left edge band", {0, 0, 15, 40}, 0, {{15, 10, 15, 10}}},
      {"right edge band", {25, 0, 15, 40}, 0, {{10, 10, 15, 10}}},
      {"top edge band", {0, 0, 40, 13}, 0, {{10, 13, 20, 7}}},
      {"bottom edge band", {0, 17, 40, 13}, 0, {{10, 10, 20, 7}}},
      {"vertical stripe through", {15, 0, 2, 40}, 1, {{10, 10, 5, 10}, {17, 10, 13, 10}}},
      {"empty cut inside", {15, 12, 0, 3}, 0, {r}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QwRect rect = r;
    QwRect out[3] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
    EXPECT_EQ(Qw_RectExclude(&c.cut, &rect, &out[0], &out[1], &out[2]), c.result);
    EXPECT_TRUE(Equal(rect, c.pieces[0]));
    for (int i = 0; i < c.result; i++) EXPECT_TRUE(Equal(out[i], c.pieces[i + 1])) << "piece " << i + 1;
  }
}

TEST_F(RegionTest, RectangleOperations) {
  const QwRect r = {10, 20, 5, 4};
  EXPECT_EQ(Qw_RectOutcode(&r, 10, 20), 0);
  EXPECT_EQ(Qw_RectOutcode(&r, 9, 19), 1 | 4);
  EXPECT_EQ(Qw_RectOutcode(&r, 15, 24), 2 | 8);
  QwRect a = r;
  const QwRect far = {50, 50, 2, 2};
  EXPECT_FALSE(Qw_RectIntersect(&a, &far));
  EXPECT_LE(a.w, 0) << "an empty result keeps its size";
  a = r;
  const QwRect part = {12, 18, 10, 4};
  EXPECT_TRUE(Qw_RectIntersect(&a, &part));
  EXPECT_TRUE(Equal(a, QwRect{12, 20, 3, 2}));
  QwRect u = {0, 0, 0, 0};
  Qw_RectUnion(&u, &r);
  EXPECT_TRUE(Equal(u, r)) << "an empty rectangle becomes the other";
  Qw_RectUnion(&u, &far);
  EXPECT_TRUE(Equal(u, QwRect{10, 20, 42, 32}));
  const QwRect empty = {100, 100, 0, 5};
  Qw_RectUnion(&u, &empty);
  EXPECT_TRUE(Equal(u, QwRect{10, 20, 42, 32})) << "an empty rectangle changes nothing";
}

TEST_F(RegionTest, PoolLimitsAndBuilders) {
  std::vector<QwRegionNode*> taken;
  for (int i = 0; i < QW_REGION_NODES; i++) taken.push_back(Qw_RegionNodeAlloc());
  EXPECT_NE(taken.back(), nullptr);
  EXPECT_EQ(Qw_RegionNodeAlloc(), nullptr) << "the 129th";
  for (QwRegionNode* n : taken) Qw_RegionNodeFree(n);
  // Builders: array order ahead of the old list, the count built stored back.
  const QwRect rects[3] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}};
  int32_t count = 1;
  QwRegionNode* list = Qw_RegionNodesFromRects(&rects[2], &count, nullptr);
  count = 2;
  list = Qw_RegionNodesFromRects(rects, &count, list);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(ListCount(list), 3);
  EXPECT_EQ(list->rect.x, 0);
  EXPECT_EQ(list->next->rect.x, 1);
  EXPECT_EQ(list->next->next->rect.x, 2);
  count = 2;
  QwRegionNode* copy = Qw_RegionCopy(list, &count, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(copy->rect.x, 0);
  EXPECT_EQ(copy->next->rect.x, 1);
  // A negative count and a copy longer than its source are faults, not stops.
  count = -1;
  EXPECT_EQ(Qw_RegionNodesFromRects(rects, &count, nullptr), nullptr);
  EXPECT_EQ(count, 0);
  count = 5;
  QwRegionNode* more = Qw_RegionCopy(list, &count, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(tk::LogCount(QW_LOG_COUNT), 2u);
  Qw_RegionFree(more);
  Qw_RegionFree(copy);
  Qw_RegionFree(list);
}

TEST_F(RegionTest, ExclusionShortOfNodesKeepsWhatItBuilt) {
  QwRegion region = {Qw_RegionNodeAlloc(), 1};
  region.head->rect = {0, 0, 30, 30};
  std::vector<QwRegionNode*> hold;
  while (Qw_RegionFreeCount() > 2) hold.push_back(Qw_RegionNodeAlloc());
  const QwRect inside = {10, 10, 5, 5};  // needs three more pieces
  EXPECT_FALSE(IQw_RectExcludeFromRegionList(&inside, &region));
  EXPECT_EQ(region.count, 3);
  EXPECT_EQ(ListCount(region.head), 3);
  EXPECT_EQ(Qw_RegionFreeCount(), 0);
  for (QwRegionNode* n : hold) Qw_RegionNodeFree(n);
  // A cut over the whole region empties it.
  const QwRect all = {-5, -5, 100, 100};
  EXPECT_TRUE(IQw_RectExcludeFromRegionList(&all, &region));
  EXPECT_EQ(region.count, 0);
  EXPECT_EQ(region.head, nullptr);
}

// Seeded random rectangles: exclusion from a region and union against pixel
// sets; the pieces stay disjoint.
TEST_F(RegionTest, RandomRectanglesMatchPixelSets) {
  std::mt19937 rng(1101);
  auto rect = [&rng](int32_t span) {
    std::uniform_int_distribution<int> pos(-8, span);
    std::uniform_int_distribution<int> size(0, span / 2);
    return QwRect{static_cast<int16_t>(pos(rng)), static_cast<int16_t>(pos(rng)), static_cast<int16_t>(size(rng)),
                  static_cast<int16_t>(size(rng))};
  };
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE(round);
    QwRect base = rect(48);
    base.w = static_cast<int16_t>(base.w + 1);
    base.h = static_cast<int16_t>(base.h + 1);
    QwRegion region = {Qw_RegionNodeAlloc(), 1};
    region.head->rect = base;
    PixelSet want = RectPixels(base);
    for (int cuts = 0; cuts < 6; cuts++) {
      const QwRect cut = rect(48);
      ASSERT_TRUE(IQw_RectExcludeFromRegionList(&cut, &region));
      for (const Pixel& p : RectPixels(cut)) want.erase(p);
      ASSERT_EQ(ListCount(region.head), region.count);
      ASSERT_EQ(RegionPixels(region.head), want);
    }
    Qw_RegionFree(region.head);
    QwRect a = rect(48);
    const QwRect b = rect(48);
    const bool aEmpty = a.w <= 0 || a.h <= 0;
    const bool bEmpty = b.w <= 0 || b.h <= 0;
    QwRect u = a;
    Qw_RectUnion(&u, &b);
    if (bEmpty) {
      EXPECT_TRUE(Equal(u, a));
    } else if (aEmpty) {
      EXPECT_TRUE(Equal(u, b));
    } else {
      const PixelSet box = RectPixels(u);
      for (const Pixel& p : RectPixels(a)) EXPECT_TRUE(box.count(p));
      for (const Pixel& p : RectPixels(b)) EXPECT_TRUE(box.count(p));
      EXPECT_EQ(u.x, std::min(a.x, b.x));
      EXPECT_EQ(u.y + u.h, std::max(a.y + a.h, b.y + b.h));
    }
  }
}

}  // namespace
