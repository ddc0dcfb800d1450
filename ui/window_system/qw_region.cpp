#include "ui/window_system/qw_region.h"

#include <cstddef>
#include <cstring>

#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kPoolReady = 0x51E6104E;  // marks the pool initialised

struct Pool {
  QwRegionNode nodes[QW_REGION_NODES];
  QwRegionNode* free;
  int16_t freeCount;
  uint32_t initialised;
};
Pool g_pool;

void Discard(const char*, const char*, const char*, uint32_t, uint32_t, const char*, intptr_t) {}
QwTraceSink g_sink = Discard;

bool PoolReady() {
  if (g_pool.initialised == kPoolReady) return true;
  log_Error(QW_LOG_POOL_UNINIT, HAL_HERE(), 0, 0);
  return false;
}

int32_t Right(const QwRect& r) { return static_cast<int32_t>(r.x) + r.w; }
int32_t Bottom(const QwRect& r) { return static_cast<int32_t>(r.y) + r.h; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
QwRect Make(int32_t x, int32_t y, int32_t w, int32_t h) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
}
bool Empty(const QwRect& r) { return r.w <= 0 || r.h <= 0; }

int32_t ListLength(const QwRegionNode* n) {
  int32_t count = 0;
  // Bounded by the pool: a list longer than the pool is a broken link.
  for (; n != nullptr && count <= QW_REGION_NODES; n = n->next) count++;
  return count;
}

}  // namespace

void Qw_TraceSinkSet(QwTraceSink sink) { g_sink = sink != nullptr ? sink : Discard; }

void Qw_Trace(const char* level, const char* function, const char* file, uint32_t line, uint32_t caller,
              const char* message, intptr_t value) {
  g_sink(level, function, file, line, caller, message, value);
  if (std::strcmp(level, "FAIL") == 0) log_Error(QW_LOG_TRACE_FAIL, HAL_HERE(), line, 0);
}

void Qw_RegionPoolInit() {
  for (int32_t i = 0; i < QW_REGION_NODES; i++) {
    g_pool.nodes[i] = QwRegionNode{};
    g_pool.nodes[i].next = i + 1 < QW_REGION_NODES ? &g_pool.nodes[i + 1] : nullptr;
  }
  g_pool.free = &g_pool.nodes[0];
  g_pool.freeCount = QW_REGION_NODES;
  g_pool.initialised = kPoolReady;
}

QwRegionNode* Qw_RegionNodeAlloc() {
  if (!PoolReady() || g_pool.free == nullptr) return nullptr;
  QwRegionNode* n = g_pool.free;
  g_pool.free = n->next;
  n->next = nullptr;
  g_pool.freeCount--;
  return n;
}

void Qw_RegionNodeFree(QwRegionNode* node) {
  if (node == nullptr) {
    log_Error(QW_LOG_NULL, HAL_HERE(), 0, 0);
    return;
  }
  if (!PoolReady()) return;
  node->next = g_pool.free;
  g_pool.free = node;
  g_pool.freeCount++;
}

void Qw_RegionFree(QwRegionNode* head) {
  while (head != nullptr) {
    QwRegionNode* next = head->next;
    Qw_RegionNodeFree(head);
    head = next;
  }
}

int32_t Qw_RegionFreeCount() { return g_pool.freeCount; }

QwRegionNode* Qw_RegionNodesFromRects(const QwRect* rects, int32_t* count, QwRegionNode* head) {
  if (count == nullptr || (rects == nullptr && *count > 0)) {
    log_Error(QW_LOG_NULL, HAL_HERE(), 0, 0);
    if (count != nullptr) *count = 0;
    return head;
  }
  if (*count < 0) {
    log_Error(QW_LOG_COUNT, HAL_HERE(), static_cast<uint32_t>(*count), 0);
    *count = 0;
    return head;
  }
  const int32_t n = Min(*count, g_pool.freeCount);
  // Built back to front so that the nodes end up in array order.
  int32_t built = 0;
  for (int32_t i = n - 1; i >= 0; i--) {
    QwRegionNode* node = Qw_RegionNodeAlloc();
    if (node == nullptr) break;
    node->rect = rects[i];
    node->next = head;
    head = node;
    built++;
  }
  *count = built;
  return head;
}

QwRegionNode* Qw_RegionCopy(const QwRegionNode* source, int32_t* count, QwRegionNode* head) {
  if (count == nullptr) {
    log_Error(QW_LOG_NULL, HAL_HERE(), 0, 0);
    return head;
  }
  const int32_t have = ListLength(source);
  if (*count < 0 || *count > have) {
    log_Error(QW_LOG_COUNT, HAL_HERE(), static_cast<uint32_t>(*count), static_cast<uint32_t>(have));
    *count = *count < 0 ? 0 : have;
  }
  const int32_t n = Min(*count, g_pool.freeCount);
  // The copies go in front of head in source order: link them as a chain
  // first, then hang the old head behind the last one.
  QwRegionNode* first = nullptr;
  QwRegionNode* last = nullptr;
  int32_t copied = 0;
  for (const QwRegionNode* s = source; s != nullptr && copied < n; s = s->next) {
    QwRegionNode* node = Qw_RegionNodeAlloc();
    if (node == nullptr) break;
    node->rect = s->rect;
    if (last == nullptr) {
      first = node;
    } else {
      last->next = node;
    }
    last = node;
    copied++;
  }
  *count = copied;
  if (last == nullptr) return head;
  last->next = head;
  return first;
}

uint8_t Qw_RectOutcode(const QwRect* rect, int32_t x, int32_t y) {
  uint8_t code = 0;
  if (x < rect->x) {
    code |= 1;
  } else if (x >= Right(*rect)) {
    code |= 2;
  }
  if (y < rect->y) {
    code |= 4;
  } else if (y >= Bottom(*rect)) {
    code |= 8;
  }
  return code;
}

bool Qw_RectIntersect(QwRect* a, const QwRect* b) {
  const int32_t x = Max(a->x, b->x);
  const int32_t y = Max(a->y, b->y);
  const int32_t w = Min(Right(*a), Right(*b)) - x;
  const int32_t h = Min(Bottom(*a), Bottom(*b)) - y;
  *a = Make(x, y, w, h);
  return w > 0 && h > 0;
}

void Qw_RectUnion(QwRect* a, const QwRect* b) {
  if (Empty(*b)) return;
  if (Empty(*a)) {
    *a = *b;
    return;
  }
  const int32_t x = Min(a->x, b->x);
  const int32_t y = Min(a->y, b->y);
  *a = Make(x, y, Max(Right(*a), Right(*b)) - x, Max(Bottom(*a), Bottom(*b)) - y);
}

int Qw_RectExclude(const QwRect* cut, QwRect* rect, QwRect* out1, QwRect* out2, QwRect* out3) {
  const QwRect c = *cut;
  const QwRect r = *rect;
  // An empty cut covers nothing: without this test a cut of no width or no
  // height inside rect would split it into pieces, some of them empty, each
  // taking a node of the pool.
  if (Empty(c)) return 0;
  if (!(c.x < Right(r) && c.y < Bottom(r) && r.x < Right(c) && r.y < Bottom(c))) return 0;
  const bool left = r.x < c.x;
  const bool above = r.y < c.y;
  const bool right = Right(c) < Right(r);
  const bool below = Bottom(c) < Bottom(r);
  if (!left && !above && !right && !below) {
    *rect = QwRect{};
    return -1;
  }
  // Bands: TOP and BOTTOM span rect's width, LEFT and RIGHT only the rows
  // rect and cut share.
  const int32_t midTop = Max(r.y, c.y);
  const int32_t midBottom = Min(Bottom(r), Bottom(c));
  QwRect pieces[4];
  int n = 0;
  if (above) pieces[n++] = Make(r.x, r.y, r.w, c.y - r.y);
  if (left) pieces[n++] = Make(r.x, midTop, c.x - r.x, midBottom - midTop);
  if (right) pieces[n++] = Make(Right(c), midTop, Right(r) - Right(c), midBottom - midTop);
  if (below) pieces[n++] = Make(r.x, Bottom(c), r.w, Bottom(r) - Bottom(c));
  QwRect* outs[3] = {out1, out2, out3};
  *rect = pieces[0];
  for (int i = 1; i < n; i++) *outs[i - 1] = pieces[i];
  return n - 1;
}

bool IQw_RectExcludeFromRegionList(const QwRect* cut, QwRegion* region) {
  if (cut == nullptr || region == nullptr) {
    log_Error(QW_LOG_NULL, HAL_HERE(), 0, 0);
    return true;
  }
  QwRegionNode* prev = nullptr;
  QwRegionNode* node = region->head;
  while (node != nullptr) {
    QwRect extra[3];
    const int result = Qw_RectExclude(cut, &node->rect, &extra[0], &extra[1], &extra[2]);
    if (result == 0) {
      prev = node;
      node = node->next;
    } else if (result >= 1 && result <= 3) {
      // New pieces lie outside cut already: they go to the head, behind the
      // walk, and are never visited.
      int32_t built = result;
      region->head = Qw_RegionNodesFromRects(extra, &built, region->head);
      region->count += built;
      if (built < result) return false;
      prev = node;
      node = node->next;
    } else if (result == -1) {
      QwRegionNode* next = node->next;
      if (prev == nullptr) {
        region->head = next;
      } else {
        prev->next = next;
      }
      Qw_RegionNodeFree(node);
      region->count--;
      node = next;
    } else {
      Qw_Trace("FAIL", "IQw_RectExcludeFromRegionList", QW_REGION_FILE, __LINE__, HAL_HERE(),
               "Unexpected new rect cnt = %d!", result);
      prev = node;
      node = node->next;
    }
  }
  return true;
}
