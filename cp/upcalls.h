// What the call processing core needs of the layers above it. Each function
// here is bound at link time; "(folder: file)" on its line, in the comment
// above it or in its section's heading names the file that defines it (the
// layer check holds both to the symbol tables). One declaration per call,
// each the only one: the defining folder's own header includes this one.
#pragma once

#include <cstdint>

#include "core/msg.h"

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
