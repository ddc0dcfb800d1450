#include "mmi/texts/line_requests.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/text.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/menus/choice_builders.h"
#include "ui/menus/menu_screens.h"

namespace {

constexpr uint32_t kIndicator = 52;
constexpr uint32_t kLineValueOff = 4;
constexpr uint32_t kListTitle = 241;
constexpr uint32_t kLine6Option = 7;
constexpr uint32_t kLine6OptionText = 929;
constexpr uint32_t kIndicationOffered1 = 133;
constexpr uint32_t kIndicationOffered2 = 132;

HeadSlots gSlots[MMI_HEAD_SLOTS];
// The names of the line list's options: they live while the list does.
char gOptionText[MMI_LEVEL_SLOTS][UI_LIST_ROW_CHARS + 1];

bool Silenced(const LineEvent& e) { return e.state == 6 || e.state == 7; }

void ResetSlots(HeadSlots& h) {
  for (uint32_t i = 0; i < MMI_SLOT_PAIRS; i++) {
    h.slot[i] = MMI_SLOT_NONE;
    h.value[i] = 0;
  }
}

void LineListener(uint8_t flag, const char* text, uint32_t value, bool active, char* copy, uint32_t size) {
  (void)ui_TextAppendIcon(flag, text, value, active ? 1 : 0, copy, size);
}

void OpenEntry(uint32_t item, uint32_t mode, uint32_t kind, uint32_t textId, const LineEvent& e,
               UiDialogHandler handler) {
  (void)ui_EntryDialogOpen(item, mode, kind, textId, e.owner, e.line, handler);
}

void Offered(const LineEvent& e) {
  char name[UI_LIST_ROW_CHARS + 1];
  if (!mmi_LineName(e.line, name, sizeof name) || name[0] == '\0') return;
  mmi_BacklightRestart(1);
  uint32_t line = e.line;
  ui_ScreenStackForEach(&line, ui_EntryDialogCloseByValue);
  const bool first = e.type == 1;
  mmi_IndicationEvent(1, first ? kIndicationOffered1 : kIndicationOffered2, 0);
  OpenEntry(UI_ITEM_ENTRY_DIALOG_LINE, 1, UI_ICON_NONE, first ? 900 : 901, e, ui_DialogHandlerNone);
}

void Taken(const LineEvent& e) {
  const HeadState* s = mmi_HeadStateCurrent();
  if (e.line == UI_LINE_SIX || s == nullptr || s->lineType6 == 0) {
    mmi_IndicatorOff(kIndicator, e.target);
  } else if (e.flag == 1) {
    mmi_IndicatorOn(kIndicator, e.target);
  }
  if (Silenced(e)) return;
  uint32_t owner = e.line;
  ui_ScreenStackForEach(&owner, ui_EntryDialogCloseByOwner);
  mmi_IndicateAccept();
  ui_EntryDialogsClose();
  OpenEntry(UI_ITEM_ENTRY_DIALOG_B, 1, UI_ICON_NONE, 902, e, ui_EntryDialogHandler);
}

void Refused(const LineEvent& e) {
  if (Silenced(e)) return;
  uint32_t kind = UI_ICON_NONE;
  uint32_t text = 0;
  switch (e.subState) {
    case 0:
    case 1:
    case 2:
      log_Error(MMI_LOG_LINE_SUBSTATE, HAL_HERE(), e.subState, e.line);
      return;
    case 3:
      return;
    case 5:
      kind = 5;
      text = 905;
      break;
    case 7:
    case 9:
    case 10:
      text = 903;
      break;
    default:
      break;
  }
  mmi_IndicateReject();
  ui_EntryDialogsClose();
  if (text != 0) OpenEntry(UI_ITEM_ENTRY_DIALOG_B, 1, kind, text, e, ui_EntryDialogHandler);
}

void Ended(const LineEvent& e) {
  if (Silenced(e)) return;
  mmi_IndicateAccept();
  mmi_BacklightRestart(1);
  ui_EntryDialogsClose();
  OpenEntry(UI_ITEM_ENTRY_DIALOG_A, 3, UI_ICON_NONE, 904, e, ui_DialogHandlerNone);
}

// The request head: kind 0x7E, the local node and port as sender and receiver.
uint8_t* Build(uint32_t size) {
  uint8_t* p = mmi_RequestBuild(size);
  p[9] = sys_LocalPortId();
  p[11] = sys_LocalPortId();
  return p;
}

// Copies at most max characters of text (null: none) to p and terminates it;
// returns the characters copied.
uint32_t PutText(uint8_t* p, const char* text, uint32_t max) {
  uint32_t n = 0;
  while (text != nullptr && n < max && text[n] != '\0') {
    p[n] = static_cast<uint8_t>(text[n]);
    n++;
  }
  p[n] = 0;
  return n;
}

}  // namespace

bool mmi_LineName(uint32_t line, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  if (line == UI_LINE_SIX) {
    ui_TextGet(MMI_LINE_SIX_TEXT, out, size);
    return true;
  }
  const HeadState* s = mmi_HeadStateCurrent();
  if (s == nullptr || line >= MMI_LEVEL_SLOTS) return false;
  sys_StrlCpy(out, s->lineSlots[line].copy, size);
  return true;
}

uint32_t mmi_LineKind(uint32_t line) {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr && line < MMI_LEVEL_SLOTS ? s->lineSlots[line].value : 0;
}

void ui_LineEventHandle(const LineEvent* e) {
  if (e == nullptr) return;
  switch (e->type) {
    case 1:
    case 2:
      Offered(*e);
      break;
    case 3:
      Taken(*e);
      break;
    case 4:
      Refused(*e);
      break;
    case 5:
      Ended(*e);
      break;
    case 6: {
      const HeadState* s = mmi_HeadStateCurrent();
      if (s != nullptr && s->lineValue == kLineValueOff) {
        mmi_IndicatorOff(kIndicator, e->target);
      } else {
        mmi_IndicatorOn(kIndicator, e->target);
      }
      break;
    }
    case 7:
      mmi_IndicatorOff(kIndicator, e->target);
      break;
    default:
      log_Error(MMI_LOG_LINE_EVENT_TYPE, HAL_HERE(), e->type, e->line);
      break;
  }
}

QwWindow* ui_LineListOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  mmi_LineListenerSet(LineListener);
  const HeadState* s = mmi_HeadStateCurrent();
  ChoiceListTemplate t;
  ui_ChoiceTemplateInit(&t, UI_ITEM_LINE_LIST, kListTitle, ui_EntryListSelect);
  uint32_t initial = (s != nullptr ? s->currentSlot : 0) + 1;
  if (s != nullptr && s->lineType6 != 0) {
    ui_ChoiceTemplateAddOptionId(&t, kLine6Option, kLine6OptionText);
    if (s->lineValue == kLineValueOff) initial = kLine6Option;
  }
  for (uint32_t line = 0; line < MMI_LEVEL_SLOTS; line++) {
    if (!mmi_LineName(line, gOptionText[line], sizeof gOptionText[line]) || gOptionText[line][0] == '\0') continue;
    ui_ChoiceTemplateAddOptionText(&t, line + 1, gOptionText[line]);
  }
  if (t.tmpl.count == 0) {
    mmi_IndicateReject();
    ui_ShowPopupTextFlagged(UI_LINE_LIST_POPUP);
    return nullptr;
  }
  mmi_IndicateAccept();
  ui_ChoiceTemplateSetValue(&t, initial);
  ui_ChoiceTemplateSetDrawHook(&t, ui_EntryListDrawHook);
  (void)ui_ChoiceTemplateOpen(&t, 0);
  return nullptr;
}

void mmi_PostPersRequest1C3C(uint16_t a, uint8_t b, const char* text, uint8_t d, uint8_t e, uint16_t f, uint16_t g,
                             uint16_t h, uint8_t i, uint32_t j) {
  uint8_t* p = Build(MMI_1C3C_SIZE);
  sys_PutBe16(p + 12, a);
  sys_PutBe32(p + 16, j == MMI_SLOT_NONE ? mmi_SelectedSlot() : j);
  p[20] = b;
  p[21] = d;
  p[22] = e;
  sys_PutBe16(p + 24, f);
  sys_PutBe16(p + 26, g);
  sys_PutBe16(p + 28, h);
  p[30] = i;
  (void)PutText(p + 31, text, MMI_1C3C_TEXT);
  mmi_RequestSend(MMI_MSG_LINE_REQUEST, p);
}

void mmi_PostPersRequest1C3CShort(uint16_t a, uint8_t b, const char* text, uint8_t d, uint8_t e, uint8_t i,
                                  uint32_t j) {
  mmi_PostPersRequest1C3C(a, b, text, d, e, 0, 0, 0, i, j);
}

void mmi_PostPersRequest1C49Text(uint16_t a, const char* text, uint32_t b, uint32_t c, uint32_t d, uint32_t f,
                                 uint16_t g) {
  uint8_t* p = Build(MMI_1C49_SIZE);
  sys_PutBe32(p + UNIT_SERVICE_AT_AUX_C, d);
  sys_PutBe32(p + UNIT_SERVICE_AT_TYPE, c);
  sys_PutBe32(p + UNIT_SERVICE_AT_AUX_A, f);
  sys_PutBe32(p + UNIT_SERVICE_AT_TARGET, b);
  sys_PutBe16(p + UNIT_SERVICE_AT_CHANNEL, a);
  sys_PutBe16(p + UNIT_SERVICE_AT_AUX_B, g);
  p[UNIT_SERVICE_AT_TEXT_LENGTH] = static_cast<uint8_t>(PutText(p + UNIT_SERVICE_AT_TEXT, text, MMI_1C49_TEXT));
  mmi_RequestSend(MMI_MSG_LINE_CALL_REQUEST, p);
}

void mmi_PostPersRequest1C49(uint16_t a, uint32_t b, uint32_t c, uint32_t d) {
  mmi_PostPersRequest1C49Text(a, "", b, c, d, 0, 0);
}

void mmi_PostPersRequest1C49Full(uint16_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t f, uint16_t g) {
  mmi_PostPersRequest1C49Text(a, "", b, c, d, f, g);
}

uint32_t mmi_SelectedSlot() {
  const uint8_t head = mmi_CurrentHeadIndex();
  return head < MMI_HEAD_SLOTS ? gSlots[head].selected : MMI_SLOT_NONE;
}

void mmi_HeadSlotsLoad(const TaskMessage* m) {
  if (m == nullptr || m->size < 16) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  uint8_t head = 0;
  if (!mmi_HeadIndexForNode(b[8], &head) || head >= MMI_HEAD_SLOTS) return;
  HeadSlots& h = gSlots[head];
  ResetSlots(h);
  const uint32_t count = sys_GetBe32(b + 12);
  for (uint32_t k = 0; k < count && k < MMI_SLOT_PAIRS; k++) {
    const uint32_t at = 16 + 8 * k;
    if (at + 8 > m->size) {
      log_Error(MMI_LOG_SLOT_MESSAGE, HAL_HERE(), count, k);
      return;
    }
    const uint32_t slot = sys_GetBe32(b + at);
    if (slot == MMI_SLOT_NONE) return;
    if (slot >= MMI_SLOT_PAIRS) {
      log_Error(MMI_LOG_SLOT_MESSAGE, HAL_HERE(), count, slot);
      return;
    }
    h.slot[k] = slot;
    h.value[k] = sys_GetBe32(b + at + 4);
  }
}

void mmi_HeadSlotSelect(uint32_t index, const uint8_t* block) {
  const uint8_t head = mmi_CurrentHeadIndex();
  if (head >= MMI_HEAD_SLOTS) return;
  if (index >= MMI_SLOT_PAIRS) {
    log_Error(MMI_LOG_SLOT_INDEX, HAL_HERE(), index, 0);
    return;
  }
  HeadSlots& h = gSlots[head];
  h.selected = index;
  h.current = h.value[index];
  if (block != nullptr) std::memcpy(h.block, block, sizeof h.block);
}

const HeadSlots* mmi_HeadSlotsOf(uint8_t head) { return head < MMI_HEAD_SLOTS ? &gSlots[head] : nullptr; }

void mmi_HeadSlotsReset() {
  std::memset(gSlots, 0, sizeof gSlots);
  for (HeadSlots& h : gSlots) {
    ResetSlots(h);
    h.selected = MMI_SLOT_NONE;
  }
}
