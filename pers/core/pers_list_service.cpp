#include "pers/core/pers_list_service.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "ui/ui_list_slots.h"
#include "ui/ui_list_state.h"

namespace {

constexpr uint32_t kOpenBytes = 26;
constexpr uint32_t kItemsBytes = UI_LIST_JOB_REQUEST_BYTES;
constexpr uint32_t kCloseBytes = 13;
constexpr uint32_t kSelectBytes = 20;
constexpr uint32_t kUpdateBytes = 20;

constexpr auto B = pers_MsgU8;
constexpr auto H = pers_MsgU16;
constexpr auto W = pers_MsgU32;

template <size_t N>
constexpr bool In(uint32_t kind, const uint8_t (&kinds)[N]) {
  for (uint8_t k : kinds)
    if (k == kind) return true;
  return false;
}

// The roads of open, select and update by list kind.
constexpr uint8_t kDirectKinds[] = {31, 33, 39, 41, 42, 60, 61};
constexpr uint8_t kLockedKinds[] = {1, 44};
constexpr uint8_t kBoundKinds[] = {0,  1,  2,  3,  4,  6,  12, 13, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                   30, 32, 34, 35, 36, 37, 38, 40, 44, 48, 53, 54, 56, 58, 59};
constexpr uint8_t kSlotArgumentKinds[] = {3, 4, 6, 13, 30, 32, 59};
constexpr uint8_t kOwnSelectKinds[] = {31, 33, 41, 58};
constexpr uint8_t kPositionedSelectKinds[] = {1, 2, 26, 30, 32, 34, 35, 36, 37, 38, 39, 44, 56};
constexpr uint8_t kReplyingSelectKinds[] = {1, 2, 44};
constexpr uint8_t kOwnUpdateKinds[] = {17, 18, 19, 20, 21, 22, 23, 24, 27, 28, 31, 42};
static_assert(sizeof kDirectKinds == 7 && sizeof kBoundKinds == 35 && sizeof kPositionedSelectKinds == 13);
static_assert(!In(43, kDirectKinds) && !In(43, kBoundKinds), "kind 43 is refused");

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
  if (slot >= UI_LIST_SLOTS) {
    log_Error(PERS_LOG_LIST_SLOT_RANGE, HAL_HERE(), m->id, slot);
    return false;
  }
  if (!ui_ListSlotHeldBy(slot, B(m, 8))) {
    log_Error(PERS_LOG_LIST_NOT_HELD, HAL_HERE(), m->id, uint32_t{slot} << 8 | B(m, 8));
    return false;
  }
  return true;
}

// A list provider event: the request's head with the event id, then the
// request's bytes 8 and 9.
void ProviderEvent(const TaskMessage* m, uint16_t id) {
  alignas(8) uint8_t e[12] = {};
  *reinterpret_cast<TaskMessage*>(e) = {sizeof e, id, m->kind};
  e[8] = B(m, 8);
  e[9] = B(m, 9);
  ui_ListProviderEvent(reinterpret_cast<TaskMessage*>(e));
}

// ---- Open ----

struct OpenJob {
  UiListItemJob job;
  uint16_t value;
};

void OpenDone(UiListItemJob* job) {
  auto* open = reinterpret_cast<OpenJob*>(job);
  // A slot closed (or passed on) while its filter was applied gets no reply.
  if (ui_ListSlotActive(job->slot) && ui_ListSlotHeldBy(job->slot, job->node) &&
      ui_ListSlotKind(job->slot) == job->kind) {
    const uint32_t position = job->kind == 32 ? ui_ListInitialPosition(open->value) : 0;
    list_PostOpenReply(job->node, job->port, 1, job->slot, job->kind, position, ui_ListSlotCount(job->slot));
  }
  sys_Free(open);
}

void CompleteProviders(uint8_t slot, uint32_t kind) { ui_ListClassComplete(slot, kind); }

void CompleteOpen(uint8_t slot, uint32_t kind, uint8_t node, uint8_t port, uint16_t value) {
  CompleteProviders(slot, kind);
  auto* open = static_cast<OpenJob*>(sys_Malloc(sizeof(OpenJob)));
  std::memset(open, 0, sizeof *open);
  open->job = {slot, kind, node, port, {}};
  open->value = value;
  ui_ListSlotApplyFilter(&open->job, OpenDone);  // an empty filter
}

// ---- Fetch ----

struct FetchJob {
  UiListFetch fetch;
  uint8_t items[LIST_ITEMS_MAX * UI_LIST_ITEM_BYTES];
};
static_assert(sizeof FetchJob::items == 240);

void PostItems(const UiListItemJob& job, uint16_t seek_result, const uint8_t* items, uint32_t count) {
  Reply r(LIST_MSG_ITEMS_REPLY, 272, job.node, job.port);
  const uint8_t* q = job.request;
  r.b[12] = job.slot;
  r.b[13] = q[31];
  std::memcpy(r.b + 16, q + 16, 6);  // start and seek parameter
  sys_PutBe16(r.b + 22, seek_result);
  std::memcpy(r.b + 24, q + 24, 4);
  r.b[28] = q[30];
  if (count > LIST_ITEMS_MAX) {
    log_Error(PERS_LOG_LIST_EXCESS, HAL_HERE(), count, LIST_ITEMS_MAX);
    count = LIST_ITEMS_MAX;
  }
  sys_PutBe16(r.b + 30, static_cast<uint16_t>(count));
  if (count > 0) std::memcpy(r.b + 32, items, count * UI_LIST_ITEM_BYTES);
  r.Send();
}

void FetchDone(UiListFetch* fetch) {
  PostItems(fetch->job, fetch->seek_result, reinterpret_cast<FetchJob*>(fetch)->items, fetch->fetched);
  sys_Free(fetch);
}

void SeekDone(void* context, uint16_t result) {
  auto* f = static_cast<FetchJob*>(context);
  f->fetch.seek_result = result;
  if (f->fetch.wanted != 0 && ui_ListSlotActive(f->fetch.job.slot)) {
    ui_ListSlotFetch(&f->fetch);
    return;
  }
  FetchDone(&f->fetch);
}

void FilterDone(UiListItemJob* job) {
  const uint8_t* q = job->request;
  ui_ListSlotSeek(job->slot, sys_GetBe32(q + 16), sys_GetBe16(q + 20), sys_GetBe32(q + 24), SeekDone, job);
}

// ---- Select and update ----

// Moves the slot to the request's item; true when it was reached.
bool MoveToItem(const TaskMessage* m, uint8_t slot) {
  return ui_ListSlotMove(slot, B(m, 8), B(m, 9), 1, H(m, 14), false);
}

void Result(const TaskMessage* m, uint8_t slot, uint32_t value, uint32_t more) {
  list_PostResult(B(m, 8), B(m, 9), slot, static_cast<uint8_t>(value), ui_ListSlotKind(slot), more);
}

void GenericSelect(const TaskMessage* m, uint8_t slot) {
  const uint32_t position = ui_ListSlotPosition(slot, B(m, 8));
  if (!MoveToItem(m, slot)) {
    Result(m, slot, 0, 1);
    return;
  }
  const uint32_t value = ui_ListSelectGeneric(ui_ListSlotProvider(slot), B(m, 8), B(m, 9));
  const uint32_t more = ui_ListSlotAtEnd(slot, B(m, 8), B(m, 9)) ? 0 : 1;
  ui_ListSlotSetPosition(slot, B(m, 8), position);
  Result(m, slot, value, more);
  ProviderEvent(m, LIST_EVENT_GENERIC_SELECTED);
}

void PositionNotice(const TaskMessage* m, uint8_t slot) {
  const uint32_t position = ui_ListSlotPosition(slot, B(m, 8));
  uint8_t flag = 0;
  if (MoveToItem(m, slot))
    ui_ListItemFlag(ui_ListSlotProvider(slot), &flag);
  else
    log_Error(PERS_LOG_LIST_MISS, HAL_HERE(), ui_ListSlotKind(slot), H(m, 14));
  ui_ListSlotSetPosition(slot, B(m, 8), position);
  Reply r(LIST_MSG_ITEM_FLAG, 16, B(m, 8), B(m, 9));
  r.b[12] = slot;
  r.b[13] = flag;
  r.Send();
}

}  // namespace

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
  uint8_t slot = 0;
  if (!ui_ListSlotAllocate(value, kind, node, port, &slot)) {
    list_PostOpenReply(node, port, 0, LIST_SLOT_NONE, kind, 0, 0);
    return;
  }
  bool opened = false;
  if (In(kind, kDirectKinds)) {
    opened = ui_ListKindOpenDirect(slot, m);
  } else if (In(kind, kLockedKinds) && call_SelectionLocked()) {
    opened = false;
  } else if (In(kind, kBoundKinds)) {
    uint32_t argument = W(m, 20);
    if (In(kind, kSlotArgumentKinds)) argument = slot;
    if (kind == 27 && ui_CursorEntryGet() != 0xFFFF) argument = ui_CursorEntryGet();
    const UiListSource source = ui_ListKindOpen(kind, argument);
    ui_ListSlotBind(slot, node, port, kind == 48 ? 0 : B(m, 16), source.provider, source.ops);
    opened = true;
  }
  if (!opened) {
    ui_ListSlotRelease(slot, node);
    list_PostOpenReply(node, port, 0, LIST_SLOT_NONE, kind, 0, 0);
    return;
  }
  CompleteOpen(slot, kind, node, port, value);
}

void list_ItemsRequest(TaskMessage* m) {
  if (!LongEnough(m, kItemsBytes)) return;
  auto* f = static_cast<FetchJob*>(sys_Malloc(sizeof(FetchJob)));
  std::memset(f, 0, sizeof *f);
  const uint8_t slot = B(m, 12);
  f->fetch.job = {slot, 0, B(m, 8), B(m, 9), {}};
  std::memcpy(f->fetch.job.request, m, kItemsBytes);
  if (!SlotOfRequester(m, slot)) {
    PostItems(f->fetch.job, 0, nullptr, 0);
    sys_Free(f);
    return;
  }
  f->fetch.job.kind = ui_ListSlotKind(slot);
  ui_ListSlotSetOption(slot, B(m, 8), B(m, 9), B(m, 30) == 0 ? 1 : 0);
  // At most a reply's worth of items is fetched; more wanted is logged.
  const uint16_t wanted = H(m, 28);
  if (wanted > LIST_ITEMS_MAX) log_Error(PERS_LOG_LIST_EXCESS, HAL_HERE(), wanted, LIST_ITEMS_MAX);
  f->fetch.wanted = wanted < LIST_ITEMS_MAX ? wanted : LIST_ITEMS_MAX;
  f->fetch.items = f->items;
  f->fetch.done = FetchDone;
  ui_ListSlotApplyFilter(&f->fetch.job, FilterDone);
}

void list_CloseRequest(TaskMessage* m) {
  if (!LongEnough(m, kCloseBytes)) return;
  const uint8_t slot = B(m, 12);
  if (slot >= UI_LIST_SLOTS) {
    log_Error(PERS_LOG_LIST_SLOT_RANGE, HAL_HERE(), m->id, slot);
    return;
  }
  ui_ListSlotClose(slot, B(m, 10), B(m, 11));
}

void list_SelectRequest(TaskMessage* m) {
  if (!LongEnough(m, kSelectBytes)) return;
  const uint8_t slot = B(m, 12);
  if (!SlotOfRequester(m, slot)) {
    list_PostResult(B(m, 8), B(m, 9), slot, 0, 0, 1);
    return;
  }
  const uint32_t kind = ui_ListSlotKind(slot);
  if (In(kind, kOwnSelectKinds)) {
    ui_ListKindSelect(slot, m);
    return;
  }
  if (In(kind, kPositionedSelectKinds)) {
    const uint32_t position = ui_ListSlotPosition(slot, B(m, 8));
    if (MoveToItem(m, slot)) {
      const uint32_t value = ui_ListKindSelect(slot, m);
      const uint32_t more = ui_ListSlotAtEnd(slot, B(m, 8), B(m, 9)) ? 0 : 1;
      ui_ListSlotSetPosition(slot, B(m, 8), position);
      if (In(kind, kReplyingSelectKinds)) Result(m, slot, value, more);
      if (kind == 26) ProviderEvent(m, LIST_EVENT_SELECTED);
      return;
    }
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
  const uint8_t slot = B(m, 12);
  if (!SlotOfRequester(m, slot)) return;
  const uint8_t node = B(m, 8), port = B(m, 9);
  const uint32_t kind = ui_ListSlotKind(slot);
  if (kind == 12 || kind == 13) {
    PositionNotice(m, slot);
  } else if (kind == 16) {
    const uint32_t position = ui_ListSlotPosition(slot, node);
    if (MoveToItem(m, slot)) {
      char text[UI_LIST_TEXT_BYTES] = {};
      ui_ListItemText(ui_ListSlotProvider(slot), text, sizeof text);
      const uint32_t word = W(m, 16);
      pers_PostListReply1C47(word == 5 || word == 6 ? word : 2, slot, text, 4, node, port, nullptr, 0xFFFE, 0);
    }
    ui_ListSlotSetPosition(slot, node, position);
  } else if (kind == 6) {
    ui_ListUpdateGeneric(ui_ListSlotProvider(slot), slot, W(m, 16), node, port);
  } else if (In(kind, kOwnUpdateKinds)) {
    ui_ListKindUpdate(slot, m);
  } else if (kind == 60) {
    msglist_Update60(H(m, 18));
  } else if (kind == 61) {
    msglist_Update61(H(m, 18));
  } else {
    log_Error(PERS_LOG_LIST_UNEXPECTED, HAL_HERE(), m->id, kind);
    ui_ListUpdateGeneric(ui_ListSlotProvider(slot), slot, W(m, 16), node, port);
  }
}
