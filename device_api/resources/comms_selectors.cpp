#include "device_api/resources/comms_selectors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <pb_encode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/random.h"
#include "core/task.h"
#include "core/tea.h"
#include "core/time_base.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/comms_selectors_test_hooks.h"
#include "messages/pers.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {

constexpr uint16_t kMsgOpen = 0x1C50, kMsgOpenReply = 0x1C51, kMsgRead = 0x1C52, kMsgBlock = 0x1C53;
constexpr uint16_t kMsgClose = MSG_ID_LIST_CLOSE, kMsgChanged = MSG_ID_LIST_CHANGED, kMsgSelect = 0x1C56;
constexpr uint16_t kMsgZoneListOpen = 0x1C80, kMsgChannelListOpen = 0x1C83;
constexpr int16_t kToFirst = -32768, kToLast = 32767;
constexpr uint8_t kNoSlot = 255;
constexpr uint32_t kEntryText = 37;  // text field of a list entry, terminator included

// What a list reply broke (the second word of API_LOG_COMMS_REPLY).
enum : uint32_t { kBadStatus = 1, kBadState = 2, kBadMove = 3, kBadProbe = 4, kSlotOpen = 5, kNotOpening = 6 };

CommsSelector g_comms;

int HandleSelectorReq(const CoapMessage* request, CoapMessage* response);

CommsSelector Initial() {
  CommsSelector c = {};
  c.kind = COMMS_KIND_NONE;
  c.slot = kNoSlot;
  c.zone = c.entry = c.pending_zone = c.pending_entry = 0xFFFF;
  c.pending_index = c.current_index = c.block_start = -1;
  c.total_count = -1;
  return c;
}

void Changed(CoapResource* resource) {
  const CoapResult r = coap_ResourceChanged(resource);
  if (r != COAP_OK) SYS_FATAL(API_COMMS_FATAL_CHANGED, r);
}

uint8_t* NewMessage(uint16_t size) {
  auto* b = static_cast<uint8_t*>(sys_Calloc(1, size));
  *reinterpret_cast<TaskMessage*>(b) = {size, 0, MSG_KIND_HEAP_BUILT};
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = API_COMMS_PORT;
  return b;
}

void SendNow(uint8_t* b, uint16_t id) { sys_SendMessage(TASK_PERS, id, reinterpret_cast<TaskMessage*>(b)); }

void SendIdle(void* arg) {
  auto* m = static_cast<TaskMessage*>(arg);
  sys_SendMessage(TASK_PERS, m->id, m);
}

// The open and read requests go out once the system is idle.
void SendWhenIdle(uint8_t* b, uint16_t id) {
  reinterpret_cast<TaskMessage*>(b)->id = id;
  sys_RunWhenIdle(SendIdle, b);
}

void SendClose(uint8_t slot) {
  uint8_t* b = NewMessage(LIST_CLOSE_BYTES);
  b[LIST_CLOSE_AT_SLOT] = slot;
  SendNow(b, kMsgClose);
}

void RequestBlock(uint32_t tag, int16_t move, uint32_t count) {
  if (count > API_COMMS_BLOCK_MAX || g_comms.list_state != COMMS_READY) SYS_FATAL(API_COMMS_FATAL_STATE, count);
  uint8_t* b = NewMessage(52);
  b[12] = g_comms.slot;
  sys_PutBe32(b + 16, tag);
  sys_PutBe16(b + 20, static_cast<uint16_t>(move));
  sys_PutBe16(b + 28, static_cast<uint16_t>(count));
  b[30] = 1;
  SendWhenIdle(b, kMsgRead);
  g_comms.list_state = COMMS_FETCHING;
}

void CopyName(const uint8_t* from, uint32_t field) {
  const uint32_t n = std::min<uint32_t>(field, API_COMMS_NAME_SIZE);
  std::memset(g_comms.name, 0, sizeof g_comms.name);
  for (uint32_t i = 0; i < n && from[i] != 0; ++i) g_comms.name[i] = static_cast<char>(from[i]);
}

void SetCurrent() {
  if (g_comms.pending_index == -1) return;
  g_comms.current_index = g_comms.pending_index;
  if (g_comms.selector != nullptr) Changed(g_comms.selector);
  api_KickEngine();
}

// The list behind the slot changed (or a reply made no sense): reopen and
// count again.
void ListChange(uint32_t id, uint32_t what) {
  if (what != 0) log_Error(API_LOG_COMMS_REPLY, HAL_HERE(), id, what);
  g_comms.total_count = -1;
  api_CommsRestart();
}

void OpenListCall(void*) { api_CommsOpenList(); }

void CreateSelector() {
  uint32_t id[2];
  api_CommsSelectorId(g_comms.kind, g_comms.zone, id);
  snprintf(g_comms.selector_path, sizeof g_comms.selector_path, "%s/%lx%08lx", API_COMMS_PATH,
           static_cast<unsigned long>(id[0]), static_cast<unsigned long>(id[1]));
  g_comms.selector = coap_CreateResource(g_comms.selector_path, "",
                                         {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_PUT, 0},
                                         HandleSelectorReq,
                                         api_CommsSelectorNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_comms.selector == nullptr) SYS_FATAL(API_COMMS_FATAL_REGISTERED, 2);
}

// A query value: -1 when absent or empty, else its decimal value (0 when not
// all digits or longer than 10).
int64_t Query(const CoapMessage* request, const char* key) {
  uint16_t length = 0;
  const uint8_t* v = request != nullptr ? coap_FindQueryValue(request, key, &length) : nullptr;
  if (v == nullptr || length == 0) return -1;
  return coap_ParseDecimal(v, length);
}

bool OutOfBound(int64_t index) {
  return static_cast<uint32_t>(index) >= static_cast<uint32_t>(g_comms.total_count);
}

// ---- Encoding ----

struct EntryText {
  ApiStringHolder alias;
  char uri[32];
  ApiStringHolder uri_holder;
};

void FillInfo(pb_CommsInfo* info, EntryText* t, const uint8_t* entry) {
  if (g_comms.kind != COMMS_KIND_CHANNELS && g_comms.kind != COMMS_KIND_ZONE_WORKGROUPS)
    SYS_FATAL(API_COMMS_FATAL_KIND, g_comms.kind);
  *info = pb_CommsInfo_init_zero;
  info->has_address = true;
  info->address.has_category = true;
  info->address.category = 2;
  const char* text = reinterpret_cast<const char*>(entry + 3);
  t->alias = {text, entry[2] == 0 ? 0u : static_cast<uint32_t>(strnlen(text, kEntryText - 1))};
  info->address.alias.funcs.encode = api_EncodeOptionalString;
  info->address.alias.arg = &t->alias;
  if (g_comms.kind == COMMS_KIND_ZONE_WORKGROUPS) {
    const uint32_t value = sys_GetBe32(entry + 44);
    const int n = snprintf(t->uri, sizeof t->uri, "zone-workgroup:%u/%u", static_cast<unsigned>(value >> 16),
                           static_cast<unsigned>(value & 0xFFFF));
    t->uri_holder = {t->uri, static_cast<uint32_t>(n)};
    info->address.uri.funcs.encode = api_EncodeOptionalString;
    info->address.uri.arg = &t->uri_holder;
  }
}

bool EncodeBlockEntries(pb_ostream_t* stream, const pb_field_t* field, void* const*) {
  for (uint32_t i = 0; i < g_comms.block_count; ++i) {
    pb_CommsInfo info;
    EntryText t = {};
    FillInfo(&info, &t, g_comms.block[i]);
    if (!pb_encode_tag_for_field(stream, field) || !pb_encode_submessage(stream, &pb_CommsInfo_msg, &info))
      return false;
  }
  return true;
}

int GetSelectionInfo(const CoapMessage* request, CoapMessage* response) {
  pb_CommsInfo info;
  EntryText t = {};
  FillInfo(&info, &t, g_comms.block[0]);
  return api_AnswerMessage(request, response, &pb_CommsInfo_msg, &info, "pb_CommsInfo", "GetSelectionInfo",
                           __LINE__, __LINE__, __LINE__);
}

int GetSelectionBlockInfo(const CoapMessage* request, CoapMessage* response) {
  pb_CommsInfoBlock block = pb_CommsInfoBlock_init_zero;
  block.info.funcs.encode = EncodeBlockEntries;
  return api_AnswerMessage(request, response, &pb_CommsInfoBlock_msg, &block, "pb_CommsInfoBlock",
                           "GetSelectionBlockInfo", __LINE__, __LINE__, __LINE__);
}

int GetSelectorInfo(const CoapMessage* request, CoapMessage* response) {
  pb_CommsSelectorInfo info = pb_CommsSelectorInfo_init_zero;
  ApiStringHolder name = {g_comms.name, static_cast<uint32_t>(strnlen(g_comms.name, API_COMMS_NAME_SIZE))};
  info.name.funcs.encode = api_EncodeOptionalString;
  info.name.arg = &name;
  info.has_totalCount = g_comms.total_count >= 0;
  info.totalCount = static_cast<uint32_t>(g_comms.total_count);
  info.has_currentIndex = g_comms.current_index >= 0;
  info.currentIndex = static_cast<uint32_t>(g_comms.current_index);
  return api_AnswerMessage(request, response, &pb_CommsSelectorInfo_msg, &info, "pb_CommsSelectorInfo",
                           "GetSelectorInfo", __LINE__, __LINE__, __LINE__);
}

int GetSelector(const CoapMessage* request, CoapMessage* response) {
  const int64_t index = Query(request, "index=");
  const int64_t blocks = Query(request, "blocks=");
  if (index < 0) return GetSelectorInfo(request, response);
  if (g_comms.list_state != COMMS_READY) return COAP_HANDLER_NOT_READY;
  if (OutOfBound(index))
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Selector index out of bound", "GetSelector", __LINE__);
  if (blocks >= 0 && (blocks < 1 || blocks > static_cast<int64_t>(API_COMMS_BLOCK_MAX)))
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Request count invalid", "GetSelector", __LINE__);
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(blocks < 0 ? 1 : blocks, g_comms.total_count - index));
  if (index != g_comms.block_start) {
    RequestBlock(0, static_cast<int16_t>(index - g_comms.block_start), n);
    g_comms.block_start = static_cast<int16_t>(index);
    return COAP_HANDLER_NOT_READY;
  }
  if (n != g_comms.block_count) {
    RequestBlock(0, 0, n);
    return COAP_HANDLER_NOT_READY;
  }
  return blocks < 0 ? GetSelectionInfo(request, response) : GetSelectionBlockInfo(request, response);
}

int PostSelector(const CoapMessage* request, CoapMessage* response) {
  const int64_t index = Query(request, "index=");
  const uint64_t now = sys_NowMs();
  if (static_cast<uint32_t>(now) - static_cast<uint32_t>(g_comms.last_select_time) <= API_COMMS_SELECT_GAP_MS) {
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Req. too soon since last action", "PostSelector",
                  __LINE__);
  }
  if (g_comms.list_state != COMMS_READY) return COAP_HANDLER_NOT_READY;
  if (OutOfBound(index))
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Selector index out of bound", "PostSelector", __LINE__);
  if (index != g_comms.block_start) {
    RequestBlock(0, static_cast<int16_t>(index - g_comms.block_start), 1);
    g_comms.block_start = static_cast<int16_t>(index);
    return COAP_HANDLER_NOT_READY;
  }
  g_comms.last_select_time = now;
  g_comms.pending_index = static_cast<int16_t>(index);
  const uint32_t value = sys_GetBe32(g_comms.block[0] + 44);
  if (g_comms.kind == COMMS_KIND_CHANNELS) {
    g_comms.pending_zone = g_comms.zone;
    g_comms.pending_entry = static_cast<uint16_t>(value);
    uint8_t* b = NewMessage(24);
    b[12] = g_comms.slot;
    sys_PutBe16(b + 14, static_cast<uint16_t>(index));  // the list index, counted from the first entry
    SendNow(b, kMsgSelect);
  } else if (g_comms.kind == COMMS_KIND_ZONE_WORKGROUPS) {
    g_comms.pending_zone = static_cast<uint16_t>(value >> 16);
    g_comms.pending_entry = static_cast<uint16_t>(value);
    uint8_t* b = NewMessage(40);
    sys_PutBe32(b + 12, 7);
    sys_PutBe32(b + 16, 2);
    sys_PutBe16(b + 22, g_comms.pending_zone);
    sys_PutBe16(b + 24, g_comms.pending_entry);
    sys_PutBe32(b + 28, 1);
    sys_PutBe32(b + 36, 1);
    SendNow(b, API_MSG_ZONE_WORKGROUP_SELECT);
  } else {
    SYS_FATAL(API_COMMS_FATAL_KIND, g_comms.kind);
  }
  response->code = API_CODE_CHANGED;
  return COAP_HANDLER_DONE;
}

int GetCommService(CoapMessage* response) {
  response->code = COAP_CODE_CONTENT;
  if (g_comms.selector != nullptr) {
    if (coap_AddLocationOptions(response, g_comms.selector_path) != COAP_OK)
      return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Unable to add location to msg", "GetCommService", __LINE__);
    return COAP_HANDLER_DONE;
  }
  return g_comms.list_state == COMMS_OPENING ? COAP_HANDLER_NOT_READY : COAP_HANDLER_DONE;
}

void OnOpenedCall(void* a) { api_CommsOnListOpened(static_cast<const uint8_t*>(a)); }
void OnBlockCall(void* a) { api_CommsOnListBlock(static_cast<const uint8_t*>(a)); }
void OnChangedCall(void* a) { api_CommsOnListChanged(static_cast<const uint8_t*>(a)); }
void OnModeCall(void* a) { api_CommsOnModeEvent(static_cast<const uint8_t*>(a)); }
void OnChannelCall(void* a) { api_CommsOnChannelInfo(static_cast<const uint8_t*>(a)); }
void OnZoneCall(void* a) { api_CommsOnZoneInfo(static_cast<const uint8_t*>(a)); }
void OnContextCall(void* a) { api_CommsOnContext(static_cast<const uint8_t*>(a)); }

constexpr ApiMessageHook kHooks[] = {
    {kMsgOpenReply, 28, OnOpenedCall},       {kMsgBlock, 272, OnBlockCall},
    {kMsgChanged, 16, OnChangedCall},        {API_MSG_RADIO_MODE, 36, OnModeCall},
    {API_MSG_CHANNEL_INFO, 112, OnChannelCall}, {API_MSG_ZONE_INFO, 104, OnZoneCall},
    {API_MSG_SELECTION_CONTEXT, 156, OnContextCall},
};

int HandleSelectorReq(const CoapMessage* request, CoapMessage* response) {
  if (!api_IsServerUp() || g_comms.selector == nullptr) SYS_FATAL(API_COMMS_FATAL_ENTRY, request->code);
  return request->code == COAP_CODE_PUT ? PostSelector(request, response) : GetSelector(request, response);
}

}  // namespace

// ---- Registration and hook -------------------------------------------------------------

void api_RegisterComms() {
  api_ModuleNotice("api_RegisterComms");
  if (g_comms.service != nullptr) SYS_FATAL(API_COMMS_FATAL_REGISTERED, 1);
  g_comms = Initial();
  g_comms.service = coap_CreateResource(API_COMMS_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                        api_HandleCommsGet, api_CommsServiceNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_comms.service == nullptr) SYS_FATAL(API_COMMS_FATAL_REGISTERED, 1);
}

void api_CommsOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_CommsOnPersMessage");
  if (m->id == kMsgZoneListOpen || m->id == kMsgChannelListOpen) {
    sys_PostCallNoArgs(TASK_PERS, OpenListCall);
    return;
  }
  api_PostHookedCopy(m, kHooks);
}

// ---- Handlers --------------------------------------------------------------------------

int api_HandleCommsGet(const CoapMessage* request, CoapMessage* response) {
  if (!api_IsServerUp() || g_comms.service == nullptr) SYS_FATAL(API_COMMS_FATAL_ENTRY, request->code);
  return GetCommService(response);
}

int api_CommsServiceNotifier(const CoapObserver*, CoapMessage* response) { return GetCommService(response); }

int api_CommsSelectorNotifier(const CoapObserver*, CoapMessage* response) {
  return GetSelectorInfo(nullptr, response);
}

// ---- Selector id -------------------------------------------------------------------------

void api_CommsSelectorId(uint32_t kind, uint16_t zone, uint32_t out[2]) {
  uint8_t stored[16];
  uint32_t key[4];
  if (nv_Read(API_NV_COMMS_KEY, stored, sizeof stored)) {
    for (int i = 0; i < 4; ++i) key[i] = sys_GetBe32(stored + 4 * i);
  } else {
    const uint64_t now = sys_NowMs();
    key[0] = sys_Random(0xFFFFFFFFu);
    key[1] = static_cast<uint32_t>(now >> 32);
    key[2] = static_cast<uint32_t>(now);
    key[3] = API_COMMS_KEY_FILL;
    for (int i = 0; i < 4; ++i) sys_PutBe32(stored + 4 * i, key[i]);
    if (nv_BeginUpdate()) {  // without a session the key serves unsaved
      nv_Write(API_NV_COMMS_KEY, stored, sizeof stored);
      nv_EndUpdate(nullptr);
    }
  }
  out[0] = kind;
  out[1] = zone;
  sys_TeaEncrypt(out, key);
}

// ---- List life ---------------------------------------------------------------------------

void api_CommsRestart() {
  if (g_comms.service == nullptr) return;
  if (g_comms.list_state == COMMS_OPENING || g_comms.list_state == COMMS_FETCHING) {
    g_comms.restart_pending = 1;
    return;
  }
  if (g_comms.slot != kNoSlot) SendClose(g_comms.slot);
  g_comms.slot = kNoSlot;
  g_comms.list_state = COMMS_CLOSED;
  sys_PostCallNoArgs(TASK_PERS, OpenListCall);
}

void api_CommsOpenList() {
  if (g_comms.service == nullptr || g_comms.kind == COMMS_KIND_NONE || g_comms.list_state != COMMS_CLOSED) return;
  uint8_t* b = NewMessage(28);
  sys_PutBe32(b + 12, g_comms.kind);
  sys_PutBe32(b + 20, g_comms.open_flags);
  SendWhenIdle(b, kMsgOpen);
  g_comms.list_state = COMMS_OPENING;
}

void api_CommsReset() {
  if (g_comms.selector == nullptr) return;
  g_comms.total_count = -1;
  g_comms.block_start = -1;
  g_comms.block_count = 0;
  g_comms.current_index = -1;
  g_comms.pending_index = -1;
  CoapResource* r = g_comms.selector;
  g_comms.selector = nullptr;
  coap_DeleteResource(r);
  Changed(g_comms.service);
  api_KickEngine();
}

void api_CommsOnListOpened(const uint8_t* m) {
  if (g_comms.service == nullptr || m[9] != API_COMMS_PORT) return;
  const bool ok = m[12] != 0;
  if (g_comms.list_state != COMMS_OPENING) {
    log_Error(API_LOG_COMMS_REPLY, HAL_HERE(), kMsgOpenReply, g_comms.slot != kNoSlot ? kSlotOpen : kNotOpening);
    if (g_comms.slot != kNoSlot) ListChange(kMsgOpenReply, 0);
    return;
  }
  if (g_comms.restart_pending != 0) {
    g_comms.restart_pending = 0;
    g_comms.list_state = COMMS_CLOSED;
    if (ok) SendClose(m[13]);
    api_CommsRestart();
    return;
  }
  if (!ok) {
    g_comms.list_state = COMMS_CLOSED;
    api_CommsReset();
    return;
  }
  g_comms.list_state = COMMS_READY;
  g_comms.slot = m[13];
  g_comms.block_start = -1;
  g_comms.block_count = 0;
  RequestBlock(0, kToFirst, 1);
  if (g_comms.selector == nullptr) CreateSelector();
  Changed(g_comms.service);
  api_KickEngine();
}

void api_CommsOnListBlock(const uint8_t* m) {
  if (g_comms.service == nullptr || m[9] != API_COMMS_PORT || m[12] != g_comms.slot || g_comms.slot == kNoSlot)
    return;
  if (g_comms.list_state != COMMS_FETCHING) {
    ListChange(kMsgBlock, kBadState);
    return;
  }
  g_comms.list_state = COMMS_READY;
  if (m[13] != 0 || sys_GetBe32(m + 24) != 0) {
    ListChange(kMsgBlock, kBadStatus);
    return;
  }
  if (g_comms.restart_pending != 0) {
    g_comms.restart_pending = 0;
    g_comms.list_state = COMMS_CLOSED;
    api_CommsRestart();
    return;
  }
  const uint32_t count = std::min<uint32_t>(sys_GetBe16(m + 30), API_COMMS_BLOCK_MAX);
  g_comms.block_count = count;
  if (count == 0) {
    g_comms.total_count = 0;
    g_comms.current_index = -1;
    if (g_comms.selector != nullptr) Changed(g_comms.selector);
    api_KickEngine();
    return;
  }
  const auto asked = static_cast<int16_t>(sys_GetBe16(m + 20));
  const auto moved = static_cast<int16_t>(sys_GetBe16(m + 22));
  if (asked == kToFirst) {
    g_comms.current_index = static_cast<int16_t>(-moved);
    if (g_comms.total_count < 0) {
      g_comms.block_count = 0;
      RequestBlock(1, kToLast, 1);
      return;
    }
    g_comms.block_start = 0;
    if (g_comms.selector != nullptr) Changed(g_comms.selector);
  } else if (asked == kToLast && sys_GetBe32(m + 16) == 1) {
    if (moved < 0) {
      ListChange(kMsgBlock, kBadProbe);
      return;
    }
    g_comms.block_start = moved;
    g_comms.total_count = moved + 1;
    if (g_comms.selector != nullptr) Changed(g_comms.selector);
  } else if (moved != asked) {
    ListChange(kMsgBlock, kBadMove);
    return;
  }
  std::memcpy(g_comms.block, m + 32, sizeof g_comms.block);
  api_KickEngine();
}

void api_CommsOnListChanged(const uint8_t* m) {
  if (g_comms.slot != kNoSlot && m[LIST_CHANGED_AT_SLOT] == g_comms.slot) ListChange(kMsgChanged, 0);
}

void api_CommsOnModeEvent(const uint8_t* m) {
  if (m[10] != sys_LocalNodeId()) return;
  const uint32_t mode = sys_GetBe32(m + 12);
  if (mode == 0 || mode == 2) {
    g_comms.kind = COMMS_KIND_CHANNELS;
    g_comms.open_flags = 0;
  } else if (mode == 1) {
    g_comms.kind = COMMS_KIND_ZONE_WORKGROUPS;
    g_comms.open_flags = 0x100;
  } else {
    g_comms.kind = COMMS_KIND_NONE;
  }
  api_CommsRestart();
}

void api_CommsOnZoneInfo(const uint8_t* m) {
  const uint32_t zone = sys_GetBe32(m + 64);
  if (zone == g_comms.zone) return;
  api_CommsReset();
  g_comms.zone = static_cast<uint16_t>(zone);
  CopyName(m + 17, API_COMMS_NAME_SIZE);
  api_CommsRestart();
}

void api_CommsOnChannelInfo(const uint8_t* m) {
  const uint16_t entry = sys_GetBe16(m + 12);
  if (entry == g_comms.entry) return;
  g_comms.entry = entry;
  if (entry == g_comms.pending_entry) SetCurrent();
  api_CommsRestart();
}

void api_CommsOnContext(const uint8_t* m) {
  const uint16_t zone = sys_GetBe16(m + 98);
  const uint16_t entry = sys_GetBe16(m + 100);
  bool changed = false;
  if (zone != g_comms.zone) {
    api_CommsReset();
    g_comms.zone = zone;
    CopyName(m + 82, 15);
    changed = true;
  }
  if (entry != g_comms.entry) {
    g_comms.entry = entry;
    changed = true;
  }
  if (!changed) return;
  if (g_comms.pending_zone == g_comms.zone && g_comms.pending_entry == g_comms.entry) SetCurrent();
  api_CommsRestart();
}

// ---- Test support ----------------------------------------------------------------------

const CommsSelector& api_CommsView() { return g_comms; }
void api_CommsTestReset() { g_comms = {}; }
