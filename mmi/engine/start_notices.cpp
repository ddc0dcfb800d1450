#include "mmi/engine/start_notices.h"

#include "mmi/engine/engine_modes.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "ui/dialogs/popups.h"

namespace {

struct Entry {
  uint32_t start;
  uint32_t end;
  uint32_t indication;
  uint32_t text;
};

constexpr Entry kEntries[MMI_START_NOTICES] = {{10, 11, 191, 839}, {7, 8, 189, 676}, {13, 14, 190, 840}};

StartNoticeState g[MMI_START_NOTICES];
// The dialog each entry opened last: a dialog's value is its entry's text,
// so the handler finds the entry by the dialog it is called for.
QwWindow* g_dialogs[MMI_START_NOTICES];

constexpr uint32_t kEngineModeQuiet = 5;  // no redraw in this mode

void OpenDialog(uint32_t entry) {
  const Entry& e = kEntries[entry];
  QwWindow* dialog = ui_CreateDialogContext(ui_TopScreen(), MMI_NOTICE_DIALOG_ITEM, e.text, 0);
  if (dialog == nullptr) return;
  g_dialogs[entry] = dialog;
  ui_ScreenSetLabel1(dialog, MMI_NOTICE_DIALOG_LABEL);
  // Timed: a display time alone leaves the dialog open for good (this one
  // is opened without its item's set-up), and a notice that comes back,
  // such as a receiver losing its fix again and again, would stack dialogs
  // until the heap runs out.
  ui_SetDialogTimed(dialog, 0, MMI_NOTICE_DIALOG_MS);
  ui_SetDialogTextId(dialog, e.text, 0);
  ui_SetDialogHandler(dialog, mmi_NoticeDialogEvent);
}

}  // namespace

void mmi_NoticeCode(uint32_t code, uint32_t flag) {
  bool shownEarlier = false;
  for (uint32_t i = 0; i < MMI_START_NOTICES; i++) {
    const Entry& e = kEntries[i];
    StartNoticeState& s = g[i];
    if (code == e.start) {
      if (flag != 0) {
        if (s.active == 0) {
          s.active = 1;
          s.shown = shownEarlier ? 0 : 1;
          if (mmi_EngineMode() != kEngineModeQuiet) ui_HomeReturnSchedule();
          mmi_BacklightOnActivity();
        }
      } else {
        mmi_IndicationEvent(1, e.indication, 0);
        OpenDialog(i);
        mmi_BacklightOnActivity();
      }
    } else if (code == e.end) {
      s.active = 0;
      s.shown = 0;
      return;
    } else if (s.shown != 0) {
      if (shownEarlier) {
        s.shown = 0;
      } else {
        mmi_BacklightOnActivity();
      }
    }
    if (s.shown != 0) shownEarlier = true;
  }
}

uint32_t mmi_NoticeDialogEvent(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case 0:
      *out = 1;
      return 1;
    case 2:
      *out = 1;
      return 6;
    case 8:
      for (uint32_t i = 0; i < MMI_START_NOTICES; i++) {
        if (dialog == nullptr || g_dialogs[i] != dialog) continue;
        mmi_IndicationEvent(0, kEntries[i].indication, 0);
        break;
      }
      return 3;
    case 9:
      *out = 1;
      return 3;
    case 10:
    case 12:
    case 13:
      *out = 0;
      return 3;
    default:
      return 0;
  }
}

uint32_t mmi_NoticeShownText(uint32_t* out) {
  *out = 0;
  for (uint32_t i = 0; i < MMI_START_NOTICES; i++) {
    if (g[i].active == 0) continue;
    if (g[i].shown == 0) return 0;
    *out = kEntries[i].indication;
    return kEntries[i].text;
  }
  return 0;
}

uint32_t mmi_NoticePendingText() {
  for (uint32_t i = 0; i < MMI_START_NOTICES; i++) {
    if (g[i].active != 0) return g[i].shown == 0 ? kEntries[i].text : 0;
  }
  return 0;
}

void mmi_NoticeReset() {
  for (StartNoticeState& s : g) s.shown = 0;
}

StartNoticeState mmi_StartNoticeGet(uint32_t entry) { return entry < MMI_START_NOTICES ? g[entry] : StartNoticeState{}; }

void mmi_StartNoticesTestReset() {
  for (uint32_t i = 0; i < MMI_START_NOTICES; i++) {
    g[i] = {};
    g_dialogs[i] = nullptr;
  }
}
