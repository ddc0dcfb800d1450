// The one reset list of a boot in a process that boots the firmware more than
// once (tests, fuzz targets): the module each reset is for and the reset,
// run in this order by BootFirmware before every boot. A radio re-executes
// at every restart, so its statics start fresh; a test process keeps them,
// and a module whose start leaves a timer or a heap block in its file (both
// lived in the earlier machine's heap) or stops on a second start must be
// reset here first. scripts/boot_resets.py checks that every such module
// has its reset in this list (or in one the list runs).
#pragma once

#include <cstddef>

#include "calls/activity_stack.h"
#include "calls/arbiter/remote_commands.h"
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
#include "core/port_channel_test_hooks.h"
#include "core/fatal_test_hooks.h"
#include "core/power_down_test_hooks.h"
#include "core/reboot_test_hooks.h"
#include "core/stack_watch_test_hooks.h"
#include "core/watchdog_test_hooks.h"
#include "calls/channel_link.h"
#include "calls/tx_level_limit.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/phys_channel.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/packet_data/pd_receive.h"
#include "p25/packet_data/pd_transmit.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/status/dsp_requests.h"
#include "pers/status/dsp_sequence.h"
#include "pers/status/request_gate.h"
#include "pers/status/sample_queue.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/data_service.h"
#include "cp/network/data_service_test_hooks.h"
#include "packet_data/console/sndcp_console.h"
#include "packet_data/hexline/hex_lines.h"
#include "drivers/serial_irq_test_hooks.h"
#include "drivers/uart_test_hooks.h"
#include "drivers/serial_device_test_hooks.h"
#include "drivers/dio_test_hooks.h"
#include "drivers/supply_switch_test_hooks.h"
#include "drivers/count_notifier_test_hooks.h"
#include "drivers/buffer_pipe_test_hooks.h"
#include "drivers/bt_serial_pipe_test_hooks.h"
#include "drivers/socket_device_test_hooks.h"
#include "drivers/spi_bus_test_hooks.h"
#include "drivers/io_expander_test_hooks.h"
#include "drivers/board_identity_test_hooks.h"
#include "drivers/adc_test_hooks.h"
#include "drivers/accessory_test_hooks.h"
#include "drivers/rtc_test_hooks.h"
#include "drivers/radio_inhibit_test_hooks.h"
#include "drivers/accel_test_hooks.h"
#include "drivers/motion_test_hooks.h"
#include "drivers/display_test_hooks.h"
#include "drivers/framed_link_test_hooks.h"
#include "drivers/acc_link_test_hooks.h"
#include "drivers/io_tasks_test_hooks.h"
#include "drivers/io_lo_hp_task_test_hooks.h"
#include "drivers/logical_inputs_test_hooks.h"
#include "drivers/position_selector_test_hooks.h"
#include "drivers/battery_gauge_test_hooks.h"
#include "drivers/display_level_test_hooks.h"
#include "drivers/volume_knob_test_hooks.h"
#include "drivers/leds_test_hooks.h"
#include "drivers/accessory_keys_test_hooks.h"
#include "drivers/structured_log_test_hooks.h"
#include "drivers/shutdown_board_test_hooks.h"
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
#include "otap/activation_test_hooks.h"
#include "otap/db_backup_test_hooks.h"
#include "otap/db_update_test_hooks.h"
#include "otap/flash_steps.h"
#include "otap/incoming_transfers_test_hooks.h"
#include "otap/inflate_pool.h"
#include "otap/operation_requests_test_hooks.h"
#include "otap/otap_entity_test_hooks.h"
#include "otap/otap_file_ops_test_hooks.h"
#include "otap/otap_log_test_hooks.h"
#include "otap/outgoing_transfers_test_hooks.h"
#include "otap/partition_image_test_hooks.h"
#include "otap/patch_script_test_hooks.h"
#include "otap/pdu_transport_test_hooks.h"
#include "otap/registration_test_hooks.h"
#include "otap/transfer_map_test_hooks.h"
#include "otap/udp_bearer_test_hooks.h"
#include "otap/update_appliers.h"
#include "otap/update_scheduler_test_hooks.h"
#include "otap/update_targets.h"
#include "radio_hw/iotxrx_regs_test_hooks.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "radio_hw/iotxrx_synth_test_hooks.h"
#include "radio_hw/iotxrx_control_test_hooks.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_tx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/tx_supervision.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/dsp_link_test_hooks.h"
#include "radio_hw/dsp_command_test_hooks.h"
#include "radio_hw/dsp_incoming_test_hooks.h"
#include "radio_hw/dsp_monitor_test_hooks.h"
#include "radio_hw/audio_services.h"
#include "radio_hw/va_slots.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/dsp_sound_gen.h"
#include "radio_hw/subaudible_test_hooks.h"
#include "radio_hw/sibt_test_hooks.h"
#include "radio_hw/tone_test_test_hooks.h"
#include "radio_hw/rx_mute_arbiter_test_hooks.h"
#include "radio_hw/event_listeners_test_hooks.h"
#include "radio_hw/seq_tone_config_test_hooks.h"
#include "radio_hw/seq_tone_encoder_test_hooks.h"
#include "radio_hw/seq_tone_decoder_test_hooks.h"
#include "radio_hw/signal_burst_test_hooks.h"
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
#include "pers/relay_state.h"
#include "pers/timed_switch.h"
#include "prog/prog_protocol.h"
#include "trunking/report_hooks.h"
#include "trunking/activity_links.h"
#include "trunking/channel_activity.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/group_activity.h"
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
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_cp_handlers.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_site.h"
#include "trunking/unit_monitor.h"
#include "trunking/unit_services_send.h"

#include "keymgmt/kmm_delayed_ack.h"
#include "keymgmt/kmm_inhibit.h"
#include "keymgmt/kmm_message12.h"
#include "keymgmt/transport/kmm_registration.h"
#include "pers/core/indexed_ops.h"
#include "pers/services/alert_outputs.h"
#include "tests/serial_cmd/scp_taps.h"
#include "Bluetooth/accessory_commands.h"
#include "Bluetooth/bt_api_test.h"
#include "Bluetooth/connection_manager.h"
#include "Bluetooth/device_list.h"
#include "calls/arbiter/remote_port.h"
#include "calls/call_pers_services.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/datalink/data_link.h"
#include "calls/datalink/link_machine.h"
#include "calls/emergency/emergency_alarm.h"
#include "calls/emergency/emergency_exit.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/audio_units.h"
#include "cp/audio/output_stage.h"
#include "cp/audio/signal_monitor.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/audio/tone_sequence_params.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/tx_timeout.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/core/dsp_intake_test_hooks.h"
#include "cp/core/radio_owner_test_hooks.h"
#include "cp/network/burst_sender.h"
#include "cp/network/channel_overrides.h"
#include "cp/network/inband_modem.h"
#include "cp/network/inband_service.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/network/radio_state.h"
#include "cp/network/service_block.h"
#include "cp/network/signalling_services.h"
#include "cp/network/signalling_session.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_channel.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_list.h"
#include "cp/scan/vote_sample.h"
#include "cp/scan/vote_scan.h"
#include "device_api/api_service.h"
#include "tests/device_api/coap_resets.h"
#include "device_api/resources/audio_output.h"
#include "device_api/resources/bearer_preference.h"
#include "device_api/resources/bearers.h"
#include "device_api/resources/comms_selectors_test_hooks.h"
#include "device_api/resources/emergency.h"
#include "device_api/resources/identity.h"
#include "device_api/resources/io_lines.h"
#include "device_api/resources/launcher_registry.h"
#include "device_api/resources/launcher_selection.h"
#include "device_api/resources/location.h"
#include "device_api/resources/network_status_test_hooks.h"
#include "device_api/resources/notifications.h"
#include "device_api/resources/radio_status.h"
#include "device_api/resources/serial_ports.h"
#include "device_api/resources/status_received_test_hooks.h"
#include "device_api/resources/status_send_test_hooks.h"
#include "device_api/resources/subscriptions.h"
#include "device_api/resources/text_received_test_hooks.h"
#include "device_api/resources/text_send_test_hooks.h"
#include "device_api/resources/time_resource.h"
#include "device_api/resources/versions.h"
#include "device_api/resources/voice_dialler.h"
#include "device_api/resources/voice_sessions.h"
#include "device_api/resources/voice_talk.h"
#include "keymgmt/keyfill/kfd_frame.h"
#include "keymgmt/keyfill/kfd_link.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_facility_messages.h"
#include "keymgmt/transport/kmm_udp.h"
#include "keymgmt/transport/kmm_udp_cipher.h"
#include "location/areas/area_actions.h"
#include "location/areas/area_tables.h"
#include "location/areas/position_messages.h"
#include "location/areas/stored_positions.h"
#include "location/gps/gps_fix.h"
#include "location/gps/location_client.h"
#include "location/protocol/location_service.h"
#include "location/report/loc_report.h"
#include "location/report/loc_report_log.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/link/link_control.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_connection.h"
#include "packet_data/accessory/acc_frame_relay.h"
#include "packet_data/accessory/acc_link_tx.h"
#include "packet_data/accessory/acc_registration.h"
#include "packet_data/accessory/acc_services.h"
#include "packet_data/accessory/acc_traffic.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_units.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/lwip_sys_hooks.h"
#include "packet_data/data_port/serial_transport.h"
#include "packet_data/ipnat/ipnat.h"
#include "packet_data/ipnat/static_mappings.h"
#include "packet_data/net/net_arp.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_lwip_hooks.h"
#include "packet_data/net/net_sockets.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/core/sys_messages.h"
#include "pers/services/accessory_sessions.h"
#include "pers/services/pers_channel_info.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/services/pers_posting.h"
#include "pers/services/programmable_actions.h"
#include "pers/services/route_listener.h"
#include "pers/status/location_trigger.h"
#include "pers/status/request_services.h"
#include "pers/status/small_services.h"
#include "pers/status/status_event.h"
#include "pers/status/status_listeners.h"
#include "pers/status/status_slots.h"
#include "pers/trunked/supervision.h"
#include "prog/prog_commands.h"
#include "prog/prog_cursor.h"
#include "radio_hw/iotxrx_status_lists.h"
#include "serial_cmd/long_reports.h"
#include "serial_cmd/query_command.h"
#include "serial_cmd/remote_session.h"
#include "serial_cmd/remote_session_test_hooks.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "serial_cmd/transparent_mode.h"
#include "serial_cmd/transparent_mode_test_hooks.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/test_channel_commands.h"
#include "trunking/cfg_lists.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_pers_services.h"
#include "keymgmt/kmm_keys_test.h"
#include "ui/lists/list_slots.h"

struct BootReset {
  const char* module;  // the module (header path without .h), or the layer a reset covers
  void (*reset)();
};

template <size_t N>
inline void RunResets(const BootReset (&list)[N]) {
  for (const BootReset& r : list) r.reset();
}

// Groups the list runs as one row each, and which tests that start part of
// the firmware by hand run too. A module's reset covers only its own file.

// The reboot requests with the power-down sequence and the fatal path's
// start-up flags.
inline constexpr BootReset kRebootResets[] = {
    {"core/reboot", sys_RebootTestReset},
    {"core/power_down", path_PowerDownTestReset},
    {"core/fatal", log_FatalTestReset},
};
inline void ResetRebootPath() { RunResets(kRebootResets); }

// The timed switch and the relayed mode state.
inline constexpr BootReset kRelaySwitchResets[] = {
    {"pers/timed_switch", pers_SwitchTestReset},
    {"pers/relay_state", pers_RelayTestReset},
};
inline void ResetRelaySwitch() { RunResets(kRelaySwitchResets); }

// Every driver, and the shutdown loop's inputs at the board's levels.
// clang-format off
inline constexpr BootReset kDriverResets[] = {
    {"drivers/serial_irq", io_SerialIrqTestReset},
    {"drivers/uart", io_UartTestReset},
    {"drivers/serial_device", io_SerialDeviceTestReset},
    {"drivers/dio", io_DioTestReset},
    {"drivers/supply_switch", io_SupplyTestReset},
    {"drivers/count_notifier", io_CountNotifierTestReset},
    {"drivers/buffer_pipe", io_BufferPipeTestReset},
    {"drivers/bt_serial_pipe", io_BtSerialTestReset},
    {"drivers/socket_device", io_SocketDeviceTestReset},
    {"drivers/spi_bus", io_SpiTestReset},
    {"drivers/io_expander", io_ExpanderTestReset},
    {"drivers/board_identity", io_BoardIdentityTestReset},
    {"drivers/adc", io_AdcTestReset},
    {"drivers/accessory", io_AccessoryTestReset},
    {"drivers/rtc", io_RtcTestReset},
    {"drivers/radio_inhibit", io_InhibitListenersTestReset},
    {"drivers/accel", io_AccelTestReset},
    {"drivers/motion", io_MotionTestReset},
    {"drivers/display", io_DisplayTestReset},
    {"drivers/framed_link", io_FramedLinkTestReset},
    {"drivers/acc_link", io_AccLinkTestReset},
    {"drivers/io_tasks", io_IoTasksTestReset},
    {"drivers/io_lo_hp_task", io_IoLoHpTestReset},
    {"drivers/logical_inputs", io_InputTestReset},
    {"drivers/position_selector", io_SelectorTestReset},
    {"drivers/battery_gauge", io_BatteryTestReset},
    {"drivers/display_level", io_DisplayLevelTestReset},
    {"drivers/volume_knob", io_VolumeTestReset},
    {"drivers/leds", io_LedTestReset},
    {"drivers/accessory_keys", io_AccessoryKeysTestReset},
    {"drivers/structured_log", log_SmlogTestReset},
    {"drivers/shutdown_board", io_ShutdownInputsTestReset},
};
// clang-format on
inline void ResetDrivers() { RunResets(kDriverResets); }

// The audio modules: routes, generators, slots, outputs, playback,
// recording, announcements.
inline constexpr BootReset kAudioResets[] = {
    {"radio_hw/audio_services", ioapas_AudioServicesTestReset},
    {"radio_hw/va_slots", ioapas_VaTestReset},
    {"radio_hw/audio_routes", ioapas_RoutesTestReset},
    {"radio_hw/audio_outputs", ioapas_OutputsTestReset},
    {"radio_hw/dsp_service_slots", ioapas_ServiceSlotsTestReset},
    {"radio_hw/dsp_sound_gen", dsp_SoundGenTestReset},
};
inline void ResetAudio() { RunResets(kAudioResets); }

// Signalling, the mute arbiter and the radio event listener list: hooks,
// listeners, timers, the list's flag, mutex and array.
inline constexpr BootReset kSignallingResets[] = {
    {"radio_hw/subaudible", sig_SubaudibleTestReset},
    {"radio_hw/sibt", sig_SibtTestReset},
    {"radio_hw/tone_test", sig_ToneTestTestReset},
    {"radio_hw/rx_mute_arbiter", path_ArbiterTestReset},
    {"radio_hw/event_listeners", path_EventListenersTestReset},
    {"radio_hw/seq_tone_config", sig_SeqConfigTestReset},
    {"radio_hw/seq_tone_encoder", sig_SeqEncoderTestReset},
    {"radio_hw/seq_tone_decoder", sig_SeqDecoderTestReset},
};
inline void ResetSignalling() { RunResets(kSignallingResets); }

// The DSP link, command set and monitors, with the audio modules and
// signalling: what the IO_HI task's DSP start finds on a fresh start.
inline constexpr BootReset kDspResets[] = {
    {"radio_hw/dsp_link", dsp_LinkTestReset},
    {"radio_hw/dsp_command", dsp_CommandTestReset},
    {"radio_hw/dsp_monitor", dsp_MonitorTestReset},
    {"radio_hw (audio)", ResetAudio},
    {"radio_hw (signalling)", ResetSignalling},
};
inline void ResetDsp() { RunResets(kDspResets); }

// RF control, one reset a module, as a power-up finds it.
inline constexpr BootReset kRfResets[] = {
    {"radio_hw/iotxrx_regs", iotxrx_RegsTestReset},
    {"radio_hw/iotxrx_band", iotxrx_BandTestReset},
    {"radio_hw/iotxrx_synth", iotxrx_SynthTestReset},
    {"radio_hw/iotxrx_control", iotxrx_ControlTestReset},
    {"radio_hw/iotxrx_rx", iotxrx_RxTestReset},
    {"radio_hw/iotxrx_tx", iotxrx_TxTestReset},
    {"radio_hw/iotxrx_signal", iotxrx_SignalTestReset},
    {"radio_hw/tx_supervision", iotxrx_SupervisionTestReset},
    {"radio_hw/iotxrx_levels", iotxrx_LevelsTestReset},
    {"radio_hw/iotxrx_audio", iotxrx_AudioTestReset},
    {"radio_hw/iotxrx_cal", iotxrx_CalTestReset},
    {"radio_hw/iotxrx_ops", iotxrx_OpsTestReset},
};
inline void ResetRf() { RunResets(kRfResets); }

// clang-format off
// The test console with its channel commands.
inline constexpr BootReset kCctmConsoleResets[] = {
    {"test_console/console_transport", cctm_ConsoleTestReset},
    {"test_console/test_channel_commands", cctm_TestChannelTestReset},
};
inline void ResetCctmConsole() { RunResets(kCctmConsoleResets); }

// The Bluetooth device manager with its device list, accessory commands and API operations.
// The call services' PERS entries with the remote port and the tracked
// network they leave as after a reset.
inline constexpr BootReset kCallPersServicesResets[] = {
    {"calls/call_pers_services", call_PersServicesTestReset},
    {"calls/arbiter/remote_port", [] { call_RemotePortTestSet(false, 0); }},
    // The remote unit command lines the PERS start opens (their session's
    // block of the earlier heap dropped).
    {"calls/arbiter/remote_commands", call_RemoteTestReset},
    // No network tracked, and the machine's interval timer (of the earlier
    // heap) dropped: a resume after the boot would write into the new heap.
    {"calls/emergency/exclusive_level", call_ExclusiveTestReset},
};
inline void ResetCallPersServices() { RunResets(kCallPersServicesResets); }

// The vote scan with its channel, sample, list and hold.
inline constexpr BootReset kVoteScanResets[] = {
    {"cp/scan/vote_scan", cp_VoteScanTestReset}, {"cp/scan/vote_channel", cp_VoteChannelTestReset},
    {"cp/scan/vote_sample", cp_VoteSampleTestReset}, {"cp/scan/vote_list", cp_VoteListTestReset},
    {"cp/scan/vote_hold", cp_VoteHoldTestReset},
};
inline void ResetVoteScan() { RunResets(kVoteScanResets); }

inline constexpr BootReset kBtManagerResets[] = {
    {"Bluetooth/connection_manager", bt_ManagerTestReset},
    {"Bluetooth/device_list", bt_DevListTestReset},
    {"Bluetooth/accessory_commands", bt_AccessoryTestReset},
    {"Bluetooth/bt_api", [] { bt_ApiTestSetOps(nullptr); }},
};
inline void ResetBtManager() { RunResets(kBtManagerResets); }

// The IP stack: sockets, interfaces, address translation, ARP, hooks and the data port.
inline constexpr BootReset kNetStackResets[] = {
    {"packet_data/net/net_interfaces", net_InterfacesTestReset},
    {"packet_data/ipnat/ipnat", ipnat_TestReset},
    {"packet_data/ipnat/static_mappings", net_NatStaticTestReset},
    {"packet_data/net/net_arp", net_ArpTestReset},
    {"packet_data/net/net_lwip_hooks", net_HooksTestReset},
    {"packet_data/data_port/lwip_sys_hooks", pd_SysHooksTestReset},
    {"packet_data/data_port/serial_transport", pd_PortTestReset},
    {"packet_data/data_port/data_port", pd_DataPortTestReset},
    {"packet_data/net/net_sockets", net_StackTestReset},
};
inline void ResetNetStack() { RunResets(kNetStackResets); }

// The device API service, its engine (forgotten with the earlier heap) and
// every resource module.
// clang-format off
inline constexpr BootReset kApiServiceResets[] = {
    {"device_api/api_service", api_ServiceTestReset},
    {"device_api/coap (forgotten)", ForgetCoap},
    {"device_api/resources/radio_status", api_RadioStatusTestReset},
    {"device_api/resources/status_send", api_StatusMsgTestReset},
    {"device_api/resources/status_received", api_StatusReceivedTestReset},
    {"device_api/resources/text_send", api_TextMsgTestReset},
    {"device_api/resources/text_received", api_TextReceivedTestReset},
    {"device_api/resources/voice_talk", api_TalkTestReset},
    {"device_api/resources/voice_dialler", api_DiallerTestReset},
    {"device_api/resources/voice_sessions", api_VoiceTestReset},
    {"device_api/resources/network_status", api_NetworkTestReset},
    {"device_api/resources/bearers", api_BearerTestReset},
    {"device_api/resources/bearer_preference", api_PreferenceTestReset},
    {"device_api/resources/emergency", api_EmergencyTestReset},
    {"device_api/resources/identity", api_IdentityTestReset},
    {"device_api/resources/location", api_LocationTestReset},
    {"device_api/resources/subscriptions", api_SubscriptionsTestReset},
    {"device_api/resources/audio_output", api_AudioTestReset},
    {"device_api/resources/time_resource", api_TimeTestReset},
    {"device_api/resources/versions", api_VersionsTestReset},
    {"device_api/resources/io_lines", api_IoTestReset},
    {"device_api/resources/serial_ports", api_SerialTestReset},
    {"device_api/resources/comms_selectors", api_CommsTestReset},
    {"device_api/resources/launcher_registry", api_LaunchersTestReset},
    {"device_api/resources/launcher_selection", api_LauncherSelectionTestReset},
    {"device_api/resources/notifications", api_NotificationsTestReset},
};
// clang-format on
inline void ResetApiService() { RunResets(kApiServiceResets); }

// The PERS task's start-up and routing state, and the services it starts.
inline constexpr BootReset kPersStartupResets[] = {
    {"calls/arbiter/activity_arbiter", call_ArbiterTestReset},  // first: they drop the earlier start's heap blocks
    {"pers/trunked/activity_rows", pers_ActivityRowsTestReset},
    {"pers/trunked/call_mark", pers_CallMarkTestReset},
    {"pers/core/pers_startup", pers_StartupTestReset},
    {"calls/call_pers_services (group)", ResetCallPersServices},
    {"trunking/trk_pers_services", trk_UnitServiceCountsTestReset},
    {"keymgmt/kmm_key_refs", kmm_KeysTestPowerUp},
    {"test_console/console_transport (group)", ResetCctmConsole},  // the console record, its hooks and its test tap
    {"pers/core/pers_request_dispatch", pers_RequestDispatchTestReset},
    {"pers/status/request_services", pers_RequestServicesTestReset},
    {"pers/status/status_event", pers_StatusEventTestReset},
    {"pers/status/status_listeners", pers_StatusListenersTestReset},
    {"location/report/loc_report", loc_ReportTestReset},  // with its log and the fix subscription table (the earlier heap)
    {"location/protocol/location_service", loc_ProtocolTestReset},
    {"location/report/loc_report_log", loc_LogTestReset},
    {"location/gps/location_client", loc_ClientTableTestReset},
    {"pers/services/pers_posting", pers_PostingTestReset},
    {"pers/services/pers_channel_info", pers_ChannelInfoTestReset},
    {"pers/core/indexed_ops", pers_IndexedOpsTestReset},
    {"pers/services/pers_hub_modes", pers_ActivityNoticeTestReset},
    {"pers/services/programmable_actions", pers_ActionsTestReset},
    {"calls/service_sessions", call_ServiceSessionsTestReset},
    {"pers/services/alert_outputs", pers_AlertsTestReset},
    {"pers/core/sys_messages", pers_SysMessagesTestReset},
    {"pers/status/small_services", pers_SmallServicesTestReset},
    {"ui/lists/list_slots", ui_ListSlotsTestReset},
    {"pers/trunked/supervision", sup_TestReset},
    {"keymgmt/keyfill/kfd_link", kfd_LinkTestReset},
    {"keymgmt/keyfill/kfd_frame", kfd_FrameTestReset},
    {"pers/status/location_trigger", pers_LocTriggerTestReset},
    {"location/areas/area_tables", loc_AreaTablesTestReset},  // the area engine's tables lived in the earlier heap
    {"location/areas/area_actions", loc_AreaTrackTestReset},
    {"location/areas/stored_positions", loc_StoredTestReset},
    {"location/areas/position_messages", loc_PositionTestReset},
    {"trunking/cfg_lists", [] { cfg_PositionMessagesAllowedTestSet(0); }},
    {"pers/services/route_listener", pers_RouteListenerTestReset},
    {"packet_data/net/net_sockets (group)", ResetNetStack},
    {"device_api/api_service (group)", ResetApiService},  // the device API; its engine forgotten with the earlier heap
    {"pers/services/accessory_sessions", pers_AccessorySessionsTestReset},
    {"Bluetooth/connection_manager (group)", ResetBtManager},
    {"trunking/trk_channel_context", trk_ChannelContextTestReset},
};
inline void ResetPersStartup() { RunResets(kPersStartupResets); }

// The CP task and the channel, audio, network and scan modules its start makes.
inline constexpr BootReset kCpTaskResets[] = {
    {"cp/core/cp_task", cp_TaskTestReset},
    {"cp/core/dsp_intake", cp_DspIntakeTestReset},  // the DSP row tap off
    {"cp/core/radio_owner", cp_RadioOwnerTestReset},
    {"cp/audio/audio_profiles", cp_AudioProfilesTestReset},
    {"cp/audio/output_stage", cp_OutputStageTestReset},
    {"cp/audio/signal_monitor", cp_SignalMonitorTestReset},
    {"cp/channel/conv_machine", cp_ConvMachineTestReset},
    {"cp/channel/tx_timeout", cp_TxTimeoutTestReset},
    {"cp/audio/audio_arbiter", cp_AudioArbiterTestReset},
    {"cp/audio/audio_units", cp_AudioUnitsTestReset},
    {"cp/audio/audio_clients", cp_AudioClientsTestReset},
    {"cp/network/radio_state", cp_RadioStateTestReset},
    {"cp/audio/tone_sequence_decoder", cp_SeqToneDecoderTestReset},
    {"cp/audio/tone_sequence_params", cp_SeqToneParamsTestReset},
    {"cp/network/channel_overrides", cp_ChannelOverrideTestReset},
    {"pers/status/status_slots", pers_StatusSlotsTestReset},
    {"cp/scan/scan_router", cp_ScanRouterTestReset},
    {"cp/network/network_record", cp_NetworkRecordTestReset},
    {"cp/network/network_context", cp_NetworkContextTestReset},
    {"cp/network/service_block", cp_ServiceBlockTestReset},
    {"cp/network/signalling_services", cp_SignallingServicesTestReset},
    {"cp/network/signalling_session", cp_SignallingSessionTestReset},
    {"cp/network/inband_modem", cp_ModemTestReset},
    {"cp/network/data_service", pd_DatagramHandlesTestReset},
    {"cp/network/burst_sender", cp_BurstSenderTestReset},
    {"cp/network/inband_service", cp_InbandServiceTestReset},
    {"trunking/trk_config", trk_ConfigTestReset},
    {"cp/scan/conv_scan", cp_ConvScanTestReset},
    {"cp/scan/vote_scan (group)", ResetVoteScan},
};
inline void ResetCpTask() { RunResets(kCpTaskResets); }

// The accessory services: units, link, relays, traffic, connection, registration, trunking client and attach.
inline constexpr BootReset kPdAccResets[] = {
    {"packet_data/accessory/acc_config", pd_AccTestPowerUp},
    {"packet_data/accessory/acc_units", pd_AccUnitTestReset},
    {"packet_data/accessory/acc_link_tx", pd_AccLinkTxTestReset},
    {"packet_data/accessory/acc_frame_relay", pd_AccRelayTestReset},
    {"packet_data/accessory/acc_traffic", pd_AccTrafficTestReset},
    {"packet_data/accessory/acc_connection", pd_AccConnTestReset},
    {"packet_data/accessory/acc_registration", pd_AccRegTestReset},
    {"packet_data/accessory/acc_services", pd_AccServicesTestReset},
    {"packet_data/accessory/acc_trunk_client", pd_AccTrunkTestReset},
    {"packet_data/accessory/acc_tsbk_relay", pd_AccTsbkTestReset},
    {"packet_data/accessory/acc_attach", pd_AccAttachTestReset},
};
inline void ResetPdAcc() { RunResets(kPdAccResets); }

// The data link and its machine.
inline constexpr BootReset kLinkResets[] = {
    {"calls/datalink/data_link", link_TestReset},
    {"calls/datalink/link_machine", link_MachineTestReset},
};
inline void ResetLink() { RunResets(kLinkResets); }

// The emergency machine with its alarm and exit.
inline constexpr BootReset kCallEmergencyResets[] = {
    {"calls/emergency/emergency_machine", call_EmergencyTestReset},
    {"calls/emergency/emergency_alarm", call_EmergencyAlarmTestReset},  // its timers were the earlier heap's too
    {"calls/emergency/emergency_exit", call_EmergencyExitTestReset},
};
inline void ResetCallEmergency() { RunResets(kCallEmergencyResets); }

// The activity monitor and RF control's status notices.
inline constexpr BootReset kCpActivityMonitorResets[] = {
    {"cp/network/activity_monitor", cp_ActivityMonitorTestReset},
    {"radio_hw/iotxrx_status_lists", iotxrx_StatusNoticeTestReset},
};
inline void ResetCpActivityMonitor() { RunResets(kCpActivityMonitorResets); }

// The key management engine and its facility messages.
inline constexpr BootReset kKmmEngineResets[] = {
    {"keymgmt/kmm_engine", kmm_EngineTestReset},
    {"keymgmt/kmm_facility_messages", kmm_FacilityTestReset},
};
inline void ResetKmmEngine() { RunResets(kKmmEngineResets); }

// The key management UDP transport and its cipher.
inline constexpr BootReset kKmmUdpResets[] = {
    {"keymgmt/transport/kmm_udp", kmm_UdpTestReset},
    {"keymgmt/transport/kmm_udp_cipher", kmm_UdpCipherTestReset},
};
inline void ResetKmmUdp() { RunResets(kKmmUdpResets); }

// The GPS engine and its fix.
inline constexpr BootReset kGpsEngineResets[] = {
    {"location/gps/gps_engine", gps_EngineTestReset},
    {"location/gps/gps_fix", gps_FixTestReset},
};
inline void ResetGpsEngine() { RunResets(kGpsEngineResets); }

// The P25 link control and the channel helpers.
inline constexpr BootReset kP25LinkResets[] = {
    {"p25/link/link_control", p25_LinkTestReset},
    {"location/services/p25_channel_helpers", p25_ChannelHelpersTestReset},
};
inline void ResetP25Link() { RunResets(kP25LinkResets); }

// The OTAP modules: the event log and commit state first, then the bearer,
// transport, entity, transfers, scheduler and updates (their file handles,
// buffers and timers belonged to the earlier boot's heap).
inline constexpr BootReset kOtapResets[] = {
    {"otap/otap_log", otap_LogTestPowerUp},
    {"otap/otap_file_ops", otap_CommitTestPowerUp},
    {"otap/udp_bearer", otap_UdpBearerTestPowerUp},
    {"otap/pdu_transport", otap_TransportTestPowerUp},
    {"otap/registration", otap_RegistrationTestPowerUp},
    {"otap/otap_entity", otap_EntityTestPowerUp},
    {"otap/operation_requests", otap_OperationsTestPowerUp},
    {"otap/update_targets", otap_TargetsTestPowerUp},
    {"otap/flash_steps", otap_FlashStepsTestPowerUp},
    {"otap/inflate_pool", otap_InflateTestPowerUp},
    {"otap/update_appliers", otap_AppliersTestPowerUp},
    {"otap/incoming_transfers", otap_IncomingTestPowerUp},
    {"otap/transfer_map", otap_DescriptorTestPowerUp},
    {"otap/update_scheduler", otap_SchedTestPowerUp},
    {"otap/outgoing_transfers", otap_OutgoingTestPowerUp},
    {"otap/partition_image", otap_PartitionImageTestPowerUp},
    {"otap/db_backup", otap_BackupTestPowerUp},
    {"otap/patch_script", otap_PatchTestPowerUp},
    {"otap/db_update", otap_DbUpdateTestPowerUp},
    {"otap/activation", otap_ActivationTestPowerUp},
};
inline void ResetOtap() { RunResets(kOtapResets); }

// The physical channel, the channel modes, the link machine and the
// transmit level state as a fresh start finds them.
inline constexpr BootReset kChannelResets[] = {
    {"cp/channel/phys_channel", cp_PhysChannelTestReset},
    {"cp/channel/channel_modes", cp_ChannelModesTestReset},
    {"calls/channel_link", call_ChannelLinkTestReset},
    {"calls/tx_level_limit", call_TxLevelTestReset},
    {"cp/channel/conv_requests", cp_ConvRequestsTestReset},
};
inline void ResetChannel() { RunResets(kChannelResets); }

// The P25 transmit pipeline and packet data as a fresh start finds them:
// what the earlier machine held (its heap and timers went with it) is
// forgotten without freeing anything.
inline constexpr BootReset kP25Resets[] = {
    {"p25/link/link_control (timers)", p25_LinkTestForgetTimers},
    {"p25/link/tx_queue", p25_TxQueueTestPowerUp},
    {"p25/link/channel_access", p25_AccessTestReset},
    {"p25/link/tx_session", p25_TxSessionTestReset},
    {"p25/link/tx_sequencer", p25_TxSequencerTestPowerUp},
    {"p25/packet_data/pd_transmit", pd_TxTestPowerUp},
    {"p25/packet_data/pd_receive", pd_RxTestPowerUp},
};
inline void ResetP25() { RunResets(kP25Resets); }

// The programming session with its commands and cursor.
inline constexpr BootReset kProgResets[] = {
    {"prog/prog_protocol", prog_TestReset},
    {"prog/prog_commands", prog_CommandsTestReset},
    {"prog/prog_cursor", prog_CursorTestReset},
};
inline void ResetProg() { RunResets(kProgResets); }

// The trunking modules as a fresh power-up finds them: what the earlier
// machine held (its heap and timers went with it) is forgotten without
// freeing anything. The event bus first, the selection control's mark last.
inline constexpr BootReset kTrunkingResets[] = {
    {"trunking/trk_event_bus", trk_EventBusTestPowerUp},
    {"trunking/trk_site", trk_SiteTestPowerUp},
    {"trunking/trk_iden", trk_IdenTestPowerUp},
    {"trunking/trk_config", trk_ConfigTestReset},
    {"trunking/channel_activity", trk_ChannelActivityTestPowerUp},
    {"trunking/trk_cp_handlers", trk_CpHandlersTestReset},
    {"trunking/traffic_keys", trk_KeyTestReset},
    {"trunking/trk_hunt_state", trk_HuntStateTestPowerUp},
    {"trunking/trk_network_setup", trk_NetworkSetupTestPowerUp},
    {"trunking/registration_machine", trk_RegistrationTestReset},
    {"trunking/registration_records", trk_RegistrationRecordsTestReset},
    {"trunking/registration_requests", trk_RegTestReset},
    {"trunking/isp_queue", trk_IspQueueTestReset},
    {"trunking/hunt_controller", trk_HuntTestPowerUp},
    {"trunking/site_choice", trk_SiteChoiceTestPowerUp},
    {"trunking/entry_tuning", trk_EntryTuningTestPowerUp},
    {"trunking/table_hunt", trk_TableHuntTestPowerUp},
    {"trunking/traffic_hold", trk_HoldTestPowerUp},
    {"trunking/learning_scan", trk_LearningTestPowerUp},
    {"trunking/site_evaluation", trk_SiteEvaluationTestPowerUp},
    {"trunking/roaming_list", trk_RoamingListTestPowerUp},
    {"trunking/channel_table", trk_ChannelTableTestPowerUp},
    {"trunking/operation_state", trk_OperationTestPowerUp},
    {"trunking/trk_channel_requests", trk_ChannelRequestTestReset},
    {"trunking/unit_services_send", trk_UnitServicesTestReset},
    {"trunking/site_list", trk_SiteListTestPowerUp},
    {"trunking/selected_group", trk_SelectedGroupTestReset},
    {"trunking/identity_texts", trk_IdentityTextsTestReset},
    {"trunking/unit_monitor", trk_RadioUnitMonitorTestReset},
    {"trunking/scan_members", trk_ScanMembersTestPowerUp},
    {"trunking/group_listeners", trk_GroupListenersTestReset},
    {"trunking/text_service", trk_TextServiceTestReset},
    {"trunking/site_events", trk_SiteEventsTestPowerUp},
    {"trunking/regroup", trk_RegroupTestReset},
    {"trunking/group_activity", trk_GroupActivityTestPowerUp},
    {"trunking/activity_links", trk_ActivityLinksTestPowerUp},
    {"trunking/selection_control", trk_SelectionControlPowerUp},
};
inline void ResetTrunking() { RunResets(kTrunkingResets); }

// The serial command session with its reports and the remote session.
inline constexpr BootReset kScpResets[] = {
    {"serial_cmd/scp_session", scp_TestReset},
    {"serial_cmd/scp_reports", scp_ReportsTestReset},
    {"serial_cmd/scp_commands", scp_CommandsTestReset},
    {"serial_cmd/transparent_mode", scp_TransparentTestReset},
    {"serial_cmd/long_reports", scp_LongReportsTestReset},
    {"serial_cmd/query_command", scp_QueryTestReset},
    {"serial_cmd/remote_session", scp_RemoteTestReset},  // a remote session the earlier machine left
};
inline void ResetScp() { RunResets(kScpResets); }

inline constexpr BootReset kBootResets[] = {
    {"pers/core/pers_startup", ResetPersStartup},
    {"storage/flash_fs", fs_TestHooksReset},  // no armed file-system failure of an earlier test
    {"otap (every module)", ResetOtap},  // no event log or commit of an earlier boot
    {"prog/prog_protocol", ResetProg},  // the service mode's programming session
    {"core (reboot, power-down, fatal path)", ResetRebootPath},
    {"core/port_channel", sys_PortChannelTestReset},
    {"packet_data/bearer/bearer_manager", pd_BearerManagerTestReset},  // the delay timer lived in the earlier heap
    {"packet_data/bearer/sndcp_bearer", pd_SnBearerTestReset},
    {"pers/mode2/mode2", pers_Mode2TestReset},
    {"core/watchdog", sys_WdogTestReset},
    {"core/stack_watch", sys_StackWatchTestReset},
    {"pers (timed switch, relay)", ResetRelaySwitch},
    {"pers/status/dsp_requests", pers_DspRequestsReset},
    {"pers/status/request_gate", pers_RequestGateTestReset},  // no timer of an earlier heap
    {"pers/status/sample_queue", pers_SampleReset},
    {"pers/status/dsp_sequence", pers_SeqTestReset},
    {"drivers (every driver)", ResetDrivers},
    {"cp/core/cp_task", ResetCpTask},
    {"radio_hw (RF control)", ResetRf},  // RF control, audio and signalling start fresh on every power-up
    {"radio_hw (DSP link, audio, signalling)", ResetDsp},
    {"radio_hw/signal_burst", sig_BurstTestReset},  // its words and event timer
    {"cp/channel (every module)", ResetChannel},
    {"p25 (every module)", ResetP25},
    {"trunking (every module)", ResetTrunking},
    {"cp/core/shared_state", cp_SharedStateTestReset},
    {"cp/network/data_service", pd_ServiceReset},  // an earlier send that never saw its confirm keeps its endpoint
    {"location/datalink/link_manager", loc_LinkTestReset},  // its queue and timer
    {"location/transports/transport_select", loc_TransportTestReset},  // the UDP client's send timer
    {"location/datalink/conventional_bearer", loc_ConvBearerTestReset},
    {"location/transports/pp25_sentences", nmea_Pp25TestReset},  // the sentence jobs
    {"cp/network/activity_monitor", ResetCpActivityMonitor},
    {"calls/indications", call_IndicationsTestReset},  // the call services' records, sessions and timers
    {"calls/activity_stack", call_ActivityStackTestReset},
    {"calls/call_requests", call_RequestsTestReset},
    {"calls/session_machine", call_SessionMachineTestReset},
    {"calls/channel_selection", call_SelectionTestReset},
    {"calls/service_sessions", call_ServiceSessionsTestReset},
    {"calls/session_slots", call_SessionSlotsTestPowerUp},  // the slots and their guard timers
    {"calls/short_data", msg_ShortDataTestReset},  // the short data bridge's session, its copies and its timer
    {"cp/network/received_records", cp_DataRecordsTestReset},  // no record of an earlier boot waits
    {"calls/emergency/emergency_machine", ResetCallEmergency},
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
    {"location/gps/gps_engine", ResetGpsEngine},
    {"location/assist/gps_assist", gps_AssistTestReset},
    {"location/gps/sentence_relay", gps_RelayTestReset},
    {"location/gps/gps_console", cctm_GpsConsoleTestReset},  // the console's hold of the receiver's port
    {"packet_data/net/loopback_test", net_LoopbackTestReset},  // the loopback test's timers
    {"packet_data/hexline/hex_lines", pd_HexChannelTestReset},  // the hex line channels
    {"packet_data/console/sndcp_console", sndcp_ConsoleTestReset},  // the SNDCP console's user and port
    {"packet_data/accessory/acc_config", ResetPdAcc},  // the accessory services' timers and unit table
    {"location/units/received_positions", loc_ReceivedTestReset},
    {"mmi/engine/unit_position", mmi_UnitPositionTestReset},  // the display timers the received positions start
    {"mmi/engine/display_link", ui_ScreensBootReset},  // the screens' key-guard and inactivity timers
    {"serial_cmd/scp_session", ResetScp},  // the serial command session (and the remote one) with its timers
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
