#include "trunking/trk_startup.h"

#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/phase2/ph2_link.h"
#include "pers/status/dsp_requests.h"
#include "trunking/hunt_controller.h"
#include "trunking/channel_table.h"
#include "trunking/operation_state.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_quality.h"

void trk_TrunkingStart() {
  // Call-back pairs empty, the six listener entries {none, 1}, carrier
  // indicator unknown, secure flag clear.
  trk_AdmissionStart();
  // The link's start: the Phase 2 link's channel mode table, and the link
  // debug log (with it the link control override) reset.
  p25_Ph2LinkRegister();
  p25_LinkLogReset();
  trk_HuntInit();
  cp_SharedStateModify()->LinkFlag = 0;
  trk_CountersLoad();
  // The DSP request slots (DSP command 107, once).
  pers_DspRequestsInit();
  // The operation state's searches and wait timer, then the trunked channel
  // table from persistent variables 75 and 74 with its aging timer.
  trk_OperationInit();
  trk_ChannelTableLoad();
  // The hunt's DSP setting (DSP command 122), last.
  trk_HuntDspSetting();
}
