#include "pers/core/pers_list_service.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "device_api/resources/launcher_selection.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "ui/lists/list_kinds.h"
#include "ui/lists/list_slots.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint32_t kOpenBytes = 26;
constexpr uint32_t kItemsBytes = 52;
constexpr uint32_t kCloseBytes = LIST_CLOSE_NEEDS;
constexpr uint32_t kSelectBytes = 20;
constexpr uint32_t kUpdateBytes = LIST_UPDATE_BYTES;
constexpr uint32_t kItemTextBytes = 161;  // an item's text as read for the 0x1C47 reply

constexpr auto B = pers_MsgU8;
constexpr auto H = pers_MsgU16;
constexpr auto W = pers_MsgU32;

template <size_t N>
constexpr bool In(uint32_t kind, const uint8_t (&kinds)[N]) {
  for (uint8_t k : kinds)
    if (k == kind) return true;
  return false;
}

// The roads of open, select and update by list kind (the kinds themselves
// and which of them are refused are the kind table's).
constexpr uint8_t kOwnOpenKinds[] = {31, 33, 39, 41, 42, 60, 61};
constexpr uint8_t kSlotArgumentKinds[] = {3, 4, 6, 13, 30, 32, 59};
constexpr uint8_t kOwnSelectKinds[] = {41};
constexpr uint8_t kPositionedSelectKinds[] = {1, 2, 26, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 44, 56};
constexpr uint8_t kReplyingSelectKinds[] = {1, 2, 44};
constexpr uint8_t kOwnUpdateKinds[] = {17, 18, 19, 20, 21, 22, 23, 24, 27, 28, 31, 42};
static_assert(sizeof kPositionedSelectKinds == 15);

// A heap reply of kind 126 to the PERS task, addressed to the requester.
struct Reply {
  uint8_t* b;
  Reply(uint16_t id, uint16_t size, uint8_t node, uint8_t port) : b(pers_ReplyAlloc(id, size, node, port)) {}
  void Send() { pers_ReplySend(b); }
};

bool LongEnough(const TaskMessage* m, uint32_t bytes) {
  if (m->size >= bytes) return true;
  log_Error(PERS_LOG_LIST_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

// The slot byte names a slot the requesting node holds.
bool SlotOfRequester(const TaskMessage* m, uint8_t slot) {
  if (slot >= LIST_SLOT_COUNT) {
    log_Error(PERS_LOG_LIST_SLOT_RANGE, HAL_HERE(), m->id, slot);
    return false;
  }
  if (!ui_ListSlotHeldBy(slot, B(m, 8))) {
    log_Error(PERS_LOG_LIST_NOT_HELD, HAL_HERE(), m->id, uint32_t{slot} << 8 | B(m, 8));
    return false;
  }
  return true;
}

// The reference a request names: its slot, held by its requester.
ListRef RefOf(const TaskMessage* m, uint8_t slot) { return {slot, ui_ListSlotKind(slot), B(m, 8), B(m, 9)}; }

// A list provider event: the request's head with the event id, then the
// request's bytes 8 and 9.
void ProviderEvent(const TaskMessage* m, uint16_t id) {
  alignas(8) uint8_t e[12] = {};
  *reinterpret_cast<TaskMessage*>(e) = {sizeof e, id, m->kind};
  e[8] = B(m, 8);
  e[9] = B(m, 9);
  ui_ListSlotsOnEvent(reinterpret_cast<TaskMessage*>(e));
}

// ---- Open ----

struct OpenJob {
  ListRef ref;
};

void OpenDone(void* user) {
  auto* open = static_cast<OpenJob*>(user);
  const ListRef& r = open->ref;
  // A slot closed (or passed on) while it was scanned gets no reply.
  if (ui_ListSlotExists(&r) && ui_ListSlotKind(r.slot) == r.kind) {
    const uint32_t position = r.kind == 32 ? ui_ListInitialPosition(r.slot) : 0;
    list_PostOpenReply(r.node, r.port, 1, r.slot, r.kind, position, ui_ListSlotCount(r.slot));
  }
  sys_Free(open);
}

// ---- Fetch ----

struct FetchJob {
  ListRef ref;
  uint8_t request[kItemsBytes];
  ListSearchRequest search;
  ListPageRequest page;
  ListPageItem items[LIST_ITEMS_MAX];
  uint16_t wanted;
  int16_t steps;
};

void PostItems(const ListRef& ref, const uint8_t* q, int16_t steps, const ListPageItem* items, uint32_t count) {
  Reply r(LIST_MSG_ITEMS_REPLY, 272, ref.node, ref.port);
  r.b[12] = ref.slot;
  r.b[13] = q[31];
  std::memcpy(r.b + 16, q + 16, 6);  // start and seek parameter
  sys_PutBe16(r.b + 22, static_cast<uint16_t>(steps));
  std::memcpy(r.b + 24, q + 24, 4);
  r.b[28] = q[30];
  if (count > LIST_ITEMS_MAX) {
    log_Error(PERS_LOG_LIST_EXCESS, HAL_HERE(), count, LIST_ITEMS_MAX);
    count = LIST_ITEMS_MAX;
  }
  sys_PutBe16(r.b + 30, static_cast<uint16_t>(count));
  for (uint32_t i = 0; i < count; i++) ui_ListPageItemEncode(items[i], r.b + 32 + i * sizeof(ListPageItem));
  r.Send();
}

void PageDone(ListPageRequest* page, uint16_t filled) {
  auto* f = static_cast<FetchJob*>(page->user);
  PostItems(f->ref, f->request, f->steps, f->items, filled);
  sys_Free(f);
}

void MoveDone(void* user, int16_t steps) {
  auto* f = static_cast<FetchJob*>(user);
  f->steps = steps;
  if (f->wanted != 0 && ui_ListSlotExists(&f->ref)) {
    f->page = {f->ref, static_cast<int16_t>(f->wanted), 0, f->items, PageDone, f};
    ui_ListSlotFillPage(&f->page);
    return;
  }
  PostItems(f->ref, f->request, steps, f->items, 0);
  sys_Free(f);
}

// The search settled: the move from the origin (word 16) by the count (s16
// at 20).
void SearchDone(void* user) {
  auto* f = static_cast<FetchJob*>(user);
  const uint32_t origin = sys_GetBe32(f->request + 16);
  ui_ListSlotMoveAsync(&f->ref, static_cast<uint8_t>(origin > 0xFF ? 0xFF : origin),
                       static_cast<int16_t>(sys_GetBe16(f->request + 20)), 0, MoveDone, f);
}

// ---- Select and update ----

// Moves the slot to the request's item; true when it was reached.
bool MoveToItem(const TaskMessage* m, uint8_t slot) {
  const uint16_t index = H(m, 14);
  const int16_t count = static_cast<int16_t>(index > 0x7FFF ? 0x7FFF : index);
  return ui_ListSlotMove(slot, B(m, 8), B(m, 9), 1, count, 0) == static_cast<int16_t>(index);
}

void Result(const TaskMessage* m, uint8_t slot, uint32_t value, uint32_t more) {
  list_PostResult(B(m, 8), B(m, 9), slot, static_cast<uint8_t>(value), ui_ListSlotKind(slot), more);
}

uint32_t Activate(const TaskMessage* m, uint8_t slot) { return ui_ListKindActivate(slot, B(m, 8), B(m, 9)); }

void GenericSelect(const TaskMessage* m, uint8_t slot) {
  const uint32_t position = ui_ListSlotPosition(slot, B(m, 8), B(m, 9));
  if (!MoveToItem(m, slot)) {
    ui_ListSlotSetPosition(slot, B(m, 8), B(m, 9), position);
    Result(m, slot, 0, 1);
    return;
  }
  const uint32_t value = Activate(m, slot);
  const uint32_t more = ui_ListSlotAtEnd(slot, B(m, 8), B(m, 9)) ? 0 : 1;
  ui_ListSlotSetPosition(slot, B(m, 8), B(m, 9), position);
  Result(m, slot, value, more);
  ProviderEvent(m, LIST_EVENT_GENERIC_SELECTED);
}

void PositionNotice(const TaskMessage* m, uint8_t slot) {
  const uint32_t position = ui_ListSlotPosition(slot, B(m, 8), B(m, 9));
  uint8_t flag = 0;
  if (MoveToItem(m, slot))
    ui_ListItemFlag(slot, &flag);
  else
    log_Error(PERS_LOG_LIST_MISS, HAL_HERE(), ui_ListSlotKind(slot), H(m, 14));
  ui_ListSlotSetPosition(slot, B(m, 8), B(m, 9), position);
  Reply r(LIST_MSG_ITEM_FLAG, 16, B(m, 8), B(m, 9));
  r.b[12] = slot;
  r.b[13] = flag;
  r.Send();
}

}  // namespace

void pers_ListAttachFilters(const ListRef* ref, ListDone done, void* user) {
  ui_ListKindAttachFilters(ref);
  ui_ListSlotRescanAll(ref, done, user);
}

void list_ServiceInit() {
  ui_ListSlotsInit();
  ui_ChanViewReset();
  ui_ListSlotsSetAttach(pers_ListAttachFilters);
}

void list_PostOpenReply(uint8_t node, uint8_t port, uint8_t ok, uint8_t slot, uint32_t kind, uint32_t position,
                        uint32_t count) {
  Reply r(LIST_MSG_OPEN_REPLY, 28, node, port);
  r.b[12] = ok;
  r.b[13] = slot;
  sys_PutBe32(r.b + 16, kind);
  sys_PutBe32(r.b + 20, position);
  sys_PutBe32(r.b + 24, count);
  r.Send();
}

void list_PostResult(uint8_t node, uint8_t port, uint8_t slot, uint8_t value, uint32_t kind, uint32_t more) {
  Reply r(LIST_MSG_RESULT, 28, node, port);
  r.b[12] = slot;
  r.b[13] = more == 0 ? 1 : 0;
  r.b[14] = value;
  sys_PutBe32(r.b + 16, kind);
  sys_PutBe32(r.b + 24, more);
  r.Send();
}

void list_OpenRequest(TaskMessage* m) {
  if (!LongEnough(m, kOpenBytes)) return;
  const uint8_t node = B(m, 8), port = B(m, 9);
  const uint32_t kind = W(m, 12);
  const uint16_t value = H(m, 24);
  uint8_t slot = LIST_SLOT_NONE;
  if (ui_ListSlotAllocate(value, kind, node, port, &slot) == 0) {
    list_PostOpenReply(node, port, 0, LIST_SLOT_NONE, kind, 0, 0);
    return;
  }
  uint32_t argument = W(m, 20);
  if (In(kind, kSlotArgumentKinds)) argument = slot;
  if (kind == 27 && ui_ChanViewListStart() != 0xFFFF) argument = ui_ChanViewListStart();
  const ListKindOpen open = {slot, value, argument, kind == 48 ? uint8_t{0} : B(m, 16), node, port};
  const bool opened = In(kind, kOwnOpenKinds) ? ui_ListKindOpenDirect(slot, m) : ui_ListKindOpen(open, kind);
  if (!opened) {
    ui_ListSlotRelease(slot, node, port);
    list_PostOpenReply(node, port, 0, LIST_SLOT_NONE, kind, 0, 0);
    return;
  }
  auto* job = static_cast<OpenJob*>(sys_Malloc(sizeof(OpenJob)));
  job->ref = {slot, kind, node, port};
  pers_ListAttachFilters(&job->ref, OpenDone, job);
}

void list_ItemsRequest(TaskMessage* m) {
  if (!LongEnough(m, kItemsBytes)) return;
  auto* f = static_cast<FetchJob*>(sys_Malloc(sizeof(FetchJob)));
  std::memset(f, 0, sizeof *f);
  const uint8_t slot = B(m, 12);
  std::memcpy(f->request, m, kItemsBytes);
  if (!SlotOfRequester(m, slot)) {
    f->ref = {slot, 0, B(m, 8), B(m, 9)};
    PostItems(f->ref, f->request, 0, nullptr, 0);
    sys_Free(f);
    return;
  }
  f->ref = RefOf(m, slot);
  if (ui_ListSlotExists(&f->ref)) ui_ListSlotSetInSync(slot, B(m, 8), B(m, 9), B(m, 30) == 0 ? 1 : 0);
  // At most a reply's worth of items is fetched; more wanted is logged.
  const uint16_t wanted = H(m, 28);
  if (wanted > LIST_ITEMS_MAX) log_Error(PERS_LOG_LIST_EXCESS, HAL_HERE(), wanted, LIST_ITEMS_MAX);
  f->wanted = wanted < LIST_ITEMS_MAX ? wanted : LIST_ITEMS_MAX;
  ListSearchRequest& q = f->search;
  q.ref = f->ref;
  q.length = B(m, 32);
  std::memcpy(q.text, f->request + 33, sizeof q.text);
  q.mode = B(m, 48);
  q.done = SearchDone;
  q.user = f;
  ui_ListSlotSetSearch(&q);
}

void list_CloseRequest(TaskMessage* m) {
  if (!LongEnough(m, kCloseBytes)) return;
  const uint8_t slot = B(m, LIST_CLOSE_AT_SLOT);
  // Only the requester's own slot closes; another client's stays (logged).
  if (!SlotOfRequester(m, slot)) return;
  const ListRef ref = RefOf(m, slot);
  if (!ui_ListSlotExists(&ref)) {
    log_Error(PERS_LOG_LIST_NOT_HELD, HAL_HERE(), m->id, uint32_t{slot} << 8 | B(m, 8));
    return;
  }
  ui_ListSlotDestroy(slot, B(m, 8), B(m, 9));
}

void list_SelectRequest(TaskMessage* m) {
  if (!LongEnough(m, kSelectBytes)) return;
  const uint8_t slot = B(m, 12);
  if (!SlotOfRequester(m, slot)) {
    list_PostResult(B(m, 8), B(m, 9), slot, 0, 0, 1);
    return;
  }
  const uint32_t kind = ui_ListSlotKind(slot);
  // A launcher pick goes with the request itself (its step); the launchers answer.
  if (kind == LIST_KIND_LAUNCHERS) {
    api_LauncherSelect(m);
    return;
  }
  if (In(kind, kOwnSelectKinds)) {
    Activate(m, slot);
    return;
  }
  if (In(kind, kPositionedSelectKinds)) {
    const uint32_t position = ui_ListSlotPosition(slot, B(m, 8), B(m, 9));
    if (MoveToItem(m, slot)) {
      const uint32_t value = Activate(m, slot);
      const uint32_t more = ui_ListSlotAtEnd(slot, B(m, 8), B(m, 9)) ? 0 : 1;
      ui_ListSlotSetPosition(slot, B(m, 8), B(m, 9), position);
      if (In(kind, kReplyingSelectKinds)) Result(m, slot, value, more);
      if (kind == 26) ProviderEvent(m, LIST_EVENT_SELECTED);
      return;
    }
    ui_ListSlotSetPosition(slot, B(m, 8), B(m, 9), position);
    if (In(kind, kReplyingSelectKinds)) {
      Result(m, slot, 0, 1);
      return;
    }
    log_Error(PERS_LOG_LIST_MISS, HAL_HERE(), kind, H(m, 14));
  } else if (kind != 0) {
    log_Error(PERS_LOG_LIST_UNEXPECTED, HAL_HERE(), m->id, kind);
  }
  GenericSelect(m, slot);
}

void list_UpdateRequest(TaskMessage* m) {
  if (!LongEnough(m, kUpdateBytes)) return;
  const uint8_t slot = B(m, LIST_UPDATE_AT_SLOT);
  if (!SlotOfRequester(m, slot)) return;
  const uint8_t node = B(m, 8), port = B(m, 9);
  const uint32_t kind = ui_ListSlotKind(slot);
  if (kind == 12 || kind == 13) {
    PositionNotice(m, slot);
  } else if (kind == 16) {
    const uint32_t position = ui_ListSlotPosition(slot, node, port);
    if (MoveToItem(m, slot)) {
      char text[kItemTextBytes] = {};
      ui_ListItemText(slot, text, sizeof text);
      const uint32_t word = W(m, LIST_UPDATE_AT_VALUE);
      pers_PostListReply1C47(word == 5 || word == 6 ? word : 2, slot, text, 4, node, port, nullptr, 0xFFFE, 0);
    }
    ui_ListSlotSetPosition(slot, node, port, position);
  } else if (kind == 6) {
    ui_ListKindInform(slot, node, port);
  } else if (In(kind, kOwnUpdateKinds)) {
    ui_ListKindUpdate(slot, m);
  } else if (kind == 60) {
    msglist_Update60(H(m, LIST_UPDATE_AT_VALUE_LOW));
  } else if (kind == 61) {
    msglist_Update61(H(m, LIST_UPDATE_AT_VALUE_LOW));
  } else {
    log_Error(PERS_LOG_LIST_UNEXPECTED, HAL_HERE(), m->id, kind);
    ui_ListKindActivate(slot, node, port);
  }
}
