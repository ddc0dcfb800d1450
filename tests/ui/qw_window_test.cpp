// Windows: clip regions as pixel sets, the order of events and draws, the
// focus rules, destruction, pool exhaustion and random window trees checked
// against a pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
std::map<const QwWindow*, std::string>& Names() {
  static std::map<const QwWindow*, std::string> names;
  return names;
}
std::map<const QwWindow*, int>& Consumes() {
  static std::map<const QwWindow*, int> consumes;
  return consumes;
}

int Record(QwEvent* e) {
  Log().push_back(Names()[e->window] + " e" + std::to_string(e->type) +
                  (e->type == QW_EVENT_KEY_DOWN || e->type == QW_EVENT_MESSAGE ? " " + std::to_string(e->arg1) : ""));
  return Consumes()[e->window];
}

void Draw(QwGc* gc) {
  std::string areas;
  for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
    areas += " " + std::to_string(n->rect.x) + "," + std::to_string(n->rect.y) + "," + std::to_string(n->rect.w) +
             "," + std::to_string(n->rect.h);
  }
  Log().push_back(Names()[gc->window] + " draw" + areas);
  Qw_GcFillRect(gc, 0, 0, gc->window->rect.w, gc->window->rect.h);
}

class WindowTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    Log().clear();
    Names().clear();
    Consumes().clear();
    CurrentCanvas() = &canvas_;
    driver_ = {};
    driver_.ops = Canvas::Ops();
    driver_.updateArea = [](QwRoot*, const QwRect* a) {
      Log().push_back("update " + std::to_string(a->x) + "," + std::to_string(a->y) + "," + std::to_string(a->w) +
                      "," + std::to_string(a->h));
    };
    Qw_RootInit(128, 60, &driver_, &root_);
    Names()[&root_.window] = "root";
  }
  void TearDown() override {
    Qw_RootDestroy(&root_);
    Qw_RegionFree(root_.window.clip.head);
    root_.window.clip = {};
    CurrentCanvas() = nullptr;
    PoolTest::TearDown();
  }
  QwWindow* Make(QwWindow* parent, const char* name, int16_t x, int16_t y, int16_t w, int16_t h, QwWindow* w_) {
    Qw_WindowCreate(parent, x, y, w, h, w_);
    w_->eventHandler = Record;
    w_->drawHandler = Draw;
    Names()[w_] = name;
    return w_;
  }

  Canvas canvas_;
  QwDisplayDriver driver_;
  QwRoot root_;
  QwWindow win_[4]{};  // linked to the root until TearDown destroys them
};

// What a window may show: its rect within every ancestor's, less every
// mapped sibling in front of it or of an ancestor.
PixelSet Visible(const QwWindow* w) {
  if (w->mapped == 0) return {};
  for (const QwWindow* a = w->parent; a != nullptr; a = a->parent) {
    if (a->mapped == 0) return {};
  }
  PixelSet s = RectPixels(w->rect);
  for (const QwWindow* x = w; x->parent != nullptr; x = x->parent) {
    PixelSet keep;
    const PixelSet parent = RectPixels(x->parent->rect);
    for (const Pixel& p : s) {
      if (parent.count(p) != 0) keep.insert(p);
    }
    s = keep;
    for (const QwWindow* f = x->parent->firstChild; f != x; f = f->nextSibling) {
      if (f->mapped == 0) continue;
      for (const Pixel& p : RectPixels(f->rect)) s.erase(p);
    }
  }
  return s;
}

TEST_F(WindowTest, ChildCoordinatesAndClipping) {
  QwWindow& parent = win_[0];
  QwWindow& child = win_[1];
  QwWindow& grandchild = win_[2];
  Make(&root_.window, "parent", 10, 20, 40, 30, &parent);
  Make(&parent, "child", 0, 0, 60, 10, &child);  // sticks out of its parent on the right
  Make(&child, "grandchild", 5, 2, 4, 4, &grandchild);
  EXPECT_EQ(child.rect.x, 10);
  EXPECT_EQ(child.rect.y, 20);
  EXPECT_EQ(grandchild.rect.x, 15);
  // A child of an unmapped window is not mapped; mapping the parent draws it alone.
  Qw_WindowMap(&child);
  EXPECT_EQ(child.mapped, 0u);
  Qw_WindowMap(&parent);
  EXPECT_EQ(Log(), (std::vector<std::string>{"parent draw 10,20,40,30", "update 10,20,40,30", "parent e5"}));
  Log().clear();
  Qw_WindowMap(&child);
  Qw_WindowMap(&grandchild);
  EXPECT_EQ(Log(), (std::vector<std::string>{"child draw 10,20,40,10", "update 10,20,40,10", "child e5",
                                             "grandchild draw 15,22,4,4", "update 15,22,4,4", "grandchild e5"}));
  // A parent is never clipped by its children.
  EXPECT_EQ(RegionPixels(parent.clip.head), RectPixels(parent.rect));
  EXPECT_EQ(RegionPixels(child.clip.head), Visible(&child));
}

TEST_F(WindowTest, SiblingsOverlapAndUnmapRedrawsWhatWasCovered) {
  QwWindow& back = win_[0];
  QwWindow& front = win_[1];
  Make(&root_.window, "back", 0, 0, 50, 30, &back);
  Make(&root_.window, "front", 20, 10, 50, 30, &front);  // created last: in front
  root_.window.drawHandler = Draw;
  Qw_WindowMap(&back);
  Qw_WindowMap(&front);
  EXPECT_EQ(RegionPixels(front.clip.head), RectPixels(front.rect));
  EXPECT_EQ(RegionPixels(back.clip.head), Visible(&back));
  EXPECT_EQ(back.clipBounds.w, 50);
  Log().clear();
  Qw_WindowUnmap(&front);
  // The parent in each former clip rectangle, then the sibling in the exposed area.
  EXPECT_EQ(Log(), (std::vector<std::string>{"root draw 20,10,50,30", "back draw 20,10,30,20", "update 20,10,50,30",
                                             "front e6"}));
  EXPECT_EQ(RegionPixels(back.clip.head), RectPixels(back.rect));
  EXPECT_EQ(front.clip.count, 0);
  EXPECT_EQ(front.clip.head, nullptr);
  // Raising the back window puts it in front and takes its area from the other.
  Qw_WindowMap(&front);
  Qw_WindowRaise(&back);
  EXPECT_EQ(root_.window.firstChild, &back);
  EXPECT_EQ(RegionPixels(front.clip.head), Visible(&front));
  EXPECT_EQ(RegionPixels(back.clip.head), RectPixels(back.rect));
}

TEST_F(WindowTest, FocusAndEvents) {
  QwWindow& screen = win_[0];
  QwWindow& child = win_[1];
  QwWindow& bare = win_[2];
  Make(&root_.window, "screen", 0, 0, 128, 60, &screen);
  Make(&screen, "bare", 0, 0, 10, 10, &bare);
  Make(&bare, "child", 0, 0, 5, 5, &child);
  bare.eventHandler = nullptr;  // passed over
  root_.window.eventHandler = Record;
  Consumes()[&screen] = 1;
  EXPECT_FALSE(Qw_RootSendKeyDown(&root_, 7)) << "no focus";
  EXPECT_TRUE(Log().empty());
  Qw_WindowMap(&screen);
  Qw_WindowMap(&bare);
  Qw_WindowMap(&child);
  EXPECT_FALSE(Qw_WindowSetFocus(&child)) << "not focusable";
  child.focusable = 1;
  screen.focusable = 1;
  Log().clear();
  EXPECT_TRUE(Qw_WindowSetFocus(&child));
  EXPECT_TRUE(Qw_RootSendKeyDown(&root_, 7));
  EXPECT_TRUE(Qw_WindowSetFocus(&screen));
  EXPECT_EQ(Log(), (std::vector<std::string>{"child e3", "child e0 7", "screen e0 7", "child e4", "screen e3"}));
  Log().clear();
  Consumes()[&screen] = 0;
  EXPECT_FALSE(Qw_RootSendEngineMessage(&root_, &screen)) << "nobody consumes it";
  EXPECT_TRUE(Qw_WindowSendMessage(&root_.window, 1, 2) == false);
  EXPECT_EQ(Log(), (std::vector<std::string>{"screen e9", "root e9", "root e2 1"}));
  // Unmapping the focus window: event 4 before event 6, no focus left.
  Log().clear();
  Qw_WindowUnmap(&screen);
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log().front(), "screen e4");
  EXPECT_EQ(Log().back(), "screen e6");
  EXPECT_EQ(root_.focus, nullptr);
  // Refresh goes depth first, in list order.
  QwWindow& second = win_[3];
  Make(&screen, "second", 20, 0, 5, 5, &second);
  Log().clear();
  Qw_WindowBroadcastRefresh(&screen);
  EXPECT_EQ(Log(), (std::vector<std::string>{"screen e10", "second e10", "child e10"}));
}

// Destroy frees nothing: the owner frees a window on event 8. With the focus
// on a grandchild, destroying the grandparent must leave the root without
// it, or the next key would go through freed memory.
TEST_F(WindowTest, FocusUnderADestroyedWindowIsReleasedFirst) {
  auto* top = new QwWindow{};
  auto* middle = new QwWindow{};
  auto* leaf = new QwWindow{};
  Make(&root_.window, "top", 0, 0, 100, 50, top);
  Make(top, "middle", 0, 0, 50, 50, middle);
  Make(middle, "leaf", 0, 0, 10, 10, leaf);
  for (QwWindow* w : {top, middle, leaf}) {
    w->eventHandler = [](QwEvent* e) {
      Record(e);
      if (e->type == QW_EVENT_DESTROYED) delete e->window;
      return 0;
    };
    Qw_WindowMap(w);
  }
  leaf->focusable = 1;
  ASSERT_TRUE(Qw_WindowSetFocus(leaf));
  Log().clear();
  Qw_WindowDestroy(top);
  EXPECT_EQ(Log(), (std::vector<std::string>{"leaf e4", "update 0,0,100,50", "top e6", "leaf e8", "middle e8",
                                             "top e8"}));
  EXPECT_EQ(root_.focus, nullptr);
  EXPECT_FALSE(Qw_RootSendKeyDown(&root_, 1));
  EXPECT_EQ(root_.window.firstChild, nullptr);
  EXPECT_EQ(root_.window.childCount, 0);
}

TEST_F(WindowTest, RootOfNoWidthIsAFault) {
  QwRoot flat{};
  Qw_RootInit(0, 60, &driver_, &flat);
  EXPECT_EQ(tk::LogCount(QW_LOG_ROOT_SIZE), 1u);
  Qw_RegionFree(flat.window.clip.head);
}

// Pool exhaustion drops the clip region with a trace; a later
// recomputation with nodes back recovers it.
TEST_F(WindowTest, PoolExhaustionDropsTheRegionUntilRecomputed) {
  static std::vector<std::string> traces;
  traces.clear();
  Qw_TraceSinkSet([](const char* level, const char*, const char*, uint32_t, uint32_t, const char* message, intptr_t) {
    traces.push_back(std::string(level) + " " + message);
  });
  QwWindow& under = win_[0];
  QwWindow& over = win_[1];
  Make(&root_.window, "under", 0, 0, 60, 40, &under);
  Make(&root_.window, "over", 10, 10, 10, 10, &over);
  Qw_WindowMap(&over);
  std::vector<QwRegionNode*> hold;
  while (Qw_RegionFreeCount() > 2) hold.push_back(Qw_RegionNodeAlloc());
  Log().clear();
  Qw_WindowMap(&under);  // needs 4 nodes: one taken, three pieces
  EXPECT_EQ(under.clip.count, 0);
  EXPECT_EQ(under.clip.head, nullptr);
  EXPECT_EQ(traces, (std::vector<std::string>{"WARN Out of free regions for window (%p)!"}));
  EXPECT_EQ(Log(), (std::vector<std::string>{"update 0,0,0,0", "under e5"})) << "nothing drawn";
  for (QwRegionNode* n : hold) Qw_RegionNodeFree(n);
  _WindowUpdateClipRegion(&under);
  EXPECT_EQ(RegionPixels(under.clip.head), Visible(&under));
}

// A grid of the pixels -64..191 in both directions (the random trees stay
// inside), for the large comparisons.
using Grid = std::vector<uint8_t>;
constexpr int32_t kGridOrigin = -64;
constexpr int32_t kGridSide = 256;
void Mark(Grid& g, const QwRect& r, uint8_t v) {
  for (int32_t y = std::max<int32_t>(r.y, kGridOrigin); y < std::min<int32_t>(r.y + r.h, kGridOrigin + kGridSide); y++) {
    for (int32_t x = std::max<int32_t>(r.x, kGridOrigin); x < std::min<int32_t>(r.x + r.w, kGridOrigin + kGridSide); x++) {
      g[static_cast<size_t>((y - kGridOrigin) * kGridSide + (x - kGridOrigin))] = v;
    }
  }
}
Grid VisibleGrid(const QwWindow* w) {
  Grid g(kGridSide * kGridSide, 0);
  if (w->mapped == 0) return g;
  Mark(g, w->rect, 1);
  for (const QwWindow* x = w; x->parent != nullptr; x = x->parent) {
    Grid inside(kGridSide * kGridSide, 0);
    Mark(inside, x->parent->rect, 1);
    for (size_t i = 0; i < g.size(); i++) g[i] &= inside[i];
    for (const QwWindow* f = x->parent->firstChild; f != x; f = f->nextSibling) {
      if (f->mapped != 0) Mark(g, f->rect, 0);
    }
  }
  return g;
}
// The region's pixels; a failure when its rectangles overlap.
Grid RegionGrid(const QwRegionNode* head) {
  Grid g(kGridSide * kGridSide, 0);
  for (const QwRegionNode* n = head; n != nullptr; n = n->next) {
    Grid one(kGridSide * kGridSide, 0);
    Mark(one, n->rect, 1);
    for (size_t i = 0; i < g.size(); i++) {
      EXPECT_FALSE(g[i] && one[i]) << "rectangles of a region overlap";
      g[i] |= one[i];
    }
  }
  return g;
}

// Seeded random trees: every mapped window's region is exactly what it may
// show, and the regions of siblings do not meet.
TEST_F(WindowTest, RandomTreesMatchThePixelReference) {
  std::mt19937 rng(1102);
  std::uniform_int_distribution<int> pos(-10, 120);
  std::uniform_int_distribution<int> size(1, 60);
  std::uniform_int_distribution<int> coin(0, 3);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    std::vector<QwWindow> windows(8);
    for (size_t i = 0; i < windows.size(); i++) {
      QwWindow* parent = i < 3 ? &root_.window : &windows[static_cast<size_t>(rng()) % i];
      Qw_WindowCreate(parent, static_cast<int16_t>(pos(rng) / 2), static_cast<int16_t>(pos(rng) / 3),
                      static_cast<int16_t>(size(rng)), static_cast<int16_t>(size(rng)), &windows[i]);
    }
    for (QwWindow& w : windows) {
      if (coin(rng) != 0) Qw_WindowMap(&w);
    }
    if (coin(rng) == 0) Qw_WindowUnmap(&windows[static_cast<size_t>(rng()) % windows.size()]);
    if (coin(rng) == 0) Qw_WindowRaise(&windows[static_cast<size_t>(rng()) % windows.size()]);
    std::vector<Grid> regions;
    for (const QwWindow& w : windows) {
      regions.push_back(RegionGrid(w.clip.head));
      ASSERT_EQ(regions.back(), VisibleGrid(&w)) << "window " << (&w - windows.data());
      EXPECT_EQ(w.clip.count, ListCount(w.clip.head));
    }
    for (size_t a = 0; a < windows.size(); a++) {
      for (const QwWindow* b = windows[a].nextSibling; b != nullptr; b = b->nextSibling) {
        const Grid& other = regions[static_cast<size_t>(b - windows.data())];
        for (size_t i = 0; i < other.size(); i++) ASSERT_FALSE(regions[a][i] && other[i]) << "siblings' regions meet";
      }
    }
    for (QwWindow& w : windows) {
      if (w.parent == &root_.window) Qw_WindowDestroy(&w);
    }
    ASSERT_EQ(Qw_RegionFreeCount(), QW_REGION_NODES - 1) << "only the root's node is out";
  }
}

}  // namespace
