// Stand-ins of the MMI engine's parts not built yet, with their final names
// (marked PLACEHOLDER). Each records its calls in mmi_EngineFake ("name
// args") and answers from it, so the tests can set the engine's state.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/msg.h"

struct MmiEngineFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool display_inverted = false;
  bool key27_notice = true;
  uint8_t alt_selected = 0;   // mmi_HeadAltSelected
  uint8_t alt_mode = 0;       // mmi_HeadAltSelectionMode
  uint16_t zone_record = 0;   // the current head's stored zone-list record
  uint32_t head_options = 0;  // the current head's option word
  bool request_flag = false;  // the engine's request flag
  // Answers of the other queries by name (a default per query otherwise).
  std::map<std::string, uint32_t> answers;
  // Channel preview's live values: the head's group record and network name.
  uint8_t group_record[96];
  std::string network_name;
  // Texts the entry screens' tests give the engine ("call_template", "call_markers").
  std::map<std::string, std::string> head_names;

};
MmiEngineFake* mmi_EngineFake();
void mmi_EngineStandinsTestReset();
// The fake's answer to a query by name, `otherwise` when the test set none.
uint32_t mmi_EngineFakeAnswer(const char* name, uint32_t otherwise);

// Engine state the key input asks.
bool mmi_DisplayInverted();
bool mmi_Key27NoticeEnabled();
// The configuration record of programmable button i (record i of codeplug
// instance 2), 0xFFFF when instance 2 is closed.

// The current head's record and the engine's flags the requests read.
uint8_t mmi_HeadAltSelected();
uint8_t mmi_HeadAltSelectionMode();
uint16_t mmi_HeadZoneRecord();
uint32_t mmi_HeadOptionWord();
bool mmi_RequestFlag();


// The home screen's refresh (force).
void mmi_HomeRefresh(uint32_t force);
// Whether the current head has a feature of its state record.
bool mmi_HeadStateFeature(uint32_t feature);
// The menus' availability of screen items: the engine's and the current
// head's answers (every one answers "available" until its owner lands).
// The notice flags.
uint32_t mmi_NoticeFlags();
// Supervision is ready.
// The kind-11 setting of the current head is on.


// The current head's record: index, light readiness and buttons, options
// and the persistent feature's head fields.
uint8_t mmi_HeadFeatureAllowed(uint32_t head);
uint16_t mmi_HeadAltChannelNumber(uint32_t head);
bool mmi_HeadChannelIndex(uint32_t head, uint8_t* index);
// The heads' activity (1 when a head's activity word is neither 0 nor 6 or
// 7), the current channel record's mode byte (1 when there is no record) and
// whether the record is missing.
uint32_t mmi_ChannelModeByte(uint32_t which);
bool mmi_ChannelRecordMissing();




// ---- Call display and radio enable: what they use of modules not built yet
// MMI engine core: the engine's start word.
enum : uint32_t {
  MMI_LOG_ENABLE_STATE = 1221,  // a radio enable state above 2 stored in the head record (value, 0)
};
bool mmi_EngineStartIs10();
bool mmi_EngineStartFlag();
// Display link: the engine's frame fill and remote display end, and the
// head's preset byte (answer "mmi_HeadPresetByte").
void mmi_FrameFill(bool on);
void mmi_DisplayRemoteEnd();
uint8_t mmi_HeadPresetByte();

// ---- Accessory link and small modules: what they use of the engine core
// The keypad port claim, the selector state word (answer
// "mmi_SelectorConfigured", false), the hand-over of a selector event, the
// engine's selector value ("mmi_SelectorValue", 255), the link state word
// ("mmi_EngineLinkState" 0), the remote link
// ("mmi_RemoteLinkUp", 1) and the 0x1D01 state ("mmi_State1D01Clear",
// true).
uint32_t mmi_EngineLinkState();
bool mmi_RemoteLinkUp();
bool mmi_State1D01Clear();

// ---- Remote unit position display: the unit id and request flag a head
// shows (answer "mmi_HeadShownKey <head>", kept by the setter), and the
// engine's restart into its starting-up state.
uint32_t mmi_HeadShownKey(uint32_t head);
void mmi_HeadShownKeySet(uint32_t head, uint32_t unitId, uint8_t requestFlag);
void mmi_EngineRestart();

// ---- Channel preview: the current head's record fields the preview getters
// serve while no snapshot is active (answer "mmi_HeadRecordValue <field>",
// 0 otherwise), its group record and its network name.
enum MmiHeadField : uint32_t {
  MMI_HEAD_CHANNEL_OPTION1 = 0,
  MMI_HEAD_OPTION_WORD = 1,      // option bits 1..6
  MMI_HEAD_SECONDARY_OPTION = 2,
  MMI_HEAD_BYTE_A = 3,
  MMI_HEAD_BYTE_B = 4,
  MMI_HEAD_WORD_C = 5,
  MMI_HEAD_WORD_D = 6,
  MMI_HEAD_BYTE_E = 7,
  MMI_HEAD_BYTE_F = 8,
  MMI_HEAD_BYTE_G = 9,
  MMI_HEAD_GROUP_KEY = 10,
  MMI_HEAD_GROUP_VALUE = 11,     // the live lookup of the group key's value
  MMI_HEAD_NET_A = 12,
  MMI_HEAD_NET_B = 13,
  MMI_HEAD_NET_C = 14,
  MMI_HEAD_NET_D = 15,
  MMI_HEAD_NET_OPTION = 16,
  MMI_HEAD_NET_FLAG_E = 17,
  MMI_HEAD_NET_L = 18,
};
uint32_t mmi_HeadRecordValue(MmiHeadField field);
const uint8_t* mmi_HeadGroupRecord();
void mmi_HeadNetworkName(char* text, uint32_t size);

// ---- Start-up modes and the power state: the engine's services and the
// steps of other engine parts they call (recorded "name args").
void mmi_ScreenHoldSet(uint32_t on, uint32_t bits);
void mmi_BacklightApplyAll();

// ---- Head state: the steps of other engine parts its dispatcher and
// re-application call (recorded "name args").
// The status bar's readings of the application logic: setting kind 1
// (slot 5 shown) and the call alert's pending slot-14 state.
// The home screen's readings of the application logic and the head
// control: the call-end key, the text pending for the home screen (its
// indication id out; 0 none), the talk-around condition, the head record's
// text-441 flag, the two channel conditions of mode 12 and the own
// emergency's cancel.
bool mmi_CallEndKeyCondition();
uint32_t mmi_PendingHomeText(uint32_t* indication);
bool mmi_HeadTalkAround(uint8_t slot);
bool mmi_HeadHomeTextFlag();
bool mmi_HeadChannelConditions();
bool mmi_EmergencyCancelCondition();

// ---- Normal operation: the application's steps of the start of operation
// and of normal operation's keys and messages (recorded "name args"). The
// upgrade description answers "mmi_UpgradeInfoValid" (its word at offset 20;
// unset: no valid description), the home screen's reduced-state key check
// "mmi_HomeAllowsKey", the call status "mmi_CallStatusIsFive" and the head's
// own notification handler "mmi_HeadNotify" (every one false by default).
void mmi_ScanStateInit();
void mmi_StatusDisplayInit();
bool mmi_UpgradeInfoValid(uint32_t* word20);
bool mmi_HomeAllowsKey(uint32_t code);
void mmi_SettingKind43Init();
void mmi_KeySlotArm(uint32_t slot);
void mmi_CallSetupPositionKey();
void mmi_CallHeldPositionKey();
bool mmi_CallStatusIsFive();
bool mmi_HeadNotify(const TaskMessage* m);
// Notification 0x1C72's feature steps: off (indications 0x3C and 0x3A off,
// status icon update), on (indication 0x3C on, popup text 889), denied
// (indication 0x38, popup text 131), its dialog, popup and request; the
// toggle's kind-12 action.
void mmi_Feature1C72Off();
void mmi_Feature1C72On(uint8_t value);
void mmi_Feature1C72Denied();
void mmi_Feature1C72Dialog();
void mmi_Feature1C72Popup();
void mmi_Feature1C72Request();

// ---- The home screen's application steps (not built yet): each records its
// call ("name args"); the queries answer the engine fake's answer by name,
// else a neutral default (no condition holds, no id; the talkgroup entry and
// every line's style are allowed). The level meter answers no level source
// unless "mmi_LevelMeterValue" is set (the level, 0..1000).
bool mmi_LevelMeterValue(uint32_t* level);
void mmi_KeyActionEnd();
void mmi_EngineKeyState(uint32_t value);
void mmi_FeatureCall(uint32_t feature, uint32_t number, uint32_t id, uint32_t value, uint32_t flags);
void mmi_SelectAction6();
bool mmi_CallDisplayMode7();
uint32_t mmi_HeadAckId();
void mmi_KeyGroupEnable(uint32_t group, bool on);
uint32_t mmi_EmergencyParty();
uint32_t mmi_HeadCallId();
bool mmi_HeadDirectCallAllowed();
void mmi_DirectCallOpen(uint32_t callId);
void mmi_ReceptionViewEnd();
void mmi_Mode4BackAction();
void mmi_CallEnd();
void mmi_KeyAction();
void mmi_PendingTextEnd();
bool mmi_HeadCondition266();
bool mmi_TalkgroupEntryAllowed();
bool mmi_EntryModeRunning();
bool mmi_CallHoldRunning();
bool mmi_EntryKeyRefused();
void mmi_ProgKeyStart(uint32_t key);
bool mmi_PositionViewActive();
bool mmi_LevelMeterShown();
bool mmi_HomeLineConfirmed(uint32_t line);
void mmi_HeadAlertEnd();
void mmi_Beep();
uint32_t mmi_HeadCallState();
void mmi_HeadCallStateSet(uint32_t state);
bool mmi_HeadSpecialCallState();
void mmi_HeadPartyNotice();
void mmi_HeadReset();
void mmi_HeadClear();
void mmi_CallViewNotice();
void mmi_SpecialChannelRefresh();
bool mmi_ChannelRefreshHeld();
void mmi_ChannelRefresh();
void mmi_CallStore(const TaskMessage* m);
void mmi_AnswerHandle(const TaskMessage* m);
void mmi_HomeReset();

// ---- Call display and status steps of the application logic (not built yet).
void mmi_CallIconClear(uint32_t icon);
void mmi_CallAnimShow(uint32_t on, uint8_t target);
void mmi_CallAnimHide(uint32_t a, uint32_t b);
void mmi_CallIconOn();
void mmi_CallIconOff();
void mmi_CallPopupA();
void mmi_CallEndReject();
void mmi_CallEndFeedback0();
void mmi_CallEndFeedback1();
void mmi_CallEndFeedback4();
void mmi_CallEndFeedback5();
void mmi_CallEndFeedbackOther();
void mmi_SecureIndication(uint32_t value);
void mmi_AcceptWord(uint32_t word);
void mmi_RefreshLight(uint32_t on);
void mmi_FrameSent(uint32_t width, uint32_t height);

// ---- Remote-controlled operation's steps (not built yet).
void mmi_PostStatusEvent(uint32_t value);

// ---- The list screens' calls of the engine (not built yet).
void mmi_ChannelRequestSend(uint32_t direction, uint32_t kind, uint32_t channel);
void mmi_EntryRequest(const char* text, uint32_t code, uint32_t id);
void mmi_EntryModeSet(uint32_t mode);
bool mmi_EntryCheck();
void mmi_UnitAnswer(uint32_t flag);
void mmi_UnitResult(uint32_t flag, uint32_t marker, uint32_t value);
bool mmi_KeyLockHint(uint32_t kind);
bool mmi_ListCountsShown();
void mmi_EntryCommand(uint32_t command, uint32_t entry);
bool mmi_GroupCheckNoList();
bool mmi_GroupListOffered();
bool mmi_GroupCallOption();
void mmi_GroupCallRequest();
uint32_t mmi_StoredEntryValue();
// The status summary's values (item 207).
struct MmiStatusSummary {
  bool exceptional;
  uint32_t status;
  bool counterSet;
  uint32_t counter;
  uint32_t mode;
  uint16_t number;
};
void mmi_StatusSummary(MmiStatusSummary* out);
bool mmi_PendingRequestFlag();
const char* mmi_PendingRequestName();
void mmi_PendingRequestFollowUp(uint32_t item);
void mmi_RequestFirstAnswer(uint32_t param);
bool mmi_RequestAccept(uint32_t owner, uint32_t param);
void mmi_RequestEntryStep(bool next);
void mmi_ChannelListRefresh();
