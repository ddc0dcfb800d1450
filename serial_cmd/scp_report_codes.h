// The tables of the keypad and list reports: type codes 0..334 to report
// codes 0..333, and list positions 1..13 to reported positions.
#pragma once

#include <array>
#include <cstdint>

constexpr uint16_t SCP_REPORT_CODE_NONE = 0xFFFF;  // a type code the table does not map
constexpr uint32_t SCP_REPORT_TYPE_CODES = 335;

namespace scp_detail {
struct CodeRun {
  uint16_t first;  // type codes first..last
  uint16_t last;
  uint16_t to;     // report code of `first`; the run counts up from it
};
// Runs of a map, in type code order; a run with first != last counts up,
// except 292 and 293, which share 284.
constexpr CodeRun kCodeRuns[] = {
    {0, 9, 0},       {10, 10, 12},    {11, 130, 14},   {131, 167, 135}, {168, 200, 173}, {201, 201, 208},
    {202, 205, 320}, {206, 206, 209}, {207, 210, 324}, {211, 211, 210}, {212, 212, 328}, {213, 215, 211},
    {217, 232, 215}, {233, 233, 306}, {234, 234, 307}, {235, 237, 331}, {238, 255, 231}, {257, 277, 249},
    {278, 289, 271}, {291, 291, 283}, {292, 292, 284}, {293, 293, 284}, {294, 298, 286}, {299, 299, 294},
    {300, 300, 303}, {301, 303, 291}, {310, 317, 295}, {318, 318, 304}, {319, 319, 305}, {321, 331, 309},
    {333, 333, 329}, {334, 334, 330},
};
constexpr std::array<uint16_t, SCP_REPORT_TYPE_CODES> BuildCodes() {
  std::array<uint16_t, SCP_REPORT_TYPE_CODES> t{};
  for (uint16_t& v : t) v = SCP_REPORT_CODE_NONE;
  for (const CodeRun& r : kCodeRuns) {
    for (uint32_t c = r.first; c <= r.last; c++) t[c] = static_cast<uint16_t>(r.to + (c - r.first));
  }
  return t;
}
}  // namespace scp_detail

// Report code by type code; SCP_REPORT_CODE_NONE where the table has none.
constexpr std::array<uint16_t, SCP_REPORT_TYPE_CODES> kScpReportCodes = scp_detail::BuildCodes();
static_assert(kScpReportCodes[10] == 12 && kScpReportCodes[130] == 133 && kScpReportCodes[200] == 205);
static_assert(kScpReportCodes[216] == SCP_REPORT_CODE_NONE && kScpReportCodes[256] == SCP_REPORT_CODE_NONE);
static_assert(kScpReportCodes[293] == 284 && kScpReportCodes[334] == 330 && kScpReportCodes[332] == SCP_REPORT_CODE_NONE);

// Reported position by list position 1..13 (index 0 unused; others give 0).
constexpr uint8_t kScpPositions[14] = {0, 1, 2, 3, 0, 5, 6, 8, 9, 10, 11, 12, 13, 14};

// The report code of a type code; an unknown one is logged and gives 0.
uint16_t scp_ReportCode(uint32_t type_code);
uint8_t scp_ReportPosition(uint32_t position);
