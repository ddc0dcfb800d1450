// Window system: windows, clipping and graphics contexts.
//
// A root record for the display, a tree of rectangular windows, the clip
// region of every mapped window (its visible part: its rect within all its
// ancestors', less the siblings in front of it and of each ancestor; never
// less its own children, which draw over it afterwards), the events windows
// receive and the graphics context (QwGc) a draw handler gets.
//
// Ownership: the caller allocates and owns every QwWindow and the QwRoot;
// the window system keeps pointers to them while they are linked and never
// frees one: a destroyed window gets event 8 after it was unlinked, and its
// owner may free it then. Region nodes come from the pool (qw_region.h);
// every temporary region is back in the pool when the call returns.
//
// Invariants: a parent's child list is ordered front to back; the focus
// window is always mapped and focusable (unmapping it, or any window above
// it, releases the focus first); the root window is mapped from its creation
// and never unlinked.
//
// Handlers run inside the calls that send their events and may call the
// window system again. The layer draws straight into the frame buffer
// through the display driver's drawing operations and asks the driver to
// bring each changed area to the glass.
//
// UIMMI_ENGINE task only; no lock, no heap.
#pragma once

#include <cstdint>

#include "core/bitmap_draw.h"
#include "ui/window_system/qw_draw.h"
#include "ui/window_system/qw_region.h"

struct QwRoot;
struct QwGc;
struct LayoutBody;

enum : int32_t {
  QW_EVENT_KEY_DOWN = 0,
  QW_EVENT_KEY_UP = 1,
  QW_EVENT_MESSAGE = 2,
  QW_EVENT_FOCUS_IN = 3,
  QW_EVENT_FOCUS_OUT = 4,
  QW_EVENT_MAPPED = 5,
  QW_EVENT_UNMAPPED = 6,
  QW_EVENT_DESTROYED = 8,
  QW_EVENT_ENGINE = 9,
  QW_EVENT_REFRESH = 10,
};

struct QwEvent {
  int32_t type;
  QwWindow* window;  // the window being asked (at each step of bubbling)
  uintptr_t arg1;    // key value, caller's value, or the engine message's address
  uint32_t arg2;
};

using QwEventHandler = int (*)(QwEvent* event);  // non-zero: consumed
using QwDrawHandler = void (*)(QwGc* gc);

struct QwWindow {
  QwRoot* root;
  QwRect rect;            // root coordinates
  QwWindow* parent;       // null for the root window and a window not created
  QwWindow* firstChild;   // the frontmost child
  int32_t childCount;
  QwWindow* prevSibling;  // the list runs front to back
  QwWindow* nextSibling;
  QwRegion clip;
  QwRect clipBounds;      // bounding box of clip, zero when empty
  uint32_t mapped;
  uint32_t focusable;     // set by the screen framework, never here
  QwEventHandler eventHandler;
  QwDrawHandler drawHandler;
  void* userData;         // the owner's
};

struct QwDisplayDriver {
  QwDrawOps ops;
  void (*updateArea)(QwRoot* root, const QwRect* area);  // bring that area to the glass
  void (*unused)(QwRoot* root);                          // never called by the window system
  int (*start)(QwRoot* root);  // once the root window exists: opens the first screen; non-zero ok
};

struct QwRoot {
  int16_t width;
  int16_t height;
  QwWindow window;  // the root window
  QwWindow* focus;  // null when none
  QwDisplayDriver* driver;
  // Kept after the root record: the display layout chosen for this display
  // (fonts and metrics), read through Qw_WindowBody.
  const LayoutBody* body;
};

struct QwGc {
  uint32_t user;  // 0 when built
  QwWindow* window;
  const QwDrawOps* ops;
  int32_t originX;  // the window's rect.x and rect.y
  int32_t originY;
  QwRegionNode* clipHead;  // the rectangles this draw may touch
  int32_t clipCount;
  QwRect clipBounds;
  const QwColour* colour;  // the background colour when built
  const QwFont* font;      // null when built
};

// Start-up and root.
void Qw_Init();
void Qw_RootInit(int16_t width, int16_t height, QwDisplayDriver* driver, QwRoot* root);
QwWindow* IQw_RootWindowCreate(QwRoot* root, int16_t width, int16_t height);
int Qw_RootStart(QwRoot* root);
void Qw_RootRedraw(QwRoot* root);
void Qw_RootDestroy(QwRoot* root);
void Qw_RootUpdateArea(QwRoot* root, const QwRect* area, const QwRect* second);

// Windows.
void Qw_WindowInit(QwRoot* root, QwWindow* window);
QwWindow* Qw_WindowCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, QwWindow* window);
void Qw_WindowMap(QwWindow* window);
void Qw_WindowUnmap(QwWindow* window);
void Qw_WindowDestroy(QwWindow* window);
void Qw_WindowRaise(QwWindow* window);
void Qw_WindowPlaceAbove(QwWindow* window, QwWindow* sibling);
void Qw_WindowRedraw(QwWindow* window);
// The layout body of a window's display (through its root); null without one.
const LayoutBody* Qw_WindowBody(const QwWindow* window);

// Clip regions and drawing.
void _WindowUpdateClipRegion(QwWindow* window);
void Qw_WindowUpdateSiblingClips(QwWindow* window);
void Qw_WindowClearChildClips(QwWindow* window);
void Qw_WindowMarkUnmapped(QwWindow* window);
void _WindowCreateGC(QwWindow* window, const QwRect* area, bool recurse);
void Qw_WindowRedrawBelow(QwWindow* window, const QwRect* area);
bool Qw_WindowDraw(QwWindow* window, QwGc* gc);

// Focus and events.
bool Qw_WindowSetFocus(QwWindow* window);
bool Qw_WindowReleaseFocus(QwWindow* window);
bool Qw_RootSendKeyDown(QwRoot* root, uint32_t value);
bool Qw_RootSendKeyUp(QwRoot* root, uint32_t value);
bool Qw_RootSendEngineMessage(QwRoot* root, const void* message);
bool Qw_WindowSendKeyDown(QwWindow* window, uint32_t value);
bool Qw_WindowSendKeyUp(QwWindow* window, uint32_t value);
bool Qw_WindowSendEngineMessage(QwWindow* window, const void* message);
bool Qw_WindowSendMessage(QwWindow* window, uint32_t a, uint32_t b);
bool Qw_WindowSendFocusIn(QwWindow* window);
bool Qw_WindowSendFocusOut(QwWindow* window);
bool Qw_WindowSendMapped(QwWindow* window);
bool Qw_WindowSendUnmapped(QwWindow* window);
bool Qw_WindowSendDestroyed(QwWindow* window);
void Qw_WindowSendRefresh(QwWindow* window);
void Qw_WindowBroadcastRefresh(QwWindow* window);
void Qw_WindowBroadcastRefreshChecked(QwWindow* window);
