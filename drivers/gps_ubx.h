// GPS receiver command encoder: the UBX messages that configure the GPS
// receiver and give it aiding data, written to the receiver's device, and
// the parsers of the aiding data it sends back.
//
// Frame, all multi-byte fields little-endian:
//   OFFSET SIZE FIELD
//   0      1    0xB5
//   1      1    0x62
//   2      1    class
//   3      1    id
//   4      2    payload length n
//   6      n    payload
//   6+n    1    CK_A
//   7+n    1    CK_B
// The checksum runs over bytes 2 .. 5+n: for each byte CK_A += byte,
// CK_B += CK_A, 8-bit, both from 0.
// Example: the almanac poll of satellite 5 is B5 62 0B 30 01 00 05 41 FF.
//
// Every builder makes its frame on its own stack and writes it with the
// non-blocking write; a device that takes fewer bytes gets a fault-log entry
// and nothing is retried. Parsers fill their outputs only when the payload
// has the exact length of the answer; callers keep every buffer.
#pragma once

#include <cstdint>
#include <ctime>

#include "drivers/dev_object.h"

constexpr uint8_t IO_UBX_SYNC1 = 0xB5;
constexpr uint8_t IO_UBX_SYNC2 = 0x62;
constexpr uint16_t IO_UBX_HEADER = 6;
constexpr uint16_t IO_UBX_OVERHEAD = 8;  // header and checksum

constexpr uint8_t IO_UBX_CLASS_RXM = 0x02;
constexpr uint8_t IO_UBX_CLASS_ACK = 0x05;
constexpr uint8_t IO_UBX_ID_ACK_NAK = 0x00;
constexpr uint8_t IO_UBX_ID_ACK_ACK = 0x01;
constexpr uint8_t IO_UBX_CLASS_CFG = 0x06;
constexpr uint8_t IO_UBX_CLASS_MON = 0x0A;
constexpr uint8_t IO_UBX_CLASS_AID = 0x0B;
constexpr uint8_t IO_UBX_ID_AID_INI = 0x01;
constexpr uint8_t IO_UBX_ID_AID_HUI = 0x02;
constexpr uint8_t IO_UBX_ID_AID_ALM = 0x30;
constexpr uint8_t IO_UBX_ID_AID_EPH = 0x31;
constexpr uint8_t IO_UBX_ID_CFG_NAVX5 = 0x23;
constexpr uint8_t IO_UBX_ID_CFG_NAV5 = 0x24;
constexpr uint8_t IO_UBX_ID_CFG_GNSS = 0x3E;
constexpr uint8_t IO_UBX_ID_MON_HW = 0x09;
constexpr uint8_t IO_UBX_ID_RXM_PMREQ = 0x41;

constexpr uint16_t IO_UBX_AID_INI_LEN = 48;
constexpr uint16_t IO_UBX_ALM_LEN = 40;
constexpr uint16_t IO_UBX_EPH_LEN = 104;
constexpr uint16_t IO_UBX_EMPTY_AID_LEN = 8;  // satellite id and 0: no data for it
constexpr uint16_t IO_UBX_HUI_LEN = 72;
constexpr uint16_t IO_UBX_NAV5_LEN = 36;
constexpr uint16_t IO_UBX_NAVX5_LEN = 40;
constexpr uint16_t IO_UBX_PMREQ_LEN = 8;
constexpr uint16_t IO_UBX_GNSS_LEN = 36;
constexpr uint32_t IO_UBX_GNSS_GPS = 0;      // CFG-GNSS system ids
constexpr uint32_t IO_UBX_GNSS_GLONASS = 6;
constexpr uint32_t IO_UBX_PMREQ_FLAGS = 2;
constexpr uint32_t IO_UBX_ACCURACY_NONE = 0xFFFFFFFF;
constexpr int32_t IO_UBX_NO_ALTITUDE = 0x7FFFFFFF;

// AID-INI flags.
enum : uint32_t {
  IO_UBX_INI_POSITION_VALID = 0x01,
  IO_UBX_INI_TIME_VALID = 0x02,
  IO_UBX_INI_ALWAYS = 0x08,
  IO_UBX_INI_LLA = 0x20,
  IO_UBX_INI_NO_ALTITUDE = 0x40,
};

// CFG-NAV5 mask bits.
enum : uint16_t {
  IO_UBX_NAV5_DYN = 0x01,
  IO_UBX_NAV5_MIN_ELEV = 0x02,
  IO_UBX_NAV5_FIX_MODE = 0x04,
  IO_UBX_NAV5_DR_LIMIT = 0x08,
  IO_UBX_NAV5_POS = 0x10,
  IO_UBX_NAV5_TIME = 0x20,
  IO_UBX_NAV5_STATIC_HOLD = 0x40,
  IO_UBX_NAV5_DGPS = 0x80,
};

// Extended navigation settings mask bits.
enum : uint16_t {
  IO_UBX_NAVX5_SATELLITES = 0x4,
  IO_UBX_NAVX5_MIN_CNO = 0x8,
  IO_UBX_NAVX5_INITIAL_3D = 0x40,
  IO_UBX_NAVX5_WEEK_ROLLOVER = 0x200,
};

// Log line codes.
enum : uint32_t {
  IO_UBX_LOG_SHORT_WRITE = 2701,  // the device took fewer bytes (frame bytes, taken)
  IO_UBX_LOG_NO_SYNC = 2702,      // a frame to send without the sync bytes (0, 0)
};

void io_PutLe16(uint8_t* p, uint16_t v);
void io_PutLe32(uint8_t* p, uint32_t v);
uint32_t io_GetLe32(const uint8_t* p);

void gps_UbxChecksum(const uint8_t* data, uint16_t length, uint8_t* ck_a, uint8_t* ck_b);
// Appends the checksum of frame[2 .. position) at position: position + 2, or
// 0 when the frame does not start with the sync bytes.
uint16_t gps_UbxAppendChecksum(uint8_t* frame, uint16_t position);
// frame: room for total + 2 bytes; total is header and payload. Writes the
// sync bytes, appends the checksum and writes total + 2 bytes.
void gps_UbxSend(IoDevice* device, uint8_t* frame, uint16_t total);

void io_UbxCfgNav5Send(IoDevice* device, uint8_t dyn_model, uint16_t mask_base, uint8_t fix_mode, uint8_t fix_mode_flag,
                       int32_t fixed_alt, uint32_t fixed_alt_var, int8_t min_elev, uint8_t min_elev_flag,
                       uint8_t dr_limit, uint8_t dr_limit_flag, uint16_t p_dop, uint16_t p_acc, uint8_t pos_flag,
                       uint16_t t_dop, uint16_t t_acc, uint8_t time_flag, uint8_t static_hold, uint8_t static_hold_flag,
                       uint8_t dgps_timeout, uint8_t dgps_flag);
void io_UbxCfgNavx5Send(IoDevice* device, uint8_t min_sv, uint8_t max_sv, uint8_t sv_flag, uint8_t min_cno,
                        uint8_t min_cno_flag, uint8_t initial_3d, uint8_t initial_3d_flag, uint16_t week_rollover,
                        uint8_t week_rollover_flag);
// gnss IO_UBX_GNSS_GPS or _GLONASS: that system enabled, the other off.
void io_UbxCfgGnssSend(IoDevice* device, uint32_t gnss);
void io_UbxMonHwPoll(IoDevice* device);
void io_UbxPowerRequest(IoDevice* device, uint32_t duration_ms);
void io_UbxTimeAid(IoDevice* device, const struct tm* time);

void io_UbxAidIniSend(IoDevice* device, int32_t latitude, int32_t longitude, int32_t altitude,
                      uint32_t position_accuracy, uint16_t week, uint32_t time_of_week_ms, uint32_t time_accuracy_ms);
// HOW 0 sends the 8-byte form (no ephemeris for the satellite).
void io_UbxAidEphSend(IoDevice* device, uint32_t satellite, uint32_t how, const uint32_t words[24]);
// Week 0 sends the 8-byte form (no almanac for the satellite).
void io_UbxAidAlmSend(IoDevice* device, uint32_t satellite, uint32_t week, const uint32_t words[8]);
void io_UbxAidHuiSend(IoDevice* device, const uint8_t block[72]);
void io_UbxAidEphPoll(IoDevice* device, uint8_t satellite);
void io_UbxAidAlmPoll(IoDevice* device, uint8_t satellite);
void io_UbxAidHuiPoll(IoDevice* device);

// Each returns the length; the outputs are filled only for the answer's length.
uint16_t io_UbxAidEphParse(uint16_t length, const uint8_t* payload, uint32_t* satellite, uint32_t* how,
                           uint32_t words[24]);
uint16_t io_UbxAidAlmParse(uint16_t length, const uint8_t* payload, uint32_t* satellite, uint32_t* week,
                           uint32_t words[8]);
uint16_t io_UbxAidHuiCopy(uint16_t length, const uint8_t* payload, uint8_t record[72]);
