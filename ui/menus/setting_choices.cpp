#include "ui/menus/setting_choices.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/location_requests.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/display/frame_buffer.h"
#include "ui/position/clock_screen.h"
#include "ui/status_bar/status_bar.h"

namespace {

// How a kind's initial row is found.
enum class Get : uint8_t {
  None,    // row 0 stays
  Pers,    // 0x1C59; the row follows the answer
  Kind1,   // the getters below, each with its encoding
  Kind2,
  Kind3,
  Kind4,
  Kind5,
  Kind6,
  Kind11,
  Kind13,
  Kind14,
  Kind15,
  Kind23,
  Kind30,
  Kind33,
  Kind40,
  Kind42,
  Kind43,
  Kind44,
  Kind45,
  Kind46,
  Kind49,
  Kind50,
  Kind51,
  Kind54,
  Kind55,
  Kind56,
};

// What selecting a row does.
enum class Set : uint8_t {
  None,
  Pers,  // 0x1C5B with the kind's feature code
  Kind1,
  Kind2,
  Kind3,
  Kind4,
  Kind5,
  Kind6,
  Kind11,
  Kind12,
  Kind13,
  Kind14,
  Kind15,
  Kind23,
  Kind30,
  Kind33,
  Kind42,
  Kind43,
  Kind44,
  Kind45,
  Kind49,
  Kind50,
  Kind51,
  Kind54,
  Kind55,
  Kind56,
};

// What the list does after its setter ran.
enum class After : uint8_t { Close, Stay, Home };

struct KindRule {
  Get get;
  Set set;
  After after;
  bool wraps;
};

constexpr KindRule kNone{Get::None, Set::None, After::Close, true};

// Kinds 29 and 32 would read their setting through a local query and 32
// would set it through a feature operation, but no module of the radio
// keeps either setting: their lists open on row 0 and selecting a row only
// closes the list.

constexpr KindRule kKinds[UI_SETTING_KINDS] = {
    kNone,                                          // 0: no setting
    {Get::Kind1, Set::Kind1, After::Close, true},   // 1
    {Get::Kind2, Set::Kind2, After::Close, true},   // 2
    {Get::Kind3, Set::Kind3, After::Close, true},   // 3
    {Get::Kind4, Set::Kind4, After::Close, true},   // 4
    {Get::Kind5, Set::Kind5, After::Close, true},   // 5
    {Get::Kind6, Set::Kind6, After::Close, true},   // 6
    {Get::Pers, Set::Pers, After::Close, true},     // 7
    {Get::Pers, Set::Pers, After::Stay, true},      // 8
    kNone,                                          // 9
    {Get::Pers, Set::Pers, After::Close, true},     // 10
    {Get::Kind11, Set::Kind11, After::Close, true}, // 11
    {Get::Pers, Set::Kind12, After::Close, true},   // 12
    {Get::Kind13, Set::Kind13, After::Close, true}, // 13
    {Get::Kind14, Set::Kind14, After::Close, true}, // 14
    {Get::Kind15, Set::Kind15, After::Close, true}, // 15
    {Get::Pers, Set::Pers, After::Close, true},     // 16
    {Get::Pers, Set::None, After::Close, true},     // 17
    kNone,                                          // 18
    kNone,                                          // 19
    {Get::Pers, Set::None, After::Close, true},     // 20
    kNone,                                          // 21
    {Get::Pers, Set::Pers, After::Close, true},     // 22
    {Get::Kind23, Set::Kind23, After::Close, true}, // 23
    kNone,                                          // 24
    kNone,                                          // 25
    {Get::Pers, Set::Pers, After::Stay, true},      // 26
    {Get::Pers, Set::None, After::Close, true},     // 27
    kNone,                                          // 28
    kNone,                                          // 29 (see above)
    {Get::Kind30, Set::Kind30, After::Close, true}, // 30
    kNone,                                          // 31
    kNone,                                          // 32 (see above)
    {Get::Kind33, Set::Kind33, After::Close, true}, // 33
    {Get::Pers, Set::Pers, After::Close, true},     // 34
    kNone,                                          // 35
    kNone,                                          // 36
    kNone,                                          // 37
    kNone,                                          // 38
    kNone,                                          // 39
    {Get::Kind40, Set::Pers, After::Close, true},   // 40
    kNone,                                          // 41
    {Get::Kind42, Set::Kind42, After::Close, true}, // 42
    {Get::Kind43, Set::Kind43, After::Stay, false}, // 43
    {Get::Kind44, Set::Kind44, After::Close, true}, // 44
    {Get::Kind45, Set::Kind45, After::Home, true},  // 45
    {Get::Kind46, Set::Pers, After::Close, true},   // 46
    kNone,                                          // 47
    kNone,                                          // 48
    {Get::Kind49, Set::Kind49, After::Close, true}, // 49
    {Get::Kind50, Set::Kind50, After::Close, true}, // 50
    {Get::Kind51, Set::Kind51, After::Close, true}, // 51
    kNone,                                          // 52
    kNone,                                          // 53
    {Get::Kind54, Set::Kind54, After::Home, false}, // 54
    {Get::Kind55, Set::Kind55, After::Close, true}, // 55
    {Get::Kind56, Set::Kind56, After::Close, true}, // 56
};

constexpr bool OnlyKinds43And54DontWrap() {
  for (uint32_t k = 0; k < UI_SETTING_KINDS; k++) {
    if (kKinds[k].wraps != (k != 43 && k != 54)) return false;
  }
  return true;
}
static_assert(OnlyKinds43And54DontWrap(), "kinds 43 and 54 never wrap, every other list may");

// Feature codes of the PERS requests (-1: none).
struct FeatureRow {
  uint8_t kind;
  int8_t query;
  int8_t set;
  uint8_t argument;
};
constexpr FeatureRow kFeatures[] = {
    {7, 11, 11, 0},  {8, 10, 10, 0}, {10, 1, 1, 0},  {12, 9, 9, 0},   {16, 0, 0, 0},    {17, 16, -1, 0},
    {20, 5, -1, 0},  {22, 12, 12, 0}, {26, 13, 13, 0}, {27, 14, -1, 0}, {34, 4, 4, 0},   {40, -1, 2, 0},
    {44, -1, 18, 1}, {46, -1, 8, 2},
};

constexpr uint32_t kItem28 = 28;
constexpr uint32_t kLockInput = 7;
constexpr uint32_t kIndicationBase30 = 132;
constexpr uint32_t kIndication43 = 133;

const KindRule& Rule(uint32_t kind) { return kind < UI_SETTING_KINDS ? kKinds[kind] : kNone; }

const FeatureRow* Feature(uint32_t kind) {
  for (const FeatureRow& f : kFeatures) {
    if (f.kind == kind) return &f;
  }
  return nullptr;
}

uint32_t Fault(uint32_t kind, uint32_t value, uint32_t first) {
  log_Error(UI_LOG_SETTING_VALUE, HAL_HERE(), kind, value);
  return first;
}

// A 0/1 getter value as the row of an encoding (first, second).
uint32_t Pair(uint32_t kind, uint32_t v, uint32_t first, uint32_t second) {
  if (v == 0) return first;
  if (v == 1) return second;
  return Fault(kind, v, first);
}

uint32_t OffOn(uint32_t kind, uint32_t v) { return Pair(kind, v, 1, 2); }

uint32_t Level(uint32_t row) { return row >= 4 && row <= 6 ? row - 3 : 0; }

// Display modes of the five-level rows 79, 80, 81, 83, 82 (levels 1..5).
uint32_t DisplayMode(uint32_t row) {
  switch (row) {
    case 79:
      return 1;
    case 80:
      return 2;
    case 81:
      return 3;
    case 82:
      return 5;
    case 83:
      return 4;
    default:
      return 0;
  }
}

uint8_t Head() { return mmi_CurrentHeadIndex(); }

uint32_t MenuKind(const ListScreenState* s) { return s->choice.settingKind; }

// The current value's row of a kind with a getter; 0 when the kind has none
// or the row follows an answer.
uint32_t CurrentRow(uint32_t kind, const ListScreenState* s) {
  switch (Rule(kind).get) {
    case Get::None:
      return 0;
    case Get::Pers:
      ui_SettingQueryPost(kind);
      return 0;
    case Get::Kind1:
      return OffOn(kind, mmi_SettingKind1Get() ? 1 : 0);
    case Get::Kind2:
      return OffOn(kind, mmi_SettingKind2Get());
    case Get::Kind3:
      return Pair(kind, mmi_SettingKind3Get(), 4, 6);
    case Get::Kind4:
      return mmi_SettingKind4Get();
    case Get::Kind5: {
      const uint32_t v = mmi_SettingKind5Get();
      return v >= 1 && v <= 3 ? v + 3 : Fault(kind, v, 4);
    }
    case Get::Kind6:
      return mmi_SettingKind6Enabled() == 0 ? 1 : Pair(kind, mmi_SettingKind6Get(), 4, 6);
    case Get::Kind11:
      return mmi_CurrentHeadCallActive() ? 21 : 20;
    case Get::Kind13:
      return OffOn(kind, mmi_SettingKind13Get());
    case Get::Kind14:
      return OffOn(kind, mmi_SettingKind14Get());
    case Get::Kind15:
      return OffOn(kind, mmi_SettingKind15Get());
    case Get::Kind23:
      return OffOn(kind, mmi_SettingKind23Get() ? 1 : 0);
    case Get::Kind30:
      return OffOn(kind, mmi_SettingKind30Get() ? 1 : 0);
    case Get::Kind33:
      return 1;
    case Get::Kind40:
      return OffOn(kind, mmi_SettingKind40Get(Head()));
    case Get::Kind42:
      return Pair(kind, ui_StatusSignalNumericGet(), 14, 15);
    case Get::Kind43:
      return mmi_SettingKind43Get(Head()) == 1 ? 27 : 28;
    case Get::Kind44:
      return Pair(kind, mmi_SettingKind44Get(), 18, 19);
    case Get::Kind45:
      mmi_LocationRequest3();
      return 0;
    case Get::Kind46:
      return mmi_SettingKind46Get() ? 1 : 2;
    case Get::Kind49:
      return mmi_SettingKind49Get() == 1 ? 25 : 26;
    case Get::Kind50:
      mmi_SettingKind50Prepare(s->screen.item);
      return mmi_SettingKind50Get();
    case Get::Kind51:
      return mmi_SettingKind51Get();
    case Get::Kind54:
      return mmi_SettingKind54Get() == 0 ? 19 : 18;
    case Get::Kind55:
      return OffOn(kind, ui_DisplayFlipGet());
    case Get::Kind56:
      switch (ui_DisplayModeGet()) {
        case 2:
          return 80;
        case 3:
          return 81;
        case 4:
          return 83;
        case 5:
          return 82;
        default:
          return 79;
      }
  }
  return 0;
}

// Runs the kind's setter for the row value; answers what the list does next.
After Apply(uint32_t kind, uint32_t v, QwWindow* screen) {
  const uint32_t on = v == 2 ? 1 : 0;
  const After after = Rule(kind).after;
  switch (Rule(kind).set) {
    case Set::None:
      break;
    case Set::Pers:
      ui_SettingApplyPost(kind, v);
      break;
    case Set::Kind1:
      mmi_SettingKind1Set(0, 1, on, 0, 0, 0);
      break;
    case Set::Kind2:
      mmi_SettingKind2Set(1, on);
      break;
    case Set::Kind3:
      ui_ChoiceTone(v);
      break;
    case Set::Kind4:
      mmi_SettingKind4Set(v);
      mmi_IndicateAccept();
      break;
    case Set::Kind5:
      if (Level(v) != 0 && mmi_SettingKind5Set(Level(v), 1) != 0) {
        mmi_IndicateAccept();
      } else {
        mmi_IndicateReject();
      }
      break;
    case Set::Kind6:
      if (v == 4 || v == 6) {
        mmi_SettingKind6Enable(1, 0);
        mmi_SettingKind6Set(v == 6 ? 1 : 0);
      } else if (v == 1) {
        mmi_SettingKind6Enable(0, 0);
      }
      break;
    case Set::Kind11:
      mmi_IndicateAccept();
      if (v == 21) {
        if (mmi_CurrentHeadCallActive()) mmi_SettingKind11Set(sys_LocalNodeId(), mmi_SettingKind11Arg(Head()), 0);
        return After::Home;
      }
      if (v == 20) {
        (void)ui_ScreenOpen(screen, kItem28, 0);
        return After::Stay;
      }
      break;
    case Set::Kind12:
      if (mmi_CurrentHeadCallActive()) {
        mmi_SettingKind12Local();
      } else {
        ui_SettingApplyPost(kind, v);
      }
      break;
    case Set::Kind13:
      mmi_SettingKind13Set(on);
      break;
    case Set::Kind14:
      mmi_SettingKind14Set(on);
      break;
    case Set::Kind15:
      mmi_IndicateAccept();
      mmi_SettingKind15Store(on);
      mmi_HomeRefresh(on);
      break;
    case Set::Kind23:
      mmi_SettingKind23Set(on);
      break;
    case Set::Kind30:
      mmi_IndicationEvent(on, kIndicationBase30 + on, 0);
      mmi_SettingKind30Store(static_cast<uint8_t>(on));
      mmi_SettingKind30Set(on);
      break;
    case Set::Kind33:
      if (v == 2) {
        mmi_LockInput(kLockInput);
        return After::Home;
      }
      break;
    case Set::Kind42:
      mmi_IndicateAccept();
      ui_StatusSignalNumericSet(v == 15 ? 1 : 0);
      break;
    case Set::Kind43: {
      const uint32_t state = mmi_SettingKind43State();
      if ((state != 0 && v == 27) || (state != 1 && v == 28)) return After::Home;
      mmi_SettingKind43Set(v == 27 ? 1 : 0);
      mmi_IndicationEvent(on, kIndication43, 0);
      break;
    }
    case Set::Kind44:
      // Row 19 is the feature's "on": mode 1; row 18 mode 3.
      ui_SettingApplyPost(kind, v == 19 ? 1 : v);
      mmi_SettingKind44Note(v == 19 ? 1 : 0);
      break;
    case Set::Kind45:
      mmi_LocationRequest4(on);
      mmi_IndicateAccept();
      break;
    case Set::Kind49:
      mmi_SettingKind49Set(v != 26 ? 1 : 0);
      mmi_IndicateAccept();
      break;
    case Set::Kind50:
      mmi_SettingKind50Set(v);
      mmi_IndicateAccept();
      break;
    case Set::Kind51:
      mmi_SettingKind51Set(v);
      mmi_IndicateAccept();
      break;
    case Set::Kind54:
      if (v == 18) {
        mmi_SettingKind54On();
      } else {
        mmi_SettingKind54Off();
      }
      mmi_IndicateAccept();
      break;
    case Set::Kind55:
      ui_DisplayFlipSet(on);
      mmi_IndicateAccept();
      break;
    case Set::Kind56: {
      const uint32_t mode = DisplayMode(v);
      if (mode == 0) {
        mmi_IndicateReject();
        break;
      }
      ui_DisplayModeSet(mode);
      mmi_IndicateAccept();
      if (mode == 3 || mode == 4) (void)ui_HomeBroadcastRefresh();
      break;
    }
  }
  return after;
}

void Finish(QwWindow* screen, After after) {
  switch (after) {
    case After::Close:
      (void)ui_ScreenClose(screen);
      break;
    case After::Home:
      ui_HomeReturnSchedule();
      break;
    case After::Stay:
      break;
  }
}

}  // namespace

bool ui_SettingKindWraps(uint32_t kind) { return Rule(kind).wraps; }

// The display takes modes 3, 4 and 5 only in colour: on the monochrome
// display such a row would log a fault on select and leave the glass as it
// was, so the list does not offer it.
bool ui_ChoiceRowOffered(uint32_t kind, uint32_t value) {
  if (kind != 56) return true;
  const uint32_t mode = DisplayMode(value);
  return (mode != 3 && mode != 4 && mode != 5) || ui_DisplayIsColour();
}

void ui_ChoiceSelectCurrent(ListScreenState* s) {
  if (s == nullptr) return;
  const uint32_t initial = s->choice.initialValue;
  if (initial != 0) {
    ui_ChoiceSelectValue(s, initial);
    return;
  }
  const uint32_t row = CurrentRow(MenuKind(s), s);
  if (row != 0) ui_ChoiceSelectValue(s, row);
}

void ui_ChoiceSelectValue(ListScreenState* s, uint32_t value) {
  if (s == nullptr) return;
  s->choice.initialValue = value;
  if (s->cursor.count == 0) {
    log_Error(UI_LOG_CHOICE_EMPTY, HAL_HERE(), value, 0);
    return;
  }
  for (uint32_t step = 0; step < s->cursor.count; step++) {
    if (s->rows[s->cursor.selected].value == value) return;
    (void)ui_ListCursorDown(s, true);
  }
  if (s->rows[s->cursor.selected].value != value) log_Error(UI_LOG_CHOICE_MISSING, HAL_HERE(), value, s->cursor.count);
}

void ui_ChoiceApply(QwWindow* screen) {
  ListScreenState* s = ui_ListScreenStateOf(screen);
  if (s == nullptr) return;
  mmi_ButtonActedSet();
  const uint32_t value = s->cursor.count > 0 ? s->rows[s->cursor.selected].value : 0;
  const ChoiceListSetup& t = s->choice;
  if (t.select != nullptr) {
    const uint32_t r = t.select(screen, value);
    Finish(screen, r == 0 ? After::Close : (r == 1 ? After::Home : After::Stay));
    return;
  }
  Finish(screen, Apply(t.settingKind, value, screen));
}

void ui_ChoicePreview(ListScreenState* s) {
  if (s == nullptr || s->cursor.count == 0) return;
  const uint32_t v = s->rows[s->cursor.selected].value;
  switch (MenuKind(s)) {
    case 5:
      mmi_SettingKind5Preview(Level(v));
      break;
    case 56: {
      const uint32_t mode = DisplayMode(v);
      ui_DisplayModeSetTemporary(mode);
      if (mode == 3 || mode == 4) (void)ui_HomeBroadcastRefresh();
      break;
    }
    default:
      break;
  }
}

void ui_ChoicePreviewUndo(ListScreenState* s) {
  if (s == nullptr) return;
  switch (MenuKind(s)) {
    case 5:
      mmi_SettingKind5PreviewEnd();
      break;
    case 56: {
      ui_DisplayModeRestore();
      const uint32_t mode = ui_DisplayModeGet();
      if (mode == 3 || mode == 4) (void)ui_HomeBroadcastRefresh();
      break;
    }
    default:
      break;
  }
}

bool ui_ChoiceSettingAnswer(ListScreenState* s, const TaskMessage* m) {
  if (s == nullptr || m == nullptr) return false;
  if (m->size < UI_SETTING_ANSWER_SIZE) {
    log_Error(UI_LOG_SETTING_ANSWER, HAL_HERE(), m->size, 0);
    return false;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kind = sys_GetBe32(b + 12);
  if (kind == UI_SETTING_ANSWER_STATE) {
    ui_ChoiceSelectValue(s, b[16] != 0 ? 2 : 1);
    return true;
  }
  // Kinds 6..9 are the location requests' replies, as on the home screen.
  if (kind >= 6 && kind <= 9) mmi_LocationReplyPopup(m);
  return false;
}

void ui_ChoiceTone(uint32_t value) {
  if (value == 4) {
    mmi_SettingKind3Set(0);
  } else if (value == 6) {
    mmi_SettingKind3Set(1);
  }
}

void ui_SettingQueryPost(uint32_t kind) {
  const FeatureRow* f = Feature(kind);
  if (f == nullptr || f->query < 0) {
    log_Error(UI_LOG_SETTING_QUERY, HAL_HERE(), kind, 0);
    return;
  }
  mmi_PostServiceQuery(static_cast<uint32_t>(f->query));
}

void ui_SettingApplyPost(uint32_t kind, uint32_t value) {
  const uint32_t mode = value == 1 ? 1 : 3;
  const FeatureRow* f = Feature(kind);
  if (f == nullptr || f->set < 0) {
    log_Error(UI_LOG_SETTING_APPLY, HAL_HERE(), kind, value);
    mmi_PostServiceControl(UI_SETTING_FALLBACK_CODE, mode, 0);
    return;
  }
  mmi_PostServiceControl(static_cast<uint32_t>(f->set), mode, f->argument);
}
