// Selection persistence and the power-up selection: the selected address
// and trunked list survive a restart in persistent variables; at power-up
// and whenever the last session ends the radio selects a channel again from
// what was saved, from the PERS power-up source, or from the codeplug's
// default. Also the stored alternate list and the address hook through which
// another module is told the network of the selected address.
//
// Persistent variables (written inside update sessions):
//   63  2 B  alternate list (0xFFFF none)
//   64  1 B  a trunked list was in service (1) or not (0)
//   65  2 B  selected address (zone-channel entry)
//   66  2 B  trunked list in service
//   67  2 B  address or list handed over by the PERS power-up source
// Saved values come from an earlier codeplug: an entry that is not a valid
// channel index or at or beyond the entry count, and a list at or beyond the
// list count, count as not saved.
//
// PERS task only.
#pragma once

#include <cstdint>

enum : uint16_t {
  CALL_NV_ALTERNATE_LIST = 63,
  CALL_NV_LIST_FLAG = 64,
  CALL_NV_ADDRESS = 65,
  CALL_NV_LIST = 66,
  CALL_NV_POWERUP = 67,
};

enum : uint32_t {
  CALL_LOG_LIST_FLAG_UNSAVED = 3630,  // item 64 not written: no update session (value, 0)
  CALL_LOG_LIST_UNSAVED = 3649,       // item 66 not written: no update session (list, 0)
  CALL_LOG_RESTORE_REFUSED = 3661,    // the restore's call request was refused (result, handle)
};

// The RAM copy loaded at start; also resets the session table and the call
// features.
void call_LoadSelectionCopy();
void call_SaveAddress(uint16_t address);
uint16_t call_GetSavedAddress();
uint8_t call_ReadSavedList(uint16_t* list);
void call_SetListFlag(uint8_t flag);
void call_SetSavedList(uint16_t list);
uint16_t call_GetAlternateList(uint16_t list);
void call_SetAlternateList(uint16_t list, uint32_t node, uint32_t port);
uint8_t call_RestoreSavedSelection();
void call_SubmitChannelRestore(uint16_t address);
using CallAddressHook = void (*)(uint16_t network);
void call_SetAddressHook(CallAddressHook hook);
void call_ApplyAddress(uint16_t network);
void call_SelectAtPowerUp(uint8_t flag);
// PERS message 0x2814: the power-up selection with the PERS power-up flag.
void call_OnMsg2814(uint8_t flag);

// Test support: the RAM copy and the hook back to power-up.
void call_SelectionPersistenceTestReset();
