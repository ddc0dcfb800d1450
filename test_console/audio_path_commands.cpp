// Audio path and routing commands; see audio_path_commands.h.
#include "test_console/audio_path_commands.h"

#include "radio_hw/subaudible.h"

namespace {

constexpr uint32_t kReportId = 131;

uint8_t g_report;

}  // namespace

void cctm_SubaudibleReportSet(bool on) {
  g_report = on ? 1 : 0;
  sig_DecoderSetCallback(on ? cctm_SubaudibleReport : nullptr);
}

void cctm_SubaudibleReport(uint32_t) {
  if (g_report == 0) return;
  cctm_PrintNumber(kReportId, sig_DecoderGetState() == SIG_DETECT_FOUND ? 1 : 0);
}
