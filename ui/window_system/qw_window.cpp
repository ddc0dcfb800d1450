#include "ui/window_system/qw_window.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

void Fault(uint32_t code) { log_Error(code, HAL_HERE(), 0, 0); }

void ClearClip(QwWindow* w) {
  Qw_RegionFree(w->clip.head);
  w->clip = QwRegion{};
  w->clipBounds = QwRect{};
}

bool IsRootWindow(const QwWindow* w) { return w->root != nullptr && w == &w->root->window; }

// True when w is a or lies under it.
bool Within(const QwWindow* w, const QwWindow* a) {
  for (; w != nullptr; w = w->parent) {
    if (w == a) return true;
  }
  return false;
}

bool SendOne(QwWindow* w, int32_t type, uintptr_t a, uint32_t b) {
  if (w == nullptr) {
    Fault(QW_LOG_NULL);
    return false;
  }
  if (w->eventHandler == nullptr) return false;
  QwEvent e = {type, w, a, b};
  return w->eventHandler(&e) != 0;
}

// Offers the event to w, then to each ancestor, until one consumes it.
bool Bubble(QwWindow* w, int32_t type, uintptr_t a) {
  if (w == nullptr) {
    Fault(QW_LOG_NULL);
    return false;
  }
  for (; w != nullptr; w = w->parent) {
    if (w->eventHandler == nullptr) continue;
    QwEvent e = {type, w, a, 0};
    if (w->eventHandler(&e) != 0) return true;
  }
  return false;
}

// Drops w's region after a failure and clears everything under it.
void DropClip(QwWindow* w) {
  ClearClip(w);
  Qw_WindowClearChildClips(w);
}

bool HasDriver(const QwWindow* w) {
  if (w->root != nullptr && w->root->driver != nullptr) return true;
  Fault(QW_LOG_NULL);
  return false;
}

}  // namespace

void Qw_Init() { Qw_RegionPoolInit(); }

void Qw_RootInit(int16_t width, int16_t height, QwDisplayDriver* driver, QwRoot* root) {
  if (root == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  root->width = width;
  root->height = height;
  root->driver = driver;
  IQw_RootWindowCreate(root, width, height);
  root->focus = nullptr;
}

QwWindow* IQw_RootWindowCreate(QwRoot* root, int16_t width, int16_t height) {
  if (root == nullptr) {
    Fault(QW_LOG_NULL);
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    log_Error(QW_LOG_ROOT_SIZE, HAL_HERE(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  }
  QwWindow* w = &root->window;
  Qw_WindowInit(root, w);
  w->rect = {0, 0, width, height};
  QwRegionNode* n = Qw_RegionNodeAlloc();
  if (n == nullptr) {
    Qw_Trace("FAIL", "IQw_RootWindowCreate", QW_WINDOW_FILE, __LINE__, HAL_HERE(), "Out of free regions!", 0);
  } else {
    n->rect = w->rect;
    w->clip = {n, 1};
    w->clipBounds = w->rect;
  }
  w->mapped = 1;
  return w;
}

int Qw_RootStart(QwRoot* root) {
  if (root == nullptr || root->driver == nullptr || root->driver->start == nullptr) {
    Fault(QW_LOG_NULL);
    return 0;
  }
  return root->driver->start(root);
}

void Qw_RootRedraw(QwRoot* root) {
  if (root == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  Qw_WindowRedraw(&root->window);
}

void Qw_RootDestroy(QwRoot* root) {
  if (root == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  Qw_WindowDestroy(&root->window);
}

void Qw_RootUpdateArea(QwRoot* root, const QwRect* area, const QwRect* second) {
  if (root == nullptr || area == nullptr || root->driver == nullptr || root->driver->updateArea == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  if (second == nullptr) {
    root->driver->updateArea(root, area);
    return;
  }
  QwRect meet = *area;
  if (Qw_RectIntersect(&meet, second)) {
    QwRect both = *area;
    Qw_RectUnion(&both, second);
    root->driver->updateArea(root, &both);
    return;
  }
  root->driver->updateArea(root, area);
  root->driver->updateArea(root, second);
}

void Qw_WindowInit(QwRoot* root, QwWindow* window) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  *window = QwWindow{};
  window->root = root;
}

QwWindow* Qw_WindowCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, QwWindow* window) {
  if (parent == nullptr || window == nullptr) {
    Fault(QW_LOG_NULL);
    return window;
  }
  if (window->parent != nullptr || window == parent) {
    Fault(QW_LOG_LINK);
    return window;
  }
  Qw_WindowInit(parent->root, window);
  parent->childCount++;
  window->parent = parent;
  window->nextSibling = parent->firstChild;
  if (parent->firstChild != nullptr) parent->firstChild->prevSibling = window;
  parent->firstChild = window;
  window->rect = {static_cast<int16_t>(parent->rect.x + x), static_cast<int16_t>(parent->rect.y + y), w, h};
  return window;
}

void Qw_WindowMap(QwWindow* window) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  if (window->mapped != 0 || (window->parent != nullptr && window->parent->mapped == 0)) return;
  window->mapped = 1;
  _WindowUpdateClipRegion(window);
  Qw_WindowUpdateSiblingClips(window);
  _WindowCreateGC(window, nullptr, true);
  Qw_RootUpdateArea(window->root, &window->clipBounds, nullptr);
  Qw_WindowSendMapped(window);
}

void Qw_WindowUnmap(QwWindow* window) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  if (window->mapped == 0) return;
  // The focus may rest on W or on any window under W: both lose their map
  // here, and a window under W may be freed by its owner once destroyed, so
  // the root must not keep pointing at it.
  QwRoot* root = window->root;
  if (root != nullptr && root->focus != nullptr && Within(root->focus, window)) Qw_WindowReleaseFocus(root->focus);
  int32_t copied = window->clip.count;
  QwRegionNode* copy = Qw_RegionCopy(window->clip.head, &copied, nullptr);
  if (copied < window->clip.count) {
    Qw_Trace("FAIL", "Qw_WindowUnmap", QW_WINDOW_FILE, __LINE__, HAL_HERE(), "Out of free regions!", 0);
  }
  const QwRect exposed = window->clipBounds;
  window->mapped = 0;
  Qw_WindowMarkUnmapped(window);
  DropClip(window);
  Qw_WindowUpdateSiblingClips(window);
  if (window->parent != nullptr) {
    for (const QwRegionNode* n = copy; n != nullptr; n = n->next) _WindowCreateGC(window->parent, &n->rect, false);
  }
  Qw_WindowRedrawBelow(window, &exposed);
  if (root != nullptr) Qw_RootUpdateArea(root, &exposed, nullptr);
  Qw_WindowSendUnmapped(window);
  Qw_RegionFree(copy);
}

void Qw_WindowDestroy(QwWindow* window) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  Qw_WindowUnmap(window);
  // Always the first child again: a child's destroyed notice may destroy
  // its siblings too (a screen takes its dialogs with it), so a sibling
  // pointer taken before could name a window already gone. Each destroy
  // unlinks the child it is given, so the loop ends.
  while (window->firstChild != nullptr) Qw_WindowDestroy(window->firstChild);
  if (IsRootWindow(window)) return;
  QwWindow* parent = window->parent;
  bool listed = false;
  if (parent != nullptr) {
    for (const QwWindow* c = parent->firstChild; c != nullptr && !listed; c = c->nextSibling) listed = c == window;
  }
  if (listed) {
    if (window->prevSibling != nullptr) {
      window->prevSibling->nextSibling = window->nextSibling;
    } else {
      parent->firstChild = window->nextSibling;
    }
    if (window->nextSibling != nullptr) window->nextSibling->prevSibling = window->prevSibling;
    parent->childCount--;
    window->parent = nullptr;
    window->prevSibling = window->nextSibling = nullptr;
  } else {
    Fault(QW_LOG_LINK);
  }
  Qw_WindowSendDestroyed(window);
}

void Qw_WindowRaise(QwWindow* window) {
  if (window == nullptr || window->parent == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  if (window->parent->firstChild != window) Qw_WindowPlaceAbove(window, window->parent->firstChild);
}

void Qw_WindowPlaceAbove(QwWindow* window, QwWindow* sibling) {
  if (window == nullptr || sibling == nullptr || window == sibling || window->parent == nullptr ||
      window->parent != sibling->parent) {
    Fault(QW_LOG_LINK);
    return;
  }
  QwWindow* parent = window->parent;
  // Unlink, then link directly in front of the sibling.
  if (window->prevSibling != nullptr) {
    window->prevSibling->nextSibling = window->nextSibling;
  } else {
    parent->firstChild = window->nextSibling;
  }
  if (window->nextSibling != nullptr) window->nextSibling->prevSibling = window->prevSibling;
  window->prevSibling = sibling->prevSibling;
  window->nextSibling = sibling;
  if (sibling->prevSibling != nullptr) {
    sibling->prevSibling->nextSibling = window;
  } else {
    parent->firstChild = window;
  }
  sibling->prevSibling = window;
  if (window->mapped == 0) return;
  _WindowUpdateClipRegion(parent->firstChild);
  Qw_WindowUpdateSiblingClips(parent->firstChild);
  const QwRect area = window->clipBounds;
  _WindowCreateGC(parent, &area, true);
  Qw_RootUpdateArea(window->root, &area, nullptr);
}

void Qw_WindowRedraw(QwWindow* window) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  if (window->clip.count <= 0 || window->mapped == 0) return;
  _WindowCreateGC(window, nullptr, true);
  Qw_RootUpdateArea(window->root, &window->clipBounds, nullptr);
}

const LayoutBody* Qw_WindowBody(const QwWindow* window) {
  return window != nullptr && window->root != nullptr ? window->root->body : nullptr;
}

void _WindowUpdateClipRegion(QwWindow* window) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  if (window->mapped == 0) return;
  ClearClip(window);
  QwRegionNode* n = Qw_RegionNodeAlloc();
  if (n == nullptr) {
    // Not even one node: the region stays empty and nothing is drawn.
    Qw_Trace("FAIL", "_WindowUpdateClipRegion", QW_WINDOW_FILE, __LINE__, HAL_HERE(), "Out of free regions!", 0);
    Qw_WindowClearChildClips(window);
    return;
  }
  n->rect = window->rect;
  window->clip = {n, 1};
  window->clipBounds = window->rect;
  for (const QwWindow* a = window->parent; a != nullptr; a = a->parent) {
    if (!Qw_RectIntersect(&n->rect, &a->rect)) {
      DropClip(window);
      return;
    }
  }
  // What lies in front of W and of each of its ancestors covers W.
  for (const QwWindow* x = window; x->parent != nullptr; x = x->parent) {
    for (const QwWindow* s = x->parent->firstChild; s != nullptr && s != x; s = s->nextSibling) {
      if (s->mapped == 0) continue;
      if (!IQw_RectExcludeFromRegionList(&s->rect, &window->clip)) {
        Qw_Trace("WARN", "_WindowUpdateClipRegion", QW_WINDOW_FILE, __LINE__, HAL_HERE(),
                 "Out of free regions for window (%p)!", reinterpret_cast<intptr_t>(window));
        DropClip(window);
        return;
      }
    }
  }
  window->clipBounds = QwRect{};
  for (const QwRegionNode* r = window->clip.head; r != nullptr; r = r->next) Qw_RectUnion(&window->clipBounds, &r->rect);
  for (QwWindow* c = window->firstChild; c != nullptr; c = c->nextSibling) _WindowUpdateClipRegion(c);
}

void Qw_WindowUpdateSiblingClips(QwWindow* window) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  for (QwWindow* s = window->nextSibling; s != nullptr; s = s->nextSibling) _WindowUpdateClipRegion(s);
}

void Qw_WindowClearChildClips(QwWindow* window) {
  for (QwWindow* c = window->firstChild; c != nullptr; c = c->nextSibling) {
    ClearClip(c);
    Qw_WindowClearChildClips(c);
  }
}

void Qw_WindowMarkUnmapped(QwWindow* window) {
  for (QwWindow* c = window->firstChild; c != nullptr; c = c->nextSibling) {
    c->mapped = 0;
    Qw_WindowMarkUnmapped(c);
  }
}

void _WindowCreateGC(QwWindow* window, const QwRect* area, bool recurse) {
  if (window == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  if (window->clip.count <= 0 && window->clip.head != nullptr) Fault(QW_LOG_LINK);  // a broken region
  if (window->clip.count <= 0 || window->mapped == 0 || !HasDriver(window)) return;
  QwGc gc = {};
  gc.window = window;
  gc.ops = &window->root->driver->ops;
  gc.originX = window->rect.x;
  gc.originY = window->rect.y;
  gc.colour = &QW_BACKGROUND_COLOUR;
  QwRegionNode* temp = nullptr;
  if (area == nullptr) {
    gc.clipHead = window->clip.head;
    gc.clipCount = window->clip.count;
    gc.clipBounds = window->clipBounds;
  } else {
    QwRegionNode* last = nullptr;
    for (const QwRegionNode* n = window->clip.head; n != nullptr; n = n->next) {
      QwRect r = n->rect;
      if (!Qw_RectIntersect(&r, area)) continue;
      QwRegionNode* node = Qw_RegionNodeAlloc();
      if (node == nullptr) {
        // The area's remaining rectangles are not drawn.
        Qw_Trace("FAIL", "_WindowCreateGC", QW_WINDOW_FILE, __LINE__, HAL_HERE(), "Out of free regions!", 0);
        break;
      }
      node->rect = r;
      if (last == nullptr) {
        temp = node;
      } else {
        last->next = node;
      }
      last = node;
      Qw_RectUnion(&gc.clipBounds, &r);
      gc.clipCount++;
    }
    gc.clipHead = temp;
  }
  if (gc.clipCount > 0) {
    Qw_WindowDraw(window, &gc);
    if (recurse) {
      for (QwWindow* c = window->firstChild; c != nullptr; c = c->nextSibling) _WindowCreateGC(c, area, recurse);
    }
  }
  Qw_RegionFree(temp);
}

void Qw_WindowRedrawBelow(QwWindow* window, const QwRect* area) {
  if (window == nullptr || area == nullptr) {
    Fault(QW_LOG_NULL);
    return;
  }
  for (QwWindow* s = window->nextSibling; s != nullptr; s = s->nextSibling) {
    QwRect r = s->rect;
    if (Qw_RectIntersect(&r, area)) _WindowCreateGC(s, area, true);
  }
}

bool Qw_WindowDraw(QwWindow* window, QwGc* gc) {
  if (window == nullptr || window->drawHandler == nullptr) return false;
  window->drawHandler(gc);
  return true;
}

bool Qw_WindowSetFocus(QwWindow* window) {
  if (window == nullptr || window->root == nullptr) {
    Fault(QW_LOG_NULL);
    return false;
  }
  if (window->focusable == 0 || window->mapped == 0) return false;
  QwRoot* root = window->root;
  if (QwWindow* old = root->focus) {
    root->focus = nullptr;
    Qw_WindowSendFocusOut(old);
  }
  root->focus = window;
  Qw_WindowSendFocusIn(window);
  return true;
}

bool Qw_WindowReleaseFocus(QwWindow* window) {
  if (window == nullptr || window->root == nullptr) {
    Fault(QW_LOG_NULL);
    return false;
  }
  if (window->root->focus != window) return false;
  window->root->focus = nullptr;
  Qw_WindowSendFocusOut(window);
  return true;
}

bool Qw_RootSendKeyDown(QwRoot* root, uint32_t value) {
  return root != nullptr && root->focus != nullptr && Qw_WindowSendKeyDown(root->focus, value);
}
bool Qw_RootSendKeyUp(QwRoot* root, uint32_t value) {
  return root != nullptr && root->focus != nullptr && Qw_WindowSendKeyUp(root->focus, value);
}
bool Qw_RootSendEngineMessage(QwRoot* root, const void* message) {
  return root != nullptr && root->focus != nullptr && Qw_WindowSendEngineMessage(root->focus, message);
}

bool Qw_WindowSendKeyDown(QwWindow* window, uint32_t value) { return Bubble(window, QW_EVENT_KEY_DOWN, value); }
bool Qw_WindowSendKeyUp(QwWindow* window, uint32_t value) { return Bubble(window, QW_EVENT_KEY_UP, value); }
bool Qw_WindowSendEngineMessage(QwWindow* window, const void* message) {
  return Bubble(window, QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(message));
}
bool Qw_WindowSendMessage(QwWindow* window, uint32_t a, uint32_t b) { return SendOne(window, QW_EVENT_MESSAGE, a, b); }
bool Qw_WindowSendFocusIn(QwWindow* window) { return SendOne(window, QW_EVENT_FOCUS_IN, 0, 0); }
bool Qw_WindowSendFocusOut(QwWindow* window) { return SendOne(window, QW_EVENT_FOCUS_OUT, 0, 0); }
bool Qw_WindowSendMapped(QwWindow* window) { return SendOne(window, QW_EVENT_MAPPED, 0, 0); }
bool Qw_WindowSendUnmapped(QwWindow* window) { return SendOne(window, QW_EVENT_UNMAPPED, 0, 0); }
bool Qw_WindowSendDestroyed(QwWindow* window) { return SendOne(window, QW_EVENT_DESTROYED, 0, 0); }
void Qw_WindowSendRefresh(QwWindow* window) { (void)SendOne(window, QW_EVENT_REFRESH, 0, 0); }

void Qw_WindowBroadcastRefresh(QwWindow* window) {
  Qw_WindowSendRefresh(window);
  if (window == nullptr) return;
  for (QwWindow* c = window->firstChild; c != nullptr; c = c->nextSibling) Qw_WindowBroadcastRefresh(c);
}

void Qw_WindowBroadcastRefreshChecked(QwWindow* window) {
  if (window == nullptr) return;
  Qw_WindowBroadcastRefresh(window);
}
