// Stand-ins of the MMI application's operations the entry screens and the
// message notices call (not built yet), with their final names (marked
// PLACEHOLDER). They answer from mmi_EngineFake's answers by name and record
// their calls in mmi_EngineFake ("name args"), so the tests can set the
// application's state and see its requests.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// ---- Outputs and notices ----
// The output the application marks as the current one (0..5).
uint32_t mmi_OutputCurrentIndex();
// A notice for another head may take over the display.
bool mmi_NoticeHeadCondition();
// The engine may switch heads now.
bool mmi_HeadSwitchAllowed();
// Switch to the head the unit's message is for.
void mmi_HeadSwitchForUnit(uint32_t unitId);
// The alert conditions of a received message (indication 79 over 78).
bool mmi_MessageAlertCondition();

// ---- Messages ----
// The message service's length limit; messages allowed on the channel.
uint32_t mmi_MessageMaxLength();
// The destination kind of a new message (1, 2, 3, 6 used by the screens).
uint32_t mmi_MessageDestKind();
// The application's message send condition.
bool mmi_MessageSendCondition();
// A call request to a unit (calling a message's sender back).
void mmi_CallRequestUnit(uint32_t unit);
// Opens the application's status screen.
void mmi_StatusScreenOpen();

// ---- Calls and entries ----
// Cancels the call request a call result dialog shows (recorded).
void mmi_CallRequestCancel();
// The class of the current call state (1 number, 2 in-call digits, 3 dial).
uint32_t mmi_CallStateClass();
// A call set-up is free for a new dialled call.
bool mmi_CallSetupFree();
// The entry's call preparation ends.
void mmi_EntryPrepareEnd();
// Power-key actions an open screen holds or releases.
void mmi_PowerKeyActionTake(uint32_t action);
void mmi_PowerKeyActionRelease(uint32_t action);
// The text equals the stored blocked number; the blocked action.
bool mmi_NumberBlocked(const char* text);
void mmi_BlockedAction(uint32_t action);
// The call request of an entered number: 0 accepted, 1 refused, other
// values only redraw.
uint32_t mmi_EntryCallRequest(uint32_t item, const char* text);
// The code request: submit (request 18) and cancel (request 17).
void mmi_CodeEntrySubmit(const char* text);
void mmi_CodeEntryCancel();
// A request by typed number to the PERS task.
void mmi_RequestByNumber(uint32_t kind, uint32_t number, uint32_t flag);
// An in-call digit sent (on 1) or released (on 0).
void mmi_SendDigit(uint16_t channel, uint32_t on, char digit);
// The call end action of a call state notice that is not for this head.
void mmi_EntryCallEnd();
// The call record of an identity entry can be prepared.
bool mmi_CallRecordPrepare();
// The current call record an identity entry is built from: with a template
// ("X" a digit, "Q" a digit also kept as suffix, "-" a separator; the two
// marker characters shown as "G" and "R"), or a plain identity of a length
// with its fill character; type 4 is a number entry.
struct MmiIdCallRecord {
  uint8_t templateFlag;
  uint8_t wildcard;  // "*" and the second marker enter a wildcard digit
  char tmpl[64];
  char markerG;
  char markerR;
  char fill;  // 0: none
  uint8_t limit;
  uint32_t type;
};
bool mmi_CallRecordValid();
MmiIdCallRecord mmi_CallRecord();
