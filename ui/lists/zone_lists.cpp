#include "ui/lists/zone_lists.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "calls/channel_selection.h"
#include "calls/slots/channel_requests.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "cp/network/zone_memory.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_hooks.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "trunking/cfg_zones.h"
#include "trunking/identity_texts.h"
#include "messages/pers.h"

namespace {

constexpr uint32_t kEntryValue = 0x14904;
constexpr uint32_t kEntryZone = 0x10700;
constexpr uint32_t kEntryType = 0x14901;
constexpr uint32_t kZoneListHead = 0x14F00;
constexpr uint16_t kZoneListHeadRecord = 1;
constexpr uint32_t kChannelEntryChannel = 0x10701;
constexpr uint32_t kChannelEntryListEntry = 0x10703;
constexpr uint32_t kChannelEntryNumber = 0x10704;
constexpr uint32_t kChannelRing = 0x1051C;
constexpr uint32_t kRecordTypeA = 0x11002;
constexpr uint32_t kRecordTypeB = 0x11006;
constexpr uint32_t kRecordFirstMember = 0x11019;
constexpr uint32_t kRecordListEntry = 0x1101F;
constexpr uint32_t kRecordNumber = 0x11020;
constexpr uint32_t kRecordZone = 0x11021;
constexpr uint32_t kMemberChannel = 0x11201;
constexpr uint32_t kSubtype1Ring = 0x11D0E;
constexpr uint32_t kSubtype2Ring = 0x14003;
constexpr uint32_t kNetworkRingRecord = 0x11575;
constexpr uint32_t kRingRecordEntry = 0x1EA01;
constexpr uint32_t kPhoneNumber = 0x1EB00;
constexpr uint32_t kZoneWrap = 0x12600;
constexpr uint16_t kPhoneNumberMax = 34;
constexpr uint16_t kChooserRecordMax = 299;

ChannelViewState g_view;

// Codeplug instance 1 is open. Lists and the channel view are driven by
// clients and notices that may arrive while it is not (start-up, service
// mode, programming): then rings are empty and nothing is read or selected.
bool Open() { return db_IsInstanceOpen(1); }
uint16_t g_member_selected = ZONE_NONE;
uint16_t g_chooser_record = ZONE_NONE;

// A field of a record named by the codeplug or a peer: false (logged) when
// the record is beyond its table.
bool ReadField(uint32_t id, uint16_t record, uint32_t bits, uint32_t* out) {
  *out = 0;
  if (!Open()) return false;
  if (!cfg_HasRecord(id, record)) {
    log_Error(UI_LOG_ZONE_READ, HAL_HERE(), id, record);
    *out = 0;
    return false;
  }
  *out = cfg_Read(id, record, bits);
  return true;
}

uint16_t Read16(uint32_t id, uint16_t record, uint16_t dflt) {
  uint32_t v = 0;
  return ReadField(id, record, 16, &v) ? static_cast<uint16_t>(v) : dflt;
}

uint16_t U16(const TaskMessage* m, uint32_t at) { return sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + at); }
bool Holds(const TaskMessage* m, uint32_t bytes) { return m->size >= bytes; }

// call_SendSessionStatus: the channel selection 0x2800 to the call services.
void SelectChannel(uint32_t channel, uint8_t node, uint8_t port, uint8_t a, uint16_t b) {
  call_PostChannelRequest(channel, node, port, a, b, 1);
}

bool AnySpecialMode() { return ui_ChanViewSpecialMode(1) || ui_ChanViewSpecialMode(2) || ui_ChanViewSpecialMode(3); }

ListCursor* Cursor(uint16_t first, uint16_t start) {
  ListCursor* c = ui_ListCursorNew();
  ui_ListCursorInit(c, first, start);
  return c;
}

// ---- Provider operations ----

ListCursor* C(void* p) { return static_cast<ListCursor*>(p); }

bool NotCurrent(void*) { return false; }

bool ZoneIsCurrent(void* p) { return ui_ListCursorGet(p) == ui_CurrentZone(); }

bool ChannelIsCurrent(void* p) {
  const uint16_t v = ui_ListCursorValue(C(p));
  if (AnySpecialMode() || !g_view.special) return v == g_view.current_channel;
  return v == g_view.special_record;
}

void ChannelNumber(void* p, uint32_t* out) { *out = ui_ZoneChannelNumber(C(p)); }

// Message 0x284C (a channel change) rebuilds the list; nothing else affects it.
uint32_t ChannelListEvent(TaskMessage* event, void** provider) {
  if (event->id != LIST_EVENT_CHANNEL_CHANGE) return 1;
  ui_ListCursorDestroy(*provider);
  *provider = ui_ZoneChannelListNew();
  return 0;
}

bool ChooserIsCurrent(void* p) { return g_view.zone_cache_valid && ui_ListCursorGet(p) == g_view.cached_zone; }

bool ZoneEntryAccept(void* p) {
  const uint8_t t = ui_ListCursorIcon(C(p));
  return t == ZONE_ENTRY_RECORD || t == ZONE_ENTRY_CHANNEL;
}

bool ChannelFlagAccept(void* p) {
  if (!Open() || ui_ListCursorIcon(C(p)) != ZONE_ENTRY_CHANNEL) return false;
  const uint16_t entry = ui_ListCursorValue(C(p));
  return cfg_IsValidChannelIndex(entry, nullptr) && cfg_GetEntryChannelFlag1052A(entry);
}

// The start of a zone-channel list (see the header of the kinds).
uint16_t ChannelListStart(uint16_t first) {
  const uint16_t c = g_view.selected_channel != ZONE_NONE ? g_view.selected_channel : g_view.current_channel;
  const uint16_t g = g_view.selected_group != ZONE_NONE ? g_view.selected_group
                     : g_member_selected != ZONE_NONE ? g_member_selected
                                                      : ui_ChanViewSpecialRecord();
  uint16_t start = ZONE_NONE;
  if (g_member_selected != ZONE_NONE && ui_ChanViewSpecialMode(1)) {
    start = g == ZONE_NONE ? ZONE_NONE : Read16(kRecordListEntry, g, ZONE_NONE);
  } else if (AnySpecialMode() || (!g_view.special && !g_view.group_flag)) {
    start = c == ZONE_NONE ? ZONE_NONE : Read16(kChannelEntryListEntry, c, ZONE_NONE);
  } else if (g != ZONE_NONE) {
    start = Read16(kRecordListEntry, g, ZONE_NONE);
  }
  return start == ZONE_NONE ? first : start;
}

}  // namespace

const ListProviderOps kZoneListOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                      ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                      ui_ListCursorItem,  ZoneIsCurrent,       nullptr,           ui_ListCursorDestroy};
const ListProviderOps kZoneChannelOps = {ChannelListEvent,   ui_ListCursorIsEmpty, ui_ListCursorGet,
                                         ui_ListCursorSet,   ui_ListCursorFirst,   ui_ListCursorLast,
                                         ui_ListCursorPrev,  ui_ListCursorNext,    ui_ListCursorItem,
                                         ChannelIsCurrent,   ChannelNumber,        ui_ListCursorDestroy};
const ListProviderOps kZoneChannelNumberOps = {
    ChannelListEvent,  ui_ListCursorIsEmpty, ui_ListCursorGet,          ui_ListCursorSet,
    ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev,         ui_ListCursorNext,
    ui_ListCursorItemNumbered, ChannelIsCurrent, nullptr,               ui_ListCursorDestroy};
const ListProviderOps kRingOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                  ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                  ui_ListCursorItem,  NotCurrent,          nullptr,           ui_ListCursorDestroy};
const ListProviderOps kZoneChooserOps = {nullptr,            ui_ListCursorIsEmpty, ui_ListCursorGet,
                                         ui_ListCursorSet,   ui_ListCursorFirst,   ui_ListCursorLast,
                                         ui_ListCursorPrev,  ui_ListCursorNext,    ui_ListCursorItem,
                                         ChooserIsCurrent,   nullptr,              ui_ListCursorDestroy};
const ListProviderOps kNetworkRingOps = kRingOps;
const ListFilterOps kZoneEntryFilter = {ZoneEntryAccept, nullptr};
const ListFilterOps kChannelFlagFilter = {ChannelFlagAccept, nullptr};

// ---- Zone state ----

uint16_t ui_CurrentZone() {
  if (g_view.zone_override != ZONE_NONE) return g_view.zone_override;
  const uint16_t channel = call_GetCurrentChannel();
  return channel == ZONE_NONE || !Open() || !cfg_HasRecord(kEntryZone, channel) ? 1 : cfg_GetEntryZoneId(channel);
}

void ui_ZoneOverrideSet(uint16_t zone) { g_view.zone_override = zone; }

uint16_t ui_ZoneListFirst() {
  if (!Open()) return 0;
  return static_cast<uint16_t>(cfg_Read(kZoneListHead, kZoneListHeadRecord, 16));
}

uint16_t ui_ZoneListLast() {
  const uint16_t first = ui_ZoneListFirst();
  return first == 0 ? 0 : ui_ListEntryPrev(first);
}

uint16_t ui_ListProviderZone(uint16_t list) {
  return Open() && cfg_HasRecord(kRecordZone, list) ? cfg_GetZoneListZoneId(list) : ZONE_NONE;
}

void ui_ZoneSelect(uint16_t zone, uint8_t node, uint8_t port) {
  uint16_t remembered = 0;
  uint8_t is_list = 0;
  const bool has = zone != 0 && cp_ZoneRememberedChannel(static_cast<uint16_t>(zone - 1), &remembered, &is_list) != 0;
  if (has && is_list == 0) {
    SelectChannel(remembered, node, port, 0, 0xFFFF);
    return;
  }
  uint16_t record = remembered;
  if (!has) {
    uint32_t type = 0, entry = 0;
    if (!ReadField(kEntryValue, zone, 16, &entry) || !ReadField(kEntryType, static_cast<uint16_t>(entry), 8, &type))
      return;
    const uint16_t value = Read16(kEntryValue, static_cast<uint16_t>(entry), ZONE_NONE);
    if (type == ZONE_ENTRY_CHANNEL) {
      SelectChannel(value, node, port, 0, 0xFFFF);
      return;
    }
    if (type != ZONE_ENTRY_RECORD) {
      // Codeplug data: logged, and nothing is selected.
      log_Error(UI_LOG_ZONE_ENTRY_TYPE, HAL_HERE(), zone, type);
      return;
    }
    record = value;
  }
  if (ui_ChanViewSpecialMode(2)) {
    uint16_t channel = ZONE_NONE;
    if (cfg_FindNonTrunkedMember(zone, &channel)) SelectChannel(channel, node, port, 0, 0xFFFF);
    return;
  }
  call_PostZoneListRequest(record, node, port);
}

namespace {

// The user moved to another zone. A call holding a pending channel takes the
// change; else a key request made before (a channel knob's position) is made
// again in the new zone, so the knob's channel follows the zone; else the
// zone itself is selected.
void ChangeZone(uint16_t zone, uint8_t node, uint8_t port) {
  if (call_SessionZoneChange(node, port, zone) != 0) return;
  if (call_RepeatTable1DARequest(node, port, zone)) return;
  ui_ZoneSelect(zone, node, port);
}

}  // namespace

uint32_t ui_ZoneStep(uint8_t node, uint8_t port, uint8_t up) {
  if (!Open()) return 1;
  const bool wrap = cfg_Read(kZoneWrap, 0, 8) != 0 || cfg_IsGlobal12215One();
  const uint16_t first = ui_ZoneListFirst(), last = ui_ZoneListLast();
  const uint16_t current = ui_CurrentZone();
  uint16_t next;
  if (up) {
    if (current == last) {
      if (!wrap || first == last) return 1;
      next = first;
    } else {
      next = static_cast<uint16_t>(current + 1);
    }
  } else {
    next = current == first ? last : static_cast<uint16_t>(current - 1);
  }
  ui_ZoneOverrideSet(next);
  ChangeZone(next, node, port);
  return 0;
}

// ---- Channel view ----

void ui_ChanViewReset() {
  g_view = {};
  g_view.current_channel = ZONE_NONE;
  g_view.selected_channel = ZONE_NONE;
  g_view.special_record = ZONE_NONE;
  g_view.selected_group = ZONE_NONE;
  g_view.list_start = ZONE_NONE;
  g_view.zone_override = ZONE_NONE;
  g_view.mode = 2;
  g_view.level_value = 100;
  g_view.level_channel = ZONE_NONE;
  g_member_selected = ZONE_NONE;
  g_chooser_record = ZONE_NONE;
}

const ChannelViewState& ui_ChanView() { return g_view; }

void ui_ChanViewSetCurrent(const TaskMessage* m) {
  if (!Holds(m, 16)) return;
  // The call services' channel notice carries the entry as a 32-bit word.
  const uint32_t word = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
  if (word >= ZONE_NONE) return;
  const auto channel = static_cast<uint16_t>(word);
  g_view.current_channel = channel;
  if (Open() && cfg_HasRecord(kEntryZone, channel)) g_view.zone_override = cfg_GetEntryZoneId(channel);
}

void ui_ChanViewEnterSpecial(const TaskMessage* m) {
  // A notice naming no zone-list record changes nothing.
  if (!Holds(m, 16) || !Open() || !cfg_HasRecord(kRecordTypeA, U16(m, 12))) return;
  g_view.special = 1;
  g_view.special_extra = U16(m, 14);
  g_view.special_record = U16(m, 12);
  g_view.selected_group = ZONE_NONE;
  g_view.group_flag = 0;
  g_view.selected_channel = ZONE_NONE;
  ReadField(kRecordTypeA, g_view.special_record, 32, &g_view.special_type_a);
  ReadField(kRecordTypeB, g_view.special_record, 32, &g_view.special_type_b);
  if (AnySpecialMode()) {
    if (Holds(m, 18)) g_view.current_channel = U16(m, 16);
    if (cfg_HasRecord(kEntryZone, g_view.current_channel))
      g_view.zone_override = cfg_GetEntryZoneId(g_view.current_channel);
  } else {
    g_view.zone_override = cfg_GetZoneListZoneId(g_view.special_record);
  }
}

void ui_ChanViewLeaveSpecial() {
  g_view.special = 0;
  g_view.pending = 0;
}

void ui_ChanViewSetPending(const TaskMessage* m) {
  if (!Holds(m, 14)) return;
  g_view.pending = 1;
  g_view.pending_value = U16(m, 12);
}

void ui_ChanViewClearPending() { g_view.pending = 0; }

void ui_ChanViewSetMode(const TaskMessage* m) {
  if (!Holds(m, 16)) return;
  const uint32_t mode = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
  if (mode <= 2) g_view.mode = static_cast<uint8_t>(mode);
  if (mode == 4) g_view.mode = 2;
}

bool ui_ChanViewModeIsOther() { return g_view.mode != 2 && g_view.mode != 4; }

void ui_ChanViewSetLevel(const TaskMessage* m) {
  if (!Holds(m, STATUS_STORED_BYTES)) return;
  // The status number is the byte at +8 (then a zero byte), as the data
  // support sends it.
  g_view.level_value = reinterpret_cast<const uint8_t*>(m)[STATUS_STORED_AT_NUMBER];
  g_view.level_channel = U16(m, STATUS_STORED_AT_CHANNEL);
}

void ui_ChanViewSetListStart(const TaskMessage* m) {
  if (Holds(m, 14)) g_view.list_start = U16(m, 12);
}

void ui_ChanViewSetSelectedChannel(uint16_t channel) { g_view.selected_channel = channel; }
void ui_ChanViewSetSelectedGroup(uint16_t record) { g_view.selected_group = record; }
void ui_ChanViewSetGroupFlag(uint8_t flag) { g_view.group_flag = flag; }
uint16_t ui_ChanViewSpecialRecord() { return g_view.special ? g_view.special_record : ZONE_NONE; }
uint16_t ui_ChanViewListStart() { return g_view.list_start; }
uint16_t ui_ChanViewCurrent() { return g_view.current_channel; }
uint16_t ui_ChanViewSelectedChannel() { return g_view.selected_channel; }
uint16_t ui_ChanViewSelectedGroup() { return g_view.selected_group; }
uint8_t ui_ChanViewGroupFlag() { return g_view.group_flag; }
uint8_t ui_ChanViewMode() { return g_view.mode; }
uint8_t ui_ChanViewPending() { return g_view.pending; }
uint16_t ui_ChanViewPendingValue() { return g_view.pending_value; }
uint16_t ui_ChanViewLevelValue() { return g_view.level_value; }
uint16_t ui_ChanViewLevelChannel() { return g_view.level_channel; }
uint16_t ui_ChanViewSpecialExtra() { return g_view.special_extra; }
uint16_t ui_ChanViewMemberSelected() { return g_member_selected; }
uint16_t ui_ChanViewChooserRecord() { return g_chooser_record; }

bool ui_ChanViewSpecialMode(uint32_t n) {
  return g_view.special == 1 && g_view.special_type_a == 0 && g_view.special_type_b == n;
}

// ---- Kinds ----

ListCursor* ui_ZoneListNew() { return Cursor(ui_ZoneListFirst(), ui_CurrentZone()); }

ListCursor* ui_ZoneChannelListNew() {
  if (!Open()) return Cursor(0, 0);
  const uint16_t first = Read16(kEntryValue, ui_CurrentZone(), 0);
  return Cursor(first, first == 0 ? 0 : ChannelListStart(first));
}

ListCursor* ui_ChannelRingNew(uint16_t channel) {
  uint16_t first = 0;
  if (Open() && cfg_IsValidChannelIndex(channel, nullptr)) {
    const uint16_t record = Read16(kChannelEntryChannel, channel, ZONE_NONE);
    if (record != ZONE_NONE) first = Read16(kChannelRing, record, 0);
  }
  return Cursor(first, first);
}

ListCursor* ui_EntryRingNew(uint16_t entry) {
  uint16_t first = 0;
  if (Open() && cfg_IsValidChannelIndex(entry, nullptr)) {
    const uint32_t subtype = cfg_GetEntrySubtype(entry);
    const uint16_t sub = cfg_GetEntryNetworkSubIndex(entry);
    if (subtype == 1) first = Read16(kSubtype1Ring, sub, 0);
    if (subtype == 2) first = Read16(kSubtype2Ring, sub, 0);
  }
  return Cursor(first, first);
}

ListCursor* ui_ZoneChooserNew(uint16_t record) {
  if (record > kChooserRecordMax) log_Error(UI_LOG_ZONE_CHOOSER, HAL_HERE(), record, 0);
  if (!g_view.zone_cache_valid || g_chooser_record != record) {
    g_view.cached_zone = Read16(kRecordZone, record, 0);
    g_view.zone_cache_valid = 1;
  }
  g_chooser_record = record;
  return Cursor(ui_ZoneListFirst(), g_view.cached_zone);
}

bool ui_NetworkRingBind(uint8_t slot, uint16_t parameter, uint8_t node, uint8_t port, uint8_t wrap,
                        uint8_t with_extra) {
  uint16_t first = 0, network = 0;
  if (Open() && cfg_GetChannelNetwork(parameter, &network)) {
    const uint16_t ring = Read16(kNetworkRingRecord, network, ZONE_NONE);
    const uint16_t entry = ring == ZONE_NONE ? ZONE_NONE : Read16(kRingRecordEntry, ring, ZONE_NONE);
    if (entry != ZONE_NONE) first = Read16(kEntryValue, entry, 0);
  }
  const uint16_t key = Open() ? cfg_GetChannelNetField11574(parameter) : 0;
  const uint16_t start = key == g_view.remembered_network && g_view.remembered_entry != 0 ? g_view.remembered_entry
                                                                                           : first;
  ListCursor* c = Cursor(first, start);
  c->parameter = parameter;
  if (with_extra) ui_ListCursorSetExtra(c, 1);
  ui_ListSlotBind(slot, node, port, wrap, c, &kNetworkRingOps);
  return true;
}

uint32_t ui_ZoneActivate(ListCursor* c, uint8_t node, uint8_t port) {
  if (!Open()) return 0;
  const auto zone = static_cast<uint16_t>(ui_ListCursorGet(c));
  ui_ZoneOverrideSet(zone);
  ChangeZone(zone, node, port);
  return ui_ListCursorIcon(c);
}

uint32_t ui_ZoneChannelActivate(ListCursor* c, uint8_t node, uint8_t port) {
  if (!Open()) return 0;
  const uint16_t v = ui_ListCursorValue(c);
  const uint8_t t = ui_ListCursorIcon(c);
  g_member_selected = ZONE_NONE;
  if (t == ZONE_ENTRY_CHANNEL) {
    SelectChannel(v, node, port, 0, 0xFFFF);
    g_view.selected_channel = v;
    return t;
  }
  if (t != ZONE_ENTRY_RECORD) return t;
  uint32_t type_a = 0;
  if (ui_ChanViewSpecialMode(1) && cfg_GetGlobalFlag11103() && ReadField(kRecordTypeA, v, 32, &type_a) &&
      type_a == 1) {
    uint32_t member = 0, channel = 0;
    if (ReadField(kRecordFirstMember, v, 16, &member) &&
        ReadField(kMemberChannel, static_cast<uint16_t>(member), 16, &channel)) {
      SelectChannel(channel, node, port, 1, v);
      g_member_selected = v;
      g_view.selected_channel = static_cast<uint16_t>(channel);
      return ZONE_ENTRY_CHANNEL;
    }
    return t;
  }
  call_PostZoneListRequest(v, node, port);
  g_view.selected_group = v;
  g_view.group_flag = 1;
  return t;
}

uint32_t ui_ZoneChooserActivate(ListCursor* c, uint8_t, uint8_t) {
  g_view.cached_zone = static_cast<uint16_t>(ui_ListCursorGet(c));
  g_view.zone_cache_valid = 1;
  return ui_ListCursorIcon(c);
}

uint32_t ui_NetworkRingActivate(ListCursor* c, uint8_t, uint8_t) {
  const uint16_t record = ui_ListCursorValue(c);
  if (record == ZONE_NONE || !Open() || !cfg_HasRecord(kPhoneNumber, record)) return 0;
  char text[kPhoneNumberMax + 1] = {};
  const uint16_t n = db_ReadString(nullptr, kPhoneNumber, record, kPhoneNumberMax, 0, text, 0);
  text[n] = 0;
  if (n == 0 || trk_SetNetworkText(c->parameter, text, static_cast<uint8_t>(n)) == 0) return 0;
  g_view.remembered_network = cfg_GetChannelNetField11574(c->parameter);
  g_view.remembered_entry = static_cast<uint16_t>(ui_ListCursorGet(c));
  return 1;
}

uint16_t ui_ZoneChannelNumber(const ListCursor* c) {
  const uint16_t v = ui_ListCursorValue(c);
  if (ui_ListCursorIcon(c) == ZONE_ENTRY_CHANNEL) return Read16(kChannelEntryNumber, v, 0);
  return Read16(kRecordNumber, v, 0);
}
