#include "trunking/identity_texts.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/text.h"
#include "cp/core/tx_data_providers.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "trunking/registration_records.h"
#include "trunking/report_hooks.h"
#include "trunking/roaming_list.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint32_t kNetUnitAliasList = 0x11551;
constexpr uint32_t kNetPhoneList = 0x11574;
constexpr uint32_t kNetAliasText = 0x1C83C;
constexpr uint32_t kNetAliasEnable = 0x1C83D;
constexpr uint32_t kNetSystemList = 0x1E602;
constexpr uint32_t kNetSystemId = 0x1E600;
constexpr uint32_t kNetWacn = 0x1E601;
constexpr uint32_t kUnitId = 0x1CC02;
constexpr uint32_t kUnitList = 0x1CC03;
constexpr uint32_t kUnitAliasText = 0x1CC04;
constexpr uint32_t kUnitCount = 0x1CCFF;
constexpr uint32_t kUnitIdMax = 0xFFFFFF;
constexpr uint32_t kAliasTextChars = 14;  // the node texts' longest
constexpr uint32_t kGroupWacn = 0x1CA00;
constexpr uint32_t kGroupSystem = 0x1CA01;
constexpr uint32_t kGroupId = 0x1CA02;
constexpr uint32_t kGroupList = 0x1CA03;
constexpr uint32_t kGroupText = 0x1CA04;
constexpr uint32_t kGroupCount = 0x1CAFF;
constexpr uint32_t kKeyText = 0x1DE00;
constexpr uint32_t kKeyNumber = 0x1DE01;
constexpr uint32_t kKeyCount = 0x1DEFF;
constexpr uint32_t kSystemText = 0x1D604;
constexpr uint32_t kPhoneNumber = 0x1EB00;
constexpr uint32_t kPhoneList = 0x1EB02;
constexpr uint32_t kPhoneText = 0x1EB03;
constexpr uint32_t kPhoneCount = 0x1EBFF;
constexpr uint32_t kPhoneNumberChars = 40;
constexpr uint8_t kRecordHead[] = {0x01, 0x00, 0x00, 0xD8, 0x07};

struct TalkerAlias {
  TrkTalkerAliasView v;
  uint16_t handle;
};
TalkerAlias g;

// Filler texts before the first set-up; never shown.
void Fill() {
  g = {};
  std::memcpy(g.v.own, "--------", TRK_ALIAS_CHARS);
  std::memcpy(g.v.received, "--------", TRK_ALIAS_CHARS);
}
[[maybe_unused]] const bool g_filled = (Fill(), true);

uint16_t NetworkOf(uint16_t channel) {
  return cfg_IsValidChannelIndex(channel, nullptr) ? cfg_GetChannelNetworkRaw(channel) : CFG_NONE;
}

uint16_t R16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(cfg_Read(id, record, 16)); }

uint16_t RecordCount(uint32_t table) {
  cfg_CheckOpen(table);
  return db_GetRecordCount(nullptr, table);
}

void SetLength(uint8_t* outLen, uint32_t n) {
  if (outLen != nullptr) *outLen = static_cast<uint8_t>(n > 0xFF ? 0xFF : n);
}

// The node text of a text number into out (at most size - 1 characters,
// terminated); its length. A size of 0 writes nothing.
uint32_t Text(uint16_t number, char* out, uint32_t size) {
  if (size == 0) return 0;
  if (number == 0) {
    out[0] = '\0';
    return 0;
  }
  return cfg_GetNodeText(number, out, size);
}

// A bounded appender: at most cap - 1 characters, always terminated, and
// the count written (never what would have been).
struct Appender {
  char* out;
  uint32_t cap;
  uint32_t n;
  void Add(const char* s, uint32_t len) {
    for (uint32_t i = 0; i < len && n + 1 < cap; ++i) out[n++] = s[i];
    out[n] = '\0';
  }
  void Add(const char* s) { Add(s, static_cast<uint32_t>(std::strlen(s))); }
};

// "Sys: %05lX:%03hX"
void AddSystem(Appender* a, uint32_t wacn, uint16_t system) {
  char text[16] = "Sys: ";
  (void)sys_FormatHexN(wacn & 0xFFFFF, 5, text + 5);
  text[10] = ':';
  (void)sys_FormatHexN(system & 0xFFF, 3, text + 11);
  text[14] = '\0';
  a->Add(text);
}

// "ID: %lu"
void AddUnit(Appender* a, uint32_t unit) {
  char digits[12];
  uint32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + unit % 10);
    unit /= 10;
  } while (unit != 0);
  char text[16] = "ID: ";
  for (uint32_t i = 0; i < n; ++i) text[4 + i] = digits[n - 1 - i];
  text[4 + n] = '\0';
  a->Add(text);
}

/// Talker alias ///

uint32_t OnPaused(uint32_t value) {
  if (g.v.state > TRK_ALIAS_DISABLED) g.v.state = TRK_ALIAS_PAUSED;
  return value;
}

uint32_t OnResumed(uint32_t value) {
  if (g.v.state > TRK_ALIAS_DISABLED) g.v.state = TRK_ALIAS_OFFERED;
  return value;
}

CpTxData FetchRecord() { return {g.v.record, TRK_ALIAS_RECORD_BYTES}; }

bool Provide(const uint32_t* request, CpTxDataFetchFn* outFetch) {
  const uint32_t state = g.v.state;
  if (state != TRK_ALIAS_OFFERED) log_Error(TRK_LOG_ALIAS_PROVIDER, HAL_HERE(), state, request[0]);
  if (state < TRK_ALIAS_OFFERED || request[0] != 1) return false;
  *outFetch = FetchRecord;
  return true;
}

void AliasReceived(const TrkEvent* event) {
  if (g.v.state < TRK_ALIAS_OFFERED || trk_GetRegistrationKind() != 0) return;
  uint32_t n = 0;
  while (n < TRK_ALIAS_CHARS && event->bytes[TRK_EV_ALIAS_TEXT + n] != 0) {
    g.v.received[n] = static_cast<char>(event->bytes[TRK_EV_ALIAS_TEXT + n]);
    ++n;
  }
  g.v.received[n] = '\0';
  g.v.receivedLength = n;
  g.v.state = TRK_ALIAS_RECEIVED;
}

// The bus calls under its lock: only a copy is posted.
void AliasHeard(const TrkEvent* event) {
  void* args = sys_PostCall(TASK_PERS, trk_EventRunCopy<AliasReceived>, TRK_EVENT_BYTES);
  std::memcpy(args, event->bytes, TRK_EVENT_BYTES);
  sys_PostCommit(TASK_PERS);
}

void FirstSetUp() {
  g.handle = trk_EventHandleAlloc();
  if (!trk_EventSubscribe(AliasHeard, TRK_EVENT_TALKER_ALIAS, g.handle))
    log_Error(TRK_LOG_ALIAS_SUBSCRIBE, HAL_HERE(), TRK_EVENT_TALKER_ALIAS, g.handle);
  cp_TxDataProviderSet(TRK_TX_PROVIDER_ALIAS, Provide);
  trk_AddReportHook(0, OnPaused);
  trk_AddReportHook(1, OnResumed);
}

}  // namespace

/// Texts ///

bool trk_FormatSuid(const Suid* suid, uint16_t channel, uint32_t maxLen, char* out, uint8_t* outLen,
                    uint16_t* outTextNumber) {
  if (out != nullptr && maxLen != 0) out[0] = '\0';
  SetLength(outLen, 0);
  if (outTextNumber != nullptr) *outTextNumber = 0;
  const uint16_t network = NetworkOf(channel);
  uint16_t record = CFG_NONE;
  if (network != CFG_NONE) {
    const TrkUnitQuery q{R16(kNetUnitAliasList, network), suid->unitId & 0xFFFFFF,
                         suid->wacnId != 0 ? suid->wacnId : cfg_Read(kNetWacn, network, 32),
                         suid->systemId != 0 ? suid->systemId : R16(kNetSystemId, network)};
    record = trk_FindUnitRecord(q, channel);
  }
  if (record != CFG_NONE) {
    const uint16_t number = R16(kUnitAliasText, record);
    if (number == 0) return false;
    if (out != nullptr && outLen != nullptr) SetLength(outLen, Text(number, out, maxLen));
    if (outTextNumber != nullptr) *outTextNumber = number;
    return true;
  }
  if (out == nullptr || outLen == nullptr) return false;
  if (suid->systemId == 0 || suid->wacnId == 0 ||
      (suid->systemId == trk_GetOwnSystemId() && suid->wacnId == trk_GetOwnWacnId()))
    return true;
  // Only the characters written are reported: a short maxLen cuts the text
  // and its length together, so a caller copying *outLen bytes never reads
  // past the terminator.
  Appender a{out, maxLen, 0};
  if (maxLen == 0) return true;
  AddUnit(&a, suid->unitId);
  a.Add("...\n");
  const uint32_t left = maxLen - a.n;
  const uint16_t name = trk_FindSystemName(suid->systemId, suid->wacnId, trk_GetCurrentNetworkIndex(),
                                           static_cast<uint16_t>(left > 0xFFFF ? 0xFFFF : left), out + a.n);
  if (name != 0) {
    a.n += name;
  } else {
    AddSystem(&a, suid->wacnId, suid->systemId);
  }
  SetLength(outLen, a.n);
  return true;
}

bool trk_FormatOwnIdentity(const Suid* suid, char* out, uint32_t size, uint8_t useAlias, uint8_t* outLen,
                           uint16_t* outTextNumber) {
  if (useAlias == 0 || g.v.state != TRK_ALIAS_RECEIVED)
    return trk_FormatSuid(suid, trk_GetCurrentChannelIndex(), size, out, outLen, outTextNumber);
  if (size <= 7) log_Error(TRK_LOG_OWN_ALIAS_SIZE, HAL_HERE(), size, 0);
  const uint32_t length = g.v.receivedLength;
  if (length == 0 || length > TRK_ALIAS_CHARS) log_Error(TRK_LOG_OWN_ALIAS_LENGTH, HAL_HERE(), length, 0);
  Appender a{out, size, 0};
  if (size != 0) a.Add(g.v.received, length > TRK_ALIAS_CHARS ? TRK_ALIAS_CHARS : length);
  SetLength(outLen, a.n);
  if (outTextNumber != nullptr) *outTextNumber = 0xFFFF;
  return true;
}

// Among the group's records of the list, the first whose identity matches
// gives the text. Without useOwnSystem the first mismatch reads the group's
// first record as a fallback text (kept only when that record has one).
bool trk_FindGroupAlias(const Sgid* sgid, uint16_t listId, uint8_t useOwnSystem, char* out, uint32_t size,
                        uint8_t* outLen) {
  if (size != 0) out[0] = '\0';
  SetLength(outLen, 0);
  const uint16_t count = RecordCount(kGroupCount);
  const uint32_t ownWacn = trk_GetOwnWacnId();
  const uint16_t ownSystem = trk_GetOwnSystemId();
  uint16_t first = CFG_NONE;
  bool fallbackRead = false;
  bool fallback = false;
  for (uint16_t i = 0; i < count; ++i) {
    if (R16(kGroupList, i) != listId || R16(kGroupId, i) != sgid->group) continue;
    if (first == CFG_NONE) first = i;
    uint32_t wacn = cfg_Read(kGroupWacn, i, 32);
    uint16_t system = R16(kGroupSystem, i);
    if (useOwnSystem != 0) {
      if (wacn == 0) wacn = ownWacn;
      if (system == 0) system = ownSystem;
    }
    if (wacn == sgid->wacnId && system == sgid->systemId) {
      const uint16_t number = R16(kGroupText, i);
      if (number == 0) return false;
      SetLength(outLen, Text(number, out, size));
      return true;
    }
    if (useOwnSystem == 0 && !fallbackRead) {
      fallbackRead = true;
      const uint16_t number = R16(kGroupText, first);
      if (number != 0) {
        SetLength(outLen, Text(number, out, size));
        fallback = true;
      }
    }
  }
  return fallback;
}

void trk_GetKeyAlias(uint16_t keyNumber, char* out, uint8_t* outLen) {
  const uint16_t count = RecordCount(kKeyCount);
  for (uint16_t i = 0; i < count; ++i) {
    if (R16(kKeyNumber, i) != keyNumber) continue;
    (void)sys_FormatDecimalN(keyNumber, 5, out);
    const uint16_t number = R16(kKeyText, i);
    const uint32_t name = Text(number, out + 5, TRK_KEY_NAME_CHARS + 1);
    out[5 + name] = '\0';
    SetLength(outLen, 5 + name);
    return;
  }
}

bool trk_GetKeyName(uint16_t keyNumber, char* out, uint32_t size, uint8_t* outLen) {
  if (size != 0) out[0] = '\0';
  SetLength(outLen, 0);
  if (keyNumber == 0) return false;
  uint16_t first = 0;
  uint16_t last = RecordCount(kKeyCount);
  if (last == 0 || !db_FindRecordsByValue(nullptr, kKeyNumber, keyNumber, &first, &last)) return false;
  const uint16_t number = R16(kKeyText, first);
  if (number == 0) return false;
  SetLength(outLen, Text(number, out, size));
  return true;
}

bool trk_GetSiteName(uint32_t wacn, uint16_t systemId, uint16_t a, uint16_t b, char* out, uint32_t size,
                     uint8_t* outLen) {
  if (size != 0) out[0] = '\0';
  SetLength(outLen, 0);
  const uint16_t channel = trk_GetCurrentChannelIndex();
  const uint16_t network = NetworkOf(channel);
  if (network == CFG_NONE) return false;
  const TrkSystemQuery q{R16(kNetSystemList, network), systemId, b, wacn, a, true};
  const uint16_t record = trk_FindSiteRecordForChannel(q, channel);
  if (record == CFG_NONE) return false;
  const uint16_t number = R16(kSystemText, record);
  if (number == 0) return false;
  SetLength(outLen, Text(number, out, size));
  return true;
}

bool trk_FindPhoneAlias(const char* number, uint16_t channel, char* out, uint32_t size, uint8_t* outLen) {
  if (size != 0) out[0] = '\0';
  SetLength(outLen, 0);
  const uint16_t network = NetworkOf(channel);
  if (network == CFG_NONE) return false;
  const uint16_t list = R16(kNetPhoneList, network);
  const uint16_t count = RecordCount(kPhoneCount);
  const size_t wanted = std::strlen(number);
  for (uint16_t i = 0; i < count; ++i) {
    if (R16(kPhoneList, i) != list) continue;
    char stored[kPhoneNumberChars + 1];
    const uint16_t n = db_ReadString(nullptr, kPhoneNumber, i, kPhoneNumberChars, 0, stored, 0);
    if (n != wanted || std::memcmp(stored, number, n) != 0) continue;
    const uint16_t text = R16(kPhoneText, i);
    if (text == 0) return false;
    SetLength(outLen, Text(text, out, size));
    return true;
  }
  return false;
}

namespace {
struct ChosenNumber {
  bool kept;
  uint16_t parameter;
  uint8_t length;
  char text[TRK_CHOSEN_NUMBER_CHARS + 1];
};
ChosenNumber g_chosen;
}  // namespace

uint32_t trk_SetNetworkText(uint16_t parameter, const char* text, uint8_t length) {
  const size_t n = text == nullptr ? 0 : strnlen(text, length < TRK_CHOSEN_NUMBER_CHARS ? length : TRK_CHOSEN_NUMBER_CHARS);
  if (n == 0) return 0;
  g_chosen.kept = true;
  g_chosen.parameter = parameter;
  g_chosen.length = static_cast<uint8_t>(n);
  std::memcpy(g_chosen.text, text, n);
  g_chosen.text[n] = '\0';
  return 1;
}

uint32_t trk_ChosenNumber(uint16_t parameter, char* out, uint32_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  if (!g_chosen.kept || g_chosen.parameter != parameter) return 0;
  const uint32_t n = g_chosen.length < size - 1 ? g_chosen.length : size - 1;
  std::memcpy(out, g_chosen.text, n);
  out[n] = '\0';
  return n;
}

uint32_t cfg_UnitIdFromText(uint16_t channel, const char* text, uint32_t* id, uint32_t) {
  if (text == nullptr || text[0] == '\0' || id == nullptr) return 1;
  // A unit id written in decimal.
  uint64_t v = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9' && v <= kUnitIdMax) v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  if (*p == '\0') {
    if (v == 0 || v > kUnitIdMax) return 1;
    *id = static_cast<uint32_t>(v);
    return 0;
  }
  // Else the alias of a unit of the channel's network's unit alias list.
  const uint16_t network = NetworkOf(channel);
  if (network == CFG_NONE) return 1;
  const uint16_t list = R16(kNetUnitAliasList, network);
  const uint16_t count = RecordCount(kUnitCount);
  const size_t wanted = std::strlen(text);
  for (uint16_t i = 0; i < count; ++i) {
    if (R16(kUnitList, i) != list) continue;
    char alias[kAliasTextChars + 1];
    const uint32_t n = Text(R16(kUnitAliasText, i), alias, sizeof alias);
    if (n == 0 || n != wanted || std::memcmp(alias, text, n) != 0) continue;
    const uint32_t unit = cfg_Read(kUnitId, i, 32) & kUnitIdMax;
    if (unit == 0) continue;
    *id = unit;
    return 0;
  }
  return 1;
}

/// Talker alias ///

void trk_PackAlias(const char* text, uint32_t length, uint8_t* out) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < TRK_ALIAS_CHARS; ++i) {
    const uint8_t c = i < length ? static_cast<uint8_t>(text[i]) & 0x7F : 0;
    bits = bits << 7 | c;
  }
  for (uint32_t i = 0; i < 7; ++i) out[i] = static_cast<uint8_t>(bits >> (48 - 8 * i));
}

void trk_TalkerAliasUpdate() {
  if (g.v.state > TRK_ALIAS_DISABLED) g.v.state = TRK_ALIAS_DISABLED;
  const uint16_t network = trk_GetCurrentNetworkIndex();
  if (!trk_IsP25DigitalActive() || network == CFG_NONE || cfg_Read(kNetAliasEnable, network, 1) == 0) return;
  char text[TRK_ALIAS_CHARS + 1] = {};
  const uint16_t n = db_ReadString(nullptr, kNetAliasText, network, TRK_ALIAS_CHARS, 0, text, 0);
  std::memcpy(g.v.own, text, sizeof text);
  g.v.ownLength = n;
  std::memset(g.v.record, 0, sizeof g.v.record);
  std::memcpy(g.v.record, kRecordHead, sizeof kRecordHead);
  trk_PackAlias(text, n, g.v.record + sizeof kRecordHead);
  if (g.v.state == TRK_ALIAS_NOT_SET_UP) {
    g.v.state = TRK_ALIAS_OFFERED;
    FirstSetUp();
  }
  if (g.v.state != TRK_ALIAS_PAUSED && g.v.state != TRK_ALIAS_RECEIVED) g.v.state = TRK_ALIAS_OFFERED;
}

void trk_GetOwnAliasText(uint8_t* outEnabled, char* out, uint16_t* outLen) {
  const uint16_t network = trk_GetCurrentNetworkIndex();
  const bool readable = network != CFG_NONE;
  if (readable && cfg_Read(kNetAliasEnable, network, 1) != 0) {
    *outEnabled = 1;
    const uint16_t n = db_ReadString(nullptr, kNetAliasText, network, TRK_ALIAS_CHARS, 0, out, 0);
    out[n] = '\0';
    *outLen = n;
    return;
  }
  *outEnabled = 0;
  *outLen = readable ? TRK_ALIAS_CHARS : 0;
  std::memset(out, 0, TRK_ALIAS_CHARS + 1);
}

void trk_GetUnitAliasText(bool* ok, char* out, uint8_t* length) {
  uint8_t enabled = 0;
  char text[TRK_ALIAS_CHARS + 1] = {};
  uint16_t n = 0;
  trk_GetOwnAliasText(&enabled, text, &n);
  if (enabled == 0 || n == 0) {
    *ok = false;
    *length = 0;
    return;
  }
  if (n > TRK_ALIAS_CHARS) n = TRK_ALIAS_CHARS;
  std::memcpy(out, text, n);
  *length = static_cast<uint8_t>(n);
  *ok = true;
}

const TrkTalkerAliasView& trk_TalkerAliasTestView() { return g.v; }
void trk_IdentityTextsPowerUp() {
  Fill();
  g_chosen = {};
}
void trk_IdentityTextsTestReset() { trk_IdentityTextsPowerUp(); }
