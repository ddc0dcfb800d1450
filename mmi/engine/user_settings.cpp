#include "mmi/engine/user_settings.h"

#include "mmi/engine/home_services.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "ui/status_bar/status_bar.h"

namespace {

struct Kind50Value {
  uint32_t item;
  uint32_t value;
};

struct State {
  uint8_t statusIcon;   // kind 1
  uint8_t textDisplay;  // kind 2
  uint8_t keypadTone;   // kind 3
  uint8_t tone2Enabled;  // kind 6
  uint8_t tone2;
  uint32_t kind11Node;
  uint32_t kind11Value;
  uint32_t kind12Local;  // times the local form ran
  uint8_t kind13;
  uint8_t kind14;
  uint8_t homeRefresh;  // kind 15
  uint8_t kind44;
  uint32_t kind50Item;  // the list item the getter and setter act on
  Kind50Value kind50[MMI_SETTING_KIND50_ITEMS];
  uint32_t kind50Used;
  uint32_t kind51;
  uint8_t kind54;
  uint32_t previewFrom = MMI_BACKLIGHT_NO_LEVEL;  // the level before a preview; NO_LEVEL none
};

State g;

uint8_t Bit(uint32_t v) { return v != 0 ? 1 : 0; }

Kind50Value* Kind50Slot(bool make) {
  const uint32_t used = g.kind50Used < MMI_SETTING_KIND50_ITEMS ? g.kind50Used : MMI_SETTING_KIND50_ITEMS;
  for (uint32_t i = 0; i < used; i++) {
    if (g.kind50[i].item == g.kind50Item) return &g.kind50[i];
  }
  if (!make) return nullptr;
  Kind50Value* v = &g.kind50[g.kind50Used % MMI_SETTING_KIND50_ITEMS];
  g.kind50Used++;
  *v = Kind50Value{g.kind50Item, 0};
  return v;
}

}  // namespace

void mmi_UserSettingsInit() { g = State{}; }

bool mmi_SettingKind1Get() { return g.statusIcon != 0; }

void mmi_SettingKind1Set(uint32_t, uint32_t, uint32_t on, uint32_t, uint32_t, uint32_t) {
  g.statusIcon = Bit(on);
  ui_StatusSlot5Show(0);
}

uint32_t mmi_SettingKind2Get() { return g.textDisplay; }
void mmi_SettingKind2Set(uint32_t, uint32_t on) { g.textDisplay = Bit(on); }

uint32_t mmi_SettingKind3Get() { return g.keypadTone; }
void mmi_SettingKind3Set(uint32_t value) { g.keypadTone = Bit(value); }

uint32_t mmi_SettingKind4Get() { return mmi_BacklightModeItem(); }
void mmi_SettingKind4Set(uint32_t value) { mmi_BacklightModeSet(mmi_BacklightModeFromItem(value)); }

uint32_t mmi_SettingKind5Get() { return mmi_BacklightLevel(); }

uint32_t mmi_SettingKind5Set(uint32_t level, uint32_t persist) {
  g.previewFrom = MMI_BACKLIGHT_NO_LEVEL;
  return mmi_BacklightLevelSet(level, persist) ? 1 : 0;
}

void mmi_SettingKind5Preview(uint32_t level) {
  if (level == 0) return;
  if (g.previewFrom == MMI_BACKLIGHT_NO_LEVEL) g.previewFrom = mmi_BacklightLevel();
  (void)mmi_BacklightLevelSet(level, 0);
}

void mmi_SettingKind5PreviewEnd() {
  if (g.previewFrom == MMI_BACKLIGHT_NO_LEVEL) return;
  const uint32_t level = g.previewFrom;
  g.previewFrom = MMI_BACKLIGHT_NO_LEVEL;
  (void)mmi_BacklightLevelSet(level, 0);
}

uint32_t mmi_SettingKind6Enabled() { return g.tone2Enabled; }
uint32_t mmi_SettingKind6Get() { return g.tone2; }
void mmi_SettingKind6Enable(uint32_t on, uint32_t) { g.tone2Enabled = Bit(on); }
void mmi_SettingKind6Set(uint32_t flag) { g.tone2 = Bit(flag); }

void mmi_SettingKind11Set(uint32_t node, uint32_t value, uint32_t) {
  g.kind11Node = node;
  g.kind11Value = value;
}

void mmi_SettingKind11Last(uint32_t* node, uint32_t* value) {
  *node = g.kind11Node;
  *value = g.kind11Value;
}

void mmi_SettingKind12Local() { g.kind12Local++; }
uint32_t mmi_SettingKind12LocalCount() { return g.kind12Local; }

uint32_t mmi_SettingKind13Get() { return g.kind13; }
void mmi_SettingKind13Set(uint32_t value) { g.kind13 = Bit(value); }
uint32_t mmi_SettingKind14Get() { return g.kind14; }
void mmi_SettingKind14Set(uint32_t value) { g.kind14 = Bit(value); }

uint32_t mmi_SettingKind15Get() { return g.homeRefresh; }
void mmi_SettingKind15Store(uint32_t on) { g.homeRefresh = Bit(on); }

void mmi_SettingKind30Set(uint32_t) { mmi_HomeRefresh(0); }

uint32_t mmi_SettingKind43State() { return mmi_HeadEnableState(); }
void mmi_SettingKind43Set(uint32_t flag) { mmi_HeadEnableStateSet(flag); }

uint32_t mmi_SettingKind44Get() { return g.kind44; }
void mmi_SettingKind44Note(uint32_t on) { g.kind44 = Bit(on); }

void mmi_SettingKind50Prepare(uint32_t state) { g.kind50Item = state; }

uint32_t mmi_SettingKind50Get() {
  const Kind50Value* v = Kind50Slot(false);
  return v != nullptr ? v->value : 0;
}

void mmi_SettingKind50Set(uint32_t value) { Kind50Slot(true)->value = value; }

uint32_t mmi_SettingKind51Get() { return g.kind51; }
void mmi_SettingKind51Set(uint32_t value) { g.kind51 = value; }

uint32_t mmi_SettingKind54Get() { return g.kind54; }
void mmi_SettingKind54On() { g.kind54 = 1; }
void mmi_SettingKind54Off() { g.kind54 = 0; }
