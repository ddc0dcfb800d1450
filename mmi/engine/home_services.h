// The engine's answers and small steps for the home screen and the status
// bar: the call phase and the conditions the home screen's priority rows
// read, the head's special channel display, the scan display of a request
// result, the party notice and the indication test.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

constexpr uint16_t MMI_PARTY_NOTICE_ID = 0x1C0F;   // an indication message of kind 6
constexpr uint32_t MMI_PARTY_NOTICE_KIND = 6;
constexpr uint32_t MMI_PARTY_NOTICE_BYTES = 28;
constexpr uint32_t MMI_INDICATION_ALERT_START = 62;
constexpr uint32_t MMI_FEATURE_SUBSTITUTE = 0x100;  // the head feature of items 209..211

// The call phase: the kind of the last call indication (0x1C0F) the call
// display took; phase 3 with code 36 is the channel-busy condition.
uint32_t mmi_CallPhase();
bool mmi_CallBusyCondition();
// A call is being set up: call display state 1 and the current record's
// sub-state (word 5) is not 5.
bool mmi_CallSetupActive();
// The back key is never bound to a call list: the radio keeps none.
bool mmi_CallListKeyEnabled();

// The special channel display flag of the head's channel record: byte +105
// of its last 0x1C7F; 0 for a slot without a record.
uint8_t mmi_HeadChannelSpecialFlag(uint8_t slot);
// The current head allows the item-211 substitution: its feature 0x100.
bool mmi_HeadSubstituteAllowed();
// The slot-18 mark: no state of the radio raises it, so it shows nothing
// outside the icon test (1 would blink it, 2 show it steadily).
uint32_t mmi_Slot18State();
// A programmable indicator channel shows an indication.
bool mmi_IndicationAnyActive();
// The current head has an alias text (its alias flag).
bool mmi_HeadAliasFlag();
// The current head's selected talkgroup: the value of its last 0x1C7F
// talkgroup update.
uint32_t mmi_HeadSelectedTalkgroup();
// The engine holds the home screen's key guard while the start-up key guard
// runs.
bool mmi_EngineHoldsKeyGuard();

// The alert start of an indication message (0x1C0F code 15): indication 62
// on, the alert's first step (mmi_AlertEnd switches 82 on at its end).
void mmi_AlertStart();

// Posts the party notice to this task: a 28-byte 0x1C0F of kind 6 with the
// code as its value (value 32 keeps the head's call texts), so the call
// display and the home screen take it as any other indication.
void mmi_PostPartyNotice(uint32_t code);

// The scan display of a request result (0x1C17): kind 0 off, 1 scanning
// (its argument kept), 2 the third display; the home screen's scan line
// shows while scanning.
void mmi_ScanDisplay(uint32_t kind, uint32_t arg);
bool mmi_ScanLineActive();
uint32_t mmi_ScanDisplayKind();

// At the engine's start: the scan display off.
void mmi_HomeServicesInit();
