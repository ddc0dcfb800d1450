// The talkgroup encryption state.
//
// Decides for the selected talkgroup (or channel) whether transmissions are
// secure and with which key, keeps the user's secure/clear switch, reports
// the result to the CP task (0x1861, which applies it to the voice path) and
// to the PERS side (0x1CBA capability, 0x1CBB state, 0x1CBD key command
// result), carries the user interface's key commands and loads the single
// key the codeplug may carry. The key reference table belongs to key
// management (keymgmt/kmm_key_refs.h).
//
// Two KeySelection records: main (the selected talkgroup) and alternate (the
// network's second key setting). secureSwitch, the spare byte and defaultKey
// of each persist as one 4-byte variable (13 main, 6 alternate):
//   OFFSET SIZE FIELD
//   0      1    secureSwitch (1 secure)
//   1      1    spare
//   2      2    defaultKey (big-endian)
// Example: secure, default key 0x0102 is 01 00 01 02; the default 00 00 00 00.
//
// Key resolution: nothing is secure while forcedClear; else mode 2 is
// secure, mode 1 when the active switch (hardware switch when present, else
// secureSwitch) is on. The key number is keyId when keyGiven, else defaultKey
// when not 0, else keyId; keyRef := the key number, secure or not. Secure
// gives keyState 1 when key management holds a key of that storage id, else
// 2 (missing). Not secure gives keyState 0.
//
// 0x1861 leaves the PERS task only outside PERS mode 1: the CP task's running
// state has no entry for it, and a CP message without an entry stops the
// radio.
//
// Key material: the codeplug key's bytes are wiped after their hand-over to
// key management; logs and reports carry key numbers, never bytes.
//
// PERS task; the inhibit listener runs on the CP task and only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

struct KeySelection {
  uint32_t mode;         // 0 clear, 1 selectable by the secure switch, 2 secure
  uint32_t keyGiven;     // non-zero: keyId is the key number; else defaultKey (when not 0)
  uint16_t keyId;        // key number of the record (a radio unit monitor: its key)
  uint8_t secureSwitch;  // 1 secure (persistent)
  uint8_t spare;         // persistent, unused
  uint16_t defaultKey;   // the user's default key number (persistent)
  uint8_t pending;       // a key selection awaits its report
  uint16_t groupRecord;  // talkgroup record last applied
  uint16_t groupId;      // talkgroup id of the record; 0 when another source gave the key
  uint32_t keyState;     // 0 clear / none chosen, 1 found or chosen, 2 missing or not allowed
  uint16_t keyRef;       // key number looked up (storage id); main: also the chosen key
  uint8_t inGroupCall;   // the group-call tracker lists the talkgroup
};

// The main record's extras.
struct KeySelectionExtras {
  uint8_t useAlternate;          // network 0x1C80B
  uint8_t alternateKeyMode;      // network 0x1C80C
  uint16_t alternateKeyDefault;  // network 0x1C833 (0 with alternateKeyMode)
  uint8_t stickyChoice;          // network 0x1C81C
  uint8_t optionFlag;            // network 0x1C83F
  uint8_t showKeyName;           // codeplug 0x1DF03
  uint8_t hwSwitchPresent;
  uint8_t hwSwitch;
  uint8_t forcedClear;
};

constexpr uint16_t TRK_NV_MAIN_KEY_SELECTION = 13;
constexpr uint16_t TRK_NV_ALTERNATE_KEY_SELECTION = 6;

constexpr uint16_t TRK_MSG_CRYPTO_CP_REPORT = 0x1861;      // to the CP task, 28 bytes
constexpr uint16_t TRK_MSG_CRYPTO_CAPABILITY = 0x1CBA;     // to PERS, 36 bytes
constexpr uint16_t TRK_MSG_CRYPTO_STATE = 0x1CBB;          // to PERS, 48 bytes
constexpr uint16_t TRK_MSG_CRYPTO_KEY_COMMAND = 0x1CBD;    // to PERS, 32 bytes
constexpr uint16_t TRK_MSG_KEY_LIST_DEFAULT = MSG_ID_KEY_LIST_DEFAULT;  // messages/pers.h
constexpr uint16_t TRK_MSG_KEY_LIST_SELECT = MSG_ID_KEY_LIST_SELECT;       // u16 key list record +12
constexpr uint32_t TRK_CRYPTO_CP_REPORT_SIZE = 28;
constexpr uint32_t TRK_CRYPTO_CAPABILITY_SIZE = 36;
constexpr uint32_t TRK_CRYPTO_STATE_SIZE = 48;
constexpr uint32_t TRK_CRYPTO_KEY_COMMAND_SIZE = 32;
constexpr uint32_t TRK_KEY_NAME_MAX = 14;

// trk_LoadGroupKeySelection kinds and choices.
enum : uint32_t {
  TRK_KEY_LOAD_PLAIN = 0,
  TRK_KEY_LOAD_GROUP_CHANGE = 1,
  TRK_KEY_LOAD_UNIT_MONITOR = 2,
};
constexpr uint16_t TRK_KEY_NONE_ALLOWED = 0xFFFF;
constexpr uint16_t TRK_KEY_CHOICE_REFUSED = 0xFFFE;

// State report reasons.
enum : uint32_t {
  TRK_CRYPTO_REFRESH = 0,
  TRK_CRYPTO_KEY_PENDING = 1,
  TRK_CRYPTO_KEY_CONFIRMED = 2,
  TRK_CRYPTO_GROUP_CHANGED = 3,
};

// Key command report codes.
enum : uint32_t {
  TRK_KEY_CMD_DEFAULT_RESTORED = 0,
  TRK_KEY_CMD_DEFAULT_CLEARED = 2,
  TRK_KEY_CMD_SELECTED = 3,
  TRK_KEY_CMD_ERASED = 4,
  TRK_KEY_CMD_FAILED = 5,
};

enum : uint32_t {
  TRK_LOG_CRYPTO_NO_KEY_NUMBER = 7590,    // secure with key number 0 (mode, 0)
  TRK_LOG_CRYPTO_ALTERNATE_REPORT = 7591, // the alternate record resolved with a report (mode, keyRef)
  TRK_LOG_CRYPTO_NO_KEY_NAME = 7592,      // a chosen key without a name (key, reason)
  TRK_LOG_CRYPTO_CONFIRM_NONE = 7593,     // reason 2 with key 0xFFFF (keyState, 0)
  TRK_LOG_KEY_LIST_RECORD = 7594,         // a key command naming a record beyond table 0x1DE (record, count)
  TRK_LOG_KEY_TABLE_FULL = 7595,          // the codeplug key refused by a full key table (storage id, key id)
  TRK_LOG_KEY_COMMAND_SHORT = 7596,       // a key command shorter than its fields (id, size)
  TRK_LOG_CRYPTO_GROUP_RECORD = 7597,     // a talkgroup record beyond table 0x1CA (record, count)
};

constexpr uint32_t TRK_FATAL_CODEPLUG_KEY_KIND = 0x7D31;    // (kind, 0)
constexpr uint32_t TRK_FATAL_CODEPLUG_KEY_LENGTH = 0x7D32;  // (length, kind)

// Key resolution of a record (see the head comment): keyState and keyRef.
struct TrkKeyResolution {
  uint32_t keyState;
  uint16_t keyRef;
};
TrkKeyResolution trk_ResolveKeySelection(const KeySelection& sel, const KeySelectionExtras& extras);

// The key network defaults of a network into sel (primary: the 0x1C81D set,
// else the 0x1C81E set).
void trk_LoadNetworkKeySelection(uint32_t primary, uint16_t network, KeySelection* sel);
// Rebuilds the main record: kind 0 with a choice (0 none, 0xFFFF no key
// allowed, another key subject to stickyChoice), 1 a talkgroup change, 2 a
// radio unit monitor (groupRecord is then the monitored group id).
void trk_LoadGroupKeySelection(uint16_t groupRecord, uint32_t kind, uint16_t choice);
// Applies the selected talkgroup record again; returns it.
uint16_t trk_ReapplySelectedGroup();
void trk_SetChosenKey(uint16_t key);
uint16_t trk_GetSelectedKeyRef();
uint16_t trk_GetAlternateKeyRef();
// The channel key request of the TSBK processing (posted from the CP task):
// answered with trk_PostChannelKeyRecord.
void trk_AnswerChannelKeyQuery(uint16_t* channel);
// False when the main record's keyState is 2.
bool trk_KeySelectionDefined();

// The secure switch. The toggle answers 2 (refused) when toggling is not
// allowed or a key selection is pending, else 0.
void trk_SecureSwitchSet(uint8_t on);
uint32_t trk_SecureSwitchToggle();
void trk_HardwareSwitchSet(uint8_t position);
// The state of the secure mode and of the switch, as the status query reads
// them.
uint32_t trk_GetSecureMode();
uint8_t trk_GetSecureSwitch();

// The unit call's key selection (key 0: clear) and the clear selection of a
// telephone call.
void trk_SetUnitCallKeySelection(uint16_t key);
void trk_ClearKeySelection(uint8_t forceClear);

// State report (reason, key) and the capability report (only on change).
void trk_ReportGroupCryptoState(uint32_t reason, uint16_t key);
void trk_SendCryptoCapability();

// Key commands: 0x2808 and 0x2809 from the PERS side, and ours.
void trk_KeyListDefaultMessage(TaskMessage* m);
void trk_KeyListSelectMessage(TaskMessage* m);
void trk_KeyDefaultClear();
void trk_KeysErase();

// The codeplug key (0x1DF08..0x1DF0B) into key management.
void trk_LoadCodeplugKey();
// The call services' emergency start: with 0x1DF01 the keys are erased and
// forcedClear is set.
struct EmergencyRecord;
void trk_NoteEmergencyStart(const EmergencyRecord* record);
// The emergency profile's forced clear (0x13521 at the current network's
// index) applied or removed.
void trk_GroupOverrideApply();
void trk_GroupOverrideRemove();

// PERS task start: key tables loaded, variables 13 and 6 and showKeyName
// read, the inhibit listener's registration posted to the CP task, the
// hardware switch and forcedClear cleared, the codeplug key loaded.
void trk_GroupCryptoStartup();

// Variables 13 and 6.
struct TrkKeySelectionVariable {
  uint8_t secureSwitch;
  uint8_t spare;
  uint16_t defaultKey;
};
void trk_EncodeKeySelectionVariable(const TrkKeySelectionVariable& v, uint8_t* out);
TrkKeySelectionVariable trk_DecodeKeySelectionVariable(const uint8_t* in);

// Test support: the records, the last 0x1861 sent (and the count), back to
// start.
struct TrkCryptoView {
  KeySelection main;
  KeySelection alternate;
  KeySelectionExtras extras;
  uint8_t lastCpReport[TRK_CRYPTO_CP_REPORT_SIZE];
  uint32_t cpReports;
};
TrkCryptoView trk_GroupCryptoTestView();
void trk_GroupCryptoTestSet(const KeySelection& main, const KeySelectionExtras& extras);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_GroupCryptoPowerUp();
void trk_GroupCryptoTestReset();
// A start-up hook told each entry the selection, call and emergency modules
// call, by its name and numbers (trk_LoadGroupKeySelection record kind
// choice, trk_ApplySelectedGroup record, trk_SetUnitCallKeySelection key,
// trk_ClearKeySelection forceClear, trk_NoteEmergencyStart,
// trk_AnswerChannelKeyQuery channel, trk_GroupOverrideApply,
// trk_GroupOverrideRemove). The own does nothing (trk_GroupCryptoNoticeOwn);
// a test of a caller puts its own in through trk_GroupCryptoNoticeTestSet
// (null: the own again), which returns the one before.
using TrkCryptoNoticeFn = void (*)(const char* entry, uint32_t argc, const uint32_t* args);
TrkCryptoNoticeFn trk_GroupCryptoNoticeOwn();
TrkCryptoNoticeFn trk_GroupCryptoNoticeTestSet(TrkCryptoNoticeFn fn);
