#include "trunking/trk_startup.h"

#include "core/fatal.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/phase2/ph2_link.h"
#include "pers/status/dsp_requests.h"
#include "storage/codeplug_db.h"
#include "trunking/activity_links.h"
#include "trunking/announce_queue.h"
#include "trunking/channel_activity.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/group_activity.h"
#include "trunking/group_crypto_state.h"
#include "trunking/group_listeners.h"
#include "trunking/hunt_controller.h"
#include "trunking/identity_texts.h"
#include "trunking/isp_queue.h"
#include "trunking/learning_scan.h"
#include "trunking/operation_state.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/registration_requests.h"
#include "trunking/regroup.h"
#include "trunking/roaming_list.h"
#include "trunking/scan_members.h"
#include "trunking/selected_group.h"
#include "trunking/selection_control.h"
#include "trunking/site_choice.h"
#include "trunking/site_evaluation.h"
#include "trunking/site_events.h"
#include "trunking/site_list.h"
#include "trunking/table_hunt.h"
#include "trunking/text_service.h"
#include "trunking/traffic_hold.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_cp_handlers.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_site.h"
#include "trunking/unit_monitor.h"
#include "trunking/unit_services_send.h"

namespace {
constexpr uint8_t kInstance = 1;
constexpr uint32_t kWordA = 0x1D200;
constexpr uint32_t kWordB = 0x1220E;
}  // namespace

void trk_TrunkingStart() {
  // Call-back pairs empty, the six listener entries {none, 1}, carrier
  // indicator unknown, secure flag clear.
  trk_AdmissionStart();
  // Two radio-wide words go into the shared state at every start; the
  // codeplug must be open by now.
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(TRK_FATAL_START_DB, kWordA);
  RadioSharedState* shared = cp_SharedStateModify();
  shared->TrunkStartWordA = static_cast<uint16_t>(db_ReadField(nullptr, kWordA, 0, 0, 16, 0, 0));
  shared->ModemOptionWord = static_cast<uint16_t>(db_ReadField(nullptr, kWordB, 0, 0, 16, 0, 0));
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
  // The site list selection (its state and stored entry, its event handle)
  // and its watch of the site status: wiring of this system, as a site
  // listener.
  trk_SiteListStart();
  trk_AddSiteListener(trk_SiteListSiteUpdate);
  // The hunt's DSP setting (DSP command 122), last.
  trk_HuntDspSetting();
  // The traffic channel hold's activity subscription (once).
  trk_HoldInstall();
}

void trk_PowerUp() {
  trk_EventBusPowerUp();
  trk_SitePowerUp();
  trk_IdenPowerUp();
  trk_ConfigPowerUp();
  trk_ChannelActivityPowerUp();
  trk_CpHandlersPowerUp();
  trk_KeysPowerUp();
  trk_HuntStatePowerUp();
  trk_NetworkSetupPowerUp();
  trk_RegistrationPowerUp();
  trk_RegistrationRecordsPowerUp();
  trk_RegRequestsPowerUp();
  trk_IspQueuePowerUp();
  trk_HuntPowerUp();
  trk_SiteChoicePowerUp();
  trk_EntryTuningPowerUp();
  trk_TableHuntPowerUp();
  trk_HoldPowerUp();
  trk_LearningPowerUp();
  trk_SiteEvaluationPowerUp();
  trk_RoamingListPowerUp();
  trk_ChannelTablePowerUp();
  trk_OperationPowerUp();
  trk_ChannelRequestPowerUp();
  trk_UnitServicesPowerUp();
  trk_SiteListPowerUp();
  trk_SelectedGroupPowerUp();
  trk_IdentityTextsPowerUp();
  trk_RadioUnitMonitorPowerUp();
  trk_ScanMembersPowerUp();
  trk_GroupListenersPowerUp();
  trk_TextServicePowerUp();
  trk_SiteEventsPowerUp();
  trk_RegroupPowerUp();
  trk_GroupActivityPowerUp();
  trk_ActivityLinksPowerUp();
  trk_ChannelContextPowerUp();
  trk_GroupCryptoPowerUp();
  trk_AnnouncePowerUp();
  trk_AdmissionPowerUp();
  trk_SelectionControlPowerUp();
}
