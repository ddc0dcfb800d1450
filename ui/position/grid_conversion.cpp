#include "ui/position/grid_conversion.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "storage/codeplug_db.h"

namespace {

constexpr GridParams kDefaults{6, -177, 10000000, 500000, 0.9996, 298.257222101, 6378137.0, 0};
constexpr double kPi = 3.14159265358979;
constexpr uint8_t kInstance = 2;
constexpr char kBands[] = "CDEFGHJKLMNPQRSTUVWX";
constexpr char kColumns[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr char kRows[] = "ABCDEFGHJKLMNPQRSTUV";
constexpr uint32_t kSquare = 100000;

GridParams gParams = kDefaults;
uint32_t gLastRunTask = 0xFFFFFFFFu;

// A parameter text as a number: only a whole decimal text that converts to
// a finite value above zero replaces the default.
void TextParam(uint32_t field, double* value) {
  char text[UI_GRID_TEXT_CHARS + 1] = {};
  uint16_t length = 0;
  (void)db_ReadStringIfOpen(field, 0, 0, UI_GRID_TEXT_CHARS, text, &length);
  if (length > UI_GRID_TEXT_CHARS) length = UI_GRID_TEXT_CHARS;
  text[length] = '\0';
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0.0) return;
  *value = v;
}

template <typename T>
bool ArrayParam(uint32_t field, uint8_t format, T* value) {
  T v{};
  if (db_ReadArray(nullptr, field, 0, 1, format, &v, 0) != 1) return false;
  *value = v;
  return true;
}

void LoadParams() {
  GridParams p = kDefaults;
  TextParam(UI_FIELD_GRID_AXIS, &p.semiMajor);
  TextParam(UI_FIELD_GRID_FLATTENING, &p.inverseFlattening);
  TextParam(UI_FIELD_GRID_SCALE, &p.scale);
  bool ok = db_IsInstanceOpen(kInstance);
  ok = ok && ArrayParam(UI_FIELD_GRID_EASTING, 3, &p.falseEasting);
  ok = ok && ArrayParam(UI_FIELD_GRID_NORTHING, 3, &p.falseNorthing);
  ok = ok && ArrayParam(UI_FIELD_GRID_MERIDIAN, 5, &p.zone1Meridian);
  ok = ok && ArrayParam(UI_FIELD_GRID_WIDTH, 1, &p.zoneWidth);
  if (!ok) p = kDefaults;
  if (p.zoneWidth == 0) p.zoneWidth = kDefaults.zoneWidth;
  p.loaded = 1;
  gParams = p;
}

char Band(uint32_t d, uint32_t minutes, uint32_t fraction, bool south) {
  const bool past = minutes != 0 || fraction != 0;
  if (!south) {
    if (d >= 80) return d <= 83 ? 'X' : 'Y';
    return kBands[(d + 80) / 8];
  }
  if (d > 80 || (d == 80 && past)) return 'A';
  uint32_t index = (80 - d) / 8;
  if ((80 - d) % 8 == 0 && past && index > 0) index--;
  return kBands[index];
}

// Northern and eastern exceptions of the zone on whole degrees.
int ZoneException(int zone, uint32_t d, uint32_t l) {
  if (d >= 56 && d <= 63 && l >= 3 && l <= 5) return 32;
  if (d < 72 || d > 83) return zone;
  if (l >= 6 && l <= 8) return 31;
  if (l >= 9 && l <= 11) return 33;
  if (l >= 18 && l <= 20) return 33;
  if (l >= 21 && l <= 23) return 35;
  if (l >= 30 && l <= 32) return 35;
  if (l >= 33 && l <= 35) return 37;
  return zone;
}

bool InRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v < high; }

}  // namespace

void ui_GridConvertRequest(const PositionRecord& position) {
  auto* request = static_cast<uint8_t*>(sys_Malloc(UI_POSITION_MESSAGE_BYTES));
  std::memset(request, 0, 8);
  ui_PositionRecordEncode(position, request + 8);
  auto** slot = static_cast<uint8_t**>(sys_PostCall(
      TASK_DATABASE, [](void* args) { ui_GridConvertRun(*static_cast<uint8_t**>(args)); }, sizeof(uint8_t*)));
  *slot = request;
  sys_PostCommit(TASK_DATABASE);
}

void ui_GridConvertRun(uint8_t* request) {
  gLastRunTask = sys_CurrentContextId();
  if (gParams.loaded == 0) LoadParams();
  PositionRecord r = ui_PositionRecordDecode(request + 8);
  sys_Free(request);
  uint32_t easting = 0;
  uint32_t northing = 0;
  int zone = 0;
  char band = '?';
  (void)ui_LatLonToUtm(&easting, &northing, &zone, &band, r.latDegrees, r.latMinutes, r.latFraction, r.lonDegrees,
                       r.lonMinutes, r.lonFraction, r.latHemisphere == 'S', r.lonHemisphere == 'W');
  r.zone = static_cast<uint16_t>(zone);
  r.band = band;
  r.easting = easting;
  r.northing = northing;
  auto* m = static_cast<uint8_t*>(sys_Malloc(UI_POSITION_MESSAGE_BYTES));
  std::memset(m, 0, 8);
  auto* head = reinterpret_cast<TaskMessage*>(m);
  head->size = UI_POSITION_MESSAGE_BYTES;
  ui_PositionRecordEncode(r, m + 8);
  sys_SendMessage(TASK_UIMMI_ENGINE, UI_MSG_GRID_RESULT, head);
}

bool ui_LatLonToUtm(uint32_t* easting, uint32_t* northing, int* zone, char* band, uint32_t latDegrees,
                    uint32_t latMinutes, uint32_t latFraction, uint32_t lonDegrees, uint32_t lonMinutes,
                    uint32_t lonFraction, bool south, bool west) {
  *easting = 0;
  *northing = 0;
  *zone = 0;
  *band = '?';
  const GridParams& p = gParams;
  double phiDeg = latDegrees + latMinutes / 60.0 + latFraction / 600000.0;
  double lambdaDeg = lonDegrees + lonMinutes / 60.0 + lonFraction / 600000.0;
  if (south) phiDeg = -phiDeg;
  if (west) lambdaDeg = -lambdaDeg;
  const double width = p.zoneWidth;
  const double west0 = p.zone1Meridian - 1.5 * width;
  const double zoneValue = std::floor((lambdaDeg - west0) / width);
  if (!InRange(zoneValue, -1e6, 1e6)) return false;
  int z = static_cast<int>(zoneValue);
  if (!south && !west) z = ZoneException(z, latDegrees, lonDegrees);
  const double lambda0 = west0 + p.zoneWidth / 2 + z * width;
  const double phi = phiDeg * kPi / 180.0;
  const double omega = (lambdaDeg - lambda0) * kPi / 180.0;

  const double f = 1.0 / p.inverseFlattening;
  const double e2 = 2 * f - f * f;
  const double e4 = e2 * e2;
  const double e6 = e2 * e4;
  const double a = p.semiMajor;
  const double s = std::sin(phi);
  const double c = std::cos(phi);
  const double w = 1 - e2 * s * s;
  const double nu = a / std::pow(w, 0.5);
  const double rho = a * (1 - e2) / std::pow(w, 1.5);
  const double psi = nu / rho;
  const double t = std::tan(phi);
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;
  const double a0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
  const double a2 = 3.0 / 8.0 * (e2 + e4 / 4 + 15 * e6 / 128);
  const double a4 = 15.0 / 256.0 * (e4 + 3 * e6 / 4);
  const double a6 = 35 * e6 / 3072;
  const double m = a * (a0 * phi - a2 * std::sin(2 * phi) + a4 * std::sin(4 * phi) - a6 * std::sin(6 * phi));

  const double c3 = c * c * c;
  const double c5 = c3 * c * c;
  const double c7 = c5 * c * c;
  const double w2 = omega * omega;
  const double w3 = w2 * omega;
  const double w4 = w2 * w2;
  const double w5 = w4 * omega;
  const double w6 = w4 * w2;
  const double w7 = w6 * omega;
  const double w8 = w4 * w4;
  const double psi2 = psi * psi;
  const double psi3 = psi2 * psi;
  const double psi4 = psi2 * psi2;

  const double eastSum = nu * omega * c + nu * w3 * c3 * (psi - t2) / 6 +
                         nu * w5 * c5 * (4 * psi3 * (1 - 6 * t2) + psi2 * (1 + 8 * t2) - 2 * t2 * psi + t4) / 120 +
                         nu * w7 * c7 * (61 - 479 * t2 + 179 * t4 - t6) / 5040;
  const double northSum =
      m + nu * s * w2 * c / 2 + nu * s * w4 * c3 * (4 * psi2 + psi - t2) / 24 +
      nu * s * w6 * c5 * (8 * psi4 * (11 - 24 * t2) - 28 * psi3 * (1 - 6 * t2) + psi2 * (1 - 32 * t2) - 2 * t2 * psi + t4) /
          720 +
      nu * s * w8 * c7 * (1385 - 3111 * t2 + 543 * t4 - t6) / 40320;

  const double e = std::floor(eastSum * p.scale + p.falseEasting);
  const double n = std::floor(northSum * p.scale);
  // Out of range or not finite: the conversion to an integer would be
  // undefined, so the answer carries no grid.
  if (!InRange(e, 0.0, 4294967296.0) || !InRange(n, -2147483648.0, 2147483648.0) || z < 1 || z > 0xFFFF)
    return false;
  auto north = static_cast<int64_t>(n);
  if (north < 0) north += p.falseNorthing;
  if (north < 0) return false;
  *easting = static_cast<uint32_t>(e);
  *northing = static_cast<uint32_t>(north);
  *zone = z;
  *band = Band(latDegrees, latMinutes, latFraction, south);
  return true;
}

void ui_UtmToMgrs(const UtmRef& in, MgrsRef* out) {
  if (in.band == '?' || in.zone == 0) {
    *out = MgrsRef{0, '?', '?', '?', 0, 0};
    return;
  }
  const uint32_t column = ((in.zone - 1u) % 3u * 8u + in.easting / kSquare + 23u) % 24u;
  const uint32_t row = (in.northing / kSquare + (in.zone % 2 == 1 ? 0u : 5u)) % 20u;
  *out = MgrsRef{static_cast<uint8_t>(in.zone), in.band, kColumns[column], kRows[row], in.easting % kSquare,
                 in.northing % kSquare};
}

const GridParams& ui_GridParams() { return gParams; }
uint32_t ui_GridLastRunTask() { return gLastRunTask; }
void ui_GridTestReset() {
  gParams = kDefaults;
  gLastRunTask = 0xFFFFFFFFu;
}
