// Stand-ins of the MMI application's operations the entry screens and the
// message notices call (not built yet), with their final names (marked
// PLACEHOLDER). They answer from mmi_EngineFake's answers by name and record
// their calls in mmi_EngineFake ("name args"), so the tests can set the
// application's state and see its requests.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// ---- Outputs and notices ----
// The output the application marks as the current one (0..5).
uint32_t mmi_OutputCurrentIndex();
// A notice for another head may take over the display.
bool mmi_NoticeHeadCondition();
// Opens the application's status screen.
void mmi_StatusScreenOpen();

// ---- Calls and entries ----
// The current call record an identity entry is built from: with a template
// ("X" a digit, "Q" a digit also kept as suffix, "-" a separator; the two
// marker characters shown as "G" and "R"), or a plain identity of a length
// (its fill character comes with the call state notice 0x1C11); type 4 is a
// number entry.
struct MmiIdCallRecord {
  uint8_t templateFlag;
  uint8_t wildcard;  // "*" and the second marker enter a wildcard digit
  char tmpl[64];
  char markerG;
  char markerR;
  uint8_t limit;
  uint32_t type;
};
bool mmi_CallRecordValid();
MmiIdCallRecord mmi_CallRecord();
