// Fuzz target of the MMI engine's inputs from other units: notifications of
// the 0x1C00 class (any length, addressed to this unit's head; among them
// status events 0x1C5C, user notices 0x1C65, the feedback notifications
// 0x1C42, 0x1C48, 0x1C70 and 0x1C79, the lamp messages 0x1C95..0x1C98 of a
// linked unit, the call frames, indications, updates and ends 0x1C13,
// 0x1C0F, 0x1C20 and 0x1C14, the notice hold messages, the head state
// record's rows (applied before the engine's handlers), the mode request
// 0x1C67, the time notification 0x1D03, the remote prompt requests and
// updates 0x1D57 and 0x1D59 (and, once more over each dialog that reads
// them, the reports 0x1CE6, 0x1CE8 and 0x1C7A) and the connection operation
// notifications 0x1D22, 0x1D09, 0x1D61 with the records 0x1D13 and 0x1D15), the accessory link's and selectors' messages (0x1CA3, 0x1CA4,
// 0x1CA6, 0x1CB6..0x1CB9, 0x1CF2), the button update 0x1C77 and output
// display 0x1C9B, the supervision and I/O requests 0x1C5F, 0x1C60, 0x1C62,
// 0x1C63, 0x1C9A, 0x1C9D and 0x1C9E, the alert hooks 0x1CF5, 0x1C8A and
// 0x1CCF, battery reports 0x1C6F and level reports 0x1D12, stored message
// view reports 0x1D5C, the head slot table and setting answers 0x1CFF (each
// record also handed to their parsers), relayed keys (0x1CA5), key codes, key
// overrides, key timers, keypad indices, indication expiries 0x8045 and dump
// commands, to the UIMMI_ENGINE task of a radio booted with its factory
// codeplug whose engine has had its start-up reports (mode 4). Every stop is
// a finding, except the restart order 0x1C02, which restarts the radio by
// design and is left out; the dump's two test commands (5 and 6) stop the
// radio only in test and service mode, so here they are refused.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "mmi/engine/battery_record.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/clock_time.h"
#include "mmi/engine/dump_service.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/status_indications.h"
#include "mmi/engine/user_notices.h"
#include "mmi/heads/head_state.h"
#include "mmi/texts/line_requests.h"
#include "mmi/low/event_records.h"
#include "mmi/low/key_input.h"
#include "mmi/ui_tasks.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/prompts.h"
#include "ui/framework/screens.h"
#include "ui/home/home_events.h"
#include "ui/menus/setting_choices.h"
#include "pers/status/status_event.h"
#include "tests/ui/ui_taps.h"

namespace {

constexpr size_t kBodyMax = 640;  // a whole call frame 0x1C13 (628 after the head)
constexpr uint16_t kKeyIds[] = {MSG_ID_KEY_CODE, MSG_ID_KEY_OVERRIDE, MSG_ID_KEY_TIMER, MSG_ID_KEYPAD_INDEX};

bool g_key_event;
bool g_lamp_message;    // a lamp message long enough for its handler's fields
bool g_status_event;    // a status event with its announce byte
bool g_clock;           // a time notification with its valid byte
bool g_operation;       // a connection operation notification or record with its fields
bool g_user_notice;     // a user notice with its flag word
bool g_expiry;          // an indication expiry with its id
bool g_feedback;        // a feedback notification with the fields its handler reads
bool g_call_frame;      // a call frame with its whole frame
bool g_call_update;     // a party update up to its message type
bool g_link_message;    // an accessory link message with the fields its handler reads
bool g_selector;        // a selector message 0x1CB9 with its step
bool g_battery;         // a battery report with its bars byte
bool g_view_report;     // a stored message view report with its fields
bool g_buttons;         // a button update with its entries or an output display with its text
bool g_supervision;     // a supervision or I/O request with the fields its handler reads
bool g_alert_hook;      // an alert hook with the fields its handler reads
bool g_slots;           // a head slot message past its count
bool g_setting_answer;  // a setting answer with its kind and flag

// The reports the dialogs read (0x1CE6, 0x1CE8, 0x1C7A) again, each over
// every dialog that reads one: the status list, the step and alert
// dialogs, the network information, both signal dialogs and a button
// viewer.
constexpr uint16_t kReportIds[] = {0x1CE6, 0x1CE8, 0x1C7A};
constexpr uint32_t kReportDialogs[] = {219, 215, 222, 213, 246, 240, 43};
uint32_t g_dialog;

void DialogReports(const uint8_t* data, size_t size) {
  for (uint32_t item : kReportDialogs) {
    g_dialog = item;
    sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { (void)ui_ScreenOpen(ui_TopScreen(), g_dialog, 0); });
    tk::RunFor(20);
    size_t at = 0;
    while (at + 4 <= size) {
      const auto id = static_cast<uint16_t>(0x1C00 + sys_GetBe16(data + at) % 0x200);
      size_t length = sys_GetBe16(data + at + 2) % (kBodyMax + 1);
      at += 4;
      if (length > size - at) length = size - at;
      const uint8_t* body = data + at;
      at += length;
      if (std::find(std::begin(kReportIds), std::end(kReportIds), id) == std::end(kReportIds)) continue;
      std::vector<uint8_t> buf(8 + length, 0);
      std::memcpy(buf.data() + 8, body, length);
      if (buf.size() > 10) buf[10] = sys_LocalNodeId();
      auto* m = reinterpret_cast<TaskMessage*>(buf.data());
      m->size = static_cast<uint16_t>(buf.size());
      m->id = id;
      m->kind = 0;
      sys_SendCopy(TASK_UIMMI_ENGINE, m);
      tk::RunFor(20);
    }
    sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) {
      QwWindow* top = ui_TopScreen();
      if (top != nullptr && ui_ScreenItemOf(top) == g_dialog) (void)ui_ScreenClose(top);
    });
    tk::RunFor(20);
  }
}

// Records: u16 id, u16 length, the body (bytes from 8 on). An id of the
// 0x8000 class picks one of the key messages, one with bit 0x4000 the
// indication expiry; any other id is taken into 0x1C00..0x1DFF. Byte 10 (the
// receiver node) is this unit's.
void RunMessages(const uint8_t* data, size_t size) {
  g_key_event = g_lamp_message = g_status_event = g_user_notice = g_expiry = g_feedback = false;
  g_clock = g_operation = false;
  g_call_frame = g_call_update = false;
  g_link_message = g_selector = g_battery = false;
  g_view_report = false;
  g_buttons = g_supervision = g_alert_hook = false;
  g_slots = g_setting_answer = false;
  static ListScreenState list;  // a choice list of two rows for the answers
  list = ListScreenState{};
  list.cursor.count = 2;
  list.rows[0].value = 1;
  list.rows[1].value = 2;
  mmi_EngineMessageTap([](uint16_t id, const uint8_t*, uint32_t size) {
    const uint32_t bytes = size + 8;
    if (id == MSG_ID_MMI_EVENT) g_key_event = true;
    if ((id == MSG_ID_LAMP_COMMAND && bytes >= LAMP_COMMAND_SIZE) ||
        (id == MSG_ID_LAMP_CONTROL && bytes >= LAMP_CONTROL_SIZE) ||
        (id == MSG_ID_LAMP_REPORT && bytes >= LAMP_REPORT_FIELDS))
      g_lamp_message = true;
    if (id == PERS_MSG_STATUS_EVENT && bytes >= STATUS_EVENT_FIELDS) g_status_event = true;
    if (id == MSG_ID_CLOCK_UPDATE && bytes >= MMI_CLOCK_UPDATE_SIZE) g_clock = true;
    if ((id == MSG_ID_MODE_DIALOG_TEXT && bytes >= MMI_MODE_DIALOG_TEXT_SIZE) ||
        (id == MSG_ID_MODE_DIALOG_FLAG && bytes >= MMI_MODE_DIALOG_FLAG_SIZE) ||
        (id == MSG_ID_MODE_DIALOG_RESULT && bytes >= MMI_MODE_DIALOG_RESULT_SIZE) ||
        (id == MSG_ID_RECORD_1D15 && bytes >= MMI_RECORD_1D15_SIZE))
      g_operation = true;
    if (id == 0x1C65 && bytes >= USER_NOTICE_FIELDS) g_user_notice = true;
    if (id == MSG_ID_INDICATION_EXPIRED && bytes >= INDICATION_EXPIRED_SIZE) g_expiry = true;
    if ((id == 0x1C42 && bytes >= 285) || (id == 0x1C48 && bytes >= 20) || (id == 0x1C70 && bytes >= 21) ||
        (id == 0x1C79 && bytes >= 20))
      g_feedback = true;
    if (id == 0x1C13 && bytes >= MMI_CALL_FRAME_MESSAGE_MIN) g_call_frame = true;
    if (id == 0x1C20 && bytes >= MMI_CALL_UPDATE_MESSAGE_MIN) g_call_update = true;
    if ((id == MSG_ID_KEY_REPORT && bytes >= MMI_KEY_REPORT_SIZE) ||
        (id == MSG_ID_ACCESSORY_LIGHT && bytes >= MMI_ACCESSORY_LIGHT_SIZE) ||
        (id == MSG_ID_SELECTOR_REPORT && bytes >= MMI_SELECTOR_REPORT_SIZE) ||
        (id == MSG_ID_SELECTOR_REQUEST && bytes >= MMI_SELECTOR_MESSAGE_SIZE) ||
        (id == MSG_ID_ACCESSORY_SWITCH && bytes >= MMI_SWITCH_SIZE))
      g_link_message = true;
    if (id == MSG_ID_SELECTOR_EVENT && bytes >= MMI_SELECTOR_MESSAGE_SIZE) g_selector = true;
    if (id == 0x1C6F && bytes >= MMI_BATTERY_REPORT_SIZE) g_battery = true;
    if (id == 0x1D5C && bytes >= 388) g_view_report = true;
    if ((id == 0x1C77 && bytes >= 22) || (id == 0x1C9B && bytes >= 62)) g_buttons = true;
    if ((id == 0x1C62 && bytes >= 16) || (id == 0x1C60 && bytes >= 20) || (id == 0x1C9A && bytes >= 28) ||
        (id == 0x1C9E && bytes >= 17))
      g_supervision = true;
    if ((id == 0x1CF5 && bytes >= 29) || (id == 0x1C8A && bytes >= 14) || (id == 0x1CCF && bytes >= 17))
      g_alert_hook = true;
  });
  ui_TestTapsReset();
  const uint32_t seenBefore = ui_HomeMessagesSeen();
  const uint32_t promptsBefore = ui_PromptInitCount();
  const uint32_t reportsBefore = ui_DialogReportsSeen();
  try {
    fz::EngineReportsSend();
    size_t at = 0;
    while (at + 4 <= size) {
      uint16_t id = sys_GetBe16(data + at);
      size_t length = sys_GetBe16(data + at + 2) % (kBodyMax + 1);
      at += 4;
      if (length > size - at) length = size - at;
      if ((id & 0x8000) != 0) {
        id = kKeyIds[id % 4];
      } else if ((id & 0x4000) != 0) {
        id = MSG_ID_INDICATION_EXPIRED;
      } else {
        id = static_cast<uint16_t>(0x1C00 + id % 0x200);
      }
      std::vector<uint8_t> buf(8 + length, 0);
      std::memcpy(buf.data() + 8, data + at, length);
      at += length;
      if (buf.size() > 10) buf[10] = sys_LocalNodeId();
      if (id == 0x1C02) continue;
      auto* m = reinterpret_cast<TaskMessage*>(buf.data());
      m->size = static_cast<uint16_t>(buf.size());
      m->id = id;
      m->kind = 0;
      // The same bytes as the head slot message (from the local head) and as
      // a setting answer.
      if (buf.size() > 8) buf[8] = sys_LocalNodeId();
      mmi_HeadSlotsLoad(m);
      if (buf.size() >= 16) g_slots = true;
      if (ui_ChoiceSettingAnswer(&list, m) || buf.size() >= UI_SETTING_ANSWER_SIZE) g_setting_answer = true;
      sys_SendCopy(TASK_UIMMI_ENGINE, m);
      tk::RunFor(20);
    }
    tk::RunFor(1'000);  // key timers, dump chunks
    DialogReports(data, size);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("mmi_messages", "messages", stop);
  }
  mmi_EngineMessageTap(nullptr);
  if (g_key_event) fz::Reach("mmi: key event");
  if (g_lamp_message) fz::Reach("mmi: lamp message");
  if (g_status_event) fz::Reach("mmi: status event");
  if (g_clock) fz::Reach("mmi: time notification");
  if (g_operation) fz::Reach("mmi: operation notification");
  if (g_user_notice) fz::Reach("mmi: user notice");
  if (g_expiry) fz::Reach("mmi: indication expiry");
  if (g_feedback) fz::Reach("mmi: feedback notification");
  if (g_call_frame) fz::Reach("mmi: call frame");
  if (g_call_update) fz::Reach("mmi: call update");
  if (g_link_message) fz::Reach("mmi: accessory link message");
  if (g_selector) fz::Reach("mmi: selector message");
  if (g_battery) fz::Reach("mmi: battery report");
  if (g_view_report) fz::Reach("mmi: message view report");
  if (g_buttons) fz::Reach("mmi: button update");
  if (g_supervision) fz::Reach("mmi: supervision or I/O request");
  if (g_alert_hook) fz::Reach("mmi: alert hook");
  if (g_slots) fz::Reach("mmi: head slot message");
  if (g_setting_answer) fz::Reach("mmi: setting answer");
  if (tk::Logged(DUMP_LOG_STOP_REFUSED)) fz::Reach("mmi: dump stop command refused");
  if (mmi_HeadStateApplied() != 0) fz::Reach("mmi: head state applied");
  if (ui_HomeMessagesSeen() != seenBefore) fz::Reach("mmi: home screen message");
  if (ui_PromptInitCount() != promptsBefore) fz::Reach("mmi: remote prompt shown");
  if (ui_DialogReportsSeen() != reportsBefore) fz::Reach("mmi: dialog report");
  for (const std::string& call : ui_TestTaps()->calls) {
    if (call.rfind("ui_EventDeliver", 0) == 0) {
      fz::Reach("mmi: notification delivered");
      break;
    }
  }
}

}  // namespace

int kr_FuzzMmiMessages(const uint8_t* data, size_t size) {
  fz::RunOnCopy("mmi_messages", fz::kBootedWithCodeplug, RunMessages, data, size);
  return 0;
}
