// Window system: rectangles and regions.
//
// A region is the visible part of a window: a singly linked list of disjoint
// rectangles (QwRegionNode) and a signed count of its nodes. Every node comes
// from one static pool of QW_REGION_NODES nodes shared by all windows and by
// the temporary regions of drawing and redraw; nothing here touches the heap.
// The pool's free list is threaded through the nodes' next pointers, in
// address order after Qw_RegionPoolInit.
//
// Ownership: a list handed to Qw_RegionFree or a node to Qw_RegionNodeFree
// goes back to the pool and must not be used again. The builders put new
// nodes in front of the list they are given and return the new head; the
// caller then owns the whole list.
//
// Pool exhaustion is not a stop: Qw_RegionNodeAlloc returns null, the
// builders store how many nodes they built, IQw_RectExcludeFromRegionList
// returns false; the window layer decides. A null argument, use before
// Qw_RegionPoolInit or a count out of range logs a fault (QW_LOG_*) and the
// operation goes on as far as it can.
//
// Traces: warnings and failures are handed to the window system's trace
// sink as (level "WARN" or "FAIL", function, source file, line, caller
// address, message, value); the default sink discards them. Every FAIL also
// logs QW_LOG_TRACE_FAIL.
//
// UIMMI_ENGINE task only; no lock.
#pragma once

#include <cstdint>

constexpr int32_t QW_REGION_NODES = 128;

enum : uint32_t {
  QW_LOG_NULL = 11101,         // a null argument (0, 0)
  QW_LOG_POOL_UNINIT = 11102,  // the pool used before Qw_RegionPoolInit (0, 0)
  QW_LOG_COUNT = 11103,        // a count out of range (count, limit)
  QW_LOG_TRACE_FAIL = 11104,   // a failure trace was written (line, 0)
  QW_LOG_LINK = 11105,         // a broken window link or bad argument (0, 0)
  QW_LOG_ROOT_SIZE = 11106,    // a root of width or height <= 0 (width, height)
};

// Columns x .. x+w-1, rows y .. y+h-1, in root (display) coordinates; empty
// when w <= 0 or h <= 0.
struct QwRect {
  int16_t x;
  int16_t y;
  int16_t w;
  int16_t h;
};

struct QwRegionNode {
  QwRect rect;
  QwRegionNode* next;  // null ends the list
};

// A region as a window holds it: the list and its node count.
struct QwRegion {
  QwRegionNode* head;
  int32_t count;
};

// Trace sink (the default discards everything it is given).
using QwTraceSink = void (*)(const char* level, const char* function, const char* file, uint32_t line,
                             uint32_t caller, const char* message, intptr_t value);
void Qw_TraceSinkSet(QwTraceSink sink);  // null restores the discarding sink
// Writes one trace; level "FAIL" also logs QW_LOG_TRACE_FAIL.
void Qw_Trace(const char* level, const char* function, const char* file, uint32_t line, uint32_t caller,
              const char* message, intptr_t value);
constexpr char QW_REGION_FILE[] = "QuillWindows-1.3/src/qw_region";
constexpr char QW_WINDOW_FILE[] = "QuillWindows-1.3/src/qw_window";

// Pool.
void Qw_RegionPoolInit();
QwRegionNode* Qw_RegionNodeAlloc();
void Qw_RegionNodeFree(QwRegionNode* node);
void Qw_RegionFree(QwRegionNode* head);
int32_t Qw_RegionFreeCount();
QwRegionNode* Qw_RegionNodesFromRects(const QwRect* rects, int32_t* count, QwRegionNode* head);
QwRegionNode* Qw_RegionCopy(const QwRegionNode* source, int32_t* count, QwRegionNode* head);

// Rectangles.
// Bit 1: x left of rect, else 2: x at or past its right edge; plus 4: y above
// it, else 8: y at or below its bottom. 0: inside.
uint8_t Qw_RectOutcode(const QwRect* rect, int32_t x, int32_t y);
bool Qw_RectIntersect(QwRect* a, const QwRect* b);
void Qw_RectUnion(QwRect* a, const QwRect* b);
// Removes cut from rect: -1 cut covers rect (rect zeroed); 0 no overlap
// (rect unchanged) or one piece left (rect trimmed); 1..3 further pieces in
// out1..out3. Pieces in the order TOP, LEFT, RIGHT, BOTTOM, the first
// written over rect.
int Qw_RectExclude(const QwRect* cut, QwRect* rect, QwRect* out1, QwRect* out2, QwRect* out3);
// Removes cut from every rectangle of the region; false when the pool ran
// out (the region keeps what was done so far).
bool IQw_RectExcludeFromRegionList(const QwRect* cut, QwRegion* region);
