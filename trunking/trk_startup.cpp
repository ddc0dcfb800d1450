#include "trunking/trk_startup.h"

#include "p25/diag/link_log.h"
#include "p25/phase2/ph2_link.h"
#include "pers/status/dsp_requests.h"
#include "platform/hal/hal.h"

void trk_Startup() {
  PLACEHOLDER("trk_Startup");
  p25_Ph2LinkRegister();
  p25_LinkLogReset();
  pers_DspRequestsInit();
}
