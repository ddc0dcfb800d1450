#include "ui/lists/record_lists.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/charset.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/text.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint32_t kEntryText = 0x14900;
constexpr uint32_t kEntryType = 0x14901;
constexpr uint32_t kEntryValue = 0x14904;
constexpr uint32_t kZoneTable = 0x108FF;
constexpr uint32_t kChannelEntryZone = 0x10700;
constexpr uint32_t kChannelEntryChannel = 0x10701;
constexpr uint32_t kChannelEntryListEntry = 0x10703;
constexpr uint32_t kChannelEntryNumber = 0x10704;
constexpr uint32_t kRecordTypeA = 0x11002;
constexpr uint32_t kRecordTypeB = 0x11006;
constexpr uint32_t kFirstMode = 0x11007;
constexpr uint32_t kSecondMode = 0x11008;
constexpr uint32_t kThirdMode = 0x1100A;
constexpr uint32_t kFirstMember = 0x11016;
constexpr uint32_t kSecondMember = 0x11017;
constexpr uint32_t kThirdMember = 0x11018;
constexpr uint32_t kRingHead = 0x11019;
constexpr uint32_t kRecordListEntry = 0x1101F;
constexpr uint32_t kRecordNumber = 0x11020;
constexpr uint32_t kRecordZone = 0x11021;
constexpr uint32_t kSecondShown = 0x11029;
constexpr uint32_t kMemberEntry = 0x11201;
constexpr uint32_t kMemberNext = 0x11202;
constexpr uint32_t kMemberFlag = 0x11204;
constexpr uint32_t kMemberSkip = 0x11205;
constexpr uint32_t kNetworkType = 0x1C800;
constexpr uint32_t kTrunkedType = 3;
constexpr uint16_t kCandidateRecordMax = 300;
constexpr uint16_t kMemberRecordMax = 299;
constexpr uint16_t kOtherMembersMax = 5;
constexpr uint8_t kValueFirst = 1, kValueSecond = 2, kValueThird = 4, kValueShared = 8;
constexpr uint32_t kNameRoom = 36;

uint32_t R(uint32_t id, uint16_t record, uint32_t bits) {
  uint32_t v = 0;
  (void)ui_ListField(id, record, bits, &v);
  return v;
}

// The first and the second pair are designated in modes 1 and 3, the third
// in modes 0, 4 and 5.
bool PairOn(uint32_t mode) { return mode == 1 || mode == 3; }
bool ThirdOn(uint32_t mode) { return mode == 0 || mode == 4 || mode == 5; }

// Item fields of a zone-channel entry or zone-list record: the name of its
// list entry behind its zone's prefix, and the entry's type as its icon.
void NamedItem(uint16_t list_entry, uint16_t zone, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon) {
  char name[kNameRoom];
  ui_ListEntryName(list_entry, name, sizeof name);
  if (max_len != 0) {
    ui_ZonePrefixedName(name, zone, text, max_len);
    *len = static_cast<uint8_t>(strlen(text));
  } else {
    *len = 0;
  }
  *icon = ui_ListEntryType(list_entry);
}

void ChannelEntryItem(uint16_t entry, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon) {
  NamedItem(ui_ListField16(kChannelEntryListEntry, entry, 0), ui_ListField16(kChannelEntryZone, entry, 0), text,
            max_len, len, icon);
}

// The channel number of a zone-channel entry; 0 and logged when it cannot
// be read.
uint32_t ChannelNumber(uint16_t entry) {
  uint32_t v = 0;
  if (!ui_ListField(kChannelEntryNumber, entry, 16, &v)) log_Error(UI_LOG_RECORD_NUMBER, HAL_HERE(), entry, 0);
  return v;
}

// The network type (0x1C800) of a zone-channel entry's network; 0xFF when
// the entry, its channel or its network is beyond its table.
uint8_t EntryNetworkType(uint16_t entry, const uint8_t* types, uint16_t type_count) {
  uint32_t channel = 0;
  if (!ui_ListField(kChannelEntryChannel, entry, 16, &channel)) return 0xFF;
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(static_cast<uint16_t>(channel), &network) || network >= type_count) return 0xFF;
  return types[network];
}

uint16_t EntryNetwork(uint16_t entry) {
  uint32_t channel = 0;
  uint16_t network = CFG_NONE;
  if (ui_ListField(kChannelEntryChannel, entry, 16, &channel))
    (void)cfg_GetChannelNetwork(static_cast<uint16_t>(channel), &network);
  return network;
}

// ---- Kinds 19, 27, 28 ----

using RecordList = ListIndexWalk;
RecordList* RL(void* p) { return static_cast<RecordList*>(p); }

bool RecordIsEmpty(void* p) { return RL(p)->position == RECORD_LIST_NONE; }
void IndexSet(void* p, uint32_t position) {
  // Positions come only from this provider's own GetPos: a larger one is a
  // fault of the list code itself.
  if (position > 0xFFFF) SYS_FATAL(position, 0);
  RL(p)->position = static_cast<uint16_t>(position);
}
bool NotCurrent(void*) { return false; }

uint32_t RecordItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                    uint8_t* is_last, uint32_t* value) {
  const RecordList* l = RL(p);
  if (max_len != 0) text[0] = 0;
  *len = *icon = *is_first = *is_last = 0;
  *value = 0;
  if (l->position == RECORD_LIST_NONE) return 0;
  NamedItem(ui_ListField16(kRecordListEntry, l->position, 0), ui_ListField16(kRecordZone, l->position, 0), text,
            max_len, len, icon);
  *is_first = l->position == l->first ? 1 : 0;
  *is_last = l->position == l->last ? 1 : 0;
  return 1;
}

void RecordValue(void* p, uint32_t* out) {
  *out = RL(p)->position == RECORD_LIST_NONE ? 0 : R(kRecordNumber, RL(p)->position, 16);
}

void FreeObject(void* p) { sys_Free(p); }

bool RecordAcceptNotHidden(void* p) { return R(kRecordTypeA, RL(p)->position, 32) != 1; }

bool CurrentZonePasses(uint16_t record) {
  if (R(kRecordTypeA, record, 32) != 0 || R(kRecordTypeB, record, 32) != 2) return true;
  return ui_ListField16(kRecordZone, record, 0) == ui_CurrentZone();
}

bool RecordAcceptConfiguredZone(void* p) {
  const uint16_t r = RL(p)->position;
  if (R(kRecordTypeA, r, 32) == 0 && R(kRecordTypeB, r, 32) == 0) return false;
  return CurrentZonePasses(r);
}

bool RecordAcceptCurrentZone(void* p) { return CurrentZonePasses(RL(p)->position); }

// ---- Kind 20 ----

struct CandidateList {
  uint16_t position, first, last;
  uint8_t wrap;
  uint16_t record;
  MemberEntry* members;
  uint16_t member_count;
  uint8_t* types;  // 0x1C800 of each network
  uint16_t type_count;
  uint16_t trunked;
  int16_t other;
  uint64_t pair;
  uint8_t restricted;
};
CandidateList* CL(void* p) { return static_cast<CandidateList*>(p); }

void CandidateFree(CandidateList* c) {
  sys_Free(c->members);
  sys_Free(c->types);
  sys_Free(c);
}

CandidateList* CandidateBuild(uint8_t wrap, uint16_t record) {
  if (record > kCandidateRecordMax) log_Error(UI_LOG_RECORD_RANGE, HAL_HERE(), record, 20);
  auto* c = static_cast<CandidateList*>(sys_Malloc(sizeof(CandidateList)));
  std::memset(c, 0, sizeof *c);
  c->wrap = wrap;
  c->record = record;
  c->position = RECORD_LIST_NONE;
  c->type_count = ui_ListTableCount(kNetworkType);
  c->types = static_cast<uint8_t*>(sys_Malloc(c->type_count == 0 ? 1u : c->type_count));
  for (uint16_t n = 0; n < c->type_count; n++) c->types[n] = static_cast<uint8_t>(R(kNetworkType, n, 8));
  uint32_t zone = 0;
  if (!ui_ListField(kRecordZone, record, 16, &zone)) return c;
  c->members = ui_RecordMembers(record, &c->member_count);
  bool paired = false;
  for (uint16_t i = 0; i < c->member_count; i++) {
    const uint16_t e = c->members[i].entry;
    if (EntryNetworkType(e, c->types, c->type_count) == kTrunkedType) {
      c->trunked++;
      if (!paired) {
        c->pair = cfg_GetNetworkOwnSuid(EntryNetwork(e));
        paired = true;
      }
    } else {
      c->other++;
    }
  }
  // The call services keep no restriction of a zone-list record: none applies.
  c->restricted = 0;
  uint16_t first = 0;
  uint16_t last = ui_ListTableCount(kChannelEntryZone);
  if (c->member_count == 0 || last == 0 || !db_FindRecordsByValue(nullptr, kChannelEntryZone, zone, &first, &last))
    return c;
  c->first = first;
  c->last = static_cast<uint16_t>(last - 1);
  c->position = first;
  return c;
}

bool HasState(void* p, uint32_t operation) {
  if (p != nullptr) return true;
  log_Error(UI_LOG_CANDIDATE_NO_STATE, HAL_HERE(), operation, 0);
  return false;
}

bool CandidateIsEmpty(void* p) { return !HasState(p, 1) || CL(p)->position == RECORD_LIST_NONE; }
uint32_t CandidateGet(void* p) { return HasState(p, 2) ? CL(p)->position : RECORD_LIST_NONE; }
void CandidateSet(void* p, uint32_t position) {
  if (position > 0xFFFF) SYS_FATAL(position, 0);
  if (HasState(p, 3)) CL(p)->position = static_cast<uint16_t>(position);
}
void CandidateFirst(void* p) {
  if (HasState(p, 4)) CL(p)->position = CL(p)->first;
}
void CandidateLast(void* p) {
  if (HasState(p, 5)) CL(p)->position = CL(p)->last;
}
uint32_t CandidatePrev(void* p) {
  if (!HasState(p, 6) || CL(p)->position == CL(p)->first) return 0;
  CL(p)->position--;
  return 1;
}
uint32_t CandidateNext(void* p) {
  if (!HasState(p, 7) || CL(p)->position == CL(p)->last) return 0;
  CL(p)->position++;
  return 1;
}

uint32_t CandidateItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                       uint8_t* is_last, uint32_t* value) {
  if (max_len != 0) text[0] = 0;
  *len = *icon = *is_first = *is_last = 0;
  *value = 0;
  if (CandidateIsEmpty(p)) return 0;
  const CandidateList* c = CL(p);
  ChannelEntryItem(c->position, text, max_len, len, icon);
  *is_first = c->position == c->first ? 1 : 0;
  *is_last = c->position == c->last ? 1 : 0;
  return 1;
}

void CandidateValue(void* p, uint32_t* out) { *out = CandidateIsEmpty(p) ? 0 : ChannelNumber(CL(p)->position); }

void CandidateDestroy(void* p) {
  if (p != nullptr) CandidateFree(CL(p));
}

// A rebuilt list keeps its position when it still lies in the new range;
// else it goes to the nearer end, or with wrap to the other one.
uint16_t KeptPosition(uint16_t old, uint16_t first, uint16_t last, uint8_t wrap) {
  if (old >= first && old <= last) return old;
  const bool below = old < first;
  if (wrap != 0) return below ? last : first;
  return below ? first : last;
}

uint32_t CandidateEvent(TaskMessage* event, void** provider) {
  if (event->id != LIST_EVENT_MEMBERS_CHANGED || *provider == nullptr) return 1;
  CandidateList* old = CL(*provider);
  CandidateList* c = CandidateBuild(old->wrap, old->record);
  if (c->position != RECORD_LIST_NONE && old->position != RECORD_LIST_NONE)
    c->position = KeptPosition(old->position, c->first, c->last, c->wrap);
  CandidateFree(old);
  *provider = c;
  return 0;
}

bool IsMember(const CandidateList* c, uint16_t entry) {
  for (uint16_t i = 0; i < c->member_count; i++)
    if (c->members[i].entry == entry) return true;
  return false;
}

bool CandidateAcceptNotMember(void* p) { return !CandidateIsEmpty(p) && !IsMember(CL(p), CL(p)->position); }

bool CandidateAcceptCompatible(void* p) {
  if (CandidateIsEmpty(p)) return false;
  const CandidateList* c = CL(p);
  const bool trunked = EntryNetworkType(c->position, c->types, c->type_count) == kTrunkedType;
  const bool flag31 = cfg_GetZoneListFlag31(c->record);
  if (c->trunked != 0) {
    if (trunked) return flag31 && cfg_GetNetworkOwnSuid(EntryNetwork(c->position)) == c->pair;
    return c->other < kOtherMembersMax;
  }
  if (flag31 && c->restricted != 0) return true;
  return !trunked;
}

// ---- Kinds 21 to 25 ----

struct MemberList {
  RecordList walk;  // first: the index walk works on it
  uint16_t record;
  uint32_t sub_kind;
  MemberEntry* members;
  uint16_t count;
  uint8_t wrap;
};
MemberList* ML(void* p) { return static_cast<MemberList*>(p); }

// The designated entry of a sub-kind when its designation is on.
bool Designated(uint16_t record, uint32_t sub_kind, uint16_t* entry) {
  switch (sub_kind) {
    case 2:
      *entry = static_cast<uint16_t>(R(kFirstMember, record, 16));
      return PairOn(R(kFirstMode, record, 32));
    case 3:
      *entry = static_cast<uint16_t>(R(kSecondMember, record, 16));
      return PairOn(R(kSecondMode, record, 32));
    case 4:
      *entry = static_cast<uint16_t>(R(kThirdMember, record, 16));
      return ThirdOn(R(kThirdMode, record, 32));
    default:
      return false;
  }
}

MemberList* MemberBuild(uint8_t wrap, uint16_t record, uint32_t sub_kind) {
  if (record > kMemberRecordMax) log_Error(UI_LOG_RECORD_RANGE, HAL_HERE(), record, 21);
  auto* l = static_cast<MemberList*>(sys_Malloc(sizeof(MemberList)));
  std::memset(l, 0, sizeof *l);
  l->wrap = wrap;
  l->record = record;
  l->sub_kind = sub_kind;
  l->members = ui_RecordMembers(record, &l->count);
  if (l->count == 0) {
    l->walk.position = MEMBER_LIST_NONE;
    return l;
  }
  l->walk.last = static_cast<uint16_t>(l->count - 1);
  uint16_t entry = 0;
  if (Designated(record, sub_kind, &entry))
    for (uint16_t i = 0; i < l->count; i++)
      if (l->members[i].entry == entry) {
        l->walk.position = i;
        break;
      }
  return l;
}

void MemberFree(MemberList* l) {
  sys_Free(l->members);
  sys_Free(l);
}

bool MemberIsEmpty(void* p) { return ML(p)->walk.position == MEMBER_LIST_NONE; }

uint8_t MemberBits(const MemberList* l, const MemberEntry& m) {
  uint8_t bits = m.count > 1 ? kValueShared : 0;
  const uint16_t r = l->record;
  if (PairOn(R(kFirstMode, r, 32)) && R(kFirstMember, r, 16) == m.entry) bits |= kValueFirst;
  if (PairOn(R(kSecondMode, r, 32)) && R(kSecondMember, r, 16) == m.entry) bits |= kValueSecond;
  if (ThirdOn(R(kThirdMode, r, 32)) && R(kThirdMember, r, 16) == m.entry) bits |= kValueThird;
  return bits;
}

uint32_t MemberItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                    uint8_t* is_last, uint32_t* value) {
  if (max_len != 0) text[0] = 0;
  *len = *icon = *is_first = *is_last = 0;
  *value = 0;
  const MemberList* l = ML(p);
  if (l->walk.position >= l->count) return 0;
  const MemberEntry& m = l->members[l->walk.position];
  ChannelEntryItem(m.entry, text, max_len, len, icon);
  *value = MemberBits(l, m);
  *is_first = l->walk.position == l->walk.first ? 1 : 0;
  *is_last = l->walk.position == l->walk.last ? 1 : 0;
  return 1;
}

void MemberValue(void* p, uint32_t* out) {
  const MemberList* l = ML(p);
  *out = l->walk.position < l->count ? ChannelNumber(l->members[l->walk.position].entry) : 0;
}

void MemberDestroy(void* p) { MemberFree(ML(p)); }

uint32_t MemberEvent(TaskMessage* event, void** provider) {
  if (event->id != LIST_EVENT_MEMBERS_CHANGED) return 1;
  MemberList* old = ML(*provider);
  MemberList* l = MemberBuild(old->wrap, old->record, old->sub_kind);
  if (l->count != 0 && old->walk.position != MEMBER_LIST_NONE)
    l->walk.position = KeptPosition(old->walk.position, l->walk.first, l->walk.last, l->wrap);
  MemberFree(old);
  *provider = l;
  return 0;
}

bool MemberAcceptKind21(void* p) {
  const MemberList* l = ML(p);
  if (l->walk.position >= l->count) return false;
  const MemberEntry& m = l->members[l->walk.position];
  const uint8_t bits = MemberBits(l, m);
  if ((bits & (kValueFirst | kValueThird)) != 0) return false;
  if ((bits & kValueSecond) != 0 && R(kSecondShown, l->record, 32) == 0) return false;
  if (cfg_IsEntryP25Trunked(m.entry) && !cfg_GetZoneListFlag31(l->record)) return false;
  return R(kMemberFlag, m.member, 32) != 0;
}

}  // namespace

// ---- Shared walks and reads ----

uint32_t ui_ListIndexGet(void* w) { return static_cast<ListIndexWalk*>(w)->position; }
void ui_ListIndexFirst(void* w) { static_cast<ListIndexWalk*>(w)->position = static_cast<ListIndexWalk*>(w)->first; }
void ui_ListIndexLast(void* w) { static_cast<ListIndexWalk*>(w)->position = static_cast<ListIndexWalk*>(w)->last; }

uint32_t ui_ListIndexPrev(void* p) {
  auto* w = static_cast<ListIndexWalk*>(p);
  if (w->position <= w->first) return 0;
  w->position--;
  return 1;
}

uint32_t ui_ListIndexNext(void* p) {
  auto* w = static_cast<ListIndexWalk*>(p);
  if (w->position >= w->last) return 0;
  w->position++;
  return 1;
}

ListKindCursor* ui_ListKindCursorNew(uint8_t kind, uint16_t first, uint16_t start, uint16_t parameter) {
  auto* k = static_cast<ListKindCursor*>(sys_Malloc(sizeof(ListKindCursor)));
  std::memset(k, 0, sizeof *k);
  ui_ListCursorInit(&k->c, first, start);
  k->c.parameter = parameter;
  k->kind = kind;
  return k;
}

bool ui_ListField(uint32_t id, uint16_t record, uint32_t bits, uint32_t* out) {
  *out = 0;
  if (!cfg_HasRecord(id, record)) {
    log_Error(UI_LOG_RECORD_READ, HAL_HERE(), id, record);
    return false;
  }
  *out = cfg_Read(id, record, bits);
  return true;
}

uint16_t ui_ListField16(uint32_t id, uint16_t record, uint16_t dflt) {
  uint32_t v = 0;
  return ui_ListField(id, record, 16, &v) ? static_cast<uint16_t>(v) : dflt;
}

uint16_t ui_ListTableCount(uint32_t id) {
  cfg_CheckOpen(id);
  return db_GetRecordCount(nullptr, id | 0xFF);
}

uint8_t ui_ListEntryName(uint16_t entry, char* text, uint8_t size) {
  if (size == 0) return 0;
  text[0] = 0;
  if (entry == 0 || !cfg_HasRecord(kEntryText, entry)) return 0;
  const uint16_t n = db_ReadString(nullptr, kEntryText, entry, static_cast<uint16_t>(size - 1), 0, text, 0);
  text[n] = 0;
  return static_cast<uint8_t>(n);
}

uint8_t ui_ListEntryType(uint16_t entry) {
  return entry == 0 || !cfg_HasRecord(kEntryType, entry) ? 0 : static_cast<uint8_t>(cfg_Read(kEntryType, entry, 8));
}

uint16_t ui_ListEntryValue(uint16_t entry) {
  return entry == 0 || !cfg_HasRecord(kEntryValue, entry) ? 0 : static_cast<uint16_t>(cfg_Read(kEntryValue, entry, 16));
}

// ---- Item text and key map ----

void ui_ZonePrefixedName(const char* name, uint16_t zone, char* out, uint8_t size) {
  if (size == 0) return;
  if (ui_ListTableCount(kZoneTable) <= 1) {
    sys_StrlCpy(out, name, size);
    return;
  }
  char prefix[3] = {'?', 0, 0};
  if (zone >= 1 && zone <= 26) {
    prefix[0] = static_cast<char>('A' + zone - 1);
  } else if (zone > 26) {
    const uint32_t z = zone - 27u;
    prefix[0] = static_cast<char>('A' + z / 26 % 26);
    prefix[1] = static_cast<char>('A' + z % 26);
  }
  snprintf(out, size, "%s%s %s", prefix, ":", name);
}

char ui_ListKeyOfChar(char ch) {
  // The upper halves of the three display code pages (Windows-1252, the
  // Cyrillic 1251 and 1250): letters with diacritics give the key of their
  // base letter, Cyrillic letters the key of the national keypads, the
  // no-break space '0', everything else '1'.
  static constexpr char kUpper[3][129] = {
      "11111111117161911111111111716199"
      "01111111111111111111111111111111"
      "22222222333344443666666168888987"
      "22222222333344443666666168888989",
      "11111111111111111111111111111111"
      "06641211313111141144211131314114"
      "22223333444455556666777788889999"
      "22223333444455556666777788889999",
      "11111111117178991111111111717899"
      "01151211117111191115111112715159"
      "72222522233334433666666178888987"
      "72222522233334433666666178888981",
  };
  static constexpr char kLetters[] = "22233344455566677778889999";
  const auto c = static_cast<uint8_t>(ch);
  if (c >= 0x80) {
    const uint32_t setting = sys_CharsetSetting();
    return kUpper[setting == 1 ? 1 : setting == 2 ? 2 : 0][c - 0x80];
  }
  if (c == ' ') return '0';
  if (c >= '0' && c <= '9') return ch;
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  return '1';
}

// ---- Member array ----

MemberEntry* ui_RecordMembers(uint16_t record, uint16_t* count) {
  *count = 0;
  uint32_t head = 0;
  if (!ui_ListField(kRingHead, record, 16, &head) || head == 0) return nullptr;
  const uint16_t room = cfg_CountListMembers(record);
  if (room == 0) return nullptr;
  auto* a = static_cast<MemberEntry*>(sys_Malloc(sizeof(MemberEntry) * room));
  uint16_t n = 0;
  uint32_t node = head;
  uint32_t links = 0;
  bool cut = false;
  while (node != 0) {
    uint32_t skip = 0, entry = 0, next = 0;
    if (!ui_ListField(kMemberSkip, static_cast<uint16_t>(node), 32, &skip) ||
        !ui_ListField(kMemberEntry, static_cast<uint16_t>(node), 16, &entry) ||
        !ui_ListField(kMemberNext, static_cast<uint16_t>(node), 16, &next)) {
      // A member beyond its table: the stored ring is broken, no member is
      // trusted.
      sys_Free(a);
      return nullptr;
    }
    if (skip == 0) {
      uint16_t i = 0;
      while (i < n && a[i].entry != entry) i++;
      if (i < n) {
        if (a[i].count < 0xFF) a[i].count++;
      } else if (n < room) {
        a[n++] = {static_cast<uint16_t>(entry), static_cast<uint16_t>(node), 1};
      } else {
        cut = true;
        break;
      }
    }
    if (++links >= LIST_WALK_LIMIT) {
      cut = true;
      break;
    }
    node = next;
    if (node == head) break;
  }
  if (cut) log_Error(UI_LOG_MEMBER_OVERFLOW, HAL_HERE(), record, room);
  if (n == 0) {
    sys_Free(a);
    return nullptr;
  }
  *count = n;
  return a;
}

// ---- Constructors and activations ----

void* ui_RecordListNew(uint16_t start) {
  auto* l = static_cast<RecordList*>(sys_Malloc(sizeof(RecordList)));
  const uint16_t n = ui_ListTableCount(kRecordZone);
  l->first = 0;
  l->last = n == 0 ? 0 : static_cast<uint16_t>(n - 1);
  l->position = n == 0 ? RECORD_LIST_NONE : start == RECORD_LIST_NONE || start > l->last ? uint16_t{0} : start;
  return l;
}

void* ui_CandidateListNew(uint8_t wrap, uint16_t record) { return CandidateBuild(wrap, record); }

void* ui_MemberListNew(uint8_t wrap, uint16_t record, uint32_t sub_kind) {
  return MemberBuild(wrap, record, sub_kind);
}

uint32_t ui_RecordInfoSend(void* provider, uint8_t node, uint8_t port) {
  const RecordList* l = RL(provider);
  if (l->position == RECORD_LIST_NONE) return 0;
  uint8_t* b = pers_ReplyAlloc(MSG_ID_RECORD_INFO, LIST_VALUE_BYTES, node, port);
  msg_ListValuePut(b, node, port, l->position);
  pers_ReplySend(b);
  return 0;
}

void ui_MembershipRequestSend(uint16_t entry, uint16_t record, uint8_t node, uint8_t port) {
  uint8_t* b = pers_ReplyAlloc(LIST_MSG_MEMBERSHIP, 20, node, port);
  sys_PutBe16(b + 16, entry);
  sys_PutBe16(b + 18, record);
  pers_ReplySend(b);
}

uint32_t ui_CandidateActivate(void* provider, uint8_t node, uint8_t port) {
  if (!CandidateIsEmpty(provider)) ui_MembershipRequestSend(CL(provider)->position, CL(provider)->record, node, port);
  return 0;
}

uint32_t ui_MemberActivate(void* provider, uint8_t node, uint8_t port) {
  const MemberList* l = ML(provider);
  if (l->walk.position < l->count) ui_MembershipRequestSend(l->members[l->walk.position].entry, l->record, node, port);
  return 0;
}

const ListProviderOps kRecordListOps = {nullptr,          RecordIsEmpty,     ui_ListIndexGet,  IndexSet,
                                        ui_ListIndexFirst, ui_ListIndexLast,  ui_ListIndexPrev, ui_ListIndexNext,
                                        RecordItem,       NotCurrent,        RecordValue,      FreeObject};
const ListProviderOps kCandidateListOps = {CandidateEvent, CandidateIsEmpty, CandidateGet,  CandidateSet,
                                           CandidateFirst, CandidateLast,    CandidatePrev, CandidateNext,
                                           CandidateItem,  NotCurrent,       CandidateValue, CandidateDestroy};
const ListProviderOps kMemberListOps = {MemberEvent,       MemberIsEmpty,    ui_ListIndexGet,  IndexSet,
                                        ui_ListIndexFirst, ui_ListIndexLast, ui_ListIndexPrev, ui_ListIndexNext,
                                        MemberItem,        NotCurrent,       MemberValue,      MemberDestroy};
const ListFilterOps kRecordNotHiddenFilter = {RecordAcceptNotHidden, nullptr};
const ListFilterOps kRecordConfiguredZoneFilter = {RecordAcceptConfiguredZone, nullptr};
const ListFilterOps kRecordCurrentZoneFilter = {RecordAcceptCurrentZone, nullptr};
const ListFilterOps kCandidateNotMemberFilter = {CandidateAcceptNotMember, nullptr};
const ListFilterOps kCandidateCompatibleFilter = {CandidateAcceptCompatible, nullptr};
const ListFilterOps kMemberKind21Filter = {MemberAcceptKind21, nullptr};
