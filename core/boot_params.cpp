#include "core/boot_params.h"

#include <cstring>

#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kFlagListLong = 256;

struct BootParams {
  char mode;
  char restart;
  char sub;
  char image;
  bool n_option;
  bool p_option;
  uint8_t flags[2];  // 'F', 'S'
};

constexpr BootParams kDefaults = {'H', 0, 0, 'A', false, false, {0, 0}};
BootParams g_params = kDefaults;

// Next free text byte while the firmware rebuilds the area.
uint32_t g_text_end = BOOT_AREA_TEXTS;

uint8_t* Byte(uint32_t target) { return static_cast<uint8_t*>(hal_BootAddr(target)); }

uint32_t GetWord(uint32_t target) {
  const uint8_t* p = Byte(target);
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

void PutWord(uint32_t target, uint32_t v) {
  uint8_t* p = Byte(target);
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// One argument text: where it starts and how many characters it has.
struct Text {
  uint32_t at;
  uint32_t len;
};

// A text is good when it starts inside the text range and its terminator lies
// inside the area.
bool ReadText(uint32_t at, Text* out) {
  if (at < BOOT_AREA_TEXTS || at > BOOT_AREA_TEXT_LAST_START) return false;
  for (uint32_t a = at; a <= BOOT_AREA_LAST; a++) {
    if (*Byte(a) == 0) {
      *out = Text{at, a - at};
      return true;
    }
  }
  return false;
}

// The character at pos, or dflt when the text ends before it.
char CharAt(const Text& t, uint32_t pos, char dflt) {
  return pos < t.len ? static_cast<char>(*Byte(t.at + pos)) : dflt;
}

char Mode(char c) {
  switch (c) {
    case 'H':
    case 'S':
    case 'm':
    case 'n':
    case 'q':
      return c;
    default:
      return 'H';
  }
}

bool HasOptions(char mode) { return mode == 'm' || mode == 'n' || mode == 'q'; }

}  // namespace

uint32_t sys_BootParamsParse() {
  g_params = kDefaults;
  uint32_t count = GetWord(BOOT_AREA_COUNT);
  if (count > BOOT_AREA_MAX_ARGS) count = BOOT_AREA_MAX_ARGS;
  if (GetWord(BOOT_AREA_VECTOR_PTR) != BOOT_AREA_VECTOR) count = 0;
  Text args[BOOT_AREA_MAX_ARGS] = {};
  uint32_t good = 0;
  while (good < count && ReadText(GetWord(BOOT_AREA_VECTOR + 4 * good), &args[good])) good++;
  if (good == 0) return 0;

  BootParams& p = g_params;
  const bool tagged = CharAt(args[0], 4, 0) == 'B';
  if (tagged) {
    if (good < 5) return 1;
    p.mode = Mode(CharAt(args[1], 0, p.mode));
    if (HasOptions(p.mode)) {
      p.n_option = CharAt(args[1], 1, 0) == 'N';
      p.sub = CharAt(args[1], 2, p.sub);
    }
    p.restart = CharAt(args[2], 0, p.restart);
    p.p_option = CharAt(args[3], 0, 0) == 'P';
    p.image = CharAt(args[4], 1, p.image);
    if (good > 7) {
      const Text& list = args[7];
      if (list.len > kFlagListLong) log_Error(BOOT_LOG_FLAGS_LONG, HAL_HERE(), list.len, 0);
      for (uint32_t i = 0; i < list.len; i++) {
        const char c = CharAt(list, i, 0);
        if (c == 'F') p.flags[0] = 1;
        if (c == 'S') p.flags[1] = 1;
      }
    }
    return 1;
  }
  if (good >= 2) {
    p.mode = Mode(CharAt(args[1], 0, p.mode));
    p.n_option = CharAt(args[1], 1, 0) == 'N';
    p.sub = CharAt(args[1], 2, p.sub);
    p.image = CharAt(args[1], 3, p.image);
    p.restart = CharAt(args[1], 4, p.restart);
  }
  return 0;
}

char sys_BootModeLetter() { return g_params.mode; }
char sys_BootReasonChar() { return g_params.restart; }
uint32_t sys_BootModeIsM() { return g_params.mode == 'm' || g_params.p_option ? 1 : 0; }
char sys_BootSubLetter() { return g_params.sub; }
uint32_t sys_BootNOptionAbsent() { return g_params.n_option ? 0 : 1; }
uint32_t sys_BootNotPowerUp() { return g_params.mode != 'H' ? 1 : 0; }
char sys_BootImageLetter() { return g_params.image; }
const uint8_t* sys_BootFlags() { return g_params.flags; }

void sys_BootAreaClear() {
  PutWord(BOOT_AREA_COUNT, 0);
  PutWord(BOOT_AREA_VECTOR_PTR, BOOT_AREA_VECTOR);
  PutWord(BOOT_AREA_ENV_PTR, BOOT_AREA_ENV);
  std::memset(Byte(BOOT_AREA_VECTOR), 0, BOOT_AREA_LAST + 1 - BOOT_AREA_VECTOR);
  g_text_end = BOOT_AREA_TEXTS;
}

uint32_t sys_BootAreaAddText(const char* text) {
  const uint32_t count = GetWord(BOOT_AREA_COUNT);
  if (count >= BOOT_AREA_MAX_ARGS) return 0;
  const size_t len = std::strlen(text);
  if (g_text_end > BOOT_AREA_TEXT_LAST_START || len > BOOT_AREA_WRITE_LAST - g_text_end) return 0;
  std::memcpy(Byte(g_text_end), text, len + 1);
  PutWord(BOOT_AREA_VECTOR + 4 * count, g_text_end);
  PutWord(BOOT_AREA_COUNT, count + 1);
  g_text_end += static_cast<uint32_t>(len) + 1;
  return 1;
}
