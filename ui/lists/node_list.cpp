#include "ui/lists/node_list.h"

#include <cstdio>

#include "core/node_id.h"
#include "mmi/engine/call_display.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "ui/dialogs/call_result_dialogs.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"
#include "ui/lists/list_instances.h"
#include "ui/lists/list_screens.h"
#include "ui/position/clock_screen.h"

namespace {

bool Unavailable(const ListRow* row) { return row == nullptr || (row->flags & UI_NODE_UNAVAILABLE) != 0; }

uint8_t gStartPending;  // a start waits for the call result to close
uint32_t gOperationMask;  // the bits of the connection operations running

}  // namespace

QwWindow* ui_OpenNodeList(uint32_t node) {
  mmi_IndicateAccept();
  QwWindow* s = ui_ListScreenCreate(nullptr, UI_ITEM_NODE_LIST, node, sys_LocalNodeId());
  if (s == nullptr) return nullptr;
  ListScreenRecord* r = ui_ListRecord(s);
  r->selectOnce = 0;
  r->emptyTextId = 594;
  r->mode = 0;
  ui_ScreenSetLabel1(s, 2);
  ui_ScreenSetHandler(s, ui_List294Filter);
  ui_ListScreenSetup(s, 2, UI_TEXT_NODE_LIST, UI_LIST_NODES, ui_NodeListHandler);
  return s;
}

QwWindow* ui_OpenNodeListLocal() { return ui_OpenNodeList(sys_LocalNodeId()); }

QwWindow* ui_OpenItem310(QwWindow*, uint32_t, uint32_t param, uint32_t) {
  return ui_OpenNodeList(ui_ScreenParamValue(param));
}

uint32_t ui_NodeListHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  ListScreenRecord* r = ui_ListRecord(screen);
  const ListRow* row = ui_ListCursorRow(r);
  switch (event) {
    case UI_LIST_EV_LEFT:
      *out = 1;
      return 1;
    case UI_LIST_EV_RIGHT:
    case UI_LIST_EV_HOME:
      if (Unavailable(row)) return 2;
      ui_ListActionEnd(r);
      return 1;
    case UI_LIST_EV_ROW_CHANGE:
      ui_ScreenSetLabel2(screen, Unavailable(row) ? 0 : 40);
      return 0;
    case UI_LIST_EV_ROW_DRAW: {
      if (r->drawRow >= UI_LIST_CACHE_ROWS) return 0;
      ListRow& drawn = r->rows[r->drawRow];
      if ((drawn.flags & UI_NODE_UNAVAILABLE) != 0) ui_TextGet(UI_TEXT_NODE_UNAVAILABLE, drawn.text, sizeof drawn.text);
      return 0;
    }
    case UI_LIST_EV_FOCUS:
      ui_NodeListStart(screen);
      return 0;
    case UI_LIST_EV_SOFT_KEYS:
      r->reopenAfter = mmi_NodeListPending();
      return 0;
    default:
      return 0;
  }
}

uint32_t ui_ItemListId(uint32_t item) {
  switch (item) {
    case 182:
      return 34;
    case 186:
      return 35;
    case 191:
      return 37;
    case 193:
      return 38;
    case 266:
      return 48;
    default:
      return UI_LIST_NONE;
  }
}

void ui_NodeListActionHome(ListScreenRecord* r) {
  ui_ListActionEnd(r);
  ui_ListRelease(&r->slot);
  ui_HomeReturnSchedule();
}

void ui_NodeListActionChannel(ListScreenRecord* r) {
  if (mmi_CallActive()) {
    ui_ShowPopupText(383);
    return;
  }
  ui_ChannelRequest(16);
  ui_ListActionEnd(r);
}

void ui_NodeListActionEnd(ListScreenRecord* r) { ui_ListActionEnd(r); }

void ui_NodeListStart(QwWindow* screen) { mmi_NodeListStart(screen); }

void mmi_NodeListStart(QwWindow* screen) {
  if (ui_TopScreenItem() == UI_ITEM_CALL_RESULT) {
    gStartPending = 1;
    return;
  }
  gStartPending = 0;
  // A list still binding asks its rows once bound; a bound one asks again.
  const ListScreenRecord* r = ui_ListRecord(screen);
  if (r != nullptr && r->slot.state == UI_LIST_BOUND) ui_ListRefresh(screen);
}

uint8_t mmi_NodeListPending() { return gStartPending; }

// ---- Operation mask ----

void ui_OperationEnter(uint32_t bits) { gOperationMask |= bits; }

void ui_OperationLeave(uint32_t bits) {
  gOperationMask &= ~bits;
  if (gOperationMask != 0) return;
  if (QwWindow* s = ui_ScreenFindDepth(UI_ITEM_NODE_LIST, nullptr)) (void)ui_ScreenClose(s);
}

void ui_NodeListBootReset() {
  gStartPending = 0;
  gOperationMask = 0;
}
