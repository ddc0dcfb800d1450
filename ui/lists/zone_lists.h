// Zone and channel lists: the zone state (the zone shown and its override),
// zone stepping and selection, the channel view (the PERS task's copy of the
// channel, zone and special mode the radio is in, kept from the call
// services' notices) and the list kinds 0, 1, 2, 3, 4, 18, 26 and 39, all
// ListCursors over the rings of table 0x149.
//
// A zone key is the list-entry record of the zone on the zone list (the ring
// entered at 0x14F00 of record 1 of table 0x14C). A zone entry's value
// (0x14904) is the first entry of the zone's channel ring; an entry of type 2
// (0x14901) stands for a zone-channel entry of table 0x107, one of type 9 for
// a zone-list record of table 0x110.
//
// Notices (offsets from the message start; a notice shorter than what it
// reads changes nothing):
//   set current     u32 12 the zone-channel entry (0xFFFF or more: none)
//   enter special   u16 12 the record, u16 14 the extra value, u16 16 the
//                   channel of special modes 1 to 3
//   set pending     u16 12
//   set mode        u32 12: 0, 1, 2 stored, 4 stores 2
//   set level       u16 8 the level value, u16 10 its channel
//   set list start  u16 12
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"
#include "ui/lists/list_cursor.h"

constexpr uint16_t ZONE_NONE = 0xFFFF;
constexpr uint8_t ZONE_ENTRY_CHANNEL = 2;  // 0x14901: a zone-channel entry
constexpr uint8_t ZONE_ENTRY_RECORD = 9;   // 0x14901: a zone-list record
constexpr uint16_t LIST_EVENT_CHANNEL_CHANGE = 0x284C;

enum : uint32_t {
  UI_LOG_ZONE_ENTRY_TYPE = 11390,   // a zone whose entry is of another type than 2 or 9 (zone, type): nothing selected
  UI_LOG_ZONE_READ = 11391,         // a record a list names is beyond its table (field, record)
  UI_LOG_ZONE_CHOOSER = 11392,      // a zone chooser for a record above 299 (record, 0)
};

struct ChannelViewState {
  uint8_t zone_cache_valid;
  uint16_t cached_zone;
  uint16_t remembered_network;
  uint16_t remembered_entry;
  uint16_t current_channel;
  uint16_t selected_channel;
  uint8_t special;
  uint8_t group_flag;
  uint32_t special_type_a;
  uint32_t special_type_b;
  uint16_t special_record;
  uint16_t list_start;
  uint16_t selected_group;
  uint16_t special_extra;
  uint8_t pending;
  uint16_t pending_value;
  uint8_t mode;
  uint16_t level_value;
  uint16_t level_channel;
  uint16_t zone_override;
};

// ---- Zone state ----

void ui_ZoneOverrideSet(uint16_t zone);
// 1 when nothing was selected.
uint32_t ui_ZoneStep(uint8_t node, uint8_t port, uint8_t up);
void ui_ZoneSelect(uint16_t zone, uint8_t node, uint8_t port);
uint16_t ui_ZoneListFirst();
uint16_t ui_ZoneListLast();
// The zone key of a zone-list record as its lists show it (0x11021);
// 0xFFFF for a record beyond the table.
uint16_t ui_ListProviderZone(uint16_t list);

// ---- Channel view ----

void ui_ChanViewReset();
const ChannelViewState& ui_ChanView();
void ui_ChanViewSetCurrent(const TaskMessage* notice);
void ui_ChanViewEnterSpecial(const TaskMessage* notice);
void ui_ChanViewLeaveSpecial();
void ui_ChanViewSetPending(const TaskMessage* notice);
void ui_ChanViewClearPending();
void ui_ChanViewSetMode(const TaskMessage* notice);
bool ui_ChanViewModeIsOther();
void ui_ChanViewSetLevel(const TaskMessage* notice);
void ui_ChanViewSetListStart(const TaskMessage* notice);
void ui_ChanViewSetSelectedChannel(uint16_t channel);
void ui_ChanViewSetSelectedGroup(uint16_t record);
void ui_ChanViewSetGroupFlag(uint8_t flag);
uint16_t ui_ChanViewSpecialRecord();
uint16_t ui_ChanViewListStart();
uint16_t ui_ChanViewCurrent();
uint16_t ui_ChanViewSelectedChannel();
uint16_t ui_ChanViewSelectedGroup();
uint8_t ui_ChanViewGroupFlag();
uint8_t ui_ChanViewMode();
uint8_t ui_ChanViewPending();
uint16_t ui_ChanViewPendingValue();
uint16_t ui_ChanViewLevelValue();
uint16_t ui_ChanViewLevelChannel();
uint16_t ui_ChanViewSpecialExtra();
// Special mode n (1..3) holds.
bool ui_ChanViewSpecialMode(uint32_t n);
// The member-selected record and the chooser record (0xFFFF none).
uint16_t ui_ChanViewMemberSelected();
uint16_t ui_ChanViewChooserRecord();

// ---- Kinds ----

ListCursor* ui_ZoneListNew();
ListCursor* ui_ZoneChannelListNew();
ListCursor* ui_ChannelRingNew(uint16_t channel);
ListCursor* ui_EntryRingNew(uint16_t entry);
ListCursor* ui_ZoneChooserNew(uint16_t record);
// Binds the slot itself; false when it could not.
bool ui_NetworkRingBind(uint8_t slot, uint16_t parameter, uint8_t node, uint8_t port, uint8_t wrap,
                        uint8_t with_extra);

uint32_t ui_ZoneActivate(ListCursor* c, uint8_t node, uint8_t port);
uint32_t ui_ZoneChannelActivate(ListCursor* c, uint8_t node, uint8_t port);
uint32_t ui_ZoneChooserActivate(ListCursor* c, uint8_t node, uint8_t port);
uint32_t ui_NetworkRingActivate(ListCursor* c, uint8_t node, uint8_t port);

// The number of the current entry: 0x10704 of a type-2 entry's zone-channel
// entry, 0x11020 of the zone-list record otherwise (0 and logged when the
// record is beyond its table).
uint16_t ui_ZoneChannelNumber(const ListCursor* c);

extern const ListProviderOps kZoneListOps;         // kind 0
extern const ListProviderOps kZoneChannelOps;      // kinds 1 and 18
extern const ListProviderOps kZoneChannelNumberOps;  // kind 2
extern const ListProviderOps kRingOps;             // kinds 3 and 4
extern const ListProviderOps kZoneChooserOps;      // kind 26
extern const ListProviderOps kNetworkRingOps;      // kind 39
extern const ListFilterOps kZoneEntryFilter;       // kind 0: entries of type 9 or 2
extern const ListFilterOps kChannelFlagFilter;     // kind 18: type 2 entries whose channel has 0x1052A set
