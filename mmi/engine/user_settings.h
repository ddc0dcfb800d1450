// The user settings of the MMI engine that choice lists and menu functions
// read and change (by setting kind):
//
//   kind  setting                          where it lives
//   1     status icon of slot 5 shown      here; the setter redraws slot 5
//   2     text display                     here
//   3     keypad tone (0 low, 1 high)      here
//   4     backlight mode, as its list item the backlight (NV variable 85)
//   5     backlight level 1..3             the backlight (NV variable 84)
//   6     second tone: enabled and level   here
//   11    the selection sent for a call    here (node and value)
//   12    the call-time local form of 12   here
//   13    setting 13 (0/1)                 here
//   14    setting 14 (0/1)                 here
//   15    home-screen refresh option       here
//   30    aliases shown                    the screens (set from the head's report)
//   43    radio enable state               the current head (settingMode)
//   44    feature 18 as last set           here (noted when the list sends it)
//   50    value per list item              here (four items)
//   51    value                            here
//   54    on/off                           here
//
// Held in RAM from the engine's start (mmi_UserSettingsInit); the backlight
// keeps its own across power cycles. Each getter reads the current setting;
// each setter changes it and reports its own failures (only the level's
// setter answers one).
//
// UIMMI_ENGINE task (the screens' choice lists run their setters there too).
#pragma once

#include <cstdint>

constexpr uint32_t MMI_SETTING_KIND50_ITEMS = 4;

void mmi_UserSettingsInit();

bool mmi_SettingKind1Get();
void mmi_SettingKind1Set(uint32_t a, uint32_t b, uint32_t on, uint32_t d, uint32_t e, uint32_t f);
uint32_t mmi_SettingKind2Get();
void mmi_SettingKind2Set(uint32_t a, uint32_t on);
uint32_t mmi_SettingKind3Get();
void mmi_SettingKind3Set(uint32_t value);
// The backlight mode as a list value (1 off, 84 timed, 85 on).
uint32_t mmi_SettingKind4Get();
void mmi_SettingKind4Set(uint32_t value);
// The backlight level; the preview shows a level without storing it and its
// end puts back the level from before the preview (a stored level ends it).
uint32_t mmi_SettingKind5Get();
uint32_t mmi_SettingKind5Set(uint32_t level, uint32_t persist);
void mmi_SettingKind5Preview(uint32_t level);
void mmi_SettingKind5PreviewEnd();
uint32_t mmi_SettingKind6Enabled();
uint32_t mmi_SettingKind6Get();
void mmi_SettingKind6Enable(uint32_t on, uint32_t b);
void mmi_SettingKind6Set(uint32_t flag);
void mmi_SettingKind11Set(uint32_t node, uint32_t value, uint32_t c);
void mmi_SettingKind11Last(uint32_t* node, uint32_t* value);
void mmi_SettingKind12Local();
uint32_t mmi_SettingKind12LocalCount();
uint32_t mmi_SettingKind13Get();
void mmi_SettingKind13Set(uint32_t value);
uint32_t mmi_SettingKind14Get();
void mmi_SettingKind14Set(uint32_t value);
uint32_t mmi_SettingKind15Get();
void mmi_SettingKind15Store(uint32_t on);
// Aliases shown: the screens store the flag; the setter redraws the home
// screen, whose names follow it.
void mmi_SettingKind30Set(uint32_t on);
// The radio enable state of the current head.
uint32_t mmi_SettingKind43State();
void mmi_SettingKind43Set(uint32_t flag);
uint32_t mmi_SettingKind44Get();
void mmi_SettingKind44Note(uint32_t on);
// Kind 50 keeps one value per list item (the list's item is the state);
// a fifth item takes the oldest place.
void mmi_SettingKind50Prepare(uint32_t state);
uint32_t mmi_SettingKind50Get();
void mmi_SettingKind50Set(uint32_t value);
uint32_t mmi_SettingKind51Get();
void mmi_SettingKind51Set(uint32_t value);
uint32_t mmi_SettingKind54Get();
void mmi_SettingKind54On();
void mmi_SettingKind54Off();
