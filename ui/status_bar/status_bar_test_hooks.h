// Test-only view of the status bar: its icon table, the slot-8 value, the
// signal blanking flag, a reset that also ends its timers, and the notice
// hook that sees each request the engine's callers make ("name" and its
// argument, -1 when it has none): at start-up the module's own, which does
// nothing; a test that watches the requests puts its own in (null: the own
// again; it stays across the boot reset); the one before is returned.
#pragma once

#include <cstdint>

#include "ui/status_bar/status_bar.h"

using StatusNoticeFn = void (*)(const char* name, int32_t arg);
StatusNoticeFn ui_StatusNoticeOwn();
StatusNoticeFn ui_StatusNoticeTestSet(StatusNoticeFn fn);
void ui_StatusBarTestReset();
// STATUS_ICON_MAX entries; null without a status bar.
const StatusIconEntry* ui_StatusIconEntries();
uint8_t ui_StatusSlot8Value();
uint8_t ui_StatusSignalBlank();
// Lays the slots out again from these STATUS_SLOT_COUNT widths (a font
// that measures only some reference texts).
void ui_StatusBarLayoutWith(const uint32_t* widths);
