// The one reset list of a boot in a process that boots the firmware more than
// once (tests, fuzz targets): the module each reset is for and the reset,
// run in this order by BootFirmware before every boot. A radio re-executes
// at every restart, so its statics start fresh; a test process keeps them,
// and a module whose start leaves a timer or a heap block in its file (both
// lived in the earlier machine's heap) or stops on a second start must be
// reset here first. scripts/boot_resets.py checks that every such module
// has its reset in this list (or in one the list runs).
#pragma once

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/indications.h"
#include "calls/service_sessions.h"
#include "calls/session_machine.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/short_data.h"
#include "cp/network/received_records.h"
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
#include "radio_hw/iotxrx_test_hooks.h"
#include "radio_hw/test_hooks.h"
#include "serial_cmd/scp_test_hooks.h"
#include "storage/flash_fs_test_hooks.h"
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

#include "keymgmt/kmm_delayed_ack.h"
#include "keymgmt/kmm_inhibit.h"
#include "keymgmt/kmm_message12.h"
#include "keymgmt/transport/kmm_registration.h"
#include "pers/core/indexed_ops.h"
#include "pers/services/alert_outputs.h"
#include "serial_cmd/scp_test_hooks.h"
#include "tests/serial_cmd/scp_taps.h"

struct BootReset {
  const char* module;  // the module (header path without .h), or the layer a reset covers
  void (*reset)();
};

// clang-format off
inline constexpr BootReset kBootResets[] = {
    {"pers/core/pers_startup", pers_StartupTestReset},
    {"storage/flash_fs", fs_TestHooksReset},  // no armed file-system failure of an earlier test
    {"otap/otap_log", otap_TestPowerUp},  // no event log or commit of an earlier boot
    {"prog/prog_protocol", prog_TestReset},  // the service mode's programming session
    {"core/reboot", sys_RebootTestReset},
    {"core/port_channel", sys_PortChannelTestReset},
    {"packet_data/bearer/bearer_manager", pd_BearerManagerTestReset},  // the delay timer lived in the earlier heap
    {"packet_data/bearer/sndcp_bearer", pd_SnBearerTestReset},
    {"pers/mode2/mode2", pers_Mode2TestReset},
    {"core/watchdog", sys_WdogTestReset},
    {"core/stack_watch", sys_StackWatchTestReset},
    {"pers/timed_switch", pers_RelaySwitchTestReset},
    {"pers/status/dsp_requests", pers_DspRequestsReset},
    {"pers/status/request_gate", pers_RequestGateTestReset},  // no timer of an earlier heap
    {"pers/status/sample_queue", pers_SampleReset},
    {"pers/status/dsp_sequence", pers_SeqTestReset},
    {"drivers (every driver)", io_DriversTestReset},
    {"cp/core/cp_task", cp_TaskTestReset},
    {"radio_hw (RF control)", iotxrx_TestResetAll},  // RF control, audio and signalling start fresh on every power-up
    {"radio_hw/audio_services", ioapas_AudioTestResetAll},
    {"radio_hw/dsp_link", sig_SignallingTestResetAll},
    {"radio_hw/signal_burst", sig_BurstTestReset},  // its words and event timer
    {"cp/channel (every module)", cp_ChannelTestResetAll},
    {"p25 (every module)", p25_TestPowerUpAll},
    {"trunking (every module)", trk_TestPowerUpAll},
    {"cp/core/shared_state", cp_SharedStateTestReset},
    {"cp/network/data_service", pd_ServiceReset},  // an earlier send that never saw its confirm keeps its endpoint
    {"location/datalink/link_manager", loc_LinkTestReset},  // its queue and timer
    {"location/transports/transport_select", loc_TransportTestReset},  // the UDP client's send timer
    {"location/datalink/conventional_bearer", loc_ConvBearerTestReset},
    {"location/transports/pp25_sentences", nmea_Pp25TestReset},  // the sentence jobs
    {"cp/network/activity_monitor", cp_ActivityMonitorTestReset},
    {"calls/indications", call_IndicationsTestReset},  // the call services' records, sessions and timers
    {"calls/activity_stack", call_ActivityStackTestReset},
    {"calls/call_requests", call_RequestsTestReset},
    {"calls/session_machine", call_SessionMachineTestReset},
    {"calls/channel_selection", call_SelectionTestReset},
    {"calls/service_sessions", call_ServiceSessionsTestReset},
    {"calls/session_slots", call_SessionSlotsTestPowerUp},  // the slots and their guard timers
    {"calls/short_data", msg_ShortDataTestReset},  // the short data bridge's session, its copies and its timer
    {"cp/network/received_records", cp_DataRecordsTestReset},  // no record of an earlier boot waits
    {"calls/emergency/emergency_machine", call_EmergencyTestReset},
    {"calls/emergency/emergency_channel", call_EmergencyChannelTestReset},
    {"calls/call_features", call_FeaturesTestPowerUp},
    {"trunking/report_hooks", trk_ReportHooksTestReset},
    {"calls/arbiter/activity_arbiter", call_ArbiterTestReset},  // the trunked activities' timers and rows
    {"calls/arbiter/message_lists", msglist_TestReset},
    {"pers/trunked/activity_rows", pers_ActivityRowsTestReset},
    {"pers/trunked/call_mark", pers_CallMarkTestReset},
    {"pers/trunked/unit_call", pers_UnitCallTestReset},
    {"pers/trunked/interconnect_call", pers_PhoneTestReset},
    {"pers/trunked/emergency_mode", pers_EmergencyModeTestReset},
    {"pers/trunked/alarm_cycle", pers_AlarmCycleTestReset},
    {"calls/slots/alert_service", alert_TestPowerUp},  // the alert service's timers
    {"pers/services/io_functions", pers_IoFunctionsTestReset},  // its toggle timer
    {"location/gps/gps_port", gps_PortTestReset},  // the receiver port's timers and line buffer
    {"location/gps/gps_engine", gps_EngineTestReset},
    {"location/assist/gps_assist", gps_AssistTestReset},
    {"location/gps/sentence_relay", gps_RelayTestReset},
    {"location/gps/gps_console", cctm_GpsConsoleTestReset},  // the console's hold of the receiver's port
    {"packet_data/net/loopback_test", net_LoopbackTestReset},  // the loopback test's timers
    {"packet_data/hexline/hex_lines", pd_HexChannelTestReset},  // the hex line channels
    {"packet_data/console/sndcp_console", sndcp_ConsoleTestReset},  // the SNDCP console's user and port
    {"packet_data/accessory/acc_config", pd_AccTestPowerUp},  // the accessory services' timers and unit table
    {"location/units/received_positions", loc_ReceivedTestReset},
    {"mmi/engine/unit_position", mmi_UnitPositionTestReset},  // the display timers the received positions start
    {"mmi/engine/display_link", ui_ScreensBootReset},  // the screens' key-guard and inactivity timers
    {"serial_cmd/scp_session", scp_TestReset},  // the serial command session (and the remote one) with its timers
    {"tests/serial_cmd/scp_taps", scp_tap::Reset},  // what the tests saw the protocol asked and write
    {"keymgmt/kmm_message12", kmm_IdleTimerTestReset},  // the idle timer
    {"keymgmt/kmm_message12", kmm_Message12TestReset},
    {"keymgmt/kmm_delayed_ack", kmm_DelayedAckTestReset},  // the delayed acknowledgements' timer
    {"keymgmt/transport/kmm_registration", kmm_RegTestReset},  // the registration's timer
    {"keymgmt/kmm_inhibit", kmm_ExtFunctionTestReset},
    {"pers/core/indexed_ops", pers_IndexedOpsTestReset},  // the channel selector's timer (its start stops on a second one)
    {"pers/services/alert_outputs", pers_AlertsTestReset},  // the alert outputs (their start stops on a second one)
};
// clang-format on
