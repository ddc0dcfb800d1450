// The record of a screen of one kind, as the entry, editor and view screens
// read theirs: null for a window of another kind or without a record; the
// checked form logs the caller's fault line with the screen's item and kind.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

template <class Record>
Record* ui_RecordOfKind(const QwWindow* screen, uint32_t kind) {
  ScreenRecord* r = ui_ScreenRecord(screen);
  if (r == nullptr || r->kind != kind) return nullptr;
  return reinterpret_cast<Record*>(r);
}

template <class Record>
Record* ui_RecordOfKindOrLog(const QwWindow* screen, uint32_t kind, uint32_t line) {
  Record* record = ui_RecordOfKind<Record>(screen, kind);
  if (record == nullptr) {
    const ScreenRecord* r = ui_ScreenRecord(screen);
    log_Error(line, HAL_HERE(), r != nullptr ? r->item : 0, r != nullptr ? r->kind : 0);
  }
  return record;
}
