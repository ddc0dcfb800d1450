// What the call processing core needs of the subsystems above it: the CP
// task routes their messages and DSP events to them and starts them. Each
// function here is bound at link time; "(folder: file)" on its line, in the
// comment above it or in its section's heading names the file that defines it
// (the layer check holds both to the symbol tables). One declaration per call,
// each the only one.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct ByteStream;

// ==== P25 trunking (trunking) =====================================================

// The records the trunking calls below take and give, named here only:
// those the CP core reads are defined in cp/network/trunking_types.h,
// cp/network/network_record.h (TrunkingConfig, NetworkRecord),
// cp/channel/phys_channel.h and cp/network/service_records.h, the others
// by trunking. The call-back types are defined with the calls that take them.
struct CfgListMember;
struct IspResult;
struct RegistrationListenerOps;
struct Sgid;
struct Suid;
struct TrafficClientOps;
struct TrafficRequest;
struct TrkAliasFlags;
struct TrkChannelReport;
struct TrkEvent;
struct TrkGroupModuleOps;
struct TrkHomeIdentity;
struct TrkKnownChannel;
struct TrunkingConfig;
struct TxPermissionRequest;
struct NetworkRecord;
struct ChannelServiceRecord;

// ---- The trunking start-up (trunking: trk_startup.cpp) --------------------------

// The CP task's start of trunking operation.
void trk_TrunkingStart();
// A new boot (the CP task's entry, before any task runs a trunking step):
// every trunking module with run state back to its power-up state. A
// restart in the same process (the simulator's restarts, the test kit's
// boots) would otherwise find the previous run's hunt, registration,
// selection and timers; those timers and heap blocks went with the previous
// heap, so they are forgotten, never stopped or freed.
void trk_PowerUp();

// ---- Trunking's side of the CP task (trunking: trk_cp_handlers.cpp) -------------

// Clears the four hook pointers (call-back pairs A and B), at the CP task's
// start.
void trk_HooksReset();
// The alternate state's messages the CP task routes to trunking: 0x105b (the
// traffic keys' notify), 0x1800 (channel select), 0x1857 and 0x1858 (the
// status queries), 0x1861 (the tables report), 0x186c, 0x1870, 0x1876 and
// 0x1877.
void trk_HandleCpMsg105b(TaskMessage* m);
void trk_HandleCpMsg1800(TaskMessage* m);
void trk_HandleCpMsg1857(TaskMessage* m);
void trk_HandleCpMsg1858(TaskMessage* m);
void trk_HandleCpMsg1861(TaskMessage* m);
void trk_HandleCpMsg186c(TaskMessage* m);
void trk_HandleCpMsg1870(TaskMessage* m);
void trk_HandleCpMsg1876(TaskMessage* m);
void trk_HandleCpMsg1877(TaskMessage* m);
// CP routes 0x1802 and 0x1860: the trunking message counting flag (bit 7 of
// the shared state's flags); switching it off applies the transmit level
// again.
void trk_MessageCountingSet(uint8_t on);
// CP message 0x1869: the radio's own unit ID for trunking.
void trk_SetUnitId(uint32_t unit);
// Rows of the CP task's DSP intake in the alternate state: the DSP's signal
// (by selector) and event 101.
void trk_DspSignal(uint32_t selector);
void trk_DspEvent101(uint16_t value);

// ---- The trunking configuration (trunking: trk_config.cpp) ----------------------

// Fills the record's TrunkingConfig from its channel and network (the index
// fields of the record set); for type 3 also the next hunt's frequencies
// (kept inside the band of instance 0's 0x2B14..0x2B13) and the transmit
// level index 0x1E605; hands the packet data timer and retry limit on.
void trk_CompleteNetworkRecord(NetworkRecord* record);
// Copies the configuration and applies it (shared radio state, event bus
// identities, link parameters, link upcall for the P25 types 0, 2, 3, 6,
// DSP call mode and voice mode, traffic counters).
void trk_ApplyConfiguration(const TrunkingConfig* config);
// The forced mode the CP task's messages ask for; a mode above 2 is logged
// and not requested.
void trk_SetForcedModeRequest(uint32_t mode);
// The network context's selection: type 3 takes the trunked path, other
// types the conventional one with the talkaround byte as start option.
void trk_ChannelSelectRequest(uint16_t channel, uint8_t talkaround);
// Sets and clears the shared radio state's talkaround word.
void trk_TalkaroundSet();
void trk_TalkaroundClear();
// A talkgroup record of the list: with defaults a record's WACN / System ID
// of 0 stands for the network's own; without, the first record of the group.
uint16_t trk_FindTalkgroupRecordForChannel(const TrkHomeIdentity& sgid, uint16_t channel);
// A unit record of table 0x1CC: list 0x1CC03, unit 0x1CC02, WACN ID 0x1CC00
// and System ID 0x1CC01 (0: the channel's network's own).
TrkHomeIdentity trk_GetChannelHomeIdentity(uint16_t channel);

// ---- The transmit admission (trunking: trk_admission.cpp) -----------------------

// Posts the scan's talkgroup (0 none) to the admission on the CP task.
void trk_PostScanGroup(uint16_t group);
// On a trunked network, or the received NAC is the one required (or the
// override takes any).
bool trk_IsOnTrunkedOrSpecialChannel();
// The link mode is busy (1, synchronised) or unsynchronised (2), not idle
// (0).
bool trk_IsLinkModeActive();
// A channel listener, called with the report and the listener's order.
using TrkChannelListenerFn = void (*)(const TrkChannelReport* report, uint32_t order);
// Nothing when fn is present (it keeps its first order); else the first
// empty entry. Called on every link mode change with {kind = link mode,
// value = code} and their order: order 0 first, then the others.
void trk_AddChannelListener(TrkChannelListenerFn fn, uint32_t order);
// Takes fn out of the listeners.
void trk_RemoveChannelListener(TrkChannelListenerFn fn);
// Call processing's transmit permission request, read as {kind, service,
// retry wanted, allowed now, no retry}: on a conventional and on a trunked
// network.
uint32_t trk_CheckCallStart(TxPermissionRequest request);
uint32_t trk_CheckTrunkedStart(TxPermissionRequest request);
// Stops a pending call start retry.
void trk_CancelCallStartRetry();
// With call processing's permission check at its start: no wait, no retry
// call-back, no timer (a timer of an earlier run is gone).
void trk_CallStartRetryInit();
// CP event 0x1072, the retry timer's expiry.
void trk_RetryCallStart(TaskMessage* m);
// Start-up of the module's state (called by trk_TrunkingStart).
void trk_AdmissionStart();

// ---- The trunked channel requests (trunking: trk_channel_requests.cpp) ----------

// Start-up: the trunked channel owner's state cleared, the sequencer idle
// with an empty queue, its retry timer created.
void trk_ChannelRequestInit();
// The registration-off switch read from its persistent variable, at the CP
// task's start.
void trk_RegistrationOffLoad();
// CP messages 0x186d (0) and 0x186e (1): the registration-off switch;
// written inside an update session.
void trk_RegistrationOffSet(uint8_t off);

// ---- The traffic channel clients (trunking: trk_traffic_clients.cpp) ------------

// CP start-up: every slot free, the lock created, the release event
// subscribed.
void trk_ClientInit();
// The first free slot (0..7).
uint8_t trk_RegisterClient(const TrafficClientOps* ops);
// Copies the record into a deferred call to the CP task (any task).
void trk_PostClientRequest(const TrafficRequest* request);

// ---- The link quality (trunking: trk_quality.cpp) -------------------------------

// Call processing's link quality record, 6 bytes big-endian: u16 quality
// (0xF0FF not known), u16 second link value (0xB0FF not known), u16 signal
// strength (0 absent).
void trk_SetLinkQuality(const uint8_t* record);
// Start-up state (the window's defaults, no timer); the counters' RAM flags
// with the first-since-power-up flag set.
void trk_QualityInit();

// ---- The hunt (trunking: hunt_controller.cpp) -----------------------------------

// Flag 0 suspends, 1 resumes (from the trunking operation state).
void trk_HuntOperationSuspend(uint32_t flag);

// ---- The hunt state (trunking: trk_hunt_state.cpp) ------------------------------

// No effect when the state equals the previous one.
void trk_SetHuntState(uint32_t state);

// ---- The site choice (trunking: site_choice.cpp) --------------------------------

// The site choice's signal strength acceptance level.
int32_t trk_GetAcceptance();

// ---- The known channels (trunking: channel_table.cpp) ---------------------------

// The count; *entries set to the first (null when none), valid until the
// next call.
uint32_t trk_KnownChannelList(const TrkKnownChannel** entries);

// ---- The channel's activity (trunking: channel_activity.cpp) --------------------

// Clears the flags and stores the channel (every channel selection).
void trk_ChannelActivityReset(uint16_t channel);
// Once per record: the stored channel's notice (later calls do nothing).
void trk_ChannelActivityNotify();
// TRK_ACTIVITY_SEEN, TRK_ACTIVITY_NONE or TRK_ACTIVITY_UNDECIDED.
uint32_t trk_ChannelActivityVerdict();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ChannelActivityTestPowerUp();

// ---- The channel context (trunking: trk_channel_context.cpp) --------------------

// The current network's type, the current network and channel (any task).
uint16_t trk_GetCurrentNetworkType();
uint16_t trk_GetCurrentNetworkIndex();
uint16_t trk_GetCurrentChannelIndex();
// How long the radio waits for the network's response (ms).
uint32_t trk_GetNetworkResponseWaitMs();
// P25 digital operation is active on the current channel.
bool trk_IsP25DigitalActive();
// 0 when both entries are P25 trunked or both are not; otherwise true unless
// the list has a trunked member.
bool trk_EntriesDifferInTrunking(uint16_t entryA, uint16_t entryB, uint16_t list);

// ---- The trunked service records (trunking: trk_service_records.cpp) ------------

// Fills at most max of the network's channel service records; the count
// filled.
uint8_t trk_ServiceRecordsFill(ChannelServiceRecord* records, uint32_t max, uint16_t network);

// ---- The site events (trunking: site_events.cpp) --------------------------------

// The radio is on a control channel (site event state 2).
bool trk_IsOnControlChannel();
// The site events hold the radio out of trunked service.
bool trk_IsOutOfTrunkedService();

// ---- The registration records (trunking: registration_records.cpp) --------------

// Listener table (PERS task). Adding posts the slot's first notification.
uint32_t trk_AddRegistrationListener(const RegistrationListenerOps* ops);
// The radio is registered.
bool trk_HasRegistration();
// The registration's data-tunnel flag and service mask flag (0x400) the
// unit services read: no registration record carries them, both stay clear.
uint16_t trk_GetRegisteredField2();
uint32_t trk_GetRegisteredField3();
// The active unit and group (0 while not registered).
uint32_t trk_GetActiveUnitId();
uint16_t trk_GetActiveGroupId();
// The affiliation: whether there is one, its group, its first field and its
// identity (0 or none while not affiliated).
bool trk_IsAffiliated();
uint16_t trk_GetAffiliationGroup();
uint16_t trk_GetAffiliationField1();
Sgid trk_GetAffiliatedSgid();

// ---- The registration machine (trunking: registration_machine.cpp) --------------

// The group of the announcement (any task; written on the CP task).
uint16_t trk_GetAnnouncementGroup();
// A registration or an affiliation under way (states 1, 2, 6, 7): the group
// call and the call session read it.
bool trk_PendingRegistration();

// ---- The selected group (trunking: selected_group.cpp) --------------------------

// The selected talkgroup record, its group and its identity.
uint16_t trk_GetSelectedGroupRecord();
uint16_t trk_GetSelectedGroupId();
Sgid trk_GetSelectedSgid();
// Selects the identity (the inhibited identity while inhibited), re-applies
// the talkgroup encryption state and announces it now (delayMs 0) or when
// the guard timer expires; a newer selection replaces a pending one.
void trk_SelectGroup(const Sgid* sgid, uint32_t delayMs);
// The group of the identity waiting for the guard timer, 0 when none waits.
uint16_t trk_PendingGroupGet();
// Stops the guard timer: the waiting identity is not announced.
void trk_PendingGroupForget();
// While the call-target mode is a talkgroup call: the group becomes the
// transmit talkgroup (kind 1). Every announced selection and the group
// call's follow and talk requests post it, so a group call transmits to the
// group in use (the channel's group is loaded after the start of trunking).
void trk_GroupTargetPost(uint16_t group);
// The talkgroup module: the operation set the group call registers (kept,
// nothing calls it yet) and the module's flags as the group call reads them
// (grant wait not held, no renewal, not blocked, requests allowed, no
// offered group: 0 none).
void trk_GroupModuleRegister(const TrkGroupModuleOps* ops);
bool trk_GrantWaitFlagGet();
bool trk_RenewFlagGet();
bool trk_BlockedModeGet();
bool trk_RequestTest();
uint16_t trk_OfferedGroupGet();

// ---- The talkgroup encryption state (trunking: group_crypto_state.cpp) ----------

// Rebuilds the main record: kind 0 with a choice (0 none, 0xFFFF no key
// allowed, another key subject to stickyChoice), 1 a talkgroup change, 2 a
// radio unit monitor (groupRecord is then the monitored group id).
void trk_ApplySelectedGroup(uint16_t groupRecord);

// ---- The talkgroup key selection (trunking: compat/group_crypto_aliases.cpp) ----

// Loads the key selection of a talkgroup: kind 0 a talkgroup record, kind 2
// a group id.
void trk_TalkgroupSelect(uint32_t kind, uint16_t value, uint16_t keyRef);

// ---- The group activity (trunking: group_activity.cpp) --------------------------

// The activity key of an address (0 none), whether an address is one, and
// the key of the entry addressed to the active unit ID (0 none).
uint16_t trk_GetActivityKey(uint16_t address);
bool trk_IsActivityKey(uint16_t address);
uint16_t trk_GetUnitActivityKey();
// The member to follow for a key group (0: none).
uint16_t trk_PickActivityGroup(uint16_t key);

// ---- The pending mode (trunking: activity_links.cpp) ----------------------------

// Releases the activity links' pending mode to the activity arbiter, if
// any (the network scan as it starts, moves on and ends).
void trk_ResetPendingMode();

// ---- The scan's trunking queries (trunking: scan_queries.cpp) -------------------

// The scan ended: the selected talkgroup is selected again (announced now).
void trk_NetScanEnded();
// A talkgroup key: the talkgroup's identity {group, System ID, WACN ID}.
using TrkTalkgroupKey = Sgid;
// The affiliation's group for the affiliated identity, else the key's group.
uint16_t trk_KeyGroupGet(const TrkTalkgroupKey& key);
// The group's identity as the registration gives it (trk_GetEffectiveSgid).
TrkTalkgroupKey trk_GroupKeyGet(uint16_t tg);
// A control channel search or a tuning under way.
bool trk_NetScanMeasureBlocked();
// The scan's hold and dwell times (TRK_SCAN_HOLD_MS, TRK_SCAN_DWELL_MS).
uint16_t trk_ScanHoldTimeGet();
uint16_t trk_ScanDwellTimeGet();
// The class bits (1, 2, 4, 8) of a trunking alias's members among the scan
// members; 0 for a group that is no alias.
uint16_t trk_GroupClassGet(uint16_t tg);
// The alias's option bits 0..1 and its mark; {0, 0} for no alias.
TrkAliasFlags trk_GroupAliasFlagsGet(uint16_t tg);
// The zone-channel entry of the scan member of a talkgroup;
// TRK_SCAN_NO_CHANNEL none.
uint16_t trk_GroupChannelFind(uint16_t tg);
// Out of trunked service.
bool trk_IsBlocking();
// The switchable mode of the channel context.
uint32_t trk_SubModeGet();

// ---- The scan members (trunking: scan_members.cpp) ------------------------------

// Has the scan core build its list for (list, selected) and, when it yields
// members, creates (or empties) the registry and adds every member of its
// walk. Returns the scan core's answer (its member count).
uint16_t trk_ScanMembersBuild(uint16_t list, uint16_t selected);
// Empties and frees the registry, then clears the scan core's list.
void trk_ScanMembersFree();
// Tells the scan core the new current member and lists it; the previous
// current member's entries go when it is no longer part of the scan.
void trk_ScanMemberSetCurrent(uint16_t entry);

// ---- The report hooks (trunking: report_hooks.cpp) ------------------------------

// A hook of a report code: its answer goes into the report.
using TrkReportHook = uint32_t (*)(uint32_t value);
// Adds the hook of a report code (posted to the PERS task from another
// task); removes a hook from every code.
void trk_AddReportHook(uint32_t code, TrkReportHook fn);
void trk_RemoveReportHook(TrkReportHook fn);

// ---- The trunking event bus (trunking: trk_event_bus.cpp) -----------------------

// A subscriber's handle, and the subscription of fn to an event under it.
using TrkEventFn = void (*)(const TrkEvent* event);
uint16_t trk_EventHandleAlloc();
bool trk_EventSubscribe(TrkEventFn fn, uint32_t event_id, uint16_t handle);

// ---- The service requests (trunking: isp_builders.cpp) --------------------------

// The completion call of a service request.
using IspDoneFn = void (*)(const IspResult* result);
// 0x00 group voice request: response expected, no arbitration, give-up 2.
uint32_t trk_GroupVoiceRequest(IspDoneFn done, uint16_t group);
// MFID 0x90, 0x00: the manufacturer's group request, laid out as 0x00.
uint32_t trk_GroupVoiceRequestAlt(IspDoneFn done, uint16_t group);

// ---- The service request queue (trunking: isp_queue.cpp) ------------------------

// Ends the request of the cell's handle (0: nothing) without its completion
// call, and clears the cell (any task; the queue acts on the PERS task).
void trk_CancelServiceRequest(uint32_t* handle);

// ---- The identity texts (trunking: identity_texts.cpp) --------------------------

// The display text of a unit: its alias (text number to *outTextNumber),
// empty for the own system without alias, else "ID: <unit>...\n" and the
// system's name or "Sys: <WACN 5 hex>:<System 3 hex>". Outputs cleared
// first; false when the alias record has text number 0, or when no record
// exists and out or outLen is null.
bool trk_FormatSuid(const Suid* suid, uint16_t channel, uint32_t maxLen, char* out, uint8_t* outLen,
                    uint16_t* outTextNumber);
// The alias of a talkgroup of list listId (falling back to the group's first
// record without useOwnSystem).
bool trk_FindGroupAlias(const Sgid* sgid, uint16_t listId, uint8_t useOwnSystem, char* out, uint32_t size,
                        uint8_t* outLen);

// ---- The typed configuration lookups: networks (trunking: cfg_network.cpp) ------

// True when record is below the record count of id's table: indices read
// from the codeplug are checked before they are read as records.
bool cfg_HasRecord(uint32_t id, uint16_t record);
// True, with the channel in *out, when it is below the channel count; else
// false, with CFG_NONE in *out (when out is given).
bool cfg_IsValidChannelIndex(uint16_t channel, uint16_t* out);
// A network's type (0x1C800); a channel's network's type (0xFFFF for an
// invalid channel).
uint16_t cfg_GetNetworkType(uint16_t network);
uint16_t cfg_GetChannelNetworkType(uint16_t channel);
// A network's subtype: 5 unless the type is 1 or 2, then 0x11527; and
// 0x11527 as stored.
uint32_t cfg_GetNetworkSubtype(uint16_t network);
uint32_t cfg_GetNetworkSubtypeRaw(uint16_t network);
// A zone entry's channel (0x10701), zone key (0x10700, 1-based) and the
// network of its channel (0x10518; 0xFFFF when invalid).
uint16_t cfg_GetEntryChannel(uint16_t entry);
uint16_t cfg_GetEntryZoneId(uint16_t entry);
uint16_t cfg_GetEntryNetwork(uint16_t entry);

// ---- The typed configuration lookups: network services (trunking: cfg_net_services.cpp)

// True, with the channel's network (field 0x10518) in *network, for a valid
// channel; false with 0xFFFF otherwise.
bool cfg_GetChannelNetwork(uint16_t channel, uint16_t* network);
// True, with its record in *record, when the network has a profile record
// (table 0x143 keyed by network field 0x11526; key 0 names none).
bool cfg_FindNetProfile(uint16_t network, uint16_t* record);
// Bit 0x14303 / 0x14306 of the network's profile record; 0 without one.
uint8_t cfg_GetNetProfileFlag3(uint16_t network);
uint8_t cfg_GetNetProfileFlag6(uint16_t network);
// The network's sub-type service flag, by the name the channel service
// records call it.
bool cfg_NetHasSignalling(uint16_t network);

// ---- The typed configuration lookups: lists (trunking: cfg_lists.cpp) -----------

// The list with zone key 0x11021 = zone and number 0x11020 = number (sorted
// search); 0xFFFF when none.
uint16_t cfg_FindZoneListEntry(uint16_t zone, uint16_t number);
// False, with *out = 1, when list is not below the list count; else true and
// *out = 0x11002.
bool cfg_GetListField11002(uint16_t list, uint32_t* out);
// The ring's length; an overrun ring gives the records the bounded walk
// visited.
uint16_t cfg_CountListMembers(uint16_t list);
// The zone key (1-based) of a zone-list record: 0x11021.
uint16_t cfg_GetZoneListZoneId(uint16_t list);
// Sum over the members: a member of kind 1 counts the members of the list it
// names, any other counts 1.
uint16_t cfg_CountListMembersDeep(uint16_t list);
// 0x11103 of record 0 is not 0.
bool cfg_GetGlobalFlag11103();
// Calls visit for each member of list's ring in order, at most limit members;
// returns the number visited (an overrun is logged and ends the walk).
uint16_t cfg_WalkListMembers(uint16_t list, uint16_t limit, void (*visit)(const CfgListMember&, void*), void* ctx);
// 0x11031 of the list is not 0: the list accepts P25 trunked entries.
bool cfg_GetZoneListFlag31(uint16_t list);
// True when entry is the item of a member of list's ring (nested lists are
// not searched), with that member's node in *node (0 otherwise). An empty
// ring is logged (CFG_LOG_LIST_EMPTY_RING).
bool cfg_FindListMember(uint16_t list, uint16_t entry, uint16_t* node);

// ---- The typed configuration lookups: trunked members (trunking: cfg_trunked_members.cpp)

// The entry's network type through its channel (0x10701, 0x10518,
// 0x1C800); 0xFFFF for an entry beyond the entry table or without a valid
// channel.
uint16_t cfg_GetEntryNetworkType(uint16_t entry);
// The entry's network is P25 trunked.
bool cfg_IsEntryP25Trunked(uint16_t entry);
// True with the list's first trunked member in *out (0xFFFF otherwise); a
// list without members is logged and answers false.
bool cfg_FindListTrunkedMember(uint16_t list, uint16_t* out);
// The number of trunked members of the list.
uint16_t cfg_CountListTrunkedMembers(uint16_t list);
// The first trunked member of list (0xFFFF none), with the number of
// trunked members in *outTrunked and the sum of the other members' counts
// (a kind-1 member counts the members of the list it names) in *outOther.
// An overrun ring answers 0xFFFF and 0, 0.
uint16_t cfg_ScanListTrunkedMembers(uint16_t list, uint16_t* outTrunked, uint16_t* outOther);

// ---- The override flag (trunking: cfg_override_flag.cpp) ------------------------

// The override flag: 0 or 1.
uint8_t cfg_GetOverrideFlag();

// ==== P25 air interface (p25) ======================================================

// ---- P25 link control (p25: link/link_control.cpp) ------------------------------

// A new boot (the CP task's entry): the link-state machine idle and the
// receive handshake, channel access, transmit session, sequencer, queue and
// carrier hold back to their start, nothing of a previous run kept (its
// timers and queued items were in its heap).
void p25_LinkPowerUp();
// The conventional request layer in the alternate CP state: asked to
// transmit (access event 6 and the rules of the operating mode).
void p25_LinkResume();
// The conventional request layer told the transmission is over instead:
// posts the link's restart to the CP task.
void p25_LinkRestartPost();
// Rows of the CP task's DSP intake: DSP message 22 (the receiver's transition
// done), 26 and 27; record: the event's payload copy.
void p25_OnRxTransitionDone(const uint8_t* record);
void p25_OnDspMsg26(const uint8_t* record);
void p25_OnDspMsg27(const uint8_t* record);

// ---- The P25 receive path (p25: link/rx_path.cpp) -------------------------------

// Rows of the CP task's DSP intake: DSP messages 23 (receive started), 24 (a
// block received) and 25 (receive stopped); record: the event's payload copy.
void p25_RxStartConfirm(const uint8_t* record);
void p25_RxBlockConfirm(const uint8_t* record);
void p25_RxStopped(const uint8_t* record);

// ---- The P25 transmit sequencer (p25: link/tx_sequencer.cpp) --------------------

// Rows of the CP task's DSP intake: DSP messages 28 (transmit started), 29 (a
// block sent) and 30 (transmit stopped); record: the event's payload copy.
void p25_TxStartConfirm(const uint8_t* record);
void p25_TxBlockConfirm(const uint8_t* record);
void p25_TxStopped(const uint8_t* record);

// ---- The P25 link settings (p25: link/link_settings.cpp) ------------------------

// Bytes of a one-shot link control (the body of CP message 0x185b).
constexpr uint32_t P25_LC_BYTES = 11;
// The transmit talkgroup (TxTalkgroup of the shared radio state), for the
// CP task's link settings report.
uint16_t p25_TxTalkgroupGet();
// The low-speed data word the transmitter sends, set and read back by the CP
// task's link test messages.
void p25_TxSetLowSpeedData(uint16_t word);
uint16_t p25_TxGetLowSpeedData();
// CP message 0x185b: copies P25_LC_BYTES bytes; the next LDU1 sends them once.
void p25_TxSetLinkControl(const uint8_t* lc);
// The test overrides of the CP task's link test message (console commands
// 220-224). 220: DSP parameter 106 = ms x 4800 / 1000 (at most 0xFFFF) when
// on, 100 off.
void p25_TestCmd220Apply(uint32_t on, uint32_t ms);
// 221: the override frame type; 3 also switches 224 on (count at least 1).
void p25_TestCmd221Apply(uint32_t type);
// 222: after count LDU1 frames the sequencer posts CP message 0x1805.
void p25_TestCmd222Apply(uint32_t on, uint32_t count);
// 223: count terminators end a voice sequence. On clears counter and done.
void p25_TestCmd223Apply(uint32_t on, uint32_t count);
// 224: after count terminators a new header starts. On with count 0 is off;
// on clears counter and done and forces frame type 3; off while the frame
// type is 3 sets it to 0.
void p25_TestCmd224Apply(uint32_t on, uint32_t count);

// ---- The P25 transmit queue (p25: link/tx_queue.cpp) ----------------------------

// CP message 0x185a: queues the signalling it carries (body u16 n, u16 (not
// read), twelve u16 words, u8 frame selector, u8 lead byte).
void p25_QueueSignalling(TaskMessage* m);

// ---- The link override (p25: diag/link_override.cpp) ----------------------------

// CP message 0x185d: the link override's console command.
void p25_LinkOverrideCommand(uint8_t value);

// ---- The Phase 2 link (p25: phase2/ph2_link.cpp) --------------------------------

// The conventional request layer (CP state 3, Phase 2 active): end of the
// conventional transmission; while busy the end path without a code and with
// event, otherwise PERS event 0x0C06.
void p25_Ph2LinkTxEnd();

// ---- The P25 packet data link's transmit side (p25: packet_data/pd_transmit.cpp)

// The CP task's messages of the packet data link: 0x1063 (a transmit record
// ready), 0x1064 (the response timer ran out), 0x1065 (a send request),
// 0x1069-0x1070 (the link clients' messages).
void pd_TxRecordReady(uint8_t record);
void pd_ArqTxTimeout();
void pd_TxSendRequest(TaskMessage* m);
void pd_LinkClientMessage(TaskMessage* m);
// 0x1874 (the selection unset): drops what waits to be sent unless the radio
// is trunked; 0x1875 (the network changed): drops it all.
void pd_TxAbortUnlessTrunked(TaskMessage* m);
void pd_TxAbort(TaskMessage* m);

// ---- The P25 packet data link's receive side (p25: packet_data/pd_receive.cpp)

// CP message 0x1062: a received packet complete in its slot.
void pd_RxPacketComplete(uint8_t slot);
// CP message 0x1066: releases the delivered datagram the message names.
void pd_DatagramReleaseMessage(TaskMessage* m);
// Frees a delivered datagram (the data service's release of a datagram it
// was handed).
void pd_DatagramFree(ByteStream* datagram);

// ---- The packet data device bridge (p25: packet_data/data_bridge.cpp) -----------

// The CP task's handlers of the bridge's messages: 0x180a (send), 0x1817 (a
// device attached), 0x1816 (the bridge opened or closed).
void pd_BridgeSend(TaskMessage* m);
void pd_BridgeSetDevice(TaskMessage* m);
void pd_BridgeOpen(uint8_t on);

struct IoDevice;
struct ScpSession;

// ---- The call services and the services above them ------------------------------------

// ---- The call services' CP message handlers (calls: call_cp_handlers.cpp) -----------

// CP message table: the data links' object messages, each with its CP
// message: 0x105d the event queue, 0x105f the hold timer, 0x184e create,
// 0x1850 data, 0x1851 claim (the link handle), 0x1852 close, 0x1853 control.
void call_ObjectMessage(TaskMessage* m);
void call_ObjectMessage105f(TaskMessage* m);
void call_ObjectMessage184e(TaskMessage* m);
void call_ObjectMessage1850(TaskMessage* m);
void call_ObjectMessage1851(uint32_t value);
void call_ObjectMessage1852(TaskMessage* m);
void call_ObjectMessage1853(TaskMessage* m);

// CP message table: the service and bearer request queue's handlers of CP
// messages 0x1054-0x1057 and 0x180d.
void call_HandleCpMsg1054(TaskMessage* m);
void call_HandleCpMsg1055(TaskMessage* m);
void call_HandleCpMsg1056(TaskMessage* m);
void call_HandleCpMsg1057(TaskMessage* m);
void call_HandleCpMsg180d(TaskMessage* m);
// CP start-up: starts the service and bearer table and its request queue.
void call_BearerTableStart();

// ---- The call services' indications (calls: indications.cpp) -------------------------

// An indication {kind, code, value} (message 0x1C0F at 12, 16 and 20).
struct IndicationRecord {
  uint32_t kind;
  uint32_t code;
  uint32_t value;
};

// Trunked group call, signalling session: raises an indication (0x1C0F to
// the PERS task with the flag and the word), under the alert rule.
void call_PostIndication(const IndicationRecord* record, uint8_t flag, uint32_t word);
// Trunked group call: sends message 0x1C2A (head only, own address).
void call_SendMessage1C2A();

// ---- The analog signalling requests (calls: signalling_requests.cpp) -----------------

// Signalling services: the code of a character that has none.
constexpr uint32_t CALL_CODE_UNKNOWN = 0xFFFFFFFF;

// A signalling service's method table (called by the request queue).
struct SignallingMethods {
  void (*begin)(uint32_t request);
  void (*complete)(uint32_t request);
  void (*abort)(uint32_t request);
};

// The five call-backs of a session slot, each with one word: started (the
// connected report, with its result bits), progress, failure (a result
// word), ended, repeat (a flag).
struct SessionSlotOps {
  void (*started)(uint32_t bits);
  void (*progress)(uint32_t value);
  void (*failure)(uint32_t result);
  void (*ended)(uint32_t value);
  void (*repeat)(uint32_t flag);
};
// The session slot call-backs as the signalling session gives them:
// accepted, finished with a result, failed, done and an empty fifth.
using SignallingSlotCallbacks = SessionSlotOps;

// A session slot request.
struct SessionSlotRequest {
  uint32_t a;
  uint32_t b;
  uint32_t c;
  const void* data;
  uint8_t channel_flag;
};

// Signalling services, the request queue: a status request of a kind with
// its parameters and the service's method table; its stop; the word and
// message hand-overs (CP messages 0x1844, 0x1845); continue and complete.
void call_SignallingRequestStart(uint32_t kind, const uint16_t* params, const SignallingMethods* methods);
void call_SignallingRequestStop();
void call_SignallingQueueWord(uint32_t word);                  // CP message 0x1844
void call_SignallingQueueMessage(const TaskMessage* message);  // CP message 0x1845
void call_SignallingQueueContinue();
void call_SignallingQueueComplete();
// Signalling services, characters and lists: the code of a character
// (CALL_CODE_UNKNOWN when none); the list field and record a request names:
// list 0x14402 of the profile key record `value` (false when the table has
// no such record).
uint32_t call_SignallingCharToCode(char c);
bool call_SignallingListResolve(uint16_t value, uint32_t word_b, uint32_t* field, uint16_t* record);
// Signalling session: starts a session slot (session, call-backs, request,
// 7, text flag) and returns the start's result byte: the slot layer's open
// with the words A, B, C and the data pointer as its parameters and the text
// flag first.
uint8_t call_SessionSlotStart(void* session, const SignallingSlotCallbacks* callbacks,
                              const SessionSlotRequest* request, uint32_t seven, uint8_t text_flag);
// Signalling session: the slot flags of a channel (SLOT_FLAG_SECURE on a
// secure channel).
uint8_t call_ChannelTextFlag(uint16_t channel);
// Signalling session, the session hold table's steps: busy holds service 10
// off (when the first live session allows it) and posts PERS 0x1C4B {1};
// idle releases it (same condition) and posts 0x1C4B {0}; pending is the
// 0x1401 hold.
void call_SessionsBusyStep(bool allows_text);
void call_SessionsIdleStep(bool allows_text);
bool call_SessionsPending();

// ---- The transmit level limit (calls: tx_level_limit.cpp) ----------------------------

// Conventional request layer: true while the codeplug's transmit level limit
// applies and the level reaches it.
bool call_TxLevelAtLimit(uint32_t level);
// Physical channel: the level the transmitter gets for a requested level
// (capped by the limit while it applies, or the override level).
uint32_t call_EffectiveTxLevel(uint32_t level);
// Physical channel: applies the effective level of the requested one to the
// transmitter.
void call_ApplyTxLevel(uint32_t level);
// Network context: drops the override level that CP message 0x180D set.
void call_ClearTxOverride();

// ---- The channel link machine (calls: channel_link.cpp) ------------------------------

// Physical channel: starts the machine that moves the channel from one owner
// to the next (state 0, ready; any owner dropped).
void call_ChannelLinkStart();
// Physical channel: runs the machine's step for the event (0 an owner
// registered, 1..8 the steps' completions).
void call_ChannelLinkDispatch(uint32_t event);

// ---- The call services' session slots (calls: session_slots.cpp) ---------------------

// Network scan: one of the call services' three session objects is in use.
bool call_SessionsBusy();

// ---- The short data path (calls: short_data.cpp) -------------------------------------

// In-band data service: the short-data path is on (the data path mode).
uint8_t msg_GetDataPathMode();
// Radio operating state: the data path's 8-character identity string.
const char* msg_DataPathOwnAddress();
// In-band data service: accumulates a frame's bytes (count from its header
// word on) into the in-band service's short or long packet area; true when
// the packet is complete. The short area is the short data bridge's receive
// (mode 2 a continuation). A long packet: the header word, the 8-character
// identity, then the body, whose first byte is the body length (its 3-byte
// head included); continuation frames (mode 2: a header word, then body
// bytes) append to it. More bytes than the head gives drop the packet
// (counted); the area is never written past. Any other area takes nothing.
bool msg_PacketAccumulate(uint32_t count, const uint8_t* frame, void* area, uint32_t flags, uint32_t mode);
// In-band data service: delivers a complete short packet (its type byte, the
// type + 10, the mode and the sequence bits).
void msg_ShortPacketDeliver(uint8_t type, uint8_t type_plus_10, uint32_t mode, uint32_t sequence);
// In-band data service: a frame the modem received with the broadcast
// selection (the service's frame copy, CP_INBAND_FRAME_WORDS words): taken
// as a received frame; the delivery flag is set when it is complete.
void msg_BroadcastIntake(const uint16_t* frameCopy, uint8_t* deliveryFlag, uint32_t code);
// In-band data service: the acknowledgement a received 2-byte frame must
// carry: while the bridge waits for the far end's confirmation of a sent
// frame, true with word 0 of that frame in the data modem buffer; otherwise
// false (nothing is expected, and no frame acknowledges).
bool msg_AckExpected(uint16_t* word);
// In-band data service: the expected acknowledgement arrived.
void msg_AckReceived();
// In-band data service: the modem's 8-byte preamble block: the own address
// text (0x10904), zero-filled when shorter.
const uint8_t* msg_PreambleBlock();
// In-band data service: a long packet the location service refused
// (counted; the follow-up step).
void msg_FollowUp();

// ---- The call services' channel selection (calls: channel_selection.cpp) -------------

// Signalling session, network scan: the selection record's channels: the
// selected one, the current one, the held address.
uint16_t call_GetSelectedChannel();
uint16_t call_GetCurrentChannel();
uint16_t call_GetHeldAddress();
// Network scan: a call holds the selection.
bool call_IsCallActive();
// Network scan queries: the cached test that the list can reach a P25
// trunked member; 0xFFFF clears the cache and answers false.
bool call_IsListUsableCached(uint16_t list);
// Network scan: asks the trunked selection to be re-applied.
void call_RetrySelection();
// Network scan: the CP task's reports of the address selected and of the
// channel reported.
void call_OnAddressSelected(uint16_t address);
void call_OnChannelReported(uint16_t value);
// Network scan: the call services learn that the scan started (its list and
// the entry selected), was refused (with a code) or ended.
void call_ScanStartReport(uint16_t list, uint16_t selected, uint16_t selected2);
void call_ScanRefuse(uint16_t list, uint32_t code);
void call_ScanEndReport(uint16_t list);
// Network scan: the landed entry becomes the current channel when it is
// another one (a trunked entry is also selected with trunking), then it is
// reported (0x2C1B).
void call_ScanLandingReport(uint16_t entry, uint32_t cls, uint32_t from_grant, uint32_t one, uint8_t first);
// Network scan: the call report to the PERS task (0x1C80 to node 4, port
// 2): kind 4 with the scan's call-end reason, kind 3 when the scan released
// its call.
void call_CallEndReport(uint32_t reason);
void call_CallReleaseReport();
// Network scan: the scan releases the current call (the top activity is
// asked to close with reason 22).
void call_ReleaseNotify();

// ---- The PERS task's CP services (pers: pers_cp_services.cpp) -------------------------

// CP start-up, its first step: the status module's start.
void pers_StatusModuleInit();
// P25 link and CP task: 1 when both enable flags of the PERS event fan-out
// are set (while it is, the P25 link does not transmit).
uint32_t pers_IsEventFanoutEnabled();

// ---- The PERS status module (pers: status/status_module.cpp) --------------------------

struct CpCodeSequence;
struct Subtype2Area;

// Channel services: the status mode word, the same word through the status
// query, and the secondary mode word.
uint32_t pers_GetStatusMode();
uint32_t pers_GetStatusModeAlt();
uint32_t pers_GetStatusModeSecondary();
// Channel modes' suspend operations (modes 0 and 2): the status mode refresh.
void pers_StatusModeRefresh();
// Network context: takes the network profile area (nine u16 values); 1 when
// taken (a refusal is fatal for the caller).
uint32_t pers_StatusProfileSet(const uint16_t* area);
// Network context: the two status counters.
void pers_StatusCountersSet(uint32_t first, uint32_t second);
// Conventional activities: whether status slot 0 or 1 reports the state,
// and the update of the status records at an activity's end (activity kind).
uint32_t pers_StatusRecordReports(uint32_t slot);
void pers_StatusRecordsUpdate(uint32_t kind);
// Signalling services, the status service: a request accepted (true when
// taken), a notification, a code sequence report (a refusal is fatal for the
// caller) and the sub-type 2 area (true when taken).
bool pers_StatusRequestAccept(uint32_t request);
void pers_StatusNotify(uint32_t request);
bool pers_StatusSequenceReport(uint32_t service, const CpCodeSequence* sequence);
bool pers_StatusSubtype2Set(const Subtype2Area* area);

// ---- The PERS status slots (pers: status/status_slots.cpp) ----------------------------

// CP start-up: clears the three status slots and enables the status table.
void pers_StatusSlotsInit();
// Unit report 0x1061: sets or clears the unit's bit in the slot of the
// record's key (and its pending bit when acknowledgement is asked), then
// refreshes the status indication.
void pers_SetStatusBits(const TaskMessage* record);
// CP messages 0x1830 and 0x1831: store a value as flag A or flag B of the
// status slot of a key.
void pers_SetStatusSlotFlagA(uint8_t value, uint8_t key);
void pers_SetStatusSlotFlagB(uint8_t value, uint8_t key);
// Output stage, kind 0: acknowledges each pending unit bit 0..4 of the used
// slots (cp_AudioUnitAckSend) and clears the pending bits.
void pers_FlushStatusSlots();

// ---- The DSP request slots (pers: status/dsp_requests.cpp) ----------------------------

// Request A's record, DSP command 108's block (big-endian words):
//   OFFSET SIZE FIELD
//   0      2    id: 0 the receive key, 1 the transmit key, 2..5 the crypto machines
//   2      2    algorithm id (0x80 clear)
//   4      2    operation: 0, but for the block machine's slot 4 (0 derive
//                the key management MAC key, 1 decipher a key item)
//   6      2    key id
//   8      8    message indicator (receive: the call's; transmit: the DSP's
//               random octets)
//   16     64   key bytes, one per word in its low byte (at most 32)
//   80     2    key length in bytes (0: no key)
// Example: id 0, algorithm 0x84, key id 0x0101, indicator 11..18, key {AA BB}:
//   00 00 00 84 00 00 01 01 11 12 13 14 15 16 17 18 00 AA 00 BB 00 .. 00 00 02
constexpr uint32_t PERS_DSP_RECORD_A_BYTES = 82;
constexpr uint32_t PERS_DSP_KEY_MAX = 32;
struct PersDspKeyRecord {
  uint16_t id;
  uint16_t algorithm;
  uint16_t key_id;
  uint8_t indicator[8];
  const uint8_t* key;   // the caller's; read only during the call; null: none
  uint16_t key_length;  // above PERS_DSP_KEY_MAX: a caller's fault, stops the radio
  uint16_t operation;   // the slot's operation word (0 but for slot 4)
};
// A key load's answer: status 0 loaded; else the DSP's failure status.
using PersDspHandlerA = void (*)(uint16_t id, uint16_t status);

// Crypto machines: builds request A's 82-byte record of the key record.
void pers_DspKeyRecordEncode(const PersDspKeyRecord& r, uint8_t (&out)[PERS_DSP_RECORD_A_BYTES]);
// Crypto machines: hands the 82-byte record (id first, big-endian) to the
// DSP (command 108); the handler is called once with the id and the status.
void pers_RegisterDspHandlerA(const uint8_t* record, PersDspHandlerA handler);
// DSP event intake, the CP task's DSP rows: reply A (4 bytes), reply B (68
// bytes) and the DSP status report (which starts or stops the watchdog).
void pers_DspReplyA(const uint8_t* record);
void pers_DspReplyB(const uint8_t* record);
void pers_DspStatusReport(uint16_t status);

// ---- The receiver measurement machine (pers: status/sample_queue.cpp) -----------------

// (context, value, rfEvent, resultCode)
using SampleDoneFn = void (*)(uint32_t context, uint32_t value, uint8_t rf_event, int32_t result_code);

struct SampleRequest {
  uint32_t channelKey;  // channel to sample; 0: no RF work
  uint32_t index;       // tune bandwidth and configuration index
  uint32_t value;       // configuration value, handed back to done
  SampleDoneFn done;
  uint8_t switchRf;     // 1: switch configuration and audio test, wait for an RF event
  uint8_t prepareDsp;   // 1: DSP command 84 and its answer first
  uint32_t configKind;  // 0..2
  uint32_t context;     // first argument of done
};

// Conventional scan, network scan: copies the measurement request and hands
// it to the measurement machine, which calls done when the measurement ends.
void pers_MeasureRequest(const SampleRequest* r);
// DSP event intake, the CP task's DSP rows 57 (ready) and 58 (refused).
void pers_SampleDspReady();
void pers_SampleDspRefused();

// ---- The PERS short data service (pers: services/short_data.cpp) ----------------------

// In-band data service, after its mode is loaded: loads the settings
// (codeplug instance 1) and resets the sentence query's header; a closed
// codeplug or a failed read gives the defaults.
void pers_ShortDataSettingsLoad();
// In-band data service: a received packet of the location service: 1 taken,
// 0 not taken. data stays the caller's.
uint8_t pers_LocationPollReceived(const uint8_t* data, uint32_t length, uint32_t cls, uint32_t subtype);

// ---- The status event sender (pers: status/status_event.cpp) --------------------------

// The status event's fields (message 0x1C5C to the PERS task).
struct PersStatusEventBlock {
  uint32_t category;
  uint32_t code;
  uint8_t qualifier;
  uint8_t announce;
  uint8_t pad[2];
};
static_assert(sizeof(PersStatusEventBlock) == 12);

// Radio operating state: posts the status event to the PERS task.
void pers_PostStatusEvent(const PersStatusEventBlock* block);

// ---- The PERS posts (pers: pers_post.cpp) ---------------------------------------------

// The fields of 0x1C46 in argument order; null texts stay empty.
struct PersChannelDetails {
  uint8_t a, b, c, d;
  uint32_t e;
  uint16_t f;
  const char* text1;
  const char* text2;
  const char* text3;
  const char* text4;
  const char* text5;
  uint16_t g, h, i, j;
  uint8_t k, l;
  uint16_t m;
};
// Channel service records: posts PERS message 0x1C46 with the channel
// details and the two profile flags.
void pers_PostChannelDetails(const PersChannelDetails& details, uint8_t force);

// ---- The PERS keeper of the channel service records (pers: pers_service_records.cpp) ----

struct ChannelServiceRecord;

// Channel service records: hand the records of the channel in use (up to
// three, copied) to the PERS side: as they are, with a service request's
// word and flag, or with the PERS update message (read during the call).
void pers_ServiceRecordsSet(const ChannelServiceRecord* records, uint8_t count);
void pers_ServiceRequestPost(const ChannelServiceRecord* records, uint8_t count, uint32_t request, uint32_t zero,
                             uint32_t flag);
void pers_ServiceRecordsUpdate(const TaskMessage* request, const ChannelServiceRecord* records, uint8_t count);

// ---- The PERS observer rows (pers: call_observer.cpp) ---------------------------------

// Trunked group call: tells the observer rows of a group call (kind 2 for a
// talkgroup that is a trunking alias, else 1).
void pers_ObserverCallNote(uint32_t kind, uint8_t mark, uint32_t source_unit);

// ---- The PERS emergency mode (pers: trunked/emergency_mode.cpp) -----------------------

// Trunked group call: the emergency flag (1 on).
uint8_t pers_GetEmergencyFlag();

// ---- The PERS request answers (pers: status/request_gate.cpp) -------------------------

// Channel modes, in-band modem, radio operating state: sends one request
// answer (its id, the slot, the value where the id carries one) to the PERS
// task as a plain copy into its ring.
void pers_RequestAnswerSend(uint16_t id, uint8_t slot, uint32_t value);

// ---- Packet data: the accessory connection (packet_data: accessory/acc_connection.cpp) ----

// CP start-up, its last step: starts the accessory connection machine (its
// link, configuration and ticks); the machine stays off without its field.
void pd_AccConnStart();

// ---- Location: the PACKET_DATA log (location: services/small_services.cpp) ----

// Data service endpoint registry: writes one PACKET_DATA structured log
// record, direction 0 at a transmit request, 1 at a datagram delivery;
// nothing while that log takes no record.
void pd_ServiceLogRecord(uint8_t direction, uint16_t length);

// ---- Key management: the key references (keymgmt: kmm_key_refs.cpp) ----------------

// The clear algorithm id: no key is looked up for it.
constexpr uint16_t KMM_ALGORITHM_CLEAR = 0x80;
// Key types of the finders: a traffic key.
constexpr uint8_t KEY_TYPE_TRAFFIC = 1;
// Keyset states of the finders: active or inactive.
constexpr uint32_t KEYSET_STATE_ANY = 3;

// Trunked group call: finds the key reference of the algorithm and key id
// (temporary records first, then the table); true and *key_ref set when
// found, else a null reference and false.
bool kmm_KeyRefFindByAlgKey(uint32_t* key_ref, uint8_t algorithm, uint16_t key_id, uint32_t type, uint32_t state);
// Crypto machines: the fields of a reference; a null reference gives
// {0, 128, 0, 0}.
void kmm_KeyRefFields(uint32_t key_ref, uint16_t* keyset, uint16_t* algorithm, uint16_t* storage_id, uint16_t* key_id);
// Crypto machines: the record's material in place and its length (at most
// 32). A reference naming no record or a null output: logged, null and 0.
void kmm_KeyRefMaterial(uint32_t key_ref, uint8_t** material, uint16_t* length);

// ---- Over-the-air programming: the DSP start-up flag (otap: dsp_startup_flag.cpp) ----

// CP start-up, as the task leaves its start-up state: hands the DSP the
// on/off setting of codeplug field 0x12627 (command 142). Nothing while not
// all codeplug instances are open; instance 1 closed after that check is
// fatal (0, 0).
void cp_SetDspStartupFlag();

// ---- The serial command protocol (serial_cmd: scp_session.cpp) -----------------------

// In-band data service: the protocol's session, or null while the protocol
// owns no port.
ScpSession* scp_GetSession();
// In-band data service: the session's transparent flag (received in-band
// data goes to the port while it is set); 0 without a session.
uint8_t scp_IsTransparentModeActive();
// In-band data service: writes the octets to the session's port (a frame of
// its own is not built); the bytes stay the caller's.
void scp_WritePort(ScpSession* session, const char* data, uint16_t length);

// ---- The serial command protocol's reports (serial_cmd: scp_reports.cpp) ------------

// In-band data service: sends a short event report (code 29 for an
// acknowledged in-band packet); a and b of -1 leave their field out.
void scp_SendEventReport(uint32_t code, int32_t a, int32_t b);

// ---- The serial command protocol's transmit exemption (serial_cmd: scp_tx_timeout_exempt.cpp) ----

// Transmit time-out at key-up: 1 while the remote control session runs, so
// the key-up starts no transmit time-out.
uint8_t scp_TxTimeoutExemptGet();

// ---- The serial command protocol's transparent mode (serial_cmd: transparent_mode.cpp) ----

// In-band data service's session request: posts the channel data request
// (0x180A) for the service block with the session's flags (on the PERS task,
// as message 0x2836 asks).
void cp_DataRequestStart();

// ---- The test console's port (test_console: console_transport.cpp) ------------------

// Radio-mode owner registry: the serial port attached as the test console,
// or null.
IoDevice* cctm_ConsolePortGet();

// ---- The test console's DSP taps (test_console: dsp_tap_commands.cpp) ---------------

// CP start-up: installs the test console's DSP message entries (message 86).
void cctm_DspEntriesInstall();

// ---- The test console's receiver sweep and level average (test_console: fe_agc_commands.cpp) ----

// CP message table: the events of the sweep and the level average, each
// with its CP message.
void cctm_RunPendingMeasurement(TaskMessage* m);  // 0x1022
void cctm_AgcCoarseSample(TaskMessage* m);        // 0x1023
void cctm_AgcFineSample(TaskMessage* m);          // 0x1024
void cctm_AgcCoarseStepDone(TaskMessage* m);      // 0x1025
void cctm_AgcFineStart(TaskMessage* m);           // 0x1026
void cctm_AgcFineStepDone(TaskMessage* m);        // 0x1027

// ---- The test console's tone sequence test (test_console: service_test_commands.cpp) ----

// CP message table: the step timer's event 0x102C of a running tone
// sequence (its value: the low byte of the timer run it was posted for).
void cctm_ToneSeqStepEvent(TaskMessage* m);

// ---- The test console's test mode entry (test_console: test_mode_entry.cpp) ---------

// CP message 0x1834: enters test mode (sets the test flag and resets the
// network context).
void cctm_TestModeEnter();

// ---- Screens and lists: the zone shown (ui: lists/zone_lists.cpp) -------------------

// Scan lists: the zone shown in the zone list (0xFFFF none).
uint16_t ui_CurrentZone();
