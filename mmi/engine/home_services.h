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

// The current head's call state: the call display state of its call block
// (0x1CAB, 0x1CAE, 0x1CAA keep it; 3 for a kind-1 head); the set writes it,
// as the home screen does when a call indication moves a head from 1 to 2.
uint32_t mmi_HeadCallState();
void mmi_HeadCallStateSet(uint32_t state);
// The head's special call state: a call is shown for the current head while
// its channel record carries the special display flag.
bool mmi_HeadSpecialCallState();
// The call on the display may be ended from the home screen (the end label
// of mode 7 and the own emergency's cancel): the call display shows one.
bool mmi_CallEndKeyCondition();
// The party of the call on the display (its frame's party id), the call id
// the home screen's acknowledge and direct call use; 0 while the call
// display is idle.
uint32_t mmi_HeadCallId();
// The back key's direct call to the shown party: only while the shown call
// is to a unit.
bool mmi_HeadDirectCallAllowed();
// The key feature call of a key feature record (0x1C29 with a feature the
// home screen does not run itself): the record is answered to the PERS task
// with 0x1C27 as the engine answers the records it keeps (value 2).
void mmi_ChoiceFeatureCall(uint32_t number, uint32_t value, uint32_t flags, uint32_t id, uint32_t feature,
                           uint8_t last);
// The head's alert end (indications 17 and 31): indications 82 and 62 off.
void mmi_AlertStop();
// The text pending for the home screen with its indication (home mode 16):
// nothing in the radio posts one, so it answers 0.
uint32_t mmi_PendingHomeText(uint32_t* indication);
// The main screen refreshed (the setter of setting kind 15, the position
// switch, a closing dialog): the home screen is rebuilt at once; without
// force not while the radio is idle (not fully running).
void mmi_HomeRefresh(uint32_t force);

// The level the meters draw, 0..1000: the adjustable level (its value of
// 0..255, the top of the stepped range) scaled to 1000. Always known once
// the engine runs.
bool mmi_LevelMeterValue(uint32_t* level);

// At the engine's start: the scan display off.
void mmi_HomeServicesInit();
