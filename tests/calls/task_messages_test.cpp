// The messages one task sends and another handles whose layout is defined
// once for both sides: one row each (id, size, sender, receiving handler)
// with an example put through the shared definition into a buffer of exactly
// the row's size (the sanitizer catches a put past it) and read back. The
// rows are joined with scripts/task_messages.txt, the wiring check's list of
// inter-task messages: every row's id is listed there with the row's
// folders, and every listed id a module with shared definitions sends has a
// row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calls/datalink/link_messages.h"
#include "calls/received_classify.h"
#include "calls/data_support.h"
#include "calls/slots/alert_service.h"
#include "calls/slots/request_messages.h"
#include "calls/slots/request_posting.h"
#include "calls/session_machine.h"
#include "calls/service_sessions.h"
#include "core/msg_forms.h"
#include "core/power_down.h"
#include "cp/audio/audio_units.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/data_service.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_messages.h"
#include "cp/network/service_records.h"
#include "cp/scan/scan_lines.h"
#include "cp/scan/scan_reports.h"
#include "drivers/acc_link.h"
#include "drivers/io_tasks.h"
#include "drivers/io_lo_hp_task.h"
#include "drivers/motion.h"
#include "calls/message_commands.h"
#include "location/datalink/conventional_bearer.h"
#include "messages/cp.h"
#include "messages/pers.h"
#include "location/areas/area_actions.h"
#include "location/units/received_positions.h"
#include "location/units/tracked_units.h"
#include "messages/cp.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "pers/core/identity_query.h"
#include "pers/pers_post.h"
#include "pers/core/service_result.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_startup.h"
#include "pers/core/sys_messages.h"
#include "pers/mode2/mode2.h"
#include "pers/relay_state.h"
#include "pers/timed_switch.h"
#include "pers/status/request_services.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/trunked/serial_functions.h"
#include "pers/services/data_jobs.h"
#include "pers/services/pers_channel_info.h"
#include "pers/services/io_functions.h"
#include "pers/services/location_relay.h"
#include "pers/services/pers_posting.h"
#include "pers/services/position_feeds.h"
#include "pers/services/programmable_actions.h"
#include "pers/services/sentence_query.h"
#include "pers/services/report_cycle.h"
#include "pers/services/short_data.h"
#include "pers/status/small_services.h"
#include "pers/status/request_answers.h"
#include "pers/status/clock_messages.h"
#include "pers/status/request_gate.h"
#include "pers/trunked/supervision.h"
#include "radio_hw/received_report.h"
#include "radio_hw/seq_tone_encoder.h"
#include "radio_hw/tone_test.h"
#include "serial_cmd/transparent_mode.h"
#include "test_console/dsp_tap_commands.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/notification_dispatch.h"
#include "packet_data/data_port/data_port.h"
#include "ui/framework/screens.h"
#include "ui/menus/menu_screens.h"
#include "trunking/announce_queue.h"
#include "trunking/group_crypto_state.h"
#include "trunking/isp_queue.h"
#include "trunking/regroup.h"
#include "trunking/selected_group.h"
#include "trunking/site_list.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/unit_services_receive.h"
#include "ui/lists/system_lists.h"
#include "ui/lists/unit_lists.h"
#include "mmi/engine/remote_display.h"

namespace task_messages_test {

enum class Form {
  RequestHead,  // the request head only (calls/slots/request_messages.h)
  Signalling,   // the request head and the signalling body
  SlotAnswer,   // a request slot's answer (pers/status/request_answers.h)
  DataRequest,  // the request head and the data request body with its octets
  ActionLabel,  // 0x1C7A (pers/services/programmable_actions.h)
  Link,         // the data link messages (calls/datalink/link_messages.h)
  ScanLines,    // 0x1855 (cp/scan/scan_lines.h)
  Relay2C07,    // 0x2C07 (test_console/dsp_tap_commands.h)
  ScanReport,   // the scan reports to the PERS task (cp/scan/scan_reports.h)
  ScanMeasured, // 0x1076 (cp/scan/scan_reports.h)
  EventBody,    // the 12-byte event, u8 value (core/msg_forms.h)
  Word,         // the 12-byte word, u32 value (core/msg_forms.h)
  Identity,     // 0x1C7C (pers/core/identity_query.h)
  AudioNode,    // 0x1CC9 (cp/audio/audio_units.h)
  AudioAck,     // 0x1CC8 (cp/audio/audio_units.h)
  Activity,     // 0x1013, 0x1014 (cp/network/activity_monitor.h)
  HeadAlone,    // the head alone
  OverrideState,   // 0x0C31 (cp/network/network_messages.h)
  OverrideValues,  // 0x0C32 (cp/network/network_messages.h)
  OpsRelease,      // 0x1008 (cp/network/network_messages.h)
  ModemFlags,      // 0x1819 (cp/network/network_messages.h)
  ServiceSend,     // 0x283E (cp/network/service_records.h)
  PersResultForm,   // 0x1C48 (pers/core/service_result.h)
  DataService,     // 0x1065-0x1068, 0x0C54, 0x0C55 (cp/network/data_service.h)
  ToneTest,        // 0x0C40 (radio_hw/tone_test.h)
  ModemAttach,     // 0x1817 (cp/network/network_messages.h)
  ModemFrame,      // 0x0C25 (cp/network/network_messages.h)
  RxReport,        // 0x0C37 (radio_hw/received_report.h)
  Addressed,       // the addressed form, no fields (core/msg_forms.h)
  UnitList,        // 0x1430 (location/units/tracked_units.h)
  Sap29Notice,     // 0x0C56 (location/datalink/conventional_bearer.h)
  LocationFields,  // the location services' addressed messages (their headers)
  ClockRequest,    // 0x1D02, 0x1D04, 0x1D06 (pers/status/clock_messages.h)
  PersFields,      // the PERS task's messages with fields (their headers; PersFieldTable)
  MotionConfigure, // 0x9002 (drivers/motion.h)
  ServiceResults,  // 0x1402 .. 0x1406 (messages/pers.h)
  CallSessionCp,   // the call services' messages with fields (messages/cp.h, messages/pers.h)
};

struct MessageRow {
  uint16_t id;
  uint16_t size;  // the fixed size, or the least for a message that carries bytes
  const char* sender;   // task: the module that builds it
  const char* handler;  // task: the function the receiver routes it to
  Form form;
  const char* folders;  // "sending handling" as scripts/task_messages.txt lists the id;
                        // "" for an id the firmware does not post (not listed)
};

// The shared ids. A message that gains a shared definition gets a row here.
const MessageRow kRows[] = {
    {0x1804, CALL_REQ_BYTES_1804, "PERS: call_PostSessionCommand", "CP: cp_ForwardChannelEvent", Form::RequestHead,
     "calls/slots cp/core"},
    {0x1806, CALL_REQ_BYTES_1804, "PERS: pers_SendRequestSlot", "CP: cp_StopActiveChannelModeRecord",
     Form::RequestHead, "pers/status cp/core"},
    {0x1809, CALL_REQ_BYTES_1809, "PERS: call_PostRequest1809", "CP: cp_SignallingRequest", Form::Signalling,
     "calls/slots cp/core"},
    {0x180A, CALL_REQ_BYTES_180A, "PERS: call_PostRequest180A", "CP: pd_BridgeSend, cp_OnModemSendRequest",
     Form::DataRequest, "calls/slots cp/core"},
    {0x180B, CALL_REQ_BYTES_180B, "PERS: call_PostRequest180B", "CP: cp_ProfileSignallingSend", Form::Signalling,
     "calls/slots cp/core"},
    {0x0C08, PERS_ANSWER_VALUE_BYTES, "CP: cp_SessionAnswer", "PERS: pers_OnEvent0C08", Form::SlotAnswer,
     "p25/link pers/core"},
    {0x0C09, PERS_ANSWER_BYTES, "CP: cp_SessionAnswer, the signalling client", "PERS: pers_OnEvent0C09",
     Form::SlotAnswer, "cp/channel pers/core"},
    {0x0C0A, PERS_ANSWER_VALUE_BYTES, "CP: the session route, the signalling client, the in-band modem",
     "PERS: pers_OnRequest141E", Form::SlotAnswer, "p25/link pers/core"},
    {0x0C0B, PERS_ANSWER_BYTES, "CP: cp_SessionAnswer, the signalling client", "PERS: pers_OnEvent0C0B",
     Form::SlotAnswer, "cp/channel pers/core"},
    {0x0C0E, PERS_ANSWER_BYTES, "CP: the packet data bridge (a send withdrawn)", "PERS: pers_OnEvent0C0E",
     Form::SlotAnswer, "p25/packet_data pers/core"},
    {0x141E, PERS_ANSWER_VALUE_BYTES, "PERS: pers_RequestGateRefuse", "PERS: pers_OnRequest141E", Form::SlotAnswer,
     "pers/status pers/core"},
    {0x1C7A, PERS_ACTION_LABEL_BYTES, "PERS: pers_ActionMessage1C78", "UIMMI_ENGINE: the heads' On1C7A",
     Form::ActionLabel, "mmi/engine mmi/heads"},
    {0x184E, LINK_CREATE_BYTES, "PERS: linkc_Open", "CP: link_Create", Form::Link, "calls/datalink cp/core"},
    {0x1850, LINK_DATA_BYTES, "PERS: linkc_Send", "CP: link_Data", Form::Link, "calls/datalink cp/core"},
    {0x1851, LINK_HANDLE_BYTES, "PERS: linkc_Request", "CP: link_Claim", Form::Link, "calls/datalink cp/core"},
    {0x1852, LINK_HANDLE_BYTES, "PERS: linkc_Close", "CP: link_Close", Form::Link, "calls/datalink cp/core"},
    {0x1853, LINK_CONTROL_BYTES, "PERS: linkc_Control", "CP: link_Control", Form::Link, "calls/datalink cp/core"},
    {0x0C48, LINK_EVENT_BYTES, "CP: link_PostPersEvent", "PERS: linkc_OnEvent", Form::Link,
     "calls/datalink pers/core"},
    {0x0C49, LINK_RELAY_BYTES, "CP: linksvc_RelayData", "PERS: RelayToConsole", Form::Link,
     "calls/datalink pers/core"},
    {0x2833, LINK_REQ_RECORD_BYTES, "SISCM: scp_EncodeBlockRequest", "PERS: linksvc_Open", Form::Link,
     "serial_cmd pers/core"},
    {0x2834, LINK_REQ_SEND_BYTES, "SISCM: scp_EncodeBlockSend", "PERS: linksvc_Send", Form::Link,
     "calls/datalink pers/core"},
    {0x2835, LINK_REQ_RECORD_BYTES, "SISCM: scp_EncodeBlockRequest", "PERS: linksvc_Close", Form::Link,
     "serial_cmd pers/core"},
    {0x2C08, LINK_REPORT_BYTES, "PERS: linksvc_Report", "SISCM: RowBlockStatus", Form::Link,
     "calls/datalink serial_cmd"},
    {0x105F, sizeof(TaskMessage), "timer: the claim's hold timer", "CP: link_HoldExpired", Form::HeadAlone,
     "calls/datalink cp/core"},
    {0x1855, CP_SCAN_LINES_BYTES, "SISCM: scp_ExtVoting", "CP: cp_ScanLinesConfigure", Form::ScanLines,
     "serial_cmd cp/core"},
    {0x2C07, static_cast<uint16_t>(CCTM_RELAY_AT), "PERS: cctm_ForwardDataBlock", "SISCM: RowHexDump",
     Form::Relay2C07, "test_console serial_cmd"},
    {0x0C17, CP_SCAN_REP_BYTES_STARTED, "CP: the conventional scan, the vote session", "PERS: call_OnEvent0C17",
     Form::ScanReport, "cp/scan pers/core"},
    {0x0C18, CP_SCAN_REP_BYTES_REFUSED, "CP: the scan router, the conventional scan, the vote session",
     "PERS: call_OnEvent0C18", Form::ScanReport, "cp/scan pers/core"},
    {0x0C19, CP_SCAN_REP_BYTES_LIST, "CP: the conventional scan, the vote session", "PERS: call_OnEvent0C19",
     Form::ScanReport, "cp/scan pers/core"},
    {0x0C1A, CP_SCAN_REP_BYTES_LIST, "CP: the conventional scan, the vote session", "PERS: call_OnEvent0C1A",
     Form::ScanReport, "cp/scan pers/core"},
    {0x0C1B, CP_SCAN_REP_BYTES_LIST, "CP: the conventional scan, the vote session", "PERS: call_OnEvent0C1B",
     Form::ScanReport, "cp/scan pers/core"},
    {0x0C1C, CP_SCAN_REP_BYTES_HOME, "CP: the conventional scan", "PERS: call_OnEvent0C1C", Form::ScanReport,
     "cp/scan pers/core"},
    {0x0C1E, CP_SCAN_REP_BYTES_NONE, "CP: the conventional scan, the vote session", "PERS: call_OnEvent0C1E",
     Form::ScanReport, "cp/scan pers/core"},
    {0x0C1F, CP_SCAN_REP_BYTES_WORD, "CP: the conventional scan, the vote session", "PERS: call_OnEvent0C1F",
     Form::ScanReport, "cp/scan pers/core"},
    {0x0C20, CP_SCAN_REP_BYTES_ACTIVITY, "CP: the conventional scan, the voted channel machine",
     "PERS: call_OnEvent0C20", Form::ScanReport, "cp/scan pers/core"},
    {0x0C21, CP_SCAN_REP_BYTES_NONE, "CP: the conventional scan, the voted channel machine",
     "PERS: call_OnEvent0C21", Form::ScanReport, "cp/scan pers/core"},
    {0x0C22, CP_SCAN_REP_BYTES_MEMBER, "CP: the voted channel machine", "PERS: call_OnEvent0C22", Form::ScanReport,
     "cp/scan pers/core"},
    {0x0C23, CP_SCAN_REP_BYTES_NONE, "CP: the vote sample machine", "PERS: call_OnEvent0C23", Form::ScanReport,
     "cp/scan pers/core"},
    {0x1076, CP_SCAN_MEASURED_BYTES, "CP: the conventional scan's measurement", "CP: cp_ConvScanPriorityResult",
     Form::ScanMeasured, "cp/scan cp/core"},
    // The conventional channel's events and word.
    {0x0402, MSG_EVENT_BYTES, "CP: the conventional machine (supply condition 1)", "PERS: PowerOffNotice",
     Form::EventBody, "cp/channel pers/core"},
    {0x0403, MSG_EVENT_BYTES, "CP: the conventional machine (supply condition 2)", "PERS: PowerOffRequest",
     Form::EventBody, "cp/channel pers/core"},
    {0x0C02, MSG_EVENT_BYTES, "CP: the transmit time-out", "PERS: call_OnEvent0C02", Form::EventBody,
     "cp/channel pers/core"},
    {0x0C04, MSG_EVENT_BYTES, "CP: the conventional machine", "PERS: call_OnEvent0C04(0)", Form::EventBody,
     "cp/channel pers/core"},
    {0x0C05, MSG_EVENT_BYTES, "CP: the conventional machine", "PERS: call_OnEvent0C04(1)", Form::EventBody,
     "cp/channel pers/core"},
    {0x0C06, MSG_EVENT_BYTES, "CP: the request layer, the channel modes", "PERS: call_OnEvent0C06, pers_OnEvent0C06",
     Form::EventBody, "cp/channel pers/core"},
    {0x0C0C, MSG_WORD_BYTES, "CP: the conventional machine's band", "PERS: CpState0C0C", Form::Word,
     "cp/channel pers/core"},
    {0x0C0D, MSG_EVENT_BYTES, "CP: the request layer (abort done)", "PERS: call_OnEvent0C0D", Form::EventBody,
     "cp/channel pers/core"},
    {0x1003, MSG_EVENT_BYTES, "CP: the request layer's slot timers", "CP: cp_ConvOnActivityStartEvent", Form::EventBody,
     "cp/channel cp/core"},
    {0x1004, MSG_EVENT_BYTES, "CP: the request layer's slot timers", "CP: cp_ConvOnActivityEndEvent", Form::EventBody,
     "cp/channel cp/core"},
    {0x1005, MSG_EVENT_BYTES, "CP: the request layer, the adapter", "CP: cp_ConvOnTxEnded", Form::EventBody,
     "cp/channel cp/core"},
    {0x1006, MSG_EVENT_BYTES, "CP: the request layer", "CP: cp_ConvOnTailRequest", Form::EventBody, "cp/channel cp/core"},
    {0x1007, MSG_EVENT_BYTES, "CP: the request layer", "CP: cp_ConvOnTailStart", Form::EventBody, "cp/channel cp/core"},
    {0x105C, MSG_EVENT_BYTES, "CP: the conventional machine (first READY)", "CP: RfStatusStart", Form::EventBody,
     "cp/channel cp/core"},
    // The CP core's.
    {0x0C13, MSG_EVENT_BYTES, "CP: the radio owner", "PERS: call_OnEvent0C13", Form::EventBody, "cp/core pers/core"},
    {0x0C46, MSG_EVENT_BYTES, "CP: the RF notices", "PERS: pers_PostRadioState", Form::EventBody, "cp/core pers/core"},
    {0x0C47, MSG_EVENT_BYTES, "CP: the RF notices", "PERS: pers_PostRadioState", Form::EventBody, "cp/core pers/core"},
    {0x1C7C, PERS_IDENTITY_QUERY_BYTES, "CP: the boot identity check", "PERS: the hub's IdentityQuery",
     Form::Identity, "cp/core pers/core"},
    // The CP audio's.
    {0x0C33, MSG_EVENT_BYTES, "CP: the signal monitor", "PERS: call_OnEvent0C33", Form::EventBody, "cp/audio pers/core"},
    {0x0C34, MSG_EVENT_BYTES, "CP: the signal monitor", "PERS: call_OnEvent0C34", Form::EventBody, "cp/audio pers/core"},
    {0x102D, MSG_EVENT_BYTES, "timer: the audio clients' event timer", "CP: sig_SeqHoldExpired", Form::EventBody,
     "cp/audio cp/core"},
    {0x1CC8, CP_AUDIO_UNIT_ACK_BYTES, "CP: cp_AudioUnitAckSend", "CP: cp_AudioUnitAck", Form::AudioAck,
     "cp/audio cp/core"},
    {0x1CC9, CP_AUDIO_NODE_REGISTER_BYTES, "CP: cp_AudioNodeAnnounce", "CP: cp_AudioNodeRegister", Form::AudioNode,
     "cp/audio cp/core"},
    // The network scan's (it runs on the PERS task).
    {0x1805, MSG_EVENT_BYTES, "PERS: the network scan's visit close", "CP: cp_AbortChannelModes", Form::EventBody,
     "cp/netscan cp/core"},
    // The network context's events and words (its other messages carry
    // bodies not yet defined here: cp/network is not in kDefinedFolders).
    {0x0C10, MSG_EVENT_BYTES, "CP: the network context (channel running)", "PERS: call_OnEvent0C10", Form::EventBody,
     "cp/network pers/core"},
    {0x0C24, MSG_EVENT_BYTES, "CP: the in-band modem (send ended)", "PERS: taken, no service acts", Form::EventBody,
     "cp/network pers/core"},
    {0x0C26, MSG_EVENT_BYTES, "CP: the in-band modem (frame started)", "PERS: cp_OnEvent0C26", Form::EventBody,
     "cp/network pers/core"},
    {0x0C27, MSG_EVENT_BYTES, "CP: the in-band modem (frame ended)", "PERS: cp_OnEvent0C27", Form::EventBody,
     "cp/network pers/core"},
    {0x0C30, MSG_EVENT_BYTES, "CP: the channel signalling (parameters)", "PERS: call_OnEvent0C30", Form::EventBody,
     "cp/network pers/core"},
    {0x0C3D, MSG_EVENT_BYTES, "CP: the radio state (sequence on)", "PERS: pers_ReportCategory4On", Form::EventBody,
     "cp/network pers/core"},
    {0x0C3E, MSG_EVENT_BYTES, "CP: the radio state (sequence off)", "PERS: pers_ReportCategory4Off", Form::EventBody,
     "cp/network pers/core"},
    {0x0C3F, MSG_EVENT_BYTES, "CP: the radio state (sequence refused)", "PERS: pers_ReportCategory4Code4",
     Form::EventBody, "cp/network pers/core"},
    {0x1009, MSG_EVENT_BYTES, "timer: the in-band modem's hold", "CP: cp_OnModemHoldTimer", Form::EventBody,
     "cp/network cp/core"},
    {0x1013, CP_ACTIVITY_REPORT_BYTES, "CP: the activity monitor (hit)", "CP: cp_ScanEventMessage", Form::Activity,
     "cp/network cp/core"},
    {0x1014, CP_ACTIVITY_REPORT_BYTES, "CP: the activity monitor (miss)", "CP: cp_ScanEventMessage", Form::Activity,
     "cp/network cp/core"},
    {0x1015, sizeof(TaskMessage), "timer: the activity monitor's audio close", "CP: cp_OnAudioCloseTimer",
     Form::HeadAlone, "cp/network cp/core"},
    {0x1028, MSG_WORD_BYTES, "CP: the network context (re-tune, word 0)", "CP: cp_ScanEventMessage", Form::Word,
     "cp/network cp/core"},
    {0x1029, MSG_EVENT_BYTES, "CP: the network context (tuned, 1 refused busy)", "CP: cp_ScanEventMessage",
     Form::EventBody, "cp/network cp/core"},
    {0x105A, MSG_EVENT_BYTES, "CP: the activity monitor's miss-delay slot", "CP: cp_OnActivityMonitorMessage",
     Form::EventBody, "cp/network cp/core"},
    {0x1069, MSG_EVENT_BYTES, "any: pd_LinkClientRegister", "CP: pd_LinkClientMessage", Form::EventBody,
     "cp/network cp/core"},
    {0x106A, MSG_EVENT_BYTES, "any: pd_LinkClientUnregister", "CP: pd_LinkClientMessage", Form::EventBody,
     "cp/network cp/core"},
    {0x106B, MSG_EVENT_BYTES, "any: pd_LinkAcquire", "CP: pd_LinkClientMessage", Form::EventBody, "cp/network cp/core"},
    {0x106C, MSG_EVENT_BYTES, "any: pd_LinkFlush", "CP: pd_LinkClientMessage", Form::EventBody, "cp/network cp/core"},
    {0x106D, MSG_EVENT_BYTES, "any: pd_LinkCommand 0", "CP: pd_LinkClientMessage", Form::EventBody,
     "cp/network cp/core"},
    {0x1016, MSG_EVENT_BYTES, "timer: the transmit permission's wait", "CP: cp_OnTxPermissionTimeout", Form::EventBody,
     "cp/network cp/core"},
    {0x1815, MSG_EVENT_BYTES, "any: cp_ModemStopPost", "CP: cp_OnModemStop", Form::EventBody, "cp/network cp/core"},
    {0x1816, MSG_EVENT_BYTES, "any: cp_ModemNopPost; SISCM: the transparent mode", "CP: Bridge1816, cp_OnModemNop",
     Form::EventBody, "cp/network cp/core"},
    {0x181A, MSG_EVENT_BYTES, "any: cp_ModemInhibitPost(1)", "CP: cp_OnModemInhibitSet", Form::EventBody,
     "cp/network cp/core"},
    {0x181B, MSG_EVENT_BYTES, "any: cp_ModemInhibitPost(0)", "CP: cp_OnModemInhibitClear", Form::EventBody,
     "cp/network cp/core"},
    {0x181C, MSG_EVENT_BYTES, "any: cp_ModemHoldPost(1)", "CP: cp_OnModemHoldOn", Form::EventBody, "cp/network cp/core"},
    {0x181D, MSG_EVENT_BYTES, "any: cp_ModemHoldPost(0)", "CP: cp_OnModemHoldOff", Form::EventBody, "cp/network cp/core"},
    {0x2C50, MSG_EVENT_BYTES, "CP: the in-band service (idle)", "PERS: the I/O functions' On2C50", Form::EventBody,
     "cp/network pers/services"},
    {0x2C51, MSG_EVENT_BYTES, "CP: the in-band service (ready)", "PERS: the I/O functions' On2C51", Form::EventBody,
     "cp/network pers/services"},
    {0x0C31, CP_OVERRIDE_STATE_BYTES, "CP: the channel signalling (0x184b answered)", "PERS: call_OnEvent0C31",
     Form::OverrideState, "cp/network pers/core"},
    {0x0C32, CP_OVERRIDE_VALUES_BYTES, "CP: the channel signalling (0x184c answered)", "PERS: call_OnEvent0C32",
     Form::OverrideValues, "cp/network pers/core"},
    {0x1008, CP_OPS_RELEASE_BYTES, "any: cp_ConvMsg1008Send", "CP: cp_ConvRequestMessage", Form::OpsRelease,
     "cp/network cp/core"},
    {0x1819, CP_MODEM_FLAGS_BYTES, "any: cp_ModemFlagsPost, SISCM: the data options", "CP: cp_OnModemFlags",
     Form::ModemFlags, "cp/network cp/core"},
    {0x283E, CP_SERVICE_SEND_BYTES, "any: the service records' send operations", "PERS: call_OnMsg283E",
     Form::ServiceSend, "cp/network pers/core"},
    {0x1C48, PERS_SERVICE_RESULT_BYTES,
     "CP: cp_InbandStatusReport; PERS: the hub's channel reply, pers_PostUnitReply1C48; SISCM: scp_SendRequestResult",
     "API: the status and text sends; UIMMI: the compose screen, mmi_OnNotify1C48", Form::PersResultForm,
     "cp/network device_api/resources"},
    // The in-band modem's buffer and device travel as an attach handle.
    {0x1817, CP_MODEM_ATTACH_BYTES, "any: cp_ModemAttachPost", "CP: cp_OnModemAttach, pd_BridgeSetDevice",
     Form::ModemAttach, "cp/network cp/core"},
    {0x0C25, CP_MODEM_FRAME_BYTES, "CP: the in-band modem's frame delivery", "PERS: cp_InbandFrameReceived",
     Form::ModemFrame, "cp/network pers/core"},
    // The data service registry's: datagrams and handlers travel as handles.
    {0x1065, PD_SEND_BYTES, "any: pd_ServiceSend", "CP: pd_TxSendRequest", Form::DataService, "cp/network cp/core"},
    {0x1066, PD_RELEASE_BYTES, "any: pd_DatagramRelease", "CP: pd_DatagramReleaseMessage", Form::DataService,
     "cp/network cp/core"},
    {0x1067, PD_DELIVERY_BYTES, "CP: pd_ServiceDeliver", "CP: pd_ServiceDeliveryMessage", Form::DataService,
     "cp/network cp/core"},
    {0x1068, PD_CONFIRM_BYTES, "CP: pd_ServiceConfirm", "CP: pd_ServiceConfirmMessage", Form::DataService,
     "cp/network cp/core"},
    {0x0C54, PD_DELIVERY_BYTES, "CP: pd_ServiceDeliver", "PERS: pd_ServiceDeliveryMessage", Form::DataService,
     "cp/network pers/mode2"},
    {0x0C55, PD_CONFIRM_BYTES, "CP: pd_ServiceConfirm", "PERS: pd_ServiceConfirmMessage", Form::DataService,
     "cp/network pers/mode2"},
    // The radio hardware's events and reports.
    {0x0C38, MSG_EVENT_BYTES, "CP: the sequential tone encoder (group sent)", "PERS: call_OnEvent0C38",
     Form::EventBody, "radio_hw pers/core"},
    {0x0C40, TONE_TEST_REPORT_BYTES, "CP: sig_ToneTestSendPersReport", "PERS: call_OnEvent0C40", Form::ToneTest,
     "radio_hw pers/core"},
    {0x1010, MSG_EVENT_BYTES, "CP: the sequential tone decoder (inter-digit), its timer", "CP: the decoder's events",
     Form::EventBody, "radio_hw cp/core"},
    {0x1011, MSG_EVENT_BYTES, "timer: the sequential tone decoder's end", "CP: the decoder's events", Form::EventBody,
     "radio_hw cp/core"},
    {0x1052, MSG_EVENT_BYTES, "timer: the tone test's decoder", "CP: the tone test", Form::EventBody,
     "radio_hw cp/core"},
    {0x1053, MSG_EVENT_BYTES, "timer: the tone test's encoder", "CP: the tone test", Form::EventBody,
     "radio_hw cp/core"},
    {0x2C3C, MSG_EVENT_BYTES, "any: the audio outputs (headset path)", "PERS: the I/O functions' On2C3C",
     Form::EventBody, "radio_hw pers/services"},
    {0x2C3D, MSG_EVENT_BYTES, "any: the audio outputs (speaker path)", "PERS: the I/O functions' On2C3D",
     Form::EventBody, "radio_hw pers/services"},
    // The scan machines' timers, posted to the CP task itself.
    {0x1017, sizeof(TaskMessage), "timer: the hang timers", "CP: cp_ScanEventMessage", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x1018, sizeof(TaskMessage), "timer: the priority sample timer", "CP: cp_ScanEventMessage", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x1019, sizeof(TaskMessage), "timer: the sample window timer", "CP: cp_OnActivityReportRequest",
     Form::HeadAlone, "cp/scan cp/core"},
    {0x101A, sizeof(TaskMessage), "timer: the vote sample dwell", "CP: cp_VoteSampleTimerMessage", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x101B, sizeof(TaskMessage), "timer: the vote hold dwell", "CP: cp_VoteDwellExpired", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x101C, sizeof(TaskMessage), "timer: the voted channel timer", "CP: cp_VoteChannelTimerMessage",
     Form::HeadAlone, "cp/scan cp/core"},
    {0x101D, sizeof(TaskMessage), "timer: the vote sample step", "CP: cp_VoteSampleTimerMessage", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x101E, sizeof(TaskMessage), "timer: the vote window", "CP: cp_VoteScanTimerMessage", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x101F, sizeof(TaskMessage), "timer: the vote list decay", "CP: cp_VoteListTimerMessage", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x1020, sizeof(TaskMessage), "timer: the vote list ignore end", "CP: cp_VoteListTimerMessage",
     Form::HeadAlone, "cp/scan cp/core"},
    {0x1021, sizeof(TaskMessage), "CP: the scan lines' period", "CP: cp_ScanLinePeriodRestart", Form::HeadAlone,
     "cp/scan cp/core"},
    {0x1000, MSG_EVENT_BYTES, "CP: the conventional machine (RF operation done)", "CP: cp_OnConvStepMessage",
     Form::EventBody, "cp/channel cp/core"},
    {0x100A, MSG_EVENT_BYTES, "timer: the in-band modem's guard", "CP: cp_ModemTxAbort", Form::EventBody,
     "cp/network cp/core"},
    // The received analog signalling: the burst and tone decoders, the event report.
    {0x0C37, RX_REPORT_BYTES, "CP: the signalling burst, the sequential tones, cp_SeqToneEventReport",
     "PERS: call_OnEvent0C37, cctm_StoreTestCallInfo", Form::RxReport, "radio_hw pers/core"},
    // The drivers' and the core's.
    {0x2401, MSG_EVENT_BYTES, "timer: the accessory link's poll", "PERS: io_LinkMessage2401", Form::EventBody,
     "drivers pers/core"},
    {0x2402, MSG_EVENT_BYTES, "timer: the accessory link's command", "PERS: io_LinkMessage2402", Form::EventBody,
     "drivers pers/core"},
    {0x2842, PATH_POWER_EVENT_BYTES, "PERS: path_PostPowerEventOnce", "PERS: pers_PowerDown", Form::Addressed,
     "core pers/core"},
    // The location services'.
    {0x142C, MSG_EVENT_BYTES, "PERS: the request sequencer (next)", "PERS: loc_RequestSeqNext", Form::EventBody,
     "location/requests pers/core"},
    {0x142D, MSG_EVENT_BYTES, "PERS: the request sequencer (failed)", "PERS: loc_RequestSeqFail", Form::EventBody,
     "location/requests pers/core"},
    {0x2C4E, MSG_WORD_BYTES, "PERS: the location report (sent, trigger bits)", "SISCM: Row2C4E", Form::Word,
     "location/report serial_cmd"},
    {0x1430, LOC_UNIT_LIST_BYTES, "PERS: the tracked units' list", "PERS: pers_LocationRequestRelay1430",
     Form::UnitList, "location/units pers/core"},
    {0x1CBD, LOC_NO_KEY_BYTES, "PERS: the received positions (no data key)", "UIMMI_ENGINE: mmi_OnCommandResult",
     Form::LocationFields, "location/units mmi/engine"},
    {0x1CFA, LOC_VIEW_STATE_BYTES, "PERS: loc_ReceivedViewState",
     "UIMMI: the heads' On1CFA, mmi_LocationSessionEvent; PERS: loc_ReceivedViewMessage", Form::LocationFields,
     "location/units mmi/heads"},
    {0x1CFB, LOC_UNIT_POSITION_BYTES, "PERS: the received positions (unit position)",
     "PERS: loc_ReceivedGuardMessage; UIMMI: mmi_UnitPositionMessage", Form::LocationFields,
     "location/units pers/core"},
    {0x2822, LOC_CALL_COMMAND_BYTES, "PERS: loc_ReceivedViewMessage (the call command)", "PERS: Service2822",
     Form::LocationFields, "location/units pers/core"},
    {0x2C4C, LOC_UNITS_NOTICE_BYTES, "PERS: the tracked units (watch list changed)", "PERS: ui_ListSlotsOnEvent",
     Form::LocationFields, "location/units pers/core"},
    {0x2C4D, LOC_UNITS_NOTICE_BYTES, "PERS: the tracked units (table changed)", "PERS: ui_ListSlotsOnEvent",
     Form::LocationFields, "location/units pers/core"},
    {0x1C5E, SUP_SWITCH_BYTES, "PERS: the location areas' actions 11, 12; UIMMI: mmi_SupervisionSend",
     "PERS: sup_Message1C5E", Form::LocationFields, "location/areas pers/core"},
    {0x1D65, LOC_PROFILE_STEP_BYTES, "PERS: the location areas' actions 21-23", "UIMMI_ENGINE: mmi_OnRepeatRequest",
     Form::LocationFields, "location/areas mmi/engine"},
    // The screens'.
    {0x1D02, PERS_CLOCK_REQUEST_BYTES, "UIMMI: ui_ClockRequestSend", "PERS: pers_OnRequest1D02", Form::ClockRequest,
     "ui/position pers/core"},
    {0x1D04, PERS_CLOCK_SET_BYTES, "UIMMI: ui_ClockSetSend", "PERS: pers_OnRequest1D04", Form::ClockRequest,
     "ui/position pers/core"},
    {0x1D06, PERS_SELECTION_REQUEST_BYTES, "UIMMI: ui_ClockSyncIfEnabled", "PERS: pers_OnRequest1D06",
     Form::ClockRequest, "ui/position pers/core"},
    {0x804F, MSG_EVENT_BYTES, "UIMMI: the clock store (changed)", "UIMMI_ENGINE: the engine's event ranges",
     Form::EventBody, "ui/position mmi/engine"},
    {0x8005, MSG_EVENT_BYTES, "UIMMI: the screens' inactivity timer", "UIMMI_ENGINE: the engine's event ranges",
     Form::EventBody, "ui/framework mmi/engine"},
    // The P25 link's and its packet data's.
    {0x0C4D, MSG_EVENT_BYTES, "CP: the data bridge (opened)", "PERS: the mode 2 selection flag", Form::EventBody,
     "p25/packet_data pers/mode2"},
    {0x0C4E, MSG_EVENT_BYTES, "CP: the data bridge (closed)", "PERS: the mode 2 selection flag", Form::EventBody,
     "p25/packet_data pers/mode2"},
    {0x0C4F, MSG_EVENT_BYTES, "CP: the link control, the transmit queue (started)", "PERS: the mode 2 subscribers",
     Form::EventBody, "p25/link pers/mode2"},
    {0x0C50, MSG_EVENT_BYTES, "CP: the link control, the transmit queue (ended)", "PERS: the mode 2 subscribers",
     Form::EventBody, "p25/link pers/mode2"},
    {0x0C51, MSG_EVENT_BYTES, "CP: the transmit queue (external started)", "PERS: the mode 2 subscribers",
     Form::EventBody, "p25/link pers/mode2"},
    {0x0C52, MSG_EVENT_BYTES, "CP: the transmit queue (external ended)", "PERS: the mode 2 subscribers",
     Form::EventBody, "p25/link pers/mode2"},
    {0x0C56, LOC_SAP29_NOTICE_BYTES, "CP: the packet receiver (no key)", "PERS: loc_Sap29Send", Form::Sap29Notice,
     "p25/packet_data pers/mode2"},
    {0x1062, MSG_EVENT_BYTES, "CP: the packet receiver (slot complete)", "CP: pd_RxPacketComplete", Form::EventBody,
     "p25/packet_data cp/core"},
    {0x1063, MSG_EVENT_BYTES, "CP: the packet transmitter (record ready)", "CP: pd_TxRecordReady", Form::EventBody,
     "p25/packet_data cp/core"},
    {0x1064, MSG_EVENT_BYTES, "timer: the packet transmitter's ARQ", "CP: pd_ArqTxTimeout", Form::EventBody,
     "p25/packet_data cp/core"},
    // The PERS task's folders (pers, pers/core, pers/services, pers/status,
    // pers/trunked, pers/mode2): what they send, and the events other tasks
    // raise that the scan had put on them.
    {0x0C00, MSG_EVENT_BYTES, "CP: the transmit time-out (pre-alert)", "PERS: call_OnEvent0C00", Form::EventBody,
     "cp/channel pers/core"},
    {0x0C45, MSG_EVENT_BYTES, "CP: the signalling services (abort)", "PERS: call_OnEvent0C45", Form::EventBody,
     "cp/network pers/core"},
    {0x1400, MSG_EVENT_BYTES, "PERS: the exclusive level (level 0)", "PERS: call_OnRequest1400", Form::EventBody,
     "calls/emergency pers/core"},
    {0x1422, sizeof(TaskMessage), "PERS: the poll reply (due)", "PERS: pers_LocationPollReply", Form::HeadAlone,
     "pers/services pers/core"},
    {0x1424, MSG_EVENT_BYTES, "PERS: the sentence query (delay done), its timer", "PERS: pers_SentenceQueryDelayDone",
     Form::EventBody, "pers/services pers/core"},
    {0x1425, MSG_EVENT_BYTES, "timer: the sentence query's time-out", "PERS: pers_SentenceQueryTimeout",
     Form::EventBody, "pers/services pers/core"},
    {0x1426, MSG_EVENT_BYTES, "PERS: the sentence query (reply in)", "PERS: pers_SentenceQueryReplyIn",
     Form::EventBody, "pers/services pers/core"},
    {0x1427, sizeof(TaskMessage), "timer: the report cycle's", "PERS: pers_ReportCycleTick", Form::HeadAlone,
     "pers/services pers/core"},
    {0x142E, MSG_EVENT_BYTES, "timer: the stack watch's", "PERS: sys_StackWatchStep", Form::EventBody,
     "pers/core pers/core"},
    {0x1834, MSG_EVENT_BYTES, "PERS: the test mode's entry", "CP: cctm_TestModeEnter", Form::EventBody,
     "pers/core cp/core"},
    {0x183D, sizeof(TaskMessage), "PERS: pers_Category12Off (pers_SendCpId)", "CP: iotxrx_HandleCpMsg183d",
     Form::HeadAlone, "pers/status cp/core"},
    {0x183E, sizeof(TaskMessage), "PERS: pers_Category12On (pers_SendCpId)", "CP: iotxrx_HandleCpMsg183e",
     Form::HeadAlone, "pers/status cp/core"},
    {0x183F, sizeof(TaskMessage), "PERS: pers_Category12Off (pers_SendCpId)", "CP: iotxrx_HandleCpMsg183f",
     Form::HeadAlone, "pers/status cp/core"},
    {0x1840, sizeof(TaskMessage), "PERS: pers_Category12On (pers_SendCpId)", "CP: iotxrx_HandleCpMsg1840",
     Form::HeadAlone, "pers/status cp/core"},
    {0x1854, MSG_EVENT_BYTES, "PERS: the programmable actions (code 37)", "CP: cp_OutputStageUpdate",
     Form::EventBody, "pers/services cp/core"},
    {0x1860, MSG_EVENT_BYTES, "PERS: pers_SetEmergencyFlag", "CP: trk_MessageCountingSet", Form::EventBody,
     "pers/trunked cp/core"},
    {0x1867, MSG_WORD_BYTES, "PERS: the mode 2 relay of 0x2816", "CP: the shared state's TxNacCopy", Form::Word,
     "pers/mode2 cp/core"},
    {0x1868, MSG_WORD_BYTES, "PERS: the mode 2 relay of 0x2817", "CP: the shared state's RxNac", Form::Word,
     "pers/mode2 cp/core"},
    {0x1869, MSG_WORD_BYTES, "PERS: the mode 2 relay of 0x2818", "CP: trk_SetUnitId", Form::Word,
     "pers/mode2 cp/core"},
    {0x186A, MSG_WORD_BYTES, "PERS: the mode 2 relay of 0x2819", "CP: the shared state's ForcedMode", Form::Word,
     "pers/mode2 cp/core"},
    {0x186D, sizeof(TaskMessage), "PERS: pers_SendToCp (0x1CDA sub-code 2)", "CP: trk_RegistrationOffSet(0)",
     Form::HeadAlone, "pers/mode2 cp/core"},
    {0x186E, sizeof(TaskMessage), "PERS: pers_SendToCp (0x1CDA sub-code 3)", "CP: trk_RegistrationOffSet(1)",
     Form::HeadAlone, "pers/mode2 cp/core"},
    {0x186F, sizeof(TaskMessage), "PERS: pers_SendToCp (0x1CDA sub-code 1)", "CP: trk_HuntOperationSuspend(1)",
     Form::HeadAlone, "pers/mode2 cp/core"},
    {0x1870, MSG_EVENT_BYTES, "PERS: the mode 2 sub-codes 4 and 5 of 0x1CDA", "CP: Hunt1870", Form::EventBody,
     "pers/mode2 cp/core"},
    {0x1876, MSG_EVENT_BYTES, "PERS: the mode 2 0x1CF4 (first byte set)", "CP: trk_HandleCpMsg1876", Form::EventBody,
     "pers/mode2 cp/core"},
    {0x1877, MSG_EVENT_BYTES, "PERS: the mode 2 0x1CF4 (first byte clear)", "CP: trk_HandleCpMsg1877",
     Form::EventBody, "pers/mode2 cp/core"},
    {0x2001, MSG_EVENT_BYTES, "PERS: the supervision's state timer A", "PERS: sup_Event2001", Form::EventBody,
     "pers/trunked pers/core"},
    {0x2002, MSG_EVENT_BYTES, "timer: the supervision's tilt hold", "PERS: sup_Event2002", Form::EventBody,
     "pers/trunked pers/core"},
    {0x2004, MSG_EVENT_BYTES, "PERS: the inactivity power-off timer", "PERS: AutoOffEvent", Form::EventBody,
     "pers/core pers/core"},
    {0x2005, MSG_EVENT_BYTES, "timer: the hub's activity notice", "PERS: pers_HubRepeatTick", Form::EventBody,
     "pers/core pers/core"},
    {0x2408, MSG_EVENT_BYTES, "PERS: the sentence query (stop)", "PERS: gps_StopSentenceQuery", Form::EventBody,
     "pers/services pers/core"},
    {0x2843, sizeof(TaskMessage), "PERS: the mode 2 start (deferred)", "PERS: pers_Mode2InitOnce", Form::HeadAlone,
     "pers/mode2 pers/mode2"},
    {0x2C2E, MSG_EVENT_BYTES, "PERS: the services start; SISCM: the port active", "SISCM: RowReady",
     Form::EventBody, "pers/core serial_cmd"},
    {0x2C31, MSG_WORD_BYTES, "PERS: pers_PostSessionRegister", "PERS: pers_AccessorySessionMessage", Form::Word,
     "pers/services pers/core"},
    {0x2C3A, MSG_EVENT_BYTES, "PERS: the position feeds (request busy)", "SISCM: Row2C3A", Form::EventBody,
     "pers/services serial_cmd"},
    {0x2C3E, MSG_EVENT_BYTES, "PERS: pers_ActionServiceNotice (on)", "PERS: pers_IoFunctionSet(1, value)",
     Form::EventBody, "pers/services pers/core"},
    {0x2C3F, MSG_EVENT_BYTES, "PERS: pers_ActionServiceNotice (off)", "PERS: pers_IoFunctionSet(0, value)",
     Form::EventBody, "pers/services pers/core"},
    {0x2C40, MSG_EVENT_BYTES, "PERS: the programmable actions (output notice)", "PERS: pers_IoFunctionReport",
     Form::EventBody, "pers/services pers/core"},
    {0x2C55, MSG_EVENT_BYTES, "PERS: the poll cancel; the call services' data arrived", "SISCM: RowDataArrived",
     Form::EventBody, "pers/services serial_cmd"},
    {0x2C5D, MSG_EVENT_BYTES, "PERS: the supervision's state timer B", "PERS: sup_Message2C5D", Form::EventBody,
     "pers/trunked pers/core"},
    {0x2C5E, MSG_EVENT_BYTES, "PERS: the motion answer", "PERS: sup_Message2C5E", Form::EventBody,
     "pers/core pers/core"},
    // The motion detector's configuration and its report.
    {0x2844, SUP_TILT_ANGLES_BYTES, "PERS: the supervision's tilt angles", "PERS: MotionConfigure", Form::PersFields,
     "pers/trunked pers/core"},
    {0x9002, IO_MOTION_CONFIGURE_SIZE, "PERS: MotionConfigure", "IO_HI: io_MotionConfigure", Form::MotionConfigure,
     "pers/core drivers"},
    {0x0C57, IO_MOTION_REPORT_BYTES, "IO_LO_HP: the motion detector's report (the id PERS names)",
     "PERS: MotionAnswer", Form::Word, "pers/core pers/core"},
    // The supervision's, the emergency toggle's, the serial functions' and
    // the activity rows' (pers/trunked).
    {0x1C5F, SUP_PROGRESS_BYTES, "PERS: the supervision's progress", "UIMMI: mmi_SupervisionProgressNotify",
     Form::PersFields, "pers/trunked mmi/engine"},
    {0x1C62, SUP_STATE_BYTES, "PERS: the supervision's state", "UIMMI: mmi_SupervisionStateNotify, the home screen",
     Form::PersFields, "pers/trunked mmi/engine"},
    {0x1C8A, PERS_TOGGLE_REPLY_BYTES, "PERS: pers_EmergencyToggle", "UIMMI: mmi_SlotByte2Notify", Form::PersFields,
     "pers/trunked mmi/engine"},
    {0x2808, PERS_PHONE_RECORD_BYTES, "PERS: the serial functions (phone record)", "PERS: trk_KeyListDefaultMessage",
     Form::PersFields, "pers/trunked pers/mode2"},
    {0x2C49, PERS_CALL_PARTY_SIZE, "PERS: pers_ReportCallParty, the received classifier", "SISCM: scp_CallReport",
     Form::PersFields, "pers/trunked serial_cmd"},
    // The PERS core's (pers/core), and the transmit-level report the scan had
    // put on it.
    {0x0C07, CP_TX_LEVEL_REPORT_BYTES, "CP: cp_ConvTxLevelReport", "PERS: call_OnEvent0C07", Form::PersFields,
     "cp/channel pers/core"},
    {0x1437, MSG_OFF_VALUE_BYTES, "PERS: the timed switch (off request's value)", "PERS: call_OnRequest1437",
     Form::PersFields, "pers/core pers/core"},
    {0x1830, PERS_CP_CONTROL_BYTES, "PERS: the indexed operations (CP control)", "CP: pers_SetStatusSlotFlagA",
     Form::PersFields, "pers/core cp/core"},
    {0x1831, PERS_CP_CONTROL_BYTES, "PERS: the indexed operations (CP control)", "CP: pers_SetStatusSlotFlagB",
     Form::PersFields, "pers/core cp/core"},
    {0x1C65, PERS_RADIO_STATE_BYTES, "PERS: the radio state notices", "UIMMI: mmi_OnUserNotice, the heads' On1C65",
     Form::PersFields, "pers/core mmi/engine"},
    {0x1C68, PERS_POWER_OFF_WARNING_BYTES, "PERS: the inactivity power-off warning", "UIMMI: the engine's A1C68",
     Form::PersFields, "pers/core mmi/engine"},
    {0x1C71, ALERT_REQUEST_SIZE, "PERS: pers_AlertCommandPost; UIMMI, SISCM: their requests", "PERS: alert_Command",
     Form::PersFields, "pers/core pers/core"},
    {0x280F, PERS_FORWARD_ACTION_BYTES, "PERS: the indexed operations (forwarded)", "PERS: pers_ActionMessage280F",
     Form::PersFields, "pers/core pers/core"},
    {0x2810, MSG_SELECTOR_VALUE_BYTES, "PERS: the selector (position value)", "PERS: call_OnMsg2810", Form::PersFields,
     "pers/core pers/core"},
    {0x2828, PERS_CHANNEL_RECORD_BYTES, "PERS: the hub's channel query", "PERS: call_OnMsg2828 / the sequencer",
     Form::PersFields, "pers/core pers/core"},
    {0x2841, MSG_INHIBIT_NOTICE_BYTES, "PERS: the services start (inhibit state)", "PERS: call_OnMsg2841",
     Form::PersFields, "pers/core pers/core"},
    {0x2C2D, MSG_WORD_BYTES, "PERS: pers_ReportMode", "PERS: the services start", Form::Word, "pers/core pers/core"},
    {0x2C2F, PERS_SELECTION_REPORT_BYTES, "PERS: the start-up's selection report", "PERS: SelectionReport",
     Form::PersFields, "pers/core pers/core"},
    {0x2C30, PERS_MODE_REPORT_BYTES, "PERS: the start-up's mode report", "PERS: ModeReport", Form::PersFields,
     "pers/core pers/core"},
    // The PERS services' (pers/services).
    {0x1420, DATA_JOB_SLOT_WORD_BYTES, "PERS: a data job's progress call-backs", "PERS: pers_DataJobProgress",
     Form::PersFields, "pers/services pers/core"},
    {0x1421, DATA_JOB_OVERFLOW_BYTES, "PERS: pers_QueueDataJob (no free slot)", "PERS: pers_DataJobFailQueued",
     Form::PersFields, "pers/services pers/core"},
    {0x1423, PERS_SENTENCE_REQUEST_BYTES, "PERS: the poll receiver (sentence reply)", "PERS: pers_SentenceQueryRequest",
     Form::PersFields, "pers/services pers/core"},
    {0x2405, DATA_JOB_SLOT_WORD_BYTES, "PERS: pers_QueueDataJob (fix request)", "PERS: gps_ServeFixRequest",
     Form::PersFields, "pers/services pers/core"},
    {0x2406, PERS_FIX_REQUEST_BYTES, "PERS: the position feeds (fix now)", "PERS: gps_NotifyFixListener",
     Form::PersFields, "pers/services pers/core"},
    {0x2407, PERS_SENTENCE_START_BYTES, "PERS: the sentence query (start)", "PERS: gps_StartSentenceQuery",
     Form::PersFields, "pers/services pers/core"},
    {0x1C79, PERS_ACTION_RESULT_BYTES, "PERS: the programmable actions (run result)", "UIMMI: the engine's A1C79",
     Form::PersFields, "pers/services mmi/engine"},
    {0x1CCA, PERS_SUB37_BYTES, "PERS: the programmable actions (code 37), the I/O functions' LED pair",
     "UIMMI: the output route; PERS: zone_Message1CCA", Form::PersFields, "pers/services mmi/engine"},
    {0x1D51, PERS_HANDED_ON_BYTES, "PERS: pers_ActionExecuteOrPost (code 48 handed on)", "UIMMI: mmi_LocationResult",
     Form::PersFields, "pers/services mmi/engine"},
    {0x1D53, PERS_KEY_RESULT_BYTES, "PERS: the key action's result", "UIMMI: mmi_LocationCancelResult",
     Form::PersFields, "pers/services mmi/engine"},
    {0x283F, PERS_SUB23_ON_BYTES, "PERS: the service switch 23 (on)", "PERS: call_OnMsg283F", Form::PersFields,
     "pers/services pers/core"},
    {0x2840, PERS_SUB23_OFF_BYTES, "PERS: the service switch 23 (off)", "PERS: call_OnMsg2840", Form::PersFields,
     "pers/services pers/core"},
    {0x1C66, PERS_POWER_DOWN_REQUEST_BYTES, "PERS: pers_PostPowerDownRequest; UIMMI: the engine's request",
     "PERS: PowerDownKind", Form::PersFields, "pers/services pers/core"},
    {0x1C9A, PERS_IO_LACKING_LINE_BYTES, "PERS: the I/O functions (a line the board lacks)", "UIMMI: mmi_DioRequest",
     Form::PersFields, "pers/services mmi/engine"},
    {0x1C9B, PERS_IO_FUNCTION_REPORT_BYTES, "PERS: the I/O functions' report", "UIMMI: mmi_OutputDisplay",
     Form::PersFields, "pers/services mmi/engine"},
    {0x1C9D, PERS_IO_LACKING_VALUE_BYTES, "PERS: the I/O functions (the lacking line's value)",
     "UIMMI: the engine's A1C9D, the heads' On1C9D", Form::PersFields, "pers/services mmi/engine"},
    {0x1CA8, PERS_LIST_MEMBER_BYTES, "PERS: pers_ChannelListMember", "UIMMI: the engine's A1CA8, the heads' On1CA8",
     Form::PersFields, "pers/services mmi/engine"},
    {0x1CAB, PERS_LIST_DETAILS_BYTES, "PERS: pers_ChannelDetails", "UIMMI: the engine's A1CAB, the heads' On1CAB",
     Form::PersFields, "pers/services mmi/engine"},
    {0x1CB0, PERS_ENTRY_ECHO_BYTES, "PERS: pers_ChannelInfo1D", "UIMMI: the lists' 0x1CB0", Form::PersFields,
     "pers/services mmi/engine"},
    {0x1C74, PERS_FEED_OFF_BYTES, "PERS: pers_PositionFeedSendOff", "UIMMI: the home screen, the dialogs",
     Form::PersFields, "pers/services mmi/engine"},
    {0x2820, PERS_FIX_REQUEST_BYTES, "PERS: the location relay (position request)", "PERS: pers_PositionFeedControl",
     Form::PersFields, "pers/services pers/core"},
    {0x2C38, PERS_POSITION_REPORT_BYTES, "PERS: the position feeds (report)", "SISCM: RowShortData", Form::PersFields,
     "pers/services serial_cmd"},
    // The position text in the text-delivery layout the serial command port
    // reads (0x2C41's): the least, an empty text.
    {MSG_ID_POSITION_TEXT, POSITION_TEXT_BYTES, "PERS: the position feeds (NMEA text)", "SISCM: RowTextDelivery",
     Form::PersFields, "pers/services serial_cmd"},
    {0x2C41, PERS_NMEA_FORWARD_MIN, "PERS: pers_NmeaSentenceForward", "PERS: loc_UnitTextNotice; SISCM: RowTextDelivery",
     Form::PersFields, "pers/services pers/core"},
    // The PERS folder's own (pers).
    {0x1436, PERS_RELAY_STATE_SIZE, "PERS: pers_RelayReport", "PERS: call_OnRequest1436", Form::PersFields,
     "pers pers/core"},
    {0x2814, sizeof(TaskMessage), "PERS: the call services' power-up selection (head only; the system messages' "
     "copy adds an address)", "PERS: call_OnMsg2814", Form::HeadAlone, "pers pers/core"},
    {0x1C47, PERS_LIST_REPLY_BYTES, "PERS: pers_PostListReply1C47", "UIMMI: the engine's A1C47, list 162's filter",
     Form::PersFields, "pers mmi/engine"},
    {0x1C4B, PERS_WORD_1C4B_BYTES, "PERS: pers_PostWord1C4B", "UIMMI: the engine's A1C4B", Form::PersFields,
     "pers mmi/engine"},
    {0x1C6B, PERS_STATE_1C6B_BYTES, "PERS: pers_PostState1C6B, pers_PostState1C6BFrom", "UIMMI: mmi_PersModeReport",
     Form::PersFields, "pers mmi/engine"},
    {0x1C7B, PERS_REPLY_1C7B_BYTES, "PERS: pers_PostReply1C7B", "UIMMI: the engine's A1C7B", Form::PersFields,
     "pers mmi/engine"},
    {0x1C80, PERS_CALL_RESULT_BYTES, "PERS: pers_PostTrunkReply1C80, pers_SendCallResult",
     "UIMMI: mmi_OnNotify1C80, the heads' On1C80", Form::PersFields, "pers mmi/engine"},
    {0x1C83, PERS_CHANNEL_INFO_BYTES, "PERS: pers_PostChannelInfo1C83", "UIMMI: mmi_NoticeHold1C83, the heads' On1C83",
     Form::PersFields, "pers mmi/engine"},
    {0x1C84, PERS_CHANNEL_STATUS_BYTES, "PERS: pers_PostChannelStatus",
     "API: api_NetworkOnChannelStatus, api_TextOnChannelStatus; UIMMI: mmi_OnChannelStatus, the heads' On1C84",
     Form::PersFields, "pers device_api/resources"},
    {0x1CC0, PERS_GROUP_REPLY_BYTES, "PERS: pers_PostGroupReply1CC0", "UIMMI: taken, no action", Form::PersFields,
     "pers mmi/engine"},
    // The mode 2 notices (pers/mode2).
    {0x1CCE, PERS_SERVICE_MASK_BYTES, "PERS: pers_Mode2InitOnce", "UIMMI: the heads' On1CCE", Form::PersFields,
     "pers/mode2 mmi/heads"},
    {0x1CF5, PERS_TEXT_NOTICE_BYTES, "PERS: the mode 2 text notice", "UIMMI: mmi_AlertSettingNotify", Form::PersFields,
     "pers/mode2 mmi/engine"},
    // The status services' (pers/status).
    {0x1C6F, PERS_BATTERY_REPORT_BYTES, "PERS: the battery report", "UIMMI: the engine's battery record",
     Form::PersFields, "pers/status mmi/engine"},
    {0x1D03, PERS_CLOCK_REPORT_BYTES, "PERS: pers_PostClockReport", "UIMMI: mmi_OnClockUpdate; API: the time resource",
     Form::PersFields, "pers/status mmi/engine"},
    {0x1D05, PERS_CLOCK_SET_RESULT_BYTES, "PERS: pers_OnRequest1D04's result", "UIMMI: the clock screen",
     Form::PersFields, "pers/status mmi/engine"},
    {0x1D07, PERS_SELECTION_NOTICE_BYTES, "PERS: pers_OnRequest1D06", "UIMMI: the heads' On1D07", Form::PersFields,
     "pers/status mmi/engine"},
    {0x1D19, PERS_SWITCH_A_REPORT_BYTES, "PERS: switch A's report", "UIMMI: mmi_OnMessagePopup", Form::PersFields,
     "pers/status mmi/engine"},
    {0x1D47, PERS_CLOCK_SELECTION_REPORT_BYTES, "PERS: pers_PostSelectionReport", "UIMMI: the heads' On1D47, the lists",
     Form::PersFields, "pers/status mmi/engine"},
    {0x2C09, PERS_SESSION_FLAG_BYTES, "PERS: the session flag", "SISCM: RowSelectionIndication", Form::PersFields,
     "pers/status serial_cmd"},
    // The call services' (calls): events and heads first.
    {MSG_ID_TX_INTERVAL, MSG_EVENT_BYTES, "CP: the transmit time-out's interval", "PERS: call_OnEvent0C01",
     Form::EventBody, "cp/channel pers/core"},
    {MSG_ID_TX_OVERRIDE, MSG_EVENT_BYTES, "PERS: the transmit level limit", "PERS: call_OnEvent0C0F",
     Form::EventBody, "calls pers/core"},
    {MSG_ID_DIGIT_START, MSG_EVENT_BYTES, "timer: the digit sequencer's start", "CP: call_HandleCpMsg1054",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_DIGIT_TONE, MSG_EVENT_BYTES, "timer: the digit sequencer's tone", "CP: call_HandleCpMsg1055",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_DIGIT_GAP, MSG_EVENT_BYTES, "timer: the digit sequencer's gap", "CP: call_HandleCpMsg1056",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_DIGIT_IDLE, MSG_EVENT_BYTES, "timer: the digit sequencer's idle", "CP: call_HandleCpMsg1057",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_STATUS_TRANSFER_GRANTED, sizeof(TaskMessage), "PERS: the status transfer's session (granted)",
     "PERS: call_OnRequest1407", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_STATUS_TRANSFER_ENDED, sizeof(TaskMessage), "PERS: the status transfer's session (ended)",
     "PERS: call_OnRequest1408", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_STATUS_TRANSFER_SUPERSEDED, sizeof(TaskMessage), "PERS: the status transfer's session (superseded)",
     "PERS: call_OnRequest1409", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_STATUS_TRANSFER_CLOSED, sizeof(TaskMessage), "PERS: the status transfer's session (closed)",
     "PERS: call_OnRequest140A", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_DATA_TRANSFER_GRANTED, sizeof(TaskMessage), "PERS: the data path's session (granted)",
     "PERS: call_OnRequest140B", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_DATA_TRANSFER_ENDED, sizeof(TaskMessage), "PERS: the data path's session (ended)",
     "PERS: call_OnRequest140C", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_DATA_TRANSFER_SUPERSEDED, sizeof(TaskMessage), "PERS: the data path's session (superseded)",
     "PERS: call_OnRequest140D", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_DATA_TRANSFER_CLOSED, sizeof(TaskMessage), "PERS: the data path's session (closed)",
     "PERS: call_OnRequest140E", Form::HeadAlone, "calls pers/core"},
    {MSG_ID_SHORT_DATA_REPLY_EXPIRED, sizeof(TaskMessage), "timer: the short data reply", "PERS: call_OnRequest1412",
     Form::HeadAlone, "calls pers/core"},
    {MSG_ID_CHANNEL_DESELECT, MSG_EVENT_BYTES, "PERS: the call session machine (no channel)",
     "CP: cp_OnChannelDeselectMessage", Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_HANG_HOLD, sizeof(TaskMessage), "PERS: the message service (selection held)",
     "CP: cp_ScanEventMessage", Form::HeadAlone, "calls cp/core"},
    {MSG_ID_SCAN_HANG_RELEASE, sizeof(TaskMessage), "PERS: the message service (selection let go)",
     "CP: cp_ScanEventMessage", Form::HeadAlone, "calls cp/core"},
    {MSG_ID_SCAN_STOP, MSG_EVENT_BYTES, "PERS: the call session machine (release done); the test console (8 bytes)",
     "CP: cp_ScanEventMessage", Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_NUISANCE, MSG_EVENT_BYTES, "PERS: the channel selection (trunked scan)", "CP: cp_ScanEventMessage",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_HOLD, MSG_EVENT_BYTES, "PERS: the channel selection (retry)", "CP: cp_ScanEventMessage",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_HOLD_END, MSG_EVENT_BYTES, "PERS: the channel selection (hold end)", "CP: cp_ScanEventMessage",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_HOLD_END_HANG, MSG_EVENT_BYTES, "PERS: the channel selection (list change)",
     "CP: cp_ScanEventMessage", Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_SUSPEND, MSG_EVENT_BYTES, "PERS: the call session machine (suspend)", "CP: cp_ScanEventMessage",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_RESUME, MSG_EVENT_BYTES, "PERS: the call session machine (re-request)", "CP: cp_ScanEventMessage",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_SCAN_CALL_HOLD_RELEASED, sizeof(TaskMessage), "PERS: the call session machine (selection unusable)",
     "CP: cp_ScanEventMessage", Form::HeadAlone, "calls cp/core"},
    {MSG_ID_STATUS_QUERY_SITES, MSG_EVENT_BYTES, "PERS: the radio status (site table)", "CP: trk_HandleCpMsg1857",
     Form::EventBody, "calls cp/core"},
    {MSG_ID_STATUS_QUERY_CONTROL, sizeof(TaskMessage), "PERS: the radio status (control channel)",
     "CP: trk_HandleCpMsg1858", Form::HeadAlone, "calls cp/core"},
    {MSG_ID_MESSAGE_CONFIRM, MSG_EVENT_BYTES,
     "PERS: the received framing's confirm; UIMMI: the heads' timed alert (addressed, 12 bytes)",
     "PERS: call_OnMsg1C28", Form::EventBody, "calls pers/core"},
    {MSG_ID_DATA_LATCH_ENDED, MSG_EVENT_BYTES, "PERS: the data channel latch (ended)", "PERS: the I/O functions' On2C52",
     Form::EventBody, "calls pers/services"},
    {MSG_ID_DATA_LATCH_CLEARED, MSG_EVENT_BYTES, "PERS: the data channel latch (cleared)",
     "PERS: the I/O functions' On2C53", Form::EventBody, "calls pers/services"},
    {MSG_ID_DATA_LATCH_ON, MSG_EVENT_BYTES, "PERS: the data channel latch (on)", "SISCM: Row2C54", Form::EventBody,
     "calls serial_cmd"},
    // The call services' messages with fields.
    {MSG_ID_SERVICE_DONE, SERVICE_DONE_BYTES, "PERS: the message service, the message classes, the data call activity",
     "PERS: call_OnRequest1402", Form::ServiceResults, "calls pers/core"},
    {MSG_ID_SESSION_RESULT, SESSION_RESULT_BYTES, "PERS: the service request arbiter (data session's end)",
     "PERS: call_OnRequest1403", Form::ServiceResults, "calls calls"},
    {MSG_ID_TRANSFER_DONE, TRANSFER_DONE_BYTES, "PERS: the data transfer, the status transfer (done)",
     "PERS: call_OnRequest1404", Form::ServiceResults, "calls pers/core"},
    {MSG_ID_TRANSFER_CANCELLED, TRANSFER_CANCELLED_BYTES, "PERS: the data transfer, the status transfer (cancelled)",
     "PERS: call_OnRequest1405", Form::ServiceResults, "calls pers/core"},
    {MSG_ID_TRANSFER_FAILED, TRANSFER_FAILED_BYTES, "PERS: the data transfer, the status transfer (failed)",
     "PERS: call_OnRequest1406", Form::ServiceResults, "calls pers/core"},
    {MSG_ID_STATUS_NODE_EXPIRY, MSG_WORD_BYTES, "timer: a status indicator node's", "PERS: call_OnRequest140F",
     Form::Word, "calls pers/core"},
    {MSG_ID_SHORT_DATA_TIMEOUT, MSG_WORD_BYTES, "timer: the short data confirmation", "PERS: call_OnRequest1411",
     Form::Word, "calls pers/core"},
    {MSG_ID_CHANNEL_SELECT, CHANNEL_SELECT_BYTES, "PERS: the call session machine; the test console",
     "CP: cp_OnChannelSelectMessage, trk_HandleCpMsg1800", Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_ENTRY_SELECT, ENTRY_SELECT_BYTES, "PERS: the call session machine; the test console's group test",
     "CP: cp_ScanEventMessage", Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_ENTRY_SELECT_HELD, ENTRY_SELECT_BYTES, "PERS: the call session machine", "CP: cp_ScanEventMessage",
     Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_OVERRIDE_QUERY, OVERRIDE_QUERY_BYTES, "PERS: the call session machine (granted, resumed)",
     "CP: cp_ChannelParamMessage", Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_HW_FLAGS_INHIBIT, HW_FLAGS_BYTES,
     "PERS: the data support, the received classifier, the emergency, the PERS words; CP: the unit services",
     "CP: cp_HwFlagsInhibit", Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_HW_FLAGS_REQUEST, HW_FLAGS_BYTES,
     "PERS: the data support, the received classifier, the PERS words; CP: the unit services",
     "CP: cp_HwFlagsRequest", Form::CallSessionCp, "calls cp/core"},
    {TONE_TEST_MSG_DETECT, MSG_EVENT_BYTES, "PERS: the data channel latch (data mode on, off)",
     "CP: sig_ToneTestOnDetect", Form::EventBody, "calls cp/core"},
    {MSG_ID_SIGNALLING_STEP, SIGNALLING_STEP_BYTES, "PERS: the status sender (a value)", "CP: cp_OnSignallingStep",
     Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_SIGNALLING_WORD, sizeof(TaskMessage), "PERS: the status sender (end, the head alone)",
     "CP: cp_SignallingQueueMessage", Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_SIGNALLING_STOP, sizeof(TaskMessage), "PERS: the status sender (abort)", "CP: cp_SignallingQueueMessage",
     Form::HeadAlone, "calls cp/core"},
    {MSG_ID_SCAN_SELECTION, 12, "PERS: the channel selection (12 or 16 bytes)", "CP: cp_ScanEventMessage",
     Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_SCAN_VOTE_LIST, SCAN_VOTE_LIST_BYTES, "PERS: the channel selection", "CP: cp_ScanEventMessage",
     Form::CallSessionCp, "calls cp/core"},
    {MSG_ID_TRUNKED_LIST_GRANTED, TRUNKED_LIST_GRANTED_BYTES, "PERS: the channel selection (list granted)",
     "PERS: the hub's Own2C16, pers_ChannelDetails; SISCM: RowChannel", Form::PersFields, "calls pers/services"},
    {MSG_ID_TRUNKED_LIST_SUPERSEDED, CHANNEL_REPORT_BYTES, "PERS: the channel selection (list superseded)",
     "PERS: the hub's ui_ChanViewLeaveSpecial", Form::PersFields, "calls pers/services"},
    {MSG_ID_LIST_MEMBER_REQUEST, CHANNEL_REPORT_BYTES, "PERS: the channel selection (address in a list)",
     "PERS: pers_ChannelListMember", Form::PersFields, "calls pers/services"},
    {MSG_ID_HELD_ADDRESS, HELD_ADDRESS_BYTES, "PERS: the channel selection (held address)",
     "PERS: ui_ChanViewSetPending, pers_ChannelInfo19; SISCM: RowChannel", Form::PersFields, "calls pers/services"},
    {MSG_ID_HELD_ADDRESS_LOST, HELD_ADDRESS_LOST_BYTES, "PERS: the channel selection (held address lost)",
     "SISCM: RowChannel", Form::PersFields, "calls serial_cmd"},
    {MSG_ID_CHANNEL_REPORTED, CHANNEL_REPORT_BYTES, "PERS: the channel selection (channel reported)",
     "PERS: pers_ChannelInfo1B", Form::PersFields, "calls pers/services"},
    {MSG_ID_CURRENT_CHANNEL_CHANGED, CHANNEL_REPORT_BYTES, "PERS: the channel selection (current channel)",
     "PERS: pers_ChannelInfo1C", Form::PersFields, "calls pers/services"},
    {MSG_ID_ALTERNATE_LIST, ALTERNATE_LIST_BYTES, "PERS: the channel selection (alternate list)",
     "PERS: ui_ChanViewSetListStart, pers_ChannelInfo1D", Form::PersFields, "calls pers/services"},
    {MSG_ID_STATUS_STORED, STATUS_STORED_BYTES, "PERS: the data support (status number stored)",
     "PERS: the hub's ui_ChanViewSetLevel; UIMMI: the store lists' levels", Form::CallSessionCp,
     "calls pers/services"},
    {MSG_ID_CHANNEL_EVENT, CHANNEL_EVENT_BYTES, "PERS: call_OnEvent0C31 (the override state re-posted)",
     "PERS: the hub's Own2C00; SISCM: RowChannel", Form::CallSessionCp, "calls pers/services"},
    {MSG_ID_SERVICE_GRANTED, CALL_SERVICE_GRANTED_BYTES, "PERS: the service sessions (granted, resumed)",
     "PERS: pers_ActionMessage2C03; SISCM: RowChannelFromBlock", Form::CallSessionCp, "calls calls"},
    {MSG_ID_LIST_MEMBER_RESULT, CALL_MEMBER_RESULT_BYTES, "PERS: the service sessions (member request's answer)",
     "PERS: ListProvider1CAD (the list slots, call_Message1CAD)", Form::CallSessionCp, "calls calls"},
    {MSG_ID_HANDOVER, HANDOVER_BYTES, "PERS: the data request builders; the call sessions (confirmed)",
     "PERS: pers_ChannelScanStatus", Form::CallSessionCp, "calls pers/services"},
    {MSG_ID_SUPERVISION_PONG, SUPERVISION_PONG_BYTES, "PERS: call_HandleSupervisionPing (answer to 0x281D)",
     "SISCM: RowQuery0C", Form::Addressed, "calls serial_cmd"},
    // The engine's and the screens' (mmi/engine, ui/lists, ui/dialogs,
    // ui/entry; their fields in the field table's block of the same name).
    {MSG_ID_KEYPAD_INDEX, KEYPAD_INDEX_BYTES, "outside the tasks: the keypad port",
     "UIMMI: mmi_DatabaseRefresh, the key input", Form::PersFields, ""},
    {MSG_ID_PAIRING_STATUS, PAIRING_STATUS_BYTES, "PERS: ui_PairingSet, ui_PairingSelect; the 0x0C30 relay",
     "UIMMI: the notification dispatch, the list screens", Form::PersFields, "ui/lists mmi/engine"},
    {MSG_ID_PAIRING_REQUEST, PAIRING_REQUEST_BYTES, "UIMMI: the list screens (a selection, item 77)",
     "PERS: ui_PairingRequestCurrent (1), call_OnMsg1CED (0)", Form::PersFields, "ui/lists pers/services"},
    {MSG_ID_CHANNEL_QUERY, CHANNEL_QUERY_BYTES, "UIMMI: ui_MessageSendPost; API: the text resource",
     "PERS: the hub's channel query", Form::PersFields, "ui/entry pers/core"},
    {MSG_ID_MESSAGE_LIST_REQUEST, MESSAGE_LIST_REQUEST_BYTES, "UIMMI: ui_MessageListUpdate", "PERS: msglist_OnMsg1D67",
     Form::PersFields, "ui/entry pers/core"},
    {MSG_ID_ENTRY_ANSWER, ENTRY_ANSWER_BYTES, "UIMMI: ui_EntryAnswer", "PERS: call_OnMsg1CAC", Form::PersFields,
     "ui/dialogs pers/core"},
    {MSG_ID_STEP_REQUEST, VALUE_REQUEST_BYTES, "UIMMI: ui_StepRequest, ui_StepSend", "PERS: mode 2's Sub1CDA",
     Form::PersFields, "ui/dialogs pers/mode2"},
    {MSG_ID_ANSWER_REQUEST, VALUE_REQUEST_BYTES, "UIMMI: ui_AnswerRequest1D2A", "PERS: mode 2's keep-alive relay",
     Form::PersFields, "ui/dialogs pers/mode2"},
    {MSG_ID_INDICATOR30_ON, MSG_EVENT_BYTES, "UIMMI: the dialogs, the home screen (events)",
     "UIMMI: the dialogs', the home screen's mmi_Indicator30On", Form::EventBody, "ui/dialogs mmi/engine"},
    {MSG_ID_LIST_CHANGED, LIST_CHANGED_BYTES, "PERS: the list slots' change notice",
     "UIMMI: the list screens; API: the communication selectors", Form::PersFields, "ui/lists device_api/resources"},
    {MSG_ID_LIST_UPDATE, LIST_UPDATE_BYTES, "UIMMI: ui_ListSelect", "PERS: list_UpdateRequest", Form::PersFields,
     "ui/lists pers/core"},
    {MSG_ID_PAIRING_CHOICE, LIST_VALUE_BYTES, "PERS: the pairing list's choice", "PERS: call_OnMsg2815",
     Form::PersFields, "ui/lists pers/core"},
    {MSG_ID_RECORD_INFO, LIST_VALUE_BYTES, "PERS: the record lists' information request", "PERS: call_OnMsg2821",
     Form::PersFields, "ui/lists pers/core"},
    {MSG_ID_UNIT_IDENTITY, UNIT_IDENTITY_BYTES, "PERS: ui_ListSendIdentity (kind 31)",
     "PERS: trk_HandlePreparedSendRequest", Form::PersFields, "ui/lists pers/mode2"},
    {MSG_ID_UNIT_CALL_START, UNIT_IDENTITY_BYTES, "PERS: ui_ListSendIdentity (kind 34)", "PERS: trk_HandleUnitCallStart",
     Form::PersFields, "ui/lists pers/mode2"},
    {MSG_ID_KEY_LIST_SELECT, KEY_LIST_SELECT_BYTES, "PERS: the group ring list (kind 37)",
     "PERS: trk_KeyListSelectMessage", Form::PersFields, "ui/lists pers/mode2"},
    {MSG_ID_KEY_SET_AGAIN, KEY_SET_AGAIN_BYTES, "PERS: the key set list (kind 38)", "PERS: mode 2's GroupAgain",
     Form::PersFields, "ui/lists pers/mode2"},
    // The serial command port's (serial_cmd) and the alert service's slot
    // reports, defined in the catalogues (messages/pers.h, messages/cp.h).
    {MSG_ID_REMOTE_SESSION_GRANTED, REMOTE_NOTICE_BYTES, "SISCM: the remote session (radio session granted)",
     "PERS: scp_RemoteReady", Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_REMOTE_READY_B, REMOTE_NOTICE_BYTES, "SISCM: the remote session's start", "PERS: call_OnMsg2845",
     Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_REMOTE_END_A, REMOTE_NOTICE_BYTES, "SISCM: the remote session's end", "PERS: call_OnMsg2846",
     Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_REMOTE_CODE, REMOTE_NOTICE_BYTES, "SISCM: the remote session (code changed, end)",
     "PERS: the request dispatch (requests taken again)", Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_REMOTE_READY_A, REMOTE_NOTICE_BYTES, "SISCM: the remote session's start",
     "PERS: the request dispatch (requests held back)", Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_REMOTE_MONITOR, REMOTE_NOTICE_BYTES, "SISCM: the remote session (monitor allowed)",
     "PERS: call_OnMsg2849", Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_REMOTE_END_B, REMOTE_NOTICE_BYTES, "SISCM: the remote session's end", "PERS: call_OnMsg284A",
     Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_REMOTE_TX_NAC, MSG_WORD_BYTES, "SISCM: the remote session's UE", "PERS: mode 2 (to CP as 0x1867)",
     Form::Word, "serial_cmd pers/mode2"},
    {MSG_ID_REMOTE_RX_NAC, MSG_WORD_BYTES, "SISCM: the remote session's UD", "PERS: mode 2 (to CP as 0x1868)",
     Form::Word, "serial_cmd pers/mode2"},
    {MSG_ID_REMOTE_UNIT_ID, MSG_WORD_BYTES, "SISCM: the remote session's UA", "PERS: mode 2 (to CP as 0x1869)",
     Form::Word, "serial_cmd pers/mode2"},
    {MSG_ID_REMOTE_FORCED_MODE, MSG_WORD_BYTES, "SISCM: the remote session's UC", "PERS: mode 2 (to CP as 0x186A)",
     Form::Word, "serial_cmd pers/mode2"},
    {MSG_ID_DATA_LINK_SETTING, DATA_LINK_SETTING_BYTES, "SISCM: setting 5, the remote session's UZO",
     "PERS: the request dispatch (Words2838)", Form::PersFields, "serial_cmd pers/core"},
    {MSG_ID_TUNNEL_VALUE, TUNNEL_VALUE_BYTES, "SISCM: the console tunnel (a value)",
     "SISCM: scp_ConsoleTunnelReport", Form::PersFields, "serial_cmd serial_cmd"},
    {MSG_ID_TUNNEL_END, TUNNEL_END_BYTES, "SISCM: the console tunnel (the end)", "SISCM: scp_ConsoleTunnelReport",
     Form::PersFields, "serial_cmd serial_cmd"},
    {MSG_ID_CHANNEL_REPORT_FORCED, MSG_EVENT_BYTES, "SISCM: the settings command", "SISCM: RowChannelForced",
     Form::EventBody, "serial_cmd serial_cmd"},
    {MSG_ID_CHANNEL_NAME_FORCED, MSG_EVENT_BYTES, "SISCM: the settings command", "SISCM: RowNameForced",
     Form::EventBody, "serial_cmd serial_cmd"},
    {MSG_ID_CHANNEL_REPORT, MSG_EVENT_BYTES, "SISCM: the data block's channel", "SISCM: RowChannelUnforced",
     Form::EventBody, "serial_cmd serial_cmd"},
    {MSG_ID_SERVICES_BUSY, MSG_EVENT_BYTES, "SISCM: the extension switch; calls/slots, pers/status",
     "SISCM: Row2C56", Form::EventBody, "serial_cmd serial_cmd"},
    {MSG_ID_SERVICES_IDLE, MSG_EVENT_BYTES, "SISCM: the extension switch; calls/slots, pers/status",
     "SISCM: Row2C57", Form::EventBody, "serial_cmd serial_cmd"},
    {MSG_ID_ZONE_RESULT, ZONE_RESULT_BYTES, "SISCM: the zone selection (0x1D27)", "SISCM: RowZoneResult",
     Form::PersFields, "serial_cmd serial_cmd"},
    {MSG_ID_REMOTE_RX_TONE, MSG_WORD_BYTES, "SISCM: the remote session's A", "CP: cp_SignallingTestMessage",
     Form::Word, "serial_cmd cp/core"},
    {MSG_ID_REMOTE_TX_TONE, MSG_WORD_BYTES, "SISCM: the remote session's B", "CP: cp_SignallingTestMessage",
     Form::Word, "serial_cmd cp/core"},
    {MSG_ID_REMOTE_RX_CODE, MSG_WORD_BYTES, "SISCM: the remote session's C", "CP: cp_SignallingTestMessage",
     Form::Word, "serial_cmd cp/core"},
    {MSG_ID_REMOTE_TX_CODE, MSG_WORD_BYTES, "SISCM: the remote session's D", "CP: cp_SignallingTestMessage",
     Form::Word, "serial_cmd cp/core"},
    {MSG_ID_LINK_OVERRIDE, MSG_EVENT_BYTES, "SISCM: the remote session's UZM", "CP: p25_LinkOverrideCommand",
     Form::EventBody, "serial_cmd cp/core"},
    {MSG_ID_FORCED_MODE_REQUEST, MSG_WORD_BYTES, "SISCM: the remote session's UZB", "CP: trk_SetForcedModeRequest",
     Form::Word, "serial_cmd cp/core"},
    {MSG_ID_SUPERVISION_PING, SUPERVISION_PING_BYTES, "SISCM: the supervision query",
     "PERS: call_ServiceTableMessage281D", Form::Addressed, "serial_cmd pers/core"},
    {MSG_ID_CALL_ANSWER, MSG_EVENT_BYTES, "SISCM: the call commands (answer)", "PERS: pers_UnitCallEnd",
     Form::EventBody, "serial_cmd pers/core"},
    {MSG_ID_CALL_CANCEL, MSG_EVENT_BYTES, "SISCM: the call commands (cancel)",
     "PERS: call_OnMsg282F, pers_PostSessionFlag", Form::EventBody, "serial_cmd pers/core"},
    {MSG_ID_CALL_END, MSG_EVENT_BYTES, "SISCM: the call commands (end)", "PERS: call_OnMsg2830, call_OnMsg2830A",
     Form::EventBody, "serial_cmd pers/core"},
    {MSG_ID_LEVEL_OFF, MSG_WORD_BYTES, "SISCM: the settings command's level switch", "PERS: pers_OnMsg2832",
     Form::Word, "serial_cmd pers/core"},
    // Trunking's (trunking).
    {MSG_ID_KEY_NOTIFY, MSG_EVENT_BYTES, "timer: the traffic keys' notify", "CP: trk_HandleCpMsg105b",
     Form::EventBody, "trunking cp/core"},
    {MSG_ID_RETRY_CALL_START, MSG_EVENT_BYTES, "timer: the admission's retry", "CP: trk_RetryCallStart",
     Form::EventBody, "trunking cp/core"},
    {MSG_ID_SELECTION_UNSET, MSG_EVENT_BYTES, "CP: the announcement queue (selection unset)",
     "CP: pd_TxAbortUnlessTrunked", Form::EventBody, "trunking cp/core"},
    {MSG_ID_NETWORK_CHANGE, MSG_EVENT_BYTES, "CP: the network change (alternate state)", "CP: pd_TxAbort",
     Form::EventBody, "trunking cp/core"},
    {MSG_ID_RECENT_CHANGED, MSG_EVENT_BYTES, "CP: the report hooks (recent list changed)",
     "PERS: ui_ListSlotsOnEvent", Form::EventBody, "trunking pers/core"},
    {MSG_ID_QUALITY_REPORT, MSG_EVENT_BYTES, "CP: trunking's link quality (per message)", "SISCM: RowMrx",
     Form::EventBody, "trunking serial_cmd"},
    {MSG_ID_SESSION_FLAG_SET, SESSION_FLAG_SET_BYTES, "SISCM: the unit monitor setting", "PERS: pers_OnMsg2837",
     Form::PersFields, "serial_cmd pers/core"},
    {MSG_ID_TRUNKED_STATUS, TRUNKED_STATUS_BYTES, "CP: trunking's site events (trk_SendTrunkedStatus)",
     "SISCM: RowNumericStatus", Form::PersFields, "trunking serial_cmd"},
    {MSG_ID_ALERT_SLOT_REPORT, ALERT_SLOT_REPORT_BYTES, "PERS: the alert service's slot report",
     "PERS: pers_SlotInfo05; SISCM: Row2C05", Form::PersFields, "calls/slots pers/services"},
    {MSG_ID_ALERT_SLOT_REPORT_B, ALERT_SLOT_REPORT_BYTES, "PERS: the alert service's slot report",
     "PERS: taken, no service acts", Form::PersFields, "calls/slots pers/core"},
    // The session slots' (calls/slots).
    {MSG_ID_ALERT_MODE_END, MSG_EVENT_BYTES, "timer: the alert service's alert mode", "PERS: call_OnRequest141F",
     Form::EventBody, "calls/slots pers/core"},
    {MSG_ID_TX_INTERVAL_SWITCH, MSG_EVENT_BYTES, "PERS: the alert service (first slot on, last off)",
     "CP: cp_UpdateTxIntervalTimer", Form::EventBody, "calls/slots cp/core"},
    {MSG_ID_SELECT_PROFILE, SELECT_PROFILE_BYTES, "PERS: the slot job machine (slotjob_SelectProfile)",
     "CP: cp_AudioProfileSelect", Form::PersFields, "calls/slots cp/core"},
    {MSG_ID_RESOURCE4_ACQUIRE, MSG_EVENT_BYTES, "PERS: the alert service (queued)", "CP: cp_HwResourceAcquire",
     Form::EventBody, "calls/slots cp/core"},
    {MSG_ID_RESOURCE4_RELEASE, MSG_EVENT_BYTES, "PERS: the alert service", "CP: cp_HwResourceAcquire",
     Form::EventBody, "calls/slots cp/core"},
    {MSG_ID_RESOURCE16_ACQUIRE, MSG_EVENT_BYTES, "PERS: the alert service (trunking hook)", "CP: cp_HwResourceAcquire",
     Form::EventBody, "calls/slots cp/core"},
    {MSG_ID_RESOURCE16_RELEASE, MSG_EVENT_BYTES, "PERS: the alert service (trunking completion, end)",
     "CP: cp_TrunkGuardRelease", Form::EventBody, "calls/slots cp/core"},
    {MSG_ID_ZONE_LIST_REQUEST, ZONE_LIST_REQUEST_BYTES, "PERS: the channel requests; UIMMI: the head value change",
     "PERS: call_OnMsg1CA9", Form::PersFields, "calls/slots pers/core"},
    {MSG_ID_POWER_LIMIT_STARTED, MSG_EVENT_BYTES, "PERS: the power limit switch", "PERS: pers_HubFlagSet",
     Form::EventBody, "calls/slots pers/core"},
    {MSG_ID_RADIO_STATUS_ON, MSG_EVENT_BYTES, "PERS: the alert service (second mode allowed)",
     "PERS: pers_RadioStatusRequest, On2C36; SISCM: RowReady", Form::EventBody, "calls/slots pers/services"},
    {MSG_ID_RADIO_STATUS_OFF, MSG_EVENT_BYTES, "PERS: the alert service (second mode off), the request posting",
     "PERS: pers_RadioStatusRequest, On2C37; SISCM: RowReady", Form::EventBody, "calls/slots pers/services"},
    {MSG_ID_ALERT_HELD_ON, MSG_EVENT_BYTES, "PERS: the alert service (held slot notification)", "PERS: On2C43",
     Form::EventBody, "calls/slots pers/services"},
    {MSG_ID_ALERT_MODE_LEFT, MSG_EVENT_BYTES, "PERS: the alert service (alert mode left)", "PERS: On2C44",
     Form::EventBody, "calls/slots pers/services"},
    // The engine's own messages and its messages to other tasks (mmi/engine,
    // mmi/heads; the serial command port's in messages/pers.h, the engine's
    // in messages/uimmi_engine.h; fields in the field table's block of the
    // same name).
    {MSG_ID_START_MODE, START_MODE_BYTES, "UIMMI: the start mode (leaving mode 0)", "SISCM: RowPortChange",
     Form::PersFields, "mmi/engine serial_cmd"},
    {MSG_ID_REMOTE_ACCEPT, REMOTE_ACCEPT_BYTES, "UIMMI: the remote display (accepted)", "SISCM: RowKeypad0",
     Form::PersFields, "mmi/engine serial_cmd"},
    {MSG_ID_REMOTE_STATUS, REMOTE_STATUS_BYTES, "UIMMI: mmi_RemoteStatus", "SISCM: RowKeypadF", Form::PersFields,
     "mmi/engine serial_cmd"},
    {MSG_ID_REMOTE_POSITION, REMOTE_POSITION_BYTES, "UIMMI: mmi_RemoteTextPosition", "SISCM: RowKeypad2",
     Form::PersFields, "mmi/engine serial_cmd"},
    {MSG_ID_REMOTE_TEXT, REMOTE_TEXT_BYTES, "UIMMI: mmi_RemoteText, the title line", "SISCM: RowKeypadList",
     Form::PersFields, "mmi/engine serial_cmd"},
    {MSG_ID_HEAD_STATUS, HEAD_STATUS_BYTES, "UIMMI: mmi_PostHeadStatus", "SISCM: RowList", Form::PersFields,
     "mmi/engine serial_cmd"},
    {MSG_ID_ZONE_SELECT, ZONE_SELECT_BYTES, "UIMMI: mmi_PostReply1D27 (the reply to 0x1D26)", "SISCM: RowZoneSelect",
     Form::PersFields, "mmi/engine serial_cmd"},
    {0x8011, MSG_EVENT_BYTES, "none: the engine's event range names it; no module posts it",
     "UIMMI: delivered to the screens; no screen acts on it", Form::EventBody, "mmi/engine mmi/engine"},
    {MSG_ID_RECORDING_STOPPED, MSG_EVENT_BYTES, "UIMMI: the message services (recording stopped)",
     "UIMMI: the dialogs (item 290 closes)", Form::EventBody, "mmi/engine mmi/engine"},
    {MSG_ID_CODE_ENTRY_OPEN, MSG_EVENT_BYTES, "UIMMI: the access code (NV 92 is 0)",
     "UIMMI: the home screen (the code entry opens)", Form::EventBody, "mmi/engine mmi/engine"},
    {UI_EVENT_ENGINE2, UI_EVENT_ENGINE2_SIZE, "UIMMI: mmi_PostEngineEvent", "UIMMI: the dialogs, the list screens",
     Form::PersFields, "mmi/engine mmi/engine"},
    {MSG_ID_START_SCREEN, MSG_WORD_BYTES, "UIMMI: the engine's start, ui_Event8027 (delivered, the word form)",
     "UIMMI: the home screen (item 72 opens)", Form::Word, "mmi/engine mmi/engine"},
    {MSG_ID_TRUNKING_NOTICE, MSG_EVENT_BYTES, "UIMMI: the notification dispatch (class 1 heads, once)",
     "UIMMI: delivered to the screens; no screen acts on it", Form::EventBody, "mmi/engine mmi/engine"},
    {MSG_ID_CONTROL_SHARED, MSG_EVENT_BYTES, "UIMMI: mmi_HeadControlShare", "UIMMI: the home screen (the call flag)",
     Form::EventBody, "mmi/engine mmi/engine"},
    {MSG_ID_PERIODIC_NOTICE, MSG_EVENT_BYTES, "PERS: the hub's repeat notice (started by the engine)",
     "UIMMI: the dialogs (item 152 closes)", Form::EventBody, "mmi/engine mmi/engine"},
    {UI_MSG_MENU_CLOSE, MSG_EVENT_BYTES, "none: the engine's event range names it; no module posts it",
     "UIMMI: the menu screens (close)", Form::EventBody, "mmi/engine mmi/engine"},
    {MSG_ID_HOME_FOCUS, MSG_EVENT_BYTES, "UIMMI: the home screen (focus in)", "UIMMI: the home screen (update)",
     Form::EventBody, "mmi/engine mmi/engine"},
    {MSG_ID_DISPLAY_FLIP, MSG_EVENT_BYTES, "UIMMI: button function 53", "UIMMI: the home screen (display flip)",
     Form::EventBody, "mmi/engine mmi/engine"},
    {SUP_MSG_ENABLE, SUP_ENABLE_BYTES, "PERS: the supervision's enable report",
     "UIMMI: mmi_SupervisionSwitchNotify (the engine's A1C60)", Form::PersFields, "mmi/engine mmi/engine"},
    {SUP_MSG_CONFIG, SUP_CONFIG_BYTES, "PERS: the supervision's configuration", "UIMMI: mmi_SupervisionHeadNotify",
     Form::PersFields, "mmi/engine mmi/engine"},
    {PD_MSG_LINK_STATE, PD_LINK_STATE_SIZE, "PERS: pd_LinkStateSend (the data port, the bearer)",
     "UIMMI: mmi_OnNotify1CF7; SISCM: RowAddress", Form::PersFields, "mmi/engine mmi/engine"},
    {MSG_ID_HEAD_PING, HEAD_PING_BYTES, "PERS: pers_PostPing1C6C", "UIMMI: mmi_OnNotify1C6C", Form::PersFields,
     "mmi/engine mmi/engine"},
    {MSG_ID_ZONE_SELECT_REQUEST, ZONE_SELECT_REQUEST_BYTES, "SISCM: scp_EncodeZoneSelect", "UIMMI: mmi_OnNotify1D26",
     Form::PersFields, "mmi/engine mmi/engine"},
    // The Bluetooth manager's, the device API's, the heads', the low user
    // interface's, the texts' and the accessory data link's (Bluetooth,
    // Bluetooth/port, device_api, device_api/resources, mmi/heads, mmi/low,
    // mmi/texts, packet_data/accessory), and the transmit lock-out.
    {MSG_ID_TX_LOCKOUT, MSG_WORD_BYTES, "CP: the transmit time-out (lock-out begins 0, ends 1)",
     "PERS: call_OnEvent0C03", Form::Word, "cp/channel pers/core"},
    {MSG_ID_BT_SEARCH, BT_LIST_NOTICE_BYTES, "PERS: the Bluetooth manager (search progress)",
     "PERS: ui_ListSlotsOnEvent (the found devices list)", Form::PersFields, "Bluetooth pers/core"},
    {MSG_ID_BT_PAIRED, BT_LIST_NOTICE_BYTES, "PERS: the Bluetooth manager (paired list changed)",
     "PERS: ui_ListSlotsOnEvent (the paired devices list)", Form::PersFields, "Bluetooth pers/core"},
    {MSG_ID_MODE_DIALOG_TEXT, MODE_DIALOG_TEXT_BYTES, "PERS: the Bluetooth manager's status",
     "UIMMI: mmi_OnModeDialogText", Form::PersFields, "Bluetooth mmi/engine"},
    {MSG_ID_MODE_DIALOG_RESULT, MODE_DIALOG_RESULT_BYTES, "PERS: the Bluetooth manager's notice",
     "UIMMI: mmi_OnModeDialogResult", Form::PersFields, "Bluetooth mmi/engine"},
    {MSG_ID_ACCESSORY_KEY, ACCESSORY_KEY_BYTES, "PERS: the Bluetooth accessory commands; SISCM: the alert tone setting",
     "UIMMI: mmi_LinkEventNotify (to 0x804A)", Form::PersFields, "Bluetooth mmi/engine"},
    {IO_LO_HP_MSG_ACCESSORY, HELD_INPUT_BYTES,
     "PERS: the accessory request, the indexed operations, the programmable actions, the talk resource; "
     "IO_LO_HP: the accessory signal",
     "UIMMI: mmi_OnNotify1D5D", Form::PersFields, "Bluetooth mmi/engine"},
    {MSG_ID_ACC_ATTACH, ACC_ATTACH_BYTES, "CP: the accessory network's attach supervision",
     "UIMMI: the dialogs (item 267)", Form::PersFields, "packet_data/accessory mmi/engine"},
    {MSG_ID_UI_NOTICE, UI_NOTICE_MESSAGE_BYTES, "UIMMI: the event records (an indication, a state)",
     "PERS: zone_Message1CA0 (the announcement queue)", Form::PersFields, "mmi/low pers/core"},
    {MSG_ID_UI_SETTING_NOTICE, UI_SETTING_NOTICE_BYTES, "UIMMI: mmi_SettingNoticeSend",
     "PERS: zone_Message1CA1; UIMMI: mmi_OnNotify1CA1", Form::PersFields, "mmi/low mmi/engine"},
    {MSG_ID_HEAD_REPORT, HEAD_REPORT_BYTES, "UIMMI: mmi_PostHeadReport",
     "PERS: the hub's ZoneControl (zone_Message1C6E, then 0x1C71)", Form::PersFields, "mmi/heads pers/core"},
    {MSG_ID_LOCATION_REQUEST, LOCATION_REQUEST_BYTES, "UIMMI: mmi_LocationRequestSend; PERS: pers_LocationRequestPost",
     "PERS: pers_LocationRequestRelay, the hub's NmeaOutput (loc_UnitsRequest)", Form::PersFields,
     "mmi/heads pers/core"},
    {MSG_ID_LOCATION_INFO, LOCATION_INFO_BYTES, "UIMMI: mmi_LocationInfoSend", "PERS: pers_ActionMessage1D52",
     Form::PersFields, "mmi/heads pers/core"},
    {MSG_ID_UNIT_SERVICE_REQUEST, UNIT_SERVICE_REQUEST_BYTES,
     "UIMMI: mmi_PostPersRequest1C49Text (the list instances, the home screen)",
     "PERS: mode 2's trk_HandleUiServiceRequest", Form::PersFields, "mmi/texts pers/mode2"},
    {MSG_ID_SERVICE_CONTROL, SERVICE_CONTROL_BYTES,
     "PERS: api_PostPersEvent, the setting choices, the phone request, the area actions; SISCM: the service switch",
     "PERS: the common dispatch's ServiceControl", Form::PersFields, "device_api pers/core"},
    {MSG_ID_BUTTON_VALUES, BUTTON_VALUES_BYTES, "UIMMI: mmi_PostButtonValues", "PERS: pers_ActionMessage1C76",
     Form::PersFields, "mmi/heads pers/core"},
    {MSG_ID_UI_OPTION, UI_OPTION_BYTES, "PERS: the talk resource (kind 3); SISCM: scp_EncodeIndication",
     "UIMMI: mmi_OnNotify1CE0", Form::PersFields, "device_api/resources mmi/engine"},
    {MSG_ID_LIST_CLOSE, LIST_CLOSE_BYTES, "UIMMI: the list screens' release; PERS: the comms selectors",
     "PERS: list_CloseRequest", Form::PersFields, "device_api/resources pers/core"},
    // The engine's requests to the PERS task (mmi/engine to pers/core,
    // pers/services, pers/mode2; messages/pers.h, their fields in the field
    // table's block of the same name).
    {MSG_ID_ACTIVITY_NOTICE, ACTIVITY_NOTICE_BYTES, "PERS, UIMMI: the activity notice (a copy through UILOW)",
     "PERS: pers_AutoOffRestart, the alert outputs' stop rule", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_SERVICE_START, ENGINE_NOTICE_BYTES, "UIMMI: the start-up report's service option (a copy through UILOW)",
     "PERS: pers_OnRequest1C07", Form::Addressed, "mmi/engine pers/core"},
    {MSG_ID_USER_LOCK, REQUEST_WORDS_BYTES, "UIMMI: the user lock's report", "PERS: pers_OnRequest1C0A",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_PREVIEW_REQUEST, PREVIEW_REQUEST_BYTES, "UIMMI: mmi_PreviewRequest", "PERS: call_OnMsg1C10",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_CALL_ACTION, CALL_ACTION_BYTES, "UIMMI: mmi_PostCallAction, mmi_PostRequest1C15; API: the voice sessions",
     "PERS: call_OnMsg1C15; mode 2's Sub1C15", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_NUMBERED_REQUEST, NUMBERED_REQUEST_BYTES, "UIMMI: mmi_PostPersRequest1C16 (the request by number)",
     "PERS: call_OnMsg1C16 (kind 1), loc_RequestSeqFromMessage", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_UNIT_SEND, UNIT_SEND_BYTES, "UIMMI: mmi_PostPersRequest1C19",
     "PERS: consumed (mode 1); trk_SendPreparedToConfigured (mode 2)", Form::PersFields, "mmi/engine pers/mode2"},
    {MSG_ID_STATUS_SET, STATUS_SET_BYTES, "UIMMI: mmi_PostPersRequest1C24", "PERS: call_OnMsg1C24", Form::PersFields,
     "mmi/engine pers/core"},
    {MSG_ID_FEATURE_ANSWER, FEATURE_ANSWER_BYTES, "UIMMI: mmi_PostPersRequest1C27 (the answer to 0x1C29)",
     "PERS: the hub's Own1C27", Form::PersFields, "mmi/engine pers/services"},
    {MSG_ID_STATUS_SEND, STATUS_SEND_BYTES, "UIMMI: mmi_PostPersRequest1C43", "PERS: call_OnMsg1C43", Form::PersFields,
     "mmi/engine pers/core"},
    {MSG_ID_SESSION_REOPEN, ENGINE_NOTICE_BYTES, "UIMMI: mmi_PostPersRequest1C44", "PERS: call_OnMsg1C44(1)",
     Form::Addressed, "mmi/engine pers/core"},
    {MSG_ID_SESSION_REQUEST, SESSION_REQUEST_BYTES, "UIMMI: mmi_PostPersRequest1C4D",
     "PERS: call_OnMsg1C4DA (1), call_OnMsg1C4DB (2)", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_SERVICE_QUERY, VALUE_REQUEST_BYTES, "UIMMI: mmi_PostServiceQuery, the setting choices",
     "PERS: pers_ServiceStateQuery", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_RESTART_REQUEST, RESTART_REQUEST_BYTES, "UIMMI: mmi_PostPersRequest1C64", "PERS: Restart1C64",
     Form::PersFields, "mmi/engine pers/core"},
    {PATH_MSG_NODE_REPORT, PATH_NODE_REPORT_BYTES, "UIMMI: the power modes (a copy through UILOW); PERS: the node answer",
     "PERS: path_PowerMessageFilter (core/power_down.h)", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_POSITION_FEED, WORD_BYTE_BYTES, "UIMMI: mmi_PostPersRequest1C73", "PERS: pers_PositionFeedRequest",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_ACTION_RUN, ACTION_RUN_BYTES, "UIMMI: mmi_PostPersRequest1C78, the heads' buttons",
     "PERS: pers_ActionMessage1C78", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_KEY_REQUEST, KEY_REQUEST_BYTES, "UIMMI: mmi_PostPersRequest1C7E, ...FromHead",
     "PERS: the hub's Own1C7E, call_OnMsg1C7E (type 1)", Form::PersFields, "mmi/engine pers/services"},
    {MSG_ID_UNIT_SERVICES, VALUE_REQUEST_BYTES, "UIMMI: mmi_PostPersRequest1CBE; the simulator's key link",
     "PERS: UnitServices (0: kmm_Message1CBE); mode 2's Sub1CBE", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_GROUP_SELECT, GROUP_SELECT_BYTES, "UIMMI: mmi_LevelSend (the operation ready: 16 bytes); SISCM: the level",
     "PERS: pers_OnRequest1CBF", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_ROUTE_VALUE, REQUEST_WORDS_BYTES, "UIMMI: mmi_RouteValueSend, mmi_PostPersRequest1CC1",
     "PERS: pers_PostCpWords", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_CONDITION_REPORT, ENGINE_BYTES_BYTES, "UIMMI: mmi_ConditionReport", "PERS: zone_Select1CC5",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_KEY_PRESS_REPORT, REQUEST_WORDS_BYTES, "UIMMI: mmi_KeyReport", "PERS: pers_KeyPressLog; SISCM: RowKey",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_STATUS_QUERY, REQUEST_WORDS_BYTES, "UIMMI: mmi_PostPersRequest1CE5; SISCM: the extension switch",
     "PERS: call_RadioStatusQuery", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_STATUS_ITEMS, REQUEST_WORDS_BYTES, "UIMMI: mmi_PostPersRequest1CE7, mmi_PostMeasureControl; SISCM",
     "PERS: call_RadioStatusItems", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_RADIO_ENABLE, WORD_BYTE_BYTES, "UIMMI: mmi_PostPersRequest1CF4", "PERS: mode 2's Sub1CF4",
     Form::PersFields, "mmi/engine pers/mode2"},
    {MSG_ID_HEAD_CONTROL, ENGINE_BYTES_BYTES, "UIMMI: mmi_HeadControlReport",
     "PERS: the request dispatch (service flags A and B)", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_UNIT_POSITION_REQUEST, REQUEST_WORDS_BYTES, "UIMMI: mmi_UnitPositionRequest",
     "PERS: loc_ReceivedRequestMessage", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_MODE_QUERY_1D08, ENGINE_NOTICE_BYTES, "UIMMI: mmi_PostPersRequest1D08", "PERS: io_Message1D08",
     Form::Addressed, "mmi/engine pers/core"},
    {MSG_ID_NOTICE_ANSWER, VALUE_REQUEST_BYTES, "UIMMI: mmi_PostPersRequest1D14 (a copy)",
     "PERS: otap_UserOperationRequest", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_RECORDING_COMMAND, VALUE_REQUEST_BYTES, "UIMMI: mmi_PostPersRequest1D18", "PERS: pers_OnRequest1D18",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_ACTION_KEY, REQUEST_WORDS_BYTES, "UIMMI: mmi_PostPersRequest1D21", "PERS: pers_ActionMessage1D21",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_MODE_DIALOG_REQUEST, MODE_DIALOG_REQUEST_BYTES, "UIMMI: mmi_PostModeDialogRequest; the simulator's bt",
     "PERS: bt_Message1D23", Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_SESSION_END, ENGINE_NOTICE_BYTES, "UIMMI: mmi_PostSessionEnd (a copy)", "PERS: the restart fan-out",
     Form::Addressed, "mmi/engine pers/core"},
    {MSG_ID_STATUS_CHECK, REQUEST_WORDS_BYTES, "UIMMI: mmi_PostPersRequest1D41", "PERS: call_RadioStatusCheck",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_LIST_CAPABILITY, LIST_CAPABILITY_BYTES, "UIMMI: mmi_PostPersRequest1D4E", "PERS: call_OnMsg1D4E",
     Form::PersFields, "mmi/engine pers/core"},
    {MSG_ID_INTERVAL_STEP, INTERVAL_STEP_BYTES, "UIMMI: mmi_PostPersRequest1D60", "PERS: IntervalStep",
     Form::PersFields, "mmi/engine pers/core"},
    {IO_ACC_MSG_DESIRED, IO_ACC_DESIRED_BYTES, "UIMMI: mmi_AccessoryLightSet", "PERS: io_LinkSetMode2403",
     Form::PersFields, "mmi/engine pers/core"},
    {IO_ACC_MSG_TARGET, IO_ACC_TARGET_BYTES, "UIMMI: mmi_SerialPortClaim (a copy)", "PERS: io_LinkMessage2404",
     Form::PersFields, "mmi/engine pers/core"},
    // The call services' notifications and own messages (calls, calls/arbiter,
    // calls/emergency; messages/uimmi_engine.h, messages/pers.h, messages/cp.h).
    {MSG_ID_PREVIEW_RESULT, PREVIEW_RESULT_BYTES, "PERS: call_OnMsg1C10 (call_SendMessage1C11)",
     "UIMMI: mmi_OnPreviewResult, the screens", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_PREVIEW_ARM, PREVIEW_ARM_BYTES, "PERS: call_OnMsg1C10 (call_SendMessage1C12)", "UIMMI: mmi_OnPreviewArm",
     Form::PersFields, "calls mmi/engine"},
    {MSG_ID_CALL_FRAME, CALL_FRAME_MSG_BYTES, "PERS, CP: the frame builders (call_SendCallFrameFrom)",
     "API: the voice call report, the status resource; UIMMI: mmi_OnCallFrame, the home screen", Form::PersFields,
     "calls device_api/resources"},
    {MSG_ID_ALERT_TAKEN, ALERT_TAKEN_BYTES, "PERS: the indications' alert rule (call_SendAlertTaken)",
     "UIMMI: mmi_OnCallEnded, the home and list screens", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_REQUEST_RESULT, REQUEST_RESULT_BYTES, "PERS: the finishing services (call_SendRequestResult)",
     "API: the voice sessions; UIMMI: the home screen's scan display", Form::PersFields,
     "calls device_api/resources"},
    {MSG_ID_CONTEXT_REPORT, CONTEXT_REPORT_BYTES, "PERS: the channel context loader, the call request manager",
     "UIMMI: delivered, the preview's capture; API: the text and emergency resources", Form::PersFields,
     "calls mmi/engine"},
    {MSG_ID_SHORT_DATA_PARTY, SHORT_DATA_PARTY_BYTES, "PERS: the received short data report (call_SendMessage1C1C)",
     "UIMMI: taken by no module; the position areas", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_SERVICE_OUTCOME, SERVICE_OUTCOME_BYTES, "PERS: the unit-to-unit and request services (call_SendMessage1C1D)",
     "UIMMI: mmi_OnNotify1C1D, the dialogs; SISCM: RowFlag1C", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_RECEIVED_RECORDS, RECEIVED_RECORDS_BYTES, "PERS: the received framing (call_SendReceivedRecords)",
     "API: the voice talker; UIMMI: mmi_OnCallUpdate, the home screen's party view; SISCM: RowText", Form::PersFields,
     "calls device_api/resources"},
    {MSG_ID_PARTY_NOTICE, PARTY_NOTICE_BYTES, "PERS: the unit call, the interconnect (call_SendMessage1C21)",
     "UIMMI: delivered, the home screen's call text", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_DATA_PATH_NOTICE, DATA_PATH_NOTICE_BYTES, "PERS: the data packet transmit path (call_SendMessage1C23)",
     "UIMMI: mmi_Notify1C23", Form::Addressed, "calls mmi/engine"},
    {MSG_ID_REQUEST_SENT, REQUEST_SENT_BYTES, "PERS: the data packet transmit path (call_SendMessage1C25)",
     "UIMMI: popup 163", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_CHANNEL_SERVICE_REQUEST, CHANNEL_SERVICE_REQUEST_BYTES,
     "PERS: the list screens' selection, the programmable actions (call_SendMessage1C29)",
     "UIMMI: mmi_OnNotify1C29, the home screen, the dialogs", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_CHANGE_RESULT, CHANGE_RESULT_BYTES, "PERS: the channel selection (call_SendChangeResult)",
     "UIMMI: mmi_OnNotify1CAA, the home and list screens; PERS: ListEvent1CAA; SISCM: Row1CAA", Form::PersFields,
     "calls mmi/engine"},
    {MSG_ID_ADDRESS_RESULT, ADDRESS_RESULT_BYTES, "PERS: the channel selection, the channel information",
     "UIMMI: mmi_OnNotify1CAE, the home screen; PERS: the pending view", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_ZONE_ENTRY_REPLY, ZONE_ENTRY_REPLY_BYTES, "PERS: the call request manager (call_OnMsg1D1A)",
     "UIMMI: taken, no action", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_STATUS_REPLY, STATUS_REPLY_BYTES, "PERS: the radio status (call_RadioStatusCheck)",
     "UIMMI: mmi_OnNotify1D42", Form::PersFields, "calls mmi/engine"},
    {MSG_ID_MESSAGE_VIEW, MESSAGE_VIEW_BYTES, "PERS: the stored message lists (the view report)",
     "UIMMI: mmi_OnNotify1D5C; API: the received text", Form::PersFields, "calls/arbiter mmi/engine"},
    {MSG_ID_MESSAGE_LIST_REPLY, MESSAGE_LIST_REPLY_BYTES, "PERS: the stored message lists (a request's reply)",
     "UIMMI: taken by no module", Form::PersFields, "calls/arbiter mmi/engine"},
    {MSG_ID_STORED_LIST_B_CHANGED, MSG_EVENT_BYTES, "PERS: the stored message lists (list B saved)",
     "PERS: ui_ListSlotsOnEvent", Form::EventBody, "calls/arbiter pers/core"},
    {MSG_ID_STORED_LIST_A_CHANGED, MSG_EVENT_BYTES, "PERS: the stored message lists (list A saved)",
     "PERS: ui_ListSlotsOnEvent", Form::EventBody, "calls/arbiter pers/core"},
    {MSG_ID_EMERGENCY_START, sizeof(TaskMessage), "PERS: the emergency procedure's start", "PERS: call_OnRequest1413",
     Form::HeadAlone, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_CHANNEL_READY, sizeof(TaskMessage), "PERS: the emergency channel step (ready)",
     "PERS: call_OnRequest1414", Form::HeadAlone, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_TEARDOWN_DONE, MSG_EVENT_BYTES, "PERS: the emergency teardown", "PERS: call_OnRequest1415",
     Form::EventBody, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_ALARM_RETRY, MSG_WORD_BYTES, "timer: the emergency alarm's retry (its start count)",
     "PERS: call_OnRequest1416", Form::Word, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_PAUSE_EXPIRED, MSG_EVENT_BYTES, "timer: the emergency cycle's pause", "PERS: call_OnRequest1417",
     Form::EventBody, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_ACTIVE_EXPIRED, MSG_EVENT_BYTES, "timer: the emergency cycle's active time",
     "PERS: call_OnRequest1418", Form::EventBody, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_CHANNEL_REFUSED, sizeof(TaskMessage), "PERS: the emergency channel step (refused)",
     "PERS: call_OnRequest1419", Form::HeadAlone, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_GRANTED, EMERGENCY_GRANTED_BYTES, "PERS: the emergency channel step (activity started)",
     "PERS: call_OnRequest141A", Form::PersFields, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_WAIT_MASK, EMERGENCY_WAIT_MASK_BYTES, "PERS: the emergency channel step (wait bits)",
     "PERS: call_EmergencyWaitMask", Form::PersFields, "calls/emergency pers/core"},
    {MSG_ID_NETWORK_CHANGED, MSG_WORD_BYTES, "PERS: the exclusive level's network tracking",
     "PERS: call_OnRequest141D", Form::Word, "calls/emergency pers/core"},
    {MSG_ID_SESSION_CLOSE, MSG_WORD_BYTES, "timer: a call session's close timer (its handle)",
     "PERS: call_OnRequest142A", Form::Word, "calls/emergency pers/core"},
    {MSG_ID_EMERGENCY_FLAGS, EMERGENCY_FLAGS_BYTES, "PERS: the emergency channel step (on), the exit (off)",
     "CP: path_SetMessageFlags, Trunking1802", Form::PersFields, "calls/emergency cp/core"},
    {MSG_ID_PARAMETER_SET, PARAMETER_SET_BYTES, "PERS: the relay of 0x1CED", "CP: cp_ChannelParamMessage",
     Form::PersFields, "calls/emergency cp/core"},
    {MSG_ID_OVERRIDE_VALUES_QUERY, OVERRIDE_VALUES_QUERY_BYTES, "PERS: the relay of 0x2815",
     "CP: cp_ChannelParamMessage", Form::PersFields, "calls/emergency cp/core"},
    {MSG_ID_EMERGENCY_STARTED, EMERGENCY_STARTED_BYTES, "PERS: the emergency channel step (started)",
     "UIMMI: mmi_OnNotify1C87; PERS: the supervision hold", Form::PersFields, "calls/emergency mmi/engine"},
    {MSG_ID_EMERGENCY_STATUS, EMERGENCY_STATUS_MSG_BYTES, "PERS: call_EmergencySendStatus",
     "UIMMI: A1C89, the home screen; PERS: EmergencyStatus", Form::PersFields, "calls/emergency mmi/engine"},
    {MSG_ID_EMERGENCY_CYCLE_RESULT, EMERGENCY_CYCLE_RESULT_BYTES, "PERS: the emergency cycle (a command's result)",
     "UIMMI: A1D1C", Form::PersFields, "calls/emergency mmi/engine"},
    {MSG_ID_CHANNEL_REQUEST, CHANNEL_REQUEST_BYTES, "PERS: the relay of 0x0C30, the channel requests, the zone lists",
     "PERS: SubmitOrMessage2800", Form::PersFields, "calls/emergency pers/core"},
    {MSG_ID_PAIRING_NOTICE, PAIRING_NOTICE_BYTES, "PERS: the relay of 0x0C32", "PERS: ui_PairingSet",
     Form::PersFields, "calls/emergency pers/services"},
    {MSG_ID_EXCLUSIVE_LEVEL, EXCLUSIVE_LEVEL_BYTES, "PERS: the exclusive level", "SISCM: RowSelectionIndication",
     Form::PersFields, "calls/emergency serial_cmd"},
    // The serial command port's, trunking's and the test console's, continued
    // (serial_cmd, trunking, test_console).
    {MSG_ID_LEVEL_SAMPLES_DONE, MSG_EVENT_BYTES, "CP: the test console's level measurement",
     "CP: cctm_RunPendingMeasurement", Form::EventBody, "test_console cp/core"},
    {MSG_ID_SWEEP_COARSE_SAMPLE, MSG_EVENT_BYTES, "timer: the test console's coarse sweep",
     "CP: cctm_AgcCoarseSample", Form::EventBody, "test_console cp/core"},
    {MSG_ID_SWEEP_FINE_SAMPLE, MSG_EVENT_BYTES, "timer: the test console's fine sweep", "CP: cctm_AgcFineSample",
     Form::EventBody, "test_console cp/core"},
    {MSG_ID_SWEEP_COARSE_DONE, MSG_EVENT_BYTES, "CP: the test console's coarse step",
     "CP: cctm_AgcCoarseStepDone", Form::EventBody, "test_console cp/core"},
    {MSG_ID_SWEEP_FINE_START, MSG_EVENT_BYTES, "CP: the test console's coarse sweep (its end)",
     "CP: cctm_AgcFineStart", Form::EventBody, "test_console cp/core"},
    {MSG_ID_SWEEP_FINE_DONE, MSG_EVENT_BYTES, "CP: the test console's fine step", "CP: cctm_AgcFineStepDone",
     Form::EventBody, "test_console cp/core"},
    {MSG_ID_TONE_SEQ_STEP, MSG_EVENT_BYTES, "timer: the test console's tone sequence (run byte)",
     "CP: cctm_ToneSeqStepEvent", Form::EventBody, "test_console cp/core"},
    {MSG_ID_TX_LEVEL, TX_LEVEL_BYTES, "SISCM: the remote session's P", "CP: call_HandleCpMsg180d",
     Form::PersFields, "serial_cmd cp/core"},
    {MSG_ID_DIGIT_LENGTHS, DIGIT_LENGTHS_BYTES, "SISCM: the remote session's I", "CP: cp_OnDigitLengthMessage",
     Form::PersFields, "serial_cmd cp/core"},
    {SEQ_MSG_TEXT_OVERRIDE, SEQ_TEXT_OVERRIDE_BYTES, "SISCM: the remote session's N", "CP: sig_SeqSetTextOverride",
     Form::PersFields, "serial_cmd cp/core"},
    {MSG_ID_ONE_SHOT_LC, ONE_SHOT_LC_BYTES, "SISCM: the remote session's UZH", "CP: p25_TxSetLinkControl",
     Form::PersFields, "serial_cmd cp/core"},
    {MSG_ID_TEST_OVERRIDES, TEST_OVERRIDES_BYTES, "SISCM: the remote session's UZL", "CP: the test overrides",
     Form::PersFields, "serial_cmd cp/core"},
    {MSG_ID_TEST_CALL_PARAMS, TEST_CALL_PARAMS_BYTES, "SISCM: the remote session's UZF",
     "CP: the test call parameters", Form::PersFields, "serial_cmd cp/core"},
    {MSG_ID_ACTIVITY_SETTING_0, ACTIVITY_SETTING_BYTES, "SISCM: the settings command's D0",
     "PERS: mode 2 (logged, no taker)", Form::PersFields, "serial_cmd pers/mode2"},
    {MSG_ID_ACTIVITY_SETTING_2, ACTIVITY_SETTING_BYTES, "SISCM: the settings command's D2",
     "PERS: mode 2 (logged, no taker)", Form::PersFields, "serial_cmd pers/mode2"},
    {MSG_ID_ACTIVITY_SETTING_1, ACTIVITY_SETTING_BYTES, "SISCM: the settings command's D1",
     "PERS: mode 2 (logged, no taker)", Form::PersFields, "serial_cmd pers/mode2"},
    {MSG_ID_LEVEL_ON, LEVEL_ON_BYTES, "SISCM: the settings command's level switch", "PERS: pers_OnMsg2831",
     Form::Addressed, "serial_cmd pers/core"},
    {SCP_MSG_DATA_HANDOVER, SCP_DATA_HANDOVER_BYTES, "SISCM: scp_DataHandOver",
     "PERS: the request dispatch (cp_InbandSessionRequest)", Form::PersFields, "serial_cmd pers/core"},
    {TRK_MSG_SELECT_GROUP_RECORD, 16, "SISCM: the remote session's UB; PERS: the record ring list",
     "PERS: trk_SelectGroupRecord", Form::PersFields, "serial_cmd pers/mode2"},
    {PERS_MSG_EMERGENCY_INTENT, 16, "SISCM: the settings command's 21, 22; the emergency input and others",
     "PERS: call_EmergencyOnIntent", Form::PersFields, "serial_cmd pers/core"},
    {CALL_MSG_MESSAGE_COMMAND, 200, "SISCM: the dial command", "PERS: call_OnMsg282E", Form::PersFields,
     "serial_cmd pers/core"},
    {MSG_ID_DISPLAY_TYPE, DISPLAY_TYPE_BYTES, "SISCM: the extension groups' G 6 S 2", "UIMMI_ENGINE: A1D4C",
     Form::PersFields, "serial_cmd mmi/engine"},
    {MSG_ID_REMOTE_REQUEST, 16, "SISCM: the query command's 7, the extension groups' G 6 S 1",
     "UIMMI_ENGINE: mmi_RemoteRequest", Form::PersFields, "serial_cmd mmi/engine"},
    {MSG_ID_CHANNEL_REFUSED, MSG_WORD_BYTES, "PERS: trunking's network setup; CP: the network context",
     "PERS: call_OnEvent0C12", Form::Word, "trunking pers/core"},
    {ISP_MSG_SIGNALLING, ISP_SIGNALLING_BYTES, "PERS: trunking's inbound signalling queue", "CP: p25_QueueSignalling",
     Form::PersFields, "trunking cp/core"},
    {TRK_MSG_CRYPTO_CP_REPORT, TRK_CRYPTO_CP_REPORT_SIZE, "PERS: trunking's group key state", "CP: trk_HandleCpMsg1861",
     Form::PersFields, "trunking cp/core"},
    {TRK_MSG_SELECTOR_LOCK, TRK_SELECTOR_LOCK_BYTES, "PERS: trunking's regrouping (selector lock)",
     "UIMMI_ENGINE: mmi_OnHeadSetting", Form::PersFields, "trunking mmi/engine"},
    {TRK_MSG_ANNOUNCE_END, 24, "PERS: trunking's announcement queue (an item ended)",
     "UIMMI_ENGINE: mmi_OnNotify1CA2; PERS: zone_Message1CA2", Form::PersFields, "trunking mmi/engine"},
    {TRK_MSG_CRYPTO_CAPABILITY, TRK_CRYPTO_CAPABILITY_SIZE, "PERS: trunking's group key capability",
     "UIMMI: the heads' On1CBA", Form::PersFields, "trunking mmi/heads"},
    {TRK_MSG_CRYPTO_STATE, TRK_CRYPTO_STATE_SIZE, "PERS: trk_ReportGroupCryptoState",
     "UIMMI_ENGINE: A1CBB; the heads' On1CBB; the home screen", Form::PersFields, "trunking mmi/engine"},
    {MSG_ID_MEASURE_ANSWER, MEASURE_ANSWER_BYTES,
     "PERS: trunking's operation state and registration; the call services' value reply; UIMMI: indicator reports",
     "SISCM: RowSelectionSub; UIMMI_ENGINE: the dialogs, the frequency dialog", Form::PersFields,
     "trunking serial_cmd"},
    {TRK_MSG_SITE_RANKING, TRK_SITE_RANKING_BYTES, "PERS: trunking's hunt (site found or lost)",
     "SISCM: RowRadioStatus", Form::PersFields, "trunking serial_cmd"},
    {TRK_MSG_STATUS_RECEIVED, 56, "PERS: trunking's unit services (a status received)",
     "PERS: the device API's received statuses", Form::PersFields, "trunking device_api/resources"},
    {LIST_MSG_ID_RING, 16, "PERS: the status list (kind 32)", "PERS: trk_HandleSelectStatus", Form::PersFields,
     "ui/lists pers/mode2"},
    {LIST_MSG_UNIT_SERVICE, 16, "PERS: the message list (kind 33)", "PERS: trk_HandleSelectMessage",
     Form::PersFields, "ui/lists pers/mode2"},
    {TRK_MSG_KEY_REPORT, TRK_KEY_REPORT_BYTES, "PERS: trunking's traffic keys", "PERS: trk_RequestBookkeeping",
     Form::PersFields, "trunking pers/mode2"},
    {TRK_MSG_SITE_LIST_NAME, TRK_SITE_LIST_NAME_BYTES, "CP: trunking's site list (the name)",
     "PERS: mode 2's TextNotice", Form::PersFields, "trunking pers/mode2"},
};

// The sending folders whose every listed message has a shared definition.
const char* const kDefinedFolders[] = {"calls/slots",       "calls/datalink",    "cp/scan",         "cp/channel",      "cp/core",
                                       "cp/audio",          "cp/netscan",      "cp/network",      "radio_hw",
                                       "drivers",           "core",            "location/requests", "location/report",
                                       "location/gps",      "location/units",  "location/areas",  "p25/link",
                                       "p25/packet_data",   "ui/position",     "ui/framework",    "pers/trunked",
                                       "pers/status",       "pers/mode2",      "pers/core",
                                       "pers/services",     "pers",            "ui/lists",        "ui/dialogs",
                                       "ui/entry",
                                       "Bluetooth",         "Bluetooth/port",  "device_api",      "mmi/low",
                                       "mmi/texts",         "packet_data/accessory", "mmi/heads",
                                       "calls",             "calls/arbiter",   "calls/emergency",
                                       "serial_cmd",        "trunking",        "test_console"};

// The PERS task's messages with fields: each field where its header puts it
// (`at`), its width in bytes (big-endian), an example value, and the offset
// the message's layout gives (`given`); the size is the header's.
struct PersField {
  uint32_t at;
  uint8_t width;
  uint32_t value;
  uint32_t given;
};
struct PersFieldRow {
  uint16_t id;
  uint32_t size;
  std::vector<PersField> fields;
};
const std::vector<PersFieldRow>& PersFieldTable() {
  static const std::vector<PersFieldRow> table = {
      {SUP_MSG_TILT_ANGLES, SUP_TILT_ANGLES_BYTES, {{SUP_TILT_ANGLES_AT_FLAG, 4, 1, 12}, {SUP_TILT_ANGLES_AT_ANGLES, 2, 0x3C2D, 16}}},
      {SUP_MSG_STATE, SUP_STATE_BYTES, {{SUP_STATE_AT_STATE, 4, 3, 12}}},
      {SUP_MSG_PROGRESS, SUP_PROGRESS_BYTES, {{SUP_PROGRESS_AT_PROGRESS, 2, 1000, 12}, {SUP_PROGRESS_AT_SECONDS, 4, 3600, 16}}},
      {PERS_MSG_EMERGENCY_TOGGLE_REPLY, PERS_TOGGLE_REPLY_BYTES,
       {{PERS_TOGGLE_REPLY_AT_TOGGLE, 1, 1, 12}, {PERS_TOGGLE_REPLY_AT_ARG, 1, 1, 13}}},
      {PERS_MSG_PHONE_RECORD, PERS_PHONE_RECORD_BYTES, {{PERS_PHONE_RECORD_AT_RECORD, 2, 4, 12}, {PERS_PHONE_RECORD_AT_FLAG, 1, 1, 14}}},
      {PERS_MSG_CALL_PARTY, PERS_CALL_PARTY_SIZE,
       {{PERS_CALL_PARTY_AT_CALL_TYPE, 4, 4, 8},
        {PERS_CALL_PARTY_AT_ACTIVITY, 4, 0, 12},
        {PERS_CALL_PARTY_AT_DIRECTION, 4, 2, 16},
        {PERS_CALL_PARTY_AT_CLASS, 4, 0, 20},
        {PERS_CALL_PARTY_AT_SOURCE_LENGTH, 1, 6, 31},
        {PERS_CALL_PARTY_AT_SOURCE, 2, 0x3030, 32},  // "00A1B2"'s first two
        {PERS_CALL_PARTY_AT_UNIT, 4, 0x00A1B2, 48},
        {PERS_CALL_PARTY_AT_NETWORK, 2, 3, 416}}},
      {PERS_MSG_SERVICE_MASK, PERS_SERVICE_MASK_BYTES, {{PERS_SERVICE_MASK_AT_MASK, 4, 0x3A, 12}}},
      {PERS_MSG_TEXT_NOTICE, PERS_TEXT_NOTICE_BYTES,
       {{PERS_TEXT_NOTICE_AT_FLAG, 1, 1, 12}, {PERS_TEXT_NOTICE_AT_LENGTH, 1, 2, 13}, {PERS_TEXT_NOTICE_AT_TEXT, 2, 0x4142, 14}}},
      {PERS_MSG_BATTERY_REPORT, PERS_BATTERY_REPORT_BYTES,
       {{PERS_BATTERY_AT_KIND, 4, 1, 12},
        {PERS_BATTERY_AT_CLASS, 4, 4, 16},
        {PERS_BATTERY_AT_VALUE, 2, 3700, 20},
        {PERS_BATTERY_AT_X, 1, 1, 22},
        {PERS_BATTERY_AT_LEVEL, 1, 50, 23},
        {PERS_BATTERY_AT_Y, 1, 1, 24},
        {PERS_BATTERY_AT_Z, 1, 1, 25},
        {PERS_BATTERY_AT_BARS, 1, 3, 26}}},
      {PERS_MSG_SWITCH_A_REPORT, PERS_SWITCH_A_REPORT_BYTES,
       {{PERS_SWITCH_A_AT_STATE, 4, 2, 12},
        {PERS_SWITCH_A_AT_CODE, 4, 7, 16},
        {PERS_SWITCH_A_AT_TIME, 1, 10, 20},
        {PERS_SWITCH_A_AT_DATE, 1, 3, 24},
        {PERS_SWITCH_A_AT_DATE + 2, 2, 23, 26},
        {PERS_SWITCH_A_AT_DATE + 4, 4, 5, 28}}},
      {PERS_MSG_CLOCK_REPORT, PERS_CLOCK_REPORT_BYTES,
       {{PERS_CLOCK_REPORT_AT_TIME, 1, 10, 12},
        {PERS_CLOCK_REPORT_AT_DATE, 1, 3, 16},
        {PERS_CLOCK_REPORT_AT_DATE + 2, 2, 23, 18},
        {PERS_CLOCK_REPORT_AT_DATE + 4, 4, 5, 20},
        {PERS_CLOCK_REPORT_AT_KIND, 4, 2, 24},
        {PERS_CLOCK_REPORT_AT_VALID, 1, 1, 28}}},
      {PERS_MSG_CLOCK_SET_RESULT, PERS_CLOCK_SET_RESULT_BYTES, {{PERS_CLOCK_SET_RESULT_AT_TAKEN, 1, 1, 12}}},
      {PERS_MSG_SELECTION_NOTICE, PERS_SELECTION_NOTICE_BYTES,
       {{PERS_SELECTION_NOTICE_AT_FIRST, 1, 1, 12}, {PERS_SELECTION_NOTICE_AT_SECOND, 1, 0, 13}}},
      {PERS_MSG_CLOCK_SELECTION_REPORT, PERS_CLOCK_SELECTION_REPORT_BYTES,
       {{PERS_SELECTION_REPORT_AT_COUNT, 1, 4, 12},
        {PERS_SELECTION_REPORT_AT_VALID, 1, 1, 13},
        {PERS_SELECTION_REPORT_AT_LENGTH, 1, 2, 14},
        {PERS_SELECTION_REPORT_AT_NAME, 2, 0x5554, 15},
        {PERS_SELECTION_REPORT_AT_VALUE, 2, 17, 30}}},
      {PERS_MSG_SESSION_FLAG, PERS_SESSION_FLAG_BYTES, {{PERS_SESSION_FLAG_AT_FLAG, 4, 1, 12}}},
      {PERS_MSG_SWITCH_OFF_VALUE, MSG_OFF_VALUE_BYTES, {{MSG_OFF_VALUE_AT_VALUE, 2, 0x0102, 8}}},
      {PERS_MSG_SELECTOR_VALUE, MSG_SELECTOR_VALUE_BYTES,
       {{MSG_SELECTOR_VALUE_AT_CHANNEL, 2, 0x0203, 8}, {MSG_SELECTOR_VALUE_AT_NUMBER, 1, 4, 10}}},
      {PERS_MSG_INHIBIT_NOTICE, MSG_INHIBIT_NOTICE_BYTES, {{MSG_INHIBIT_NOTICE_AT_STATE, 4, 2, 12}}},
      {PERS_MSG_CP_CONTROL_1830, PERS_CP_CONTROL_BYTES, {{PERS_CP_CONTROL_AT_NODE, 1, 8, 10}, {PERS_CP_CONTROL_AT_ASSERTED, 1, 1, 12}}},
      {PERS_MSG_CP_CONTROL_1831, PERS_CP_CONTROL_BYTES, {{PERS_CP_CONTROL_AT_NODE, 1, 8, 10}, {PERS_CP_CONTROL_AT_ASSERTED, 1, 0, 12}}},
      {PERS_MSG_FORWARD_ACTION, PERS_FORWARD_ACTION_BYTES,
       {{PERS_FORWARD_ACTION_AT_OP, 4, 5, 8},
        {PERS_FORWARD_ACTION_AT_ASSERTED, 1, 1, 12},
        {PERS_FORWARD_ACTION_AT_ARG1, 2, 0x0A0B, 14},
        {PERS_FORWARD_ACTION_AT_ARG2, 2, 0xFFFF, 16}}},
      {ALERT_MSG_REQUEST, ALERT_REQUEST_SIZE,
       {{ALERT_REQUEST_AT_COMMAND, 4, 1, 12},
        {ALERT_REQUEST_AT_ON, 1, 1, 16},
        {ALERT_REQUEST_AT_SLOT, 4, 3, 20},
        {ALERT_REQUEST_AT_ORIGIN, 1, 8, 24},
        {ALERT_REQUEST_AT_SELECTOR, 1, 0, 25}}},
      {PERS_MSG_RADIO_STATE, PERS_RADIO_STATE_BYTES, {{PERS_RADIO_STATE_AT_STATE, 4, 6, 12}, {PERS_RADIO_STATE_AT_FLAG, 4, 0, 16}}},
      {PERS_MSG_POWER_OFF_WARNING, PERS_POWER_OFF_WARNING_BYTES,
       {{PERS_POWER_OFF_WARNING_AT_KIND, 4, 1, 12}, {PERS_POWER_OFF_WARNING_AT_FLAG, 1, 1, 16}}},
      {PERS_MSG_CHANNEL_RECORD, PERS_CHANNEL_RECORD_BYTES,
       {{PERS_CHANNEL_RECORD_AT_CHANNEL, 2, 0x0102, 12},
        {PERS_CHANNEL_RECORD_AT_ROUTE, 1, 0, 14},
        {PERS_CHANNEL_RECORD_AT_VALUE, 4, 7, 20},
        {PERS_CHANNEL_RECORD_AT_SHORT, 2, 0x4142, 24},
        {PERS_CHANNEL_RECORD_AT_LONG, 2, 0x4344, 33},
        {PERS_CHANNEL_RECORD_AT_FLAG, 1, 1, 194}}},
      {PERS_MSG_SELECTION_REPORT, PERS_SELECTION_REPORT_BYTES,
       {{PERS_SELECTION_REPORT_AT_CODE, 1, 2, 12},
        {PERS_SELECTION_REPORT_AT_CODE + 1, 1, 1, 13},
        {PERS_SELECTION_REPORT_AT_CODE + 5, 1, 1, 17},
        {PERS_SELECTION_REPORT_AT_CODE + PERS_SELECTION_REPORT_FIELDS - 1, 1, 0, 18}}},
      {PERS_MSG_MODE_REPORT, PERS_MODE_REPORT_BYTES,
       {{PERS_MODE_REPORT_AT_MODE, 4, 2, 12}, {PERS_MODE_REPORT_AT_REASON, 4, 7, 16}, {PERS_MODE_REPORT_AT_NODE, 1, 1, 20}}},
      {PERS_MSG_DATA_JOB_PROGRESS, DATA_JOB_SLOT_WORD_BYTES, {{DATA_JOB_AT_SLOT, 2, 2, 8}, {DATA_JOB_AT_WORD, 4, 3, 12}}},
      {PERS_MSG_DATA_JOB_FIX_REQUEST, DATA_JOB_SLOT_WORD_BYTES,
       {{DATA_JOB_AT_SLOT, 2, 1, 8}, {DATA_JOB_AT_WORD, 4, PERS_FIX_CALLBACK_DATA_JOB, 12}}},
      {PERS_MSG_DATA_JOB_OVERFLOW, DATA_JOB_OVERFLOW_BYTES, {{DATA_JOB_AT_SLOT, 2, DATA_JOB_OVERFLOW_SLOT, 8}}},
      {PERS_MSG_SENTENCE_REPLY, PERS_SENTENCE_REQUEST_BYTES,
       {{PERS_SENTENCE_REQUEST_AT_TEXT, 4, 0x41424344, 8}, {PERS_SENTENCE_REQUEST_AT_COUNT, 2, 5, 22}}},
      {PERS_MSG_SENTENCE_QUERY_START, PERS_SENTENCE_START_BYTES,
       {{PERS_SENTENCE_START_AT_QUERY, 1, '$', 8},
        {PERS_SENTENCE_START_AT_CODE, 4, 0x41424344, 9},
        {PERS_SENTENCE_START_AT_FLAG, 1, 1, 18},
        {PERS_SENTENCE_START_AT_CALLBACK, 4, 2, 20}}},
      {PERS_MSG_FIX_REQUEST, PERS_FIX_REQUEST_BYTES, {{PERS_FIX_REQUEST_AT_BYTE, 1, 1, 8}, {PERS_FIX_REQUEST_AT_KIND, 4, 2, 12}}},
      {PERS_MSG_ACTION_RESULT, PERS_ACTION_RESULT_BYTES, {{PERS_ACTION_RESULT_AT_ID, 2, 1, 12}, {PERS_ACTION_RESULT_AT_RESULT, 4, 0, 16}}},
      {PERS_MSG_ACTION_KEY_RESULT, PERS_KEY_RESULT_BYTES, {{PERS_KEY_RESULT_AT_KEY, 4, 94, 12}, {PERS_KEY_RESULT_AT_RESULT, 4, 1, 16}}},
      {PERS_MSG_ACTION_HANDED_ON, PERS_HANDED_ON_BYTES,
       {{PERS_HANDED_ON_AT_CHANNEL, 2, 0x1234, 12},
        {PERS_HANDED_ON_AT_RESULT, 4, PERS_HANDED_ON_RESULT, 16},
        {PERS_HANDED_ON_AT_BYTE, 1, 3, 20},
        {PERS_HANDED_ON_AT_PARAM1, 4, 0xA1B2C3D4, 24},
        {PERS_HANDED_ON_AT_PARAM2, 4, 5, 28}}},
      {PERS_MSG_ACTION_SUB23_ON, PERS_SUB23_ON_BYTES, {{PERS_SUB23_ON_AT_VALUE, 4, 0x0102, 12}, {PERS_SUB23_ON_AT_SECOND, 4, 0xFFFF, 16}}},
      {PERS_MSG_ACTION_SUB23_OFF, PERS_SUB23_OFF_BYTES, {{PERS_SUB23_OFF_AT_VALUE, 2, 0x0102, 12}}},
      {PERS_MSG_ACTION_SUB37, PERS_SUB37_BYTES, {{PERS_SUB37_AT_WORD, 4, 0, 12}, {PERS_SUB37_AT_FLAG, 1, 1, 16}}},
      {PERS_MSG_IO_FUNCTION_REPORT, PERS_IO_FUNCTION_REPORT_BYTES,
       {{PERS_IO_REPORT_AT_FUNCTION, 4, 14, 12},
        {PERS_IO_REPORT_AT_EXPLICIT, 1, 1, 16},
        {PERS_IO_REPORT_AT_STATE, 1, 1, 17},
        {PERS_IO_REPORT_AT_ARGUMENT, 1, 1, 18},
        {PERS_IO_REPORT_AT_SET, 1, 1, 19},
        {PERS_IO_REPORT_AT_NAME, 2, 0x4F75, 21},
        {PERS_IO_REPORT_AT_NAME_LENGTH, 1, 2, 36}}},
      {PERS_MSG_IO_LACKING_LINE, PERS_IO_LACKING_LINE_BYTES,
       {{PERS_IO_LINE_AT_LINE, 4, 7, 12}, {PERS_IO_LINE_AT_DEFAULT, 4, 1, 16}, {PERS_IO_LINE_AT_OPERATION, 4, 1, 24}}},
      {PERS_MSG_IO_LACKING_VALUE, PERS_IO_LACKING_VALUE_BYTES, {{PERS_IO_LINE_AT_LINE, 4, 7, 12}, {PERS_IO_VALUE_AT_VALUE, 1, 1, 16}}},
      {PERS_MSG_POWER_DOWN_REQUEST, PERS_POWER_DOWN_REQUEST_BYTES, {{PERS_POWER_DOWN_REQUEST_AT_KIND, 4, 2, 12}}},
      {0x1CAB, PERS_LIST_DETAILS_BYTES,
       {{PERS_LIST_DETAILS_AT_LIST, 2, 3, 12},
        {PERS_LIST_DETAILS_AT_CODE_B, 4, 2, 16},
        {PERS_LIST_DETAILS_AT_TYPE, 4, 1, 20},
        {PERS_LIST_DETAILS_AT_CODE_A, 4, 3, 24},
        {PERS_LIST_DETAILS_AT_BYTE, 1, 1, 28},
        {PERS_LIST_DETAILS_AT_LIST_NAME + 52, 1, 4, 84},  // the name lengths the heads read
        {PERS_LIST_DETAILS_AT_B_NAME + 52, 1, 4, 172},
        {PERS_LIST_DETAILS_AT_D_NAME + 52, 1, 4, 260},
        {PERS_LIST_DETAILS_AT_MEMBER, 1, 1, 296},
        {PERS_LIST_DETAILS_AT_ZONE + 1, 2, 0x5A31, 301},  // the zone's name
        {PERS_LIST_DETAILS_AT_ZONE + 48, 4, 7, 348},      // its number
        {PERS_LIST_DETAILS_AT_FLAGS, 1, 1, 388},
        {PERS_LIST_DETAILS_AT_ECHO, 2, 0x0102, 392}}},
      {0x1CA8, PERS_LIST_MEMBER_BYTES, {{PERS_LIST_MEMBER_AT_MEMBER, 1, 1, 12}}},
      {0x1CB0, PERS_ENTRY_ECHO_BYTES, {{PERS_ENTRY_ECHO_AT_WORD, 4, 1, 12}, {PERS_ENTRY_ECHO_AT_ECHO, 2, 0x0001, 18}}},
      {PERS_MSG_POSITION_FEED_OFF, PERS_FEED_OFF_BYTES, {{PERS_FEED_OFF_AT_CODE, 4, 0, 12}, {PERS_FEED_OFF_AT_VALUE, 1, 1, 16}}},
      {0x2820, PERS_FIX_REQUEST_BYTES, {{PERS_FIX_REQUEST_AT_BYTE, 1, 0, 8}, {PERS_FIX_REQUEST_AT_KIND, 4, 2, 12}}},
      {PERS_MSG_POSITION_REPORT, PERS_POSITION_REPORT_BYTES,
       {{PERS_POSITION_AT_LENGTH, 2, 17, 8}, {PERS_POSITION_AT_BYTES, 4, 0x12345678, 10}}},
      {MSG_ID_POSITION_TEXT, POSITION_TEXT_BYTES,
       {{POSITION_TEXT_AT_IDENTIFIER, 4, 0, 8},
        {POSITION_TEXT_AT_KIND, 4, POSITION_TEXT_KIND_SENTENCES, 44},
        {POSITION_TEXT_AT_VALUE, 1, 0, 48},
        {POSITION_TEXT_AT_FLAG, 1, 0, 49},
        {POSITION_TEXT_AT_TEXT, 2, 0x2441, 50}}},
      {PERS_MSG_NMEA_FORWARD, PERS_NMEA_FORWARD_MIN,
       {{PERS_NMEA_FORWARD_AT_SOURCE, 4, 0x00012345, 8},
        {PERS_NMEA_FORWARD_AT_SOURCE + 36, 4, 3, 44},  // the kind the serial port reads
        {PERS_NMEA_FORWARD_AT_VALUE, 1, 1, 48},
        {PERS_NMEA_FORWARD_AT_FLAG, 1, 0, 49},
        {PERS_NMEA_FORWARD_AT_TEXT, 1, 'G', 50}}},
      {PERS_MSG_RELAY_STATE, PERS_RELAY_STATE_SIZE,
       {{MSG_RELAY_STATE_AT_REASON, 4, 1, 8},
        {MSG_RELAY_STATE_AT_KIND, 4, 2, 12},
        {MSG_RELAY_STATE_AT_RETRY, 1, 1, 16},
        {MSG_RELAY_STATE_AT_COUNT, 1, 1, 17},
        {MSG_RELAY_STATE_AT_PARAMS, 2, 0x0102, 18}}},
      {CP_MSG_TX_LEVEL_REPORT, CP_TX_LEVEL_REPORT_BYTES,
       {{CP_TX_LEVEL_REPORT_AT_LIMIT, 1, 1, 8}, {CP_TX_LEVEL_REPORT_AT_FLAG, 1, 1, 9}}},
      {PERS_MSG_LIST_REPLY, PERS_LIST_REPLY_BYTES,
       {{PERS_LIST_REPLY_AT_C, 4, 4, 12},
        {PERS_LIST_REPLY_AT_A, 4, 2, 16},
        {PERS_LIST_REPLY_AT_B, 1, 3, 20},
        {PERS_LIST_REPLY_AT_TEXT1, 1, 2, 21},
        {PERS_LIST_REPLY_AT_TEXT1 + 1, 2, 0x4142, 22},
        {PERS_LIST_REPLY_AT_TEXT2, 1, 1, 183},
        {PERS_LIST_REPLY_AT_TEXT2 + 1, 1, 'Z', 184},
        {PERS_LIST_REPLY_AT_D, 2, 0xFFFE, 200},
        {PERS_LIST_REPLY_AT_E, 1, 1, 202}}},
      {PERS_MSG_WORD_1C4B, PERS_WORD_1C4B_BYTES, {{PERS_WORD_1C4B_AT_WORD, 4, 0x01020304, 12}}},
      {PERS_MSG_STATE_1C6B, PERS_STATE_1C6B_BYTES,
       {{PERS_STATE_1C6B_AT_KIND, 4, 3, 12},
        {PERS_STATE_1C6B_AT_FLAG, 1, 2, 16},
        {PERS_STATE_1C6B_AT_VALUE, 4, 0x0A0B0C0D, 20},
        {PERS_STATE_1C6B_AT_PERSONALITY, 4, 5, 24}}},
      {PERS_MSG_REPLY_1C7B, PERS_REPLY_1C7B_BYTES, {{PERS_REPLY_1C7B_AT_VALUE, 2, 0x0102, 12}}},
      {PERS_MSG_CALL_RESULT, PERS_CALL_RESULT_BYTES,
       {{PERS_CALL_RESULT_AT_CODE, 4, 7, 12},
        {PERS_CALL_RESULT_AT_VALUE, 1, 2, 16},
        {PERS_CALL_RESULT_AT_KIND, 4, 3, 20},
        {PERS_CALL_RESULT_AT_FLAG, 4, 1, 24}}},
      {PERS_MSG_CHANNEL_INFO, PERS_CHANNEL_INFO_BYTES,
       {{PERS_CHANNEL_INFO_AT_A, 4, 2, 12},
        {PERS_CHANNEL_INFO_AT_B, 4, 9, 16},
        {PERS_CHANNEL_INFO_AT_C, 1, 1, 20},
        {PERS_CHANNEL_INFO_AT_G, 1, 4, 21},
        {PERS_CHANNEL_INFO_AT_D, 2, 0xFF9C, 22},
        {PERS_CHANNEL_INFO_AT_TEXT, 1, 2, 24},
        {PERS_CHANNEL_INFO_AT_TEXT + 1, 2, 0x4331, 25},
        {PERS_CHANNEL_INFO_AT_E, 2, 80, 36},
        {PERS_CHANNEL_INFO_AT_F, 1, 1, 38},
        {PERS_CHANNEL_INFO_AT_H, 1, 3, 39},
        {PERS_CHANNEL_INFO_AT_PROVIDER, 4, 0, 40},
        {PERS_CHANNEL_INFO_AT_LOG, 1, 1, 44}}},
      {PERS_MSG_CHANNEL_STATUS, PERS_CHANNEL_STATUS_BYTES,
       {{PERS_CHANNEL_STATUS_AT_CHANNEL, 2, 0x0102, 12},
        {PERS_CHANNEL_STATUS_AT_MODE, 4, 2, 16},
        {PERS_CHANNEL_STATUS_AT_STATUS, 4, 0x14000, 20},
        {PERS_CHANNEL_STATUS_AT_C, 4, 6, 24},
        {PERS_CHANNEL_STATUS_AT_E, 1, 1, 28},
        {PERS_CHANNEL_STATUS_AT_SIMPLEX, 1, 1, 29}}},
      {PERS_MSG_GROUP_REPLY, PERS_GROUP_REPLY_BYTES, {{PERS_GROUP_REPLY_AT_A, 1, 1, 12}, {PERS_GROUP_REPLY_AT_B, 4, 0x11223344, 16}}},
      // The channel selection's reports (messages/pers.h).
      {MSG_ID_TRUNKED_LIST_GRANTED, TRUNKED_LIST_GRANTED_BYTES,
       {{CHANNEL_REPORT_AT_VALUE, 2, 3, 12}, {TRUNKED_LIST_AT_CHANNEL, 2, 0x0102, 14}, {TRUNKED_LIST_AT_ADDRESS, 2, 7, 16}}},
      {MSG_ID_TRUNKED_LIST_SUPERSEDED, CHANNEL_REPORT_BYTES, {{CHANNEL_REPORT_AT_VALUE, 2, 3, 12}}},
      {MSG_ID_LIST_MEMBER_REQUEST, CHANNEL_REPORT_BYTES, {{CHANNEL_REPORT_AT_VALUE, 2, 3, 12}, {LIST_MEMBER_AT_ADDRESS, 2, 7, 14}}},
      {MSG_ID_HELD_ADDRESS, HELD_ADDRESS_BYTES,
       {{CHANNEL_REPORT_AT_VALUE, 2, 0x0102, 12},
        {HELD_ADDRESS_AT_WORD, 4, 7, 16},
        {HELD_ADDRESS_AT_KIND, 4, 1, 20},
        {HELD_ADDRESS_AT_BYTE, 1, 9, 24}}},
      {MSG_ID_HELD_ADDRESS_LOST, HELD_ADDRESS_LOST_BYTES, {}},
      {MSG_ID_CHANNEL_REPORTED, CHANNEL_REPORT_BYTES, {{CHANNEL_REPORT_AT_VALUE, 2, 0x0102, 12}}},
      {MSG_ID_CURRENT_CHANNEL_CHANGED, CHANNEL_REPORT_BYTES, {{CHANNEL_REPORT_AT_VALUE, 2, 0x0102, 12}}},
      {MSG_ID_ALTERNATE_LIST, ALTERNATE_LIST_BYTES, {{CHANNEL_REPORT_AT_VALUE, 2, 5, 12}}},
      // The engine's and the screens' (mmi/engine, ui/lists, ui/dialogs, ui/entry).
      {MSG_ID_KEYPAD_INDEX, KEYPAD_INDEX_BYTES, {{KEYPAD_INDEX_AT_INDEX, 4, 15, 8}, {KEYPAD_INDEX_AT_STATE, 4, 1, 12}}},
      {MSG_ID_PAIRING_STATUS, PAIRING_STATUS_BYTES,
       {{PAIRING_STATUS_AT_STATUS, 4, 2, 12}, {PAIRING_STATUS_AT_ENTRY, 2, 5, 16}, {PAIRING_STATUS_AT_CHOSEN, 2, 9, 18}}},
      {MSG_ID_PAIRING_REQUEST, PAIRING_REQUEST_BYTES,
       {{PAIRING_REQUEST_AT_WHAT, 4, PAIRING_REQUEST_RELAY, 12},
        {PAIRING_REQUEST_AT_FIRST, 2, 5, 16},
        {PAIRING_REQUEST_AT_SECOND, 2, 9, 18}}},
      {MSG_ID_CHANNEL_QUERY, CHANNEL_QUERY_BYTES,
       {{CHANNEL_QUERY_AT_CHANNEL, 2, 5, 12},
        {CHANNEL_QUERY_AT_KIND, 4, 3, 16},
        {CHANNEL_QUERY_AT_VALUE, 4, 77, 20},
        {CHANNEL_QUERY_AT_TEXT_LENGTH, 2, 2, 24},
        {CHANNEL_QUERY_AT_DEST_LENGTH, 2, 2, 26},
        {CHANNEL_QUERY_AT_TEXT, 2, 0x4869, 28},  // "Hi"
        {CHANNEL_QUERY_AT_DEST, 2, 0x3737, 189}}},  // "77"
      {MSG_ID_MESSAGE_LIST_REQUEST, MESSAGE_LIST_REQUEST_BYTES,
       {{MESSAGE_LIST_REQUEST_AT_KIND, 4, 4, 12}, {MESSAGE_LIST_REQUEST_AT_LIST, 4, 0, 16}, {MESSAGE_LIST_REQUEST_AT_ID, 2, 7, 20}}},
      {MSG_ID_ENTRY_ANSWER, ENTRY_ANSWER_BYTES,
       {{ENTRY_ANSWER_AT_ID, 2, 7, 12}, {ENTRY_ANSWER_AT_VALUE, 2, 300, 14}, {ENTRY_ANSWER_AT_CODE, 4, 3, 16},
        {ENTRY_ANSWER_AT_LOOKUP, 1, 0, 20}}},
      {MSG_ID_STEP_REQUEST, VALUE_REQUEST_BYTES, {{VALUE_REQUEST_AT_VALUE, 4, 2, 12}}},
      {MSG_ID_ANSWER_REQUEST, VALUE_REQUEST_BYTES, {{VALUE_REQUEST_AT_VALUE, 4, 0x01020304, 12}}},
      {MSG_ID_LIST_CHANGED, LIST_CHANGED_BYTES, {{LIST_CHANGED_AT_SLOT, 1, 2, 12}}},
      {MSG_ID_LIST_UPDATE, LIST_UPDATE_BYTES,
       {{LIST_UPDATE_AT_SLOT, 1, 3, 12}, {LIST_UPDATE_AT_INDEX, 2, 1, 14}, {LIST_UPDATE_AT_VALUE, 4, 0x00010002, 16},
        {LIST_UPDATE_AT_VALUE_LOW, 2, 2, 18}}},
      {MSG_ID_PAIRING_CHOICE, LIST_VALUE_BYTES,
       {{LIST_VALUE_AT_NODE, 1, 5, 8}, {LIST_VALUE_AT_PORT, 1, 3, 9}, {LIST_VALUE_AT_VALUE, 2, 0x16, 10}}},
      {MSG_ID_RECORD_INFO, LIST_VALUE_BYTES,
       {{LIST_VALUE_AT_NODE, 1, 5, 8}, {LIST_VALUE_AT_PORT, 1, 3, 9}, {LIST_VALUE_AT_VALUE, 2, 2, 10}}},
      {MSG_ID_UNIT_IDENTITY, UNIT_IDENTITY_BYTES,
       {{UNIT_IDENTITY_AT_TYPE, 4, 0, 12},
        {UNIT_IDENTITY_AT_UNIT, 4, 291, 16},
        {UNIT_IDENTITY_AT_SYSTEM, 2, 0x123, 20},
        {UNIT_IDENTITY_AT_WACN, 4, 0xBEE00, 24},
        {UNIT_IDENTITY_AT_PARAMETER, 2, 7, 28}}},
      {MSG_ID_UNIT_CALL_START, UNIT_IDENTITY_BYTES,
       {{UNIT_IDENTITY_AT_UNIT, 4, 291, 16},
        {UNIT_IDENTITY_AT_SYSTEM, 2, 0x123, 20},
        {UNIT_IDENTITY_AT_WACN, 4, 0xBEE00, 24},
        {UNIT_IDENTITY_AT_PARAMETER, 2, 7, 28}}},
      {MSG_ID_KEY_LIST_SELECT, KEY_LIST_SELECT_BYTES, {{KEY_LIST_SELECT_AT_RECORD, 2, 4, 12}, {KEY_LIST_SELECT_AT_EXTRA, 1, 0, 14}}},
      {MSG_ID_KEY_SET_AGAIN, KEY_SET_AGAIN_BYTES, {}},
      // The serial command port's and the alert service's slot reports.
      {MSG_ID_DATA_LINK_SETTING, DATA_LINK_SETTING_BYTES, {{DATA_LINK_SETTING_AT_VALUE, 4, 3, 12}}},
      {MSG_ID_SESSION_FLAG_SET, SESSION_FLAG_SET_BYTES, {{SESSION_FLAG_SET_AT_FLAG, 4, 1, 12}}},
      {MSG_ID_TRUNKED_STATUS, TRUNKED_STATUS_BYTES,
       {{TRUNKED_STATUS_AT_RFSS, 2, 1, 8},
        {TRUNKED_STATUS_AT_SITE, 2, 2, 10},
        {TRUNKED_STATUS_AT_GROUP, 2, 0x1234, 12},
        {TRUNKED_STATUS_AT_IDENTIFIER, 1, 3, 14},
        {TRUNKED_STATUS_AT_CHANNEL, 2, 0x0456, 16},
        {TRUNKED_STATUS_AT_HUNT, 4, 5, 20},
        {TRUNKED_STATUS_AT_STATUS, 4, 6, 24}}},
      {MSG_ID_TUNNEL_VALUE, TUNNEL_VALUE_BYTES, {{TUNNEL_AT_NUMBER, 4, 5, 8}, {TUNNEL_AT_VALUE, 4, 0xFFFFFFFE, 12}}},
      {MSG_ID_TUNNEL_END, TUNNEL_END_BYTES,
       {{TUNNEL_AT_NUMBER, 4, 5, 8}, {TUNNEL_AT_VALUE, 4, 201, 12}, {TUNNEL_END_AT_ERROR, 1, 1, 16}}},
      {MSG_ID_ZONE_RESULT, ZONE_RESULT_BYTES, {{ZONE_RESULT_AT_RESULT, 2, 0x0102, 12}}},
      {MSG_ID_ALERT_SLOT_REPORT, ALERT_SLOT_REPORT_BYTES,
       {{ALERT_SLOT_REPORT_AT_NODE, 1, 4, 8},
        {ALERT_SLOT_REPORT_AT_PORT, 1, 2, 9},
        {ALERT_SLOT_REPORT_AT_SLOT, 4, 1, 12},
        {ALERT_SLOT_REPORT_AT_VALUE, 4, 2, 16}}},
      {MSG_ID_ALERT_SLOT_REPORT_B, ALERT_SLOT_REPORT_BYTES,
       {{ALERT_SLOT_REPORT_AT_NODE, 1, 4, 8},
        {ALERT_SLOT_REPORT_AT_PORT, 1, 2, 9},
        {ALERT_SLOT_REPORT_AT_SLOT, 4, 2, 12},
        {ALERT_SLOT_REPORT_AT_VALUE, 4, 0, 16}}},
      // The session slots' (calls/slots).
      {MSG_ID_SELECT_PROFILE, SELECT_PROFILE_BYTES, {{SELECT_PROFILE_AT_PROFILE, 4, 1, 8}, {SELECT_PROFILE_AT_ZERO, 4, 0, 12}}},
      {MSG_ID_ZONE_LIST_REQUEST, ZONE_LIST_REQUEST_BYTES,
       {{ZONE_LIST_REQUEST_AT_RECORD, 2, 0x0110, 12}, {ZONE_LIST_REQUEST_AT_KIND, 4, 1, 16}}},
      // The engine's own messages and its messages to other tasks.
      {MSG_ID_START_MODE, START_MODE_BYTES, {{START_MODE_AT_VALUE, 4, 1, 12}}},
      {MSG_ID_REMOTE_ACCEPT, REMOTE_ACCEPT_BYTES, {}},
      {MSG_ID_REMOTE_STATUS, REMOTE_STATUS_BYTES, {{REMOTE_STATUS_AT_STATUS, 2, 6, 12}}},
      {MSG_ID_REMOTE_POSITION, REMOTE_POSITION_BYTES,
       {{REMOTE_POSITION_AT_X, 2, 0x0102, 12},
        {REMOTE_POSITION_AT_Y, 2, 0x0304, 14},
        {REMOTE_POSITION_AT_WINDOW, 2, 0xA5C3, 16},
        {REMOTE_POSITION_AT_FONT, 1, 2, 18}}},
      {MSG_ID_REMOTE_TEXT, REMOTE_TEXT_BYTES,
       {{REMOTE_TEXT_AT_WHAT, 2, 1, 12},
        {REMOTE_TEXT_AT_A, 2, 147, 14},
        {REMOTE_TEXT_AT_B, 2, 7, 16},
        {REMOTE_TEXT_AT_WINDOW, 2, 0xA5C3, 18},
        {REMOTE_TEXT_AT_LENGTH, 1, 2, 20},
        {REMOTE_TEXT_AT_TEXT, 2, 0x4142, 21}}},
      {MSG_ID_HEAD_STATUS, HEAD_STATUS_BYTES,
       {{HEAD_STATUS_AT_NUMBER, 4, 1, 12},
        {HEAD_STATUS_AT_KIND, 4, 7, 16},
        {HEAD_STATUS_AT_LENGTHS, 3, 0x020001, 20},
        {HEAD_STATUS_AT_TOTAL, 1, 3, 23},
        {HEAD_STATUS_AT_TEXTS, 3, 0x414243, 24}}},
      {MSG_ID_ZONE_SELECT, ZONE_SELECT_BYTES, {{ZONE_SELECT_AT_ZONE, 4, 2, 12}, {ZONE_SELECT_AT_CHANNEL, 4, 5, 16}}},
      {UI_EVENT_ENGINE2, UI_EVENT_ENGINE2_SIZE, {{UI_EVENT_ENGINE2_AT_ITEM, 4, 147, 8}, {UI_EVENT_ENGINE2_AT_RESULT, 1, 1, 12}}},
      {SUP_MSG_ENABLE, SUP_ENABLE_BYTES, {{SUP_ENABLE_AT_CODE, 4, SUP_ENABLE_NO_SERVICE, 12}, {SUP_ENABLE_AT_REQUESTER, 4, 3, 16}}},
      {SUP_MSG_CONFIG, SUP_CONFIG_BYTES,
       {{SUP_CONFIG_AT_MODE, 4, 1, 12},
        {SUP_CONFIG_AT_MACHINES, 4, 3, 16},
        {SUP_CONFIG_AT_ACTION, 4, 2, 20},
        {SUP_CONFIG_AT_PERIOD, 4, 60000, 24},
        {SUP_CONFIG_AT_FLAG_A, 1, 1, 28},
        {SUP_CONFIG_AT_ENABLED, 1, 1, 29},
        {SUP_CONFIG_AT_SAVED, 4, 3, 32}}},
      {PD_MSG_LINK_STATE, PD_LINK_STATE_SIZE,
       {{PD_LINK_STATE_AT_UP, 4, 1, 12}, {PD_LINK_STATE_AT_SOURCE, 4, 1, 16}, {PD_LINK_STATE_AT_ADDRESS, 4, 0xC0A80702, 20}}},
      {MSG_ID_HEAD_PING, HEAD_PING_BYTES, {}},
      {MSG_ID_ZONE_SELECT_REQUEST, ZONE_SELECT_REQUEST_BYTES,
       {{ZONE_SELECT_REQUEST_AT_ZONE, 4, 2, 12}, {ZONE_SELECT_REQUEST_AT_CHANNEL, 4, 5, 16}}},
      // The Bluetooth manager's, the device API's, the heads', the low user
      // interface's, the texts' and the accessory data link's.
      {MSG_ID_BT_SEARCH, BT_LIST_NOTICE_BYTES, {{BT_SEARCH_AT_FOUND, 1, 4, 8}, {BT_SEARCH_AT_RUNNING, 1, 1, 9}}},
      {MSG_ID_BT_PAIRED, BT_LIST_NOTICE_BYTES,
       {{BT_PAIRED_AT_POSITION, 1, 2, 8}, {BT_PAIRED_AT_MOVE, 1, 1, 9}, {BT_PAIRED_AT_COUNT, 1, 3, 10}}},
      {MSG_ID_MODE_DIALOG_TEXT, MODE_DIALOG_TEXT_BYTES,
       {{MODE_DIALOG_TEXT_AT_FLAGS, 4, 0x40, 12},
        {MODE_DIALOG_TEXT_AT_MODE, 4, 1, 16},
        {MODE_DIALOG_TEXT_AT_KIND, 4, 1, 20},
        {MODE_DIALOG_TEXT_AT_STATE, 4, 1, 24},
        {MODE_DIALOG_TEXT_AT_VALUE, 4, 0, 28},
        {MODE_DIALOG_TEXT_AT_TEXT, 2, 0x4844, 32},  // "HD"
        {MODE_DIALOG_TEXT_AT_LENGTH, 1, 2, 47},
        {MODE_DIALOG_TEXT_AT_SELECTION, 4, 2, 48},
        {MODE_DIALOG_TEXT_AT_OPTION, 1, 1, 52}}},
      {MSG_ID_MODE_DIALOG_RESULT, MODE_DIALOG_RESULT_BYTES,
       {{MODE_DIALOG_RESULT_AT_NOTICE, 4, 16, 12},
        {MODE_DIALOG_RESULT_AT_VALUE, 4, 1, 16},
        {MODE_DIALOG_RESULT_AT_NAME, 2, 0x4844, 20},
        {MODE_DIALOG_RESULT_AT_LENGTH, 1, 2, 35}}},
      {MSG_ID_ACCESSORY_KEY, ACCESSORY_KEY_BYTES, {{ACCESSORY_KEY_AT_CODE, 4, 9, 12}, {ACCESSORY_KEY_AT_PRESSED, 1, 1, 16}}},
      {IO_LO_HP_MSG_ACCESSORY, HELD_INPUT_BYTES, {{HELD_INPUT_AT_RELEASED, 4, 1, 12}, {HELD_INPUT_AT_SOURCE, 4, 2, 16}}},
      {MSG_ID_ACC_ATTACH, ACC_ATTACH_BYTES, {{ACC_ATTACH_AT_VALUE, 4, 1, 12}}},
      {MSG_ID_UI_NOTICE, UI_NOTICE_MESSAGE_BYTES,
       {{UI_NOTICE_AT_CATEGORY, 4, 1, 12},
        {UI_NOTICE_AT_TYPE, 4, 0, 16},
        {UI_NOTICE_AT_FIRST, 2, 119, 20},
        {UI_NOTICE_AT_SECOND, 2, 0xFFFF, 22},
        {UI_NOTICE_AT_FORCED, 4, 1, 24}}},
      {MSG_ID_UI_SETTING_NOTICE, UI_SETTING_NOTICE_BYTES, {{UI_SETTING_NOTICE_AT_CODE, 4, 5, 12}}},
      {MSG_ID_HEAD_REPORT, HEAD_REPORT_BYTES,
       {{HEAD_REPORT_AT_TONES, 1, 1, 12},
        {HEAD_REPORT_AT_ENABLE2, 4, 1, 16},
        {HEAD_REPORT_AT_RESTRICT_B, 1, 1, 20},
        {HEAD_REPORT_AT_MODE, 4, 2, 24},
        {HEAD_REPORT_AT_RESTRICT_A, 1, 0, 28},
        {HEAD_REPORT_AT_LEVEL, 1, 1, 29},
        {HEAD_REPORT_AT_INHIBIT, 1, 0, 30},
        {HEAD_REPORT_AT_ACTIVE, 1, 1, 31}}},
      {MSG_ID_LOCATION_REQUEST, LOCATION_REQUEST_BYTES,
       {{LOCATION_REQUEST_AT_KIND, 4, 8, 12},
        {LOCATION_REQUEST_AT_VALUE, 4, 0, 16},
        {LOCATION_REQUEST_AT_TEXT_LENGTH, 1, 8, 20},
        {LOCATION_REQUEST_AT_TEXT, 2, 0x4142, 21}}},
      {MSG_ID_LOCATION_INFO, LOCATION_INFO_BYTES,
       {{LOCATION_INFO_AT_CHANNEL, 2, 0x1234, 12},
        {LOCATION_INFO_AT_KEY, 4, 94, 16},
        {LOCATION_INFO_AT_BYTE, 1, 3, 20},
        {LOCATION_INFO_AT_PARAM1, 4, 0xA1B2C3D4, 24},
        {LOCATION_INFO_AT_PARAM2, 4, 5, 28}}},
      {MSG_ID_UNIT_SERVICE_REQUEST, UNIT_SERVICE_REQUEST_BYTES,
       {{UNIT_SERVICE_AT_AUX_C, 4, 1, 12},
        {UNIT_SERVICE_AT_TYPE, 4, 8, 16},
        {UNIT_SERVICE_AT_AUX_A, 4, 3, 20},
        {UNIT_SERVICE_AT_TARGET, 4, 1, 24},
        {UNIT_SERVICE_AT_CHANNEL, 2, 5, 28},
        {UNIT_SERVICE_AT_AUX_B, 2, 2, 30},
        {UNIT_SERVICE_AT_TEXT_LENGTH, 1, 2, 32},
        {UNIT_SERVICE_AT_TEXT, 2, 0x3737, 33}}},
      {MSG_ID_SERVICE_CONTROL, SERVICE_CONTROL_BYTES,
       {{SERVICE_CONTROL_AT_CATEGORY, 4, 25, 12}, {SERVICE_CONTROL_AT_ACTION, 4, 1, 16}, {SERVICE_CONTROL_AT_VALUE, 1, 1, 20}}},
      {MSG_ID_BUTTON_VALUES, BUTTON_VALUES_BYTES,
       {{BUTTON_VALUES_AT_COUNT, 1, 2, 12},
        {BUTTON_VALUES_AT_ENTRIES + BUTTON_VALUES_ENTRY_AT_TAG, 1, 1, 16},
        {BUTTON_VALUES_AT_ENTRIES + BUTTON_VALUES_ENTRY_AT_ID, 2, 100, 18},
        {msg_ButtonValuesBytes(1) + BUTTON_VALUES_ENTRY_AT_ID, 2, 101, 22}}},
      {MSG_ID_UI_OPTION, UI_OPTION_BYTES, {{UI_OPTION_AT_KIND, 4, 3, 12}, {UI_OPTION_AT_VALUE, 2, 1, 16}}},
      {MSG_ID_LIST_CLOSE, LIST_CLOSE_BYTES, {{LIST_CLOSE_AT_SLOT, 1, 3, 12}, {LIST_CLOSE_AT_SERVICE, 2, 0x0102, 13}}},
      // The engine's requests to the PERS task (mmi/engine).
      {MSG_ID_ACTIVITY_NOTICE, ACTIVITY_NOTICE_BYTES, {{ACTIVITY_NOTICE_AT_KIND, 4, 1, 12}}},
      {MSG_ID_USER_LOCK, REQUEST_WORDS_BYTES, {{REQUEST_WORDS_AT_FIRST, 4, 1, 12}, {REQUEST_WORDS_AT_SECOND, 4, 2, 16}}},
      {MSG_ID_PREVIEW_REQUEST, PREVIEW_REQUEST_BYTES,
       {{PREVIEW_REQUEST_AT_TWO, 4, 2, 16},
        {PREVIEW_REQUEST_AT_VALUE1, 4, 5, 20},
        {PREVIEW_REQUEST_AT_CHANNEL, 4, 0x0102, 28},
        {PREVIEW_REQUEST_AT_VALUE2, 4, 6, 32}}},
      {MSG_ID_CALL_ACTION, CALL_ACTION_BYTES,
       {{CALL_ACTION_AT_ACTION, 4, 3, 12}, {CALL_ACTION_AT_VALUE, 2, 0, 16}, {CALL_ACTION_AT_CALL, 1, 7, 18}}},
      {MSG_ID_NUMBERED_REQUEST, NUMBERED_REQUEST_BYTES,
       {{NUMBERED_REQUEST_AT_CHANNEL, 2, 0x0102, 12},
        {NUMBERED_REQUEST_AT_F, 1, 0, 14},
        {NUMBERED_REQUEST_AT_KIND, 4, NUMBERED_REQUEST_KIND_CALL, 16},
        {NUMBERED_REQUEST_AT_TYPE, 4, 2, 20},
        {NUMBERED_REQUEST_AT_ROW, 1, 7, 24},
        {NUMBERED_REQUEST_AT_EXTRA, 1, 0, 25}}},
      {MSG_ID_UNIT_SEND, UNIT_SEND_BYTES,
       {{UNIT_SEND_AT_FLAG, 4, 1, 12}, {UNIT_SEND_AT_MODE, 4, 2, 16}, {UNIT_SEND_AT_VALUE, 2, 3, 20}}},
      {MSG_ID_STATUS_SET, STATUS_SET_BYTES, {{STATUS_SET_AT_CHANNEL, 2, 5, 12}, {STATUS_SET_AT_NUMBER, 1, 3, 14}}},
      {MSG_ID_FEATURE_ANSWER, FEATURE_ANSWER_BYTES,
       {{FEATURE_ANSWER_AT_E, 4, 5, 12},
        {FEATURE_ANSWER_AT_C, 4, 3, 16},
        {FEATURE_ANSWER_AT_D, 2, 4, 20},
        {FEATURE_ANSWER_AT_A, 2, 1, 22},
        {FEATURE_ANSWER_AT_WORD, 4, 2, 24},
        {FEATURE_ANSWER_AT_F, 1, 6, 28}}},
      {MSG_ID_STATUS_SEND, STATUS_SEND_BYTES,
       {{STATUS_SEND_AT_TYPE, 4, 2, 12},
        {STATUS_SEND_AT_END, 1, 0, 16},
        {STATUS_SEND_AT_NETWORK, 4, 1, 20},
        {STATUS_SEND_AT_VALUE, 1, 7, 24},
        {STATUS_SEND_AT_CHANNEL, 2, 0x0102, 26}}},
      {MSG_ID_SESSION_REQUEST, SESSION_REQUEST_BYTES,
       {{SESSION_REQUEST_AT_CHANNEL, 2, 5, 12}, {SESSION_REQUEST_AT_COMMAND, 4, 1, 16}, {SESSION_REQUEST_AT_VALUE, 4, 9, 20}}},
      {MSG_ID_SERVICE_QUERY, VALUE_REQUEST_BYTES, {{VALUE_REQUEST_AT_VALUE, 4, 8, 12}}},
      {MSG_ID_RESTART_REQUEST, RESTART_REQUEST_BYTES, {{RESTART_REQUEST_AT_A, 4, 1, 12}, {RESTART_REQUEST_AT_B, 4, 0, 16}}},
      {PATH_MSG_NODE_REPORT, PATH_NODE_REPORT_BYTES, {{PATH_NODE_REPORT_AT_WORD, 4, 1, 12}}},
      {MSG_ID_POSITION_FEED, WORD_BYTE_BYTES, {{WORD_BYTE_AT_WORD, 4, 0, 12}, {WORD_BYTE_AT_BYTE, 1, 1, 16}}},
      {MSG_ID_ACTION_RUN, ACTION_RUN_BYTES,
       {{ACTION_RUN_AT_ID, 2, 7, 12}, {ACTION_RUN_AT_MODE, 4, 1, 16}, {ACTION_RUN_AT_FLAG, 1, 1, 20}}},
      {MSG_ID_KEY_REQUEST, KEY_REQUEST_BYTES,
       {{KEY_REQUEST_AT_TYPE, 4, 2, 12}, {KEY_REQUEST_AT_FIRST, 2, 5, 16}, {KEY_REQUEST_AT_SECOND, 2, 6, 18}}},
      {MSG_ID_UNIT_SERVICES, VALUE_REQUEST_BYTES, {{VALUE_REQUEST_AT_VALUE, 4, 9, 12}}},
      {MSG_ID_GROUP_SELECT, GROUP_SELECT_BYTES,
       {{GROUP_SELECT_AT_WORD, 4, 0, 12}, {GROUP_SELECT_AT_NODE, 1, 1, 16}, {GROUP_SELECT_AT_LEVEL, 1, 204, 17}}},
      {MSG_ID_ROUTE_VALUE, REQUEST_WORDS_BYTES, {{REQUEST_WORDS_AT_FIRST, 4, 2, 12}, {REQUEST_WORDS_AT_SECOND, 4, 1, 16}}},
      {MSG_ID_CONDITION_REPORT, ENGINE_BYTES_BYTES, {{ENGINE_BYTES_AT_FIRST, 1, 1, 12}}},
      {MSG_ID_KEY_PRESS_REPORT, REQUEST_WORDS_BYTES, {{REQUEST_WORDS_AT_FIRST, 4, 1, 12}, {REQUEST_WORDS_AT_SECOND, 4, 6, 16}}},
      {MSG_ID_STATUS_QUERY, REQUEST_WORDS_BYTES, {{REQUEST_WORDS_AT_FIRST, 4, 3, 12}, {REQUEST_WORDS_AT_SECOND, 4, 0, 16}}},
      {MSG_ID_STATUS_ITEMS, REQUEST_WORDS_BYTES, {{REQUEST_WORDS_AT_FIRST, 4, 4, 12}, {REQUEST_WORDS_AT_SECOND, 4, 1, 16}}},
      {MSG_ID_RADIO_ENABLE, WORD_BYTE_BYTES, {{WORD_BYTE_AT_WORD, 4, 0, 12}, {WORD_BYTE_AT_BYTE, 1, 1, 16}}},
      {MSG_ID_HEAD_CONTROL, ENGINE_BYTES_BYTES, {{ENGINE_BYTES_AT_FIRST, 1, 1, 12}, {ENGINE_BYTES_AT_SECOND, 1, 2, 13}}},
      {MSG_ID_UNIT_POSITION_REQUEST, REQUEST_WORDS_BYTES,
       {{REQUEST_WORDS_AT_FIRST, 4, 1, 12}, {REQUEST_WORDS_AT_SECOND, 4, 0x00A1B2C3, 16}}},
      {MSG_ID_NOTICE_ANSWER, VALUE_REQUEST_BYTES, {{VALUE_REQUEST_AT_VALUE, 4, 1, 12}}},
      {MSG_ID_RECORDING_COMMAND, VALUE_REQUEST_BYTES, {{VALUE_REQUEST_AT_VALUE, 4, 1, 12}}},
      {MSG_ID_ACTION_KEY, REQUEST_WORDS_BYTES, {{REQUEST_WORDS_AT_FIRST, 4, 12, 12}, {REQUEST_WORDS_AT_SECOND, 4, 0, 16}}},
      {MSG_ID_MODE_DIALOG_REQUEST, MODE_DIALOG_REQUEST_BYTES,
       {{MODE_DIALOG_REQUEST_AT_KIND, 4, 18, 12},
        {MODE_DIALOG_REQUEST_AT_VALUE, 1, 0, 16},
        {MODE_DIALOG_REQUEST_AT_LENGTH, 1, 2, 17},
        {MODE_DIALOG_REQUEST_AT_TEXT, 2, 0x4142, 18}}},  // "AB"
      {MSG_ID_STATUS_CHECK, REQUEST_WORDS_BYTES, {{REQUEST_WORDS_AT_FIRST, 4, 3, 12}, {REQUEST_WORDS_AT_SECOND, 4, 0, 16}}},
      {MSG_ID_LIST_CAPABILITY, LIST_CAPABILITY_BYTES, {{LIST_CAPABILITY_AT_LIST, 2, 7, 12}, {LIST_CAPABILITY_AT_BYTE, 1, 1, 14}}},
      {MSG_ID_INTERVAL_STEP, INTERVAL_STEP_BYTES, {{INTERVAL_STEP_AT_VALUE, 1, 1, 20}}},
      {IO_ACC_MSG_DESIRED, IO_ACC_DESIRED_BYTES, {{IO_ACC_DESIRED_AT_LEVEL, 4, 2, 8}}},
      {IO_ACC_MSG_TARGET, IO_ACC_TARGET_BYTES,
       {{IO_ACC_TARGET_AT_TASK, 4, 8, 8}, {IO_ACC_TARGET_AT_EVENT, 2, 0x805D, 12}, {IO_ACC_TARGET_AT_KEY, 2, 0x805C, 14}}},
      // The call services' (calls, calls/arbiter, calls/emergency).
      {MSG_ID_PREVIEW_RESULT, PREVIEW_RESULT_BYTES,
       {{PREVIEW_RESULT_AT_A, 4, 5, 12}, {PREVIEW_RESULT_AT_B, 4, 6, 16}, {PREVIEW_RESULT_AT_CHANNEL, 2, 0x0102, 20},
        {PREVIEW_RESULT_AT_D, 2, 0, 22}}},
      {MSG_ID_PREVIEW_ARM, PREVIEW_ARM_BYTES,
       {{PREVIEW_ARM_AT_KIND, 4, PREVIEW_ARM_KIND, 12}, {PREVIEW_ARM_AT_CHANNEL, 2, 0x0102, 16},
        {PREVIEW_ARM_AT_C, 4, 4, 20}, {PREVIEW_ARM_AT_D, 4, 3, 24}}},
      {MSG_ID_CALL_FRAME, CALL_FRAME_MSG_BYTES,
       {{CALL_FRAME_AT_FRAME + 4, 4, 5, 16},          // the state the home screen reads
        {CALL_FRAME_AT_BLOCK1 + 48, 4, 0x123456, 304},  // the party block's unit
        {CALL_FRAME_AT_MODE, 1, 2, 624},
        {CALL_FRAME_AT_SERVICE_TYPE, 4, 7, 628},
        {CALL_FRAME_AT_SHOWN, 1, 1, 632}}},
      {MSG_ID_ALERT_TAKEN, ALERT_TAKEN_BYTES, {{ALERT_TAKEN_AT_VALUE, 1, 0, 12}}},
      {MSG_ID_REQUEST_RESULT, REQUEST_RESULT_BYTES,
       {{REQUEST_RESULT_AT_REFERENCE, 4, 8, 12}, {REQUEST_RESULT_AT_CODE, 4, 5, 16}, {REQUEST_RESULT_AT_RESULT, 4, 1, 20}}},
      {MSG_ID_CONTEXT_REPORT, CONTEXT_REPORT_BYTES,
       {{CONTEXT_REPORT_AT_A, 4, 1, 12},
        {CONTEXT_REPORT_AT_CODE, 4, 6, 20},
        {CONTEXT_REPORT_AT_CHANNEL, 2, 0x0102, 24},
        {CONTEXT_REPORT_AT_PARTY + 48, 4, 0x123456, 76},
        {CONTEXT_REPORT_AT_ARG6, 1, 1, 116},
        {CONTEXT_REPORT_AT_OPTIONS, 4, 0x10, 120},
        {CONTEXT_REPORT_AT_MASK, 4, 0x1FFF, 124},
        {CONTEXT_REPORT_AT_SHORT_TEXT, 1, 3, 132},
        {CONTEXT_REPORT_AT_TEXT, 1, 31, 137},
        {CONTEXT_REPORT_AT_ARG13, 1, 1, 170},
        {CONTEXT_REPORT_AT_ARG16, 2, 0x0A0B, 174},
        {CONTEXT_REPORT_AT_ARG17, 1, 1, 176},
        {CONTEXT_REPORT_AT_ARG18, 4, 9, 180}}},
      {MSG_ID_SHORT_DATA_PARTY, SHORT_DATA_PARTY_BYTES, {{SHORT_DATA_PARTY_AT_RECORD + 48, 4, 0x123456, 60}}},
      {MSG_ID_SERVICE_OUTCOME, SERVICE_OUTCOME_BYTES, {{SERVICE_OUTCOME_AT_VALUE, 1, 1, 12}}},
      {MSG_ID_RECEIVED_RECORDS, RECEIVED_RECORDS_BYTES,
       {{RECEIVED_RECORDS_AT_A, 4, 2, 16},
        {RECEIVED_RECORDS_AT_RECORD_A + 48, 4, 3, 68},
        {RECEIVED_RECORDS_AT_RECORD_B + 1, 2, 0x4142, 109},  // the party view's name
        {RECEIVED_RECORDS_AT_RECORD_B + 48, 4, 0x123456, 156},  // and id
        {RECEIVED_RECORDS_AT_RECORD_C + 48, 4, 4, 340},
        {RECEIVED_RECORDS_AT_B, 1, 1, 380},
        {RECEIVED_RECORDS_AT_C, 1, 2, 381},
        {RECEIVED_RECORDS_AT_VALUE, 4, 7, 384},
        {RECEIVED_RECORDS_AT_FLAG, 1, 1, 388},
        {RECEIVED_RECORDS_AT_TYPE, 4, 6, 392},
        {RECEIVED_RECORDS_AT_LAST, 2, 0x0102, 396}}},
      {MSG_ID_PARTY_NOTICE, PARTY_NOTICE_BYTES,
       {{PARTY_NOTICE_AT_A, 1, 1, 12}, {PARTY_NOTICE_AT_TALKGROUP, 1, 1, 13}, {PARTY_NOTICE_AT_RECORD, 1, 2, 16},
        {PARTY_NOTICE_AT_UNIT, 4, 0x123456, 64}}},
      {MSG_ID_REQUEST_SENT, REQUEST_SENT_BYTES, {{REQUEST_SENT_AT_VALUE, 1, 1, 12}}},
      {MSG_ID_CHANNEL_SERVICE_REQUEST, CHANNEL_SERVICE_REQUEST_BYTES,
       {{CHANNEL_SERVICE_AT_NUMBER, 2, 0x0102, 12},
        {CHANNEL_SERVICE_AT_FEATURE, 1, 3, 15},
        {CHANNEL_SERVICE_AT_ID, 4, 0x00A1B2C3, 16},
        {CHANNEL_SERVICE_AT_QUIET, 1, 1, 20},
        {CHANNEL_SERVICE_AT_END, 1, 1, 21},
        {CHANNEL_SERVICE_AT_VALUE, 2, 0x0304, 22},
        {CHANNEL_SERVICE_AT_G, 1, 5, 24},
        {CHANNEL_SERVICE_AT_H, 1, 6, 25},
        {CHANNEL_SERVICE_AT_FLAGS, 4, 0x11, 28},
        {CHANNEL_SERVICE_AT_LAST, 1, 1, 32}}},
      {MSG_ID_CHANGE_RESULT, CHANGE_RESULT_BYTES,
       {{CHANGE_RESULT_AT_CHANNEL, 2, 0x0102, 12},
        {CHANGE_RESULT_AT_KIND, 4, 1, 16},
        {CHANGE_RESULT_AT_STATUS, 4, 1, 20},
        {CHANGE_RESULT_AT_CODE, 4, 8, 24},
        {CHANGE_RESULT_AT_FLAG, 1, 1, 28}}},
      {MSG_ID_ADDRESS_RESULT, ADDRESS_RESULT_BYTES,
       {{ADDRESS_RESULT_AT_KIND, 4, 1, 12},
        {ADDRESS_RESULT_AT_NAME1 + 48, 4, 7, 64},
        {ADDRESS_RESULT_AT_NAME2 + 48, 4, 8, 152},
        {ADDRESS_RESULT_AT_A, 4, 4, 192},
        {ADDRESS_RESULT_AT_B, 4, 2, 196},
        {ADDRESS_RESULT_AT_VALUE, 2, 0x0102, 200}}},
      {MSG_ID_ZONE_ENTRY_REPLY, ZONE_ENTRY_REPLY_BYTES, {{ZONE_ENTRY_REPLY_AT_ENTRY, 2, 0xFFFF, 12}}},
      {MSG_ID_STATUS_REPLY, STATUS_REPLY_BYTES,
       {{STATUS_REPLY_AT_KIND, 4, 1, 12}, {STATUS_REPLY_AT_FIRST, 4, 1, 16}, {STATUS_REPLY_AT_SECOND, 4, 2, 20}}},
      {MSG_ID_MESSAGE_VIEW, MESSAGE_VIEW_BYTES,
       {{MESSAGE_VIEW_AT_KIND, 4, 3, 12},
        {MESSAGE_VIEW_AT_ID, 2, 7, 16},
        {MESSAGE_VIEW_AT_ONE, 1, 1, 18},
        {MESSAGE_VIEW_AT_UNREAD, 1, 2, 19},
        {MESSAGE_VIEW_AT_NEW, 1, 1, 20},
        {MESSAGE_VIEW_AT_GROUP, 4, 2, 24},
        {MESSAGE_VIEW_AT_TEXT_LENGTH, 2, 2, 28},
        {MESSAGE_VIEW_AT_TEXT, 2, 0x4869, 30},  // "Hi"
        {MESSAGE_VIEW_AT_SENDER, 1, 4, 192},
        {MESSAGE_VIEW_AT_PARTY, 1, 4, 280},
        {MESSAGE_VIEW_AT_TIME, 1, 10, 368},
        {MESSAGE_VIEW_AT_DATE + 2, 2, 23, 374},
        {MESSAGE_VIEW_AT_DATE + 4, 4, 5, 376},
        {MESSAGE_VIEW_AT_TIME_KNOWN, 1, 1, 380},
        {MESSAGE_VIEW_AT_CHANNEL, 2, 5, 382},
        {MESSAGE_VIEW_AT_NETWORK, 2, 0x0102, 384},
        {MESSAGE_VIEW_AT_GROUP_LIST, 2, 3, 386}}},
      {MSG_ID_MESSAGE_LIST_REPLY, MESSAGE_LIST_REPLY_BYTES,
       {{MESSAGE_LIST_REPLY_AT_KIND, 4, 2, 12}, {MESSAGE_LIST_REPLY_AT_VALUE, 4, 1, 16}, {MESSAGE_LIST_REPLY_AT_DONE, 1, 1, 20}}},
      {MSG_ID_EMERGENCY_GRANTED, EMERGENCY_GRANTED_BYTES,
       {{EMERGENCY_GRANTED_AT_CHANNEL, 4, 7, 8}, {EMERGENCY_GRANTED_AT_NODE, 4, 1, 12}, {EMERGENCY_GRANTED_AT_PORT, 4, 0, 16}}},
      {MSG_ID_EMERGENCY_WAIT_MASK, EMERGENCY_WAIT_MASK_BYTES,
       {{EMERGENCY_WAIT_MASK_AT_BITS, 4, 0x10, 8}, {EMERGENCY_WAIT_MASK_AT_SET, 1, 1, 12}}},
      {MSG_ID_EMERGENCY_FLAGS, EMERGENCY_FLAGS_BYTES, {{EMERGENCY_FLAGS_AT_ON, 1, 1, 8}, {EMERGENCY_FLAGS_AT_KIND0, 1, 1, 9}}},
      {MSG_ID_PARAMETER_SET, PARAMETER_SET_BYTES, {{PARAMETER_SET_AT_SET, 2, 0x0102, 8}, {PARAMETER_SET_AT_ENTRY, 2, 0x0304, 10}}},
      {MSG_ID_OVERRIDE_VALUES_QUERY, OVERRIDE_VALUES_QUERY_BYTES,
       {{OVERRIDE_VALUES_QUERY_AT_NODE, 4, 5, 8}, {OVERRIDE_VALUES_QUERY_AT_PORT, 4, 3, 12},
        {OVERRIDE_VALUES_QUERY_AT_CHANNEL, 2, 0x16, 16}}},
      {MSG_ID_EMERGENCY_STARTED, EMERGENCY_STARTED_BYTES, {{EMERGENCY_STARTED_AT_KIND, 4, 1, 12}}},
      {MSG_ID_EMERGENCY_STATUS, EMERGENCY_STATUS_MSG_BYTES,
       {{EMERGENCY_STATUS_AT_CODE, 4, 3, 12},
        {EMERGENCY_STATUS_AT_SIXTEEN, 2, 16, 16},
        {EMERGENCY_STATUS_AT_VALUE, 1, 2, 18},
        {EMERGENCY_STATUS_AT_WORD, 4, 4, 20},
        {EMERGENCY_STATUS_AT_EXTRA, 1, 1, 26}}},
      {MSG_ID_EMERGENCY_CYCLE_RESULT, EMERGENCY_CYCLE_RESULT_BYTES, {{EMERGENCY_CYCLE_RESULT_AT_WORD, 4, 0, 12}}},
      {MSG_ID_CHANNEL_REQUEST, CHANNEL_REQUEST_BYTES,
       {{CHANNEL_REQUEST_AT_NODE, 1, 4, 8},
        {CHANNEL_REQUEST_AT_PORT, 1, 2, 9},
        {CHANNEL_REQUEST_AT_ENTRY, 4, 5, 12},
        {CHANNEL_REQUEST_AT_FLAG, 1, 1, 16},
        {CHANNEL_REQUEST_AT_GIVEN, 1, 0, 17},
        {CHANNEL_REQUEST_AT_VALUE, 2, CHANNEL_REQUEST_NO_VALUE, 18}}},
      {MSG_ID_PAIRING_NOTICE, PAIRING_NOTICE_BYTES,
       {{PAIRING_NOTICE_AT_LABEL, 1, 1, 10},
        {PAIRING_NOTICE_AT_CHOSEN, 2, 7, 12},
        {PAIRING_NOTICE_AT_KEYS, 2, 2, 14},
        {PAIRING_NOTICE_AT_KEYS + 6, 2, 6, 20}}},
      {MSG_ID_EXCLUSIVE_LEVEL, EXCLUSIVE_LEVEL_BYTES, {{EXCLUSIVE_LEVEL_AT_LEVEL, 4, 3, 12}}},
      // The serial command port's, trunking's and the test console's, continued.
      {MSG_ID_TX_LEVEL, TX_LEVEL_BYTES, {{TX_LEVEL_AT_LEVEL, 4, 4, 8}, {TX_LEVEL_AT_FLAG, 1, 1, 12}}},
      {MSG_ID_DIGIT_LENGTHS, DIGIT_LENGTHS_BYTES,
       {{DIGIT_LENGTHS_AT_FIRST, 4, 1, 8}, {DIGIT_LENGTHS_AT_TONE_MS, 4, 100, 12}, {DIGIT_LENGTHS_AT_LENGTH, 4, 5, 16}}},
      {SEQ_MSG_TEXT_OVERRIDE, SEQ_TEXT_OVERRIDE_BYTES,
       {{SEQ_TEXT_OVERRIDE_AT_FLAG, 1, 1, 8}, {SEQ_TEXT_OVERRIDE_AT_LENGTH, 1, 5, 9}, {SEQ_TEXT_OVERRIDE_AT_TEXT, 4, 0x31322D33, 12},
        {SEQ_TEXT_OVERRIDE_AT_TEXT + 4, 1, '4', 16}}},
      {MSG_ID_ONE_SHOT_LC, ONE_SHOT_LC_BYTES, {{ONE_SHOT_LC_AT_WORD, 4, 0x00010203, 8}, {ONE_SHOT_LC_AT_WORD + 7, 4, 0x0708090A, 15}}},
      {MSG_ID_TEST_OVERRIDES, TEST_OVERRIDES_BYTES,
       {{TEST_OVERRIDES_AT_A, 2, 0x0100, 8},
        {TEST_OVERRIDES_AT_B, 2, 1, 10},
        {TEST_OVERRIDES_AT_C, 2, 0xFFFF, 12},
        {TEST_OVERRIDES_AT_D, 2, 2, 14},
        {TEST_OVERRIDES_AT_E, 2, 3, 16}}},
      {MSG_ID_TEST_CALL_PARAMS, TEST_CALL_PARAMS_BYTES,
       {{TEST_CALL_PARAMS_AT_FLAG, 1, 1, 8},
        {TEST_CALL_PARAMS_AT_TX_NAC, 2, 0x123, 10},
        {TEST_CALL_PARAMS_AT_RX_NAC, 2, 0x456, 12},
        {TEST_CALL_PARAMS_AT_TALKGROUP, 2, 0x789A, 14},
        {TEST_CALL_PARAMS_AT_TARGET, 4, 0xBEEF, 16},
        {TEST_CALL_PARAMS_AT_OWN_ID, 4, 0x12345678, 20},
        {TEST_CALL_PARAMS_AT_MFID, 2, 0x9B, 24},
        {TEST_CALL_PARAMS_AT_LOW_SPEED, 2, 0xCDEF, 26},
        {TEST_CALL_PARAMS_AT_ALGORITHM, 2, 1, 28},
        {TEST_CALL_PARAMS_AT_KEY, 2, 0x2345, 30},
        {TEST_CALL_PARAMS_AT_LINK, 2, 0x67, 32}}},
      {MSG_ID_ACTIVITY_SETTING_0, ACTIVITY_SETTING_BYTES, {{ACTIVITY_SETTING_AT_VALUE, 2, 63, 8}}},
      {MSG_ID_ACTIVITY_SETTING_2, ACTIVITY_SETTING_BYTES, {{ACTIVITY_SETTING_AT_VALUE, 2, 1, 8}}},
      {MSG_ID_ACTIVITY_SETTING_1, ACTIVITY_SETTING_BYTES, {{ACTIVITY_SETTING_AT_VALUE, 4, 999, 8}}},
      {SCP_MSG_DATA_HANDOVER, SCP_DATA_HANDOVER_BYTES, {{12, 4, 0, 12}}},
      {TRK_MSG_SELECT_GROUP_RECORD, 16, {{12, 2, 3, 12}, {14, 2, 0xFFFF, 14}}},
      {PERS_MSG_EMERGENCY_INTENT, 16, {{12, 4, 2, 12}}},
      {CALL_MSG_MESSAGE_COMMAND, 200, {{12, 4, 6, 12}, {16, 2, 2, 16}, {18, 2, 0x4142, 18}}},
      {MSG_ID_DISPLAY_TYPE, DISPLAY_TYPE_BYTES, {{DISPLAY_TYPE_AT_KIND, 4, DISPLAY_TYPE_KIND_KEY, 12}, {DISPLAY_TYPE_AT_VALUE, 4, 66, 16}}},
      {MSG_ID_REMOTE_REQUEST, 16, {{12, 4, 2, 12}}},
      {ISP_MSG_SIGNALLING, ISP_SIGNALLING_BYTES,
       {{8, 2, 10, 8}, {10, 2, 1, 10}, {12, 2, 0x1234, 12}, {34, 2, 0x5678, 34}, {36, 1, 1, 36}, {37, 1, 1, 37}}},
      {TRK_MSG_CRYPTO_CP_REPORT, TRK_CRYPTO_CP_REPORT_SIZE,
       {{8, 2, 5, 8}, {12, 4, 1, 12}, {16, 2, 0x100, 16}, {20, 4, 1, 20}, {24, 1, 1, 24}, {25, 1, 1, 25}}},
      {TRK_MSG_SELECTOR_LOCK, TRK_SELECTOR_LOCK_BYTES, {{12, 4, 8, 12}, {16, 4, 0, 16}, {20, 4, 1, 20}}},
      {TRK_MSG_ANNOUNCE_END, 24, {{12, 2, 0x51, 12}, {16, 4, 8, 16}, {20, 4, 1, 20}}},
      {TRK_MSG_CRYPTO_CAPABILITY, TRK_CRYPTO_CAPABILITY_SIZE,
       {{12, 1, 1, 12}, {16, 4, 3, 16}, {20, 4, 3, 20}, {24, 1, 1, 24}, {28, 4, 3, 28}, {32, 1, 1, 32}}},
      {TRK_MSG_CRYPTO_STATE, TRK_CRYPTO_STATE_SIZE,
       {{12, 4, 0, 12}, {16, 1, 3, 16}, {17, 3, 0x4B3132, 17}, {32, 4, 1, 32}, {36, 4, 1, 36}, {40, 4, 3, 40},
        {44, 2, 0xFFFF, 44}}},
      {MSG_ID_MEASURE_ANSWER, MEASURE_ANSWER_BYTES,
       {{MEASURE_ANSWER_AT_CODE, 4, 14, 12},
        {MEASURE_ANSWER_AT_VALUE, 4, 50, 16},
        {MEASURE_ANSWER_AT_WORD_C, 4, 0, 20},
        {MEASURE_ANSWER_AT_WORD_D, 4, 0x214, 24}}},
      {TRK_MSG_SITE_RANKING, TRK_SITE_RANKING_BYTES,
       {{12, 2, 1, 12}, {14, 2, 0, 14}, {16, 2, 3, 16}, {18, 2, 2, 18}, {20, 2, 0xFCAE, 20}}},
      {TRK_MSG_STATUS_RECEIVED, 56,
       {{12, 1, 7, 12}, {13, 2, 0x3132, 13}, {28, 2, 2, 28}, {30, 2, 0x3334, 30}, {46, 2, 2, 46}, {48, 4, 1, 48},
        {52, 2, 3, 52}}},
      {LIST_MSG_ID_RING, 16, {{12, 2, 4, 12}, {14, 2, 1, 14}}},
      {LIST_MSG_UNIT_SERVICE, 16, {{12, 2, 4, 12}, {14, 2, 1, 14}}},
      {TRK_MSG_KEY_REPORT, TRK_KEY_REPORT_BYTES, {{8, 4, 2, 8}, {12, 2, 0x0102, 12}}},
      {TRK_MSG_SITE_LIST_NAME, TRK_SITE_LIST_NAME_BYTES, {{8, 1, 1, 8}, {9, 4, 0x53495445, 9}, {27, 1, 4, 27}}},
  };
  return table;
}
const PersFieldRow* PersFieldsOf(uint16_t id) {
  for (const PersFieldRow& r : PersFieldTable())
    if (r.id == id) return &r;
  return nullptr;
}

// The size each builder or sender gives its id, from the shared definitions.
uint16_t DefinedSize(uint16_t id) {
  switch (id) {
    case CP_MSG_SESSION_COMMAND:
    case CP_MSG_REQUEST_SLOT_RESEND:
      return CALL_REQ_AT_PAYLOAD;
    case CP_MSG_REQUEST_1809:
      return CALL_REQ_AT_PAYLOAD + CALL_PAYLOAD_1809;
    case CP_MSG_REQUEST_180A:
      return call_DataRequestBytes(0);
    case CP_MSG_REQUEST_180B:
      return CALL_REQ_AT_PAYLOAD + CALL_PAYLOAD_180B;
    case PERS_MSG_ACTION_LABEL:
      return PERS_ACTION_LABEL_BYTES;
    case LINK_MSG_CREATE:
      return LINK_CREATE_BYTES;
    case LINK_MSG_DATA:
      return LINK_DATA_BYTES;
    case LINK_MSG_CLAIM:
    case LINK_MSG_CLOSE:
      return LINK_HANDLE_BYTES;
    case LINK_MSG_CONTROL:
      return LINK_CONTROL_BYTES;
    case LINK_MSG_EVENT:
      return LINK_EVENT_BYTES;
    case LINK_MSG_RELAY:
      return LINK_RELAY_AT;
    case LINK_REQ_OPEN:
    case LINK_REQ_CLOSE:
      return LINK_REQ_RECORD_BYTES;
    case LINK_REQ_SEND:
      return LINK_SEND_AT + LINK_SEND_BYTES_MAX;
    case LINK_MSG_REPORT:
      return LINK_REPORT_BYTES;
    case CP_MSG_SCAN_LINES:
      return CP_SCAN_LINES_BYTES;
    case CCTM_MSG_RELAY:
      return CCTM_RELAY_AT;
    case LINK_EVT_HOLD:
      return sizeof(TaskMessage);
    case CP_SCAN_MSG_MEASURED:
      return CP_SCAN_MEASURED_BYTES;
    case PERS_IDENTITY_QUERY_ID:
      return PERS_IDENTITY_QUERY_BYTES;
    case CP_MSG_AUDIO_UNIT_ACK:
      return CP_AUDIO_UNIT_ACK_BYTES;
    case CP_MSG_AUDIO_NODE_REGISTER:
      return CP_AUDIO_NODE_REGISTER_BYTES;
    case CP_MSG_ACTIVITY_HIT:
    case CP_MSG_ACTIVITY_MISS:
      return CP_ACTIVITY_REPORT_BYTES;
    case 0x0C31:
      return CP_OVERRIDE_STATE_BYTES;
    case 0x0C32:
      return CP_OVERRIDE_VALUES_BYTES;
    case 0x1008:
      return CP_OPS_RELEASE_BYTES;
    case 0x1819:
      return CP_MODEM_FLAGS_BYTES;
    case CP_MSG_SERVICE_SEND:
      return CP_SERVICE_SEND_BYTES;
    case PERS_SERVICE_RESULT_ID:
      return PERS_SERVICE_RESULT_BYTES;
    case TONE_TEST_PERS_REPORT:
      return TONE_TEST_REPORT_BYTES;
    case 0x1817:
      return CP_MODEM_ATTACH_BYTES;
    case 0x0C25:
      return CP_MODEM_FRAME_BYTES;
    case PD_MSG_SEND:
      return PD_SEND_BYTES;
    case PD_MSG_RELEASE:
      return PD_RELEASE_BYTES;
    case PD_MSG_CP_DELIVERY:
    case PD_MSG_DELIVERY:
      return PD_DELIVERY_BYTES;
    case PD_MSG_CP_CONFIRM:
    case PD_MSG_CONFIRM:
      return PD_CONFIRM_BYTES;
    case 0x1017:
    case 0x1018:
    case 0x1019:
    case 0x101A:
    case 0x101B:
    case 0x101C:
    case 0x101D:
    case 0x101E:
    case 0x101F:
    case 0x1020:
    case 0x1015:
    case 0x1021:
      return sizeof(TaskMessage);  // a timer's expiry
    case PERS_MSG_POLL_REPLY:
    case PERS_MSG_REPORT_CYCLE_TICK:
    case CP_MSG_CATEGORY12_OFF_A:
    case CP_MSG_CATEGORY12_ON_A:
    case CP_MSG_CATEGORY12_OFF_B:
    case CP_MSG_CATEGORY12_ON_B:
    case 0x186D:
    case 0x186E:
    case 0x186F:
    case PERS_MSG_MODE2_INIT:
    case 0x2814:
    case MSG_ID_STATUS_TRANSFER_GRANTED:
    case MSG_ID_STATUS_TRANSFER_ENDED:
    case MSG_ID_STATUS_TRANSFER_SUPERSEDED:
    case MSG_ID_STATUS_TRANSFER_CLOSED:
    case MSG_ID_DATA_TRANSFER_GRANTED:
    case MSG_ID_DATA_TRANSFER_ENDED:
    case MSG_ID_DATA_TRANSFER_SUPERSEDED:
    case MSG_ID_DATA_TRANSFER_CLOSED:
    case MSG_ID_SHORT_DATA_REPLY_EXPIRED:
    case MSG_ID_SCAN_HANG_HOLD:
    case MSG_ID_SCAN_HANG_RELEASE:
    case MSG_ID_SCAN_CALL_HOLD_RELEASED:
    case MSG_ID_STATUS_QUERY_CONTROL:
    case MSG_ID_EMERGENCY_START:
    case MSG_ID_EMERGENCY_CHANNEL_READY:
    case MSG_ID_EMERGENCY_CHANNEL_REFUSED:
      return sizeof(TaskMessage);  // the head alone
    case RX_REPORT_ID:
      return RX_REPORT_BYTES;
    case PATH_MSG_POWER_EVENT:
      return PATH_POWER_EVENT_BYTES;
    case LOC_MSG_UNIT_LIST:
      return LOC_UNIT_LIST_BYTES;
    case LOC_SAP29_NOTICE_ID:
      return LOC_SAP29_NOTICE_BYTES;
    case LOC_MSG_NO_KEY:
      return LOC_NO_KEY_BYTES;
    case LOC_MSG_VIEW_STATE:
      return LOC_VIEW_STATE_BYTES;
    case LOC_MSG_UNIT_POSITION:
      return LOC_UNIT_POSITION_BYTES;
    case LOC_MSG_CALL_COMMAND:
      return LOC_CALL_COMMAND_BYTES;
    case LOC_MSG_WATCH_CHANGED:
    case LOC_MSG_UNITS_CHANGED:
      return LOC_UNITS_NOTICE_BYTES;
    case SUP_MSG_SWITCH:
      return SUP_SWITCH_BYTES;
    case LOC_MSG_PROFILE_1D65:
      return LOC_PROFILE_STEP_BYTES;
    case PERS_MSG_CLOCK_REQUEST:
      return PERS_CLOCK_REQUEST_BYTES;
    case PERS_MSG_CLOCK_SET:
      return PERS_CLOCK_SET_BYTES;
    case PERS_MSG_SELECTION_REQUEST:
      return PERS_SELECTION_REQUEST_BYTES;
    case IO_HI_MSG_MOTION_CONFIGURE:
      return IO_MOTION_CONFIGURE_SIZE;
    case MSG_ID_SERVICE_DONE:
    case MSG_ID_SESSION_RESULT:
      return SERVICE_DONE_BYTES;
    case MSG_ID_CHANNEL_SELECT:
      return CHANNEL_SELECT_BYTES;
    case MSG_ID_ENTRY_SELECT:
    case MSG_ID_ENTRY_SELECT_HELD:
      return ENTRY_SELECT_BYTES;
    case MSG_ID_OVERRIDE_QUERY:
      return OVERRIDE_QUERY_BYTES;
    case MSG_ID_HW_FLAGS_INHIBIT:
    case MSG_ID_HW_FLAGS_REQUEST:
      return HW_FLAGS_BYTES;
    case MSG_ID_SCAN_SELECTION:
      return 12;  // the shorter of its two sizes
    case MSG_ID_SCAN_VOTE_LIST:
      return SCAN_VOTE_LIST_BYTES;
    case MSG_ID_STATUS_STORED:
      return STATUS_STORED_BYTES;
    case MSG_ID_CHANNEL_EVENT:
      return CHANNEL_EVENT_BYTES;
    case MSG_ID_HANDOVER:
      return HANDOVER_BYTES;
    case MSG_ID_SUPERVISION_PONG:
      return SUPERVISION_PONG_BYTES;
    case MSG_ID_SERVICE_GRANTED:
      return CALL_SERVICE_GRANTED_BYTES;
    case MSG_ID_LIST_MEMBER_RESULT:
      return CALL_MEMBER_RESULT_BYTES;
    case MSG_ID_SIGNALLING_STEP:
      return SIGNALLING_STEP_BYTES;
    case MSG_ID_SIGNALLING_WORD:
    case MSG_ID_SIGNALLING_STOP:
      return sizeof(TaskMessage);  // the head alone
    case MSG_ID_TRANSFER_DONE:
    case MSG_ID_TRANSFER_CANCELLED:
    case MSG_ID_TRANSFER_FAILED:
      return msg_TransferResultBytes(id);
    case MSG_ID_REMOTE_SESSION_GRANTED:
    case MSG_ID_REMOTE_READY_A:
    case MSG_ID_REMOTE_READY_B:
    case MSG_ID_REMOTE_MONITOR:
    case MSG_ID_REMOTE_CODE:
    case MSG_ID_REMOTE_END_A:
    case MSG_ID_REMOTE_END_B:
      return REMOTE_NOTICE_BYTES;
    case MSG_ID_SUPERVISION_PING:
      return SUPERVISION_PING_BYTES;
    case MSG_ID_SERVICE_START:
    case MSG_ID_SESSION_REOPEN:
    case MSG_ID_MODE_QUERY_1D08:
    case MSG_ID_SESSION_END:
      return ENGINE_NOTICE_BYTES;
    case MSG_ID_DATA_PATH_NOTICE:
      return DATA_PATH_NOTICE_BYTES;
    default:
      if (PersFieldsOf(id) != nullptr) return static_cast<uint16_t>(PersFieldsOf(id)->size);
      if (cp_ScanReportBytes(id) != 0) return cp_ScanReportBytes(id);
      return pers_RequestAnswerSize(id);
  }
}

// One example of a data link message through its put and get, in a buffer
// of the message's size.
void LinkRoundTrip(uint16_t id, std::vector<uint8_t>* buffer) {
  std::vector<uint8_t>& m = *buffer;
  auto* msg = reinterpret_cast<TaskMessage*>(m.data());
  const uint8_t address[4] = {4, 2, 4, 1};
  switch (id) {
    case LINK_MSG_CREATE: {
      linkmsg_PutCreate(m.data(), {0x0102, 3, 0x0A0B0C0D});
      LinkCreateFields f{};
      ASSERT_TRUE(linkmsg_GetCreate(msg, &f));
      EXPECT_EQ(f.record, 0x0102);
      EXPECT_EQ(f.receiver, 3u);
      EXPECT_EQ(f.client, 0x0A0B0C0Du);
      EXPECT_EQ(sys_GetBe32(m.data() + 12), 3u) << "the receiver handle, a 32-bit word";
      break;
    }
    case LINK_MSG_DATA: {
      const uint8_t bytes[3] = {1, 2, 3};
      linkmsg_PutData(m.data(), 0x00010003, bytes, 3);
      LinkDataFields f{};
      ASSERT_TRUE(linkmsg_GetData(msg, &f));
      EXPECT_EQ(f.link, 0x00010003u);
      EXPECT_EQ(f.length, 3);
      EXPECT_EQ(f.bytes[2], 3);
      break;
    }
    case LINK_MSG_CLAIM:
    case LINK_MSG_CLOSE: {
      linkmsg_PutHandle(m.data(), id, 0x00010003);
      uint32_t link = 0;
      ASSERT_TRUE(linkmsg_GetHandle(msg, &link));
      EXPECT_EQ(link, 0x00010003u);
      EXPECT_EQ(msg->id, id);
      break;
    }
    case LINK_MSG_CONTROL: {
      linkmsg_PutControl(m.data(), {')', 1, 0x00010003});
      LinkControlFields f{};
      ASSERT_TRUE(linkmsg_GetControl(msg, &f));
      EXPECT_EQ(f.command, uint32_t{')'});
      EXPECT_EQ(f.value, 1);
      EXPECT_EQ(f.link, 0x00010003u);
      break;
    }
    case LINK_MSG_EVENT: {
      linkmsg_PutEvent(m.data(), {LINK_EV_CLOSED, 0x00010003, 7});
      LinkEventFields f{};
      ASSERT_TRUE(linkmsg_GetEvent(msg, &f));
      EXPECT_EQ(f.code, uint32_t{LINK_EV_CLOSED});
      EXPECT_EQ(f.value, 7u);
      break;
    }
    case LINK_MSG_RELAY: {
      const uint8_t bytes[2] = {9, 8};
      m.resize(LINK_RELAY_AT + 2);
      linkmsg_PutRelay(m.data(), {bytes, 2});
      LinkRelayFields f{};
      ASSERT_TRUE(linkmsg_GetRelay(reinterpret_cast<TaskMessage*>(m.data()), &f));
      EXPECT_EQ(f.length, 2u);
      EXPECT_EQ(f.bytes[1], 8);
      break;
    }
    case LINK_REQ_OPEN:
    case LINK_REQ_CLOSE: {
      linkmsg_PutRecordRequest(m.data(), id, address, 0x0102);
      uint16_t record = 0;
      ASSERT_TRUE(linkmsg_GetRecordRequest(msg, &record));
      EXPECT_EQ(record, 0x0102);
      break;
    }
    case LINK_REQ_SEND: {
      const uint8_t bytes[3] = {5, 6, 7};
      linkmsg_PutSendRequest(m.data(), address, {bytes, 3, 0x0102});
      LinkSendRequestFields f{};
      ASSERT_TRUE(linkmsg_GetSendRequest(msg, &f));
      EXPECT_EQ(f.length, 3);
      EXPECT_EQ(f.record, 0x0102);
      EXPECT_EQ(f.bytes[2], 7);
      break;
    }
    case LINK_MSG_REPORT: {
      linkmsg_PutReport(m.data(), 0x0102, LINK_RP_SENT);
      uint16_t record = 0;
      uint8_t code = 0;
      ASSERT_TRUE(linkmsg_GetReport(msg, &record, &code));
      EXPECT_EQ(record, 0x0102);
      EXPECT_EQ(code, LINK_RP_SENT);
      break;
    }
    default:
      ADD_FAILURE() << "no example for this id";
  }
  EXPECT_EQ(reinterpret_cast<TaskMessage*>(m.data())->size, m.size()) << "the head's size is the buffer's";
}

TEST(TaskMessagesTest, EveryRowRoundTripsThroughItsDefinition) {
  std::set<uint16_t> seen;
  for (const MessageRow& r : kRows) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << r.id << " " << r.sender << " -> " << r.handler);
    EXPECT_TRUE(seen.insert(r.id).second) << "one row per id";
    if (r.form == Form::EventBody) {
      EXPECT_EQ(r.size, MSG_EVENT_BYTES);
    } else if (r.form == Form::Word) {
      EXPECT_EQ(r.size, MSG_WORD_BYTES);
    } else {
      EXPECT_EQ(r.size, DefinedSize(r.id));
    }
    std::vector<uint8_t> m(r.size, 0xEE);
    switch (r.form) {
      case Form::DataRequest: {
        // A data request of three octets: every field back, big-endian where
        // the layout says, and a size that disagrees with the count refused.
        const uint8_t octets[3] = {0x31, 0x32, 0x33};
        CallDataBody b{};
        b.refuse = 0x01020304;
        b.block_word = 0x2006;
        b.operation_a = 0x1122;
        b.operation_b = 0x3344;
        b.plain_count = 12;
        b.continue_mode = 1;
        b.check_flag = 1;
        b.transparent = 1;
        b.data_request = 1;
        b.octet_count = 3;
        m.assign(call_DataRequestBytes(3), 0xEE);
        call_DataBodyPut(m.data(), b, octets);
        CallDataBody back{};
        ASSERT_TRUE(call_DataBodyGet(m.data(), static_cast<uint32_t>(m.size()), &back));
        EXPECT_EQ((std::vector<uint32_t>{back.refuse, back.block_word, back.operation_a, back.operation_b,
                                         back.plain_count, back.continue_mode, back.check_flag, back.transparent,
                                         back.data_request, back.octet_count}),
                  (std::vector<uint32_t>{0x01020304, 0x2006, 0x1122, 0x3344, 12, 1, 1, 1, 1, 3}));
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_REFUSE), 0x01020304u);
        EXPECT_EQ(sys_GetBe16(m.data() + CALL_REQ_AT_OCTET_COUNT), 3u);
        EXPECT_EQ(m[CALL_REQ_AT_OCTETS + 2], 0x33);
        EXPECT_EQ(m[0], 0xEE) << "the head is the sender's";
        EXPECT_FALSE(call_DataBodyGet(m.data(), static_cast<uint32_t>(m.size() - 1), &back));
        EXPECT_FALSE(call_DataBodyGet(m.data(), CALL_REQ_AT_OCTET_COUNT, &back));
        break;
      }
      case Form::RequestHead:
      case Form::Signalling: {
        const CallRequestHead h = {0x11223344, 4, 0xC8};
        call_RequestHeadPut(m.data(), h);
        const CallRequestHead back = call_RequestHeadGet(m.data());
        EXPECT_EQ(back.word, h.word);
        EXPECT_EQ(back.slot, h.slot);
        EXPECT_EQ(back.flags, h.flags);
        EXPECT_EQ(call_RequestFlagsWord(back), 0x04C80000u) << "slot in 24-31, c in 23, bit 6 in 22";
        EXPECT_EQ(m[14], 0);
        EXPECT_EQ(m[15], 0);
        if (r.form == Form::RequestHead) break;
        const uint32_t bytes = r.size - CALL_REQ_AT_PAYLOAD;
        const CallSignallingBody b = {3, 0x0102, 221, 0x00050006, 0x0000A5C3, 0x0C0C0C0C};
        call_SignallingBodyPut(m.data() + CALL_REQ_AT_PAYLOAD, bytes, b);
        const CallSignallingBody got = call_SignallingBodyGet(m.data() + CALL_REQ_AT_PAYLOAD, bytes);
        EXPECT_EQ(got.type, b.type);
        EXPECT_EQ(got.value, b.value);
        EXPECT_EQ(got.word_a, b.word_a);
        EXPECT_EQ(got.word_b, b.word_b);
        EXPECT_EQ(got.options, b.options);
        EXPECT_EQ(got.word_c, r.id == CP_MSG_REQUEST_1809 ? b.word_c : 0u) << "0x180B ends before word C";
        // The fields sit where the layout says, big-endian.
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_TYPE), 3u);
        EXPECT_EQ(sys_GetBe16(m.data() + CALL_REQ_AT_VALUE), 0x0102);
        EXPECT_EQ(sys_GetBe16(m.data() + CALL_REQ_AT_VALUE + 2), 0);
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_A), 221u);
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_B), 0x00050006u);
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_OPTIONS), 0x0000A5C3u);
        break;
      }
      case Form::SlotAnswer: {
        const PersRequestAnswer a = {4, 1, 0x80000100};
        pers_RequestAnswerPut(m.data(), r.id, a);
        EXPECT_EQ(m[0], 0xEE) << "the head is the sender's";
        EXPECT_EQ(m[PERS_ANSWER_AT_SLOT], 4);
        EXPECT_EQ(m[PERS_ANSWER_AT_SLOT + 2], 0);
        const PersRequestAnswer back = pers_RequestAnswerGet(m.data(), r.id);
        EXPECT_EQ(back.slot, a.slot);
        EXPECT_EQ(back.keep, a.keep);
        EXPECT_EQ(back.value, pers_RequestAnswerHasValue(r.id) ? a.value : 0u);
        break;
      }
      case Form::ActionLabel: {
        // The label answer for button 15 (the last of a head): the heads read
        // the button at the byte the sender writes it.
        std::memcpy(m.data() + PERS_ACTION_LABEL_AT_TEXT, "Scan", 5);
        m[PERS_ACTION_LABEL_AT_LENGTH] = 4;
        m[PERS_ACTION_LABEL_AT_BUTTON] = 15;
        EXPECT_EQ(m[96], 15) << "the button stays at +96 on both sides";
        EXPECT_STREQ(reinterpret_cast<const char*>(m.data() + 14), "Scan");
        break;
      }
      case Form::Link:
        LinkRoundTrip(r.id, &m);
        break;
      case Form::HeadAlone:
        EXPECT_EQ(m.size(), sizeof(TaskMessage));
        break;
      case Form::RxReport: {
        // The sequential tones' call: record 7, class 1, status digits {6},
        // calling {4, 5}, called {1, 2, 3}, kind 1; read back by both readers'
        // definition and by the received-message record.
        RxReport in{};
        in.source = 7;
        in.channel = 0x0102;
        in.type = 1;
        in.shortDigits[0] = 6;
        in.first[0] = 4, in.first[1] = 5;
        in.second[0] = 1, in.second[1] = 2, in.second[2] = 3;
        in.shortCount = 1, in.firstLength = 2, in.secondLength = 3;
        in.result = 1;
        sig_RxReportPut(m.data(), in);
        std::vector<uint8_t> want(64, 0);
        want[3] = 7, want[4] = 1, want[5] = 2, want[15] = 1, want[20] = 6, want[22] = 4, want[23] = 5;
        want[35] = 1, want[36] = 2, want[37] = 3, want[48] = 1, want[49] = 2, want[50] = 3, want[63] = 1;
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), want);
        const RxReport back = sig_RxReportGet(m.data());
        EXPECT_EQ((std::vector<uint32_t>{back.source, back.channel, back.type, back.shortCount, back.firstLength,
                                         back.secondLength, back.result}),
                  (std::vector<uint32_t>{7, 0x0102, 1, 1, 2, 3, 1}));
        ReceivedRecord rec{};
        ASSERT_TRUE(call_ParseReceivedRecord(m.data(), r.size, &rec));
        EXPECT_EQ((std::vector<uint32_t>{rec.firstLength, rec.secondLength, rec.thirdLength}),
                  (std::vector<uint32_t>{2, 3, 1}))
            << "each number with its own count";
        break;
      }
      case Form::Addressed: {
        sys_AddressedPut(m.data(), r.size, r.id, MSG_KIND_HEAP_BUILT, {3, 0, 1, 2});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{3, 0, 1, 2}));
        const MessageAddress a = sys_AddressedAddress(reinterpret_cast<const TaskMessage*>(m.data()));
        EXPECT_EQ((std::vector<uint32_t>{a.sender_node, a.sender_port, a.receiver_node, a.receiver_port}),
                  (std::vector<uint32_t>{3, 0, 1, 2}));
        EXPECT_EQ(sys_AddressedWord(reinterpret_cast<const TaskMessage*>(m.data()), MSG_ADDRESSED_AT_BODY), 0u)
            << "a word past the end reads 0";
        break;
      }
      case Form::UnitList: {
        // Unit 5 "E" in use, state 4, fix time 0x01020304, receive time 9, at
        // the first record; its text stays with the table.
        std::fill(m.begin(), m.end(), 0);
        TrackedUnitRecord u{};
        u.inUse = 1;
        u.id = 5;
        u.name[0] = 'E';
        u.state = 4;
        u.fixTime = 0x01020304;
        u.receiveTime = 9;
        loc_UnitRecordPut(m.data() + LOC_UNIT_LIST_AT_RECORDS, u);
        const uint8_t* rec = m.data() + LOC_UNIT_LIST_AT_RECORDS;
        EXPECT_EQ((std::vector<uint8_t>(rec, rec + 10)), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 5, 'E', 0}));
        EXPECT_EQ((std::vector<uint8_t>(rec + 40, rec + 56)),
                  (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 9}));
        const TrackedUnitRecord back = loc_UnitRecordGet(rec);
        EXPECT_EQ((std::vector<uint32_t>{back.inUse, back.id, back.state, back.fixTime, back.receiveTime}),
                  (std::vector<uint32_t>{1, 5, 4, 0x01020304, 9}));
        EXPECT_EQ(std::string(back.name), "E");
        EXPECT_EQ(back.text, nullptr);
        *reinterpret_cast<TaskMessage*>(m.data()) = {r.size, r.id, MSG_KIND_HEAP_BUILT};
        break;
      }
      case Form::LocationFields: {
        // Each through the addressed form and its own offsets: the address
        // {4, 2, 1, 2}, then its fields, byte for byte where they sit.
        sys_AddressedPut(m.data(), r.size, r.id, MSG_KIND_HEAP_BUILT, {4, 2, 1, 2});
        const auto* msg = reinterpret_cast<const TaskMessage*>(m.data());
        std::map<uint32_t, uint8_t> want;  // offset -> byte
        switch (r.id) {
          case LOC_MSG_NO_KEY:
            sys_PutBe32(m.data() + LOC_NO_KEY_AT_RESULT, 5);
            want = {{31, 5}};
            EXPECT_EQ(sys_AddressedWord(msg, LOC_NO_KEY_AT_RESULT), 5u);
            break;
          case LOC_MSG_VIEW_STATE:
            sys_PutBe32(m.data() + LOC_VIEW_STATE_AT_MODE, 3);
            sys_PutBe32(m.data() + LOC_VIEW_STATE_AT_ID, 0x123456);
            m[LOC_VIEW_STATE_AT_NAME] = 2, m[LOC_VIEW_STATE_AT_NAME + 1] = 'A', m[LOC_VIEW_STATE_AT_NAME + 2] = 'B';
            want = {{15, 3}, {17, 0x12}, {18, 0x34}, {19, 0x56}, {20, 2}, {21, 'A'}, {22, 'B'}};
            EXPECT_EQ(sys_AddressedWord(msg, LOC_VIEW_STATE_AT_ID), 0x123456u);
            break;
          case LOC_MSG_UNIT_POSITION:
            sys_PutBe32(m.data() + LOC_UNIT_POSITION_AT_MODE, 1);
            sys_PutBe32(m.data() + LOC_UNIT_POSITION_AT_ID, 77);
            m[LOC_UNIT_POSITION_AT_WATCH] = 1;
            m[LOC_UNIT_POSITION_AT_NAME] = 1, m[LOC_UNIT_POSITION_AT_NAME + 1] = 'N';
            m[LOC_POSITION_BLOCK_AT + 3] = 3;  // fix status 3: no position
            want = {{15, 1}, {19, 77}, {20, 1}, {21, 1}, {22, 'N'}, {43, 3}};
            EXPECT_EQ(sys_AddressedWord(msg, LOC_UNIT_POSITION_AT_ID), 77u);
            break;
          case LOC_MSG_CALL_COMMAND:
          case LOC_MSG_PROFILE_1D65:
            sys_PutBe32(m.data() + MSG_ADDRESSED_AT_BODY, 12);
            want = {{15, 12}};
            EXPECT_EQ(sys_AddressedWord(msg, LOC_CALL_COMMAND_AT_CODE), 12u);
            EXPECT_EQ(sys_AddressedWord(msg, LOC_PROFILE_STEP_AT_WORD), 12u);
            break;
          case LOC_MSG_WATCH_CHANGED:
          case LOC_MSG_UNITS_CHANGED:
            m[LOC_UNITS_NOTICE_AT_VALUE] = 1;
            want = {{12, 1}};
            EXPECT_EQ(sys_AddressedByte(msg, LOC_UNITS_NOTICE_AT_VALUE), 1);
            break;
          case SUP_MSG_SWITCH:
            m[SUP_SWITCH_AT_WANTED] = 1;
            sys_PutBe32(m.data() + SUP_SWITCH_AT_REQUESTER, 2);
            want = {{12, 1}, {19, 2}};
            EXPECT_EQ(sys_AddressedWord(msg, SUP_SWITCH_AT_REQUESTER), 2u);
            break;
          default:
            ADD_FAILURE() << "no example for this id";
        }
        for (uint32_t i = MSG_ADDRESSED_AT_ADDRESS; i < r.size; ++i) {
          const uint8_t address[4] = {4, 2, 1, 2};
          const uint8_t expected = i < MSG_ADDRESSED_AT_BODY ? address[i - MSG_ADDRESSED_AT_ADDRESS]
                                   : want.count(i) != 0   ? want[i]
                                                          : 0;
          EXPECT_EQ(m[i], expected) << "byte " << i;
        }
        break;
      }
      case Form::ClockRequest: {
        // The query (periodic, every 60 s), the set of 10:20:30 on 3 March
        // 2023 (a Friday), the selection request: where the handlers read them.
        sys_AddressedPut(m.data(), r.size, r.id, MSG_KIND_HEAP_BUILT, {1, 2, 1, 2});
        std::vector<uint8_t> want;
        if (r.id == PERS_MSG_CLOCK_REQUEST) {
          sys_PutBe32(m.data() + PERS_CLOCK_REQUEST_AT_PERIODIC, 1);
          sys_PutBe16(m.data() + PERS_CLOCK_REQUEST_AT_PERIOD, 60);
          want = {0, 0, 0, 1, 0, 60, 0, 0};
        } else if (r.id == PERS_MSG_CLOCK_SET) {
          sys_PutBe32(m.data() + PERS_CLOCK_SET_AT_KIND, 2);
          m[PERS_CLOCK_SET_AT_TIME] = 10, m[PERS_CLOCK_SET_AT_TIME + 1] = 20, m[PERS_CLOCK_SET_AT_TIME + 2] = 30;
          m[PERS_CLOCK_SET_AT_DATE] = 3, m[PERS_CLOCK_SET_AT_DATE + 1] = 3;
          sys_PutBe16(m.data() + PERS_CLOCK_SET_AT_DATE + 2, 23);
          sys_PutBe32(m.data() + PERS_CLOCK_SET_AT_DATE + 4, 5);
          want = {0, 0, 0, 2, 10, 20, 30, 0, 3, 3, 0, 23, 0, 0, 0, 5};
        }
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + MSG_ADDRESSED_AT_BODY, m.end())), want);
        EXPECT_EQ(sys_AddressedAddress(reinterpret_cast<const TaskMessage*>(m.data())).receiver_port, 2);
        break;
      }
      case Form::Sap29Notice: {
        loc_Sap29NoticePut(m.data(), {4, 1, 0x99, 0x84, 0x5678, 1, 0});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                  (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 1, 0, 0x99, 0x84, 0, 0, 0, 0x56, 0x78, 1, 0, 0, 0}));
        const Sap29Notice n = loc_Sap29NoticeGet(m.data());
        EXPECT_EQ((std::vector<uint32_t>{n.sap, n.kind, n.key, n.algorithm, n.source, n.individual, n.group}),
                  (std::vector<uint32_t>{4, 1, 0x99, 0x84, 0x5678, 1, 0}));
        break;
      }
      case Form::ScanLines: {
        cp_ScanLinesPut(m.data(), {CP_LINE_OPT_PERIODIC, 1, 5, 3});
        const ScanLinesConfig c = cp_ScanLinesGet(m.data());
        EXPECT_EQ(c.option, CP_LINE_OPT_PERIODIC);
        EXPECT_EQ(c.enable, 1);
        EXPECT_EQ(c.value, 5u);
        EXPECT_EQ(c.port, 3u);
        EXPECT_EQ(sys_GetBe32(m.data() + 20), 3u);
        break;
      }
      case Form::ScanReport: {
        // Every field set: the report carries back the ones of its id, at
        // the offsets the layout gives, and nothing past its size.
        const ScanReport in = {0x00010203, 0x0405, 0x0607, 0x08090A0B, 0x0C0D0E0F, 1};
        cp_ScanReportPut(m.data(), r.id, in);
        const auto* head = reinterpret_cast<const TaskMessage*>(m.data());
        EXPECT_EQ(head->size, r.size);
        EXPECT_EQ(head->id, r.id);
        const ScanReport got = cp_ScanReportGet(head);
        switch (r.id) {
          case CP_SCAN_REP_STARTED:
            EXPECT_EQ(got.list, 0x0203u) << "a u16 list";
            EXPECT_EQ(got.entry, 0x0405);
            EXPECT_EQ(got.selected, 0x0607);
            EXPECT_EQ(sys_GetBe16(m.data() + 12), 0x0607);
            break;
          case CP_SCAN_REP_REFUSED:
            EXPECT_EQ(got.list, in.list);
            EXPECT_EQ(got.word, in.word);
            EXPECT_EQ(sys_GetBe32(m.data() + 12), in.word);
            break;
          case CP_SCAN_REP_IDLE:
          case CP_SCAN_REP_SUSPENDED:
          case CP_SCAN_REP_RESUMED:
            EXPECT_EQ(got.list, in.list);
            EXPECT_EQ(sys_GetBe32(m.data() + 8), in.list);
            break;
          case CP_SCAN_REP_HOME:
          case CP_SCAN_REP_MEMBER:
            EXPECT_EQ(got.entry, in.entry);
            EXPECT_EQ(sys_GetBe16(m.data() + 8), in.entry);
            break;
          case CP_SCAN_REP_DELETE_REFUSED:
            EXPECT_EQ(got.word, in.word);
            EXPECT_EQ(sys_GetBe32(m.data() + 8), in.word);
            break;
          case CP_SCAN_REP_ACTIVITY:
            EXPECT_EQ((std::vector<uint32_t>{got.entry, got.word, got.side, got.flag}),
                      (std::vector<uint32_t>{in.entry, in.word, in.side, in.flag}));
            break;
          default:
            EXPECT_EQ(r.size, sizeof(TaskMessage)) << "a report without a body";
        }
        if (r.id == CP_SCAN_REP_ACTIVITY) {
          // Entry 5, priority 2, a candidate, byte for byte.
          cp_ScanReportPut(m.data(), r.id, {.entry = 5, .word = 2, .side = 1, .flag = 1});
          // (the head is the host's TaskMessage record; the body is big-endian)
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                    (std::vector<uint8_t>{0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01,
                                          0x00, 0x00, 0x00}));
        }
        break;
      }
      case Form::ScanMeasured: {
        cp_ScanMeasurementPut(m.data(), {0x0102, 1, -1105, 3});
        ScanMeasurement got{};
        ASSERT_TRUE(cp_ScanMeasurementGet(m.data() + 8, r.size - 8, &got));
        EXPECT_EQ(got.entry, 0x0102u);
        EXPECT_EQ(got.signal, 1);
        EXPECT_EQ(got.level, -1105) << "a signed level";
        EXPECT_EQ(got.selector, 3u);
        EXPECT_EQ(m[12], 1);
        EXPECT_EQ(sys_GetBe32(m.data() + 16), static_cast<uint32_t>(-1105));
        EXPECT_FALSE(cp_ScanMeasurementGet(m.data() + 8, r.size - 9, &got)) << "a short body is refused";
        break;
      }
      case Form::EventBody: {
        sys_EventPut(m.data(), r.id, 0xA5);
        const auto* head = reinterpret_cast<const TaskMessage*>(m.data());
        EXPECT_EQ((std::vector<uint32_t>{head->size, head->id, head->kind}),
                  (std::vector<uint32_t>{MSG_EVENT_BYTES, r.id, MSG_KIND_PLAIN}));
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{0xA5, 0, 0, 0}));
        EXPECT_EQ(sys_EventValue(reinterpret_cast<const TaskMessage*>(m.data())), 0xA5);
        break;
      }
      case Form::Word: {
        sys_WordPut(m.data(), r.id, 0x01020304);
        EXPECT_EQ(sys_GetBe32(m.data() + 8), 0x01020304u);
        EXPECT_EQ(sys_WordValue(reinterpret_cast<const TaskMessage*>(m.data())), 0x01020304u);
        reinterpret_cast<TaskMessage*>(m.data())->size = 11;
        EXPECT_EQ(sys_WordValue(reinterpret_cast<const TaskMessage*>(m.data())), 0u) << "a short word reads 0";
        reinterpret_cast<TaskMessage*>(m.data())->size = 12;
        break;
      }
      case Form::Identity: {
        *reinterpret_cast<TaskMessage*>(m.data()) = {r.size, r.id, MSG_KIND_PLAIN};
        pers_IdentityQueryPut(m.data(), {{8, 2, 9, 3}, 3});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{8, 2, 9, 3, 0, 0, 0, 3}));
        const PersIdentityQuery q = pers_IdentityQueryGet(reinterpret_cast<const TaskMessage*>(m.data()));
        EXPECT_EQ((std::vector<uint32_t>{q.address.sender_node, q.address.sender_port, q.address.receiver_node,
                                         q.address.receiver_port, q.kind}),
                  (std::vector<uint32_t>{8, 2, 9, 3, 3}));
        break;
      }
      case Form::AudioNode: {
        cp_AudioNodeRegisterPut(m.data(), 7);
        EXPECT_EQ(m[8], 7);
        EXPECT_EQ(m[9], 0);
        EXPECT_EQ(cp_AudioNodeRegisterGet(m.data()), 7) << "the registered node is the third byte";
        break;
      }
      case Form::AudioAck: {
        cp_AudioUnitAckPut(m.data(), {4, 1, 3});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{4, 0, 1, 0, 0, 0, 0, 3}));
        const AudioUnitAck a = cp_AudioUnitAckGet(m.data());
        EXPECT_EQ(a.key, 4);
        EXPECT_EQ(a.node, 1);
        EXPECT_EQ(a.unit, 3u);
        break;
      }
      case Form::Activity: {
        // A hit with carrier 1, decoder 0, LinkMode 2.
        cp_ActivityReportPut(m.data(), {1, 0, 2});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                  (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}));
        const ActivityReport a = cp_ActivityReportGet(m.data());
        EXPECT_EQ((std::vector<uint32_t>{a.carrier, a.decoder, a.link_mode}), (std::vector<uint32_t>{1, 0, 2}));
        break;
      }
      case Form::OverrideState: {
        cp_OverrideStatePut(m.data(), {0x11223344, 0x55667788, 0x0102, 0x99, 1});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                  (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x01, 0x02, 0x99, 0x01}));
        const OverrideState s = cp_OverrideStateGet(m.data());
        EXPECT_EQ((std::vector<uint32_t>{s.word_a, s.word_b, s.channel, s.byte_c, s.present}),
                  (std::vector<uint32_t>{0x11223344, 0x55667788, 0x0102, 0x99, 1}));
        break;
      }
      case Form::OverrideValues: {
        cp_OverrideValuesPut(m.data(), {0xAB, 0xCD, 1, 7, 2, 5, 1, 6});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                  (std::vector<uint8_t>{0xAB, 0xCD, 1, 0, 0, 7, 0, 2, 0, 5, 0, 1, 0, 6}));
        const OverrideValues v = cp_OverrideValuesGet(m.data());
        EXPECT_EQ((std::vector<uint32_t>{v.a, v.b, v.present, v.channel, v.tx_type, v.tx_index, v.rx_type, v.rx_index}),
                  (std::vector<uint32_t>{0xAB, 0xCD, 1, 7, 2, 5, 1, 6}));
        break;
      }
      case Form::OpsRelease: {
        // The channel event big-endian at 8 (it was the host's word), the
        // client's handle at 12 where the CP task reads it.
        cp_OpsReleasePut(m.data(), 0x01020304, 7);
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                  (std::vector<uint8_t>{1, 2, 3, 4, 7, CP_OPS_RELEASE_FLAGS, 0, 0}));
        EXPECT_EQ(m[CP_OPS_RELEASE_AT_HANDLE], 7);
        break;
      }
      case Form::ModemFlags: {
        cp_ModemFlagsPut(m.data(), r.id, 1, 0);
        const auto* head = reinterpret_cast<const TaskMessage*>(m.data());
        EXPECT_EQ((std::vector<uint32_t>{head->size, head->id}), (std::vector<uint32_t>{r.size, r.id}));
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{1, 0, 0, 0}));
        EXPECT_EQ(m[CP_MODEM_FLAGS_AT_PREAMBLE], 1);
        EXPECT_EQ(m[CP_MODEM_FLAGS_AT_BROADCAST], 0);
        break;
      }
      case Form::ServiceSend: {
        // The profile send of "12", id 7, A 1, B 2, as the handler reads it.
        std::fill(m.begin(), m.end(), 0);
        m[CP_SERVICE_SEND_AT_ADDRESS] = 3;
        sys_PutBe16(m.data() + CP_SERVICE_SEND_AT_ID, 7);
        m[CP_SERVICE_SEND_AT_LENGTH] = 2;
        std::memcpy(m.data() + CP_SERVICE_SEND_AT_TEXT, "12", 3);
        sys_PutBe32(m.data() + CP_SERVICE_SEND_AT_KIND, CP_SERVICE_KIND_PROFILE);
        m[CP_SERVICE_SEND_AT_VALUE_A] = 1;
        m[CP_SERVICE_SEND_AT_VALUE_B] = 2;
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.begin() + 18)),
                  (std::vector<uint8_t>{3, 0, 0, 0, 0, 7, 2, '1', '2', 0}));
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 80, m.end())), (std::vector<uint8_t>{0, 0, 0, 2, 1, 2, 0, 0}));
        break;
      }
      case Form::PersResultForm: {
        // The in-band status with its flag: to node 4 port 2, status 3, result 6.
        std::fill(m.begin(), m.end(), 0);
        pers_ServiceResultPut(m.data(), PERS_SERVICE_RESULT_ID, {{4, 2, 8, 3}, 3, 6, 0});
        const auto* head = reinterpret_cast<const TaskMessage*>(m.data());
        EXPECT_EQ((std::vector<uint32_t>{head->size, head->id}), (std::vector<uint32_t>{r.size, r.id}));
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.begin() + 24)),
                  (std::vector<uint8_t>{4, 2, 8, 3, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 0}));
        const PersServiceResult back = pers_ServiceResultGet(m.data());
        EXPECT_EQ((std::vector<uint32_t>{back.address.sender_node, back.address.sender_port,
                                         back.address.receiver_node, back.address.receiver_port, back.status,
                                         back.result, back.detail}),
                  (std::vector<uint32_t>{4, 2, 8, 3, 3, 6, 0}));
        break;
      }
      case Form::DataService: {
        // Every word big-endian where the layout says; the datagram and the
        // handler as 32-bit handles.
        const std::vector<uint8_t> body(m.begin() + 8, m.end());
        switch (r.id) {
          case PD_MSG_SEND: {
            pd_SendPut(m.data(), {32, 0x90, 5, 0x123456, 77, 3, 250});
            EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                      (std::vector<uint8_t>{0, 0, 0, 32, 0, 0, 0, 0x90, 0, 0, 0, 5, 0, 0x12, 0x34, 0x56, 0, 0, 0, 77,
                                            0, 0, 0, 3, 0, 250, 0, 0}));
            const PdSendWire w = pd_SendGet(m.data());
            EXPECT_EQ((std::vector<uint32_t>{w.sap, w.mfid, w.datagram, w.dest_llid, w.key_ref, w.mode, w.preamble_ms}),
                      (std::vector<uint32_t>{32, 0x90, 5, 0x123456, 77, 3, 250}));
            break;
          }
          case PD_MSG_RELEASE: {
            pd_ReleasePut(m.data(), {5, 1});
            EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{0, 0, 0, 5, 0, 0, 0, 1}));
            EXPECT_EQ(pd_ReleaseGet(m.data()).datagram, 5u);
            EXPECT_EQ(pd_ReleaseGet(m.data()).flag, 1u);
            break;
          }
          case PD_MSG_CP_DELIVERY:
          case PD_MSG_DELIVERY: {
            pd_DeliveryPut(m.data(), {0x90, 32, 5, 0x1234, 0x5678, 9, 2});
            EXPECT_EQ(sys_GetBe32(m.data() + 16), 5u) << "the datagram handle";
            EXPECT_EQ(sys_GetBe32(m.data() + 32), 2u) << "the handler's entry";
            const PdDeliveryWire w = pd_DeliveryGet(m.data());
            EXPECT_EQ((std::vector<uint32_t>{w.mfid, w.sap, w.datagram, w.source_llid, w.llid, w.key_ref, w.handler}),
                      (std::vector<uint32_t>{0x90, 32, 5, 0x1234, 0x5678, 9, 2}));
            break;
          }
          default: {
            pd_ConfirmPut(m.data(), {32, 5, 1, 2});
            EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                      (std::vector<uint8_t>{0, 0, 0, 32, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2}));
            const PdConfirmWire w = pd_ConfirmGet(m.data());
            EXPECT_EQ((std::vector<uint32_t>{w.sap, w.datagram, w.status, w.handler}),
                      (std::vector<uint32_t>{32, 5, 1, 2}));
          }
        }
        EXPECT_NE((std::vector<uint8_t>(m.begin() + 8, m.end())), body);
        break;
      }
      case Form::ToneTest: {
        // Code 1 (ended) with the channel tone word, as the handler reads it
        // (the sender once wrote host-order words here).
        sig_ToneTestReportPut(m.data(), {1, 0x0123});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 1, 0x23}));
        const ToneTestReport back = sig_ToneTestReportGet(m.data());
        EXPECT_EQ(back.code, 1u);
        EXPECT_EQ(back.word, 0x0123u);
        break;
      }
      case Form::ModemAttach: {
        // A 300-word buffer without a device: the handle resolves to it,
        // the capacity is the message's, no device.
        static uint16_t buffer[300];
        const uint32_t handle = cp_ModemAttachHandleOpen(buffer, 300, nullptr);
        cp_ModemAttachPut(m.data(), r.id, {handle, 300, 0});
        EXPECT_EQ(sys_GetBe32(m.data() + 8), handle);
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 12, m.end())), (std::vector<uint8_t>{0x01, 0x2C, 0, 0, 0, 0, 0, 0}));
        const ModemAttachment a = cp_ModemAttachFromMessage(reinterpret_cast<const TaskMessage*>(m.data()));
        EXPECT_EQ(a.buffer, buffer);
        EXPECT_EQ(a.capacity, 300);
        EXPECT_EQ(a.device, nullptr);
        ModemAttachment none{};
        EXPECT_FALSE(cp_ModemAttachHandleResolve(0xFFFFFFF0u, &none)) << "a handle never opened names nothing";
        EXPECT_EQ(none.buffer, nullptr);
        break;
      }
      case Form::ModemFrame: {
        cp_ModemFramePut(m.data(), r.id, {7, 1, 26, -2});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                  (std::vector<uint8_t>{0, 0, 0, 7, 1, 0, 0, 26, 0xFF, 0xFE, 0, 0}));
        const ModemFrameWire w = cp_ModemFrameGet(m.data());
        EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(w.buffer), w.addressed, w.count, w.channel}),
                  (std::vector<int32_t>{7, 1, 26, -2}));
        break;
      }
      case Form::CallSessionCp: {
        // The call services' messages with fields: built by their encoders
        // or the catalogue's puts, read by the catalogue.
        const auto* msg = reinterpret_cast<const TaskMessage*>(m.data());
        if (r.id == MSG_ID_CHANNEL_SELECT) {
          call_EncodeChannelRequest(m.data(), 0x0102, 0, 1);
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{1, 2, 1, 1}));
          const ChannelSelectMessage c = msg_ChannelSelectGet(msg);
          EXPECT_EQ((std::vector<uint32_t>{c.entry, c.portZero, c.held}), (std::vector<uint32_t>{0x0102, 1, 1}));
        } else if (r.id == MSG_ID_OVERRIDE_QUERY) {
          call_EncodeCallStart(m.data(), 3, 2, 0x0A0B, 1);
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                    (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 0x0A, 0x0B, 1, 0}));
          const OverrideQueryMessage q = msg_OverrideQueryGet(msg);
          EXPECT_EQ((std::vector<uint32_t>{q.node, q.port, q.address, q.resumed}), (std::vector<uint32_t>{3, 2, 0x0A0B, 1}));
        } else if (r.id == MSG_ID_HW_FLAGS_INHIBIT || r.id == MSG_ID_HW_FLAGS_REQUEST) {
          msg_HwFlagsPut(m.data(), r.id, 2, 1);
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 1}));
          EXPECT_EQ(sys_GetBe32(m.data() + HW_FLAGS_AT_BIT), 2u);
          EXPECT_EQ(sys_GetBe32(m.data() + HW_FLAGS_AT_OPERATION), 1u);
        } else if (r.id == MSG_ID_SCAN_SELECTION || r.id == MSG_ID_SCAN_VOTE_LIST) {
          // The scan router reads the first u16 of the body.
          std::fill(m.begin(), m.end(), 0);
          *reinterpret_cast<TaskMessage*>(m.data()) = {r.size, r.id, MSG_KIND_PLAIN};
          sys_PutBe16(m.data() + (r.id == MSG_ID_SCAN_SELECTION ? SCAN_SELECTION_AT_CHANNEL : SCAN_VOTE_LIST_AT_LIST), 0x0102);
          EXPECT_EQ(sys_GetBe16(reinterpret_cast<const uint8_t*>(msg + 1)), 0x0102);
        } else if (r.id == MSG_ID_STATUS_STORED) {
          msg_StatusStoredPut(m.data(), 50, 3);
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{50, 0, 0, 3}));
        } else if (r.id == MSG_ID_CHANNEL_EVENT) {
          msg_ChannelEventPut(m.data(), {5, 1, 0x0102, 3, 1, 0});
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                    (std::vector<uint8_t>{5, 1, 0, 0, 0, 0, 1, 2, 3, 1, 0, 0}));
          EXPECT_EQ(sys_GetBe32(m.data() + CHANNEL_EVENT_AT_CHANNEL), 0x0102u);
        } else if (r.id == MSG_ID_SERVICE_GRANTED) {
          call_EncodeServiceGranted(m.data(), 6, 1, 0x0102, 2);
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                    (std::vector<uint8_t>{6, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0, 2}));
        } else if (r.id == MSG_ID_LIST_MEMBER_RESULT) {
          call_EncodeMemberResult(m.data(), 6, 1, 3, CALL_MEMBER_PRESENT, 9);
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 12, m.end())),
                    (std::vector<uint8_t>{0, 3, 0, 0, 0, 0, 0, 15, 0, 0, 0, 9}));
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.begin() + 10)), (std::vector<uint8_t>{6, 1}));
        } else if (r.id == MSG_ID_HANDOVER) {
          msg_HandoverPut(m.data(), {{5, 3, 4, 2}, 100, 0x01020304, 16, 0x0A0B});
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                    (std::vector<uint8_t>{5, 3, 4, 2, 100, 0, 0, 0, 1, 2, 3, 4, 16, 0, 0x0A, 0x0B}));
        } else if (r.id == MSG_ID_SIGNALLING_STEP) {
          std::fill(m.begin(), m.end(), 0);
          *reinterpret_cast<TaskMessage*>(m.data()) = {r.size, r.id, MSG_KIND_PLAIN};
          m[SIGNALLING_STEP_AT_VALUE] = 7;
          EXPECT_EQ(m[8], 7);
        } else if (r.id == MSG_ID_SIGNALLING_WORD) {
          // The status sender's head alone reads word 0; a word form reads its word.
          *reinterpret_cast<TaskMessage*>(m.data()) = {r.size, r.id, MSG_KIND_PLAIN};
          EXPECT_EQ(msg_SignallingWord(msg), 0u);
          alignas(8) uint8_t word[MSG_WORD_BYTES];
          sys_WordPut(word, r.id, 0x31);
          EXPECT_EQ(msg_SignallingWord(reinterpret_cast<const TaskMessage*>(word)), 0x31u);
        } else {
          call_EncodeEntrySelection(m.data(), r.id, 0x0102, 0x0304);
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{1, 2, 3, 4}));
          EXPECT_EQ(sys_GetBe16(m.data() + ENTRY_SELECT_AT_LIST), 0x0102);
          EXPECT_EQ(sys_GetBe16(m.data() + ENTRY_SELECT_AT_MEMBER), 0x0304);
        }
        EXPECT_EQ(msg->id, r.id);
        break;
      }
      case Form::ServiceResults: {
        const auto* msg = reinterpret_cast<const TaskMessage*>(m.data());
        if (r.id == MSG_ID_SERVICE_DONE || r.id == MSG_ID_SESSION_RESULT) {
          // Class 1, result 7, detail 5 (0x1403 carries no class).
          const uint8_t cls = r.id == MSG_ID_SERVICE_DONE ? 1 : 0;
          msg_ServiceDonePut(m.data(), r.id, {cls, 7, 5});
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())),
                    (std::vector<uint8_t>{0, 0, 0, cls, 0, 0, 0, 7, 0, 0, 0, 5}));
          const ServiceDoneMessage back = msg_ServiceDoneGet(msg);
          EXPECT_EQ((std::vector<uint32_t>{msg->id, back.serviceClass, back.result, back.detail}),
                    (std::vector<uint32_t>{r.id, cls, 7, 5}));
          break;
        }
        // Class 1; done confirmed with repeat 2 and bytes 1..16; failed with
        // code 5; each refused when one byte short.
        TransferResultMessage in{};
        in.id = r.id;
        in.serviceClass = 1;
        in.confirmed = 1;
        in.repeat = 2;
        for (uint8_t i = 0; i < TRANSFER_CONFIRMATION_BYTES; ++i) in.confirmation[i] = static_cast<uint8_t>(i + 1);
        in.code = 5;
        msg_TransferResultPut(m.data(), in);
        EXPECT_EQ(sys_GetBe32(m.data() + 8), 1u);
        if (r.id == MSG_ID_TRANSFER_FAILED) {
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 5}));
        }
        if (r.id == MSG_ID_TRANSFER_DONE) {
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 12, m.begin() + 18)), (std::vector<uint8_t>{1, 2, 0, 0, 1, 2}));
        }
        TransferResultMessage back{};
        ASSERT_TRUE(msg_TransferResultGet(msg, &back));
        const bool done = r.id == MSG_ID_TRANSFER_DONE;
        EXPECT_EQ((std::vector<uint32_t>{back.id, back.serviceClass, back.confirmed, back.repeat, back.confirmation[15],
                                         back.code}),
                  (std::vector<uint32_t>{r.id, 1, done ? 1u : 0u, done ? 2u : 0u, done ? 16u : 0u,
                                         r.id == MSG_ID_TRANSFER_FAILED ? 5u : 0u}));
        reinterpret_cast<TaskMessage*>(m.data())->size = static_cast<uint16_t>(r.size - 1);
        EXPECT_FALSE(msg_TransferResultGet(msg, &back)) << "one byte short";
        reinterpret_cast<TaskMessage*>(m.data())->size = r.size;
        break;
      }
      case Form::PersFields: {
        // The address {4, 2, 1, 0}, then each field big-endian where the
        // layout gives it, read back through the header's offset.
        const PersFieldRow* fields = PersFieldsOf(r.id);
        ASSERT_NE(fields, nullptr);
        if (r.size >= MSG_ADDRESSED_AT_BODY) {
          sys_AddressedPut(m.data(), r.size, r.id, MSG_KIND_HEAP_BUILT, {4, 2, 1, 0});
        } else {  // shorter than an address (0x0C07)
          std::fill(m.begin(), m.end(), 0);
          *reinterpret_cast<TaskMessage*>(m.data()) = {r.size, r.id, MSG_KIND_PLAIN};
        }
        const auto* msg = reinterpret_cast<const TaskMessage*>(m.data());
        for (const PersField& f : fields->fields) {
          SCOPED_TRACE(f.given);
          EXPECT_EQ(f.at, f.given) << "the header's offset is the layout's";
          ASSERT_LE(f.at + f.width, r.size);
          for (uint32_t i = 0; i < f.width; ++i) m[f.at + i] = static_cast<uint8_t>(f.value >> (8 * (f.width - 1 - i)));
        }
        for (const PersField& f : fields->fields) {
          SCOPED_TRACE(f.given);
          uint32_t back = 0;
          for (uint32_t i = 0; i < f.width; ++i) back = back << 8 | sys_AddressedByte(msg, f.given + i);
          EXPECT_EQ(back, f.value);
          if (f.width == 4) {
            EXPECT_EQ(sys_AddressedWord(msg, f.at), f.value);
          }
        }
        const bool addressed = r.size >= MSG_ADDRESSED_AT_BODY && std::all_of(fields->fields.begin(), fields->fields.end(),
                                           [](const PersField& f) { return f.given >= MSG_ADDRESSED_AT_BODY; });
        if (addressed) {
          EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.begin() + 12)), (std::vector<uint8_t>{4, 2, 1, 0}))
              << "the fields leave the address";
        }
        break;
      }
      case Form::MotionConfigure: {
        // Tilt mode, report 0x0C57, keys 60 and 45, byte for byte.
        *reinterpret_cast<TaskMessage*>(m.data()) = {r.size, r.id, MSG_KIND_PLAIN};
        io_MotionConfigurePut(m.data(), {1, 0x0C57, 60, 45});
        EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), (std::vector<uint8_t>{0, 0, 0, 1, 0x0C, 0x57, 60, 45}));
        const MotionConfigure c = io_MotionConfigureGet(m.data());
        EXPECT_EQ((std::vector<uint32_t>{c.mode, c.report_id, c.lower_key, c.upper_key}),
                  (std::vector<uint32_t>{1, 0x0C57, 60, 45}));
        break;
      }
      case Form::Relay2C07: {
        m.resize(r.size + 3);
        *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), r.id, MSG_KIND_PLAIN};
        sys_PutBe32(m.data() + 8, 3);
        m[12] = 0xA1, m[13] = 0xA2, m[14] = 0xA3;
        const uint8_t* bytes = nullptr;
        uint32_t n = 0;
        ASSERT_TRUE(cctm_RelayGet(reinterpret_cast<TaskMessage*>(m.data()), &bytes, &n));
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(bytes, m.data() + 12);
        break;
      }
    }
  }
}

// scripts/task_messages.txt: id -> "sending handling".
std::map<uint16_t, std::string> ListedMessages() {
  const std::string here = __FILE__;
  const std::string root = here.substr(0, here.rfind("/tests/"));
  std::ifstream in(root + "/scripts/task_messages.txt");
  std::map<uint16_t, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string id, from, to;
    f >> id >> from >> to;
    out[static_cast<uint16_t>(std::stoul(id, nullptr, 16))] = from + " " + to;
  }
  return out;
}

TEST(TaskMessagesTest, RowsAndTheWiringListAgree) {
  const std::map<uint16_t, std::string> listed = ListedMessages();
  ASSERT_GT(listed.size(), 500u) << "the list is read";
  std::set<uint16_t> rows;
  for (const MessageRow& r : kRows) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << r.id);
    rows.insert(r.id);
    const auto it = listed.find(r.id);
    if (r.folders[0] == '\0') {
      EXPECT_EQ(it, listed.end()) << "a row without folders is a message no firmware posts";
      continue;
    }
    ASSERT_NE(it, listed.end()) << "on the list";
    EXPECT_EQ(it->second, r.folders);
  }
  for (const auto& [id, folders] : listed) {
    for (const char* folder : kDefinedFolders) {
      if (folders.substr(0, folders.find(' ')) != folder) continue;
      EXPECT_TRUE(rows.count(id) != 0) << std::hex << "0x" << id << " (" << folders << ") has no row";
    }
  }
}

// The engine's and the screens' definitions (mmi/engine, ui/lists,
// ui/dialogs, ui/entry): each put writes its header's example byte for byte
// (from byte 12, after the request head {1, 0, 1, 0}) and its get reads the
// fields back.
TEST(TaskMessagesTest, ScreenMessagesPutAndGet) {
  struct Case {
    const char* name;
    uint16_t id;
    uint16_t size;
    void (*put)(uint8_t*);
    std::vector<uint8_t> from12;
    std::vector<uint32_t> (*get)(const TaskMessage*);
  };
  const Case cases[] = {
      {"0x1CEC a selection", MSG_ID_PAIRING_STATUS, PAIRING_STATUS_BYTES,
       [](uint8_t* m) { msg_PairingStatusPut(m, {2, 0, 9}); }, {0, 0, 0, 2, 0, 0, 0, 9},
       [](const TaskMessage* m) {
         const PairingStatus v = msg_PairingStatusGet(m);
         return std::vector<uint32_t>{v.status, v.entry, v.chosen};
       }},
      {"0x1CED a relay", MSG_ID_PAIRING_REQUEST, PAIRING_REQUEST_BYTES,
       [](uint8_t* m) { msg_PairingRequestPut(m, {PAIRING_REQUEST_RELAY, 5, 9}); }, {0, 0, 0, 0, 0, 5, 0, 9},
       [](const TaskMessage* m) {
         const PairingRequest v = msg_PairingRequestGet(m);
         return std::vector<uint32_t>{v.what, v.first, v.second};
       }},
      {"0x1D67 kind 4 on the received list", MSG_ID_MESSAGE_LIST_REQUEST, MESSAGE_LIST_REQUEST_BYTES,
       [](uint8_t* m) { msg_MessageListRequestPut(m, {4, 0, 7}); }, {0, 0, 0, 4, 0, 0, 0, 0, 0, 7, 0, 0},
       [](const TaskMessage* m) {
         const MessageListRequest v = msg_MessageListRequestGet(m);
         return std::vector<uint32_t>{v.kind, v.list, v.id};
       }},
      {"0x1CAC id 7 value 300 code 3", MSG_ID_ENTRY_ANSWER, ENTRY_ANSWER_BYTES,
       [](uint8_t* m) { msg_EntryAnswerPut(m, {7, 300, 3, 0}); }, {0, 7, 1, 0x2C, 0, 0, 0, 3, 0, 0, 0, 0},
       [](const TaskMessage* m) {
         const EntryAnswer v = msg_EntryAnswerGet(m);
         return std::vector<uint32_t>{v.id, v.value, v.code, v.lookup};
       }},
      {"0x1CDA step up", MSG_ID_STEP_REQUEST, VALUE_REQUEST_BYTES, [](uint8_t* m) { msg_ValueRequestPut(m, 2); },
       {0, 0, 0, 2}, [](const TaskMessage* m) { return std::vector<uint32_t>{msg_ValueRequestGet(m)}; }},
  };
  const std::vector<std::vector<uint32_t>> back = {{2, 0, 9}, {0, 5, 9}, {4, 0, 7}, {7, 300, 3, 0}, {2}};
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> m(c.size, 0xEE);
    sys_AddressedPut(m.data(), c.size, c.id, MSG_KIND_HEAP_BUILT, {1, 0, 1, 0});
    std::fill(m.begin() + MSG_ADDRESSED_AT_BODY, m.end(), 0xEE);
    c.put(m.data());
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + MSG_ADDRESSED_AT_BODY, m.end()), c.from12);
    EXPECT_EQ(c.get(reinterpret_cast<const TaskMessage*>(m.data())), back[i]);
  }
  // 0x2804 for unit 291 of system 0x123, WACN 0xBEE00, parameter 7 (the
  // unit lists' example): the System ID a u16 at 20.
  std::vector<uint8_t> u(UNIT_IDENTITY_BYTES, 0xEE);
  UnitIdentityMessage id;
  id.unit = 291;
  id.system = 0x123;
  id.wacn = 0xBEE00;
  id.parameter = 7;
  msg_UnitIdentityPut(u.data(), id);
  EXPECT_EQ(std::vector<uint8_t>(u.begin() + MSG_ADDRESSED_AT_BODY, u.end()),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 0x23, 1, 0x23, 0, 0, 0, 0x0B, 0xEE, 0, 0, 7, 0, 0, 0, 0, 0, 0}));
  *reinterpret_cast<TaskMessage*>(u.data()) = {UNIT_IDENTITY_BYTES, MSG_ID_UNIT_CALL_START, MSG_KIND_PLAIN};
  const UnitIdentityMessage idBack = msg_UnitIdentityGet(reinterpret_cast<const TaskMessage*>(u.data()));
  EXPECT_EQ((std::vector<uint32_t>{idBack.type, idBack.unit, idBack.system, idBack.wacn, idBack.parameter}),
            (std::vector<uint32_t>{0, 291, 0x123, 0xBEE00, 7}));
  // 0x805C writes its own head: index 4 released.
  uint8_t k[KEYPAD_INDEX_BYTES];
  msg_KeypadIndexPut(k, MSG_KIND_PLAIN, {4, 1});
  EXPECT_EQ(std::vector<uint8_t>(k + 8, k + KEYPAD_INDEX_BYTES), (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 1}));
  const KeypadIndexMessage key = msg_KeypadIndexGet(reinterpret_cast<const TaskMessage*>(k));
  EXPECT_EQ((std::vector<uint32_t>{reinterpret_cast<const TaskMessage*>(k)->id, key.index, key.state}),
            (std::vector<uint32_t>{MSG_ID_KEYPAD_INDEX, 4, 1}));
  // 0x1D54: a typed unit 77 with "Hi" on channel 5; the texts cut to their
  // room and terminated, whatever the buffer held.
  std::vector<uint8_t> q(CHANNEL_QUERY_BYTES, 0xEE);
  ChannelQuery in;
  in.channel = 5;
  in.kind = 3;
  in.value = 77;
  in.text = "Hi";
  in.destination = "123456789";
  msg_ChannelQueryPut(q.data(), in);
  std::vector<uint8_t> want(CHANNEL_QUERY_BYTES - MSG_ADDRESSED_AT_BODY, 0);
  want[1] = 5, want[7] = 3, want[11] = 77, want[16] = 'H', want[17] = 'i';
  for (int i = 0; i < 8; i++) want[CHANNEL_QUERY_AT_DEST - MSG_ADDRESSED_AT_BODY + i] = static_cast<uint8_t>('1' + i);
  EXPECT_EQ(std::vector<uint8_t>(q.begin() + MSG_ADDRESSED_AT_BODY, q.end()), want);
  const ChannelQuery out = msg_ChannelQueryGet(reinterpret_cast<const TaskMessage*>(q.data()));
  EXPECT_EQ((std::vector<uint32_t>{out.channel, out.kind, out.value}), (std::vector<uint32_t>{5, 3, 77}));
  EXPECT_STREQ(out.text, "Hi");
  EXPECT_STREQ(out.destination, "12345678");
}

// The Bluetooth manager's, the device API's, the heads', the low user
// interface's and the texts' definitions: each put writes its example byte
// for byte after the head and the address (the head {size, id, kind} and the
// address are the sender's, left as they were), and the get reads it back.
TEST(TaskMessagesTest, DeviceAndHeadMessagesPutAndGet) {
  struct Case {
    const char* name;
    uint16_t size;
    void (*put)(uint8_t*);
    uint32_t from;  // the first byte compared
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"0x2C45 four found, searching", BT_LIST_NOTICE_BYTES, [](uint8_t* m) { msg_BtSearchPut(m, {4, 1}); }, 8,
       {4, 1, 0, 0}},
      {"0x2C46 position 2, move, 3 paired", BT_LIST_NOTICE_BYTES, [](uint8_t* m) { msg_BtPairedPut(m, {2, 1, 3}); }, 8,
       {2, 1, 3, 0}},
      {"0x1CA0 indication 119 on", UI_NOTICE_MESSAGE_BYTES, [](uint8_t* m) { msg_UiNoticePut(m, {1, 0, 119, 0xFFFF, 0}); },
       12, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0x77, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"0x1CCF key 9 pressed", ACCESSORY_KEY_BYTES, [](uint8_t* m) { msg_AccessoryKeyPut(m, {9, true}); }, 12,
       {0, 0, 0, 9, 1, 0, 0, 0}},
      {"0x1D5D held from source 2", HELD_INPUT_BYTES, [](uint8_t* m) { io_HeldInputPut(m, 0, 2); }, 12,
       {0, 0, 0, 0, 0, 0, 0, 2}},
      {"0x1C5B category 25 on, value 1", SERVICE_CONTROL_BYTES,
       [](uint8_t* m) { msg_ServiceControlPut(m, 25, 1, 1); }, 12, {0, 0, 0, 0x19, 0, 0, 0, 1, 1, 0, 0, 0}},
      {"0x1C76 ids 100 and 101 of profile 1", static_cast<uint16_t>(msg_ButtonValuesBytes(2)),
       [](uint8_t* m) {
         m[BUTTON_VALUES_AT_COUNT] = 2;
         msg_ButtonValuesEntryPut(m, 0, 1, 100);
         msg_ButtonValuesEntryPut(m, 1, 1, 101);
       },
       12, {2, 0xEE, 0xEE, 0xEE, 1, 0, 0, 100, 1, 0, 0, 101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> m(c.size, 0xEE);
    c.put(m.data());
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + c.from, m.end()), c.bytes);
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 8), std::vector<uint8_t>(8, 0xEE)) << "the head is the sender's";
  }
  alignas(8) uint8_t m[ACCESSORY_KEY_BYTES] = {};
  msg_AccessoryKeyPut(m, {0x01020304, true});
  const AccessoryKey key = msg_AccessoryKeyGet(reinterpret_cast<const TaskMessage*>(m));
  EXPECT_EQ((std::vector<uint32_t>{key.code, key.pressed ? 1u : 0u}), (std::vector<uint32_t>{0x01020304, 1}));
  msg_BtPairedPut(m, {7, 0, 9});
  const BtPairedNotice paired = msg_BtPairedGet(reinterpret_cast<const TaskMessage*>(m));
  EXPECT_EQ((std::vector<uint32_t>{paired.position, paired.move, paired.count}), (std::vector<uint32_t>{7, 0, 9}));
  msg_BtSearchPut(m, {5, 0});
  const BtSearchNotice search = msg_BtSearchGet(reinterpret_cast<const TaskMessage*>(m));
  EXPECT_EQ((std::vector<uint32_t>{search.found, search.running}), (std::vector<uint32_t>{5, 0}));
}

// The engine's requests to the PERS task (messages/pers.h): each put writes
// its header's example byte for byte from byte 12 over a buffer full of
// 0xEE (the pads come out zero), and the gets read the fields back.
TEST(TaskMessagesTest, EngineRequestsPutAndGet) {
  struct Case {
    const char* name;
    uint16_t size;
    void (*put)(uint8_t*);
    std::vector<uint8_t> from12;
    std::vector<uint32_t> (*get)(const TaskMessage*);
    std::vector<uint32_t> back;
  };
  const Case cases[] = {
      {"0x1C0A locked", REQUEST_WORDS_BYTES, [](uint8_t* m) { msg_RequestWordsPut(m, 1, 2); },
       {0, 0, 0, 1, 0, 0, 0, 2},
       [](const TaskMessage* m) { return std::vector<uint32_t>{msg_RequestFirstWord(m), msg_RequestSecondWord(m)}; },
       {1, 2}},
      {"0x1C73 feed on", WORD_BYTE_BYTES, [](uint8_t* m) { msg_WordBytePut(m, 0, 1); }, {0, 0, 0, 0, 1, 0, 0, 0},
       [](const TaskMessage* m) {
         return std::vector<uint32_t>{sys_AddressedWord(m, WORD_BYTE_AT_WORD), sys_AddressedByte(m, WORD_BYTE_AT_BYTE)};
       },
       {0, 1}},
      {"0x1C10 channel 0x0102, values 5 and 6", PREVIEW_REQUEST_BYTES,
       [](uint8_t* m) { msg_PreviewRequestPut(m, {5, 0x0102, 6}); },
       {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 6},
       [](const TaskMessage* m) {
         const PreviewRequest v = msg_PreviewRequestGet(m);
         return std::vector<uint32_t>{v.value1, v.channel, v.value2};
       },
       {5, 0x0102, 6}},
      {"0x1C15 action 3 for call 7", CALL_ACTION_BYTES, [](uint8_t* m) { msg_CallActionPut(m, 3, 0, 7); },
       {0, 0, 0, 3, 0, 0, 7, 0},
       [](const TaskMessage* m) {
         return std::vector<uint32_t>{sys_AddressedWord(m, CALL_ACTION_AT_ACTION), sys_AddressedByte(m, CALL_ACTION_AT_CALL)};
       },
       {3, 7}},
      {"0x1C16 kind 1, type 2, value 7", NUMBERED_REQUEST_BYTES,
       [](uint8_t* m) { msg_NumberedRequestPut(m, {0x0102, 0, NUMBERED_REQUEST_KIND_CALL, 2, 7, 0}); },
       {1, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 7, 0, 0, 0},
       [](const TaskMessage* m) {
         const NumberedRequest v = msg_NumberedRequestGet(m);
         return std::vector<uint32_t>{v.channel, v.f, v.kind, v.type, v.row, v.extra};
       },
       {0x0102, 0, 1, 2, 7, 0}},
      {"0x1D23 kind 18 with AB", MODE_DIALOG_REQUEST_BYTES, [](uint8_t* m) { msg_ModeDialogRequestPut(m, 18, 0, "AB"); },
       {0, 0, 0, 18, 0, 2, 'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       [](const TaskMessage* m) {
         return std::vector<uint32_t>{sys_AddressedWord(m, MODE_DIALOG_REQUEST_AT_KIND),
                                      sys_AddressedByte(m, MODE_DIALOG_REQUEST_AT_LENGTH)};
       },
       {18, 2}},
      {"0x1D23 a text of 17 cut to 15", MODE_DIALOG_REQUEST_BYTES,
       [](uint8_t* m) { msg_ModeDialogRequestPut(m, 1, 2, "ABCDEFGHIJKLMNOPQ"); },
       {0, 0, 0, 1, 2, 15, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 0, 0, 0},
       [](const TaskMessage* m) {
         return std::vector<uint32_t>{sys_AddressedByte(m, MODE_DIALOG_REQUEST_AT_VALUE),
                                      sys_AddressedByte(m, MODE_DIALOG_REQUEST_AT_LENGTH)};
       },
       {2, 15}},
      {"0x1D23 no text", MODE_DIALOG_REQUEST_BYTES, [](uint8_t* m) { msg_ModeDialogRequestPut(m, 17, 0, nullptr); },
       {0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       [](const TaskMessage* m) {
         return std::vector<uint32_t>{sys_AddressedByte(m, MODE_DIALOG_REQUEST_AT_LENGTH)};
       },
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> m(c.size, 0xEE);
    *reinterpret_cast<TaskMessage*>(m.data()) = {c.size, 0, MSG_KIND_HEAP_BUILT};
    m[8] = 1, m[9] = 0, m[10] = 1, m[11] = 0;
    c.put(m.data());
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + MSG_ADDRESSED_AT_BODY, m.end()), c.from12);
    EXPECT_EQ(c.get(reinterpret_cast<const TaskMessage*>(m.data())), c.back);
  }
}

// The call services' definitions (calls, calls/arbiter, calls/emergency):
// each put, as its sender calls it, writes the example byte for byte from
// byte 8 (the address, where the message has one, is the sender's: zero
// here), and its get reads the fields back.
TEST(TaskMessagesTest, CallServicesPutAndGet) {
  struct Case {
    const char* name;
    uint16_t size;
    void (*put)(uint8_t*);
    std::vector<uint8_t> from8;
    std::vector<uint32_t> (*get)(const uint8_t*);
    std::vector<uint32_t> back;
  };
  const Case cases[] = {
      {"0x1C11 values 5 and 6 on channel 0x0102", PREVIEW_RESULT_BYTES,
       [](uint8_t* m) { msg_PreviewResultPut(m, {5, 6, 0x0102, 0}); },
       {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 6, 1, 2, 0, 0},
       [](const uint8_t* m) {
         const PreviewResultMessage v = msg_PreviewResultGet(reinterpret_cast<const TaskMessage*>(m));
         return std::vector<uint32_t>{v.a, v.b, v.channel, v.d};
       },
       {5, 6, 0x0102, 0}},
      {"0x1C12 channel 0x0102", PREVIEW_ARM_BYTES, [](uint8_t* m) { msg_PreviewArmPut(m, 0x0102); },
       {0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3},
       [](const uint8_t* m) {
         return std::vector<uint32_t>{msg_PreviewArmChannel(reinterpret_cast<const TaskMessage*>(m))};
       },
       {0x0102}},
      {"0x1C17 reference 8, code 5, result 1", REQUEST_RESULT_BYTES, [](uint8_t* m) { msg_RequestResultPut(m, {8, 5, 1}); },
       {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 1},
       [](const uint8_t* m) {
         const RequestResultMessage v = msg_RequestResultGet(reinterpret_cast<const TaskMessage*>(m));
         return std::vector<uint32_t>{v.reference, v.code, v.result};
       },
       {8, 5, 1}},
      {"0x1CAA a refused change while busy", CHANGE_RESULT_BYTES,
       [](uint8_t* m) { msg_ChangeResultPut(m, {0, 1, 1, 8, 1}); },
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 8, 1, 0, 0, 0},
       [](const uint8_t* m) {
         const ChangeResultMessage v = msg_ChangeResultGet(reinterpret_cast<const TaskMessage*>(m));
         return std::vector<uint32_t>{v.channel, v.kind, v.status, v.code, v.flag};
       },
       {0, 1, 1, 8, 1}},
      {"0x1C89 code 3, value 2, word 4, extra 1", EMERGENCY_STATUS_MSG_BYTES,
       [](uint8_t* m) { msg_EmergencyStatusPut(m, {3, 2, 4, 1}); },
       {0, 0, 0, 0, 0, 0, 0, 3, 0, 16, 2, 0, 0, 0, 0, 4, 0, 0, 1, 0},
       [](const uint8_t* m) {
         const EmergencyStatusFields v = msg_EmergencyStatusGet(reinterpret_cast<const TaskMessage*>(m));
         return std::vector<uint32_t>{v.code, v.value, v.word, v.extra};
       },
       {3, 2, 4, 1}},
      {"0x2800 entry 5 from node 4 port 2, flag 1, no value", CHANNEL_REQUEST_BYTES,
       [](uint8_t* m) { msg_ChannelRequestPut(m, MSG_KIND_PLAIN, {4, 2, 5, 1, 0, CHANNEL_REQUEST_NO_VALUE}); },
       {4, 2, 0, 0, 0, 0, 0, 5, 1, 0, 0xFF, 0xFF},
       [](const uint8_t* m) {
         const ChannelRequestMessage v = msg_ChannelRequestGet(reinterpret_cast<const TaskMessage*>(m));
         return std::vector<uint32_t>{v.node, v.port, v.entry, v.flag, v.given, v.value};
       },
       {4, 2, 5, 1, 0, 0xFFFF}},
      {"0x184A set 0x0102 on entry 0x0304", PARAMETER_SET_BYTES,
       [](uint8_t* m) { msg_ParameterSetPut(m, MSG_KIND_PLAIN, 0x0102, 0x0304); }, {1, 2, 3, 4},
       [](const uint8_t* m) { return std::vector<uint32_t>{sys_GetBe16(m + PARAMETER_SET_AT_SET), sys_GetBe16(m + PARAMETER_SET_AT_ENTRY)}; },
       {0x0102, 0x0304}},
      {"0x184C node 5, port 3, channel 0x16", OVERRIDE_VALUES_QUERY_BYTES,
       [](uint8_t* m) { msg_OverrideValuesQueryPut(m, {5, 3, 0x16}); },
       {0, 0, 0, 5, 0, 0, 0, 3, 0, 0x16, 0, 0, 0, 0, 0, 0},
       [](const uint8_t* m) {
         const OverrideValuesQuery v = msg_OverrideValuesQueryGet(m);
         return std::vector<uint32_t>{v.node, v.port, v.channel};
       },
       {5, 3, 0x16}},
      {"0x1802 on for kind 0", EMERGENCY_FLAGS_BYTES, [](uint8_t* m) { msg_EmergencyFlagsPut(m, MSG_KIND_PLAIN, 1, 1); },
       {1, 1, 0, 0}, [](const uint8_t* m) { return std::vector<uint32_t>{m[EMERGENCY_FLAGS_AT_ON], m[EMERGENCY_FLAGS_AT_KIND0]}; },
       {1, 1}},
      {"0x2C3B level 3", EXCLUSIVE_LEVEL_BYTES, [](uint8_t* m) { msg_ExclusiveLevelPut(m, MSG_KIND_PLAIN, 3); },
       {4, 2, 0, 0, 0, 0, 0, 3}, [](const uint8_t* m) { return std::vector<uint32_t>{sys_GetBe32(m + EXCLUSIVE_LEVEL_AT_LEVEL)}; },
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> m(c.size, 0);
    c.put(m.data());
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 8, m.end()), c.from8);
    EXPECT_EQ(c.get(m.data()), c.back);
  }
  // The heads the whole-message puts write.
  alignas(8) uint8_t head[CHANNEL_REQUEST_BYTES];
  msg_ChannelRequestPut(head, MSG_KIND_PLAIN, {});
  EXPECT_EQ((std::vector<uint32_t>{reinterpret_cast<TaskMessage*>(head)->size, reinterpret_cast<TaskMessage*>(head)->id}),
            (std::vector<uint32_t>{CHANNEL_REQUEST_BYTES, MSG_ID_CHANNEL_REQUEST}));
  // The frame goes whole to +12 and the shown byte to +632.
  std::vector<uint8_t> frame(CALL_FRAME_FRAME_BYTES);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> f(CALL_FRAME_MSG_BYTES, 0xEE);
  msg_CallFramePut(f.data(), frame.data());
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + CALL_FRAME_AT_FRAME, f.begin() + CALL_FRAME_AT_SHOWN), frame);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + CALL_FRAME_AT_SHOWN, f.end()), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(f[0], 0xEE) << "the head is the sender's";
}

}  // namespace task_messages_test

// The serial command port's and the test console's definitions
// (messages/cp.h, messages/pers.h, messages/uimmi_engine.h,
// radio_hw/seq_tone_encoder.h): each put writes the header's example byte for
// byte from byte 8 and its get reads the fields back.
TEST(TaskMessagesTest, SerialPortMessagesPutAndGet) {
  struct Case {
    const char* name;
    uint16_t size;
    void (*put)(uint8_t*);
    std::vector<uint8_t> from8;
    std::vector<uint32_t> (*get)(const TaskMessage*);
    std::vector<uint32_t> back;
  };
  const Case cases[] = {
      {"0x180D level 4 with the flag", TX_LEVEL_BYTES, [](uint8_t* m) { msg_TxLevelPut(m, {4, 1}); },
       {0, 0, 0, 4, 1, 0, 0, 0},
       [](const TaskMessage* m) {
         const TxLevel v = msg_TxLevelGet(m);
         return std::vector<uint32_t>{v.level, v.flag};
       },
       {4, 1}},
      {"0x1810 I175", DIGIT_LENGTHS_BYTES, [](uint8_t* m) { msg_DigitLengthsPut(m, {1, 100, 5}); },
       {0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 5},
       [](const TaskMessage* m) {
         const DigitLengths v = msg_DigitLengthsGet(m);
         return std::vector<uint32_t>{v.first, v.tone_ms, v.length};
       },
       {1, 100, 5}},
      {"0x185C UZL 0100 FFFF 0002 0003 1", TEST_OVERRIDES_BYTES,
       [](uint8_t* m) { msg_TestOverridesPut(m, {0x0100, 1, 0xFFFF, 2, 3}); }, {1, 0, 0, 1, 0xFF, 0xFF, 0, 2, 0, 3, 0, 0},
       [](const TaskMessage* m) {
         const TestOverrideValues v = msg_TestOverridesGet(m);
         return std::vector<uint32_t>{v.a, v.b, v.c, v.d, v.e};
       },
       {0x0100, 1, 0xFFFF, 2, 3}},
      {"0x185B UZH", ONE_SHOT_LC_BYTES,
       [](uint8_t* m) {
         const uint8_t lc[ONE_SHOT_LC_WORD_BYTES] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF};
         msg_OneShotLcPut(m, lc);
       },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 0}, [](const TaskMessage*) { return std::vector<uint32_t>{}; }, {}},
      {"0x1814 flag 1 12-34", SEQ_TEXT_OVERRIDE_BYTES,
       [](uint8_t* m) {
         *reinterpret_cast<TaskMessage*>(m) = {SEQ_TEXT_OVERRIDE_BYTES, SEQ_MSG_TEXT_OVERRIDE, MSG_KIND_PLAIN};
         sig_SeqTextOverrideFill(m, 1, "12-34", 5);
       },
       {1, 5, 0, 0, '1', '2', '-', '3', '4', 0, 0, 0, 0, 0, 0, 0}, [](const TaskMessage*) { return std::vector<uint32_t>{}; },
       {}},
      {"0x1440 D05", ACTIVITY_SETTING_BYTES, [](uint8_t* m) { msg_ActivitySettingPut(m, MSG_ID_ACTIVITY_SETTING_0, 5); },
       {0, 5, 0, 0}, [](const TaskMessage* m) { return std::vector<uint32_t>{msg_ActivitySettingGet(m)}; }, {5}},
      {"0x1441 D21", ACTIVITY_SETTING_BYTES, [](uint8_t* m) { msg_ActivitySettingPut(m, MSG_ID_ACTIVITY_SETTING_2, 1); },
       {0, 1, 0, 0}, [](const TaskMessage* m) { return std::vector<uint32_t>{msg_ActivitySettingGet(m)}; }, {1}},
      {"0x1442 D1 70000", ACTIVITY_SETTING_BYTES,
       [](uint8_t* m) { msg_ActivitySettingPut(m, MSG_ID_ACTIVITY_SETTING_1, 70000); }, {0, 1, 0x11, 0x70},
       [](const TaskMessage* m) { return std::vector<uint32_t>{msg_ActivitySettingGet(m)}; }, {70000}},
      {"0x1D4C key 66", DISPLAY_TYPE_BYTES,
       [](uint8_t* m) { msg_DisplayTypePut(m, {1, 2, 1, 2}, {DISPLAY_TYPE_KIND_KEY, 66}); },
       {1, 2, 1, 2, 0, 0, 0, 4, 0, 0, 0, 66},
       [](const TaskMessage* m) {
         const DisplayType v = msg_DisplayTypeGet(m);
         return std::vector<uint32_t>{v.kind, v.value};
       },
       {4, 66}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> m(c.size, 0xEE);
    c.put(m.data());
    const auto* head = reinterpret_cast<const TaskMessage*>(m.data());
    EXPECT_EQ(head->size, c.size);
    EXPECT_EQ((std::vector<uint8_t>(m.begin() + 8, m.end())), c.from8);
    EXPECT_EQ(c.get(head), c.back);
  }
}
