// What the I/O functions and lines call of services built elsewhere at the
// same time: the indexed operation table and the emergency input and
// selector of the indexed operations, the packet data service steps and the
// saved enable of the external alert outputs. Stand-ins with their final
// names (marked PLACEHOLDER) that record their calls in pers_IoPendingFake
// and answer from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An operation handler of the indexed operation table: (operation, asserted
// (1 while the line is active), argument 1, argument 2).
using IndexedOpFn = void (*)(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
constexpr uint32_t INDEXED_OP_COUNT = 64;
// The table's handler of operation op (below 64); null when it has none.
IndexedOpFn pers_IndexedOpHandler(uint32_t op);

bool pers_EmergencyInputActive();
// The emergency input's pending action is 1 or 4.
bool pers_EmergencyInputAltAction();
void pers_SelectorHoldSet(uint8_t hold);

// Packet data service steps A and B (B with a copy of the value).
void net_PostServiceA();
void net_PostServiceB(const uint16_t* value);

// The saved enable of the external alert outputs (persistent item 78).
bool cfg_AlertEnableSaved();

struct PersIoPendingFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  uint64_t missing_ops;           // operations whose handler is absent (bit = operation)
  bool emergency_active;
  bool emergency_alt_action;
  bool alert_enable_saved;
};
PersIoPendingFake* pers_IoPendingFake();
void pers_IoPendingTestReset();
