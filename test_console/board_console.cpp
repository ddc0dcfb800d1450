// Test-console commands of the board drivers; see board_console.h.
#include "test_console/board_console.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "drivers/accessory.h"
#include "drivers/board_identity.h"
#include "drivers/display.h"
#include "drivers/io_expander.h"
#include "drivers/rtc.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kIndirectLast = 256;
constexpr uint32_t kJoinedMax = 24;

void Bad(ConsoleReply* reply) { reply->status = IO_CONSOLE_BAD_PARAMETERS; }

// The integer parameters when there are exactly n of them and each lies in its range.
bool Ints(const ConsoleCommand* c, uint32_t n, const int32_t (*range)[2]) {
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) == 0) return false;
  if (cctm_IntListCount(&c->params) != n) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (cctm_IntListInRange(&c->params, i, range[i][0], range[i][1]) == 0) return false;
  }
  return true;
}

int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }

void Text(ConsoleReply* reply, const char* text) { cctm_TextSet(&reply->value, text); }

// Whole-text parses: every character must be used.
bool ParseDate(const char* s, struct tm* t) {
  int used = 0;
  if (sscanf(s, "%4d-%2d-%2d%n", &t->tm_year, &t->tm_mon, &t->tm_mday, &used) != 3 || s[used] != '\0') return false;
  t->tm_year -= 1900;
  t->tm_mon -= 1;
  return true;
}

bool ParseDateTime(const char* s, struct tm* t) {
  int used = 0;
  if (sscanf(s, "%4d-%2d-%2d %2d:%2d:%2d%n", &t->tm_year, &t->tm_mon, &t->tm_mday, &t->tm_hour, &t->tm_min,
             &t->tm_sec, &used) != 6 ||
      s[used] != '\0') {
    return false;
  }
  t->tm_year -= 1900;
  t->tm_mon -= 1;
  return true;
}

void Set151(ConsoleReply* reply, struct tm* t) {
  if (!io_RtcTimeValid(t) || io_RtcMakeTime(t) == -1) {
    Text(reply, "Invalid date/time string");
    Bad(reply);
    return;
  }
  if (io_RtcSetTime(t) == -1) SYS_FATAL(0, 151);
}

}  // namespace

void cctm_Cmd52(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[1][2] = {{0, 10}};
  if (!Ints(c, 1, kRange)) return Bad(reply);
  io_DisplayTestPattern(Arg(c, 0));
}

void cctm_Cmd151(ConsoleCommand* c, ConsoleReply* reply) {
  const bool line = cctm_ValueKindIs(&c->params, sidata_FLAVOUR_COMMAND_LINE) != 0;
  const uint32_t n = line ? cctm_TokenCount(&c->params) : 0;
  struct tm now {};
  const bool valid = io_RtcGetTime(&now) != -1;
  if (n == 0) {
    if (!valid) return Text(reply, "RTC does NOT have valid time.");
    char text[80];  // room for any int fields, so the format can never cut
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
             now.tm_hour, now.tm_min, now.tm_sec);
    return Text(reply, text);
  }
  if (n > 2) return Bad(reply);
  struct tm t {};
  t.tm_isdst = -1;
  if (n == 1) {
    if (!valid) {
      Text(reply, "RTC does NOT have valid time, please specify date AND time..");
      return Bad(reply);
    }
    if (!ParseDate(cctm_TokenGet(&c->params, 0), &t)) {
      Text(reply, "Invalid date/time string");
      return Bad(reply);
    }
    t.tm_hour = now.tm_hour;
    t.tm_min = now.tm_min;
    t.tm_sec = now.tm_sec;
    return Set151(reply, &t);
  }
  char joined[kJoinedMax + 1];
  const int len = snprintf(joined, sizeof joined, "%s %s", cctm_TokenGet(&c->params, 0), cctm_TokenGet(&c->params, 1));
  if (len < 0 || static_cast<uint32_t>(len) > kJoinedMax || !ParseDateTime(joined, &t)) {
    Text(reply, "Invalid date/time string");
    return Bad(reply);
  }
  Set151(reply, &t);
}

void cctm_Cmd325(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[1][2] = {{0, 3}};
  if (!Ints(c, 1, kRange)) return Bad(reply);
  static constexpr uint8_t kBits[4] = {0x0, 0x2, 0x4, 0x6};
  io_ExpanderWrite(0, kBits[Arg(c, 0)], 0x6);
}

void cctm_Cmd327(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[1][2] = {{0, 3}};
  if (!Ints(c, 1, kRange)) return Bad(reply);
  io_ExpanderSetBits(0, 0x1, Arg(c, 0) != 0 ? 1 : 0);
}

void cctm_Cmd393(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[2][2] = {{0, kIndirectLast}, {-32768, 32767}};
  if (!Ints(c, 2, kRange)) return Bad(reply);
  io_BoardIndirectWrite(static_cast<uint32_t>(Arg(c, 0)), static_cast<uint16_t>(Arg(c, 1)));
}

void cctm_Cmd394(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[1][2] = {{0, kIndirectLast}};
  if (!Ints(c, 1, kRange)) return Bad(reply);
  if (io_IndirectReadSelect(static_cast<uint32_t>(Arg(c, 0))) == 0) Bad(reply);
}

void cctm_Cmd395(ConsoleCommand*, ConsoleReply* reply) {
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&reply->value, io_BoardIndirectData());
}

void cctm_Cmd506(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[1][2] = {{0, 0xFFFF}};
  if (!Ints(c, 1, kRange)) return Bad(reply);
}

void cctm_Cmd551(ConsoleCommand*, ConsoleReply* reply) {
  static const char* const kCodes[] = {"L0", "H0", "H1", "L1", "L2", "L3"};
  const uint32_t code = io_BoardIdentity();
  char text[16];
  if (code >= 1 && code <= 6) {
    snprintf(text, sizeof text, "%s", kCodes[code - 1]);
  } else if (code == IO_BOARD_IDENTITY_EXPANDER) {
    const uint32_t m = io_BoardFlagM();
    const uint32_t l = io_BoardFlagL();
    const char* flags = m != 0 && l != 0 ? "M3" : m != 0 ? "M1" : l != 0 ? "M2" : "M0";
    snprintf(text, sizeof text, "%s%04lx", flags, static_cast<unsigned long>(hal_Read32(IO_BOARD_WORD)));
  } else {
    snprintf(text, sizeof text, "?");
  }
  Text(reply, text);
}

void cctm_Cmd805(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kOne[1][2] = {{0, 4}};
  static const int32_t kTwo[2][2] = {{0, 1}, {0, 1}};
  if (Ints(c, 1, kOne)) {
    const uint8_t state = io_AccessoryGetSignal(static_cast<uint8_t>(Arg(c, 0)));
    cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
    cctm_IntListAppend(&reply->value, state);
    return;
  }
  if (!Ints(c, 2, kTwo)) return Bad(reply);
  io_ExpanderSetBits(2, static_cast<uint8_t>(1u << Arg(c, 0)), static_cast<uint8_t>(Arg(c, 1)));
}

void cctm_Cmd855(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[1][2] = {{0, 255}};
  if (!Ints(c, 1, kRange)) return Bad(reply);
  const auto b = static_cast<uint8_t>(Arg(c, 0));
  io_DisplaySendCommands(1, &b);
}

void cctm_Cmd856(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[2][2] = {{0, 255}, {0, 255}};
  if (!Ints(c, 2, kRange)) return Bad(reply);
  const uint8_t b[2] = {static_cast<uint8_t>(Arg(c, 0)), static_cast<uint8_t>(Arg(c, 1))};
  io_DisplaySendCommands(2, b);
}

void cctm_Sidata252(ConsoleCommand* c, ConsoleReply* reply) {
  static const int32_t kRange[1][2] = {{0, 63}};
  if (!Ints(c, 1, kRange)) return Bad(reply);
  io_DisplaySetContrast(static_cast<uint8_t>(Arg(c, 0)));
}
