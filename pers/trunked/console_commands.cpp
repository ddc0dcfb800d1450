#include "pers/trunked/console_commands.h"

#include <cstdio>

#include "calls/call_features.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "core/fault_log.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/mode2/mode2.h"
#include "pers/status/request_services.h"
#include "platform/hal/hal.h"
#include "trunking/compat/group_crypto_aliases.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_channel_requests.h"

namespace {

constexpr uint32_t kDone = 0;
constexpr uint32_t kBadParameters = 3;
constexpr uint32_t kShortWords = 10;
constexpr uint32_t kRawWordsMax = 12;
constexpr uint32_t kRawWordsShort = 10;
constexpr uint32_t kLine = 40;

bool Enter(const ConsoleCommand* c, const ConsoleReply* r, uint32_t id) {
  if (c == nullptr || r == nullptr) {
    log_Error(PERS_LOG_CMD_NO_RECORD, HAL_HERE(), (c == nullptr ? 1u : 0u) | (r == nullptr ? 2u : 0u), id);
    return false;
  }
  if (c->id != id) log_Error(PERS_LOG_CMD_WRONG_ID, HAL_HERE(), c->id, id);
  return true;
}

bool NoParameter(const ConsoleCommand* c) { return cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0; }
bool Integers(const ConsoleCommand* c) { return cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) != 0; }

// The low 24 bits of x as three byte words, high byte first.
void Put24(uint16_t* w, uint32_t x) {
  w[0] = static_cast<uint16_t>(x >> 16 & 0xFF);
  w[1] = static_cast<uint16_t>(x >> 8 & 0xFF);
  w[2] = static_cast<uint16_t>(x & 0xFF);
}

// ---- 755's listing ------------------------------------------------------------

struct KeyListCursor {
  uint32_t next;
  uint16_t selected;
};
KeyListCursor g_keys;

void KeyLine(uint32_t index, uint16_t selected, char* line, uint32_t size) {
  uint32_t ref = 0;
  if (!kmm_KeyRefAt(index, &ref)) {
    (void)snprintf(line, size, "%02d EMPTY", static_cast<int>(index));
    return;
  }
  uint16_t keyset = 0, algorithm = 0, storage = 0, key = 0;
  kmm_KeyRefFields(ref, &keyset, &algorithm, &storage, &key);
  (void)snprintf(line, size, storage == selected ? "%02d %02x %02x %05d %04x*" : "%02d %02x %02x %05d %04x",
                 static_cast<int>(index), static_cast<unsigned>(keyset), static_cast<unsigned>(algorithm),
                 static_cast<int>(storage), static_cast<unsigned>(key));
}

// One line per part; the part after the last index is the prompt.
void ContinueKeys(ConsoleReply* body, void* cursor) {
  auto* c = static_cast<KeyListCursor*>(cursor);
  if (c->next >= PERS_KEY_LIST_LINES) return;
  char line[kLine];
  KeyLine(c->next, c->selected, line, sizeof line);
  c->next++;
  cctm_TextSet(&body->value, line);
  (void)cctm_TextAppendChar(&body->value, '\r');
  if (c->next < PERS_KEY_LIST_LINES) cctm_ReplySetContinuation(body, ContinueKeys, c);
}

void StartModeServices() {
  pers_Mode2Start();
  call_ResetCallFeatures();
}

}  // namespace

void cctm_Cmd722(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, PERS_CMD_SHORT_REQUEST)) return;
  if (!Integers(c) || cctm_IntListCount(&c->params) != 2 || cctm_IntListInRange(&c->params, 0, 0, 6) == 0) {
    r->status = kBadParameters;
    return;
  }
  const int32_t type = cctm_IntListGet(&c->params, 0);
  const uint32_t value = static_cast<uint32_t>(cctm_IntListGet(&c->params, 1)) & 0xFFFF;
  uint16_t w[kShortWords] = {};
  static constexpr uint16_t kKindWord[] = {0, 0, 0, 1, 127, 126, 0};
  switch (type) {
    case 0:
    case 2:
      Put24(&w[4], value);
      break;
    case 1:
      w[5] = static_cast<uint16_t>(value >> 8);
      w[6] = static_cast<uint16_t>(value & 0xFF);
      break;
    default:
      w[3] = kKindWord[type];
      Put24(&w[4], trk_GetOwnUnitId());
      Put24(&w[7], value);
      break;
  }
  trk_SendShortRequest(w, kShortWords);
}

void cctm_Cmd752(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, PERS_CMD_RAW_REQUEST)) return;
  if (NoParameter(c)) {
    r->status = kDone;
    return;
  }
  if (!Integers(c)) {
    r->status = kBadParameters;
    return;
  }
  const uint32_t count = cctm_IntListCount(&c->params);
  if (count != kRawWordsMax && count != kRawWordsShort) return;
  pers_RequestServicesStart();
  StartModeServices();
  uint16_t w[kRawWordsMax] = {};
  for (uint32_t i = 0; i < count; i++) w[i] = static_cast<uint16_t>(cctm_IntListGet(&c->params, i));
  trk_SendShortRequest(w, count);
  r->status = kDone;
}

void cctm_Cmd755(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, PERS_CMD_KEY_SLOTS)) return;
  if (NoParameter(c)) {
    StartModeServices();
    g_keys = {0, trk_GetSelectedGroupSlot()};
    r->status = kDone;
    ContinueKeys(r, &g_keys);
    return;
  }
  if (!Integers(c) || cctm_IntListCount(&c->params) != 1) return;
  StartModeServices();
  const int32_t n = cctm_IntListGet(&c->params, 0);
  if (n == 0) {
    r->status = kDone;
    trk_SetSelectedGroupSlot(0);
    return;
  }
  // A storage id is 16 bits: a value beyond them names no key.
  uint32_t ref = 0;
  if (n > 0 && n <= 0xFFFF && kmm_KeyRefFindByStorage(&ref, static_cast<uint16_t>(n), 0, 1, 1)) {
    r->status = kDone;
    trk_SetSelectedGroupSlot(static_cast<uint16_t>(n));
    return;
  }
  r->status = kBadParameters;
  trk_SetSelectedGroupSlot(0);
}

void cctm_Cmd764(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, PERS_CMD_NV_ITEM15)) return;
  if (!Integers(c) || cctm_IntListCount(&c->params) != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    r->status = kBadParameters;
    return;
  }
  trk_RegistrationOffSet(static_cast<uint8_t>(cctm_IntListGet(&c->params, 0)));
  r->status = kDone;
}
