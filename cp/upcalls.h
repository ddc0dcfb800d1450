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
