// A machine booted the way the board does it: the boot loader's hand-over,
// the application start, the scheduler, and (for BootedTest) a run until the
// start-up thread has released every task.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/indications.h"
#include "calls/service_sessions.h"
#include "calls/session_machine.h"
#include "calls/short_data.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/startup.h"
#include "core/upcalls.h"
#include "core/test_hooks.h"
#include "cp/channel/channel_test_hooks.h"
#include "p25/p25_test_hooks.h"
#include "cp/core/cp_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/status/dsp_requests.h"
#include "pers/status/dsp_sequence.h"
#include "pers/status/request_gate.h"
#include "pers/status/sample_queue.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/data_service.h"
#include "packet_data/console/sndcp_console.h"
#include "packet_data/hexline/hex_lines.h"
#include "drivers/test_hooks.h"
#include "calls/arbiter/activity_arbiter.h"
#include "calls/arbiter/message_lists.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/alarm_cycle.h"
#include "calls/slots/alert_service.h"
#include "pers/services/io_functions.h"
#include "pers/trunked/call_mark.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/trunked/interconnect_call.h"
#include "pers/trunked/unit_call.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_console.h"
#include "location/gps/gps_port.h"
#include "location/gps/sentence_relay.h"
#include "location/units/received_positions.h"
#include "calls/call_features_test_hooks.h"
#include "mmi/engine/unit_position.h"
#include "ui/framework/screens.h"
#include "otap/otap_test_hooks.h"
#include "platform/board/boot_loader.h"
#include "radio_hw/iotxrx_test_hooks.h"
#include "radio_hw/test_hooks.h"
#include "serial_cmd/scp_test_hooks.h"
#include "storage/flash_fs_test_hooks.h"
#include "platform/board/factory_image.h"
#include "platform/testkit/testkit.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/bearer/bearer_manager.h"
#include "packet_data/bearer/sndcp_bearer.h"
#include "packet_data/net/loopback_test.h"
#include "location/datalink/link_manager.h"
#include "location/datalink/conventional_bearer.h"
#include "location/transports/pp25_sentences.h"
#include "location/transports/transport_select.h"
#include "pers/mode2/mode2.h"
#include "prog/prog_protocol.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_test_hooks.h"

// The statics a real start finds fresh, the loader's hand-over for the way
// the board came out of reset, the start.
// cp_start: the PERS start-up seam: the start message the PERS task sends the
// CP task (0: none, so the CP task stays in its start-up state and drops what
// it does not know), or PERS_CP_START_DECIDE for the real decision.
// cp_radio: whether the CP task's entry starts RF control, the codec flag
// and the path arbiter (tests written before it did boot without).
inline void BootFirmware(uint32_t loader_entry, uint16_t cp_start = 0, bool cp_radio = false) {
  pers_StartupTestReset();
  fs_TestHooksReset();  // no armed file-system failure of an earlier test
  otap_TestPowerUp();   // no event log or commit of an earlier boot
  prog_TestReset();  // the service mode's programming session
  pers_CpStartSet(cp_start);
  cp_TaskTestRadioSteps(cp_radio);
  sys_RebootTestReset();
  sys_PortChannelTestReset();
  // The packet data bearer manager and its SNDCP bearer: the delay timer
  // lived in the earlier heap.
  pd_BearerManagerTestReset();
  pd_SnBearerTestReset();
  pers_Mode2TestReset();
  sys_WdogTestReset();
  sys_StackWatchTestReset();
  pers_RelaySwitchTestReset();
  pers_DspRequestsReset();
  pers_RequestGateTestReset();  // no timer of an earlier heap
  pers_SampleReset();
  pers_SeqTestReset();
  io_DriversTestReset();
  cp_TaskTestReset();
  // RF control, audio and signalling start fresh on every power-up: a CP task
  // that starts them finds them so, and a test that starts them by hand finds
  // no block of an earlier test's heap.
  iotxrx_TestResetAll();
  ioapas_AudioTestResetAll();
  sig_SignallingTestResetAll();
  cp_ChannelTestResetAll();
  p25_TestPowerUpAll();
  trk_TestPowerUpAll();
  cp_SharedStateTestReset();
  // The data service's endpoints: an earlier test's send that never saw its
  // confirm keeps its endpoint taken.
  pd_ServiceReset();
  loc_LinkTestReset();  // the link manager's queue and timer lived in the earlier heap
  loc_TransportTestReset();  // the UDP client's send timer too
  loc_ConvBearerTestReset();
  nmea_Pp25TestReset();  // the sentence jobs
  cp_ActivityMonitorTestReset();
  // The call services' slot, activity stack, session table, sessions (with
  // the tests' CP tap and forced answers), channel selection record, service
  // sessions, the emergency procedure with its channel step (their timers
  // were the earlier heap's) and report hooks: a new boot holds none of an
  // earlier test's records, and a test sets its own taps once the boot has
  // begun.
  call_IndicationsTestReset();
  call_ActivityStackTestReset();
  call_RequestsTestReset();
  call_SessionMachineTestReset();
  call_SelectionTestReset();
  call_ServiceSessionsTestReset();
  msg_ShortDataTestReset();  // the short data bridge's session, its copies and its timer
  call_EmergencyTestReset();
  call_EmergencyChannelTestReset();
  call_FeaturesTestPowerUp();
  trk_ReportHooksTestReset();
  // The trunked activities: their timers and rows lived in the earlier heap.
  call_ArbiterTestReset();
  msglist_TestReset();
  pers_ActivityRowsTestReset();
  pers_CallMarkTestReset();
  pers_UnitCallTestReset();
  pers_PhoneTestReset();
  pers_EmergencyModeTestReset();
  pers_AlarmCycleTestReset();
  alert_TestPowerUp();  // the alert service's timers were the earlier heap's
  pers_IoFunctionsTestReset();  // its toggle timer lived in the earlier heap
  // The GPS receiver port and fix engine: their timers and line buffer
  // lived in the earlier heap.
  gps_PortTestReset();
  gps_EngineTestReset();
  gps_AssistTestReset();
  gps_RelayTestReset();
  cctm_GpsConsoleTestReset();  // the console's hold of the receiver's port
  net_LoopbackTestReset();     // the loopback test's timers
  pd_HexChannelTestReset();    // the hex line channels were the earlier heap's
  sndcp_ConsoleTestReset();    // the SNDCP console's user and port
  pd_AccTestPowerUp();  // the accessory services' timers and unit table were the earlier heap's
  loc_ReceivedTestReset();
  mmi_UnitPositionTestReset();  // the display timers the received positions start
  ui_ScreensBootReset();  // the screens' key-guard and inactivity timers lived in the earlier heap
  scp_TestReset();  // the serial command session and its timers lived in the earlier heap
  bootldr_Run(loader_entry);
  sys_AppStart();
  // The CP task's entry starts RF control, which needs the band code of the
  // platform name; a machine without boot information (the identity's short
  // default name) gets the factory one.
  if (cp_radio && std::strlen(sys_PlatformName()) < sizeof FACTORY_PLATFORM_NAME - 1)
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
  kern_Start();
}

// Runs a booted machine until the start-up thread has released every task;
// KERN_RUN_CONDITION when it has within ten seconds.
inline KernRunResult RunUntilTasksReleased() {
  return tk::RunUntil([] { return sys_TasksReleased() != 0; }, 10'000);
}

// Runs fn as a deferred call on the given task of a booted machine and
// returns once it has run (a failure if it has not within two seconds).
inline void RunOnTask(uint32_t task, std::function<void()> fn) {
  static std::function<void()> body;
  static bool done;
  body = std::move(fn);
  done = false;
  sys_PostCallNoArgs(task, [](void*) {
    body();
    done = true;
  });
  ASSERT_EQ(tk::RunUntil([] { return done; }, 2'000), KERN_RUN_CONDITION);
}

class BootedTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::ClearLogs();  // the boot itself is checked by the start-up tests
  }
};
