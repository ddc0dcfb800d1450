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
// Aliases are shown (screen setting kind 30).
bool mmi_SettingKind30Get();

// ---- Messages ----
// The stored user text (persistent variable 95): true when not empty,
// copied into out when given; the text saved there.
bool mmi_UserTextLoad(char* out, uint32_t size);
void mmi_UserTextSave(const char* text);
// The message service's length limit; messages allowed on the channel.
uint32_t mmi_MessageMaxLength();
// The radio's own unit id.
uint32_t mmi_OwnUnitId();
// A message request to the PERS task: code (1 reply, 2, 3 a typed unit,
// 4 a group), destination value, the text and the destination text.
void mmi_PostMessageSend(uint32_t code, uint32_t value, const char* text, const char* destination);

// ---- Calls and entries ----
// The current channel (the temporary one when in force).
uint16_t mmi_CurrentChannel();
// A temporary channel selection is in force or may start; one is in force.
bool mmi_ChannelSelectAllowed();
bool mmi_TempChannelActive();
// The key (or the group of keys 17..27) is still held: the stand-in takes
// the framework's last key, which a release resets.
bool mmi_KeyHeld(uint32_t key);
// The current notice record (44 bytes, its text from byte 29) and whether
// one is valid ("mmi_NoticeStateValid"); the record is fatal when none is.
// The stand-in's record holds the text the tests give it.
bool mmi_NoticeStateValid();
const uint8_t* mmi_NoticeState();
void mmi_NoticeStateFakeText(const char* text);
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
// Digits for a channel to the PERS task (request 0x1C3C, short form).
void mmi_PostPersRequest1C3CShort(uint32_t kind, uint16_t channel, const char* text, uint32_t length);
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
