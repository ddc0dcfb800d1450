// The head state record: the user interface's mirror of the radio state as
// the PERS task reports it to one control head (kinds 0, 1 and 2), and the
// dispatcher that applies the PERS notifications to it.
//
// Offsets (+k) are bytes of the whole message (the 12-byte head first):
// words u32 and shorts u16 big-endian. A text at +k carries its length in
// the byte before it (+k-1); a text is cut to its field and to the message.
// A notification shorter than the bytes its row reads is logged (line 2310:
// id, size) and changes nothing; so is one for a node without a head or
// whose head has no record.
//
//   id      bytes  effect
//   0x1C0B   24    sub-kind +12, value +20: 2/3 mode1C6A (2/1 for value 1,
//                  else 0), 4 option4, 7 option7 (1 for value 1, 0 for 2)
//   0x1C14   12    rememberedValue/Flag cleared (unless the channel shows
//                  its special display)
//   0x1C18  177    personality words +12 +16 +20 +76, persByte +116,
//                  setting kind 30 from +117, flags +120, words +124 +128,
//                  code +133, text +29, persLimit +24 (at most 160),
//                  +170, +174, +176, headName +138; kind 1: +180 (184)
//   0x1C46  144    unit texts +23 +35 +68 +101 +117, unitByte +140,
//                  unitShort +142; +12..+15, +141 and +16 to slotInfo
//   0x1C5C   24    status event: category +12, code +16, byte +20
//   0x1C65   16    callType12/14 from +12; status icon 17
//   0x1C6A   24    mode1C6A = +20
//   0x1C70   28    mode1C70 = +24
//   0x1C72   21    eventActive (+16), eventCode +12, eventFlags +20
//   0x1C7A  100    button (byte +96, 0..15) name, text +14 NUL-terminated
//                  (at most 80)
//   0x1C7F  109    flag byte +108; channel or talkgroup (+106) update;
//                  the channel form's entry index +12 is the head's channel
//   0x1C80   28    talkgroupShown cleared (+20 = 2, +24 = 1, byte +16 = key)
//   0x1C81   68    talkgroup 2 (+12 set) or alias (+66, text +17)
//   0x1C82  127    only with byte +126: slot state 3 for slot +12, ...
//   0x1C83   45    level slot +12 (0..3); with byte +20 the current slot
//   0x1C84   30    radioShort +12, radioMode +16, featureMask +20,
//                  radioWord +24, callKindByte +29
//   0x1C86   24    line state +20 of slot +12 (0..3)
//   0x1C94   20    status94 (+16 = 2)
//   0x1C9D   17    dioPin +12, dioLevel +16
//   0x1C9E   17    kind +12: 13 option13, 16 option16 from +16
//   0x1CA8   13    callFlagA = +12
//   0x1CAA   28    call end
//   0x1CAB  394    call start (alias lengths +84/+172/+260, text +301)
//   0x1CAE  202    call update by +12
//   0x1CBA   34    info bytes and words
//   0x1CBB   46    info words and short
//   0x1CCE   13    flagBit1 (bit 1, only sets), infoByte2 (bit 4),
//                  flagBit5 (bit 5) of +12
//   0x1CD2   17    lockState = +16 when +12 is 3 (kinds above 2: logged)
//   0x1CFA   16    presence: 1 for +12 = 0, 0 for 1..3
//   0x1D07   14    headByte0 +12, headByte1 +13
//   0x1D47   32    time offset: kind +12, present +13, zone text +15,
//                  minutes +30
//   0x1D4B   16    nameByte0 +13, nameByte1 +14, headName text +16
//   0x1D5F   84    line slot +20 (0..3) of type +12, value +24, text +28
//
// Status events (0x1C5C): categories 0, 4, 11, 12, 16 and 23 set their byte
// for code 0 and clear it for code 1; 1 the same for heads of kind 0..2;
// 2 ignores codes 6 and 7; 9 and 10 set status9 for code 0 and clear it for
// code 1 unless byte +20 is 3; 8 sets linkQuality (code 0 4, 1 1, 2 3, 3 2)
// and refreshes status icon 14; 13 sets infoByte1 to the code; 21 sets
// status21Seen once (the status bar is laid out again) and then status21;
// category 4 ignores code 4. Other codes of these categories are logged
// (line 2312), category 23 included: the PERS hub copies peers' events here
// too, so no code of one stops the radio. Other categories: nothing.
//
// Signal level: a ring of the last three levels (start -140) per record;
// while a call is shown a level is shown only when it is at least each
// stored level - 10, else the last shown level stays.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_LEVEL_SLOTS = 4;
constexpr int16_t MMI_SIGNAL_FLOOR = -140;
constexpr uint32_t MMI_SIGNAL_RING = 3;
constexpr uint32_t MMI_LINK_QUALITY_NONE = 5;
constexpr uint32_t MMI_CALLER_ALIAS_DEFAULT_TEXT = 320;
constexpr uint32_t MMI_CALLEE_ALIAS_DEFAULT_TEXT = 319;
constexpr uint32_t MMI_SIGNAL_NAME_DEFAULT_TEXT = 391;
constexpr uint32_t MMI_TIME_ZONE_DEFAULT_TEXT = 619;
constexpr uint32_t MMI_FIELD_HINTS = 0x2262C;
constexpr uint32_t MMI_FIELD_PENDING_OPTION = 0x2262D;
// The once record: the four hints and the engine's notices 4 and 5.
constexpr uint32_t MMI_ONCE_FLAGS = 6;
constexpr uint32_t MMI_LINE_COPY_SIZE = 54;

enum : uint32_t {
  MMI_LOG_HEAD_STATE_SHORT = 2310,  // a notification shorter than its row reads (id, size)
  MMI_LOG_HEAD_STATE_SLOT = 2311,   // a level or line slot above 3 (id, slot)
  MMI_LOG_STATUS_CODE = 2312,       // a status event code its category does not know (category, code)
  MMI_LOG_HEAD_KIND_FIELD = 2313,   // a kind-0..2 field set for a head of a higher kind (id, kind)
  MMI_LOG_TEXT_LONG = 2314,         // a text longer than its limit, stored cut (id, length)
  MMI_LOG_BUTTON_INDEX = 2315,      // a button name for an index above 15, ignored (index, 0)
  MMI_LOG_CALL_END_KIND = 2316,     // 0x1CAA with +16 above 1 (value, 0)
  MMI_LOG_SETTING_MODE = 2317,      // a setting mode above 2, stored (value, 0)
  MMI_LOG_ENABLE_STATE = 1221,      // a radio enable state above 2 stored in the head record (value, 0)
};

struct HeadLevelSlot {
  int16_t level;
  char name[12];
  uint16_t quality;
  uint8_t qualityMode;
  uint32_t slotKind;
};

struct HeadLineSlot {
  uint32_t value;
  char text[52];
  char copy[MMI_LINE_COPY_SIZE];
  uint8_t flag;
};

// The record slotInfo points to (filled in part by 0x1C46).
struct HeadSlotInfo {
  uint8_t byte12;
  uint8_t byte13;
  uint8_t byte14;
  uint8_t byte15;
  uint8_t byte141;
  uint32_t word16;
};

struct HeadCall {
  uint8_t callActive;
  uint16_t callKind;
  uint16_t callShort;
  uint16_t callShort2;
  uint16_t callShort3;
  uint32_t callWord0;
  uint32_t callWord1;
  uint8_t callByte;
  uint32_t callParty;
  uint32_t callPartyKind;
  uint32_t callDisplayState;
  char callerAlias[38];
  uint32_t callerValue;
  char callerName[16];
  char calleeAlias[38];
  uint32_t calleeValue;
  char groupText[16];
  uint8_t callFlagA;
  uint8_t callFlagB;
};

struct SelectionBlock;

struct HeadState {
  uint8_t eventActive;
  uint8_t eventCode;
  uint8_t eventFlags;
  uint8_t slotFlag;
  uint8_t status9;
  uint8_t lineIdle[MMI_LEVEL_SLOTS];
  uint8_t status12;
  uint8_t infoByte0;
  uint8_t infoByte1;
  uint8_t infoByte2;
  uint8_t infoByte3;
  uint8_t infoByte4;
  uint32_t infoWord0;
  uint32_t infoWord1;
  uint32_t infoWord2;
  char infoText[32];
  uint16_t infoShort;
  uint32_t infoWord3;
  uint32_t infoWord4;
  uint32_t infoWord5;
  char siteText[32];
  uint32_t displayPhase;
  HeadLevelSlot levelSlots[MMI_LEVEL_SLOTS];
  uint8_t slotFlagB;
  uint8_t status0;
  uint8_t option7;
  uint32_t mode1C6A;
  uint8_t externalFlag1;
  uint8_t status11;
  uint8_t option13;
  uint8_t option16;
  uint8_t dioLevel;
  uint32_t dioPin;
  uint8_t externalFlag2;
  uint8_t option4;
  uint8_t flagBit5;
  uint8_t flagBit1;
  HeadSlotInfo* slotInfo;
  uint8_t presence;
  uint32_t rememberedValue;
  uint8_t rememberedFlag;
  uint32_t pendingValue;
  uint8_t pendingFlag;
  uint8_t lockState;
  uint8_t status1;
  uint8_t status4;
  uint32_t currentSlot;
  char channelText[46];
  uint32_t channelValue;
  uint8_t channelFlag;
  // The zone-channel entry of the head's channel (0x1C7F +12, channel form);
  // 0xFFFF until the first report.
  uint16_t channelEntry;
  // The alternative selection: its byte, hold flag, selection mode (1..3)
  // and channel number; the head's feature permission (0 = not allowed).
  // No notification carries them: they keep their creation value 0.
  uint8_t altSelected;
  uint8_t altHold;
  uint8_t altMode;
  uint16_t altChannel;
  uint8_t featureAllowed;
  uint16_t aliasTextId;
  uint16_t previousAliasTextId;
  char aliasText[46];
  uint8_t channelFlag2;
  uint16_t zoneShort;
  uint32_t radioMode;
  uint32_t featureMask;
  uint32_t radioWord;
  uint16_t radioShort;
  uint32_t personality[4];
  uint8_t persByte;
  uint8_t persFlag2;
  uint8_t persFlag0;
  uint8_t persFlag3;
  uint32_t persWord1;
  uint32_t persWord2;
  uint8_t persCode[4];
  char persText[16];
  char unitText0[33];
  char unitText1[33];
  uint8_t unitByte;
  char unitText2[33];
  char unitText3[16];
  char unitText4[33];
  uint8_t persLimit;
  uint8_t persByte2;
  uint16_t persShort;
  uint16_t unitShort;
  uint8_t persByte3;
  uint8_t blockA[620];
  uint8_t blockB[196];
  char headName[33];
  uint8_t nameByte0;
  uint8_t nameByte1;
  uint32_t linkQuality;
  uint32_t slotState[MMI_LEVEL_SLOTS];
  uint8_t setupByte;
  uint32_t slotWord;
  uint8_t slotByte4;
  uint16_t slotShort;
  char slotText[22];
  uint8_t slotByte;
  uint8_t slotByte2;
  uint32_t wordA;
  uint32_t wordB;
  uint32_t wordC;
  uint8_t lineFlag[MMI_LEVEL_SLOTS];
  uint8_t onceFlags[MMI_ONCE_FLAGS];
  uint32_t mode1C70;
  uint8_t status21Seen;
  uint8_t status21;
  uint8_t status23;
  HeadLineSlot lineSlots[MMI_LEVEL_SLOTS];
  uint8_t lineType6;
  uint32_t lineValue;
  uint8_t status94;
  uint8_t callType12;
  uint8_t callType14;
  uint8_t slotByte3;
  uint8_t headByte0;
  uint8_t headByte1;
  uint8_t timeOffsetPresent;
  uint8_t timeOffsetKind;
  char timeZoneName[16];
  uint16_t timeOffsetMinutes;
  uint32_t supervision[8];  // the supervision timer's block
  HeadCall call;
  uint8_t status2;
  uint8_t callKindByte;
  uint8_t status16;
  uint8_t optionIndex;
  char optionText[22];
  uint32_t optionValue;
  uint32_t operatingState;
  uint16_t settingShort;
  uint8_t operatingBusy;
  uint32_t settingWord;
  uint32_t settingMode;
  uint16_t settingShort2;
  char headLabel[16];
  uint8_t settingByte;
  uint8_t talkgroupShown;
  uint8_t talkgroupKey;
  char talkgroupText[23];
  uint32_t talkgroupValue;
  uint16_t talkgroupShort;
  char talkgroupText2[23];
  // The scratch block (72 bytes): a word, scratchWord and two texts.
  uint32_t scratchFirst;
  uint32_t scratchWord;
  char scratchText[46];
  char scratchText2[16];
  // The signal smoothing of mmi_HeadSignalReport.
  int16_t signalRing[MMI_SIGNAL_RING];
  uint8_t signalIndex;
  int16_t signalShown;
  // The selection block of message 0x1C3F (mmi_SelectionBlockNew).
  SelectionBlock* selection;
};

// A cleared record with its creation defaults, from the heap (never freed):
// displayPhase 2, slotFlagB 1, callDisplayState 3, the caller and callee
// aliases texts 320 and 319, optionIndex 255, operatingState 1, settingMode
// 2, channelEntry 0xFFFF, the signal ring at -140, and a new selection
// block.
HeadState* mmi_HeadStateCreate();

// The record of a slot; null for a slot above 1, a free slot or a head
// without a record.
HeadState* mmi_HeadStateOf(uint8_t slot);
// The current head's record (null as above).
HeadState* mmi_HeadStateCurrent();
// The current head's selection block; null without a current head record.
SelectionBlock* mmi_HeadSelectionBlock();

// Applies one PERS notification to the record of its receiver node's head.
void mmi_HeadStateDispatch(const TaskMessage* m);
// The module flags as a start finds them (hints read again, no listener).
void mmi_HeadStateInit();
// How many notifications the dispatcher applied since the start (the fuzz
// target's reach).
uint32_t mmi_HeadStateApplied();

// ---- Getters (slot first; neutral answers for a slot without a record)
uint32_t mmi_HeadRadioMode(uint8_t slot);
bool mmi_HeadRadioModeIs2(uint8_t slot);
bool mmi_HeadFeature(uint8_t slot, uint32_t mask);
bool mmi_HeadFeature4000(uint8_t slot);
bool mmi_HeadFeature2000(uint8_t slot);
bool mmi_HeadFeature10000(uint8_t slot);
bool mmi_HeadFeature20000(uint8_t slot);
bool mmi_HeadFeatureCurrent();
// The current channel's capabilities: the feature test on the current head.
bool mmi_ChannelHasCapability(uint32_t mask);
// The current head's readings: its radio mode, a feature test (as
// mmi_HeadFeature of its slot), its event shown, its level slot of kind 5.
uint32_t mmi_HeadRadioMode();
bool mmi_HeadFeature(uint32_t mask);
bool mmi_HeadEventActive();
bool mmi_HeadCurrentSlotIs5();
// The current head's byte from notification 0x1D07 is set (it takes the
// clock); the current head's time offset kind.
bool mmi_HeadStatus1D07();
uint32_t mmi_HeadTimeOffsetKind();
uint32_t mmi_HeadLinkQuality(uint8_t slot);
bool mmi_HeadLinkUsable(uint8_t slot);
bool mmi_HeadLightFlag(uint8_t slot);
bool mmi_HeadEventActive(uint8_t slot);
uint8_t mmi_HeadEventFlags(uint8_t slot);
bool mmi_AnyHeadEventActive();
uint8_t mmi_AnyHeadEventCode();
uint8_t mmi_HeadOption4(uint8_t slot);
uint8_t mmi_HeadStatusByte(uint8_t slot);
bool mmi_HeadMeasureFlag(uint8_t slot);
bool mmi_HeadSlot2Alert(uint8_t slot);
bool mmi_HeadSlot8Capable(uint8_t slot);
uint32_t mmi_HeadSlot8Level(uint8_t slot);
uint16_t mmi_HeadSlot8Id(uint8_t slot);
uint32_t mmi_HeadSlot8SubMode(uint8_t slot);
uint32_t mmi_HeadNumber208(uint8_t slot);
bool mmi_HeadNamePresent(uint8_t slot);
void mmi_HeadNameCopy(uint8_t slot, char* out, uint32_t size);
// The number the head's slot text (0x1C82) starts with: false when the text
// is empty; a text without leading digits gives 0.
bool mmi_HeadNameNumber(uint8_t slot, uint32_t* out);
// The head's alias text into out (size bytes): false when it has none.
bool mmi_HeadAliasText(uint8_t slot, char* out, uint32_t size);
bool mmi_HeadSlot11Hidden(uint8_t slot);
// A line of the head is active: one of its line slots is in state 3, 5, 9
// or 10.
bool mmi_HeadLineActive(uint8_t slot);
uint32_t mmi_HeadSlot11Mode(uint8_t slot);
uint8_t mmi_HeadSlot11Flag(uint8_t slot);
uint16_t mmi_HeadSlotShort(uint8_t slot);
void mmi_HeadSetSlotShort(uint8_t slot, uint16_t value);
void mmi_HeadSetLinkQuality(uint8_t slot, uint32_t value);
bool mmi_HeadMode1C70Is2(uint8_t slot);
bool mmi_HeadSlot16FlagA(uint8_t slot);
bool mmi_HeadSlot16FlagB(uint8_t slot);
bool mmi_HeadSlot17Active(uint8_t slot);
bool mmi_HeadSlot17Select(uint8_t slot);
bool mmi_HeadSlot14LinkUp(uint8_t slot);
bool mmi_HeadTimeOffsetPresent(uint8_t slot);
uint16_t mmi_HeadTimeOffset(uint8_t slot);
bool mmi_CurrentTimeOffsetKind();
bool mmi_CurrentTimeOffsetKindAbove1();
uint8_t mmi_SettingKind40Get(uint8_t slot);
bool mmi_HeadOptionPresent();
bool mmi_HeadOptionIsBasic(uint8_t slot);
uint32_t mmi_HeadCurrentSlotKind(uint8_t slot);
uint32_t mmi_HeadSlotStateClass(uint8_t slot);
bool mmi_HeadAnimHeld(uint8_t slot);
bool mmi_SettingKind23Get();
uint32_t mmi_SettingKind43Get(uint8_t slot);
bool mmi_HeadPendingFlag(uint8_t slot);
// Call block getters (kinds 0 and 2; 0 for other kinds).
bool mmi_HeadCallActive(uint8_t slot);
bool mmi_HeadCallShown(uint8_t slot);
bool mmi_HeadCallTexts(uint8_t slot, char* text, uint32_t size, uint32_t* value);
uint32_t mmi_HeadCallDisplayState(uint8_t slot);
uint8_t mmi_HeadCallFlagA(uint8_t slot);
bool mmi_HeadCallName(uint8_t slot, char* out, uint32_t size);
uint32_t mmi_HeadCallKind(uint8_t slot);
// The call's kind (callKind, 0x1CAB +12): the head's kind-11 setting value.
uint32_t mmi_SettingKind11Arg(uint32_t head);
uint32_t mmi_HeadCallClass(uint8_t slot);
bool mmi_HeadTalkgroup(uint8_t slot);
uint16_t mmi_HeadSlot9Code(uint8_t slot);
// The status bar's readings of the call block (kinds 0 and 2, else 0):
// callShort2, callShort, callShort3 and callDisplayState.
uint16_t mmi_HeadSlot9CodeA(uint8_t slot);
uint16_t mmi_HeadSlot9CodeB(uint8_t slot);
uint16_t mmi_HeadSlot8AltId(uint8_t slot);
uint32_t mmi_HeadSlot8Mode(uint8_t slot);
// The head shows a call and its slot-8 mode is not 3.
bool mmi_Slot9SourceSelect();
// aliasTextId (kinds 0 and 2) into out; false when the head has none.
bool mmi_HeadSlot9CodeFallback(uint8_t slot, uint16_t* out);
bool mmi_HeadSlot11Shown(uint8_t slot);
// The current head's icon filter (its optionIndex; 255: every icon drawn).
uint8_t mmi_HeadIconFilter();
// A kind-1 head with the engine's call active.
bool mmi_HeadKind1CallActive(uint8_t slot);
// The smoothed signal of the slot's current level slot (slot, out level,
// out name of size bytes, out quality, out quality mode).
void mmi_HeadSignalReport(uint8_t slot, int16_t* level, char* name, uint32_t size, uint16_t* quality,
                          uint8_t* qualityMode);

// ---- Setters
void mmi_HeadSetDisplayPhase(uint8_t slot, uint32_t phase);
void mmi_AllHeadsPhase2();
bool mmi_AllHeadsPhase4();
void mmi_HeadSetAlias(uint8_t slot, uint16_t textId, const char* text);
void mmi_HeadSettingModeSet(uint8_t slot, uint32_t value);
void mmi_HeadRememberedSet(uint8_t slot, uint32_t value, uint8_t flag);
void mmi_HeadPendingSet(uint8_t slot, uint32_t value, uint8_t flag);
void mmi_HeadOptionSet(uint8_t slot, uint8_t index, const char* text, uint32_t value);
void mmi_HeadScratchReset(uint8_t slot);
// The line listener: (flag, text, value, slot active, copy, copy size); it
// writes the slot's shown copy.
using MmiLineListener = void (*)(uint8_t flag, const char* text, uint32_t value, bool active, char* copy,
                                 uint32_t copySize);
void mmi_LineListenerSet(MmiLineListener listener);

// ---- Once-only hints of the current head (codeplug 0x2262C enables them)
bool mmi_HintPending(uint32_t hint);
void mmi_HintShown(uint32_t hint);
// Tests: hints on or off without reading the codeplug.
void mmi_HintsTestSet(bool on);

// ---- Head switch
// Re-applies the state of the head that became current, by its kind.
void mmi_HeadSwitchReapply(uint8_t slot);
// Re-creates the indications a head's state implies (state, flag, ignored, node).
void mmi_HeadReapply(const HeadState* state, uint32_t flag, uint32_t unused, uint8_t node);

// ---- The engine's names for fields of the current head's record (the
// notification dispatch, call display, radio enable and message services).
bool mmi_HeadFlagB();             // slotFlagB
uint8_t mmi_HeadFirstStateByte();  // eventActive
uint32_t mmi_HeadModeWord();       // radioMode
uint32_t mmi_HeadDisplayModeWord();  // displayPhase
// A head links to the radio while its radio mode is 1..3.
bool mmi_HeadLinked();
// The local time offset: its kind is set (option) and it is present (flag).
bool mmi_HeadClockOption();
bool mmi_HeadClockFlag();
// status11 of the first head that has it set while its option4 is clear
// (another head still alerting keeps the category-11 indication), else 0.
uint8_t mmi_HeadOption11();
// externalFlag2: the head flag the status reply 0x1D42 sets and clears
// (mmi_HeadFlagSet, any head with a record); while the current head's is set
// the light-1 on form is blocked (mmi_HeadOption12).
void mmi_HeadFlagSet(uint32_t head, uint32_t on);
uint8_t mmi_HeadOption12();
void mmi_HeadSetValueA(uint32_t head, uint32_t value);  // wordA
void mmi_HeadSetValueB(uint32_t head, uint32_t value);  // wordB
void mmi_HeadSetValueC(uint32_t head, uint32_t value);  // wordC
// The radio enable state (settingMode: 0..2, a larger value logged, line
// 1221, and stored).
uint32_t mmi_HeadEnableState();
void mmi_HeadEnableStateSet(uint32_t value);
// The channel fields of 0x1C7F: channelValue, channelText, channelFlag.
uint16_t mmi_HeadChannelNumber(uint32_t head);
void mmi_HeadChannelName(uint32_t head, char* text, uint32_t size);
uint32_t mmi_HeadChannelState(uint32_t head);
// The head's channel index: the zone (key - 1) of the entry its 0x1C7F
// named, the index the feature notices report (their receiver reads index
// + 1 as the zone). False when the head has no record, its channel state is
// neither 0 nor 2, no entry was reported, the database is closed, or the
// entry or its zone key (1..256) is not in the codeplug.
bool mmi_HeadChannelIndex(uint32_t head, uint8_t* index);
// The alternative selection of the current head: its byte for heads of kind
// 0 or 2, else 0; the selection mode answer: the byte while it is set, its
// hold flag is clear and its mode is 1..3, else 0 (a mode above 3 is fatal).
uint8_t mmi_HeadAltSelected();
uint8_t mmi_HeadAltSelectionMode();
// The head's alternative channel number and feature permission byte (0 for
// a head without a record).
uint16_t mmi_HeadAltChannelNumber(uint32_t head);
uint8_t mmi_HeadFeatureAllowed(uint32_t head);
// Once-only notices 0..5 of the current head (the hints).
bool mmi_OnceFlag0();
bool mmi_OnceFlag1();
bool mmi_OnceFlag2();
bool mmi_OnceFlag3();
bool mmi_OnceFlag4();
bool mmi_OnceFlag5();
void mmi_OnceFlag0Mark();
void mmi_OnceFlag1Mark();
void mmi_OnceFlag2Mark();
void mmi_OnceFlag3Mark();
void mmi_OnceFlag4Mark();
void mmi_OnceFlag5Mark();
