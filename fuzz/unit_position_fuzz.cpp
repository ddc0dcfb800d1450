// Fuzz target of the MMI engine's position and preview inputs: the location
// service's unit positions 0x1CFB and session events 0x1CFA (their alias
// lengths and sizes come from another unit's report), and the channel
// preview's arm 0x1C12, result 0x1C11 and the five notifications its
// snapshot captures while armed (another node's copies among them, of any
// length), handed to their handlers on the UIMMI_ENGINE task of a radio
// booted with its factory codeplug whose engine has had its start-up reports
// (the local head registered), with the clock run past the display and
// window timers. The location service's stored location 0x1CFE, action
// results 0x1D51 and 0x1D53, replies 0x1CFF, the position feed 0x1C75 and
// reports 0x1CFB as the position screens read them go to their handlers too.
// Every stop is a finding.
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/unit_position.h"
#include "mmi/heads/location_requests.h"
#include "ui/position/position_display.h"

namespace {

constexpr size_t kBodyMax = 200;  // past the longest capture buffer (184)
constexpr uint16_t kCaptureIds[] = {0x1C18, 0x1C3F, 0x1C40, 0x1C46, 0x1C84};
// Selectors with bit 15 set: the location and position display inputs, by
// (selector >> 8 & 0x7F) mod 6; a 0x1CFB for the position screen's reader
// (rather than the unit position display) carries the tag 0x7CFB here.
constexpr uint16_t kPositionScreenReport = 0x7CFB;
constexpr uint16_t kLocationIds[] = {0x1CFE, 0x1D51, 0x1D53, 0x1CFF, 0x1C75, kPositionScreenReport};

std::vector<uint8_t> g_message;
bool g_shown;
bool g_session;
bool g_captured;
bool g_active;
bool g_stored;
bool g_received;

// Records: u16 selector, u16 length, the body (bytes from 8 on). Selector
// mod 5: 0 a unit position, 1 a session event, 2 an arm and 3 a result from
// this unit, 4 a capture candidate (id by selector / 8). Byte 10 (the
// receiver node) is this unit's head.
void RunRecords(const uint8_t* data, size_t size) {
  g_shown = g_session = g_captured = g_active = g_stored = g_received = false;
  try {
    fz::EngineReportsSend();
    size_t at = 0;
    while (at + 4 <= size) {
      const uint16_t selector = sys_GetBe16(data + at);
      size_t length = sys_GetBe16(data + at + 2) % (kBodyMax + 1);
      at += 4;
      if (length > size - at) length = size - at;
      g_message.assign(8 + length, 0);
      std::memcpy(g_message.data() + 8, data + at, length);
      at += length;
      uint16_t id = kCaptureIds[(selector / 8) % 5];
      switch (selector % 5) {
        case 0:
          id = MSG_ID_UNIT_POSITION;
          break;
        case 1:
          id = MSG_ID_LOCATION_SESSION_EVENT;
          break;
        case 2:
          id = MSG_ID_PREVIEW_ARM;
          break;
        case 3:
          id = MSG_ID_PREVIEW_RESULT;
          break;
        default:
          break;
      }
      if ((selector & 0x8000) != 0) id = kLocationIds[((selector >> 8) & 0x7F) % 6];
      if (g_message.size() > 8 && (id == MSG_ID_PREVIEW_ARM || id == MSG_ID_PREVIEW_RESULT))
        g_message[8] = sys_LocalNodeId();
      if (g_message.size() > 10) g_message[10] = sys_LocalNodeId();
      auto* m = reinterpret_cast<TaskMessage*>(g_message.data());
      m->size = static_cast<uint16_t>(g_message.size());
      m->id = id;
      m->kind = 0;
      sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) {
        const auto* m = reinterpret_cast<const TaskMessage*>(g_message.data());
        switch (m->id) {
          case MSG_ID_UNIT_POSITION:
            mmi_UnitPositionMessage(m);
            if (mmi_UnitPositionAny()) g_shown = true;
            break;
          case MSG_ID_LOCATION_SESSION_EVENT:
            mmi_LocationSessionEvent(m);
            if (mmi_UnitPositionRecord(0)->sessionUnitId != 0) g_session = true;
            break;
          // The dispatch refuses these shorter than the words they read.
          case MSG_ID_PREVIEW_ARM:
            if (m->size >= 20) mmi_OnPreviewArm(m);
            break;
          case MSG_ID_PREVIEW_RESULT:
            if (m->size >= 24) mmi_OnPreviewResult(m);
            if (mmi_PreviewActive()) {
              // The getters that search and compare the captured copies.
              (void)mmi_PvGroupValue();
              (void)mmi_PvNetNameDiffers("x");
              g_active = true;
            }
            break;
          case 0x1CFE:
            mmi_LocationTextStore(m);
            if (mmi_LocationPresent()) g_stored = true;
            break;
          case 0x1D51:
            mmi_LocationResult(m);
            break;
          case 0x1D53:
            mmi_LocationCancelResult(m);
            break;
          case 0x1CFF:
            mmi_LocationReplyPopup(m);
            break;
          case 0x1C75:
            ui_PositionFromReply(m);
            break;
          case kPositionScreenReport:
            ui_PositionFromReport(m);
            if (ui_PositionDisplayState().receivedPosition != 0) g_received = true;
            break;
          default:
            if (mmi_PreviewCapture(m)) g_captured = true;
            break;
        }
      });
      tk::RunFor(20);
    }
    tk::RunFor(40'000);  // display and window timers
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("unit_position", "records", stop);
  }
  if (g_shown) fz::Reach("position: report shown");
  if (g_session) fz::Reach("position: session result kept");
  if (g_captured) fz::Reach("preview: notification captured");
  if (g_active) fz::Reach("preview: snapshot active");
  if (g_stored) fz::Reach("location: record stored");
  if (g_received) fz::Reach("position: received report stored");
}

}  // namespace

int kr_FuzzUnitPosition(const uint8_t* data, size_t size) {
  fz::RunOnCopy("unit_position", fz::kBootedWithCodeplug, RunRecords, data, size);
  return 0;
}
