#include "sim/gps_fix_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/board/rtc_chip_model.h"
#include "platform/kernel/kernel.h"
#include "sim/serial_ports.h"

namespace {

constexpr int kPort = 2;
constexpr KernCounts kPeriod = 1000ull * KERN_COUNTS_PER_MS;

bool g_on;
double g_lat;
double g_lon;
KernEvent g_tick;

// "ddmm.mmmm,N" or "dddmm.mmmm,E": degrees, then minutes to 1/10000 (about
// 0.2 m), which keeps the fix within 0.000002 degree of the option's.
std::string Angle(double degrees, int degree_digits, char positive, char negative) {
  const char hemisphere = degrees < 0 ? negative : positive;
  const double a = std::fabs(degrees);
  auto whole = static_cast<unsigned>(a);
  auto ten_thousandths = static_cast<unsigned>(std::lround((a - whole) * 60.0 * 10000.0));
  if (ten_thousandths >= 600000) {  // rounded up to the next degree
    ten_thousandths -= 600000;
    whole++;
  }
  char buf[32];
  snprintf(buf, sizeof buf, "%0*u%02u.%04u,%c", degree_digits, whole, ten_thousandths / 10000,
           ten_thousandths % 10000, hemisphere);
  return buf;
}

std::string Sentence(const std::string& body) {
  unsigned sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

unsigned Bcd(uint32_t r, uint8_t mask) {
  const uint8_t v = board_RtcChipRegister(r) & mask;
  return (v >> 4) * 10u + (v & 0xFu);
}

void Send(KernEvent*, uintptr_t) {
  // The clock chip's registers: 2 seconds, 3 minutes, 4 hours, 5 day, 7
  // month, 8 year (BCD).
  const unsigned hhmmss = Bcd(4, 0x3F) * 10000 + Bcd(3, 0x7F) * 100 + Bcd(2, 0x7F);
  const unsigned ddmmyy = Bcd(5, 0x3F) * 10000 + Bcd(7, 0x1F) * 100 + Bcd(8, 0xFF);
  const std::string s = sim_GpsFixSentences(g_lat, g_lon, hhmmss, ddmmyy);
  sim_SerialPortsModelFeed(kPort, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  kern_EventSchedule(&g_tick, g_tick.when + kPeriod, Send, 0, true);
}

bool Number(const char* from, char** end, double* out) {
  if (*from != '-' && *from != '+' && (*from < '0' || *from > '9')) return false;
  *out = strtod(from, end);
  return *end != from && std::isfinite(*out);
}

}  // namespace

bool sim_GpsFixParse(const char* text, double* lat, double* lon) {
  char* end = nullptr;
  const bool ok = Number(text, &end, lat) && *end == ',' && Number(end + 1, &end, lon) && *end == '\0' &&
                  std::fabs(*lat) <= 90.0 && std::fabs(*lon) <= 180.0;
  if (!ok) fprintf(stderr, "kr5100: bad --gps-fix value '%s' (LAT,LONG in degrees, -90..90 and -180..180)\n", text);
  return ok;
}

void sim_GpsFixOwnPort(double lat, double lon) {
  g_on = true;
  g_lat = lat;
  g_lon = lon;
  sim_SerialPortsModelOwn(kPort, "gps-fix model");
}

void sim_GpsFixAttach() {
  if (!g_on) return;
  g_tick = KernEvent{};
  kern_EventSchedule(&g_tick, kern_Now() + kPeriod, Send, 0, true);
}

std::string sim_GpsFixSentences(double lat, double lon, unsigned hhmmss, unsigned ddmmyy) {
  char time[16];
  char date[16];
  snprintf(time, sizeof time, "%06u", hhmmss);
  snprintf(date, sizeof date, "%06u", ddmmyy);
  const std::string position = Angle(lat, 2, 'N', 'S') + "," + Angle(lon, 3, 'E', 'W');
  return Sentence(std::string("GPRMC,") + time + ",A," + position + ",000.0,000.0," + date + ",000.0,E") +
         Sentence(std::string("GPGGA,") + time + "," + position + ",1,08,0.9,30.0,M,0.0,M,,");
}
