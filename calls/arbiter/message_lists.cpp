#include "calls/arbiter/message_lists.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "drivers/rtc.h"
#include "pers/pers_post.h"
#include "pers/status/clock_messages.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "trunking/cfg_override_flag.h"
#include "trunking/trk_pers_services.h"
#include "ui/lists/list_slots.h"

namespace {

constexpr uint8_t kViewPort = 2;
constexpr uint32_t kIdRange = 0x10000;

StoredMessage g_b[MSGLIST_B_CAPACITY];
uint16_t g_bIds[MSGLIST_B_CAPACITY];
StoredMessage g_a[MSGLIST_A_CAPACITY];
uint16_t g_aIds[MSGLIST_A_CAPACITY];
constexpr MessageList kFreshB = {MSGLIST_B_CAPACITY, g_b, g_bIds, 0, 0, MSGLIST_B_VARIABLE, MSGLIST_EVENT_B_CHANGED};
constexpr MessageList kFreshA = {MSGLIST_A_CAPACITY, g_a, g_aIds, 0, 0, MSGLIST_A_VARIABLE, MSGLIST_EVENT_A_CHANGED};
MessageList g_listB = kFreshB;
MessageList g_listA = kFreshA;

// The persistent image of the larger list; PERS task only.
uint8_t g_image[MSGLIST_B_CAPACITY * MSGLIST_ENTRY_BYTES];

// ---- Persistent layout --------------------------------------------------------

void Encode(const StoredMessage& m, uint8_t* at) {
  std::memcpy(at, m.text, MSGLIST_TEXT_BYTES);
  sys_PutBe32(at + 164, m.time);
  sys_PutBe32(at + 168, m.party);
  sys_PutBe16(at + 172, m.channel);
  at[174] = m.flags;
  at[175] = m.spare;
}

// A stored text is ended at byte 163 whatever the variable holds.
void Decode(const uint8_t* at, StoredMessage* m) {
  std::memcpy(m->text, at, MSGLIST_TEXT_BYTES);
  m->text[MSGLIST_STORED_TEXT_MAX] = '\0';
  m->time = sys_GetBe32(at + 164);
  m->party = sys_GetBe32(at + 168);
  m->channel = sys_GetBe16(at + 172);
  m->flags = at[174];
  m->spare = at[175];
}

uint16_t ImageBytes(const MessageList* list) {
  return static_cast<uint16_t>(list->capacity * MSGLIST_ENTRY_BYTES);
}

void Save(MessageList* list) {
  std::memset(g_image, 0, sizeof g_image);
  for (uint16_t i = 0; i < list->capacity; i++) Encode(list->entries[i], g_image + i * MSGLIST_ENTRY_BYTES);
  if (nv_BeginUpdate()) {
    nv_Write(static_cast<uint16_t>(list->variable), g_image, ImageBytes(list));
    nv_EndUpdate(nullptr);
  } else {
    log_Error(CALL_LOG_MSGLIST_UNSAVED, HAL_HERE(), list->variable, list->count);
  }
  sys_SendEvent(TASK_PERS, list->changedEvent, 0);
}

// Used entries in storage order, numbered 1..n; a variable that holds no
// stored value leaves the list empty.
void Load(MessageList* list) {
  std::memset(list->entries, 0, sizeof(StoredMessage) * list->capacity);
  std::memset(list->ids, 0, sizeof(uint16_t) * list->capacity);
  list->count = 0;
  list->lastId = 0;
  std::memset(g_image, 0, sizeof g_image);
  if (!nv_Read(static_cast<uint16_t>(list->variable), g_image, ImageBytes(list))) return;
  for (uint16_t i = 0; i < list->capacity; i++) {
    StoredMessage m;
    Decode(g_image + i * MSGLIST_ENTRY_BYTES, &m);
    if (m.text[0] == '\0') continue;
    list->entries[list->count] = m;
    list->ids[list->count] = static_cast<uint16_t>(list->count + 1);
    list->count++;
  }
  list->lastId = list->count;
}

// ---- Ids ----------------------------------------------------------------------

bool InUse(const MessageList* list, uint16_t id) {
  for (uint16_t i = 0; i < list->count; i++)
    if (list->ids[i] == id) return true;
  return false;
}

uint16_t NextId(MessageList* list) {
  uint16_t id = list->lastId;
  for (uint32_t tries = 0; tries < kIdRange; tries++) {
    id = static_cast<uint16_t>(id + 1);
    if (id == 0) id = 1;
    if (!InUse(list, id)) {
      list->lastId = id;
      return id;
    }
  }
  SYS_FATAL(list->variable, list->count);
}

// ---- Entries ------------------------------------------------------------------

MessageList* ListOf(uint32_t value) {
  if (value == 0) return &g_listB;
  if (value == 1) return &g_listA;
  return nullptr;
}

void GetEntry(const MessageList* list, uint16_t index, StoredMessageView* out) {
  *out = {};
  if (index >= list->count) {
    out->channel = MSGLIST_NO_CHANNEL;
    return;
  }
  const StoredMessage& m = list->entries[index];
  std::memcpy(out->text, m.text, MSGLIST_STORED_TEXT_MAX);
  out->text[MSGLIST_STORED_TEXT_MAX] = '\0';
  out->party = m.party;
  out->flags = m.flags;
  out->channel = m.channel;
  out->time = m.time;
  out->id = list->ids[index];
}

// The block a received text travels in to the PERS task.
struct Received {
  char* text;
  uint32_t party;
  uint32_t unused;
  uint32_t time;
  uint16_t channel;
  uint8_t group;
};

void StoreOnPers(void* arg) {
  const Received r = *static_cast<const Received*>(arg);
  StoredMessage m{};
  if (r.text != nullptr) {
    // A received text above 160 characters is cut, never copied past the field.
    std::strncpy(m.text, r.text, MSGLIST_TEXT_MAX);
    m.text[MSGLIST_TEXT_MAX] = '\0';
    sys_Free(r.text);
  }
  m.time = r.time;
  m.party = r.party;
  m.channel = r.channel;
  m.flags = r.group != 0 ? MSGLIST_FLAG_GROUP : 0;
  const uint16_t id = call_MessageListAdd(&g_listB, &m);
  if (cfg_GetOverrideFlag() == 0) (void)call_PostMessageView(MSGLIST_VIEW_NEW, id);
}

// ---- View report ----------------------------------------------------------------

void PutParty(uint8_t* at, const StoredMessage& m, uint8_t alias, TrkMessageParty* party) {
  trk_FormatMessageParty(m.party, m.channel, static_cast<uint8_t>(m.flags & MSGLIST_FLAG_GROUP), alias, party);
  party->text[sizeof party->text - 1] = '\0';
  const size_t n = strnlen(party->text, MSGLIST_PARTY_TEXT_ROOM);
  at[0] = static_cast<uint8_t>(n);
  std::memcpy(at + 1, party->text, n);
}

void PutTime(uint8_t* b, uint32_t time) {
  if (time == MSGLIST_TIME_UNKNOWN) return;
  // The same date and time forms as the clock report.
  struct tm t{};
  io_RtcBreakTime(time, &t);
  PersDate date{};
  PersTime clock{};
  pers_TimeToDate(&t, &date, &clock);
  b[MESSAGE_VIEW_AT_TIME] = clock.hour;
  b[MESSAGE_VIEW_AT_TIME + 1] = clock.minute;
  b[MESSAGE_VIEW_AT_TIME + 2] = clock.second;
  b[MESSAGE_VIEW_AT_DATE] = date.day;
  b[MESSAGE_VIEW_AT_DATE + 1] = date.month;
  sys_PutBe16(b + MESSAGE_VIEW_AT_DATE + 2, date.year);
  sys_PutBe32(b + MESSAGE_VIEW_AT_DATE + 4, date.weekday);
  b[MESSAGE_VIEW_AT_TIME_KNOWN] = 1;
}

void Reply(const TaskMessage* request, uint32_t kind, uint32_t value, uint8_t done) {
  const auto* q = reinterpret_cast<const uint8_t*>(request);
  uint8_t* r = pers_ReplyAlloc(MSGLIST_MSG_REPLY, MSGLIST_REPLY_BYTES, q[10], q[11]);
  sys_PutBe32(r + MESSAGE_LIST_REPLY_AT_KIND, kind);
  sys_PutBe32(r + MESSAGE_LIST_REPLY_AT_VALUE, value);
  r[MESSAGE_LIST_REPLY_AT_DONE] = done;
  pers_ReplySend(r);
}

// ---- Providers ----------------------------------------------------------------

MessageList* ListOfKind(uint32_t kind) {
  if (kind == 60) return &g_listB;
  if (kind == 61) return &g_listA;
  SYS_FATAL(kind, 60);
}

}  // namespace

MessageList* call_MessageListB() { return &g_listB; }
MessageList* call_MessageListA() { return &g_listA; }

void msglist_Init() {
  g_listB = kFreshB;
  g_listA = kFreshA;
  Load(&g_listB);
  Load(&g_listA);
}

void call_StoreReceivedMessage(char* text, uint32_t party, uint32_t unused, uint8_t group, uint32_t time,
                               uint16_t channel) {
  auto* block = static_cast<Received*>(sys_PostCall(TASK_PERS, StoreOnPers, sizeof(Received)));
  *block = {text, party, unused, time, channel, group};
  sys_PostCommit(TASK_PERS);
}

uint16_t call_MessageListAdd(MessageList* list, const StoredMessage* message) {
  if (list->count >= list->capacity) (void)call_MessageListDelete(list, 0);
  const uint16_t id = NextId(list);
  StoredMessage& m = list->entries[list->count];
  m = *message;
  m.text[MSGLIST_TEXT_BYTES - 1] = '\0';
  list->ids[list->count] = id;
  list->count++;
  Save(list);
  return id;
}

uint8_t call_MessageListDelete(MessageList* list, uint16_t index) {
  if (index >= list->count) return 0;
  for (uint16_t i = index; i + 1 < list->count; i++) {
    list->entries[i] = list->entries[i + 1];
    list->ids[i] = list->ids[i + 1];
  }
  list->count--;
  list->entries[list->count].text[0] = '\0';
  list->ids[list->count] = 0;
  Save(list);
  return 1;
}

uint8_t call_MessageListDeleteById(MessageList* list, uint16_t id) {
  uint16_t index = MSGLIST_NO_INDEX;
  if (call_MessageListFind(list, id, &index) == 0) return 0;
  return call_MessageListDelete(list, index);
}

uint8_t call_MessageListFind(const MessageList* list, uint16_t id, uint16_t* index) {
  for (uint16_t i = 0; i < list->count; i++) {
    if (list->ids[i] == id) {
      *index = i;
      return 1;
    }
  }
  *index = MSGLIST_NO_INDEX;
  return 0;
}

void call_MessageListMark(uint16_t id, uint8_t bits) {
  uint16_t index = MSGLIST_NO_INDEX;
  if (call_MessageListFind(&g_listB, id, &index) == 0) return;
  g_listB.entries[index].flags |= bits;
  Save(&g_listB);
}

uint16_t call_MessageListUnread(uint16_t* id) {
  uint16_t n = 0;
  for (uint16_t i = 0; i < g_listB.count; i++) {
    if ((g_listB.entries[i].flags & (MSGLIST_FLAG_READ | MSGLIST_FLAG_SECOND)) != 0) continue;
    n++;
    *id = g_listB.ids[i];
  }
  return n;
}

void call_MessageListGetB(uint16_t index, StoredMessageView* out) { GetEntry(&g_listB, index, out); }
void call_MessageListGetA(uint16_t index, StoredMessageView* out) { GetEntry(&g_listA, index, out); }

uint8_t call_PostMessageView(uint32_t kind, uint16_t id) {
  const bool fromA = kind == MSGLIST_VIEW_A;
  const MessageList* list = fromA ? &g_listA : &g_listB;
  uint16_t index = MSGLIST_NO_INDEX;
  if (kind > MSGLIST_VIEW_A || call_MessageListFind(list, id, &index) == 0) return 0;
  const StoredMessage& m = list->entries[index];
  const bool fresh = kind == MSGLIST_VIEW_NEW || kind == MSGLIST_VIEW_UNREAD;

  alignas(8) static uint8_t b[MSGLIST_VIEW_BYTES];
  std::memset(b, 0, sizeof b);
  *reinterpret_cast<TaskMessage*>(b) = {MSGLIST_VIEW_BYTES, MSGLIST_MSG_VIEW, 0};
  b[MSG_ADDRESSED_AT_ADDRESS] = sys_LocalNodeId();
  b[MSG_ADDRESSED_AT_ADDRESS + 1] = kViewPort;
  b[MSG_ADDRESSED_AT_ADDRESS + 2] = sys_LocalNodeId();
  b[MSG_ADDRESSED_AT_ADDRESS + 3] = kViewPort;
  sys_PutBe32(b + MESSAGE_VIEW_AT_KIND, kind);
  sys_PutBe16(b + MESSAGE_VIEW_AT_ID, id);
  b[MESSAGE_VIEW_AT_ONE] = 1;
  if (fresh) {
    uint16_t newest = 0;
    b[MESSAGE_VIEW_AT_UNREAD] = static_cast<uint8_t>(call_MessageListUnread(&newest));
    b[MESSAGE_VIEW_AT_NEW] = 1;
  }
  const bool group = (m.flags & MSGLIST_FLAG_GROUP) != 0;
  sys_PutBe32(b + MESSAGE_VIEW_AT_GROUP, group ? 2 : 1);
  const size_t n = strnlen(m.text, MSGLIST_TEXT_MAX);
  sys_PutBe16(b + MESSAGE_VIEW_AT_TEXT_LENGTH, static_cast<uint16_t>(n));
  std::memcpy(b + MESSAGE_VIEW_AT_TEXT, m.text, n);
  TrkMessageParty party{};
  PutParty(b + (fromA ? MESSAGE_VIEW_AT_PARTY : MESSAGE_VIEW_AT_SENDER), m, fromA ? 1 : 0, &party);
  PutTime(b, m.time);
  sys_PutBe16(b + MESSAGE_VIEW_AT_CHANNEL, m.channel);
  sys_PutBe16(b + MESSAGE_VIEW_AT_NETWORK, party.networkValue);
  sys_PutBe16(b + MESSAGE_VIEW_AT_GROUP_LIST, group ? party.groupList : 0);
  pers_PostToPers(reinterpret_cast<const TaskMessage*>(b));
  return 1;
}

void msglist_OnMsg1D67(TaskMessage* request) {
  if (request->size < MSGLIST_REQUEST_BYTES) {
    log_Error(CALL_LOG_MSGLIST_SHORT, HAL_HERE(), request->size, MSGLIST_REQUEST_BYTES);
    return;
  }
  const MessageListRequest q = msg_MessageListRequestGet(request);
  const uint32_t kind = q.kind;
  const uint32_t value = q.list;
  const uint16_t id = q.id;
  MessageList* list = ListOf(value);
  switch (kind) {
    case 0:
      // A view is its own answer; a view of an id no longer in the list
      // (deleted meanwhile) gets neither a report nor a reply.
      if (list != nullptr) {
        (void)call_PostMessageView(value == 0 ? MSGLIST_VIEW_B : MSGLIST_VIEW_A, id);
        return;
      }
      break;
    case 1:
      if (list != nullptr) {
        (void)call_MessageListDeleteById(list, id);
        Reply(request, kind, value, 1);
        return;
      }
      break;
    case 3:
    case 4:
      if (value == 0) call_MessageListMark(id, kind == 3 ? MSGLIST_FLAG_READ : MSGLIST_FLAG_SECOND);
      return;
    case 5: {
      uint16_t newest = 0;
      if (call_MessageListUnread(&newest) != 0) (void)call_PostMessageView(MSGLIST_VIEW_UNREAD, newest);
      break;
    }
    default:
      break;
  }
  Reply(request, kind, value, 0);
}

// ---- Providers ----------------------------------------------------------------

MessageListProvider* call_MessageListProvider(uint32_t kind) {
  MessageList* list = ListOfKind(kind);
  auto* p = static_cast<MessageListProvider*>(sys_Malloc(sizeof(MessageListProvider)));
  *p = {list, 0, 0, 0, 0};
  call_MessageListProviderRefresh(p);
  return p;
}

uint8_t call_MessageListProviderNext(MessageListProvider* provider) {
  if (provider->count == 0 || provider->position >= provider->last) return 0;
  provider->position++;
  return 1;
}

uint8_t call_MessageListProviderPrev(MessageListProvider* provider) {
  if (provider->count == 0 || provider->position <= provider->first) return 0;
  provider->position--;
  return 1;
}

void call_MessageListProviderRefresh(MessageListProvider* provider) {
  provider->count = provider->list->count;
  provider->last = provider->count == 0 ? 0 : static_cast<uint16_t>(provider->count - 1);
  if (provider->position > provider->last) provider->position = provider->last;
}

MessageListItem call_MessageListItem(const MessageListProvider* provider, uint16_t item, char* text, uint32_t size) {
  if (size != 0) text[0] = '\0';
  const MessageList* list = provider->list;
  if (item >= list->count || size == 0) return {0, false, false};
  const uint16_t index = static_cast<uint16_t>(list->count - 1 - item);
  const StoredMessage& m = list->entries[index];
  const bool isA = list == &g_listA;

  size_t used = 0;
  if (m.party != 0) {
    TrkMessageParty party{};
    trk_FormatMessageParty(m.party, m.channel, static_cast<uint8_t>(m.flags & MSGLIST_FLAG_GROUP), 0, &party);
    const size_t n = strnlen(party.text, MSGLIST_ITEM_PARTY_MAX);
    if (n != 0 && n + 1 < size) {
      std::memcpy(text, party.text, n);
      text[n] = '\n';
      used = n + 1;
    }
  }
  size_t room = size - 1 - used;
  if (!isA && room > size / 2) room = size / 2;
  const size_t n = strnlen(m.text, room < MSGLIST_STORED_TEXT_MAX ? room : MSGLIST_STORED_TEXT_MAX);
  std::memcpy(text + used, m.text, n);
  text[used + n] = '\0';

  uint32_t flags = m.flags & MSGLIST_FLAG_GROUP;
  if (isA) {
    if (m.party == 0) {
      flags |= 8;
    } else if (m.time != 0) {
      flags |= 0x10;
    }
  } else if ((m.flags & MSGLIST_FLAG_READ) != 0) {
    flags |= 4;
  }
  return {uint32_t{list->ids[index]} | flags << 16, item == 0, item + 1u == list->count};
}

void msglist_Update60(uint16_t) {}
void msglist_Update61(uint16_t) {}

// ---- The list slots' operations over a cursor -----------------------------------

namespace {

MessageListProvider* Cur(void* p) { return static_cast<MessageListProvider*>(p); }

uint32_t ActivityEvent(TaskMessage* event, void** provider) {
  MessageListProvider* p = Cur(*provider);
  if (event == nullptr || event->id != p->list->changedEvent) return 1;
  call_MessageListProviderRefresh(p);
  return 0;
}
bool ActivityEmpty(void* p) { return Cur(p)->count == 0; }
uint32_t ActivityGetPos(void* p) { return Cur(p)->position; }
void ActivitySetPos(void* p, uint32_t position) {
  MessageListProvider* c = Cur(p);
  c->position = static_cast<uint16_t>(position > c->last ? c->last : position);
}
void ActivityFirst(void* p) { Cur(p)->position = Cur(p)->first; }
void ActivityLast(void* p) { Cur(p)->position = Cur(p)->last; }
uint32_t ActivityPrev(void* p) { return call_MessageListProviderPrev(Cur(p)); }
uint32_t ActivityNext(void* p) { return call_MessageListProviderNext(Cur(p)); }
uint32_t ActivityItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                      uint8_t* is_last, uint32_t* value) {
  const MessageListProvider* c = Cur(p);
  const MessageListItem item = call_MessageListItem(c, c->position, text, max_len);
  const bool got = c->position < c->list->count && max_len != 0;
  *len = got ? static_cast<uint8_t>(strnlen(text, max_len)) : 0;
  *icon = got ? static_cast<uint8_t>(item.word >> 16) : 0;
  *is_first = got && item.first ? 1 : 0;
  *is_last = got && item.last ? 1 : 0;
  *value = got ? item.word : 0;
  return got ? 1 : 0;
}
bool ActivityCurrent(void*) { return false; }
void ActivityValue(void* p, uint32_t* out) {
  const MessageListProvider* c = Cur(p);
  const MessageList* list = c->list;
  *out = c->position < list->count ? list->ids[list->count - 1 - c->position] : 0;
}
void ActivityDestroy(void* p) { sys_Free(p); }

constexpr ListProviderOps kActivityOps = {ActivityEvent, ActivityEmpty, ActivityGetPos, ActivitySetPos,
                                          ActivityFirst, ActivityLast,  ActivityPrev,   ActivityNext,
                                          ActivityItem,  ActivityCurrent, ActivityValue, ActivityDestroy};

}  // namespace

bool call_ActivityListBind(uint8_t slot, uint32_t kind, uint8_t node, uint8_t port, uint8_t wrap) {
  if (kind != 60 && kind != 61) return false;
  ui_ListSlotBind(slot, node, port, wrap, call_MessageListProvider(kind), &kActivityOps);
  return true;
}

void msglist_TestReset() {
  std::memset(g_b, 0, sizeof g_b);
  std::memset(g_bIds, 0, sizeof g_bIds);
  std::memset(g_a, 0, sizeof g_a);
  std::memset(g_aIds, 0, sizeof g_aIds);
  g_listB = kFreshB;
  g_listA = kFreshA;
}
