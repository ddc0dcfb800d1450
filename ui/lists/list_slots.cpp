#include "ui/lists/list_slots.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/msg_forms.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/power_down.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

ListSlot g_slots[LIST_SLOT_COUNT];
ListAttachFn g_attach;
void EventNoticeOwn(const TaskMessage*) {}
ListEventNoticeFn g_event_notice = EventNoticeOwn;

ListSlot& SlotAt(uint8_t slot) {
  if (slot >= LIST_SLOT_COUNT) SYS_FATAL(slot, LIST_SLOT_COUNT);
  return g_slots[slot];
}

// The slot of an index operation, its client checked (fatal otherwise).
ListSlot& Checked(uint8_t slot, uint8_t node) {
  ui_ListSlotCheckClient(slot, node);
  return g_slots[slot];
}

uint32_t Pos(const ListSlot& s) { return s.ops->GetPos(s.provider); }
void SetPos(const ListSlot& s, uint32_t p) { s.ops->SetPos(s.provider, p); }

bool Acceptable(const ListSlot& s) {
  if (s.no_match) return false;
  for (const ListFilterNode* f = s.filters; f != nullptr; f = f->next)
    if (!f->ops->Accept(f->object)) return false;
  return true;
}

void Collapse(ListSlot& s, uint32_t position) {
  SetPos(s, position);
  s.first = s.last = position;
  s.no_match = 1;
}

uint8_t IndexOf(const ListSlot& s) { return static_cast<uint8_t>(&s - g_slots); }

// ---- Steps ----

enum Outcome : uint8_t { kFound, kNone, kSuspend };

// One step in progress: the position it started from and the items it
// rejected so far.
struct StepState {
  bool on;
  uint32_t saved;
  uint32_t tries;
};

// A step forward (dir > 0) or backward to the next acceptable item; with a
// budget it gives way (kSuspend) once the budget is spent and goes on from
// there when called again.
Outcome Step(ListSlot& s, StepState& st, int dir, uint32_t* budget) {
  if (!st.on) st = {true, Pos(s), 0};
  for (;;) {
    if (Pos(s) == (dir > 0 ? s.last : s.first)) break;
    if ((dir > 0 ? s.ops->Next : s.ops->Prev)(s.provider) == 0) break;
    if (Acceptable(s)) {
      st.on = false;
      return kFound;
    }
    if (++st.tries >= LIST_WALK_LIMIT) {
      log_Error(UI_LOG_LIST_WALK, HAL_HERE(), IndexOf(s), Pos(s));
      break;
    }
    if (budget != nullptr && --*budget == 0) return kSuspend;
  }
  SetPos(s, st.saved);
  st.on = false;
  return kNone;
}

// ---- Moves ----

struct MoveState {
  int8_t dir;
  uint8_t stop, back;
  uint16_t remaining;
  int16_t steps;
  uint32_t start;
  StepState step;
};

// False (logged) for an unknown origin: nothing moves.
bool MoveBegin(MoveState& m, ListSlot& s, uint8_t origin, int16_t count, uint8_t stop) {
  m = {};
  if (origin > 2) {
    log_Error(UI_LOG_LIST_ORIGIN, HAL_HERE(), IndexOf(s), origin);
    return false;
  }
  if (s.no_match) return true;  // nothing to move over: 0 steps
  if (origin == 1) SetPos(s, s.first);
  if (origin == 2) SetPos(s, s.last);
  m.dir = count < 0 ? -1 : 1;
  m.remaining = static_cast<uint16_t>(count < 0 ? -static_cast<int32_t>(count) : count);
  m.stop = stop;
  m.start = Pos(s);
  return true;
}

Outcome MoveRun(MoveState& m, ListSlot& s, uint32_t* budget) {
  while (m.remaining > 0 || m.back) {
    const int dir = m.back ? -m.dir : m.dir;
    const Outcome o = Step(s, m.step, dir, budget);
    if (o == kSuspend) return kSuspend;
    bool counted = o == kFound;
    if (!counted && s.wrap) {
      SetPos(s, dir > 0 ? s.first : s.last);
      counted = true;
    }
    if (m.back || !counted) break;  // the step back, or no item further: the move ends
    m.steps = static_cast<int16_t>(m.steps + m.dir);
    m.remaining--;
    if (m.stop && Pos(s) == m.start) {  // once around: step back and do not count it
      m.steps = static_cast<int16_t>(m.steps - m.dir);
      m.back = 1;
      m.remaining = 0;
    }
  }
  m.back = 0;
  m.remaining = 0;
  return kFound;
}

// ---- Asynchronous jobs ----

enum class JobKind : uint8_t { kRescan, kMove, kPage };

struct Job {
  JobKind kind;
  uint8_t phase;
  ListRef ref;
  StepState step;
  uint32_t saved;
  // rescan
  uint8_t keep, narrow;
  ListDone done;
  void* user;
  // move (and a page's backward move)
  uint8_t origin, stop;
  int16_t count;
  MoveState move;
  ListMoveDone move_done;
  // page
  ListPageRequest* page;
  int16_t size;
  uint16_t filled;
};

// Rescan phases: 0 start, 1 forward to the first acceptable item, 2 at last,
// 3 backward to the last acceptable item, 4 back at the saved item, 5
// forward and 6 backward from it.
Outcome RescanRun(Job& j, ListSlot& s, uint32_t* budget) {
  for (;;) {
    switch (j.phase) {
      case 0:
        if (s.ops->IsEmpty(s.provider)) {
          Collapse(s, Pos(s));
          return kFound;
        }
        j.saved = Pos(s);
        s.no_match = 0;
        if (!(j.keep && j.narrow)) {
          s.ops->First(s.provider);
          s.first = Pos(s);
          s.ops->Last(s.provider);
          s.last = Pos(s);
        }
        SetPos(s, s.first);
        j.phase = Acceptable(s) ? 2 : 1;
        break;
      case 1: {
        const Outcome o = Step(s, j.step, 1, budget);
        if (o == kSuspend) return o;
        if (o == kNone) {
          Collapse(s, j.saved);
          return kFound;
        }
        s.first = Pos(s);
        j.phase = 2;
        break;
      }
      case 2:
        SetPos(s, s.last);
        j.phase = Acceptable(s) ? 4 : 3;
        break;
      case 3: {
        const Outcome o = Step(s, j.step, -1, budget);
        if (o == kSuspend) return o;
        s.last = o == kFound ? Pos(s) : s.first;
        j.phase = 4;
        break;
      }
      case 4:
        SetPos(s, j.saved);
        if (Acceptable(s)) return kFound;
        if (j.keep) {
          SetPos(s, s.first);
          return kFound;
        }
        j.phase = 5;
        break;
      case 5: {
        const Outcome o = Step(s, j.step, 1, budget);
        if (o != kNone) return o;
        j.phase = 6;
        break;
      }
      default: {
        const Outcome o = Step(s, j.step, -1, budget);
        if (o == kNone) Collapse(s, j.saved);
        return o == kSuspend ? o : kFound;
      }
    }
  }
}

void ClearItem(ListPageItem& item) { std::memset(&item, 0, sizeof item); }

// Page phases: 0 start, 1 the backward move of mode 1, 2 an item, 3 the
// step to the next one.
Outcome PageRun(Job& j, ListSlot& s, uint32_t* budget) {
  ListPageRequest& r = *j.page;
  for (;;) {
    switch (j.phase) {
      case 0:
        j.saved = Pos(s);
        j.size = r.size;
        if (r.mode == 1) {
          if (r.size < 0) {
            log_Error(UI_LOG_LIST_PAGE_SIZE, HAL_HERE(), IndexOf(s), static_cast<uint16_t>(r.size));
            return kFound;
          }
          if (r.size == 0) return kFound;
          MoveBegin(j.move, s, 0, static_cast<int16_t>(-(r.size - 1)), 1);
          j.phase = 1;
        } else {
          j.phase = 2;
        }
        break;
      case 1:
        if (MoveRun(j.move, s, budget) == kSuspend) return kSuspend;
        j.size = static_cast<int16_t>(1 - j.move.steps);
        j.phase = 2;
        break;
      case 2: {
        if (j.filled >= j.size || j.size <= 0) return kFound;
        ListPageItem& item = r.items[j.filled];
        ClearItem(item);
        if (s.no_match) return kFound;
        uint8_t is_first = 0, is_last = 0;
        if (s.ops->GetItem(s.provider, item.text, LIST_ITEM_TEXT_MAX, &item.length, &item.icon, &is_first, &is_last,
                           &item.value) == 0) {
          log_Error(UI_LOG_LIST_ITEM, HAL_HERE(), IndexOf(s), Pos(s));
          ClearItem(item);
          return kFound;
        }
        item.text[LIST_ITEM_TEXT_MAX - 1] = 0;
        if (item.length > LIST_ITEM_TEXT_MAX - 1) item.length = LIST_ITEM_TEXT_MAX - 1;
        if (s.ops->GetValue != nullptr) s.ops->GetValue(s.provider, &item.second);
        const uint32_t p = Pos(s);
        item.flags = static_cast<uint8_t>((p == s.first ? LIST_ITEM_FIRST : 0) | (p == s.last ? LIST_ITEM_LAST : 0) |
                                          (s.ops->IsCurrent(s.provider) ? LIST_ITEM_CURRENT : 0));
        j.filled++;
        j.phase = 3;
        break;
      }
      default: {
        if (j.filled >= j.size) return kFound;
        const Outcome o = Step(s, j.step, 1, budget);
        if (o == kSuspend) return o;
        if (o == kNone) {
          if (!s.wrap) return kFound;
          SetPos(s, s.first);
        }
        if (r.mode == 0 && Pos(s) == j.saved) return kFound;
        j.phase = 2;
        break;
      }
    }
  }
}

void Finish(Job* j, bool gone) {
  switch (j->kind) {
    case JobKind::kRescan:
      if (j->done != nullptr) j->done(j->user);
      break;
    case JobKind::kMove:
      if (j->move_done != nullptr) j->move_done(j->user, gone ? 0 : j->move.steps);
      break;
    case JobKind::kPage:
      if (j->page->done != nullptr) j->page->done(j->page, gone ? 0 : j->filled);
      break;
  }
  sys_Free(j);
}

void RunJob(Job* j);

void ResumeCall(void* args) { RunJob(sys_ValueOf<Job*>(args)); }
void PostJob(Job* j) { sys_PostValue(TASK_PERS, ResumeCall, j); }
void ResumeWhenIdle(void* arg) { PostJob(static_cast<Job*>(arg)); }

void RunJob(Job* j) {
  ListSlot* s = ui_ListSlotFind(&j->ref);
  if (s == nullptr || path_IsShuttingDown() != 0) {
    Finish(j, true);
    return;
  }
  uint32_t budget = LIST_STEP_BUDGET;
  Outcome o = kFound;
  switch (j->kind) {
    case JobKind::kRescan:
      o = RescanRun(*j, *s, &budget);
      break;
    case JobKind::kMove:
      if (j->phase == 0) {
        j->phase = 1;
        if (!MoveBegin(j->move, *s, j->origin, j->count, j->stop)) break;
      }
      o = MoveRun(j->move, *s, &budget);
      break;
    case JobKind::kPage:
      o = PageRun(*j, *s, &budget);
      if (o != kSuspend) SetPos(*s, j->saved);
      break;
  }
  if (o == kSuspend) {
    sys_RunWhenIdle(ResumeWhenIdle, j);
    return;
  }
  Finish(j, false);
}

Job* NewJob(JobKind kind, const ListRef* ref) {
  auto* j = static_cast<Job*>(sys_Malloc(sizeof(Job)));
  std::memset(j, 0, sizeof *j);
  j->kind = kind;
  j->ref = *ref;
  return j;
}

// ---- Search ----

bool SearchAccept(void* object) {
  const auto& s = *static_cast<const ListSlot*>(object);
  const size_t n = strnlen(s.search, LIST_SEARCH_CHARS);
  if (n == 0) return true;
  char text[LIST_SEARCH_CHARS + 1] = {};
  uint8_t len = 0, icon = 0, is_first = 0, is_last = 0;
  uint32_t value = 0;
  if (s.ops->GetItem(s.provider, text, LIST_SEARCH_CHARS, &len, &icon, &is_first, &is_last, &value) == 0)
    log_Error(UI_LOG_LIST_ITEM, HAL_HERE(), IndexOf(s), Pos(s));
  text[LIST_SEARCH_CHARS] = 0;
  if (strnlen(text, LIST_SEARCH_CHARS) < n) return false;
  for (size_t i = 0; i < n; i++) {
    const char c = text[i];
    if (s.search_mode == 1) {
      const auto up = [](char x) { return x >= 'a' && x <= 'z' ? static_cast<char>(x - 32) : x; };
      if (up(c) != up(s.search[i])) return false;
    } else if (ui_ListKeyOfChar(c) != s.search[i]) {
      return false;
    }
  }
  return true;
}

constexpr ListFilterOps kSearchFilter = {SearchAccept, nullptr};

// ---- Change notice ----

struct Notice {
  ListRef ref;
};

void SendNotice(void* user) {
  auto* n = static_cast<Notice*>(user);
  if (!ui_ListSlotExists(&n->ref)) {  // closed while it settled: nobody to tell
    sys_Free(n);
    return;
  }
  auto* m = static_cast<uint8_t*>(sys_Malloc(LIST_CHANGED_BYTES));
  sys_AddressedPut(m, LIST_CHANGED_BYTES, MSG_ID_LIST_CHANGED, LIST_NOTICE_KIND,
                   {n->ref.node, n->ref.port, sys_LocalNodeId(), sys_LocalPortId()});
  m[LIST_CHANGED_AT_SLOT] = n->ref.slot;
  sys_Free(n);
  sys_SendMessage(TASK_PERS, LIST_MSG_CHANGED, reinterpret_cast<TaskMessage*>(m));
}

}  // namespace

ListRef ui_ListRefDecode(const uint8_t* wire) { return {wire[0], sys_GetBe32(wire + 4), wire[8], wire[9]}; }

void ui_ListRefEncode(const ListRef& ref, uint8_t* wire) {
  std::memset(wire, 0, LIST_REF_BYTES);
  wire[0] = ref.slot;
  sys_PutBe32(wire + 4, ref.kind);
  wire[8] = ref.node;
  wire[9] = ref.port;
}

void ui_ListPageItemEncode(const ListPageItem& item, uint8_t* wire) {
  wire[0] = item.icon;
  wire[1] = item.flags;
  wire[2] = item.length;
  std::memcpy(wire + 3, item.text, LIST_ITEM_TEXT);
  sys_PutBe32(wire + 40, item.value);
  sys_PutBe32(wire + 44, item.second);
}

// ---- Slot management ----

void ui_ListSlotsInit() {
  for (ListSlot& s : g_slots) {
    s = {};
    s.in_sync = 1;
  }
}

void ui_ListSlotsTestReset() {
  for (uint8_t i = 0; i < LIST_SLOT_COUNT; i++)
    if (g_slots[i].active) ui_ListSlotDestroy(i, g_slots[i].node, g_slots[i].port);
  ui_ListSlotsInit();
}

uint32_t ui_ListSlotAllocate(uint16_t parameter, uint32_t kind, uint8_t node, uint8_t port, uint8_t* slot_out) {
  *slot_out = LIST_SLOT_GONE;
  for (uint8_t i = 0; i < LIST_SLOT_COUNT; i++) {
    ListSlot& s = g_slots[i];
    if (s.active) continue;
    const uint8_t in_sync = s.in_sync;
    s = {};
    s.node = node;
    s.port = port;
    s.kind = kind;
    s.parameter = parameter;
    s.active = 1;
    s.no_match = 1;
    s.in_sync = in_sync;
    *slot_out = i;
    return 1;
  }
  // A client that never closes its lists must not stop the radio: refused.
  log_Error(UI_LOG_LIST_FULL, HAL_HERE(), node, kind);
  return 0;
}

void ui_ListSlotBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap, void* provider,
                     const ListProviderOps* ops) {
  ListSlot& s = Checked(slot, node);
  (void)port;
  s.provider = provider;
  s.ops = ops;
  s.wrap = wrap;
}

void ui_ListSlotCheckClient(uint8_t slot, uint8_t node) {
  const ListSlot& s = SlotAt(slot);
  if (!s.active || s.node != node) SYS_FATAL(s.node, node);
}

bool ui_ListSlotHeldBy(uint8_t slot, uint8_t node) {
  return slot < LIST_SLOT_COUNT && g_slots[slot].active && g_slots[slot].node == node;
}

void ui_ListSlotRelease(uint8_t slot, uint8_t node, uint8_t port) {
  ListSlot& s = Checked(slot, node);
  (void)port;
  s.active = 0;
}

void ui_ListSlotRemoveFilters(ListSlot* s) {
  while (s->filters != nullptr) {
    ListFilterNode* f = s->filters;
    s->filters = f->next;
    if (f->ops->Release != nullptr) f->ops->Release(f->object);
    sys_Free(f);
  }
}

void ui_ListSlotDestroy(uint8_t slot, uint8_t node, uint8_t port) {
  ListSlot& s = Checked(slot, node);
  (void)port;
  ui_ListSlotRemoveFilters(&s);
  if (s.ops != nullptr && s.ops->Destroy != nullptr) s.ops->Destroy(s.provider);
  s.provider = nullptr;
  s.ops = nullptr;
  s.active = 0;
}

uint32_t ui_ListSlotKind(uint8_t slot) {
  return slot < LIST_SLOT_COUNT && g_slots[slot].active ? g_slots[slot].kind : LIST_SLOT_GONE;
}

uint16_t ui_ListSlotParameter(uint8_t slot) { return SlotAt(slot).active ? SlotAt(slot).parameter : 0xFFFF; }

bool ui_ListSlotActive(uint8_t slot) { return slot < LIST_SLOT_COUNT && g_slots[slot].active; }

ListSlot* ui_ListSlotAt(uint8_t slot) { return slot < LIST_SLOT_COUNT ? &g_slots[slot] : nullptr; }

void* ui_ListSlotProvider(uint8_t slot, uint8_t node, uint8_t port) {
  (void)port;
  return Checked(slot, node).provider;
}

ListSlot* ui_ListSlotFind(const ListRef* ref) {
  if (ref == nullptr || ref->slot >= LIST_SLOT_COUNT) return nullptr;
  ListSlot& s = g_slots[ref->slot];
  if (!s.active || s.ops == nullptr || s.node != ref->node || s.port != ref->port) return nullptr;
  return &s;
}

bool ui_ListSlotExists(const ListRef* ref) { return ui_ListSlotFind(ref) != nullptr; }

uint32_t ui_ListSlotPosition(uint8_t slot, uint8_t node, uint8_t port) {
  (void)port;
  return Pos(Checked(slot, node));
}

void ui_ListSlotSetPosition(uint8_t slot, uint8_t node, uint8_t port, uint32_t position) {
  (void)port;
  SetPos(Checked(slot, node), position);
}

uint16_t ui_ListSlotIndex(const ListRef* ref) {
  const ListSlot* s = ui_ListSlotFind(ref);
  return s == nullptr ? 1 : static_cast<uint16_t>(Pos(*s) + 1 - s->first);
}

void ui_ListSlotSetInSync(uint8_t slot, uint8_t node, uint8_t port, uint8_t in_sync) {
  (void)port;
  Checked(slot, node).in_sync = in_sync;
}

uint8_t ui_ListSlotInSync(uint8_t slot, uint8_t node, uint8_t port) {
  (void)port;
  return Checked(slot, node).in_sync;
}

// ---- Helpers of the list service ----

bool ui_ListSlotAtEnd(uint8_t slot, uint8_t node, uint8_t port) {
  (void)port;
  ListSlot& s = Checked(slot, node);
  if (s.no_match) return true;
  StepState st{};
  const uint32_t position = Pos(s);
  const bool none = Step(s, st, 1, nullptr) != kFound;
  SetPos(s, position);
  return none;
}

uint32_t ui_ListSlotCount(uint8_t slot) {
  ListSlot& s = SlotAt(slot);
  if (!s.active || s.ops == nullptr || s.no_match) return 0;
  const uint32_t position = Pos(s);
  SetPos(s, s.first);
  uint32_t count = 1;
  StepState st{};
  while (Pos(s) != s.last && Step(s, st, 1, nullptr) == kFound) count++;
  SetPos(s, position);
  return count;
}

bool ui_ListItemFlag(uint8_t slot, uint8_t* flag) {
  const ListSlot& s = SlotAt(slot);
  char text[LIST_ITEM_TEXT_MAX] = {};
  uint8_t len = 0, is_first = 0, is_last = 0;
  uint32_t value = 0;
  *flag = 0;
  if (!s.active || s.ops == nullptr) return false;
  return s.ops->GetItem(s.provider, text, LIST_ITEM_TEXT_MAX, &len, flag, &is_first, &is_last, &value) != 0;
}

void ui_ListItemText(uint8_t slot, char* text, uint32_t size) {
  const ListSlot& s = SlotAt(slot);
  if (size == 0) return;
  text[0] = 0;
  if (!s.active || s.ops == nullptr) return;
  uint8_t len = 0, icon = 0, is_first = 0, is_last = 0;
  uint32_t value = 0;
  s.ops->GetItem(s.provider, text, static_cast<uint8_t>(size > 0xFF ? 0xFF : size), &len, &icon, &is_first, &is_last,
                 &value);
  text[size - 1] = 0;
}

uint32_t ui_ListInitialPosition(uint8_t slot) {
  const ListSlot& s = SlotAt(slot);
  const ListRef ref{slot, s.kind, s.node, s.port};
  return ui_ListSlotIndex(&ref);
}

// ---- Filters and search ----

void ui_ListSlotAddFilter(const ListRef* ref, const ListFilterOps* ops, void* object) {
  ListSlot* s = ui_ListSlotFind(ref);
  if (s == nullptr) return;
  auto* f = static_cast<ListFilterNode*>(sys_Malloc(sizeof(ListFilterNode)));
  *f = {s->filters, object, ops};
  s->filters = f;
}

void ui_ListSlotAddSearch(const ListRef* ref) {
  ListSlot* s = ui_ListSlotFind(ref);
  if (s == nullptr) return;
  std::memset(s->search, 0, sizeof s->search);
  s->search_mode = 0;
  ui_ListSlotAddFilter(ref, &kSearchFilter, s);
}

void ui_ListSlotSetSearch(ListSearchRequest* r) {
  ListSlot* s = ui_ListSlotFind(&r->ref);
  if (s == nullptr) {
    if (r->done != nullptr) r->done(r->user);
    return;
  }
  const size_t stored = strnlen(s->search, LIST_SEARCH_CHARS);
  if (r->length == 0) {
    if (stored == 0) {
      if (r->done != nullptr) r->done(r->user);
      return;
    }
    std::memset(s->search, 0, sizeof s->search);
    ui_ListSlotRescan(&r->ref, 1, 0, r->done, r->user);
    return;
  }
  const size_t n = r->length < LIST_SEARCH_CHARS - 1 ? r->length : LIST_SEARCH_CHARS - 1;
  const size_t given = strnlen(r->text, n);
  if (given == stored && std::memcmp(s->search, r->text, given) == 0 && r->mode == s->search_mode) {
    if (r->done != nullptr) r->done(r->user);
    return;
  }
  const uint8_t narrow =
      stored != 0 && stored < given && std::memcmp(s->search, r->text, stored) == 0 && r->mode == s->search_mode;
  std::memset(s->search, 0, sizeof s->search);
  std::memcpy(s->search, r->text, given);
  s->search_mode = r->mode;
  ui_ListSlotRescan(&r->ref, 1, narrow, r->done, r->user);
}

void ui_ListSlotRescan(const ListRef* ref, uint8_t keep_current_or_first, uint8_t narrow, ListDone done, void* user) {
  Job* j = NewJob(JobKind::kRescan, ref);
  j->keep = keep_current_or_first;
  j->narrow = narrow;
  j->done = done;
  j->user = user;
  PostJob(j);
}

void ui_ListSlotRescanAll(const ListRef* ref, ListDone done, void* user) { ui_ListSlotRescan(ref, 0, 0, done, user); }

// ---- Moves and pages ----

int16_t ui_ListSlotMove(uint8_t slot, uint8_t node, uint8_t port, uint8_t origin, int16_t count, uint8_t stop_at_start) {
  (void)port;
  ListSlot& s = Checked(slot, node);
  MoveState m;
  if (!MoveBegin(m, s, origin, count, stop_at_start)) return 0;
  MoveRun(m, s, nullptr);
  return m.steps;
}

void ui_ListSlotMoveAsync(const ListRef* ref, uint8_t origin, int16_t count, uint8_t stop_at_start,
                          ListMoveDone done, void* user) {
  Job* j = NewJob(JobKind::kMove, ref);
  j->move_done = done;
  j->user = user;
  j->origin = origin;
  j->count = count;
  j->stop = stop_at_start;
  PostJob(j);
}

void ui_ListSlotFillPage(ListPageRequest* request) {
  Job* j = NewJob(JobKind::kPage, &request->ref);
  j->page = request;
  PostJob(j);
}

// ---- Change notification ----

void ui_ListSlotsSetAttach(ListAttachFn attach) { g_attach = attach; }

ListEventNoticeFn ui_ListSlotsEventNoticeOwn() { return EventNoticeOwn; }
ListEventNoticeFn ui_ListSlotsEventNoticeTestSet(ListEventNoticeFn fn) {
  return sys_HookSet(g_event_notice, fn, EventNoticeOwn);
}

namespace {
// The slot's data changed: out of sync until its filters are attached again
// and the rescan has settled, then the change notice goes to its client.
void SlotChanged(uint8_t i) {
  ListSlot& s = g_slots[i];
  s.in_sync = 0;
  ui_ListSlotRemoveFilters(&s);
  auto* n = static_cast<Notice*>(sys_Malloc(sizeof(Notice)));
  n->ref = {i, s.kind, s.node, s.port};
  if (g_attach != nullptr) {
    g_attach(&n->ref, SendNotice, n);
  } else {
    ui_ListSlotRescanAll(&n->ref, SendNotice, n);
  }
}
}  // namespace

void ui_ListSlotsOnEvent(TaskMessage* event) {
  g_event_notice(event);
  for (uint8_t i = 0; i < LIST_SLOT_COUNT; i++) {
    ListSlot& s = g_slots[i];
    if (!s.active || s.ops == nullptr) continue;
    if (s.ops->HandleEvent == nullptr || s.ops->HandleEvent(event, &s.provider) != 0) {
      s.in_sync = 1;
      continue;
    }
    SlotChanged(i);
  }
}

void ui_ListSlotsKindChanged(uint32_t kind) {
  for (uint8_t i = 0; i < LIST_SLOT_COUNT; i++) {
    const ListSlot& s = g_slots[i];
    if (s.active && s.ops != nullptr && s.kind == kind) SlotChanged(i);
  }
}
