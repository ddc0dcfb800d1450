#include "drivers/gps_ubx.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kFrameMax = IO_UBX_OVERHEAD + IO_UBX_EPH_LEN;  // the longest message built

// A frame under construction: header filled, payload zeroed.
struct Frame {
  uint8_t b[kFrameMax];
  uint8_t* payload() { return b + IO_UBX_HEADER; }
};

Frame Start(uint8_t cls, uint8_t id, uint16_t length) {
  Frame f{};
  f.b[2] = cls;
  f.b[3] = id;
  io_PutLe16(f.b + 4, length);
  return f;
}

void Send(IoDevice* device, Frame& f, uint16_t length) {
  gps_UbxSend(device, f.b, static_cast<uint16_t>(IO_UBX_HEADER + length));
}

void SendEmpty(IoDevice* device, uint8_t cls, uint8_t id) {
  Frame f = Start(cls, id, 0);
  Send(device, f, 0);
}

void SendPoll(IoDevice* device, uint8_t id, uint8_t satellite) {
  Frame f = Start(IO_UBX_CLASS_AID, id, 1);
  f.payload()[0] = satellite;
  Send(device, f, 1);
}

// The satellite with no data: {satellite, 0}.
void SendNoData(IoDevice* device, uint8_t id, uint32_t satellite) {
  Frame f = Start(IO_UBX_CLASS_AID, id, IO_UBX_EMPTY_AID_LEN);
  io_PutLe32(f.payload(), satellite);
  Send(device, f, IO_UBX_EMPTY_AID_LEN);
}

}  // namespace

void io_PutLe16(uint8_t* p, uint16_t v) { sys_PutLe16(p, v); }
void io_PutLe32(uint8_t* p, uint32_t v) { sys_PutLe32(p, v); }

uint32_t io_GetLe32(const uint8_t* p) { return sys_GetLe32(p); }

void gps_UbxChecksum(const uint8_t* data, uint16_t length, uint8_t* ck_a, uint8_t* ck_b) {
  uint8_t a = 0;
  uint8_t b = 0;
  for (uint16_t i = 0; i < length; i++) {
    a = static_cast<uint8_t>(a + data[i]);
    b = static_cast<uint8_t>(b + a);
  }
  *ck_a = a;
  *ck_b = b;
}

uint16_t gps_UbxAppendChecksum(uint8_t* frame, uint16_t position) {
  if (position < 2 || frame[0] != IO_UBX_SYNC1 || frame[1] != IO_UBX_SYNC2) return 0;
  gps_UbxChecksum(frame + 2, static_cast<uint16_t>(position - 2), frame + position, frame + position + 1);
  return static_cast<uint16_t>(position + 2);
}

void gps_UbxSend(IoDevice* device, uint8_t* frame, uint16_t total) {
  frame[0] = IO_UBX_SYNC1;
  frame[1] = IO_UBX_SYNC2;
  const uint16_t length = gps_UbxAppendChecksum(frame, total);
  if (length == 0) {
    log_Error(IO_UBX_LOG_NO_SYNC, HAL_CALLER(), 0, 0);
    return;
  }
  const uint16_t taken = io_DevWrite(device, frame, length);
  if (taken != length) log_Error(IO_UBX_LOG_SHORT_WRITE, HAL_CALLER(), length, taken);
}

// CFG-NAV5, 36 bytes:
//   0 mask u16, 2 dynModel, 3 fixMode, 4 fixedAlt s32, 8 fixedAltVar u32,
//   12 minElev s8, 13 drLimit, 14 pDop u16, 16 tDop u16, 18 pAcc u16,
//   20 tAcc u16, 22 StaticHoldThresh, 23 dgpsTimeOut, 24 twelve zero bytes.
void io_UbxCfgNav5Send(IoDevice* device, uint8_t dyn_model, uint16_t mask_base, uint8_t fix_mode, uint8_t fix_mode_flag,
                       int32_t fixed_alt, uint32_t fixed_alt_var, int8_t min_elev, uint8_t min_elev_flag,
                       uint8_t dr_limit, uint8_t dr_limit_flag, uint16_t p_dop, uint16_t p_acc, uint8_t pos_flag,
                       uint16_t t_dop, uint16_t t_acc, uint8_t time_flag, uint8_t static_hold, uint8_t static_hold_flag,
                       uint8_t dgps_timeout, uint8_t dgps_flag) {
  uint16_t mask = mask_base;
  if (min_elev_flag) mask |= IO_UBX_NAV5_MIN_ELEV;
  if (fix_mode_flag) mask |= IO_UBX_NAV5_FIX_MODE;
  if (dr_limit_flag) mask |= IO_UBX_NAV5_DR_LIMIT;
  if (pos_flag) mask |= IO_UBX_NAV5_POS;
  if (time_flag) mask |= IO_UBX_NAV5_TIME;
  if (static_hold_flag) mask |= IO_UBX_NAV5_STATIC_HOLD;
  if (dgps_flag) mask |= IO_UBX_NAV5_DGPS;
  Frame f = Start(IO_UBX_CLASS_CFG, IO_UBX_ID_CFG_NAV5, IO_UBX_NAV5_LEN);
  uint8_t* p = f.payload();
  io_PutLe16(p, mask);
  p[2] = dyn_model;
  p[3] = fix_mode;
  io_PutLe32(p + 4, static_cast<uint32_t>(fixed_alt));
  io_PutLe32(p + 8, fixed_alt_var);
  p[12] = static_cast<uint8_t>(min_elev);
  p[13] = dr_limit;
  io_PutLe16(p + 14, p_dop);
  io_PutLe16(p + 16, t_dop);
  io_PutLe16(p + 18, p_acc);
  io_PutLe16(p + 20, t_acc);
  p[22] = static_cast<uint8_t>(static_hold);
  p[23] = dgps_timeout;
  Send(device, f, IO_UBX_NAV5_LEN);
}

// Extended navigation settings, 40 bytes:
//   0 version u16 (0), 2 mask u16, 4 six zero bytes, 10 minimum satellites,
//   11 maximum satellites, 12 minimum C/N0, 13 0, 14 initial 3D fix,
//   15 three zero bytes, 18 week rollover u16, 20 twenty zero bytes.
void io_UbxCfgNavx5Send(IoDevice* device, uint8_t min_sv, uint8_t max_sv, uint8_t sv_flag, uint8_t min_cno,
                        uint8_t min_cno_flag, uint8_t initial_3d, uint8_t initial_3d_flag, uint16_t week_rollover,
                        uint8_t week_rollover_flag) {
  uint16_t mask = 0;
  if (sv_flag) mask |= IO_UBX_NAVX5_SATELLITES;
  if (min_cno_flag) mask |= IO_UBX_NAVX5_MIN_CNO;
  if (initial_3d_flag) mask |= IO_UBX_NAVX5_INITIAL_3D;
  if (week_rollover_flag) mask |= IO_UBX_NAVX5_WEEK_ROLLOVER;
  Frame f = Start(IO_UBX_CLASS_CFG, IO_UBX_ID_CFG_NAVX5, IO_UBX_NAVX5_LEN);
  uint8_t* p = f.payload();
  io_PutLe16(p + 2, mask);
  p[10] = min_sv;
  p[11] = max_sv;
  p[12] = min_cno;
  p[14] = initial_3d;
  io_PutLe16(p + 18, week_rollover);
  Send(device, f, IO_UBX_NAVX5_LEN);
}

// CFG-GNSS, 36 bytes: 0 msgVer 0, 1 tracking channels in hardware 22, 2
// channels to use 22, 3 four blocks; from 4 each block {gnssId, reserved
// channels, maximum channels, 0, u32 flags (1 enabled)}: GPS, SBAS, QZSS,
// GLONASS. Only the selected system of GPS and GLONASS is enabled.
void io_UbxCfgGnssSend(IoDevice* device, uint32_t gnss) {
  struct Block {
    uint8_t id, reserved, maximum;
    bool selectable;
  };
  static constexpr Block kBlocks[4] = {
      {IO_UBX_GNSS_GPS, 4, 255, true}, {1, 1, 3, false}, {5, 0, 3, false}, {IO_UBX_GNSS_GLONASS, 8, 255, true}};
  Frame f = Start(IO_UBX_CLASS_CFG, IO_UBX_ID_CFG_GNSS, IO_UBX_GNSS_LEN);
  uint8_t* p = f.payload();
  p[1] = 22;
  p[2] = 22;
  p[3] = 4;
  for (uint32_t i = 0; i < 4; i++) {
    uint8_t* b = p + 4 + 8 * i;
    b[0] = kBlocks[i].id;
    b[1] = kBlocks[i].reserved;
    b[2] = kBlocks[i].maximum;
    io_PutLe32(b + 4, kBlocks[i].selectable && kBlocks[i].id == gnss ? 1 : 0);
  }
  Send(device, f, IO_UBX_GNSS_LEN);
}

void io_UbxMonHwPoll(IoDevice* device) { SendEmpty(device, IO_UBX_CLASS_MON, IO_UBX_ID_MON_HW); }

void io_UbxPowerRequest(IoDevice* device, uint32_t duration_ms) {
  Frame f = Start(IO_UBX_CLASS_RXM, IO_UBX_ID_RXM_PMREQ, IO_UBX_PMREQ_LEN);
  io_PutLe32(f.payload(), duration_ms);
  io_PutLe32(f.payload() + 4, IO_UBX_PMREQ_FLAGS);
  Send(device, f, IO_UBX_PMREQ_LEN);
}

// Time aiding sends nothing: the receiver takes its time from the sky.
void io_UbxTimeAid(IoDevice*, const struct tm*) {}

// AID-INI, 48 bytes: 0 latitude, 4 longitude, 8 altitude, 12 position
// accuracy, 16 time configuration u16 (0), 18 week u16, 20 time of week ms,
// 24 time of week ns (0), 28 time accuracy ms, 32 time accuracy ns (0),
// 36 clock drift (0), 40 clock drift accuracy (0), 44 flags.
void io_UbxAidIniSend(IoDevice* device, int32_t latitude, int32_t longitude, int32_t altitude,
                      uint32_t position_accuracy, uint16_t week, uint32_t time_of_week_ms, uint32_t time_accuracy_ms) {
  uint32_t flags = IO_UBX_INI_ALWAYS | IO_UBX_INI_LLA;
  if (position_accuracy != IO_UBX_ACCURACY_NONE) flags |= IO_UBX_INI_POSITION_VALID;
  if (time_accuracy_ms != IO_UBX_ACCURACY_NONE) flags |= IO_UBX_INI_TIME_VALID;
  if (altitude == IO_UBX_NO_ALTITUDE) flags |= IO_UBX_INI_NO_ALTITUDE;
  Frame f = Start(IO_UBX_CLASS_AID, IO_UBX_ID_AID_INI, IO_UBX_AID_INI_LEN);
  uint8_t* p = f.payload();
  io_PutLe32(p, static_cast<uint32_t>(latitude));
  io_PutLe32(p + 4, static_cast<uint32_t>(longitude));
  io_PutLe32(p + 8, static_cast<uint32_t>(altitude));
  io_PutLe32(p + 12, position_accuracy);
  io_PutLe16(p + 18, week);
  io_PutLe32(p + 20, time_of_week_ms);
  io_PutLe32(p + 28, time_accuracy_ms);
  io_PutLe32(p + 44, flags);
  Send(device, f, IO_UBX_AID_INI_LEN);
}

void io_UbxAidEphSend(IoDevice* device, uint32_t satellite, uint32_t how, const uint32_t words[24]) {
  if (how == 0) {
    SendNoData(device, IO_UBX_ID_AID_EPH, satellite);
    return;
  }
  Frame f = Start(IO_UBX_CLASS_AID, IO_UBX_ID_AID_EPH, IO_UBX_EPH_LEN);
  io_PutLe32(f.payload(), satellite);
  io_PutLe32(f.payload() + 4, how);
  for (uint32_t i = 0; i < 24; i++) io_PutLe32(f.payload() + 8 + 4 * i, words[i]);
  Send(device, f, IO_UBX_EPH_LEN);
}

void io_UbxAidAlmSend(IoDevice* device, uint32_t satellite, uint32_t week, const uint32_t words[8]) {
  if (week == 0) {
    SendNoData(device, IO_UBX_ID_AID_ALM, satellite);
    return;
  }
  Frame f = Start(IO_UBX_CLASS_AID, IO_UBX_ID_AID_ALM, IO_UBX_ALM_LEN);
  io_PutLe32(f.payload(), satellite);
  io_PutLe32(f.payload() + 4, week);
  for (uint32_t i = 0; i < 8; i++) io_PutLe32(f.payload() + 8 + 4 * i, words[i]);
  Send(device, f, IO_UBX_ALM_LEN);
}

void io_UbxAidHuiSend(IoDevice* device, const uint8_t block[72]) {
  Frame f = Start(IO_UBX_CLASS_AID, IO_UBX_ID_AID_HUI, IO_UBX_HUI_LEN);
  memcpy(f.payload(), block, IO_UBX_HUI_LEN);
  Send(device, f, IO_UBX_HUI_LEN);
}

void io_UbxAidEphPoll(IoDevice* device, uint8_t satellite) { SendPoll(device, IO_UBX_ID_AID_EPH, satellite); }
void io_UbxAidAlmPoll(IoDevice* device, uint8_t satellite) { SendPoll(device, IO_UBX_ID_AID_ALM, satellite); }
void io_UbxAidHuiPoll(IoDevice* device) { SendEmpty(device, IO_UBX_CLASS_AID, IO_UBX_ID_AID_HUI); }

uint16_t io_UbxAidEphParse(uint16_t length, const uint8_t* payload, uint32_t* satellite, uint32_t* how,
                           uint32_t words[24]) {
  if (length != IO_UBX_EPH_LEN) return length;
  *satellite = io_GetLe32(payload);
  *how = io_GetLe32(payload + 4);
  for (uint32_t i = 0; i < 24; i++) words[i] = io_GetLe32(payload + 8 + 4 * i);
  return length;
}

uint16_t io_UbxAidAlmParse(uint16_t length, const uint8_t* payload, uint32_t* satellite, uint32_t* week,
                           uint32_t words[8]) {
  if (length != IO_UBX_ALM_LEN) return length;
  *satellite = io_GetLe32(payload);
  *week = io_GetLe32(payload + 4);
  for (uint32_t i = 0; i < 8; i++) words[i] = io_GetLe32(payload + 8 + 4 * i);
  return length;
}

uint16_t io_UbxAidHuiCopy(uint16_t length, const uint8_t* payload, uint8_t record[72]) {
  if (length == IO_UBX_HUI_LEN) memcpy(record, payload, IO_UBX_HUI_LEN);
  return length;
}
