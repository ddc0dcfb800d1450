#include "ui/lists/list_instances.h"

#include "mmi/texts/line_requests.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "messages/pers.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/text.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/line_requests.h"
#include "mmi/texts/ui_texts.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/entry/message_compose.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"
#include "ui/home/home_screen.h"
#include "ui/lists/list_screens.h"
#include "ui/lists/node_list.h"
#include "ui/menus/choice_builders.h"
#include "ui/position/clock_screen.h"

namespace {

constexpr uint32_t kNone = 0;  // a label the instance leaves as the item has it
constexpr uint32_t kTitleItem = 1;
constexpr uint32_t kTitleText = 2;
constexpr uint32_t kCodeAccept = 1;
constexpr uint32_t kCodeReject = 2;
constexpr uint32_t kCodeHandled = 3;
constexpr uint8_t kGroupInstance = 1;       // the codeplug instance of the talkgroups
constexpr uint32_t kGroupCount = 0x1CAFF;  // their record count
constexpr uint8_t kOutClose = 1;
constexpr uint8_t kOutHome = 255;

struct Instance {
  uint32_t label1;
  uint32_t label2;
  uint32_t rowValue;
  uint32_t titleMode;
  uint32_t titleText;
  uint32_t listId;
  UiListHandler handler;
};

ListScreenRecord* R(QwWindow* screen) { return ui_ListRecord(screen); }

const ListRow* Row(QwWindow* screen) { return ui_ListCursorRow(R(screen)); }

bool HasEntries(QwWindow* screen) { return R(screen) != nullptr && R(screen)->hasEntries != 0; }

QwWindow* Open(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, const Instance& in,
               UiScreenHandler filter = nullptr, uint32_t bindValue = UINT32_MAX) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  ListScreenRecord* r = R(s);
  if (bindValue != UINT32_MAX) r->bindValue = bindValue;
  if (in.label1 != kNone) ui_ScreenSetLabel1(s, in.label1);
  if (in.label2 != kNone) ui_ScreenSetLabel2(s, in.label2);
  if (in.rowValue != kNone) ui_ScreenSetRowValue(s, in.rowValue);
  if (filter != nullptr) ui_ScreenSetHandler(s, filter);
  ui_ListScreenSetup(s, in.titleMode, in.titleText, in.listId, in.handler);
  return s;
}

// ---- Handlers ----

uint32_t CloseAccept(uint8_t* out) {
  *out = kOutClose;
  return kCodeAccept;
}

uint32_t Handler294(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_LEFT:
      return CloseAccept(out);
    case UI_LIST_EV_RIGHT:
    case UI_LIST_EV_HOME:
      if (!HasEntries(screen)) return kCodeReject;
      ui_ListSelect(R(screen), 0, 0);
      return kCodeAccept;
    case UI_LIST_EV_ROW_DRAW: {
      ListScreenRecord* r = R(screen);
      ListRow& row = r->rows[r->drawRow];
      char text[UI_LIST_ROW_TEXT * 2 + 4];
      std::snprintf(text, sizeof text, "%s%s", (row.flags & 1) != 0 ? "+" : "", row.text);
      char mark[UI_LIST_ROW_TEXT + 1] = {};
      if ((row.flags & 2) != 0) ui_TextGet(603, mark, sizeof mark);
      if ((row.flags & 4) != 0) ui_TextGet(604, mark, sizeof mark);
      if (mark[0] != '\0') {
        const size_t n = std::strlen(text);
        std::snprintf(text + n, sizeof text - n, "\x12%s", mark);
      }
      sys_StrlCpy(row.text, text, sizeof row.text);
      return 0;
    }
    case UI_LIST_EV_FOCUS:
      mmi_HomeRefresh(0);  // the home screen's list state is redrawn behind the list
      return 0;
    default:
      return 0;
  }
}

// The PERS request 0x1C49 for the selection, then end. The code is the
// unit service's type (+16) and the target is left 0, so the PERS side only
// prepares the service; the end's activation names the chosen unit and
// starts it.
void RequestAndEnd(QwWindow* screen, uint32_t code) {
  const ListRow* row = Row(screen);
  mmi_PostPersRequest1C49(static_cast<uint16_t>(row != nullptr ? row->id : 0), 0, code, 1);
  ui_ListActionEnd(R(screen));
}

uint32_t Handler180(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_LEFT:
      return CloseAccept(out);
    case UI_LIST_EV_RIGHT:
      RequestAndEnd(screen, 16);
      return kCodeAccept;
    case UI_LIST_EV_HOME: {
      // The long form of the request: the unit call (16) with 1, 0, 1.
      const ListRow* row = Row(screen);
      mmi_PostPersRequest1C49Full(static_cast<uint16_t>(row != nullptr ? row->id : 0), 0, 16, 1, 0, 1);
      ui_ListActionEnd(R(screen));
      return kCodeHandled;
    }
    case UI_LIST_EV_CLOSING:
      return kCodeHandled;
    case UI_LIST_EV_DIGIT: {
      const int32_t key = R(screen)->jumpKey;
      return key == 11 || key == 12 ? kCodeReject : 0;
    }
    default:
      return 0;
  }
}

uint32_t ByKindCode(uint32_t item) {
  switch (item) {
    case 163:
      return 3;
    case 165:
      return 4;
    case 167:
      return 5;
    case 169:
      return 9;
    case 171:
      return 10;
    case 177:
      return 7;
    default:
      return 0;
  }
}

// Event 9 of the lists whose rows with a kind show text 967.
void KindText(QwWindow* screen) {
  ListScreenRecord* r = R(screen);
  ListRow& row = r->rows[r->drawRow];
  if (row.kind != 0) ui_TextGet(967, row.text, sizeof row.text);
}

uint32_t DigitRejects1112(QwWindow* screen) {
  const int32_t key = R(screen)->jumpKey;
  return key == 11 || key == 12 ? kCodeReject : 0;
}

uint32_t HandlerByKind(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_LEFT:
      return CloseAccept(out);
    case UI_LIST_EV_RIGHT:
      RequestAndEnd(screen, ByKindCode(R(screen)->screen.item));
      return kCodeAccept;
    case UI_LIST_EV_HOME:
      ui_ChannelRequestFlag(0);
      *out = kOutHome;
      return kCodeHandled;
    case UI_LIST_EV_ROW_DRAW:
      KindText(screen);
      return 0;
    case UI_LIST_EV_DIGIT:
      return DigitRejects1112(screen);
    default:
      return 0;
  }
}

uint32_t ChannelListHandler(QwWindow* screen, uint32_t event, uint8_t* out, uint32_t direction) {
  switch (event) {
    case UI_LIST_EV_RIGHT: {
      const ListRow* row = Row(screen);
      if (row != nullptr && row->kind != 0) {
        ui_ChannelRequest(direction, 1);
      } else {
        ui_ListActionEnd(R(screen));
      }
      return kCodeAccept;
    }
    case UI_LIST_EV_HOME:
      ui_ChannelRequestFlag(0);
      *out = kOutHome;
      return kCodeHandled;
    case UI_LIST_EV_ROW_DRAW:
      KindText(screen);
      return 0;
    case UI_LIST_EV_DIGIT:
      return DigitRejects1112(screen);
    default:
      return 0;
  }
}

uint32_t Handler173(QwWindow* screen, uint32_t event, uint8_t* out) { return ChannelListHandler(screen, event, out, 0); }
uint32_t Handler158(QwWindow* screen, uint32_t event, uint8_t* out) { return ChannelListHandler(screen, event, out, 1); }

uint32_t Handler359(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_RIGHT: {
      const ListRow* row = Row(screen);
      if (row != nullptr && row->kind != 0) {
        ui_MessageSend(mmi_CurrentChannel(), 1, 0, nullptr);
      } else {
        ui_ListSelect(R(screen), 0, 0);
      }
      return kCodeAccept;
    }
    case UI_LIST_EV_HOME:
      *out = kOutHome;
      return kCodeHandled;
    case UI_LIST_EV_ROW_DRAW:
      KindText(screen);
      return 0;
    default:
      return 0;
  }
}

uint32_t Filter359(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE || a == 0) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  if (m->id != 0x1D56 || m->size < 20) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  (void)screen;
  ui_MessageSend(static_cast<uint16_t>(sys_GetBe32(p + 12)), 3, sys_GetBe32(p + 16), nullptr);
  return 1;
}

uint32_t Handler4(QwWindow* screen, uint32_t event, uint8_t* out) {
  ListScreenRecord* r = R(screen);
  switch (event) {
    case UI_LIST_EV_LEFT:
      *out = kOutClose;
      return 0;
    case UI_LIST_EV_RIGHT:
      if (r->hasEntries == 0) return kCodeReject;
      ui_ListSelect(r, 0, r->bindValue);
      return kCodeAccept;
    case UI_LIST_EV_CHANNEL:
      ui_ListRelease(&r->slot);
      ui_ListBind(&r->slot, 6, r->bindValue, 0);
      return kCodeHandled;
    case UI_LIST_EV_ROW_CHANGE:
      return r->atTop != 0 ? kCodeAccept : 0;
    default:
      return 0;
  }
}

uint32_t Handler179(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_LEFT:
      *out = kOutClose;
      return 0;
    case UI_LIST_EV_RIGHT:
    case UI_LIST_EV_HOME:
      ui_ListActionEnd(R(screen));
      *out = kOutHome;
      return kCodeHandled;
    default:
      return 0;
  }
}

uint32_t Handler410(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_RIGHT:
    case UI_LIST_EV_HOME: {
      // The entry request: unit service type 22 for the current channel,
      // whose two arguments (1 for select, 3 for home; the row's id) the
      // PERS side hands to the data packet path. The row's text is not
      // kept: nothing reads it back.
      const ListRow* row = Row(screen);
      mmi_PostPersRequest1C49Full(mmi_CurrentChannel(), 0, 22, event == UI_LIST_EV_RIGHT ? 1 : 3,
                                  row != nullptr ? row->id : 0, 0);
      mmi_EntryCallPrepare(3);  // the entry call class: dialling
      *out = kOutHome;
      return kCodeHandled;
    }
    case UI_LIST_EV_CLOSING:
      return kCodeHandled;
    default:
      return 0;
  }
}

// By the row kind (the title-156 list and list 175 with bind value 0).
uint32_t ByRowKind(QwWindow* screen, uint32_t kind) {
  switch (kind) {
    case 0:
    case 1:
      ui_ChannelRequest(1, 1);
      return kCodeAccept;
    case 2:
      ui_ChannelRequest(1, 2);
      return kCodeAccept;
    case 7:
      ui_ChannelRequest(1, mmi_HeadModeWord());
      return kCodeAccept;
    case 3:
      (void)ui_ScreenOpen(screen, 173, 0);
      return kCodeAccept;
    case 6:
      (void)ui_ScreenOpen(screen, 158, 0);
      return kCodeAccept;
    default:
      return kCodeReject;
  }
}

uint32_t Handler156(QwWindow* screen, uint32_t event, uint8_t* out) {
  ListScreenRecord* r = R(screen);
  switch (event) {
    case UI_LIST_EV_RIGHT: {
      const ListRow* row = Row(screen);
      if (row == nullptr) return kCodeReject;
      if (r->screen.item == 414) {
        if (!mmi_CallSetupFree()) return kCodeReject;
        ui_ChannelRequest(2, 1);
        ui_ListActionEnd(r);
        return kCodeAccept;
      }
      return ByRowKind(screen, row->kind);
    }
    case UI_LIST_EV_HOME:
      *out = kOutHome;
      ui_ListRelease(&r->slot);
      ui_ChannelRequestFlag(0);
      return kCodeHandled;
    default:
      return 0;
  }
}

uint32_t Handler175(QwWindow* screen, uint32_t event, uint8_t*) {
  ListScreenRecord* r = R(screen);
  switch (event) {
    case UI_LIST_EV_RIGHT: {
      if (r->bindValue == 0) {
        const ListRow* row = Row(screen);
        const uint32_t code = ByRowKind(screen, row != nullptr ? row->kind : 0xFFFF);
        ui_ListRelease(&r->slot);
        return code;
      }
      mmi_PostPersRequest1C49(static_cast<uint16_t>(r->bindValue), 0, 8, 1);  // the status update (8)
      ui_ListActionEnd(r);
      ui_ListRefresh(screen);
      ui_ListRelease(&r->slot);
      return kCodeAccept;
    }
    case UI_LIST_EV_CLOSING:
      return kCodeHandled;
    case UI_LIST_EV_BOUND:
      if (r->position >= 0 && static_cast<uint32_t>(r->position) + 1 >= r->slot.value && r->slot.value != 0)
        (void)ui_ListMove(UI_LIST_ROWS_MAX, 2, r->slot.value, r->bindValue, 0, &r->slot);
      return 0;
    default:
      return 0;
  }
}

uint32_t Handler398(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_LEFT:
      *out = kOutClose;
      return 0;
    case UI_LIST_EV_RIGHT:
      ui_ListActionEnd(R(screen));
      (void)ui_ShowPopupEx(UI_ITEM_POPUP, 1, 0, 540, nullptr, 10000, 1, nullptr);
      return kCodeHandled;
    default:
      return 0;
  }
}

uint32_t Filter398(QwWindow*, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE || a == 0) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  if (m->id != UI_MSG_LIST_RESULT || m->size < 14) return 0;
  if (reinterpret_cast<const uint8_t*>(m)[13] != 0) {
    ui_HomeReturnSchedule();
  } else {
    (void)ui_ShowPopupTextFlagged(691);
    (void)mmi_IndicateId(195);
  }
  return 1;
}

bool DuringCall() {
  if (!mmi_CallActive()) return false;
  ui_ShowPopupText(383);
  return true;
}

uint32_t Handler210(QwWindow* screen, uint32_t event, uint8_t* out) {
  ListScreenRecord* r = R(screen);
  switch (event) {
    case UI_LIST_EV_LEFT:
      *out = kOutClose;
      return 0;
    case UI_LIST_EV_RIGHT:
    case UI_LIST_EV_HOME: {
      const ListRow* row = Row(screen);
      if (row != nullptr && row->kind != 0) {
        (void)ui_ScreenOpen(screen, 209, 0);
        return kCodeHandled;
      }
      if (DuringCall()) return kCodeReject;
      ui_ListActionEnd(r);
      *out = kOutHome;
      return kCodeHandled;
    }
    case UI_LIST_EV_ROW_CHANGE: {
      const ListRow* row = Row(screen);
      ui_ScreenSetLabel2(screen, row != nullptr && row->kind != 0 ? 22 : 13);
      return 0;
    }
    case UI_LIST_EV_ROW_DRAW: {
      ListRow& row = r->rows[r->drawRow];
      if (row.kind != 0) ui_TextGet(945, row.text, sizeof row.text);
      return 0;
    }
    case UI_LIST_EV_DIGIT:
      return DuringCall() ? kCodeReject : 0;
    default:
      return 0;
  }
}

uint32_t Handler415(QwWindow* screen, uint32_t event, uint8_t*) {
  ListScreenRecord* r = R(screen);
  switch (event) {
    case UI_LIST_EV_RIGHT: {
      const ListRow* row = Row(screen);
      if (row != nullptr) ui_MessageListUpdate(1, static_cast<uint16_t>(row->id));
      return kCodeHandled;
    }
    case UI_LIST_EV_ROW_CHANGE:
      return r->atTop != 0 ? kCodeAccept : 0;
    case UI_LIST_EV_ROW_DRAW: {
      ListRow& row = r->rows[r->drawRow];
      char mark[UI_LIST_ROW_TEXT + 1] = {};
      ui_TextGet((row.flags & 4) != 0 ? 990 : 989, mark, sizeof mark);
      char text[UI_LIST_ROW_TEXT * 3];
      const char* nl = std::strchr(row.text, '\n');
      if (nl != nullptr) {
        char head[UI_LIST_ROW_TEXT + 1] = {};
        ui_TextGet(877, head, sizeof head);
        std::snprintf(text, sizeof text, "%s%s\x12%s", head, nl + 1, mark);
      } else {
        std::snprintf(text, sizeof text, "%s\x12%s", row.text, mark);
      }
      sys_StrlCpy(row.text, text, sizeof row.text);
      return 0;
    }
    default:
      return 0;
  }
}

uint32_t Handler162(QwWindow* screen, uint32_t event, uint8_t* out) {
  ListScreenRecord* r = R(screen);
  switch (event) {
    case UI_LIST_EV_LEFT:
      *out = kOutClose;
      return 0;
    case UI_LIST_EV_RIGHT:
      if (r->hasEntries == 0) return kCodeReject;
      ui_ListSelect(r, 0, r->bindValue);
      return kCodeAccept;
    default:
      return 0;
  }
}

uint32_t Filter162(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE || a == 0) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  if (m->id != PERS_MSG_LIST_REPLY || m->size <= PERS_LIST_REPLY_AT_TEXT1) return 0;
  ListScreenRecord* r = R(screen);
  // The reported text: its length byte, bounded by its room, what the
  // message holds and the row text.
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  char text[UI_LIST_ROW_TEXT + 1] = {};
  const uint32_t held = static_cast<uint32_t>(m->size) - (PERS_LIST_REPLY_AT_TEXT1 + 1);
  const uint32_t n = std::min({uint32_t{b[PERS_LIST_REPLY_AT_TEXT1]}, PERS_LIST_REPLY_TEXT1_ROOM - 1, held,
                               UI_LIST_ROW_TEXT});
  std::memcpy(text, b + PERS_LIST_REPLY_AT_TEXT1 + 1, n);
  const ListRow* row = ui_ListCursorRow(r);
  const bool titled = r->rowCount >= 4 && row != nullptr;
  (void)ui_MessageEditPending(357, text, 0, titled ? 0 : 0);
  return 1;
}

uint32_t HandlerUnit(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_LEFT:
      *out = kOutClose;
      return 0;
    case UI_LIST_EV_RIGHT:
      ui_ListSelect(R(screen), 0, 0);
      return kCodeAccept;
    default:
      return 0;
  }
}

constexpr uint32_t kFeatureUnitPicker = 102;  // the key feature that opens item 8

uint32_t FilterUnit(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE || a == 0) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  ListScreenRecord* r = R(screen);
  if (m->id != 0x1C1F || m->size < 14 || reinterpret_cast<const uint8_t*>(m)[12] != r->slot.slot) return 0;
  const uint8_t flag = reinterpret_cast<const uint8_t*>(m)[13];
  if (r->listId == 13) {
    // No module takes a unit answer for the head's channel: the pick only
    // returns home.
    ui_HomeReturnSchedule();
  } else {
    // The picker was opened for a key feature record (feature 102): the
    // pick answers that record as the engine answers its other features,
    // with the record's values and the picked item's flag byte last.
    uint32_t id = 0, value = 0;
    std::memcpy(&id, r->record, sizeof id);
    std::memcpy(&value, r->record + 4, sizeof value);
    mmi_ChoiceFeatureCall(r->bindValue, value, r->mode, id, kFeatureUnitPicker, flag);
  }
  return 1;
}

uint32_t FilterHomeLists(QwWindow*, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE || a == 0) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const bool back = (m->id == 0x1C0B && m->size >= 20 && sys_GetBe32(p + 12) == 7 && sys_GetBe32(p + 16) == 1) ||
                    (m->id == 0x1C7F && m->size >= 13 && p[12] != 0);
  if (!back) return 0;
  ui_HomeReturnSchedule();
  mmi_CallDisplayRefresh();
  return 1;
}

uint32_t Handler3(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_RIGHT:
    case UI_LIST_EV_DOWN:
    case UI_LIST_EV_UP: {
      const uint32_t code = ui_ListCommonHandler(screen, event, out);
      if (event != UI_LIST_EV_RIGHT) mmi_HomeRefresh(0);
      return code;
    }
    case UI_LIST_EV_DIGIT:
      return R(screen)->bindValue == 135 ? 0 : kCodeHandled;
    default:
      return ui_ListCommonHandler(screen, event, out);
  }
}

uint32_t Handler2(QwWindow* screen, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_LIST_EV_LEFT:
    case UI_LIST_EV_RIGHT:
    case UI_LIST_EV_RETURN_HOME:
      // While the current head's keys are locked the channel list takes
      // these keys and does nothing.
      if (mmi_HeadStatusByte(mmi_CurrentHeadIndex()) != 0) return kCodeHandled;
      return ui_ListCommonHandler(screen, event, out);
    default:
      return ui_ListCommonHandler(screen, event, out);
  }
}

// The radio has a group list: the codeplug holds talkgroups (table 0x1CA).
bool RadioHasGroups() { return db_IsInstanceOpen(kGroupInstance) && db_GetRecordCount(nullptr, kGroupCount) != 0; }

// The entry of the last 0x1D10 record offered (its choice list names it).
uint32_t gRecordEntry;
constexpr uint32_t kRecordEntry = 12;
constexpr uint32_t kRecordFlags = 19;  // the low byte of the flags at 16
constexpr uint32_t kRecordName = 20;
constexpr uint32_t kRecordNameLength = 35;
constexpr uint32_t kRecordNameChars = 15;

// The list closes after a choice (0).
uint32_t RecordChosen(QwWindow*, uint32_t value) {
  const uint32_t command = ui_RecordChoiceCommand(value);
  if (command == 0) {
    mmi_IndicateReject();
    return 0;
  }
  // The device commands are the connection manager's requests (0x1D23).
  mmi_PostModeDialogRequest(command, static_cast<uint8_t>(gRecordEntry), nullptr);
  mmi_IndicateAccept();
  return 0;
}

}  // namespace

// ---- The shared handler of the home lists ----

uint32_t ui_ListCommonHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  ListScreenRecord* r = R(screen);
  switch (event) {
    case UI_LIST_EV_LEFT: {
      if (mmi_CallActive()) {
        ui_ShowPopupText(178);
        return kCodeReject;
      }
      if (r->selectOnce != 0) (void)ui_ListMove(UI_LIST_ROWS_MAX, r->position < 0 ? 2 : 1,
                                                static_cast<uint32_t>(r->position < 0 ? -r->position : r->position),
                                                r->bindValue, 0, &r->slot);
      *out = kOutClose;
      const ListRow* row = ui_ListCursorRow(r);
      return row != nullptr && row->flags == '\t' ? kCodeHandled : kCodeAccept;
    }
    case UI_LIST_EV_RIGHT:
      if (mmi_CallActive()) {
        ui_ShowPopupText(178);
        return kCodeReject;
      }
      ui_ListActionEnd(r);
      *out = kOutHome;
      return kCodeHandled;
    case UI_LIST_EV_HOME:
      if (r->keepOpen == 0 && r->reopenAfter == 0) ui_ListActionEnd(r);
      *out = kOutHome;
      return kCodeHandled;
    case UI_LIST_EV_RETURN_HOME:
      return 0;
    case UI_LIST_EV_REFRESH:
      if (r->position == 0 || mmi_CallActive()) return 4;
      ui_ListActionEnd(r);
      return kCodeHandled;
    case UI_LIST_EV_UP:
    case UI_LIST_EV_DOWN:
      mmi_HomeRefresh(0);
      return 0;
    case UI_LIST_EV_BOUND:
      if (mmi_CallDisplayMode7()) {
        mmi_CallDisplayRefresh();
        return 4;
      }
      return 0;
    default:
      return 0;
  }
}

// ---- Item 294's filter and the 0x1D10 choices ----

uint32_t ui_RecordChoices(uint8_t flags, uint32_t* choices) {
  uint32_t n = 0;
  choices[n++] = (flags & 0x02) != 0 ? 86 : 87;
  choices[n++] = (flags & 0x08) != 0 ? 89 : 88;
  if ((flags & 0x10) != 0) choices[n++] = 90;
  if ((flags & 0x20) != 0) choices[n++] = 91;
  choices[n++] = 92;
  choices[n++] = 93;
  if ((flags & 0x40) != 0) choices[n++] = 94;
  return n;
}

uint32_t ui_RecordChoiceCommand(uint32_t choice) {
  switch (choice) {
    case 86:
      return 9;
    case 87:
      return 10;
    case 88:
      return 12;
    case 89:
      return 11;
    case 90:
      return 13;
    case 91:
      return 14;
    case 92:
      return 15;
    case 93:
      return 16;
    case 94:
      return 19;
    default:
      return 0;
  }
}

uint32_t ui_List294Filter(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE || a == 0) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  ListScreenRecord* r = R(screen);
  if (m->id == UI_MSG_LIST_NOTICE) {
    if (m->size >= LIST_CHANGED_NEEDS && p[LIST_CHANGED_AT_SLOT] == r->slot.slot) {
      r->hasEntries = 0;
      mmi_BacklightRestart(1);
    }
    return 0;
  }
  if (m->id != UI_MSG_LIST_RECORD) return 0;
  // The record is the whole 36-byte message: the device's entry at 12, its
  // flags (u32) at 16, its name at 20 and the name's length at 35.
  if (m->size < UI_LIST_RECORD_BYTES) {
    log_Error(UI_LOG_LIST_SHORT, HAL_HERE(), m->id, m->size);
    return 1;
  }
  std::memcpy(r->record, p, UI_LIST_RECORD_BYTES);
  gRecordEntry = r->record[kRecordEntry];
  static const uint32_t kTexts[] = {493, 494, 959, 958, 960, 961, 495, 962, 963};  // choices 86..94
  uint32_t choices[8];
  const uint32_t n = ui_RecordChoices(r->record[kRecordFlags], choices);
  ChoiceListTemplate t{};
  ui_ChoiceTemplateInit(&t, 409, UI_TEXT_RECORD_CHOICES, RecordChosen);
  for (uint32_t i = 0; i < n; i++) ui_ChoiceTemplateAddOptionId(&t, choices[i], kTexts[choices[i] - 86]);
  QwWindow* list = ui_ChoiceTemplateOpen(&t, 0);
  if (list != nullptr) {
    const uint32_t length = std::min<uint32_t>(r->record[kRecordNameLength], kRecordNameChars);
    std::snprintf(ui_ScreenRecord(list)->title, UI_TITLE_SIZE, "%.*s", static_cast<int>(length),
                  reinterpret_cast<const char*>(r->record + kRecordName));
  }
  return 1;
}

// ---- Open functions ----

QwWindow* ui_OpenList294(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* s = Open(parent, item, param, owner, {1, 20, kNone, kTitleText, 170, 42, Handler294}, ui_List294Filter);
  if (s != nullptr) R(s)->wrap = 0;
  return s;
}

QwWindow* ui_OpenList180(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (mmi_CallActive()) {
    ui_ShowPopupText(383);
    mmi_IndicateReject();
    return nullptr;
  }
  return Open(parent, item, param, owner, {kNone, 13, 181, kTitleItem, 0, 31, Handler180});
}

QwWindow* ui_OpenListByKind(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  uint32_t rowValue = 0;
  switch (item) {
    case 163:
      rowValue = 164;
      break;
    case 165:
      rowValue = 166;
      break;
    case 167:
      rowValue = 168;
      break;
    case 169:
      rowValue = 170;
      break;
    case 171:
      rowValue = 172;
      break;
    case 177:
      rowValue = 178;
      break;
    default:
      break;
  }
  return Open(parent, item, param, owner, {kNone, 23, rowValue, kTitleItem, 0, 31, HandlerByKind});
}

QwWindow* ui_OpenList173(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return Open(parent, item, param, owner, {kNone, 23, 174, kTitleText, 117, 31, Handler173});
}

QwWindow* ui_OpenList158(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return Open(parent, item, param, owner, {kNone, 23, 159, kTitleText, 151, 31, Handler158});
}

QwWindow* ui_OpenList359(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return Open(parent, item, param, owner, {kNone, 24, kNone, kTitleText, 151, 31, Handler359}, Filter359);
}

QwWindow* ui_OpenList4(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  const uint32_t list = RadioHasGroups() ? 6 : UI_LIST_NONE;
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  ui_ScreenSetLabel2(s, 24);
  R(s)->emptyTextId = 953;
  ui_ListScreenSetup(s, kTitleItem, 0, list, Handler4);
  return s;
}

QwWindow* ui_OpenList179(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return Open(parent, item, param, owner, {kNone, kNone, kNone, kTitleItem, 0, 30, Handler179});
}

QwWindow* ui_OpenList410(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return Open(parent, item, param, owner, {kNone, 13, kNone, kTitleItem, 0, 59, Handler410});
}

QwWindow* ui_OpenListWithTitle156(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  ui_ScreenSetTitleItem(s, 156);
  ui_ListScreenSetup(s, 0, 0, 33, Handler156);
  return s;
}

QwWindow* ui_OpenList3(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  R(s)->keepOpen = 1;
  ui_ScreenSetHandler(s, FilterHomeLists);
  ui_ListScreenSetup(s, kTitleText, 77, 0, Handler3);
  return s;
}

QwWindow* ui_OpenList2(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  ListScreenRecord* r = R(s);
  ui_ScreenSetRowValue(s, 135);
  r->jumpTarget = 135;
  if (r->wrap == 0) r->refreshMs = ui_Item2Setting();
  ui_ScreenSetHandler(s, FilterHomeLists);
  ui_ListScreenSetup(s, kTitleText, 15, 1, Handler2);
  return s;
}

QwWindow* ui_OpenList162(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  const uint32_t value = ui_ScreenParamValue(param);
  return Open(parent, item, param, owner, {kNone, kNone, kNone, kTitleText, 48, 16, Handler162}, Filter162,
              value != 0 ? value : 2);
}

QwWindow* ui_OpenList162Alt(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return Open(parent, item, param, owner, {kNone, kNone, kNone, kTitleText, 48, 16, Handler162}, Filter162, 5);
}

QwWindow* ui_OpenUnitPickerFor(uint32_t titleId, uint32_t valueA, uint32_t valueB, uint32_t bindValue,
                               uint32_t channel, uint32_t marker) {
  QwWindow* s = ui_ListScreenCreate(nullptr, 8, 0, sys_LocalNodeId());
  if (s == nullptr) return nullptr;
  ListScreenRecord* r = R(s);
  r->bindValue = bindValue;
  r->mode = marker;
  r->bindArgument = static_cast<uint16_t>(channel);
  std::memcpy(r->record, &valueA, sizeof valueA);
  std::memcpy(r->record + 4, &valueB, sizeof valueB);
  ui_ScreenSetLabel2(s, 24);
  ui_ScreenSetHandler(s, FilterUnit);
  ui_ListScreenSetup(s, kTitleText, titleId, 12, HandlerUnit);
  return s;
}

void ui_OpenUnitPicker(uint32_t number, uint32_t id, uint32_t value, uint32_t flags) {
  (void)ui_OpenUnitPickerFor(64, id, value, number, mmi_CurrentChannel(), flags);
}

QwWindow* ui_OpenUnitPicker9(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  // Item 9 has no record to answer: it takes no item flag notice.
  return Open(parent, item, param, owner, {kNone, 24, kNone, kTitleText, 65, 12, HandlerUnit});
}

QwWindow* ui_OpenList7(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  R(s)->bindArgument = UI_LIST_ARG_CHANNEL;  // the head's channel
  ui_ScreenSetHandler(s, FilterUnit);
  ui_ListScreenSetup(s, kTitleText, 69, 13, HandlerUnit);
  return s;
}

QwWindow* ui_OpenList175(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  ui_ScreenSetTitleItem(s, 175);
  ui_ListScreenSetup(s, 0, 0, 32, Handler175);
  return s;
}

QwWindow* ui_OpenList398(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return Open(parent, item, param, owner, {kNone, kNone, kNone, kTitleItem, 0, 58, Handler398}, Filter398);
}

QwWindow* ui_OpenList415(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  ListScreenRecord* r = R(s);
  r->wrap = 0;
  r->titleShown = 0;
  ui_ScreenSetLabel1(s, 1);
  ui_ScreenSetLabel2(s, 20);
  ui_TextGet(988, r->screen.title, UI_TITLE_SIZE);
  ui_ListScreenSetup(s, 0, 0, 60, Handler415);
  return s;
}

// Without a group list the list is not offered; the radio keeps no
// group-call option, so the standard popup 946 says so.
QwWindow* ui_OpenList210(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (!RadioHasGroups()) {
    ui_ShowPopupText(946);
    return nullptr;
  }
  QwWindow* s = ui_ListScreenCreate(parent, item, param, owner);
  if (s == nullptr) return nullptr;
  ui_ScreenSetLabel1(s, 2);
  ui_ScreenSetRowValue(s, 209);
  ui_ListScreenSetup(s, kTitleItem, 0, 39, Handler210);
  return s;
}

uint32_t ui_ListIdForItem(uint32_t item) {
  switch (item) {
    case 61:
      return 18;
    case 62:
      return 19;
    case 63:
      return 25;
    case 64:
      return 26;
    case 65:
      return 20;
    case 66:
      return 21;
    case 67:
      return 24;
    case 68:
      return 22;
    case 69:
      return 23;
    case 70:
      return 27;
    case 76:
      return 17;
    case 77:
      return UI_LIST_NONE;
    case 266:
      return 48;
    case 278:
      return 40;
    case 289:
      return 56;
    case 382:
      return 54;
    case 383:
      return 53;
    case 28:
      return 28;
    default:
      return ui_ItemListId(item);
  }
}

void ui_ListScreenOpenItem(QwWindow* screen, uint32_t item) {
  ListScreenRecord* r = R(screen);
  if (r == nullptr) return;
  if (item == 63 || item == 66) r->jumpTarget = 0;
  if (item == 65) r->jumpTarget = 85;
  if (item == 77) {
    uint8_t* p = mmi_RequestBuild(PAIRING_REQUEST_BYTES);
    msg_PairingRequestPut(p, {PAIRING_REQUEST_CURRENT, 0, 0});
    mmi_RequestSend(MSG_ID_PAIRING_REQUEST, p);
  }
  ui_ListScreenSetup(screen, kTitleItem, 0, ui_ListIdForItem(item), nullptr);
}
