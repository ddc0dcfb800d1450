#include "ui/dialogs/dialog_items.h"

#include <cstdio>
#include <cstring>

#include "core/identity.h"
#include "core/node_id.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/error_mode.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/startup_modes.h"
#include "ui/dialogs/prompts.h"
#include "ui/dialogs/small_dialogs.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "ui/dialogs/output_notices.h"
#include "mmi/texts/ui_texts.h"
#include "ui/dialogs/dialog_events.h"
#include "mmi/low/display_layout.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/framework/format_text.h"
#include "ui/position/clock_screen.h"
#include "ui/position/position_display.h"

namespace {

constexpr uint32_t kTextFetchBytes = 151;
constexpr uint32_t kItem72Chars = 14;
constexpr uint32_t kItem205LineChars = 44;
constexpr uint32_t kItem72Fields[] = {0x2260C, 0x2260D, 0x2262B};
constexpr uint32_t kItem82WrapWidth = 3;
constexpr uint32_t kItem145WrapWidth = 16;
constexpr uint32_t kLargeFont = 21;
constexpr uint32_t kHeadReadyState = 2;

struct Glyph {
  const char* text;
  uint32_t font;
  uint32_t kindFont;
};
constexpr Glyph kGlyphs[12] = {
    {"a", 12, 32}, {"a", 11, 32}, {"b", 12, 33}, {"b", 11, 33}, {"c", 12, 31}, {"d", 12, 34},
    {"e", 12, 35}, {"m", 11, 16}, {"n", 11, 16}, {"p", 11, 16}, {"o", 11, 16}, {"q", 11, 16},
};
constexpr const char* kPages6[4] = {"e", "f", "g", "h"};

struct Range {
  uint16_t first;
  uint16_t last;
};
constexpr Range kKind2[] = {{0, 4},     {11, 12},   {39, 40},   {48, 49},   {51, 52},   {60, 61},   {80, 80},
                            {101, 104}, {118, 119}, {121, 122}, {145, 145}, {147, 149}, {151, 151}, {154, 155},
                            {166, 166}, {171, 172}, {250, 251}, {280, 283}, {292, 293}, {301, 302}, {305, 306},
                            {471, 472}, {478, 479}, {549, 550}, {553, 553}, {695, 695}, {814, 814}, {818, 818},
                            {822, 822}, {827, 829}, {874, 874}};
constexpr Range kKind4[] = {{54, 55},   {125, 125}, {139, 139}, {247, 247}, {268, 268}, {287, 290}, {309, 309},
                            {574, 574}, {583, 584}, {594, 594}, {675, 675}, {756, 756}, {815, 815}, {834, 834},
                            {875, 876}};
constexpr Range kKind5[] = {{22, 22},   {47, 47},   {57, 57},   {78, 78},   {81, 83},   {85, 85},   {120, 120},
                            {131, 131}, {134, 135}, {140, 140}, {179, 179}, {252, 252}, {303, 303}, {336, 337},
                            {376, 376}, {427, 427}, {480, 481}, {557, 557}, {570, 570}, {616, 616}, {691, 691},
                            {696, 697}, {700, 702}, {743, 743}, {853, 853}};

template <size_t N>
bool InRanges(uint32_t v, const Range (&ranges)[N]) {
  for (const Range& r : ranges)
    if (v >= r.first && v <= r.last) return true;
  return false;
}

DialogRecord* Rec(QwWindow* dialog) { return ui_GetDialogRecord(dialog); }

uint8_t Head() { return mmi_CurrentHeadIndex(); }

void TextKind(QwWindow* dialog, uint32_t textId, uint32_t kind) { ui_SetDialogTextId(dialog, textId, kind); }
void Mode(QwWindow* dialog, uint32_t mode) { Rec(dialog)->closeMode = mode; }

// Item 72: the start screen's three codeplug texts, each non-empty one in the
// next free line.
void Init72(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  for (uint32_t i = 0; i < 3; i++) d->lines[i][0] = '\0';
  if (db_IsInstanceOpen(2)) {
    uint32_t next = 0;
    for (uint32_t field : kItem72Fields) {
      char text[kItem72Chars + 1] = {};
      (void)db_ReadString(nullptr, field, 0, kItem72Chars, 0, text, 0);
      if (text[0] == '\0') continue;
      std::memcpy(d->lines[next], text, sizeof text);
      next++;
    }
  }
  Mode(dialog, 1);
  ui_SetDialogIconKind(dialog, 16);
}

// Item 143: the error screen for the error code in the parameter.
void Init143(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  const uint32_t code = d->screen.value;
  char text[UI_DIALOG_LINE_BYTES * UI_DIALOG_LINES] = {};
  if (mmi_ErrorText(code, text, sizeof text)) {
    TextKind(dialog, mmi_ErrorTextId(code), 4);
  } else {
    ui_SetDialogIconKind(dialog, 4);
    d->textId = 125;
    for (auto& line : d->lines) line[0] = '\0';
    ui_TextGet(125, d->lines[0], UI_DIALOG_LINE_BYTES);
    std::snprintf(d->lines[2], UI_DIALOG_LINE_BYTES, "%d:%lx", static_cast<int>(mmi_ErrorNumber()),
                  static_cast<unsigned long>(code));
  }
  d->keysLocked = 1;
}

// Item 154: a text message from its request; a time of 0 waits for an answer.
void Init154(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  if (d->popup != nullptr) ui_DialogFromPopup(dialog);
  Mode(dialog, 1);
  ui_SetDialogIconKind(dialog, 0);
  if (ui_DialogDisplayTime(d) == 0) {
    Mode(dialog, 3);
    ui_ScreenSetLabel2(dialog, 27);
  }
}

void Init219(QwWindow* dialog) {
  mmi_PostPersRequest1CE5(28);
  Mode(dialog, 1);
  Rec(dialog)->textListMode = 0;
  (void)ui_DialogScroll(dialog, 0, true);
}

// Item 208: the head's number joined to text 335.
void Init208(QwWindow* dialog) {
  char number[16];
  std::snprintf(number, sizeof number, "%ld", static_cast<long>(static_cast<int32_t>(mmi_HeadNumber208(Head()))));
  ui_SetDialogTextJoined(dialog, 335, number, nullptr, 14);
  Rec(dialog)->textId = 335;
  Mode(dialog, 1);
}

// Item 212: text 406, then the head's number (text 405) for a head in mode
// 2 or 3, else texts 402 and 404.
void Init212(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  ui_SetDialogIconKind(dialog, 14);
  for (auto& line : d->lines) line[0] = '\0';
  ui_TextGet(406, d->lines[0], UI_DIALOG_LINE_BYTES);
  const uint32_t mode = mmi_HeadRadioMode(Head());
  if (mode == 2 || mode == 3) {
    ui_TextGet(403, d->lines[1], UI_DIALOG_LINE_BYTES);
    char format[UI_DIALOG_LINE_BYTES];
    char number[16];
    ui_TextGet(405, format, sizeof format);
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(mmi_HeadNumber208(Head())));
    ui_FormatText(d->lines[2], UI_DIALOG_LINE_BYTES, format, {number});
  } else {
    ui_TextGet(402, d->lines[1], UI_DIALOG_LINE_BYTES);
    ui_TextGet(404, d->lines[2], UI_DIALOG_LINE_BYTES);
  }
  d->textId = 406;
  Mode(dialog, 1);
}

// Item 274: text 443, a blank line and the head's channel name.
void Init274(QwWindow* dialog) {
  char name[UI_DIALOG_LINE_BYTES] = {};
  mmi_HeadChannelName(Head(), name, sizeof name);
  ui_SetDialogTextJoined(dialog, 443, " ", name, Rec(dialog)->iconKind);
  Rec(dialog)->textId = 443;
  Mode(dialog, 1);
}

// The head's notice texts, as the message notice stored them: the party
// (the sender's display name) and the second line (the notice text).
void PartyName(char* out, uint32_t size) {
  const HeadState* s = mmi_HeadStateOf(Head());
  std::snprintf(out, size, "%s", s != nullptr ? s->scratchText : "");
}
void SecondLine(char* out, uint32_t size) {
  const HeadState* s = mmi_HeadStateOf(Head());
  std::snprintf(out, size, "%s", s != nullptr ? s->scratchText2 : "");
}

// Item 199: the call alert by its kind (the parameter). For the repeated
// kinds 2, 8, 20 and 21 the party is shown while the alert repeat setting
// is not 0; at 0 the dialog waits for an answer instead.
void Init199(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  (void)mmi_IndicateId(80);
  Mode(dialog, 1);
  const uint32_t kind = d->screen.value;
  uint32_t text = 311;
  bool party = false;
  switch (kind) {
    case 2:
    case 20:
    case 8:
    case 21:
      text = kind == 2 || kind == 20 ? 361 : 362;
      party = ui_AlertRepeatSetting() != 0;
      if (!party) Mode(dialog, 3);
      break;
    case 5:
      text = 360;
      break;
    case 6:
      text = 882;
      break;
    case 7:
      text = 362;
      party = true;
      break;
    case 11:
      text = 310;
      party = true;
      break;
    default:
      break;
  }
  char name[UI_DIALOG_LINE_BYTES + 12] = {};
  char line[UI_DIALOG_LINE_BYTES] = {};
  if (party) PartyName(name, sizeof name);
  SecondLine(line, sizeof line);
  ui_SetDialogTextJoined(dialog, text, name, line, 0);
  d->textId = text;
}

// Item 205: the call notice, text 341 with the head's second line.
void Init205(QwWindow* dialog) {
  (void)mmi_IndicateId(80);
  char line[kItem205LineChars + 1] = {};
  SecondLine(line, sizeof line);
  ui_SetDialogTextJoined(dialog, 341, line, nullptr, 0);
  Rec(dialog)->textId = 341;
  Mode(dialog, 1);
}

// Item 82: the current head's channel name as the channel summary, in
// list form under the item's title.
void Init82(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  Mode(dialog, 1);
  ui_SetDialogIconKind(dialog, 12);
  ui_SetDialogIconKind(dialog, 14);
  ui_DialogSetWrapWidth(dialog, kItem82WrapWidth);
  ui_GetDialogItemLabel(dialog);
  for (auto& line : d->lines) line[0] = '\0';
  mmi_HeadChannelName(Head(), d->lines[0], UI_DIALOG_LINE_BYTES);
}

// Item 145: two lines from its popup request's first two arguments; the
// request's second byte (formatArgs, which has no use without a text id)
// asks for the large font.
void Init145(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  Mode(dialog, 1);
  ui_SetDialogIconKind(dialog, 13);
  d->statusBarOffset = 1;
  ui_DialogSetWrapWidth(dialog, kItem145WrapWidth);
  for (auto& line : d->lines) line[0] = '\0';
  if (d->popup == nullptr) return;
  for (uint32_t i = 0; i < 2; i++) {
    const size_t n = strnlen(d->popup->args[i], UI_POPUP_ARG_BYTES - 1);
    std::memcpy(d->lines[i], d->popup->args[i], n);
    d->lines[i][n] = '\0';
  }
  if (d->popup->formatArgs != 0) d->screen.font0 = ui_FontGet(kLargeFont);
}

// The head's alert dialogs run only while the head's operating state (the
// state of its 0x1C82 report) is 2; otherwise the display goes home with
// the reject indication.
bool HeadReady() {
  if (mmi_HeadSlot11Mode(Head()) == kHeadReadyState) return true;
  mmi_IndicateReject();
  ui_HomeReturnSchedule();
  return false;
}

// Lines 0 (the given text), 1 (empty) and 2 (text 400 while the step value
// is shown) of items 216 and 222.
void AlertLines(DialogRecord* d, uint32_t first) {
  for (auto& line : d->lines) line[0] = '\0';
  ui_TextGet(first, d->lines[0], UI_DIALOG_LINE_BYTES);
  if (ui_StepValueShown()) ui_TextGet(400, d->lines[2], UI_DIALOG_LINE_BYTES);
  d->textId = first;
}

void Alert216(QwWindow* dialog) {
  ui_SetDialogIconKind(dialog, 12);
  Mode(dialog, 1);
  ui_StepRequest(1);
  AlertLines(Rec(dialog), 401);
  ui_StepValueForget();
  mmi_AlertFlagSet();
}

void Init216(QwWindow* dialog) {
  if (HeadReady()) Alert216(dialog);
}

// Item 222: as 216 while the head shows an event other than kind 1; else
// the progress form (the bar drawn from the head's progress).
void Init222(QwWindow* dialog) {
  if (!HeadReady()) return;
  const HeadState* s = mmi_HeadStateOf(Head());
  if (s != nullptr && s->eventActive != 0 && s->eventCode != 1) {
    Alert216(dialog);
    return;
  }
  DialogRecord* d = Rec(dialog);
  Mode(dialog, 2);
  ui_StepRequest(4);
  d->altTextView = 1;
  d->keepTextView = 1;
  AlertLines(d, 432);
}

// Item 272: the head's channel text under text 439, while the head shows
// its special channel display.
void Init272(QwWindow* dialog) {
  if (mmi_HeadChannelSpecialFlag(Head()) == 0) return;
  DialogRecord* d = Rec(dialog);
  ui_SetDialogIconKind(dialog, 2);
  for (auto& line : d->lines) line[0] = '\0';
  ui_TextGet(439, d->lines[1], UI_DIALOG_LINE_BYTES);
  mmi_HeadChannelName(Head(), d->lines[2], UI_DIALOG_LINE_BYTES);
  d->textId = 439;
  Mode(dialog, 3);
}

// Item 290: the radio's identity: its platform name, firmware version and
// serial number.
void Init290(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  ui_SetDialogIconKind(dialog, 0);
  Mode(dialog, 3);
  for (auto& line : d->lines) line[0] = '\0';
  std::snprintf(d->lines[0], UI_DIALOG_LINE_BYTES, "%.35s", sys_PlatformName());
  std::snprintf(d->lines[1], UI_DIALOG_LINE_BYTES, "%.35s", sys_FirmwareVersion());
  char serial[SYS_SERIAL_NUMBER_MAX + 1] = {};
  if (sys_SerialNumberGet(serial) > 0) std::snprintf(d->lines[2], UI_DIALOG_LINE_BYTES, "%.35s", serial);
}

// An item without an initialisation: rebuilt as item 125 (no soft keys).
void InitUnknown(QwWindow* dialog) {
  DialogRecord* d = Rec(dialog);
  const uint32_t parameter = d->screen.value;
  const uint32_t owner = d->screen.owner;
  ui_ScreenDescFromItem(&d->screen, UI_ITEM_UNKNOWN_DIALOG);
  d->screen.item = UI_ITEM_UNKNOWN_DIALOG;
  d->screen.kind = 7;
  d->screen.value = parameter;
  d->screen.owner = owner;
  d->screen.label1 = UiLabel{};
  d->screen.label2 = UiLabel{};
  TextKind(dialog, 209, 5);
}

}  // namespace

const char* ui_DialogIconGlyph(uint32_t iconKind, uint32_t* font, uint32_t page) {
  if (iconKind >= sizeof kGlyphs / sizeof kGlyphs[0]) {
    if (font != nullptr) *font = UI_FONT_NONE;
    return "";
  }
  if (font != nullptr) *font = kGlyphs[iconKind].font;
  return iconKind == 6 ? kPages6[page % 4] : kGlyphs[iconKind].text;
}

uint32_t ui_DialogIconFont(uint32_t iconKind) {
  return iconKind < sizeof kGlyphs / sizeof kGlyphs[0] ? kGlyphs[iconKind].kindFont : 16;
}

uint32_t ui_DialogPopupIconKind(uint32_t textId) {
  if (InRanges(textId, kKind2)) return 2;
  if (InRanges(textId, kKind4)) return 4;
  if (InRanges(textId, kKind5)) return 5;
  if (textId == 540) return 6;
  if (textId == 544 || textId == 949) return 12;
  if (textId == 546) return 14;
  return 0;
}

void ui_DialogFromPopup(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr || d->popup == nullptr) return;
  const PopupRequest& r = *d->popup;
  d->textId = r.textId;
  ui_SetDialogIconKind(dialog, ui_DialogPopupIconKind(r.textId));
  // The request's arguments are terminated within their fields by the
  // sender; read them bounded all the same.
  char args[UI_POPUP_ARGS][UI_POPUP_ARG_BYTES];
  for (uint32_t i = 0; i < UI_POPUP_ARGS; i++) {
    const size_t n = strnlen(r.args[i], UI_POPUP_ARG_BYTES - 1);
    std::memcpy(args[i], r.args[i], n);
    args[i][n] = '\0';
  }
  if (r.useTextId != 0) {
    char text[kTextFetchBytes];
    ui_TextGet(r.textId, text, sizeof text);
    if (r.formatArgs != 0) {
      char formatted[kTextFetchBytes];
      ui_FormatText(formatted, sizeof formatted, text, {args[0], args[1], args[2]});
      std::memcpy(text, formatted, sizeof text);
    } else {
      for (const char* a : args) {
        if (a[0] == '\0') continue;
        const size_t used = strnlen(text, sizeof text - 1);
        if (used + 2 >= sizeof text) break;
        text[used] = '\n';
        const size_t n = strnlen(a, sizeof text - used - 2);
        std::memcpy(text + used + 1, a, n);
        text[used + 1 + n] = '\0';
      }
    }
    ui_SetDialogText(dialog, text);
  } else {
    for (auto& line : d->lines) line[0] = '\0';
    for (uint32_t i = 0; i < UI_POPUP_ARGS; i++) std::memcpy(d->lines[i], args[i], UI_POPUP_ARG_BYTES);
  }
  d->closeMode = 1;
  d->displayTimeMs = r.displayTimeMs;
  d->homeOnClose = r.homeOnClose;
  d->closeHook = r.closeHook;
}

void ui_DialogInitByItem(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  switch (d->screen.item) {
    case 72:
      Init72(dialog);
      return;
    case 74:
    case 75:
    case 271:
    case 273:
    case 275:
    case 276:
    case 277:
    case 279:
      ui_PositionDialogInit(dialog);
      return;
    case 376:
      ui_Dialog376Init(dialog);
      return;
    case 377:
      ui_Dialog377Init(dialog);
      return;
    case 378:
      ui_Dialog378Init(dialog);
      return;
    case 379:
      ui_Dialog379Init(dialog);
      return;
    case 78:
      ui_BrightnessInit(dialog);
      return;
    case 81:
      Mode(dialog, 1);
      mmi_PostPlatformInfoRequest(4);
      return;
    case 84:
      Mode(dialog, 1);
      ui_Item84Init(dialog);
      return;
    case 125:
      TextKind(dialog, 209, 5);
      return;
    case 126:
      Mode(dialog, 3);
      TextKind(dialog, 955, 4);
      return;
    case 141:
      ui_ProgModeText(dialog);
      return;
    case 142:
      TextKind(dialog, 181, 0);
      d->keysLocked = 1;
      return;
    case 143:
      Init143(dialog);
      return;
    case 144:
      TextKind(dialog, 54, 4);
      return;
    case 146:
      d->requestId = d->screen.value;
      d->answered = 0;
      d->statusBarOffset = 1;
      TextKind(dialog, 173, 12);
      return;
    case 147:
      ui_DialogFromPopup(dialog);
      return;
    case 151:
      ui_DialogFromPopup(dialog);
      Mode(dialog, 3);
      ui_SetDialogIconKind(dialog, 4);
      return;
    case 152:
      TextKind(dialog, 267, 4);
      Mode(dialog, 3);
      return;
    case 154:
      Init154(dialog);
      return;
    case 189:
      TextKind(dialog, 329, 12);
      return;
    case 191:
      TextKind(dialog, 737, 12);
      return;
    case 192:
      TextKind(dialog, 330, 12);
      return;
    case 195:
      TextKind(dialog, 373, 0);
      return;
    case 203:
      ui_SetDialogTextJoined(dialog, 333, mmi_CallPartyText(), nullptr, 2);
      d->textId = 333;
      Mode(dialog, 1);
      return;
    case 204:
      TextKind(dialog, 332, 5);
      Mode(dialog, 1);
      return;
    case 206:
      TextKind(dialog, 331, 5);
      Mode(dialog, 1);
      return;
    case 219:
      Init219(dialog);
      return;
    case 221:
      TextKind(dialog, 408, 12);
      ui_ChannelRequest(13);
      return;
    case 227:
      ui_DialogFromPopup(dialog);
      Mode(dialog, 0);
      ui_SetDialogIconKind(dialog, 4);
      return;
    case 228:
      TextKind(dialog, 308, 4);
      return;
    case 267:
      ui_ScreenDescFromItem(&d->screen, 267);
      d->screen.kind = 7;
      Mode(dialog, 3);
      TextKind(dialog, 615, 4);
      return;
    case 268:
      TextKind(dialog, 291, 0);
      d->keysLocked = 1;
      return;
    case 269:
      ui_SetDialogIconKind(dialog, 12);
      ui_SetDialogText(dialog, " ");
      d->keysLocked = 1;
      return;
    case 280:
      TextKind(dialog, 473, 12);
      Mode(dialog, 3);
      return;
    case 282:
      Mode(dialog, 3);
      TextKind(dialog, 518, 0);
      return;
    case 283:
      Mode(dialog, 3);
      TextKind(dialog, 519, 0);
      return;
    case 287:
      TextKind(dialog, 627, 4);
      return;
    case 297:
      Mode(dialog, 1);
      mmi_PostPlatformInfoRequest(5);
      return;
    case 395:
      TextKind(dialog, 843, 4);
      Mode(dialog, 1);
      return;
    case 396:
      TextKind(dialog, 844, 2);
      Mode(dialog, 1);
      return;
    case 397:
      ui_PromptInit(dialog);
      return;
    case 49: {
      ui_SetDialogTimed(dialog, 14, 5000);
      ui_GetDialogItemLabel(dialog);
      char a[UI_DIALOG_LINE_BYTES];
      char b[UI_DIALOG_LINE_BYTES];
      char text[2 * UI_DIALOG_LINE_BYTES + 4];
      ui_TextGet(274, a, sizeof a);
      ui_TextGet(sys_IsLocalNode(static_cast<uint8_t>(d->screen.owner)) != 0 ? 275 : 276, b, sizeof b);
      std::snprintf(text, sizeof text, "%s\n \n%s", a, b);
      ui_SetDialogText(dialog, text);
      return;
    }
    case 208:
      Init208(dialog);
      return;
    case 212:
      Init212(dialog);
      return;
    case 215:
    case 220:
      ui_SetDialogIconKind(dialog, 14);
      ui_StepText(dialog);
      return;
    case 274:
      Init274(dialog);
      return;
    case 71:
      // Only while the MMI's mode flag is set; else the dialog stays empty.
      if (mmi_ModeFlag()) {
        TextKind(dialog, mmi_StartupNotDone() ? 31 : 30, 4);
        Mode(dialog, 1);
      }
      return;
    case 199:
      Init199(dialog);
      return;
    case 205:
      Init205(dialog);
      return;
    case 82:
      Init82(dialog);
      return;
    case 145:
      Init145(dialog);
      return;
    case 216:
      Init216(dialog);
      return;
    case 222:
      Init222(dialog);
      return;
    case 272:
      Init272(dialog);
      return;
    case 290:
      Init290(dialog);
      return;
    default:
      InitUnknown(dialog);
      return;
  }
}

