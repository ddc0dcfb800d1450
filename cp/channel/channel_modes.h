// Channel modes: the layers that run the physical channel in turn, each with
// one operation table per mode index 0..3. Selection, release, suspend and
// resume (a linked mode is selected before and released after the mode that
// depends on it), completion events passed to the link upcall, channel events
// forwarded to the active mode, and the periodic insertion schedule.
//
// Everything runs on the CP task; the step timer only posts the step.
//
// A channel event (a session command, CP message 0x1804) with no active event
// operation is refused: while the link is busy with 0x0C0A {code, 0x40};
// while it is idle it is logged and gets the least answer
// (cp_RefuseSessionCommand).
//
// Fatal stops (info1, info2): a selection with a null argument (mode, 0); a
// stop with no active mode or stop operation (active mode, 0);
// an insertion client without a participation function (type, 0) or taking
// part without a producer (slot, 0).
#pragma once

#include <cstdint>

constexpr uint32_t CP_MODE_NONE = 5;
constexpr uint32_t CP_MODES = 4;
constexpr uint32_t CP_INSERT_UNIT_MS = 360;
constexpr uint32_t CP_INSERT_ENTRIES = 9;

// Completion events of the modes.
enum : uint32_t { CP_MODE_SELECTED = 11, CP_MODE_RELEASED = 12 };

// A channel event record: word, request code, flags (bit 6 insertion).
struct ChannelEventRecord {
  uint32_t word;
  uint8_t code;
  uint8_t flags;
};
constexpr uint8_t CP_EVENT_INSERT_FLAG = 0x40;

struct ChannelModeOps {
  uint16_t linked;  // 0..3, CP_MODE_NONE: none
  void (*select)(void* arg);
  void (*release)();
  void (*suspend)();
  void (*resume)();
  void (*event)(const ChannelEventRecord* record);
  void (*stop)(const void* arg);
  void (*abort)();
  uint8_t (*busy)();
  void (*scan_notice)(uint32_t code);
  void (*notify)(bool is_current, uint32_t kind, bool flag);
  void (*periodic)(const uint8_t* item);
};

using ChannelModeDoneFn = void (*)();
using ChannelLinkUpcall = void (*)(uint32_t context, uint32_t kind, uint32_t data);

struct InsertionContext {
  uint32_t active_mode;
  uint8_t flag;
};
// A producer's item: the address of its bytes (22 for the P25 link), valid
// until the next call of the producer; nullptr: nothing to insert now. The
// mode copies what it keeps.
using InsertionProducerFn = const uint8_t* (*)();
using InsertionParticipateFn = uint32_t (*)(const InsertionContext* context, InsertionProducerFn* producer);

struct InsertionEntry {
  int8_t initial;  // units of 360 ms; negative: no schedule
  uint16_t steps;
  uint16_t slot1;
  int8_t duration1;
  uint16_t slot2;  // 0xFFFF none
  int8_t duration2;
};
const InsertionEntry& cp_InsertionEntry(uint32_t index);

// The manager state, read by the channel link machine and tests.
struct ChannelModesState {
  uint32_t phase;  // 0 idle, 1 selecting, 2 releasing, 3 suspending, 4 resuming
  uint32_t active;
  uint32_t suspended;
};
ChannelModesState cp_ChannelModesView();

void cp_ChannelModesReset();
uint32_t cp_SetChannelModeOps(uint32_t index, const ChannelModeOps* ops);
uint32_t cp_SetLinkUpcall(ChannelLinkUpcall fn);
uint32_t cp_GetActiveChannelMode();
const ChannelModeOps* cp_GetChannelModeOps(uint32_t index);
uint32_t cp_SelectChannelMode(uint32_t mode, void* arg, ChannelModeDoneFn done);
uint32_t cp_ReleaseChannelMode(ChannelModeDoneFn done);
uint32_t cp_SuspendChannelMode(uint32_t mode);
uint32_t cp_ResumeChannelMode(uint32_t mode);
void cp_OnChannelModeEvent(uint32_t context, uint32_t kind, uint32_t data);
void cp_ForwardChannelEvent(const uint8_t* record);
// The least answer to a session command (CP message 0x1804) on a channel
// whose mode has no handler for it: PERS 0x0C0A {u8 request code, u8 0, 2
// bytes 0, u32 0x100 in host order}, the Phase 2 link's refusal, which the
// PERS task takes as a refusal and frees the request's slot with. Without
// it the request would wait unanswered until its supervision stops the
// radio.
void cp_RefuseSessionCommand(uint8_t code);
// PERS 0x0C0A for the request slot code with the refusal flags.
void cp_SessionRefusalSend(uint8_t code, uint32_t flags);
constexpr uint32_t CP_SESSION_REFUSED_FLAGS = 0x100;
constexpr uint16_t CP_MSG_SESSION_COMMAND = 0x1804;
constexpr uint32_t CP_LOG_MODE_STOP_NONE = 5034;  // 0x1806 with no mode to stop (active mode, slot)
// Stops the active mode with arg (misuse, fatal: no mode active or one
// without a stop).
void cp_StopActiveChannelMode(const void* arg);
// The stop of a request slot's resend (CP message 0x1806, its 8-byte stop
// record: the slot's data, the slot at byte 4). With no mode active, or one
// without a stop, nothing holds the request any more: the slot is answered
// done (PERS 0x0C09) so it is freed, and the resend is logged
// (CP_LOG_MODE_STOP_NONE), instead of waiting unanswered for the slot's
// supervision stop.
void cp_StopActiveChannelModeRecord(const uint8_t* record);
void cp_AbortChannelModes();
bool cp_IsChannelModeBusy();
void cp_NotifyActiveModeScan(uint32_t code);
void cp_NotifyChannelModes(uint32_t kind, bool flag);
uint32_t cp_RegisterInsertionClient(uint32_t type, InsertionParticipateFn fn);
void cp_UpdateInsertionSchedule(uint8_t flag);
void cp_StopInsertionSchedule();
// The current schedule entry (-1 none) and step index.
int32_t cp_InsertionScheduleEntry();

void cp_ChannelModesTestReset();
