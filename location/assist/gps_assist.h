// GPS assistance data: the receiver's ephemeris, almanac and HUI block kept
// between power-ons, the last position in persistent variable 40, the upload
// of all of it at the receiver's start and test console command 409.
//
// All on the PERS task. The receiver port (location/gps/gps_port.h) starts
// and stops the engine with the receiver, calls gps_AssistUpload at the
// MON-HW reply and routes the AID replies here; the fix engine hands every
// GGA position to gps_PositionStore.
//
// Upload, once per power-on: AID-INI (position from variable 40, time from
// the clock chip), then, with valid stored data, every ephemeris record, the
// HUI block and every almanac record in 800 ms steps of at most
// GPS_ASSIST_STEP_BUDGET bytes each (costs below).
// Download, at the first position of a receiver start and every 15 minutes:
// one poll per 300 ms step after the previous reply (EPH 1..32, HUI, ALM
// 1..32), then the RAM copy is saved. The upload and the download share the
// transfer state; a download asked for while the upload runs follows it.
//
// Codeplug instance 1 (all multi-byte words big-endian):
//   0x15300 u32 marker GPS_ASSIST_MARKER while data is stored
//   0x15301 72 bytes the HUI block (the AID-HUI payload as received)
//   table 0x154, rows 0..31 (satellite 1..32):
//     0x15400 40 bytes  u32 satellite, u32 week (0 no data), u32 words[8]
//     0x15401 104 bytes u32 satellite, u32 HOW (0 no data), u32 words[24]
// Saving writes a row's record only when the stored one differs.
//
// Persistent variable 40 (16 bytes, big-endian): s32 latitude, s32 longitude
// (1e-7 degree), s32 altitude (cm), s32 accuracy (cm; -1 nothing stored).
//
// GPS time: weeks and seconds since 1980-01-06 00:00:00 UTC plus the leap
// seconds of kGpsLeapThresholds, computed in UTC (no host time zone).
#pragma once

#include <cstdint>
#include <ctime>

#include "drivers/dev_object.h"
#include "location/gps/gps_fix.h"
#include "test_console/command_parser.h"

constexpr uint32_t GPS_ASSIST_SATELLITES = 32;
constexpr uint32_t GPS_ASSIST_MARKER = 0x4B0103E4;
constexpr uint32_t GPS_FIELD_ASSIST_MARKER = 0x15300;
constexpr uint32_t GPS_FIELD_ASSIST_HUI = 0x15301;
constexpr uint32_t GPS_FIELD_ASSIST_ALMANAC = 0x15400;
constexpr uint32_t GPS_FIELD_ASSIST_EPHEMERIS = 0x15401;
constexpr uint16_t GPS_ASSIST_NV_POSITION = 40;
constexpr uint16_t GPS_AID_HUI_BYTES = 72;
constexpr uint16_t GPS_ASSIST_ALMANAC_BYTES = 40;
constexpr uint16_t GPS_ASSIST_EPHEMERIS_BYTES = 104;

constexpr uint32_t GPS_ASSIST_UPLOAD_STEP_MS = 800;
constexpr uint32_t GPS_ASSIST_DOWNLOAD_STEP_MS = 300;
constexpr uint32_t GPS_ASSIST_DOWNLOAD_PERIOD_MS = 900'000;
constexpr uint32_t GPS_ASSIST_POSITION_PERIOD_MS = 300'000;
// Bytes one upload step may hand the receiver, and what each message costs.
constexpr uint32_t GPS_ASSIST_STEP_BUDGET = 475;
constexpr uint32_t GPS_ASSIST_COST_INI = 58;
constexpr uint32_t GPS_ASSIST_COST_EPH = 114;
constexpr uint32_t GPS_ASSIST_COST_HUI = 82;
constexpr uint32_t GPS_ASSIST_COST_ALM = 50;
constexpr uint32_t GPS_ASSIST_COST_EMPTY = 18;  // an EPH or ALM without data
constexpr uint32_t GPS_ASSIST_TIME_ACCURACY_MS = 750;

constexpr uint32_t GPS_CMD_ASSIST = 167;  // console command 409
constexpr uint32_t GPS_ASSIST_EPH_TEXT = 17920;
constexpr uint32_t GPS_ASSIST_ALM_TEXT = 7680;
constexpr uint32_t GPS_ASSIST_HUI_TEXT = 512;
// The fixed test positions of options 9 and 10.
constexpr GpsPosition GPS_ASSIST_TEST_POSITION_1 = {455083333, -1222541667, 700, 100};
constexpr GpsPosition GPS_ASSIST_TEST_POSITION_2 = {514778000, -14000, 3700, 100};

struct GpsAlmanacRecord {
  uint32_t satellite;
  uint32_t week;  // 0: no data
  uint32_t words[8];
};
struct GpsEphemerisRecord {
  uint32_t satellite;
  uint32_t how;  // 0: no data
  uint32_t words[24];
};
struct GpsAssistData {
  uint32_t valid;  // 1 when read or prepared
  GpsAlmanacRecord almanac[GPS_ASSIST_SATELLITES];
  GpsEphemerisRecord ephemeris[GPS_ASSIST_SATELLITES];
  uint8_t hui[GPS_AID_HUI_BYTES];
};

// Transfer states shared by the upload and the download.
enum GpsAssistTransfer : uint32_t {
  GPS_ASSIST_IDLE = 0,
  GPS_ASSIST_EPHEMERIS = 1,
  GPS_ASSIST_HUI_DONE = 2,
  GPS_ASSIST_ALMANAC = 3,
  GPS_ASSIST_DONE = 4,
};

enum : uint32_t {
  GPS_LOG_ASSIST_SATELLITE = 9370,    // an AID reply naming satellite 0 or above 32 (satellite, id)
  GPS_LOG_ASSIST_NO_WRITER = 9371,    // no codeplug writer for the save (status, 0)
  GPS_LOG_ASSIST_NOT_PREPARED = 9372, // a download save of a copy not marked valid (valid, 0)
  GPS_LOG_ASSIST_RTC_STATE = 9373,    // a clock synchronisation state above 2 (state, 0)
  GPS_LOG_ASSIST_EPOCH = 9374,        // the GPS epoch could not be converted (0, 0)
  GPS_LOG_ASSIST_NO_RECORD = 9375,    // console 409 without its command or reply (flags, 0)
};

// Receiver control.
void gps_AssistStart(IoDevice* device);
void gps_AssistStop();
void gps_AssistUpload();
void gps_PositionStore(const GpsPosition& position);
void gps_AssistAlmanacReply(uint16_t length, const uint8_t* payload);
void gps_AssistEphemerisReply(uint16_t length, const uint8_t* payload);
// The RAM copy's HUI block, which the receiver port fills from an AID-HUI
// reply before calling gps_AssistDownloadNext (the reply's step restart).
uint8_t* gps_AssistHuiBlock();
void gps_AssistDownloadNext();

// Codeplug copy. Load: false unless the marker, the HUI block and every row
// read whole (out zeroed first; fatal without an open database).
bool gps_AssistLoad(GpsAssistData* out);
void gps_AssistSave(const GpsAssistData* data);

// Seconds since the GPS epoch of a UTC time, plus leap seconds (leap, or the
// threshold list with 0xFFFF), as week and time of week; false before the
// epoch or for a time the clock cannot express.
bool gps_TimeToWeekTow(const struct tm* time, uint16_t leap, uint16_t* week, uint32_t* tow);
// GPS - UTC seconds at s seconds since the GPS epoch.
uint16_t gps_LeapSeconds(int64_t s);

void cctm_Cmd409(ConsoleCommand* command, ConsoleReply* reply);

// Test support.
struct GpsAssistTestView {
  bool active;
  IoDevice* device;
  uint32_t transfer;  // GpsAssistTransfer
  int32_t index;
  bool uploading;     // the transfer is the upload
  bool uploaded;      // this power-on's upload ran
  bool firstPosition; // a position was stored since the receiver started
  bool downloadWaiting;
  uint32_t uploadCalls;   // gps_AssistUpload calls
  uint32_t stepCalls;     // gps_AssistDownloadNext calls
  uint32_t almanacReplies;
  uint32_t ephemerisReplies;
  uint32_t rowWrites;     // codeplug fields written by saves
  uint32_t stepBytes[16]; // bytes of the upload steps, in order
  uint32_t steps;
  GpsPosition position;   // the RAM position
};
GpsAssistTestView gps_AssistTestView();
const GpsAssistData* gps_AssistTestData();
void gps_AssistTestReset();  // as at power-on, before a new machine boots
