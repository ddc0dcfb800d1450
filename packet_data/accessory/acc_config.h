// Accessory link configuration and status: what the accessory services share.
//
// Owns the receive table of the framed link's message types 2..25 (types 0
// and 1 are the GPS sentence relay's), the accessory link configuration
// record (mode, options, the type-6 network's settings, the NAC in use), the
// status code exchanged with the accessory, the data-channel mode derived
// from six inputs, the reports to the PERS task, and the jittered restart
// timer of the registration requests and the attach supervision.
//
// Tasks. Everything runs on the CP task. The link's receive handlers run in
// the link's receive context: each copies its payload into a deferred call
// to the CP task and does nothing else; the copy is valid during the CP-side
// call only.
//
// Message 19 (link configuration), 16 bytes, big-endian, both ways:
//   OFFSET SIZE FIELD
//   0      4    mode (2 standard, 3 type-6 network)
//   4      1    remoteSelect                 5  3  zero
//   8      4    connectKind4 (1 or 2)        12 4  frameRelay (1 or 2)
// Example: mode 3, remoteSelect 1, options 2 and 1:
//   00 00 00 03 01 00 00 00 00 00 00 02 00 00 00 01
// A received message 19 reads u32 0 as its kind: kind 2 (mode 3) carries
// remoteSelect in byte 4; kind 3 (mode 2) carries connectKind4 at 8 and
// frameRelay at 12.
//
// Availability 0x1CF8 to the PERS task, 16 bytes, heap-built (kind 126),
// local node and port 0 in both address halves: byte 12 = in mode 3
// (availabilityOverride ? 1 : remoteSelect) else 0, byte 13 = 1, byte 14 = 0.
//
// Service report (trk_PostServiceReport, 12 bytes): u8 connection active,
// u8 pd_AccRemoteNacActive, u16 zero, u32 data-channel mode, u32 peerValue.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/timer_start_count.h"
#include "drivers/framed_link.h"

constexpr uint32_t ACC_MODE_STANDARD = 2;
constexpr uint32_t ACC_MODE_TYPE6 = 3;

constexpr uint8_t ACC_LINK_TYPES = 26;       // message types 0..25
constexpr uint16_t ACC_LINK_PAYLOAD_MAX = 24;  // longest fixed payload (types 6)
constexpr uint32_t ACC_CONFIG_BYTES = 16;
constexpr uint32_t ACC_RECORD_BYTES = 24;
constexpr uint16_t ACC_CHANNEL_NONE = 0xFFFF;
constexpr uint16_t ACC_NAC_NONE = 0xFFFF;

// Message types of the accessory link.
enum : uint8_t {
  ACC_MSG_UNIT_ENTRY = 2,
  ACC_MSG_TX_ENABLE = 3,
  ACC_MSG_STATUS_CODE = 4,
  ACC_MSG_UNITS_CLEARED = 5,
  ACC_MSG_RECORD = 6,
  ACC_MSG_RESTART = 7,
  ACC_MSG_FRAME_CODE = 8,
  ACC_MSG_CONN_STATUS = 9,
  ACC_MSG_READINESS = 10,
  ACC_MSG_SIGNAL = 11,
  ACC_MSG_RELAY_ENABLE = 12,
  ACC_MSG_ATTACH_VALUE = 13,
  ACC_MSG_UNIT_REMOVED = 14,
  ACC_MSG_TX_REQUEST = 15,
  ACC_MSG_TSBK_A = 16,
  ACC_MSG_TSBK_B = 17,
  ACC_MSG_ACK = 18,
  ACC_MSG_CONFIG = 19,
  ACC_MSG_READY = 20,
  ACC_MSG_UNIT_UPDATE = 21,
  ACC_MSG_ACTIVITY = 22,
  ACC_MSG_CLIENT_STOP = 23,
  ACC_MSG_CLIENT_START = 24,
  ACC_MSG_CLIENT_REPORT = 25,
};

// Payload length of each type, both directions.
extern const uint16_t kAccLinkLengths[ACC_LINK_TYPES];

constexpr uint16_t PD_MSG_ACC_AVAILABILITY = 0x1CF8;
constexpr uint16_t PD_ACC_AVAILABILITY_SIZE = 16;
constexpr uint32_t PD_ACC_STATUS_CATEGORY = 8;
constexpr uint32_t PD_ACC_EVENT_LINK = 0x27;  // serial command protocol event

// Codeplug: table 0x1ED, record = the channel's network index (0x10518).
constexpr uint32_t PD_ACC_FIELD_FOLLOW_NAC = 0x1ED00;
constexpr uint32_t PD_ACC_FIELD_NAC = 0x1ED01;
constexpr uint32_t PD_ACC_FIELD_REQUIRED = 0x1ED02;
constexpr uint32_t PD_ACC_FIELD_FRAME_RELAY = 0x1ED06;
constexpr uint32_t PD_ACC_FIELD_AVAILABILITY = 0x1ED07;
constexpr uint32_t PD_ACC_FIELD_UNIT_LIMIT = 0x1ED08;
constexpr uint32_t PD_ACC_FIELD_SETTING32 = 0x1ED09;
constexpr uint32_t PD_ACC_FIELD_SETTING_A = 0x1ED0A;
constexpr uint32_t PD_ACC_FIELD_SECONDS = 0x1ED0B;
constexpr uint32_t PD_ACC_FIELD_CONNECT_KIND4 = 0x1ED0C;
constexpr uint32_t PD_ACC_FIELD_REMOTE_NAC = 0x1ED0D;

// pd_AccLoadNetworkSettings results.
enum : uint8_t {
  PD_ACC_LOAD_OK = 0,
  PD_ACC_LOAD_MISSING = 1,
  PD_ACC_LOAD_NO_DATABASE = 6,
};

// Log line codes (aux words in brackets).
enum : uint32_t {
  PD_ACC_LOG_TYPE6_INCOMPLETE = 12401,  // mode 3 kept with the settings read so far (channel, result)
  PD_ACC_LOG_ATTACH_MODE = 12402,       // network attach outside mode 3 (mode, kind)
  PD_ACC_LOG_DETACH_MODE = 12403,       // network detach outside mode 3 (mode, 0)
  PD_ACC_LOG_EVENT_HANDLE = 12404,      // no trunking event handle (0, 0)
  PD_ACC_LOG_SUBSCRIBE = 12405,         // every subscription refused (handle, 0)
  PD_ACC_LOG_JITTER_NO_TIMER = 12406,   // a jitter timer operation without its timer (operation, 0)
};

constexpr uint32_t PD_ACC_FATAL_KIND = 0x12A1;  // an operating kind other than 0, 1, 3

// The accessory's record (message 6): byte 0 non-zero = valid, u16 at 14 the
// accessory's NAC; the rest is read by its users.
struct AccessoryRecord {
  uint8_t bytes[ACC_RECORD_BYTES];
};

// Inputs of the data-channel mode.
enum PdAccInput : uint32_t {
  PD_ACC_IN_TRAFFIC_TX = 0,
  PD_ACC_IN_LINK_UP = 1,
  PD_ACC_IN_TYPE6_OPERATION = 2,
  PD_ACC_IN_TYPE6_MODE = 3,
  PD_ACC_IN_TRAFFIC_IDLE = 4,
  PD_ACC_IN_REMOTE_SELECT = 5,
};

struct DataModeInputs {
  uint8_t trafficTxActive;  // the traffic activity is transmitting
  uint8_t linkUp;           // the connection machine is linked
  uint8_t type6Operation;   // the operating mode is 6
  uint8_t type6Mode;        // mode 3
  uint8_t trafficIdle;      // the traffic activity is not running (reset 1)
  uint8_t remoteSelect;     // copy of the record's remoteSelect
};

struct AccessoryLinkConfig {
  uint32_t mode;               // 0 before the start-up, then 2 or 3
  uint8_t remoteSelect;
  uint32_t connectKind4;       // 1 or 2 (0 before a load)
  uint32_t frameRelay;         // 1 or 2 (0 before a load)
  uint32_t nac;                // 12 bits
  uint8_t followChannelNac;
  uint16_t unitLimit;          // 0x1ED08, 10 until loaded
  uint8_t remoteNacOption;
  uint8_t availabilityOverride;
  uint32_t statusCode;
  uint16_t loadedChannel;      // ACC_CHANNEL_NONE: none
  AccessoryRecord record;
  DataModeInputs inputs;
  uint32_t setting32;          // 0x1ED09
  uint16_t settingA;           // 0x1ED0A, 1 until loaded
  uint16_t settingSeconds;     // 0x1ED0B, 2 until loaded
  uint32_t peerValue;
};

// The jittered one-shot of a user (16 bytes on the target).
struct JitterTimer {
  SwTimer* timer;
  uint32_t base;       // ms of the last start (with its jitter)
  uint32_t remaining;  // ms left when paused
  uint32_t state;      // 0 stopped, 1 running, 2 paused
  SwStartCount starts; // bumped at every start, pause and stop: the user's
                       // posted expiry is acted on only while current
};
constexpr uint32_t PD_JITTER_STEP_MS = 50;
constexpr uint32_t PD_JITTER_STEPS = 6;

/// Start-up ///

// Installs the receive handlers of types 2..25, then reads the codeplug:
// mode 2 without a network of type 6, else mode 3 with its settings.
void pd_AccConfigInit();
uint8_t pd_AccLoadNetworkSettings(uint16_t channel);
void pd_AccReloadForChannel(uint16_t channel);

/// Predicates and getters ///

bool pd_AccIsStandardMode();
bool pd_AccIsType6Mode();
uint32_t pd_AccModeGet();
void pd_AccModeSet(uint32_t mode);
uint8_t pd_AccRemoteSelectGet();
bool pd_AccRemoteNacActive();
bool pd_AccFrameRelayOptionOn();
bool pd_AccConnectKind4Allowed();
uint32_t pd_AccStatusCodeGet();
uint16_t pd_AccUnitLimitGet();
uint32_t pd_AccNetSetting32Get();
uint16_t pd_AccNetSettingAGet();
uint16_t pd_AccNetSettingSecondsGet();
void pd_AccPeerValueSet(uint32_t value);
const AccessoryRecord* pd_AccRecordGet();
void pd_AccRecordClear();
void pd_AccRecordStore(const uint8_t* bytes);  // 24 bytes, copied

/// Status, reports and the data-channel mode ///

void pd_AccStatusCodeSet(uint32_t code, uint8_t flag);
void pd_AccStatusCodeRx(const uint8_t* payload);  // message 4
void pd_AccAvailabilitySend();
// A zeroed heap message to the PERS task (kind 126) with the local node and
// port 0 in both address halves; the caller fills it and sends it.
TaskMessage* pd_AccPersMessageNew(uint16_t size, uint16_t id);
void pd_AccServiceReportSend();
void pd_AccDataInputsReset();
void pd_AccDataModeInput(PdAccInput input, uint8_t value);

/// Configuration exchange and the NAC ///

void pd_AccConfigSend();
void pd_AccConfigRx(const uint8_t* payload);  // message 19
// The 16 bytes of message 19 from the record.
void pd_AccConfigEncode(const AccessoryLinkConfig* config, uint8_t* out);
uint16_t pd_AccNacGet();
void pd_AccNacOverrideUpdate();

/// Serial command protocol ///

void pd_AccLinkStateReport();
// Exactly `length` decimal digits: 1 posts a connection request of kind 2,
// any other value a restart; 0 on success, 3 when the digits do not parse.
uint8_t pd_AccRestartCommand(uint32_t ignored, uint8_t length, const char* text);

/// Network attach of mode 3 ///

void pd_AccNetworkAttach(uint32_t kind);
void pd_AccNetworkDetach();
void pd_AccOperatingKindApply(uint32_t kind);
void pd_AccOperatingKindChanged(uint32_t kind);

/// Jitter timer ///

void pd_JitterTimerStart(JitterTimer* t, uint32_t base);
void pd_JitterTimerPause(JitterTimer* t);
void pd_JitterTimerStop(JitterTimer* t);
void pd_JitterTimerResume(JitterTimer* t);
// The count the user's expiry posts, and the check of a posted count.
uint32_t pd_JitterTimerStartCount(const JitterTimer* t);
bool pd_JitterTimerExpiryCurrent(JitterTimer* t, uint32_t posted);

/// Diagnostics and tests ///

// Messages of each type the CP task handled (after the length check).
uint32_t pd_AccLinkRxCount(uint8_t type);
// The receive handler pd_AccConfigInit installs in the link's receive table
// for a type 2..25 (null for others): what the link calls in its receive
// context.
LinkTypeHandler pd_AccLinkRxHandler(uint8_t type);
const AccessoryLinkConfig* pd_AccConfigView();
// The mode-3 trunking event handle (0 none yet).
uint16_t pd_AccEventHandle();
void pd_AccConfigTestReset();
// Every accessory service as before its first start (a new boot of the test
// kit: their timers and blocks were the earlier boot's heap).
void pd_AccTestPowerUp();
