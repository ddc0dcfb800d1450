#include "pers/services/bcd_position.h"

#include <cstring>
#include <initializer_list>

#include "calls/emergency/emergency_machine.h"
#include "core/text.h"
#include "pers/services/report_cycle.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"

namespace {

constexpr uint16_t kLongForm = 19;
constexpr uint16_t kNoChannel = 0xFFFF;
constexpr uint32_t kFieldRadioId = 0x10904;
constexpr uint32_t kRadioIdDigits = 8;

uint8_t Bcd(uint32_t v) {
  uint8_t out = 0;
  pers_ToBcdByte(v, &out);
  return out;
}

// Fix status by state and the periodMark flag byte; true when the position
// is written.
uint8_t FixStatus(const GpsFix& fix, bool* position) {
  const bool flagged = fix.periodMark != 0;
  *position = false;
  switch (fix.status) {
    case 1:
      *position = !flagged;
      return flagged ? 2 : 0;
    case 2:
      *position = !flagged;
      return flagged ? 2 : 1;
    case 3:
      return 2;
    default:
      return 3;
  }
}

uint32_t UnitId(uint16_t channel) {
  if (cfg_GetChannelSubtype(channel) == 6) return cfg_GetChannelOwnUnitId(channel);
  char text[kRadioIdDigits + 1] = {};
  uint16_t length = 0;
  (void)db_ReadStringIfOpen(kFieldRadioId, 0, 0, kRadioIdDigits, text, &length);
  uint32_t id = 0;
  if (sys_ParseDecimalN(kRadioIdDigits, text, &id) == 0) return 0;
  return id;
}

// Degrees (tens digit in the caller's byte), minutes and fraction as
// off+7..off+9 lay them out.
void PutMinutes(uint8_t* p, uint32_t degrees, uint32_t minutes, uint32_t fraction) {
  p[0] = static_cast<uint8_t>((degrees % 10) << 4 | (minutes / 10 % 10));
  p[1] = static_cast<uint8_t>((minutes % 10) << 4 | (fraction / 1000 % 10));
  p[2] = Bcd(fraction / 10 % 100);
}

}  // namespace

void pers_ToBcdByte(uint32_t value, uint8_t* out) { *out = static_cast<uint8_t>((value / 10) << 4 | (value % 10)); }

void pers_BuildBcdPositionReport(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t channel) {
  const uint32_t off = *size == kLongForm ? 2 : 0;
  std::memset(buffer, 0, *size);
  buffer[0] = *size == kLongForm ? 0x90 : 0x80;
  if (call_EmergencyIsBusy()) buffer[0] |= 0x04;
  if (pers_IsReportCycleActive()) buffer[0] |= 0x08;
  bool position = false;
  buffer[0] |= FixStatus(*fix, &position);
  if (channel != kNoChannel) {
    const uint32_t id = UnitId(channel);
    if (off != 0) {
      buffer[1] = Bcd(id / 1000000 % 100);
      buffer[2] = Bcd(id / 10000 % 100);
    }
    buffer[off + 1] = Bcd(id % 10000 / 100);
    buffer[off + 2] = Bcd(id % 100);
  }
  if (!position) {
    *size = static_cast<uint16_t>(off + 3);
    return;
  }
  uint8_t* p = buffer + off;
  p[3] = Bcd(fix->hour % 100);
  p[4] = Bcd(fix->minute % 100);
  p[5] = Bcd(fix->second % 100);
  p[6] = static_cast<uint8_t>((fix->lonHemisphere == 4 ? 0x20 : 0) | (fix->latHemisphere == 2 ? 0x10 : 0) |
                              (fix->latDegrees / 10 % 10));
  PutMinutes(p + 7, fix->latDegrees, fix->latMinutes, fix->latMinuteFraction);
  p[10] = static_cast<uint8_t>((fix->lonDegrees / 100 % 10) << 4 | (fix->lonDegrees / 10 % 10));
  PutMinutes(p + 11, fix->lonDegrees, fix->lonMinutes, fix->lonMinuteFraction);
  p[14] = Bcd(fix->day % 100);
  const uint32_t speed = static_cast<uint16_t>(fix->speedKnots);
  p[15] = static_cast<uint8_t>((speed / 100) << 4 | (speed % 100 / 10));
  p[16] = static_cast<uint8_t>((speed % 10) << 4 | (fix->speedTenths % 10));
  for (const uint32_t i : {3u, 4u, 5u, 6u, 14u}) p[i] |= 0x80;
  p[7] |= 0x08;
  p[11] |= 0x08;
  p[10] |= 0xA0;
}

void pers_BuildBcdPositionReportExt(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t channel) {
  uint16_t inner = 17;
  std::memset(buffer, 0, *size);
  pers_BuildBcdPositionReport(fix, buffer, &inner, channel);
  if (inner == 3 || inner == 5) {
    *size = inner;
    return;
  }
  const uint32_t alt = static_cast<uint16_t>(fix->altitudeMetres);
  const uint32_t hdop = fix->hdop;
  buffer[17] = static_cast<uint8_t>((alt / 1000) << 4 | (alt % 1000 / 100));
  buffer[18] = Bcd(alt % 100);
  buffer[19] = static_cast<uint8_t>((hdop / 100) << 4 | (hdop % 100 / 10));
  buffer[20] = static_cast<uint8_t>((hdop % 10) << 4 | (fix->hdopTenths % 10));
}
