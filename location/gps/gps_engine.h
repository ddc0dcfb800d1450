// The GPS fix engine: collects NMEA lines from the receiver port, checks
// their checksums, recognises eight sentence heads, keeps the last sentence
// of each kind, updates the latest fix (gps_fix.h), follows whether the
// radio has a fix and tells the PERS task with GPS events, watches the
// receiver for silence, sets the real-time clock from GPS time, hands single
// sentences to a caller that asked for one, and offers the latest fix.
//
// Everything runs on the PERS task; the engine's timers only post their work
// there, with a start count, so an expiry queued before a restart or stop is
// dropped (and counted). Sentences also come from the framed serial link and
// the serial command protocol through gps_SentenceIn, at any length: the
// engine copies at most 127 characters and always terminates.
//
// GPS event message 0x1C65 to the PERS task, 20 bytes, heap message of kind
// 0x7E (numbers big-endian):
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head (size 20, id 0x1C65, kind 0x7E)
//   8      4    address: node, port 2, node, port 2
//   12     4    event (GpsEvent)
//   16     2    argument
//   18     2    0
// Example (node 1, event 14, argument 1): 0014 1C65 0000007E 01 02 01 02
// 0000000E 0001 0000.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "drivers/dev_object.h"
#include "drivers/upcalls.h"  // GpsFix

constexpr uint16_t GPS_MSG_EVENT = 0x1C65;
constexpr uint32_t GPS_EVENT_PORT = 2;  // the address's ports in a GPS event

enum GpsEvent : uint32_t {
  GPS_EVENT_SILENT = 7,     // the silence timer expired; argument eventArgSilence
  GPS_EVENT_RESUMED = 8,    // first sentence after a start or a silence
  GPS_EVENT_NO_FIX = 12,    // GPS in use but no valid fix
  GPS_EVENT_FIX_LOST = 13,  // no valid RMC for longer than the loss time-out; eventArgFix
  GPS_EVENT_FIX = 14,       // a valid RMC after any other state; eventArgFix
  GPS_EVENT_OFF = 15,       // receiver silent while location reporting is off
};

enum GpsFixState : uint32_t {
  GPS_FIX_STATE_INITIAL = 0,
  GPS_FIX_STATE_LOST = 1,
  GPS_FIX_STATE_NO_FIX = 2,
  GPS_FIX_STATE_FIX = 3,
};

// Codeplug fields (instance 1, record 0).
constexpr uint32_t GPS_FIELD_SOURCE = 0x14500;           // 32 bits: 2 the radio's own receiver
constexpr uint32_t GPS_FIELD_SILENCE_S = 0x14505;        // 32 bits, seconds
constexpr uint32_t GPS_FIELD_SILENCE_ARG = 0x14506;      // 1 bit
constexpr uint32_t GPS_FIELD_LOSS_S = 0x14507;           // 32 bits, seconds
constexpr uint32_t GPS_FIELD_FIX_ARG = 0x14508;          // 1 bit
constexpr uint32_t GPS_FIELD_REPORTING = 0x14516;        // 1 bit
constexpr uint32_t GPS_FIELD_CLOCK_FROM_GPS = 0x14518;   // 1 bit
constexpr uint32_t GPS_FIELD_ENABLED = 0x12211;          // 1 bit
constexpr uint32_t GPS_SOURCE_OWN_RECEIVER = 2;

constexpr uint32_t GPS_WATCHDOG_MS = 2000;
constexpr uint32_t GPS_SILENCE_MIN_MS = 3000;
constexpr uint32_t GPS_SILENCE_FIRST_MIN_MS = 5000;
constexpr uint32_t GPS_LOSS_MIN_MS = 180000;
constexpr uint32_t GPS_CLOCK_PERIOD_MS = 60000;
constexpr uint32_t GPS_CLOCK_KEEP_MS = 9999;  // no new setting while more than this remains
constexpr uint16_t GPS_LINE_MAX = 128;

// One sentence handed to a capture request (132 bytes, the call-back's to
// copy during the call): +0 u16 length (characters plus the NUL,
// big-endian), +2 the text (up to 128 bytes, NUL-padded), +130 the reply
// byte, +131 0.
constexpr uint32_t GPS_CAPTURE_RECORD = 132;
using GpsCaptureFn = void (*)(const uint8_t* record);
struct GpsCaptureRequest {
  char sentenceId[5];  // two talker and three type letters, e.g. GPRMC
  uint8_t replyByte;
  GpsCaptureFn callback;
};

// A fix query's answer: {id, 0, the latest fix}.
struct GpsFixAnswer {
  uint16_t id;
  uint32_t zero;
  GpsFix fix;
};
using GpsFixAnswerFn = void (*)(const GpsFixAnswer* answer);

// The period call-back's record (360 bytes, the call-back's to copy during
// the call): +0 u32 the argument, +4 u32 0, +8 the latest fix.
struct GpsPeriodRecord {
  uint32_t kind;  // the argument
  uint32_t zero;
  GpsFix fix;
};
static_assert(sizeof(GpsPeriodRecord) == 360);
using GpsPeriodFn = void (*)(const GpsPeriodRecord* record);

enum : uint32_t {
  GPS_LOG_STALE_EXPIRY = 9342,  // a posted timer expiry whose timer was restarted or stopped (timer, stale count)
};

// Location reporting enabled (0x14516), or GPS enabled (0x12211, read once
// and then cached), or the run-time request flag. With the codeplug not open
// only the request flag counts.
bool gps_IsReceiverInUse();
void gps_RequestFlagSet();
bool gps_IsReportingEnabled();  // fatal when the codeplug is not open
uint32_t gps_ReceiverSourceGet();
bool gps_IsUbxReceiver();

void gps_EngineStartFromCodeplug();
void gps_EngineStart(uint32_t silencePeriodMs, uint8_t eventArgSilence, uint32_t lossTimeoutMs, uint8_t eventArgFix);
void gps_EngineStop();
// Reads the clock-from-GPS bit (the receiver port, when it starts).
void gps_ClockSyncLoad();

// The NMEA handler of the receiver port's stream split: start when a "$"
// arrives; consume reads up to available bytes. -> true when the line ended
// (taken or dropped), false while more bytes are needed.
void gps_NmeaLineStart();
bool gps_NmeaLineConsume(IoDevice* dev, uint16_t available);
void gps_SentenceIn(uint32_t kind, const char* sentence, bool forward);
// Injected sentences (the serial command protocol's NMEA input, while the
// receiver is not in use): start marks the GPS in use through the run-time
// request flag, so no other user starts the receiver under them; prepare
// starts the fix engine from the codeplug when it is not running; clear
// forgets the kept sentences (the engine keeps running).
void gps_InjectStart();
void gps_InjectPrepare();
void gps_InjectClear();

bool gps_UtcTimeGet(struct tm* out);
void gps_FixQuery(uint16_t id, GpsFixAnswerFn callback);
// One pending request at most; a request while one is pending is ignored.
void gps_CaptureRequest(const GpsCaptureRequest* request);
void gps_CaptureCancel();
void gps_PeriodCallbackSet(GpsPeriodFn fn);  // posted to the PERS task
void gps_PeriodCallbackRun(uint32_t arg);

// Test support.
struct GpsEngineTestView {
  bool running;
  bool silenceFlag;
  uint32_t fixState;
  uint32_t silencePeriodMs;
  uint32_t lossTimeoutMs;
  uint32_t checksumErrors;
  uint32_t staleExpiries;
  bool clockSync;
  char lastRmc[GPS_LINE_MAX];
  char lastGga[GPS_LINE_MAX];
  char lastGsa[GPS_LINE_MAX];
};
GpsEngineTestView gps_EngineTestView();
// The pending capture's sentence id ("" when none).
std::string gps_CaptureTestPending();
// Hands record (GPS_CAPTURE_RECORD bytes; its reply byte is set here) to the
// pending capture's call-back as a delivery does; false when none is pending.
bool gps_CaptureTestDeliver(uint8_t* record);
void gps_EngineTestReset();
