#include "location/areas/position_messages.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/task.h"
#include "location/areas/area_actions.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_lists.h"

namespace {

constexpr uint32_t kCodes[5] = {1, 2, 4, 3, 6};
constexpr uint16_t kAreaMarker = 501;  // a listed value that names no area

struct State {
  const LocRule* globals;
  uint16_t globalCount;
  LocRule sent[LOC_POSITION_SENT_MAX] = {{16, 0xFFFF, LOC_RULE_GLOBAL}};
  uint16_t sentCount = 1;
  uint8_t inFlight;
  uint8_t enabled, fixState, on;
};
State g;

// The completions a receiver may name, by id.
struct DoneRow {
  uint32_t id;
  void (*fn)();
};
void Done() {
  g.inFlight = 0;
  loc_ActionRun();
}
constexpr DoneRow kDone[] = {{LOC_POSITION_DONE_ID, Done}};

void SendState() {
  if (g.enabled == 0) return;
  uint8_t m[LOC_POSITION_STATE_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {LOC_POSITION_STATE_BYTES, LOC_MSG_POSITION_STATE, 0};
  m[8] = 4;
  m[9] = 2;
  m[12] = g.fixState;
  m[13] = g.on;
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
}

void Append(LocRule* out, uint16_t max, uint16_t* n, const LocRule& r) {
  if (*n < max) out[(*n)++] = r;
}

}  // namespace

uint32_t loc_PositionCode(uint32_t parameter) { return parameter < 5 ? kCodes[parameter] : 0; }

uint8_t loc_PositionRulesCollect(const uint16_t* areas, uint16_t count, LocRule* out, uint16_t max, uint16_t* n) {
  std::memset(static_cast<void*>(out), 0, sizeof(LocRule) * max);
  *n = 0;
  if (cfg_PositionMessagesAllowed() == 0) return 0;
  uint16_t areaCount = 0;
  const LocArea* table = loc_Areas(&areaCount);
  uint16_t ruleCount = 0;
  const LocRule* rules = loc_Rules(&ruleCount);
  for (uint16_t i = 0; i < count; ++i) {
    if (areas[i] == kAreaMarker || areas[i] >= areaCount) continue;
    const LocArea& a = table[areas[i]];
    for (uint16_t r = 0; r < a.entryCount; ++r)
      if (rules[a.entryFirst + r].kind == 16) Append(out, max, n, rules[a.entryFirst + r]);
  }
  if (*n == 0) {
    if (g.globals != nullptr) {
      for (uint16_t r = 0; r < g.globalCount; ++r)
        if (g.globals[r].kind == 16) Append(out, max, n, g.globals[r]);
    } else {
      Append(out, max, n, {16, 0xFFFF, LOC_RULE_GLOBAL});
    }
  }
  bool same = *n == g.sentCount;
  for (uint16_t i = 0; same && i < *n; ++i) same = out[i].parameter == g.sent[i].parameter;
  if (same) return 0;
  return *n != 0 && out[0].parameter == 0 ? 1 : 2;
}

void loc_PositionRulesQueue(const LocRule* list, uint16_t count, const GpsCoordParts* lon, const GpsCoordParts* lat) {
  for (uint16_t i = 0; i < count; ++i) {
    const LocActionRequest wanted{16, list[i].parameter, list[i].area};
    loc_ActionQueue(&wanted, 0, lon, lat);
    if (i < LOC_POSITION_SENT_MAX) g.sent[i] = list[i];
  }
  g.sentCount = count < LOC_POSITION_SENT_MAX ? count : LOC_POSITION_SENT_MAX;
  loc_ActionRun();
}

void loc_PositionMessageSend(const LocRule* list, uint16_t count) {
  uint8_t m[LOC_POSITION_MESSAGE_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {LOC_POSITION_MESSAGE_BYTES, LOC_MSG_POSITION, 0};
  m[8] = m[10] = sys_LocalNodeId();
  m[9] = m[11] = LOC_OWN_PORT;
  uint16_t n = 0;
  for (uint16_t i = 0; i < count && n < LOC_POSITION_ENTRIES; ++i) {
    const uint32_t code = loc_PositionCode(list[i].parameter);
    if (code == 0) continue;
    bool seen = false;
    for (uint16_t k = 0; k < n; ++k) seen |= sys_GetBe32(m + 12 + 8 * k) == code;
    if (seen) continue;
    sys_PutBe32(m + 12 + 8 * n, code);
    sys_PutBe32(m + 16 + 8 * n, list[i].area);
    ++n;
  }
  sys_PutBe16(m + 92, n);
  sys_PutBe32(m + 96, LOC_POSITION_DONE_ID);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
  g.inFlight = 1;
}

uint8_t loc_PositionMessageInFlight() { return g.inFlight; }

void loc_PositionMessageComplete(uint32_t id) {
  for (uint32_t i = 0; i < sizeof kDone / sizeof kDone[0]; ++i) {
    if (kDone[i].id != id) continue;
    sys_PostValue(TASK_PERS, [](void* args) { kDone[sys_ValueOf<uint32_t>(args)].fn(); }, i);
    return;
  }
  log_Error(LOC_LOG_POSITION_DONE_ID, HAL_HERE(), id, 0);
}

void loc_PositionGlobalRulesSet(const LocRule* rules, uint16_t count) {
  g.globals = rules;
  g.globalCount = count;
  sys_SendEvent(TASK_PERS, LOC_MSG_POSITION_RULES, 0);
}

void loc_PositionGlobalRulesReset() {
  g.globals = nullptr;
  g.globalCount = 0;
  sys_SendEvent(TASK_PERS, LOC_MSG_POSITION_RULES, 0);
  g.sent[0] = {16, 0xFFFF, LOC_RULE_GLOBAL};
  g.sentCount = 1;
  g.inFlight = 0;
}

void loc_PositionStateEnable(uint8_t enabled) {
  g.enabled = enabled;
  SendState();
}

void loc_PositionFixState(uint8_t fix) {
  g.fixState = fix;
  if (fix == 0) g.on = 0;
  SendState();
}

void loc_PositionSwitch(uint8_t on) {
  g.on = on;
  SendState();
}

void loc_PositionStateClear() { g.enabled = g.fixState = g.on = 0; }

void loc_PositionTestReset() { g = {}; }
