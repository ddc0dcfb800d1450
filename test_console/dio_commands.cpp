// Digital I/O commands; see dio_commands.h.
#include "test_console/dio_commands.h"

#include <cstdio>
#include <iterator>

#include "drivers/dio.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusFailed = 4;
constexpr uint32_t kLineMax = 80;
constexpr uint32_t kWatchId = 158;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_DIO_ENTRY);
}
int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }
bool LineOk(const ConsoleCommand* c) {
  return cctm_IntListInRange(&c->params, 0, CCTM_DIO_LINE_FIRST, CCTM_DIO_LINE_LAST) != 0;
}
auto Line(const ConsoleCommand* c) { return static_cast<uint8_t>(Arg(c, 0)); }

// A driver result as a text of the table, or status 4 for a null text.
void Report(ConsoleReply* reply, uint32_t id, const char* const* texts, uint32_t count, uint32_t result) {
  const char* text = result < count ? texts[result] : nullptr;
  if (text == nullptr) {
    reply->status = kStatusFailed;
    return;
  }
  cctm_PrintText(id, text);
}

constexpr const char* kAlready = "Digital I/O ALREADY assigned";
constexpr const char* kUnknown = "Digital I/O Line ID is UNKNOWN";
constexpr const char* kNoInputPin = "Digital I/O Line ID does NOT have a PHYSICAL INPUT line mapped";
constexpr const char* kNoOutputPin = "Digital I/O Line ID does NOT have a PHYSICAL OUTPUT line mapped";

constexpr const char* kOutputTexts[] = {
    "Digital I/O successfully assigned as OUTPUT", nullptr, nullptr, kAlready,
    "Digital I/O CANNOT be assigned as OUTPUT as it is a FIXED INPUT", nullptr, kUnknown, nullptr, kNoOutputPin,
};
constexpr const char* kInputTexts[] = {
    "Digital I/O successfully assigned as INPUT", nullptr, nullptr, kAlready, nullptr,
    "Digital I/O CANNOT be assigned as INPUT as it is a FIXED OUTPUT", kUnknown, kNoInputPin, kNoOutputPin,
};
constexpr const char* kReleaseTexts[] = {
    "Digital I/O successfully UNASSIGNED", nullptr, nullptr, nullptr, nullptr, nullptr,
    "Digital I/O line ID UNKNOWN", "Digital I/O Line ID does NOT have a PHYSICAL INPUT line mapped",
    "Digital I/O Line ID does NOT have a PHYSICAL OUTPUT line mapped",
};
constexpr const char* kWatchTexts[] = {
    nullptr,  // 0: formatted with the line
    "Unsuccessful - digital I/O NOT an INPUT",
    nullptr, nullptr, nullptr, nullptr,
    "Unsuccessful - digital I/O line ID UNKNOWN",
    "Digital I/O Line ID does NOT have a PHYSICAL INPUT line mapped",
    nullptr,
    "Unsuccessful - callback NULL",
};
static_assert(std::size(kOutputTexts) == 9 && std::size(kInputTexts) == 9 && std::size(kReleaseTexts) == 9 &&
              std::size(kWatchTexts) == 10);

void PrintLine(uint32_t id, const char* format, int line, const char* word = nullptr) {
  char text[kLineMax];
  if (word == nullptr) {
    (void)snprintf(text, sizeof text, format, line);
  } else {
    (void)snprintf(text, sizeof text, format, line, word);
  }
  cctm_PrintText(id, text);
}

}  // namespace

void cctm_Cmd396(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 396)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n < 3 || !LineOk(c) || cctm_IntListInRange(&c->params, 1, 0, 1) == 0 ||
      cctm_IntListInRange(&c->params, 2, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const bool input = Arg(c, 1) == 1;
  if (n != (input ? 4 : 3) || (input && cctm_IntListInRange(&c->params, 3, 0, 255) == 0)) {
    reply->status = kStatusBad;
    return;
  }
  const auto level = static_cast<uint8_t>(Arg(c, 2));
  const uint32_t id = cctm_IdOfNumber(396);
  if (input) {
    const uint32_t r =
        io_DioConfigureInput(Line(c), level, static_cast<uint8_t>(Arg(c, 3)), IO_DIO_DEBOUNCE_LEVEL);
    Report(reply, id, kInputTexts, std::size(kInputTexts), r);
  } else {
    Report(reply, id, kOutputTexts, std::size(kOutputTexts), io_DioConfigureOutput(Line(c), level));
  }
}

void cctm_Cmd397(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 397)) return;
  if (cctm_IntParamCount(c) != 1 || !LineOk(c)) {
    reply->status = kStatusBad;
    return;
  }
  Report(reply, cctm_IdOfNumber(397), kReleaseTexts, std::size(kReleaseTexts), io_DioRelease(Line(c)));
}

void cctm_Cmd398(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 398)) return;
  if (cctm_IntParamCount(c) != 2 || !LineOk(c) || cctm_IntListInRange(&c->params, 1, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const uint32_t id = cctm_IdOfNumber(398);
  if (Arg(c, 1) == 0) {
    if (io_DioClearChangeCallback(Line(c)) == IO_DIO_OK) {
      PrintLine(id, "Inform on digital input[%d] change STOPPED", Arg(c, 0));
    } else {
      cctm_PrintText(id, "Error stopping inform on digital input");
      reply->status = kStatusFailed;
    }
    return;
  }
  const uint32_t r = io_DioSetChangeCallback(Line(c), cctm_DioChangeReply);
  if (r == IO_DIO_OK) return PrintLine(id, "Inform on digital input[%d] change STARTED", Arg(c, 0));
  Report(reply, id, kWatchTexts, std::size(kWatchTexts), r);
}

void cctm_Cmd399(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 399)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n < 2 || !LineOk(c)) {
    reply->status = kStatusBad;
    return;
  }
  const uint32_t id = cctm_IdOfNumber(399);
  if (n == 2 && Arg(c, 1) == 0) {
    const uint32_t level = io_DioGetInput(Line(c));
    if (level > 1) {
      reply->status = kStatusFailed;
      return;
    }
    return PrintLine(id, level == 1 ? "Input %d = HIGH" : "Input %d = LOW", Arg(c, 0));
  }
  if (n != 3 || Arg(c, 1) != 1 || cctm_IntListInRange(&c->params, 2, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const uint32_t r = io_DioSetOutput(Line(c), static_cast<uint8_t>(Arg(c, 2)));
  if (r == IO_DIO_OK) return PrintLine(id, "Output %d %s", Arg(c, 0), Arg(c, 2) == 1 ? "SET" : "CLEARED");
  if (r == IO_DIO_NOT_OUTPUT) return PrintLine(id, "Digital I/O %d NOT assigned as an OUTPUT", Arg(c, 0));
  reply->status = kStatusFailed;
}

void cctm_DioChangeReply(uint32_t line, uint32_t level) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(kWatchId);
  cctm_ValueInit(&m->body.value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&m->body.value, static_cast<int32_t>(line));
  cctm_IntListAppend(&m->body.value, static_cast<int32_t>(level));
  cctm_ReplySend(m);
}
