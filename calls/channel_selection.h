// The channel selection record: for the whole radio, which channel
// (zone-channel entry) or trunked list is selected, which talkgroup address
// the trunked system holds, and whether a trunked list is in service. It is
// changed only on the PERS task: by channel change requests (activities of
// type 45), by the trunked selection session's operations and by the CP
// task's reports (PERS messages 0x0C1C..0x0C23). Many modules read it through
// the small getters below.
//
// Changes are reported to the PERS task as copy messages from fixed
// templates; every one starts with the 8-byte head {u16 size, u16 id, u32
// kind 0} and a MessageAddress at +8 (node, port, 0, 0), node 4 port 2 unless
// the row says otherwise. Big-endian; bytes not named are zero.
//   id      size  OFFSET SIZE FIELD
//   0x2C16  20    8 1 node, 9 1 port, 12 2 trunked list, 14 2 current channel,
//                 16 2 selected address                (trunked list granted)
//   0x2C17  16    8 1 node, 9 1 port, 12 2 trunked list (superseded)
//   0x2C18  16    8 1 node, 9 1 port, 12 2 trunked list, 14 2 address
//   0x2C19  28    8 4, 9 2, 12 2 held address, 16 4 word, 20 4 kind, 24 1 byte
//   0x2C1A  12    8 4, 9 2                              (held address lost)
//   0x2C1B  16    8 4, 9 2, 12 2 channel                (channel reported)
//   0x2C1C  16    8 4, 9 2, 12 2 channel                (current channel changed)
//   0x2C1D  28    8 1 node, 9 1 port, 12 2 alternate list
// Example, 0x2C16 for list 3, channel 0x0102, address 7 from (5, 1), bytes
// 8..19: 05 01 00 00 | 00 03 01 02 | 00 07 00 00
// 0x2C16 and 0x2C19 wait while PERS is not ready and go out at the first
// activation; 0x2C17 and 0x2C1A are dropped while PERS is not ready.
//
// Results to requesters are heap messages (kind 0x7E) sent with
// sys_SendMessage, address (node, port, this node, this port):
//   0x1CAA  32    12 2 channel, 16 4 word 1, 20 4 word 2, 24 4 word 3, 28 1 flag
//   0x1CAE  204   12 4 code, 16 88 zeros, 104 88 zeros, 200 2 value
// Result codes (word 3 of a change result): 0 done, 2 blocked, 5 no address,
// 8 busy or refused, 10 list not usable, 11 too few members, 12 rechange
// blocked.
//
// To the CP task: 0x1825 (u16 at +8; 16 bytes from the direct change in list
// mode 1, 12 bytes for a member of the trunked list itself), 0x1826 (16
// bytes: from a trunked list change u16 list +8, u16 address +12; from the
// direct change u16 address +8, u16 channel +12) and the events
// 0x1827..0x182A (value 0).
//
// Lists and entries named by PERS requests (0x2821's list) are checked
// against the codeplug's counts before any read: a list at or beyond the
// list count answers the change result (0, 1, 1, 8).
//
// Ownership: a change request is a heap record the activity stack frees with
// its activity; a re-posted change is copied into the deferred call's block.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "calls/call_requests.h"
#include "core/msg.h"
#include "messages/uimmi_engine.h"
#include "cp/upcalls.h"

constexpr uint16_t CALL_SEL_NONE = 0xFFFF;
constexpr uint32_t CALL_TYPE_CHANNEL_CHANGE = 45;
constexpr uint32_t CALL_TYPE_CHANNEL_HOLD = 46;

// Change result codes.
enum : uint32_t {
  CALL_CHANGE_DONE = 0,
  CALL_CHANGE_BLOCKED = 2,
  CALL_CHANGE_NO_ADDRESS = 5,
  CALL_CHANGE_BUSY = 8,
  CALL_CHANGE_NOT_USABLE = 10,
  CALL_CHANGE_TOO_FEW = 11,
  CALL_CHANGE_RECHANGE_BLOCKED = 12,
};

// Log lines (the values the field tools know).
enum : uint32_t {
  CALL_LOG_LIST_NO_TRUNKED = 1375,     // a list reports a trunked member but counts none (list, 0)
  CALL_LOG_MODE1_TRUNKED = 1544,       // mode-1 list with trunked members took another member (list, member)
  CALL_LOG_MODE0_TRUNKED = 1549,       // mode-0 list with trunked members (list, member)
  CALL_LOG_LIST_CHANGE_KIND = 2034,    // list change of a kind above 1 (kind, list)
  CALL_LOG_CHANGE_KIND = 2497,         // change of a list kind above 1 (kind, list)
  CALL_LOG_OPEN_ANSWER = 2560,         // the trunked session open answered outside 0..3 (answer, list)
  CALL_LOG_SCAN_MODE = 3030,           // trunked scan request in a list mode above 3 (mode, list)
  CALL_LOG_SCAN_KIND = 3038,           // trunked scan request for a list kind above 1 (kind, list)
  CALL_LOG_DIRECT_MODE = 3199,         // direct change in a list mode above 3 (mode, channel)
  CALL_LOG_DIRECT_NO_ENTRY = 3200,     // direct member change whose address gives no single entry (address, count)
};

// The record (initial values in brackets; others start at 0).
struct ChannelSelection {
  uint32_t selectHandle;     // session of the change in progress [5]
  uint16_t pendingList;      // list or entry being selected
  uint32_t heldKind;         // last held-address report's kind word (0: held for a call)
  uint32_t trunkHandle;      // the trunked selection session while active [5]
  uint32_t listType;         // 0x1100A of the list being selected
  uint32_t reqNode, reqPort; // requester of the active trunked selection
  uint16_t trunkList;        // list in trunked service
  uint16_t heldAddress;      // address held by the trunked system
  uint16_t currentChannel;   // [0xFFFF]; every change is reported (0x2C1C)
  uint16_t selectedAddress;  // selected address (talkgroup entry)
  uint16_t loadedList;       // list whose members are loaded [0xFFFF]
  uint16_t loadedMember;     // first trunked member of the loaded list [0xFFFF]
  uint16_t memberNetwork;    // network of that member [0xFFFF]
  uint32_t listKind;         // 0x11002 of the loaded list
  uint32_t listMode;         // 0x11006 of the loaded list (0..3)
  uint32_t memberState;      // 0 no trunked member, 1 only trunked, 2 trunked and others
  uint64_t memberSuid;       // own SUID of memberNetwork
  uint8_t memberIsTrunked;   // the requested member is P25 trunked
  uint8_t trunkedActive;     // a trunked list is in service
  uint8_t trunkSuspended;    // the trunked selection session is suspended
  uint8_t systemFlag;        // 0x11003 of record 0 at activation
  uint8_t listFlag;          // 0x1100B of trunkList at activation (0 with listKind set)
  uint8_t reselectArmed;
  uint8_t held;              // an address is held
  uint8_t heldPending;       // an address arrived while suspended
  uint8_t busy;              // a trunked talkgroup change is in progress
  uint16_t pendingChannel;   // change waiting while the trunked list changes [0xFFFF]
  uint16_t pendingAddress;   // [0xFFFF]
  uint8_t selectionChanged;  // channel data changed during trunked service
  uint8_t refreshPending;    // re-report to the trunking context when resumed
  uint32_t serviceHandle;    // the priority-7 service session [5]
  // Companion state.
  uint16_t usableChannel;    // cached usability test [0xFFFF]
  uint8_t usableFlag;
  uint8_t holdFlag;          // the changed list lies on one network of type 0 or 2
  uint8_t rechangeBlocked;
  uint8_t heldAnnounced;
  uint8_t pending2C19;
  uint8_t pending2C16;
  uint8_t firstActivation;   // the one-time start step ran
  uint16_t lastSelectedEntry;  // [0xFFFF]
};

// ---- Getters ------------------------------------------------------------------
uint16_t call_GetTrunkList();
bool call_IsHeldPending();
bool call_IsSelectionHeld();         // trunkedActive
bool call_IsSelectionBusy();         // busy
uint32_t call_GetListKind();
uint32_t call_GetListMode();
// trunkHandle, or selectHandle when that is 5.
uint32_t call_GetSelectionHandle();
uint8_t call_GetHoldFlag();
// The last selected entry (0xFFFF at start).
uint16_t call_GetSelectedAddressIndex();
bool call_IsTrunkBusy();
bool call_IsChannelUsable(uint16_t channel);
bool call_IsChannelHeld();
bool call_IsChannelBusy();
bool call_IsListMode3(uint16_t list);
bool call_IsScanHolding();
// A zone chosen from a list (node, port, zone key) while a call holds the
// selection with a change waiting: 1, the zone's own selection is left out
// (the waiting change runs when the call ends and would overtake it);
// otherwise 0 and the caller selects the zone.
uint32_t call_SessionZoneChange(uint8_t node, uint8_t port, uint16_t zone);

// ---- Setters ------------------------------------------------------------------
void call_ClearSelectionHeld();
void call_SetSelectionHeld();
void call_ClearSelectionBusy();
void call_SetSelectedAddressIndex(uint16_t entry);
void call_SetSelectedChannel(uint16_t address);  // selectedAddress
// During trunked service on a list of mode 1 to 3, stores selectedAddress as
// the saved address.
void call_RefreshSavedAddress();
// Ignores 0xFFFF and channels without a network; sets the configured channel,
// reports a change (0x2C1C) and applies the address hook.
void call_SetCurrentChannel(uint16_t channel);
// The selected entry's information for the control heads, 0x1C7F from this
// unit (u16 entry id at 12; its name, the alias node's text, at 16/17; its
// number within the zone, 0x10704, as the value at 64; no talkgroup, flags
// 0): on every change of the current channel and on every selection the
// session machine completes. An entry the codeplug lacks tells nothing.
void call_SendChannelInfo(uint16_t entry);

// Change listeners: each is called (on the caller's task, so it should only
// post) wherever the channel information above goes out, that is at every
// change of the current channel and every selection the session machine
// completes. The record stays the caller's and must outlive the boot; one
// given twice is kept once; one beyond the table is the callers' fault
// (each registers once per boot): fatal.
struct CallChangeListener {
  void (*fn)();
};
constexpr uint32_t CALL_CHANGE_LISTENERS_MAX = 4;
void call_AddListener(const CallChangeListener* listener);
void call_ArmReselect();
void call_MarkRefresh();
void call_ClearServiceHandle();
// Where the priority-7 service session keeps its handle (5 none).
uint32_t* call_ServiceHandleSlot();

// ---- Requests -----------------------------------------------------------------
// The action a change request runs when its activity starts.
using CallChangeAction = void (*)(uint32_t node, uint32_t port, uint16_t list, uint16_t address,
                                  const SessionOps* ops, uint8_t rechange);
extern const SessionOps TrunkSessionOps;
extern const SessionOps ChangeSessionOps;

// Pushes a channel change activity (type 45) for list with address.
void call_SubmitChannelChange(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops,
                              uint8_t flag, uint8_t useSelected, CallChangeAction action);
// A change of list with the last selected entry and the ordinary action; ops
// null takes TrunkSessionOps.
void call_SubmitChangeDefault(uint32_t node, uint32_t port, uint16_t list, const SessionOps* ops, uint8_t flag);
void call_SubmitListChange(uint32_t node, uint32_t port, uint16_t list, uint8_t flag);
// The ordinary action.
void call_ChangeChannel(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops,
                        uint8_t rechange);
// Loads list (when new) and answers whether member is acceptable for it.
bool call_LoadSelectionList(uint16_t list, uint16_t member);
void call_RequestTrunkedChange(uint32_t node, uint32_t port, uint16_t address);
// Selects a call address for the requester: without the flag, an address
// that is a member of the held selection's list is resolved to what that
// member stands for (a nested list: its first member); then the change as
// call_RequestTrunkedChange.
void call_SelectAddress(uint32_t node, uint32_t port, uint16_t address, uint32_t flag);
// 1 when it acted, 0 when it re-posted the change or refused it.
bool call_DirectTrunkedChange(uint32_t node, uint32_t port, uint16_t channel, uint8_t member, uint16_t address);
struct CallRepost {
  uint32_t node;
  uint32_t port;
  uint16_t list;
  uint16_t address;
  uint8_t rechange;
};
// Posts the change to the PERS task, where the ordinary action runs it with
// TrunkSessionOps.
void call_RepostChange(const CallRepost& record);
void call_SetRechangeBlocked(uint8_t flag);
// Pushes the channel hold activity (type 46) on no channel.
void call_PushChannelHold(uint32_t node, uint32_t port);
// The one-time start step at the first activation.
void call_OnFirstActivation();
// Trunked re-selection requests.
void call_ReselectIfNoSystemFlagA();
void call_ReselectIfNoSystemFlagB();
void call_RequestTrunkedScan(uint32_t node, uint32_t port);
// Channel data changed (a PERS system message whose record word is at most 5).
void call_OnChannelDataChanged(uint16_t list);

// The CP task's reports. 0x0C20 (u16 address +8, u32 word +12, u32 kind
// +16, byte +20; the dispatch's trailing 1 is unused), 0x0C1C (u16 address
// +8), 0x0C1D (u32 +12), 0x0C1E, 0x0C1F (u32 +8), 0x0C21, 0x0C22 (u16 +8),
// 0x0C23; and PERS message 0x2821 (byte node +8, byte port +9, u16 list +10).
void call_OnHeldAddress(uint16_t address, uint32_t word, uint32_t kind, uint8_t byte);
// The channel report 0x2C1B of a channel without changing the selection
// (its zone and channel names reach the PERS hub; the channel preview).
void call_ReportChannel(uint16_t channel);
void call_OnEvent0C1C(uint16_t address);
void call_OnEvent0C1D(uint16_t unused, uint32_t value);
void call_OnEvent0C1E();
void call_OnEvent0C1F(uint32_t value);
void call_OnEvent0C20(uint16_t address, uint32_t word, uint32_t kind, uint8_t byte, uint32_t unused);
void call_OnEvent0C21();
void call_OnEvent0C22(TaskMessage* m);
void call_OnEvent0C23();
void call_OnMsg2821(uint16_t list, uint8_t node, uint8_t port);

// ---- The network scan's reports ---------------------------------------------------
// What the call services know of the network scan: the list it runs or last
// ran, the entry selected when it started, the code of a refused start (0
// after a start), whether it runs, its last landing report and how many call
// releases it asked for.
struct CallScanNote {
  uint16_t list;          // [0xFFFF]
  uint16_t selected;      // [0xFFFF]
  uint32_t refusal;
  uint8_t active;
  uint16_t landedEntry;   // [0xFFFF]
  uint32_t landedClass;   // 0 none, 1..3 the class bit
  uint32_t fromGrant;
  uint8_t firstLanding;   // no entry was held
  uint32_t releases;      // call releases the scan asked for
};
const CallScanNote& call_ScanNote();
CallScanNote* call_ScanNoteTestEdit();
// The scan's reports, its landing and its call reports to the PERS task
// (0x1C80 to node 4, port 2) are declared where the network scan calls them:
// cp/upcalls.h.

// ---- Messages -------------------------------------------------------------------
void call_SendChangeResult(uint32_t node, uint32_t port, uint16_t channel, uint32_t w1, uint32_t w2, uint32_t w3,
                           uint8_t flag);
void call_SendAddressResult(uint32_t node, uint32_t port, uint32_t code, uint16_t value);
// 0x2C1D with the alternate list from (node, port).
void call_SendAlternateList(uint16_t list, uint8_t node, uint8_t port);

// Test support: the record itself and a fresh record. The send notice sees
// every message the record sends (with its task) just before it goes: at
// start-up the module's own, which does nothing; a test that watches the
// sends puts its own in (null: the own again; the test reset keeps it); the
// one before is returned.
ChannelSelection* call_SelectionTestRecord();
void call_SelectionTestReset();
using CallSelectionSendNoticeFn = void (*)(uint32_t task, const TaskMessage* m);
CallSelectionSendNoticeFn call_SelectionSendNoticeOwn();
CallSelectionSendNoticeFn call_SelectionSendNoticeTestSet(CallSelectionSendNoticeFn fn);
