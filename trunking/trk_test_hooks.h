// Test hook: the trunking event bus, site status, the channel identifier
// table, the configuration, registration (its machine, requests and inbound
// request queue), the roaming system list, the channel table hunt, the
// learning scan, the site evaluation, the trunked channel table, the traffic
// channel hold, the operation state, the channel requests, the unit-to-unit
// services, the site list selection, the selected talkgroup, the talker
// alias, the traffic channel keys, the radio unit monitor, the scan member
// registry, the group listeners, the text service, the site events, the
// channel activity record, the channel selection control's mark and the CP
// handlers' counters
// as a fresh power-up finds them. Forgets what the previous machine held
// (its heap and timers
// went with it) without freeing anything. The resets are declared here as in
// their own headers, so that the many includers of this hook do not depend on
// those headers.
#pragma once

void trk_EventBusTestPowerUp();
void trk_SiteTestPowerUp();
void trk_IdenTestPowerUp();
void trk_ConfigTestReset();         // trk_config.h
void trk_ChannelActivityTestPowerUp();  // channel_activity.h
void trk_CpHandlersTestReset();     // trk_cp_handlers.h
void trk_KeyTestReset();            // traffic_keys.h
void trk_HuntStateTestPowerUp();    // trk_hunt_state.h
void trk_NetworkSetupTestPowerUp(); // trk_network_setup.h
void trk_SelectionControlPowerUp();    // selection_control.h
void trk_RegistrationTestReset();          // registration_machine.h
void trk_RegistrationRecordsTestReset();   // registration_records.h
void trk_RegTestReset();                   // registration_requests.h
void trk_IspQueueTestReset();              // isp_queue.h
void trk_HuntTestPowerUp();                // hunt_controller.h
void trk_SiteChoiceTestPowerUp();          // site_choice.h
void trk_EntryTuningTestPowerUp();         // entry_tuning.h
void trk_TableHuntTestPowerUp();           // table_hunt.h
void trk_HoldTestPowerUp();                // traffic_hold.h
void trk_LearningTestPowerUp();            // learning_scan.h
void trk_SiteEvaluationTestPowerUp();      // site_evaluation.h
void trk_RoamingListTestPowerUp();         // roaming_list.h
void trk_ChannelTableTestPowerUp();        // channel_table.h
void trk_OperationTestPowerUp();           // operation_state.h
void trk_ChannelRequestTestReset();        // trk_channel_requests.h
void trk_UnitServicesTestReset();          // unit_services_send.h
void trk_SiteListTestPowerUp();            // site_list.h
void trk_SelectedGroupTestReset();         // selected_group.h
void trk_IdentityTextsTestReset();         // identity_texts.h
void trk_RadioUnitMonitorTestReset();      // unit_monitor.h
void trk_ScanMembersTestPowerUp();         // scan_members.h
void trk_GroupListenersTestReset();        // group_listeners.h
void trk_TextServiceTestReset();           // text_service.h
void trk_SiteEventsTestPowerUp();          // site_events.h
void trk_RegroupTestReset();               // regroup.h
void trk_GroupActivityTestPowerUp();       // group_activity.h
void trk_ActivityLinksTestPowerUp();       // activity_links.h

inline void trk_TestPowerUpAll() {
  trk_EventBusTestPowerUp();
  trk_SiteTestPowerUp();
  trk_IdenTestPowerUp();
  trk_ConfigTestReset();
  trk_ChannelActivityTestPowerUp();
  trk_CpHandlersTestReset();
  trk_KeyTestReset();
  trk_HuntStateTestPowerUp();
  trk_NetworkSetupTestPowerUp();
  trk_RegistrationTestReset();
  trk_RegistrationRecordsTestReset();
  trk_RegTestReset();
  trk_IspQueueTestReset();
  trk_HuntTestPowerUp();
  trk_SiteChoiceTestPowerUp();
  trk_EntryTuningTestPowerUp();
  trk_TableHuntTestPowerUp();
  trk_HoldTestPowerUp();
  trk_LearningTestPowerUp();
  trk_SiteEvaluationTestPowerUp();
  trk_RoamingListTestPowerUp();
  trk_ChannelTableTestPowerUp();
  trk_OperationTestPowerUp();
  trk_ChannelRequestTestReset();
  trk_UnitServicesTestReset();
  trk_SiteListTestPowerUp();
  trk_SelectedGroupTestReset();
  trk_IdentityTextsTestReset();
  trk_RadioUnitMonitorTestReset();
  trk_ScanMembersTestPowerUp();
  trk_GroupListenersTestReset();
  trk_TextServiceTestReset();
  trk_SiteEventsTestPowerUp();
  trk_RegroupTestReset();
  trk_GroupActivityTestPowerUp();
  trk_ActivityLinksTestPowerUp();
  trk_SelectionControlPowerUp();
}
