#!/usr/bin/env python3
"""The inter-task message layouts on a 32-bit host: a syntax-only pass.

The headers that define a message once for its sender and its receiver pin
every size and offset with static_assert. The build target is a 64-bit host,
so a layout that only holds there (a host pointer in a body) would pass
unseen; this compiles the headers with -m32 -fsyntax-only, where
sizeof(void*) is 4, and fails when an assert does not hold there. No 32-bit
C library is installed: the host's own headers serve (their word size
follows the target), with an empty stubs-32.h for the one file that is
missing.

Usage: scripts/layouts_m32.py [--self-test]
(--self-test: a planted header whose size follows the pointer width must fail)
Exit status 1 when the pass fails, 2 when no compiler is found.
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

HEADERS = [
    "messages/uimmi_engine.h",
    "messages/pers.h",
    "messages/cp.h",
    "calls/slots/request_messages.h",
    "pers/status/request_answers.h",
    "cp/channel/session_answers.h",
    "cp/scan/scan_lines.h",
    "cp/scan/scan_reports.h",
    "core/msg_forms.h",
    "pers/core/identity_query.h",
    "cp/audio/audio_units.h",
    "cp/network/activity_monitor.h",
    "core/msg.h",
    "calls/service_cancel.h",
    "cp/network/network_messages.h",
    "cp/network/service_records.h",
    "pers/core/service_result.h",
    "cp/network/data_service.h",
    "radio_hw/tone_test.h",
    "radio_hw/received_report.h",
    "core/power_down.h",
    "location/units/tracked_units.h",
    "location/datalink/conventional_bearer.h",
    "pers/trunked/supervision.h",
    "pers/status/clock_messages.h",
    "drivers/motion.h",
    "drivers/io_lo_hp_task.h",
    "drivers/acc_link.h",
    "pers/mode2/mode2.h",
    "pers/status/small_services.h",
    "pers/status/request_services.h",
    "pers/services/accessory_sessions.h",
    "pers/trunked/activity_rows.h",
    "pers/trunked/emergency_mode.h",
    "pers/trunked/serial_functions.h",
    "calls/data_support.h",
    "calls/slots/alert_service.h",
    "cp/channel/conv_requests.h",
    "pers/core/indexed_ops.h",
    "pers/core/pers_common_dispatch.h",
    "pers/core/pers_hub.h",
    "pers/core/pers_startup.h",
    "pers/core/sys_messages.h",
    "pers/services/io_functions.h",
    "pers/services/pers_channel_info.h",
    "pers/services/pers_posting.h",
    "pers/services/programmable_actions.h",
    "pers/services/sentence_query.h",
    "pers/timed_switch.h",
    "pers/pers_post.h",
    "packet_data/data_port/data_port.h",
    "radio_hw/seq_tone_encoder.h",
]

# Sizes the message services' Parts give, checked again from the outside.
CHECKS = """
static_assert(sizeof(void*) == 4, "a 32-bit pass");
static_assert(CALL_REQ_BYTES_1804 == 16 && CALL_REQ_BYTES_1809 == 40);
static_assert(CALL_REQ_BYTES_180A == 56 && CALL_REQ_BYTES_180B == 36);
static_assert(TX_LEVEL_BYTES == 16 && DIGIT_LENGTHS_BYTES == 20 && SEQ_TEXT_OVERRIDE_BYTES == 24);
static_assert(ONE_SHOT_LC_BYTES == 20 && TEST_OVERRIDES_BYTES == 20 && TEST_CALL_PARAMS_BYTES == 36);
static_assert(ACTIVITY_SETTING_BYTES == 12 && LEVEL_ON_BYTES == 12 && DISPLAY_TYPE_BYTES == 20);
static_assert(MEASURE_ANSWER_BYTES == 28);
static_assert(PERS_ANSWER_BYTES == 12 && PERS_ANSWER_VALUE_BYTES == 16);
static_assert(CP_SCAN_LINES_BYTES == 24 && CP_SCAN_LINES_AT_PORT == 20);
static_assert(cp_ScanReportBytes(0x0C17) == 16 && cp_ScanReportBytes(0x0C18) == 16 && cp_ScanReportBytes(0x0C19) == 12);
static_assert(cp_ScanReportBytes(0x0C1C) == 16 && cp_ScanReportBytes(0x0C1F) == 12 && cp_ScanReportBytes(0x0C20) == 24);
static_assert(MSG_EVENT_BYTES == 12 && MSG_WORD_BYTES == 12 && PERS_IDENTITY_QUERY_BYTES == 16);
static_assert(CP_AUDIO_UNIT_ACK_BYTES == 16 && CP_AUDIO_NODE_REGISTER_BYTES == 12 && CP_ACTIVITY_REPORT_BYTES == 20);
static_assert(cp_ScanReportBytes(0x0C22) == 12 && cp_ScanReportBytes(0x0C23) == 8 && CP_SCAN_MEASURED_BYTES == 24);
static_assert(sizeof(DeferredCall) == 24, "a deferred call's head on the radio");
static_assert(sizeof(ServiceCancelRequest) == 36, "the withdrawal request on the radio");
static_assert(CP_OVERRIDE_STATE_BYTES == 20 && CP_OVERRIDE_VALUES_BYTES == 22 && CP_OPS_RELEASE_BYTES == 16);
static_assert(CP_MODEM_FLAGS_BYTES == 12 && CP_SERVICE_SEND_BYTES == 88 && CP_SERVICE_SEND_AT_KIND == 80);
static_assert(PERS_SERVICE_RESULT_BYTES == 116 && PERS_SERVICE_RESULT_AT_VALUE == 76);
static_assert(CP_MODEM_ATTACH_BYTES == 20 && CP_MODEM_FRAME_BYTES == 20 && CP_MODEM_ATTACH_AT_DEVICE == 16);
static_assert(TONE_TEST_REPORT_BYTES == 16 && TONE_TEST_REPORT_AT_WORD == 12);
static_assert(RX_REPORT_BYTES == 72 && RX_REPORT_AT_FIRST_LENGTH == 57 && RX_REPORT_AT_RESULT == 68);
static_assert(MSG_ADDRESSED_AT_BODY == 12 && PATH_POWER_EVENT_BYTES == 12 && PERS_SERVICE_RESULT_AT_DETAIL == 20);
static_assert(SUP_SWITCH_BYTES == 20 && SUP_SWITCH_AT_REQUESTER == 16);
static_assert(PERS_CLOCK_REQUEST_BYTES == 20 && PERS_CLOCK_SET_BYTES == 28 && PERS_SELECTION_REQUEST_BYTES == 12);
static_assert(LOC_UNIT_LIST_BYTES == 576 && LOC_UNIT_RECORD_BYTES == 56 && LOC_SAP29_NOTICE_BYTES == 28);
static_assert(IO_MOTION_CONFIGURE_SIZE == 16 && IO_MOTION_REPORT_BYTES == 12 && SUP_TILT_ANGLES_BYTES == 20);
static_assert(SUP_STATE_BYTES == 16 && SUP_PROGRESS_BYTES == 20 && PERS_TOGGLE_REPLY_BYTES == 16 && PERS_PHONE_RECORD_BYTES == 16);
static_assert(PERS_CALL_PARTY_SIZE == 420 && PERS_CALL_PARTY_AT_UNIT == 48 && PERS_CALL_PARTY_AT_NETWORK == 416);
static_assert(PERS_SERVICE_MASK_BYTES == 16 && PERS_TEXT_NOTICE_BYTES == 28 && PERS_SESSION_REGISTER_BYTES == 12);
static_assert(PERS_BATTERY_REPORT_BYTES == 28 && PERS_SWITCH_A_REPORT_BYTES == 32 && PERS_SESSION_FLAG_BYTES == 16);
static_assert(PERS_CLOCK_REPORT_BYTES == 32 && PERS_CLOCK_SET_RESULT_BYTES == 16 && PERS_SELECTION_NOTICE_BYTES == 16);
static_assert(PERS_CLOCK_SELECTION_REPORT_BYTES == 32 && PERS_SELECTION_REPORT_AT_VALUE == 30);
static_assert(MSG_SELECTOR_VALUE_BYTES == 12 && MSG_INHIBIT_NOTICE_BYTES == 16 && MSG_OFF_VALUE_BYTES == 12);
static_assert(ALERT_REQUEST_SIZE == 28 && ALERT_REQUEST_AT_SELECTOR == 25 && CP_TX_LEVEL_REPORT_BYTES == 10);
static_assert(PERS_CP_CONTROL_BYTES == 16 && PERS_FORWARD_ACTION_BYTES == 20 && PERS_RADIO_STATE_BYTES == 20);
static_assert(PERS_CHANNEL_RECORD_BYTES == 196 && PERS_CHANNEL_RECORD_AT_FLAG == 194 && PERS_POWER_OFF_WARNING_BYTES == 20);
static_assert(PERS_SELECTION_REPORT_BYTES == 20 && PERS_MODE_REPORT_BYTES == 24 && PERS_MODE_REPORT_AT_NODE == 20);
static_assert(PERS_SENTENCE_REQUEST_BYTES == 24 && PERS_SENTENCE_START_BYTES == 24 && PERS_SENTENCE_START_AT_CALLBACK == 20);
static_assert(PERS_LIST_REPLY_BYTES == 204 && PERS_LIST_REPLY_AT_TEXT2 == 183 && PERS_WORD_1C4B_BYTES == 16);
static_assert(PERS_STATE_1C6B_BYTES == 28 && PERS_REPLY_1C7B_BYTES == 16 && PERS_CALL_RESULT_BYTES == 28);
static_assert(PERS_CHANNEL_INFO_BYTES == 48 && PERS_CHANNEL_INFO_AT_LOG == 44 && PERS_CHANNEL_STATUS_BYTES == 32);
static_assert(PERS_GROUP_REPLY_BYTES == 20 && PERS_CHANNEL_STATUS_AT_SIMPLEX == 29);
static_assert(PERS_IO_FUNCTION_REPORT_BYTES == 40 && PERS_IO_REPORT_AT_NAME_LENGTH == 36 && PERS_IO_LACKING_LINE_BYTES == 28);
static_assert(PERS_LIST_DETAILS_BYTES == 396 && PERS_LIST_MEMBER_BYTES == 16 && PERS_ENTRY_ECHO_BYTES == 20);
static_assert(PERS_POWER_DOWN_REQUEST_BYTES == 16 && PERS_ACTION_RESULT_BYTES == 20 && PERS_KEY_RESULT_BYTES == 20);
static_assert(PERS_HANDED_ON_BYTES == 32 && PERS_SUB23_ON_BYTES == 20 && PERS_SUB23_OFF_BYTES == 16 && PERS_SUB37_BYTES == 20);
static_assert(PD_SEND_BYTES == 36 && PD_RELEASE_BYTES == 16 && PD_DELIVERY_BYTES == 36 && PD_CONFIRM_BYTES == 24);
// The engine's and the screens'.
static_assert(KEYPAD_INDEX_BYTES == 16 && KEYPAD_INDEX_AT_STATE == 12);
static_assert(PAIRING_STATUS_BYTES == 20 && PAIRING_STATUS_AT_CHOSEN == 18);
static_assert(PAIRING_REQUEST_BYTES == 20 && PAIRING_REQUEST_AT_SECOND == 18);
static_assert(CHANNEL_QUERY_BYTES == 200 && CHANNEL_QUERY_AT_DEST == 189 && MESSAGE_LIST_REQUEST_BYTES == 24);
static_assert(ENTRY_ANSWER_BYTES == 24 && ENTRY_ANSWER_AT_LOOKUP == 20 && VALUE_REQUEST_BYTES == 16);
static_assert(LIST_CHANGED_BYTES == 16 && LIST_UPDATE_BYTES == 20 && LIST_VALUE_BYTES == 12);
static_assert(UNIT_IDENTITY_BYTES == 36 && UNIT_IDENTITY_AT_SYSTEM == 20 && UNIT_IDENTITY_AT_WACN == 24);
static_assert(KEY_LIST_SELECT_BYTES == 16 && KEY_SET_AGAIN_BYTES == 12);
// The engine's requests to the PERS task.
static_assert(ACTIVITY_NOTICE_BYTES == 16 && ENGINE_NOTICE_BYTES == 12 && REQUEST_WORDS_BYTES == 20);
static_assert(WORD_BYTE_BYTES == 20 && PREVIEW_REQUEST_BYTES == 36 && PREVIEW_REQUEST_AT_VALUE2 == 32);
static_assert(CALL_ACTION_BYTES == 20 && CALL_ACTION_AT_CALL == 18 && NUMBERED_REQUEST_BYTES == 28);
static_assert(NUMBERED_REQUEST_AT_TYPE == 20 && NUMBERED_REQUEST_AT_EXTRA == 25 && UNIT_SEND_BYTES == 24);
static_assert(STATUS_SET_BYTES == 16 && FEATURE_ANSWER_BYTES == 32 && FEATURE_ANSWER_AT_WORD == 24);
static_assert(STATUS_SEND_BYTES == 28 && STATUS_SEND_AT_CHANNEL == 26 && SESSION_REQUEST_BYTES == 24);
static_assert(RESTART_REQUEST_BYTES == 24 && ACTION_RUN_BYTES == 24 && ACTION_RUN_AT_FLAG == 20);
static_assert(KEY_REQUEST_BYTES == 20 && KEY_REQUEST_AT_SECOND == 18 && GROUP_SELECT_BYTES == 20);
static_assert(GROUP_SELECT_AT_LEVEL == 17 && ENGINE_BYTES_BYTES == 16 && MODE_DIALOG_REQUEST_BYTES == 36);
static_assert(LIST_CAPABILITY_BYTES == 16 && INTERVAL_STEP_BYTES == 24 && INTERVAL_STEP_AT_VALUE == 20);
static_assert(IO_ACC_DESIRED_BYTES == 12 && IO_ACC_TARGET_BYTES == 16 && PATH_NODE_REPORT_BYTES == 16);
"""


def cxx():
    for name in ("clang++", "g++"):
        path = shutil.which(name)
        if path:
            return path
    return None


def libstdcxx_version():
    versions = [v for v in os.listdir("/usr/include/c++") if v.split(".")[0].isdigit()]
    return sorted(versions, key=lambda v: [int(p) for p in v.split(".") if p.isdigit()])[-1]


def compile_m32(source, work):
    stubs = os.path.join(work, "stubs", "gnu")
    os.makedirs(stubs, exist_ok=True)
    open(os.path.join(stubs, "stubs-32.h"), "w").close()
    v = libstdcxx_version()
    triplet = "x86_64-linux-gnu"
    cmd = [cxx(), "-std=c++20", "-m32", "-fsyntax-only", "-Wall", "-Werror",
           "-isystem", os.path.join(work, "stubs"),
           "-isystem", f"/usr/include/c++/{v}",
           "-isystem", f"/usr/include/{triplet}/c++/{v}",
           "-isystem", f"/usr/include/{triplet}",
           "-I", ROOT, "-x", "c++", source]
    return subprocess.run(cmd, capture_output=True, text=True)


def main():
    if cxx() is None:
        print("layouts_m32: no C++ compiler")
        return 2
    self_test = "--self-test" in sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "layouts.cpp")
        with open(src, "w") as f:
            for h in HEADERS:
                f.write(f'#include "{h}"\n')
            f.write(CHECKS)
            if self_test:
                f.write("struct Planted { unsigned head; const char* text; };\n"
                        "static_assert(sizeof(Planted) == 16, \"planted: a host pointer\");\n")
        r = compile_m32(src, work)
    if self_test:
        if r.returncode == 0:
            print("layouts_m32: the planted pointer-width layout passed")
            return 1
        print("layouts_m32: self-test ok")
        return 0
    if r.returncode != 0:
        print(r.stdout + r.stderr)
        print("layouts_m32: FAILED")
        return 1
    print(f"layouts_m32: {len(HEADERS)} headers hold on a 32-bit host")
    return 0


if __name__ == "__main__":
    sys.exit(main())
