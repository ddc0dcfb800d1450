#include "location/services/small_services.h"

#include <cstring>

#include "core/heap.h"
#include "core/time_base.h"
#include "drivers/structured_log.h"
#include "mmi/heads/head_state.h"

SelectionBlock* mmi_SelectionBlockNew() {
  auto* b = static_cast<SelectionBlock*>(sys_Malloc(sizeof(SelectionBlock)));
  // The whole block, not only the entries: its other fields are read before
  // the engine's first message could fill them.
  std::memset(b, 0, sizeof *b);
  return b;
}

SelectionBlock* mmi_SelectionBlockGet() { return mmi_HeadSelectionBlock(); }

uint32_t mmi_SelectionIndexGet() {
  const SelectionBlock* b = mmi_HeadSelectionBlock();
  return b != nullptr ? b->index : 0;
}

uint32_t mmi_SelectionValueGet() {
  const SelectionBlock* b = mmi_HeadSelectionBlock();
  return b != nullptr ? b->value : 0;
}

void pd_ServiceLogRecord(uint8_t direction, uint16_t length) {
  uint8_t* cursor = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_PACKET_DATA, &cursor);
  if (r == nullptr) return;  // logging off or no free buffer (counted by the log)
  log_SmlogPutU32(&cursor, static_cast<uint32_t>(sys_NowMs()));
  log_SmlogPutU8(&cursor, direction);
  log_SmlogPutU16(&cursor, length);
  log_SmlogRecordSubmit(r);
}
