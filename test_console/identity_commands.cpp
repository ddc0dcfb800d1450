// Identity and console rate commands, and the call-status capture of 503.

#include "test_console/identity_commands.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/console_reply.h"
#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/identity.h"
#include "core/sw_timer.h"
#include "radio_hw/received_report.h"
#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "test_console/command_tables.h"
#include "test_console/console_transport.h"

namespace {

constexpr uint32_t kBadParameters = 3;
constexpr uint32_t kNotAvailable = 4;

constexpr uint32_t kLongRoom = 12;
constexpr uint32_t kShortRoom = 2;

struct CallStatusCapture {
  uint32_t first;
  char long_digits[kLongRoom + 1];
  char short_digits[kShortRoom + 1];
  uint32_t second;
  uint32_t last;
};
CallStatusCapture g_capture;

SwTimer* g_rate_timer;

// The handler shape: the entry check, then no parameters.
bool IdentityEntry(const ConsoleCommand* c, ConsoleReply* r, uint16_t number) {
  if (!cctm_HandlerEntry(c, r, cctm_IdOfNumber(number), CCTM_LOG_IDENTITY_ENTRY)) return false;
  if (cctm_IntParamCount(c) != 0) {
    r->status = kBadParameters;
    return false;
  }
  return true;
}

void AnswerText(ConsoleReply* r, const char* text) {
  cctm_ValueInit(&r->value, sidata_FLAVOUR_STRING);
  cctm_TextSet(&r->value, text);
}

void AnswerNumber(ConsoleReply* r, uint32_t number) {
  cctm_ValueInit(&r->value, sidata_FLAVOUR_INT_32U);
  cctm_UIntListAppend(&r->value, number);
}

char DigitChar(uint8_t digit) {
  if (digit <= 9) return static_cast<char>('0' + digit);
  if (digit <= 15) return static_cast<char>('A' + digit - 10);
  return digit == 16 ? '-' : '?';
}

// count digits from `digits` into out (room + 1 bytes); a count above the
// room is logged and cut.
void CopyDigits(const uint8_t* digits, uint8_t count, uint32_t room, char* out) {
  uint32_t n = count;
  if (n > room) {
    log_Error(CCTM_LOG_CALL_DIGITS, HAL_HERE(), n, room);
    n = room;
  }
  for (uint32_t i = 0; i < n; i++) out[i] = DigitChar(digits[i]);
  out[n] = '\0';
}

const char* DigitsOrZero(const char* digits) { return digits[0] == '\0' ? "0" : digits; }

// On PERS: the timer is done with, the final reply goes out.
void RateReplySend(void*) {
  if (g_rate_timer != nullptr) sys_TimerDelete(&g_rate_timer);
  ConsoleReplyMessage* m = cctm_ReplyCreate(cctm_IdOfNumber(11));
  if (m == nullptr) {
    log_Error(CCTM_LOG_RATE_REPLY, HAL_HERE(), 0, 0);
    return;
  }
  cctm_ReplySend(m);
}

// Timer context, where nothing may block: the reply is built on PERS.
void RateReplyDue() { sys_PostCallNoArgs(TASK_PERS, RateReplySend); }

// The port manager applied the rate (it calls only while the console holds
// its port): the prompt follows 500 ms later, at the new rate.
void RateApplied(uint8_t, uint32_t) {
  if (g_rate_timer == nullptr) g_rate_timer = sys_TimerCreate(RateReplyDue);
  sys_TimerStart(g_rate_timer, CCTM_RATE_REPLY_DELAY_MS);
}

}  // namespace

void cctm_Cmd11(ConsoleCommand* c, ConsoleReply* r) {
  if (!cctm_HandlerEntry(c, r, cctm_IdOfNumber(11), CCTM_LOG_IDENTITY_ENTRY)) return;
  static constexpr uint32_t kRateCodes[] = {5, 7, 6, 11};
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 3) == 0) {
    r->status = kBadParameters;
    return;
  }
  const PortFind port = io_PortFindByOwner(IO_PORT_OWNER_CONSOLE);
  if (port.first == CCTM_PORT_NONE) {
    r->status = kNotAvailable;
    return;
  }
  io_PortPostSetRate(port.first, IO_PORT_OWNER_CONSOLE, kRateCodes[cctm_IntListGet(&c->params, 0)], RateApplied);
  r->final = 0;  // the prompt comes with the delayed reply
}

void cctm_Cmd93(ConsoleCommand* c, ConsoleReply* r) {
  if (IdentityEntry(c, r, 93)) AnswerNumber(r, sys_BootInfoNumber());
}

void cctm_Cmd94(ConsoleCommand* c, ConsoleReply* r) {
  if (IdentityEntry(c, r, 94)) AnswerNumber(r, db_GetRadioSerialNumber());
}

void cctm_Cmd95(ConsoleCommand* c, ConsoleReply* r) {
  if (!IdentityEntry(c, r, 95)) return;
  char date[SYS_BUILD_DATE_MAX + 1];
  AnswerText(r, sys_BuildDateGet(date) ? date : "No valid radio build date.");
}

void cctm_Cmd96(ConsoleCommand* c, ConsoleReply* r) {
  if (IdentityEntry(c, r, 96)) AnswerText(r, sys_InstanceName());
}

void cctm_Cmd130(ConsoleCommand* c, ConsoleReply* r) {
  if (IdentityEntry(c, r, 130)) AnswerText(r, "P25");
}

void cctm_Cmd131(ConsoleCommand* c, ConsoleReply* r) {
  if (IdentityEntry(c, r, 131)) AnswerText(r, "0");
}

void cctm_Cmd132(ConsoleCommand* c, ConsoleReply* r) {
  if (IdentityEntry(c, r, 132)) r->status = kNotAvailable;
}

void cctm_Cmd133(ConsoleCommand* c, ConsoleReply* r) {
  if (IdentityEntry(c, r, 133)) AnswerText(r, sys_PlatformName());
}

void cctm_Cmd134(ConsoleCommand* c, ConsoleReply* r) {
  if (!IdentityEntry(c, r, 134)) return;
  const uint64_t id = sys_FlashUniqueId();
  cctm_ValueInit(&r->value, sidata_FLAVOUR_INT_8U);
  for (int word = 3; word >= 0; word--) {
    const auto w = static_cast<uint16_t>(id >> (16 * word));
    cctm_ByteListAppend(&r->value, static_cast<uint8_t>(w & 0xFF));
    cctm_ByteListAppend(&r->value, static_cast<uint8_t>(w >> 8));
  }
}

void cctm_Cmd503(ConsoleCommand* c, ConsoleReply* r) {
  if (!IdentityEntry(c, r, 503)) return;
  char line[CCTM_CALL_LINE_MAX + 1];
  std::snprintf(line, sizeof line, " %" PRIu32 " %s %s %" PRIu32 " %" PRIu32, g_capture.last,
                DigitsOrZero(g_capture.long_digits), DigitsOrZero(g_capture.short_digits), g_capture.second,
                g_capture.first);
  cctm_PrintText(cctm_IdOfNumber(503), line);
  std::memset(&g_capture, 0, sizeof g_capture);
}

void cctm_StoreTestCallInfo(TaskMessage* m) {
  if (m == nullptr || m->size < RX_REPORT_BYTES) return;
  const RxReport r = sig_RxReportGet(reinterpret_cast<const uint8_t*>(m));
  g_capture.first = r.flavour;
  g_capture.second = r.type;
  g_capture.last = r.result;
  CopyDigits(r.shortDigits, r.shortCount, kShortRoom, g_capture.short_digits);
  CopyDigits(r.first, r.firstLength, kLongRoom, g_capture.long_digits);
}
