#include "ui/lists/list_screens.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/ui_requests.h"
#include "platform/hal/hal.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/clock_time.h"
#include "mmi/heads/location_requests.h"
#include "mmi/low/backlight.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/entry/entry_screens.h"
#include "ui/framework/bars.h"
#include "ui/framework/screens.h"
#include "ui/lists/key_repeat.h"
#include "ui/lists/node_list.h"
#include "ui/position/clock_screen.h"
#include "ui/status_bar/status_bar.h"
#include "ui/window_system/qw_draw.h"
#include "messages/pers.h"

namespace {

uint8_t* Build(uint32_t size) { return mmi_RequestBuild(size); }

}  // namespace

// ---- Message layouts ----

void ui_ListBindEncode(uint8_t* out, uint32_t listId, uint8_t channel, uint32_t value, uint16_t argument) {
  sys_PutBe32(out + 12, listId);
  out[16] = channel;
  sys_PutBe32(out + 20, value);
  sys_PutBe16(out + 24, argument);
}

void ui_ListRowsEncode(uint8_t* out, const ListSlotRequest& slot, int16_t move, uint32_t argument, uint16_t visible,
                       uint8_t reset) {
  out[12] = slot.slot;
  sys_PutBe32(out + 16, reset != 0 ? 1 : 0);  // a reset starts from the first item
  sys_PutBe16(out + 20, static_cast<uint16_t>(move));
  sys_PutBe32(out + 24, argument);
  sys_PutBe16(out + 28, visible);
  out[30] = 1;
  out[31] = reset;
  const uint8_t n = slot.searchLength <= UI_LIST_SEARCH_CHARS ? slot.searchLength : UI_LIST_SEARCH_CHARS;
  out[32] = n;
  std::memcpy(out + 33, slot.search, n);
  out[48] = slot.flags;
}

void ui_ListReleaseEncode(uint8_t* out, const ListSlotRequest& slot) {
  out[LIST_CLOSE_AT_SLOT] = slot.slot;
  out[LIST_CLOSE_AT_SERVICE] = slot.service[0];
  out[LIST_CLOSE_AT_SERVICE + 1] = slot.service[1];
}

bool ui_ListBindDecode(const TaskMessage* m, ListBindAnswer* out) {
  if (m->size < 28) {
    log_Error(UI_LOG_LIST_SHORT, HAL_HERE(), m->id, m->size);
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  out->ok = p[12] != 0;
  out->slot = p[13];
  out->service[0] = p[14];
  out->service[1] = p[15];
  out->listId = sys_GetBe32(p + 16);
  out->position = sys_GetBe32(p + 20);
  out->count = sys_GetBe32(p + 24);
  return true;
}

void ui_ListRowDecode(const uint8_t* item, ListRow* row) {
  *row = ListRow{};
  row->flags = item[0];
  row->pageFlags = item[1];
  row->length = item[2] <= UI_LIST_ROW_TEXT ? item[2] : UI_LIST_ROW_TEXT;
  std::memcpy(row->text, item + 3, UI_LIST_ROW_TEXT);
  row->text[UI_LIST_ROW_TEXT] = '\0';
  row->kind = sys_GetBe32(item + 40);
  row->id = sys_GetBe32(item + 44);
}

bool ui_ListRowsDecode(const TaskMessage* m, ListRowsAnswer* out) {
  if (m->size < UI_LIST_ROWS_AT) {
    log_Error(UI_LOG_LIST_SHORT, HAL_HERE(), m->id, m->size);
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  *out = ListRowsAnswer{};
  out->slot = p[12];
  out->reset = p[13];
  out->moved = static_cast<int16_t>(sys_GetBe16(p + 22));
  const uint32_t said = sys_GetBe16(p + 30);
  const uint32_t held = (m->size - UI_LIST_ROWS_AT) / UI_LIST_ROW_BYTES;
  uint32_t count = said < UI_LIST_ROWS_MAX ? said : UI_LIST_ROWS_MAX;
  if (count > held) count = held;
  if (count != said) log_Error(UI_LOG_LIST_ROWS_EXCESS, HAL_HERE(), said, count);
  out->count = static_cast<uint16_t>(count);
  for (uint32_t i = 0; i < count; i++) ui_ListRowDecode(p + UI_LIST_ROWS_AT + i * UI_LIST_ROW_BYTES, &out->rows[i]);
  return true;
}

// ---- Slot requests ----

void ui_ListSlotReset(ListSlotRequest* slot) {
  *slot = ListSlotRequest{};
  slot->slot = UI_LIST_SLOT_NONE;
  slot->listId = UI_LIST_NONE;
}

void ui_ListBind(ListSlotRequest* slot, uint32_t listId, uint32_t value, uint16_t argument) {
  ui_ListSlotReset(slot);
  slot->listId = listId;
  slot->value = value;
  slot->searchable = 1;
  if (argument == UI_LIST_ARG_CHANNEL) argument = mmi_CurrentChannel();
  uint8_t* p = Build(UI_LIST_BIND_SIZE);
  ui_ListBindEncode(p, listId, slot->channel, value, argument);
  mmi_RequestSend(UI_MSG_LIST_BIND, p);
  slot->state = UI_LIST_BIND_SENT;
}

bool ui_ListBindAnswerApply(ListSlotRequest* slot, const ListBindAnswer& answer) {
  if (slot->state != UI_LIST_BIND_SENT || answer.listId != slot->listId) return false;
  if (!answer.ok || answer.slot == UI_LIST_SLOT_NONE) {
    slot->state = UI_LIST_IDLE;
    return true;
  }
  slot->slot = answer.slot;
  slot->service[0] = answer.service[0];
  slot->service[1] = answer.service[1];
  slot->state = UI_LIST_BOUND;
  return true;
}

bool ui_ListMove(uint16_t visible, uint32_t direction, uint32_t count, uint32_t argument, uint8_t reset,
                 ListSlotRequest* slot) {
  if (slot->state == UI_LIST_ROWS_ASKED || slot->state == UI_LIST_BIND_SENT) {
    slot->refreshPending = 1;
    return false;
  }
  if (slot->state != UI_LIST_BOUND) return false;
  const int32_t steps = count > 0x7FFF ? 0x7FFF : static_cast<int32_t>(count);
  const int16_t move = static_cast<int16_t>(direction == 1 ? -steps : direction == 2 ? steps : 0);
  slot->state = UI_LIST_ROWS_ASKED;
  uint8_t* p = Build(UI_LIST_ROWS_SIZE);
  ui_ListRowsEncode(p, *slot, move, argument, visible, reset);
  mmi_RequestSend(UI_MSG_LIST_ROWS, p);
  return true;
}

bool ui_ListRowsArrived(ListSlotRequest* slot) {
  if (slot->state == UI_LIST_ROWS_ASKED) slot->state = UI_LIST_BOUND;
  const bool pending = slot->refreshPending != 0;
  slot->refreshPending = 0;
  return pending;
}

void ui_ListRelease(ListSlotRequest* slot) {
  if (slot->slot != UI_LIST_SLOT_NONE) {
    uint8_t* p = Build(UI_LIST_RELEASE_SIZE);
    ui_ListReleaseEncode(p, *slot);
    mmi_RequestSend(UI_MSG_LIST_RELEASE, p);
  }
  ui_ListSlotReset(slot);
}

bool ui_ListSearchKey(ListSlotRequest* slot, uint32_t key) {
  if (key == 13) {
    if (slot->searchLength == 0) return false;
    slot->search[--slot->searchLength] = '\0';
    return true;
  }
  if (key < 1 || key > 12 || slot->searchLength >= UI_LIST_SEARCH_CHARS) return false;
  slot->search[slot->searchLength++] = ui_EntryKeyChar(key);
  slot->search[slot->searchLength] = '\0';
  return true;
}

// ---- List screens ----

namespace {

constexpr uint32_t kKeyLeft = 13;
constexpr uint32_t kKeyRight = 14;
constexpr uint32_t kKeyUp = 15;
constexpr uint32_t kKeyDown = 16;
constexpr uint32_t kKeyHome = 23;
constexpr uint32_t kListFont = 6;
constexpr uint32_t kListFontCursor = 7;
constexpr uint32_t kTextEmpty = 953;
constexpr uint32_t kIndicationAlert = 195;

ListScreenRecord* Rec(const QwWindow* screen) {
  ScreenRecord* d = ui_ScreenRecord(screen);
  if (d == nullptr || d->kind != UI_LIST_KIND) return nullptr;
  return reinterpret_cast<ListScreenRecord*>(d);
}

ListScreenRecord* RecOrFatal(const QwWindow* screen) {
  ScreenRecord* d = ui_ScreenRecord(screen);
  if (d == nullptr || d->kind != UI_LIST_KIND) SYS_FATAL(d != nullptr ? d->item : 0, d != nullptr ? d->kind : 0);
  return reinterpret_cast<ListScreenRecord*>(d);
}

uint32_t KeyCode(uint32_t value) { return ui_ScreenParamValue(value); }

uint16_t VisibleFrom(const ListScreenRecord* r) {
  const uint32_t left = UI_LIST_CACHE_ROWS - r->cursor;
  return static_cast<uint16_t>(left < UI_LIST_ROWS_MAX ? left : UI_LIST_ROWS_MAX);
}

void Redraw(QwWindow* screen) {
  ui_WindowInvalidate(screen);
  if (const ListScreenRecord* r = Rec(screen); r != nullptr && r->textView != nullptr) ui_WindowInvalidate(r->textView);
}

void RefreshTimerStop(ListScreenRecord* r) {
  if (r->refreshTimer != nullptr) (void)sys_TimerStop(r->refreshTimer);
}

void RefreshTimerStart(ListScreenRecord* r) {
  if (r->refreshMs == 0) return;
  if (r->refreshTimer == nullptr) r->refreshTimer = sys_TimerCreateEvent(UI_EVENT_LIST_REFRESH, TASK_UIMMI_ENGINE);
  sys_TimerStart(r->refreshTimer, r->refreshMs);
}

// The standard popup a list without entries closes with.
uint32_t EmptyText(const ListScreenRecord* r) {
  switch (r->listId) {
    case 65:
      return 430;
    case 66:
      return 431;
    case 182:
      return 77;
    case 64:
      return 180;
    default:
      return r->emptyTextId;
  }
}

void Close(QwWindow* screen) { ui_ListCloseTop(screen); }

void ShiftDown(ListScreenRecord* r) {
  std::memmove(&r->rows[1], &r->rows[0], (UI_LIST_CACHE_ROWS - 1) * sizeof(ListRow));
  r->rows[0] = ListRow{};
  if (r->rowCount < UI_LIST_CACHE_ROWS) r->rowCount++;
}

void ShiftUp(ListScreenRecord* r) {
  std::memmove(&r->rows[0], &r->rows[1], (UI_LIST_CACHE_ROWS - 1) * sizeof(ListRow));
  r->rows[UI_LIST_CACHE_ROWS - 1] = ListRow{};
  if (r->rowCount > 0) r->rowCount--;
}

void Search(QwWindow* screen, ListScreenRecord* r) {
  r->cursor = r->firstRow;
  (void)ui_ListMove(VisibleFrom(r), 0, 0, r->bindValue, 0, &r->slot);
  Redraw(screen);
}

// Keys 1..12 on a searchable list: true when the key was the search's.
bool SearchKey(QwWindow* screen, ListScreenRecord* r, uint32_t key) {
  if (key == kKeyLeft && r->slot.searchLength == 0) return false;
  if (key != kKeyLeft && r->slot.searchLength >= UI_LIST_SEARCH_CHARS) return false;
  if (!ui_ListSearchKey(&r->slot, key)) return false;
  Search(screen, r);
  return true;
}

bool IsHomeItemSlotRelease(uint32_t item) {
  return item == 182 || item == 186 || item == 188 || item == 196 || item == 210;
}

void HomeWithRelease(ListScreenRecord* r) {
  if (IsHomeItemSlotRelease(r->screen.item)) {
    ui_ListRelease(&r->slot);
    ui_ChannelRequestFlag(0);
  }
  ui_HomeReturnSchedule();
}

int RightKeyByList(QwWindow* screen, ListScreenRecord* r) {
  const ListRow* row = ui_ListCursorRow(r);
  const uint32_t id = row != nullptr ? row->id : 0;
  bool tone = true;
  switch (r->listId) {
    case 17:
      ui_ListSelect(r, 0, r->bindValue & 0xFFFF);
      break;
    case 18:
    case 27:
      ui_ListSelect(r, 0, 0);
      break;
    case 19:
    case 28:
      ui_ListSelectRetry(screen);
      break;
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
      ui_ListSelect(r, 0, 0);  // selected again, without a tone
      tone = false;
      break;
    case 26:
      ui_ListEnd(screen);
      break;
    case 34:
      ui_NodeListActionChannel(r);
      break;
    case 35:
    case 36:
      ui_NodeListActionEnd(r);
      ui_ListRelease(&r->slot);
      break;
    case 37:
      ui_NodeListActionEnd(r);
      mmi_IndicateAccept();
      Close(screen);
      return 1;
    case 38:
      ui_ListAction(r, 0, 1, 0);
      mmi_IndicateAccept();
      Close(screen);
      return 1;
    case 40:
      mmi_LocationMenu(row != nullptr ? row->flags : 0, screen);
      break;
    case 44:
      ui_NodeListActionHome(r);
      break;
    case 48:
      break;
    case 53:
      mmi_LocationRequest10(id);
      tone = false;
      break;
    case 54:
      // The unit's id is the row's item value (its second value is the
      // unit's table entry).
      mmi_LocationRequest12(row != nullptr ? row->kind : 0);
      tone = false;
      break;
    case 56:
      ui_ListActionEnd(r);
      break;
    case 25:
      mmi_IndicateReject();
      return 1;
    default:
      mmi_IndicateReject();
      Close(screen);
      return 1;
  }
  if (tone) mmi_IndicateAccept();
  return 1;
}

int OnKey(QwWindow* screen, ListScreenRecord* r, uint32_t value) {
  const uint32_t key = KeyCode(value);
  ui_InactivityTimerStop();
  if (r->textView != nullptr) ui_ListViewEditKey(r->textView);
  if (key >= 1 && key <= 12) {
    if (r->searchable != 0 && !(r->listId == 11 || r->listId == 12)) {
      if (!SearchKey(screen, r, key)) mmi_IndicateReject();
      return 1;
    }
    ui_ListSelectJump(screen, r, key, false);
    return 1;
  }
  const ListRow* row = ui_ListCursorRow(r);
  switch (key) {
    case kKeyLeft: {
      if (row != nullptr && (row->softKeyFlags & 1) != 0) return 1;
      RefreshTimerStop(r);
      if (r->slot.searchLength > 0 && SearchKey(screen, r, key)) return 1;
      uint32_t code = 0;
      if (ui_ListHandlerCall(screen, UI_LIST_EV_LEFT, &code)) return 1;
      if (code != 0) return 1;
      mmi_IndicateAccept();
      if (r->listId == 56 && !mmi_ClockSetFlag()) {
        ui_HomeReturnSchedule();
        return 1;
      }
      Close(screen);
      return 1;
    }
    case kKeyRight: {
      if (row != nullptr && (row->softKeyFlags & 2) != 0) return 1;
      RefreshTimerStop(r);
      uint32_t code = 0;
      if (ui_ListHandlerCall(screen, UI_LIST_EV_RIGHT, &code)) return 1;
      if (code != 0) return 1;
      return RightKeyByList(screen, r);
    }
    case kKeyUp:
    case kKeyDown: {
      if (r->hasEntries == 0) return 1;
      const bool up = key == kKeyUp;
      if (ui_ListHandlerCall(screen, up ? UI_LIST_EV_UP : UI_LIST_EV_DOWN, nullptr)) return 1;
      r->moving = up ? 1 : 2;
      (void)ui_ListMove(VisibleFrom(r), up ? 1 : 2, 1, r->bindValue, 0, &r->slot);
      return 1;
    }
    case kKeyHome: {
      uint32_t code = 0;
      if (ui_ListHandlerCall(screen, UI_LIST_EV_HOME, &code)) return 1;
      if (code != 0) return 1;
      if (r->listId == 34) {
        if (mmi_CallActive()) {
          ui_ShowPopupText(383);
          ui_ChannelRequestFlag(0);
        } else {
          ui_ChannelRequest(16);
          Close(screen);
        }
        return 1;
      }
      HomeWithRelease(r);
      return 1;
    }
    default:
      return 0;
  }
}

void OnFocus(QwWindow* screen, ListScreenRecord* r) {
  if (r->focusNotice != 0) mmi_PostEngineEvent(r->screen.item, 1);
  if (r->titleShown != 0) {
    ui_TopBarTime(0, 0);
  } else {
    ui_TopBarStatus(0, 0);
  }
  ui_OverlayHide();
  if (!mmi_KeyHeld(kKeyUp) && !mmi_KeyHeld(kKeyDown) && r->slot.state == UI_LIST_BOUND) ui_ListRefresh(screen);
  if (ui_ListHandlerCall(screen, UI_LIST_EV_FOCUS, nullptr)) return;
  Redraw(screen);
}

void OnClosing(QwWindow* screen, ListScreenRecord* r) {
  if (r->refreshTimer != nullptr) sys_TimerDelete(&r->refreshTimer);
  ui_ListRelease(&r->slot);
  if (r->handler != nullptr) {
    uint8_t out = 0;
    (void)r->handler(screen, UI_LIST_EV_CLOSING, &out);
  }
  ui_ScreenWindowFree(screen);
}

void BindAnswer(QwWindow* screen, ListScreenRecord* r, const TaskMessage* m) {
  ListBindAnswer a{};
  if (!ui_ListBindDecode(m, &a)) return;
  if (!ui_ListBindAnswerApply(&r->slot, a)) return;
  if (r->slot.state != UI_LIST_BOUND) {
    Close(screen);
    ui_ShowPopupText(UI_TEXT_LIST_BIND_FAILED);
    mmi_IndicateReject();
    return;
  }
  r->position = static_cast<int16_t>(a.position);
  r->cursor = 0;
  (void)ui_ListMove(VisibleFrom(r), 0, 0, r->bindValue, 1, &r->slot);
  if (r->stepsPending != 0) {
    r->moving = r->stepsUp != 0 ? 1 : 2;
    (void)ui_ListMove(VisibleFrom(r), r->moving, r->stepsPending, r->bindValue, 0, &r->slot);
    r->stepsPending = 0;
  }
  uint32_t code = 0;
  if (ui_ListHandlerCall(screen, UI_LIST_EV_BOUND, &code)) return;
  if (code == 4) Close(screen);
}

int OnHeldKey(QwWindow* screen, ListScreenRecord* r) {
  const uint32_t key = mmi_LastKeyCode();
  if (key == kKeyUp || key == kKeyDown) {
    if (r->hasEntries == 0) return 1;
    r->moving = key == kKeyUp ? 1 : 2;
    (void)ui_ListMove(VisibleFrom(r), r->moving, 1, r->bindValue, 0, &r->slot);
    return 1;
  }
  if (key == kKeyLeft) {
    mmi_IndicateAccept();
    Close(screen);
    return 1;
  }
  return 0;
}

// A digit jump waiting for rows: 0 replays it, 1 cancels it.
void JumpSettle(QwWindow* screen, ListScreenRecord* r, bool replay) {
  if (r->jumpPending == 0) return;
  r->jumpPending = 0;
  if (replay) {
    ui_ListSelectJump(screen, r, static_cast<uint32_t>(r->jumpKey), true);
  } else {
    mmi_IndicateReject();
  }
}

uint32_t W(const TaskMessage* m, uint32_t at) {
  return m->size >= at + 4 ? sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + at) : 0;
}

// 0x1CEC, a pairing's status (messages/uimmi_engine.h): a selection is
// answered with 0x1CED relaying its two values.
int OnEntryStatus(QwWindow* screen, ListScreenRecord* r, const TaskMessage* m) {
  if (m->size < PAIRING_STATUS_BYTES) {
    log_Error(UI_LOG_LIST_SHORT, HAL_HERE(), m->id, m->size);
    return 1;
  }
  const PairingStatus s = msg_PairingStatusGet(m);
  const uint32_t status = s.status;
  const uint32_t entry = s.entry;
  if (status == 2) {
    uint8_t* out = Build(PAIRING_REQUEST_BYTES);
    msg_PairingRequestPut(out, {PAIRING_REQUEST_RELAY, s.entry, s.chosen});
    mmi_RequestSend(MSG_ID_PAIRING_REQUEST, out);
    ui_ListRelease(&r->slot);
    ui_HomeReturnSchedule();
  } else if (status == 3) {
    QwWindow* parent = screen->parent;
    const uint32_t owner = r->screen.owner;
    Close(screen);
    (void)ui_ScreenOpenFor(parent, 76, entry, owner);
  } else if (status == 1) {
    ui_ListRelease(&r->slot);
    r->hasEntries = 0;
    ui_ListBind(&r->slot, 17, entry, 0);
  }
  return 1;
}

int OnMessage(QwWindow* screen, ListScreenRecord* r, const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  switch (m->id) {
    case UI_MSG_LIST_BIND_ANSWER:
      BindAnswer(screen, r, m);
      return 1;
    case UI_MSG_LIST_ROWS_ANSWER:
      ui_ListRowsApply(screen, r, m);
      return 1;
    case UI_MSG_LIST_NOTICE:
      if (m->size >= LIST_CHANGED_NEEDS && p[LIST_CHANGED_AT_SLOT] == r->slot.slot && r->slot.slot != UI_LIST_SLOT_NONE) ui_ListRefresh(screen);
      return 1;
    case 0x1C0B:
      if (W(m, 12) == 6) ui_HomeReturnSchedule();
      return 0;
    case MSG_ID_PREVIEW_RESULT:
      if (ui_ListChannelNotice(&r->screen, m)) {
        uint32_t code = 0;
        (void)ui_ListHandlerCall(screen, UI_LIST_EV_CHANNEL, &code);
      }
      return 0;
    case MSG_ID_ALERT_TAKEN:
      if (r->focusNotice != 0) {
        uint32_t code = 0;
        if (ui_ListHandlerCall(screen, UI_LIST_EV_RIGHT, &code)) return 0;
        if (code == 0) ui_ListSelect(r, 0, 2);
      }
      return 0;
    case 0x1C47:
      return 1;
    case 0x1C80: {
      const uint32_t status = W(m, 16);
      if (status == 3) JumpSettle(screen, r, true);
      if (status == 1 || status == 4) JumpSettle(screen, r, false);
      return 1;
    }
    case MSG_ID_CHANGE_RESULT: {
      // The kind and the status where the channel selection puts them
      // (messages/uimmi_engine.h); the u16 at +12 is the channel.
      if (W(m, CHANGE_RESULT_AT_KIND) != 1) return 0;
      const uint32_t status = W(m, CHANGE_RESULT_AT_STATUS);
      if (status == 0) JumpSettle(screen, r, true);
      if (status == 1 || status == 2) JumpSettle(screen, r, false);
      return 1;
    }
    case 0x1C5C:
      if (r->screen.item == 266 && W(m, 12) == 8 && W(m, 16) == 1) ui_HomeReturnSchedule();
      return 0;
    case MSG_ID_LIST_MEMBER_RESULT:
      ui_ListNotifyStore(m);
      return 1;
    case 0x1CAF:
      if (r->screen.item == 28) ui_HomeReturnSchedule();
      return 1;
    case 0x1CB0:
      if (W(m, 12) == 1) ui_HomeReturnSchedule();
      return 1;
    case MSG_ID_PAIRING_STATUS:
      return OnEntryStatus(screen, r, m);
    case 0x1CFE:
      if (W(m, 12) != 0) return 0;
      if (mmi_LocationPresent()) {
        mmi_IndicateAccept();
        (void)ui_ScreenOpen(screen, 279, 0);
      } else {
        mmi_LocationRequest7();
        mmi_IndicateReject();
        ui_ShowPopupText(756);
      }
      return 1;
    case 0x1D0E:
      if (W(m, 12) == 1) {
        ui_ShowPopupText(498);
        Close(screen);
      }
      return 1;
    case 0x1D11:
      if (r->listId == 50) return 0;
      ui_ShowPopupWithArgs(UI_ITEM_UNKNOWN_DIALOG, 1, 209, nullptr);
      Close(screen);
      return 1;
    case 0x1D47:
      if (mmi_ClockSetFlag()) {
        ui_ShowPopupText(822);
        Close(screen);
      } else {
        (void)ui_ScreenOpen(screen, 285, 0);
      }
      return 1;
    case MSG_ID_REFRESH:
      if (r->textView != nullptr) ui_ListViewEditRefresh(r->textView);
      return 0;
    case UI_EVENT_KEY_REPEAT:
      return OnHeldKey(screen, r);
    case UI_EVENT_INACTIVITY:
      (void)ui_ListHandlerCall(screen, UI_LIST_EV_RETURN_HOME, nullptr);
      ui_HomeReturnSchedule();
      return 1;
    case UI_EVENT_LIST_REFRESH: {
      uint32_t code = 0;
      if (ui_ListHandlerCall(screen, UI_LIST_EV_REFRESH, &code)) return 1;
      if (code == 3) {
        r->selectOnce = 1;
        r->reopenAfter = 1;
      } else {
        RefreshTimerStart(r);
      }
      return 1;
    }
    case UI_EVENT_ENGINE3:
      if (r->screen.item == 125 || r->screen.item == 284) return 0;
      ui_ChannelRequestFlag(0);
      ui_ListRelease(&r->slot);
      ui_HomeReturnSchedule();
      sys_SendCopy(TASK_UIMMI_ENGINE, m);
      return 1;
    case UI_EVENT_ENGINE2:
      if (W(m, UI_EVENT_ENGINE2_AT_ITEM) == r->screen.item) Close(screen);
      return 1;
    case UI_MSG_POPUP:
      ui_PopupReceive(reinterpret_cast<const PopupMessage*>(m), screen);
      return 1;
    case 0x8024:
      mmi_IndicateReject();
      Close(screen);
      return 1;
    case 0x8031:
      ui_HomeReturnSchedule();
      return 1;
    default:
      return 0;
  }
}

// The marks some lists give their rows: their number (lists 28, 62..70), a
// prefix by flag (list 278: bit 2 text 758, bit 4 text 690), a mark after
// rows flagged with bit 3 (lists 278, 382, 383).
void ListMarks(const ListScreenRecord* r, ListRow* row) {
  char text[UI_LIST_VIEW_CHARS * 2] = {};
  const uint32_t list = r->listId;
  if (list == 28 || (list >= 62 && list <= 70)) {
    std::snprintf(text, sizeof text, "%s\x12%u", row->text, row->id);
  } else if (list == 278) {
    char prefix[UI_LIST_VIEW_CHARS + 1] = {};
    if ((row->flags & 0x04) != 0) (void)ui_TextGet(758, prefix, sizeof prefix);
    if ((row->flags & 0x10) != 0) (void)ui_TextGet(690, prefix, sizeof prefix);
    std::snprintf(text, sizeof text, "%s%s", prefix, row->text);
  } else {
    std::snprintf(text, sizeof text, "%s", row->text);
  }
  if ((list == 278 || list == 382 || list == 383) && (row->flags & 0x08) != 0) {
    const size_t n = std::strlen(text);
    std::snprintf(text + n, sizeof text - n, "\x13*");
  }
  std::snprintf(row->text, sizeof row->text, "%s", text);
}

// The row list view's record: its screen description first (the window
// record every screen window has), then its own rows and the edit blink.
struct ListViewRecord {
  ScreenDesc desc;
  char rows[UI_LIST_VIEW_ROWS][UI_LIST_VIEW_CHARS + 1];
  uint32_t count;
  uint32_t first;
  uint32_t cursor;
  uint8_t editMode;
  uint8_t editShown;  // the blinking character is drawn
  uint32_t editPosition;
  SwTimer* blinkTimer;  // its expiry asks the engine for a refresh
};

ListViewRecord* ViewRec(const QwWindow* view);

int ListViewEvent(QwEvent* ev) {
  if (ev->type == QW_EVENT_DESTROYED) {
    if (ListViewRecord* v = ViewRec(ev->window); v != nullptr && v->blinkTimer != nullptr) {
      sys_TimerDelete(&v->blinkTimer);
    }
    ui_ScreenWindowFree(ev->window);
  }
  return 0;
}

// Runs in timer context: only the engine task touches the view, on the
// refresh event this posts.
void BlinkExpired() { mmi_RefreshTimerStart(); }

void BlinkPhaseStart(ListViewRecord* v, bool shown) {
  v->editShown = shown ? 1 : 0;
  if (v->blinkTimer == nullptr) v->blinkTimer = sys_TimerCreateFn(BlinkExpired);
  sys_TimerStopIfActive(v->blinkTimer);
  sys_TimerStart(v->blinkTimer, shown ? UI_LIST_EDIT_SHOWN_MS : UI_LIST_EDIT_HIDDEN_MS);
}

ListViewRecord* ViewRec(const QwWindow* view) {
  ScreenRecord* d = ui_ScreenRecord(view);
  if (d == nullptr || d->kind != 0 || view->parent == nullptr || Rec(view->parent) == nullptr) return nullptr;
  return reinterpret_cast<ListViewRecord*>(d);
}

}  // namespace

ListScreenRecord* ui_ListRecord(const QwWindow* screen) { return Rec(screen); }

QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (parent == nullptr) parent = ui_TopScreen();
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  desc.item = item;
  desc.kind = UI_LIST_KIND;
  desc.font0 = ui_FontGet(4);
  desc.font1 = ui_FontGet(5);
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof(ListScreenRecord));
  ListScreenRecord* r = Rec(w);
  ui_ListSlotReset(&r->slot);
  r->listId = UI_LIST_NONE;
  r->bindValue = desc.value;
  r->emptyTextId = kTextEmpty;
  r->jumpTarget = desc.rowValue;
  r->wrap = 1;
  r->titleShown = 1;
  r->bindArgument = static_cast<uint16_t>(desc.selection < 0 ? 0 : desc.selection);
  ui_ScreenSetDrawHandler(w, ui_ServiceListScreenDraw);
  w->eventHandler = ui_ListScreenEvent;
  w->focusable = 1;
  ui_InactivityTimerStop();
  r->textView = ui_ListViewCreate(w, false);
  return w;
}

void ui_ListScreenSetup(QwWindow* screen, uint32_t titleMode, uint32_t titleTextId, uint32_t listId,
                        UiListHandler handler) {
  ListScreenRecord* r = Rec(screen);
  if (r == nullptr) {
    const ScreenRecord* d = ui_ScreenRecord(screen);
    log_Error(UI_LOG_LIST_NOT_LIST, HAL_HERE(), d != nullptr ? d->item : 0, d != nullptr ? d->kind : 0);
    return;
  }
  if (titleMode == 1) ui_ScreenSetTitleItem(screen, r->screen.item);
  if (titleMode == 2) ui_ScreenSetTitleText(screen, titleTextId);
  r->handler = handler;
  r->listId = listId;
  if (listId != UI_LIST_NONE) {
    // Typing narrows the lists of names; the lists with a jump target (and
    // the home lists of zones and channels) take digits as a jump.
    r->searchable = (r->jumpTarget == 0 && listId > 1) ? 1 : 0;
    ui_ListBind(&r->slot, listId, r->bindValue, r->bindArgument);
    r->slot.searchable = r->searchable;
    r->slot.flags = 0;  // the prefix is keypad keys (the service's search mode 0)
  }
  ui_ScreenMapRaise(screen);
  if (r->textView != nullptr) Qw_WindowMap(r->textView);
  RefreshTimerStart(r);
}

bool ui_ListHandlerCall(QwWindow* screen, uint32_t event, uint32_t* codeOut) {
  ListScreenRecord* r = RecOrFatal(screen);
  if (codeOut != nullptr) *codeOut = 0;
  if (r->handler == nullptr) return false;
  uint8_t out = 0;
  const uint32_t code = r->handler(screen, event, &out);
  if (codeOut != nullptr) *codeOut = code;
  if (code == 1) mmi_IndicateAccept();
  if (code == 2) mmi_IndicateReject();
  if (code == 4 && event == UI_LIST_EV_CHANNEL) (void)mmi_IndicateId(kIndicationAlert);
  if (out == 255) {
    ui_HomeReturnSchedule();
    return true;
  }
  if (out != 0) {
    (void)ui_ScreenCloseLevels(screen, out);
    return true;
  }
  return false;
}

void ui_ListSelectJump(QwWindow* screen, ListScreenRecord* r, uint32_t key, bool forced) {
  if (!forced) {
    r->jumpKey = static_cast<int32_t>(key);
    uint32_t code = 0;
    if (ui_ListHandlerCall(screen, UI_LIST_EV_DIGIT, &code)) return;
    if (code != 0) return;
  }
  const uint32_t target = r->jumpTarget;
  if (target == 0) return;
  if ((target == 85 || target == 135) && (key == 11 || key == 12)) return;
  if (r->slot.state == UI_LIST_ROWS_ASKED || r->slot.state == UI_LIST_BIND_SENT) {
    r->jumpPending = 1;
    r->jumpKey = static_cast<int32_t>(key);
    return;
  }
  if (target == 133 && mmi_CallActive()) {
    mmi_IndicateReject();
    return;
  }
  const uint32_t param = ui_EventValueMake(key, 0, UI_KEY_CLASS);
  if (target == 85) {
    (void)ui_ScreenOpenFor(screen, 85, param, r->screen.owner);
    return;
  }
  QwWindow* parent = screen->parent;
  const uint32_t owner = r->screen.owner;
  Close(screen);
  (void)ui_ScreenOpenFor(parent, target, param, owner);
}

int ui_ListScreenEvent(QwEvent* event) {
  if (event == nullptr) return 0;
  QwWindow* screen = event->window;
  ListScreenRecord* r = Rec(screen);
  if (r == nullptr) return 0;
  if (r->screen.handler != nullptr && event->type == QW_EVENT_ENGINE) {
    if (r->screen.handler(screen, static_cast<uint32_t>(event->type), event->arg1, 0) != 0) return 1;
  }
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      return OnKey(screen, r, static_cast<uint32_t>(event->arg1));
    case QW_EVENT_KEY_UP:
      if (r->screen.item != 266) ui_InactivityTimerStart(0);
      return 1;
    case QW_EVENT_MESSAGE:
      if (event->arg1 == 1) Qw_WindowDestroy(screen);
      return 0;
    case QW_EVENT_FOCUS_IN:
      OnFocus(screen, r);
      return 0;
    case QW_EVENT_FOCUS_OUT:
      RefreshTimerStop(r);
      return 0;
    case QW_EVENT_DESTROYED:
      OnClosing(screen, r);
      return 0;
    case QW_EVENT_ENGINE: {
      const auto* m = reinterpret_cast<const TaskMessage*>(event->arg1);
      return m != nullptr ? OnMessage(screen, r, m) : 0;
    }
    case QW_EVENT_REFRESH:
      r->screen.font0 = ui_FontGet(4);
      r->screen.font1 = ui_FontGet(5);
      return 0;
    default:
      return 0;
  }
}

const ListRow* ui_ListCursorRow(const ListScreenRecord* r) {
  if (r == nullptr || r->hasEntries == 0 || r->cursor >= r->rowCount) return nullptr;
  return &r->rows[r->cursor];
}

void ui_ServiceListScreenDraw(QwGc* gc) {
  QwWindow* screen = gc != nullptr ? gc->window : nullptr;
  ListScreenRecord* r = Rec(screen);
  if (r == nullptr) return;
  ui_GcClearWindow(gc);
  (void)ui_ListHandlerCall(screen, UI_LIST_EV_SOFT_KEYS, nullptr);
  r = Rec(screen);
  if (r == nullptr) return;
  if (r->titleShown != 0) ui_TitleBarSet(UI_TITLE_CENTRE, 0, 0, r->screen.title, UI_TITLE_STYLE_TEXT);
  const ListRow* row = ui_ListCursorRow(r);
  const bool leftOk = row == nullptr || (row->softKeyFlags & 1) == 0;
  const bool rightOk = row == nullptr || (row->softKeyFlags & 2) == 0;
  const char* left = leftOk ? r->screen.label1.text : "";
  const char* right = rightOk && r->hasEntries != 0 ? r->screen.label2.text : "";
  ui_SoftKeyBarDraw(left, right, 0, 0, r->screen.font0.id);
  if (r->textView != nullptr) ui_WindowInvalidate(r->textView);
}

void ui_ListRowsFill(QwWindow* screen, ListScreenRecord* r, const ListRowsAnswer& rows) {
  for (uint32_t i = 0; i < rows.count && r->cursor + i < UI_LIST_CACHE_ROWS; i++) r->rows[r->cursor + i] = rows.rows[i];
  const uint32_t end = r->cursor + rows.count < UI_LIST_CACHE_ROWS ? r->cursor + rows.count : UI_LIST_CACHE_ROWS;
  for (uint32_t i = end; i < UI_LIST_CACHE_ROWS; i++) r->rows[i] = ListRow{};
  r->rowCount = static_cast<uint8_t>(end);
  r->lastRow = static_cast<uint8_t>(end > 0 ? end - 1 : 0);
  if (r->firstRow > r->cursor) r->firstRow = r->cursor;
  Redraw(screen);
}

void ui_ListRowsApply(QwWindow* screen, ListScreenRecord* r, const TaskMessage* m) {
  ListRowsAnswer a{};
  if (!ui_ListRowsDecode(m, &a) || a.slot != r->slot.slot || r->slot.slot == UI_LIST_SLOT_NONE) return;
  const bool pending = ui_ListRowsArrived(&r->slot);
  const uint8_t moving = r->moving;
  r->moving = 0;
  if (a.count == 0 && r->slot.searchLength > 0) {
    r->slot.search[--r->slot.searchLength] = '\0';
    Search(screen, r);
    return;
  }
  if (a.count == 0 && r->hasEntries == 0) {
    const bool keysOff = !ui_ScreenLabel1Set(screen) && !ui_ScreenLabel2Set(screen);
    if (keysOff) mmi_IndicateReject();
    const uint32_t text = EmptyText(r);
    Close(screen);
    ui_ShowPopupText(text);
    return;
  }
  const uint8_t first = a.count > 0 ? a.rows[0].pageFlags : 0;
  const int32_t moved = a.moved;
  bool fresh = a.reset != 0;
  // A move that ends on the first item (down past the end) or on the last
  // one (up past the top) wrapped: the cache starts afresh.
  if (moved != 0 && ((moving == 2 && (first & 1) != 0) || (moving == 1 && (first & 2) != 0 && r->atTop != 0)))
    fresh = true;
  if (fresh) {
    for (auto& row : r->rows) row = ListRow{};
    r->cursor = 0;
    r->firstRow = 0;
    r->rowCount = 0;
  } else {
    const int32_t steps = moved < 0 ? -moved : moved;
    for (int32_t i = 0; i < steps; i++) {
      if (moved > 0) {
        if (r->cursor + 1u >= UI_LIST_CACHE_ROWS) {
          ShiftUp(r);
          if (r->firstRow > 0) r->firstRow--;
        } else {
          r->cursor++;
        }
      } else if (r->cursor == 0) {
        ShiftDown(r);
      } else {
        r->cursor--;
      }
    }
  }
  r->position = static_cast<int16_t>(r->position + moved);
  r->hasEntries = a.count > 0 ? 1 : r->hasEntries;
  r->atTop = (first & 1) != 0 ? 1 : 0;
  r->moreBelow = a.count > 0 && (a.rows[a.count - 1].pageFlags & 2) == 0 ? 1 : 0;
  ui_ListRowsFill(screen, r, a);
  if (moved != 0 || fresh) (void)ui_ListHandlerCall(screen, UI_LIST_EV_ROW_CHANGE, nullptr);
  if (Rec(screen) != r) return;
  if (r->jumpPending != 0) JumpSettle(screen, r, true);
  if (pending && Rec(screen) == r) ui_ListRefresh(screen);
}

void ui_ListRefresh(QwWindow* screen) {
  ListScreenRecord* r = Rec(screen);
  if (r == nullptr) return;
  (void)ui_ListMove(VisibleFrom(r), 0, 0, r->bindValue, 0, &r->slot);
}

void ui_ListRefreshAll() {
  ui_ScreenStackForEach(nullptr, [](void*, QwWindow* screen, bool) {
    if (Rec(screen) != nullptr) ui_ListRefresh(screen);
    return 0;
  });
}

void ui_ListCloseTop(QwWindow* screen) {
  if (screen == nullptr) return;
  if (ui_TopScreen() == screen) {
    (void)ui_ScreenClose(screen);
  } else {
    ui_DialogCloseOrMark(screen);
  }
}

// ---- Row list view ----

QwWindow* ui_ListViewCreate(QwWindow* screen, bool belowTitle) {
  ListScreenRecord* r = Rec(screen);
  if (r == nullptr) return nullptr;
  // Root rows: below the status bar (and the title bar when asked), down to
  // the screen's bottom: the list takes the soft-key bar down while it has
  // the focus, so the rows under the bar are the list's. A screen opened on
  // the home screen already starts below the top bars: their heights are
  // not taken off it again.
  int32_t first = screen->rect.y;
  auto below = [&first](const QwWindow* bar) {
    if (bar != nullptr && bar->rect.y + bar->rect.h > first) first = bar->rect.y + bar->rect.h;
  };
  below(ui_StatusBarWindow());
  if (belowTitle) below(ui_TitleBarWindow());
  const int32_t end = screen->rect.y + screen->rect.h;
  const auto top = static_cast<int16_t>(first - screen->rect.y);
  const auto h = static_cast<int16_t>(end - first);
  ScreenDesc desc = r->screen;
  desc.kind = 0;
  desc.handler = nullptr;
  desc.userData = nullptr;
  desc.font0 = ui_FontGet(kListFont);
  desc.font1 = ui_FontGet(kListFontCursor);
  QwWindow* view = ui_WindowCreate(screen, 0, top, screen->rect.w, h > 0 ? h : 0, &desc, sizeof(ListViewRecord));
  ui_ScreenSetDrawHandler(view, ui_ListViewDraw);
  view->eventHandler = ListViewEvent;
  return view;
}

bool ui_ListRowSegments(const char* text, ListSegment* out, uint32_t* count, uint32_t row) {
  uint32_t n = 0;
  uint32_t font = kListFont;
  const char* start = text;
  for (const char* p = text;; p++) {
    if (*p == '\0' || *p == 0x12 || *p == 0x13) {
      if (n == 5) {
        log_Error(UI_LOG_LIST_SEGMENTS, HAL_HERE(), row, 0);
        *count = n;
        return false;
      }
      out[n++] = ListSegment{start, static_cast<uint32_t>(p - start), font};
      if (*p == '\0') break;
      font = *p == 0x13 ? 10 : 2;
      start = p + 1;
    }
  }
  *count = n;
  return true;
}

void ui_ListViewSetRows(QwWindow* view, const char* const* rows, uint32_t count, uint32_t first, uint32_t cursor) {
  ListViewRecord* v = ViewRec(view);
  if (v == nullptr) return;
  if (count > UI_LIST_VIEW_ROWS) count = UI_LIST_VIEW_ROWS;
  for (uint32_t i = 0; i < count; i++) sys_StrlCpy(v->rows[i], rows[i] != nullptr ? rows[i] : "", sizeof v->rows[i]);
  v->count = count;
  v->first = first;
  v->cursor = cursor;
}

void ui_ListViewSetEdit(QwWindow* view, bool on, uint32_t position) {
  ListViewRecord* v = ViewRec(view);
  if (v == nullptr) return;
  v->editMode = on ? 1 : 0;
  v->editPosition = position;
  if (on) {
    BlinkPhaseStart(v, true);
  } else {
    v->editShown = 1;
    if (v->blinkTimer != nullptr) sys_TimerStopIfActive(v->blinkTimer);
  }
  ui_WindowInvalidate(view);
}

bool ui_ListViewEditMode(const QwWindow* view) {
  const ListViewRecord* v = ViewRec(view);
  return v != nullptr && v->editMode != 0;
}

void ui_ListViewEditKey(QwWindow* view) {
  ListViewRecord* v = ViewRec(view);
  if (v == nullptr || v->editMode == 0) return;
  BlinkPhaseStart(v, true);
  ui_WindowInvalidate(view);
}

// A refresh that comes while the phase's timer still runs is someone
// else's: the phase changes only once its time is over.
void ui_ListViewEditRefresh(QwWindow* view) {
  ListViewRecord* v = ViewRec(view);
  if (v == nullptr || v->editMode == 0 || sys_TimerActive(v->blinkTimer)) return;
  BlinkPhaseStart(v, v->editShown == 0);
  ui_WindowInvalidate(view);
}

uint32_t ui_ListViewRowCount(const QwWindow* view) {
  const ListViewRecord* v = ViewRec(view);
  return v != nullptr ? v->count : 0;
}

const char* ui_ListViewRow(const QwWindow* view, uint32_t row) {
  const ListViewRecord* v = ViewRec(view);
  return v != nullptr && row < v->count ? v->rows[row] : nullptr;
}

void ui_ListViewDraw(QwGc* gc) {
  QwWindow* view = gc != nullptr ? gc->window : nullptr;
  if (view == nullptr) return;
  QwWindow* screen = view->parent;
  ListScreenRecord* r = Rec(screen);
  if (r == nullptr) return;
  // The rows as shown: the handler rewrites a copy of each (event 9), then
  // the list marks; the cached rows stay as the list service sent them.
  char shownText[UI_LIST_CACHE_ROWS][UI_LIST_ROW_TEXT + 1] = {};
  const char* shownRows[UI_LIST_CACHE_ROWS] = {};
  const uint32_t rowCount = r->rowCount < UI_LIST_CACHE_ROWS ? r->rowCount : UI_LIST_CACHE_ROWS;
  for (uint32_t i = r->firstRow; i < rowCount; i++) {
    r->drawRow = static_cast<uint8_t>(i);
    const ListRow saved = r->rows[i];
    (void)ui_ListHandlerCall(screen, UI_LIST_EV_ROW_DRAW, nullptr);
    r = Rec(screen);
    if (r == nullptr) return;
    ListRow shown = r->rows[i];
    r->rows[i] = saved;  // the handler rewrites the shown copy only
    ListMarks(r, &shown);
    sys_StrlCpy(shownText[i], shown.text, sizeof shownText[i]);
  }
  for (uint32_t i = 0; i < rowCount; i++) shownRows[i] = shownText[i];
  ui_ListViewSetRows(view, shownRows, rowCount, r->firstRow, r->cursor);
  const ListViewRecord* v = ViewRec(view);
  if (v == nullptr) return;
  ui_GcSetTextColour(gc, 1, r->screen.font0.colour);
  ui_GcClearWindow(gc);
  const int16_t line = ui_FontLineHeight(view, kListFont);
  const int16_t rowH = static_cast<int16_t>(line + 2);
  const int32_t width = view->rect.w;
  // At most six rows, and no more than the view holds whole: on a short
  // glass the rows shown follow the cursor through the six the service
  // keeps, so the cursor row is always inside the view.
  constexpr uint32_t kRowsDrawn = 6;
  const uint32_t fit = rowH > 0 && view->rect.h >= rowH ? static_cast<uint32_t>(view->rect.h / rowH) : 1;
  const uint32_t shown = fit < kRowsDrawn ? fit : kRowsDrawn;
  uint32_t first = v->first;
  if (v->cursor >= first + shown) first = v->cursor - shown + 1;
  for (uint32_t i = first; i < v->count && i < first + shown; i++) {
    const auto y = static_cast<int32_t>((i - first) * rowH);
    const bool cursor = i == v->cursor;
    // Rows lie on the background the view was cleared to; the cursor row
    // on a bar in the text colour, its text in the background colour.
    ui_GcSetTextColour(gc, 0, r->screen.font0.colour);
    if (cursor) {
      Qw_GcFillRect(gc, 0, y, width, rowH);
      ui_GcSetTextColour(gc, 1, r->screen.font0.colour);
    }
    char rowText[UI_LIST_VIEW_CHARS + 1];
    sys_StrlCpy(rowText, v->rows[i], sizeof rowText);
    if (cursor && v->editMode != 0 && v->editShown == 0 && v->editPosition < std::strlen(rowText) &&
        rowText[v->editPosition] != 0x12 && rowText[v->editPosition] != 0x13) {
      rowText[v->editPosition] = ' ';
    }
    ListSegment segs[5];
    uint32_t n = 0;
    (void)ui_ListRowSegments(rowText, segs, &n, i);
    int32_t right = width - 1;
    for (uint32_t s = n; s-- > 0;) {
      char part[UI_LIST_VIEW_CHARS + 1];
      const uint32_t len = segs[s].length < UI_LIST_VIEW_CHARS ? segs[s].length : UI_LIST_VIEW_CHARS;
      std::memcpy(part, segs[s].text, len);
      part[len] = '\0';
      ui_GcSetFont(gc, s == 0 ? (cursor ? kListFontCursor : kListFont) : segs[s].font);
      const int32_t baseline = y + line - static_cast<int32_t>(ui_FontDescent(view, kListFont));
      if (s == 0) {
        ui_GcDrawTextCaptured(gc, 1, baseline, part);
      } else if (gc->font != nullptr) {
        const int32_t tw = Qw_FontTextWidth(view, gc->font, part);
        right -= tw;
        ui_GcDrawTextCaptured(gc, right, baseline, part);
      }
    }
  }
}

// ---- List requests ----

void ui_ListAction(const ListScreenRecord* r, uint16_t offset, uint32_t action, uint32_t argument) {
  if (r == nullptr || r->slot.slot == UI_LIST_SLOT_NONE) return;
  uint8_t* p = Build(UI_LIST_ACTION_SIZE);
  p[12] = r->slot.slot;
  sys_PutBe16(p + 14, offset);
  sys_PutBe32(p + 16, action);
  sys_PutBe32(p + 20, argument);
  mmi_RequestSend(UI_MSG_LIST_ACTION, p);
}

// The end names the cursor's item: its index from the list's first item,
// which the slot's moves keep in `position` (the list service moves to that
// index before it activates the item).
void ui_ListActionEnd(const ListScreenRecord* r) {
  if (r == nullptr) return;
  ui_ListAction(r, static_cast<uint16_t>(r->position < 0 ? 0 : r->position), 0, 0);
}

void ui_ListSelect(const ListScreenRecord* r, uint16_t offset, uint32_t argument) {
  if (r == nullptr || r->slot.slot == UI_LIST_SLOT_NONE) return;
  uint8_t* p = Build(UI_LIST_SELECT_SIZE);
  msg_ListUpdatePut(p, {r->slot.slot, offset, argument});
  mmi_RequestSend(UI_MSG_LIST_SELECT, p);
}

// ---- The home screen's list steps ----

namespace {

struct HomeSteps {
  int32_t count;
  uint32_t list;
  int32_t lastSent;
  SwTimer* timer;
  uint32_t run;
  ListSlotRequest slot;
  int32_t pending;  // a count waiting for the slot's bind
};
HomeSteps gSteps{0, UI_LIST_NONE, 0, nullptr, 0, {UI_LIST_SLOT_NONE, {0, 0}, UI_LIST_NONE, 0, 0, 0, 0, 0, {}, 0, 0}, 0};

void SendSteps(int32_t count) {
  ListSlotRequest* slot = &gSteps.slot;
  const uint32_t direction = count < 0 ? 1 : 2;
  const auto steps = static_cast<uint32_t>(count < 0 ? -count : count);
  if (gSteps.list == 14 || gSteps.list == 57) {
    ui_ListRelease(slot);
    ui_ListBind(slot, gSteps.list, static_cast<uint32_t>(count), 0);
    return;
  }
  // The focused list screen of that list takes the steps itself.
  if (ListScreenRecord* r = Rec(ui_FocusWindow()); r != nullptr && r->listId == gSteps.list) {
    r->moving = static_cast<uint8_t>(direction);
    (void)ui_ListMove(VisibleFrom(r), direction, steps, r->bindValue, 0, &r->slot);
    return;
  }
  if (slot->listId != gSteps.list || slot->state == UI_LIST_IDLE) {
    ui_ListRelease(slot);
    ui_ListBind(slot, gSteps.list, 0, 0);
    gSteps.pending = count;
    return;
  }
  if (slot->state == UI_LIST_BIND_SENT) {
    gSteps.pending += count;
    return;
  }
  (void)ui_ListMove(UI_LIST_ROWS_MAX, direction, steps, 0, 0, slot);
}

void StepsDue(void* a) {
  uint32_t posted = 0;
  std::memcpy(&posted, a, sizeof posted);
  if (posted != gSteps.run) return;  // a stale expiry
  ui_HomeListStepTimer();
}

void StepsTimerFired() {
  void* args = sys_PostCall(TASK_UIMMI_ENGINE, StepsDue, sizeof(uint32_t));
  std::memcpy(args, &gSteps.run, sizeof gSteps.run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

}  // namespace

void ui_HomeListStep(uint32_t list, bool forward) {
  if (list != gSteps.list) gSteps.count = 0;
  gSteps.list = list;
  gSteps.count += forward ? 1 : -1;
  if (gSteps.timer == nullptr) gSteps.timer = sys_TimerCreateFn(StepsTimerFired);
  if (!sys_TimerActive(gSteps.timer)) {
    gSteps.run++;
    sys_TimerStart(gSteps.timer, UI_LIST_STEP_MS);
  }
}

void ui_HomeListStepTimer() {
  const int32_t count = gSteps.count;
  if (count == 0) return;
  if ((gSteps.list == 45 || gSteps.list == 46) && mmi_CallActive()) {
    gSteps.run++;
    sys_TimerStart(gSteps.timer, UI_LIST_STEP_MS);  // held while the call lasts
    return;
  }
  gSteps.count = 0;
  gSteps.lastSent = count;
  SendSteps(count);
}

bool ui_HomeListMessage(const TaskMessage* m) {
  ListSlotRequest* slot = &gSteps.slot;
  if (m->id == UI_MSG_LIST_BIND_ANSWER) {
    ListBindAnswer a{};
    if (slot->state != UI_LIST_BIND_SENT || !ui_ListBindDecode(m, &a) || !ui_ListBindAnswerApply(slot, a)) return false;
    const int32_t pending = gSteps.pending;
    gSteps.pending = 0;
    if (slot->state == UI_LIST_BOUND && pending != 0)
      (void)ui_ListMove(UI_LIST_ROWS_MAX, pending < 0 ? 1 : 2, static_cast<uint32_t>(pending < 0 ? -pending : pending),
                        0, 0, slot);
    return true;
  }
  if (m->id == UI_MSG_LIST_ROWS_ANSWER) {
    if (slot->slot == UI_LIST_SLOT_NONE || m->size <= 12 || reinterpret_cast<const uint8_t*>(m)[12] != slot->slot)
      return false;
    (void)ui_ListRowsArrived(slot);
    return true;
  }
  return false;
}

ListSlotRequest* ui_HomeListSlot() { return &gSteps.slot; }
int32_t ui_HomeListLastSent() { return gSteps.lastSent; }

int32_t ui_HomeListStepsPending(uint32_t* list) {
  if (list != nullptr) *list = gSteps.list;
  return gSteps.count;
}

void ui_HomeListReset() {
  if (gSteps.timer != nullptr) sys_TimerDelete(&gSteps.timer);
  gSteps = HomeSteps{};
  ui_ListSlotReset(&gSteps.slot);
  gSteps.list = UI_LIST_NONE;
}
