// The transmit level the transmitter client gets: the requested (nominal)
// level, capped by the codeplug's transmit level limit (field 0x12203) while
// a session that needs it is active, or replaced by an override level that
// CP message 0x180D sets. Runs on the CP task; the limit on and off are
// posted to it.
//
// Fatal stop: the limit field not readable (field id, elements read).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"
#include "messages/pers.h"

constexpr uint32_t CALL_FIELD_TX_LIMIT = 0x12203;
constexpr uint16_t CALL_EVT_TX_OVERRIDE = MSG_ID_TX_OVERRIDE;
constexpr uint32_t CALL_TX_LEVEL_NOMINAL = 6;  // 0x180D: use the nominal level

void call_TxLimitOnPost();
void call_TxLimitOffPost();
void call_TxLimitOn();
void call_TxLimitOff();
void call_SetTxLevelDirect(uint32_t level);
uint32_t call_GetAppliedTxLevel();
// CP message 0x180D (messages/cp.h, MSG_ID_TX_LEVEL): the level and the
// override flag; m holds TX_LEVEL_NEEDS bytes at least.
void call_HandleTxLevelMessage(TaskMessage* m);

struct CallTxLevelView {
  uint8_t limit_active;
  uint8_t override_active;
  uint32_t override_level;
};
CallTxLevelView call_TxLevelView();
void call_TxLevelTestReset();
