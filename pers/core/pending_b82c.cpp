#include "pers/core/pending_b82c.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersPendingInputsFake g;
}  // namespace

PersPendingInputsFake* pers_PendingInputsFake() { return &g; }
void pers_PendingInputsFakeReset() { g = {}; }

bool pers_InputsChooseChannel() {
  PLACEHOLDER("pers_InputsChooseChannel");
  sys_StandinRecord(g, "pers_InputsChooseChannel");
  return g.choose_channel;
}
bool pers_EmergencyInputActive() {
  PLACEHOLDER("pers_EmergencyInputActive");
  return g.emergency_active;
}
bool pers_LineAConfigured() {
  PLACEHOLDER("pers_LineAConfigured");
  return g.line_a_configured;
}
bool pers_LineBConfigured() {
  PLACEHOLDER("pers_LineBConfigured");
  return g.line_b_configured;
}
bool pers_LineAAsserted() {
  PLACEHOLDER("pers_LineAAsserted");
  return g.line_a_configured && g.line_a_asserted;
}
bool pers_LineBAsserted() {
  PLACEHOLDER("pers_LineBAsserted");
  return g.line_b_configured && g.line_b_asserted;
}
