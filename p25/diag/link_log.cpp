#include "p25/diag/link_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/hal/hal.h"
#include "trunking/trk_event.h"

namespace {
P25LinkLogFake g_fake;
}  // namespace

void p25_LinkLogText(P25LogLineClass, const char* format, ...) {
  PLACEHOLDER("p25_LinkLogText");
  char* line = g_fake.lines[g_fake.line_count % P25_LOG_FAKE_LINES];
  va_list args;
  va_start(args, format);
  (void)vsnprintf(line, P25_LOG_FAKE_TEXT, format, args);
  va_end(args);
  g_fake.line_count++;
}

void p25_LinkLogBlock(uint16_t block_type, const uint8_t*) {
  PLACEHOLDER("p25_LinkLogBlock");
  g_fake.blocks[g_fake.block_count % P25_LOG_FAKE_LINES] = block_type;
  g_fake.block_count++;
}

bool p25_LinkLogWantsAudio() {
  PLACEHOLDER("p25_LinkLogWantsAudio");
  return g_fake.wants_audio;
}

bool p25_LinkLogIsLlc() {
  PLACEHOLDER("p25_LinkLogIsLlc");
  return g_fake.llc;
}

void p25_LogIdenUp(uint32_t slot, uint32_t identifier, const TrkEvent* event) {
  PLACEHOLDER("p25_LogIdenUp");
  g_fake.iden_calls++;
  g_fake.last_iden_slot = slot;
  g_fake.last_iden_identifier = identifier;
  g_fake.last_broadcast_id = trk_EventId(event);
}

void p25_LogNetStatus(const TrkEvent* event) {
  PLACEHOLDER("p25_LogNetStatus");
  g_fake.net_status_calls++;
  g_fake.last_broadcast_id = trk_EventId(event);
}

void p25_LogRfssStatus(const TrkEvent* event) {
  PLACEHOLDER("p25_LogRfssStatus");
  g_fake.rfss_status_calls++;
  g_fake.last_broadcast_id = trk_EventId(event);
}

uint32_t p25_LinkLogMode() {
  PLACEHOLDER("p25_LinkLogMode");
  return 0;
}
void p25_LinkLogSetMode(uint32_t) { PLACEHOLDER("p25_LinkLogSetMode"); }
void p25_LinkLogReset() { PLACEHOLDER("p25_LinkLogReset"); }
void p25_LinkLogShowFilters() { PLACEHOLDER("p25_LinkLogShowFilters"); }
void p25_LinkLogFiltersAllOff() { PLACEHOLDER("p25_LinkLogFiltersAllOff"); }
void p25_LinkLogFiltersAllOn() { PLACEHOLDER("p25_LinkLogFiltersAllOn"); }
uint32_t p25_LinkLogFilterSet(uint32_t, uint32_t) {
  PLACEHOLDER("p25_LinkLogFilterSet");
  return 0;
}
void p25_LinkLogShowOsp() { PLACEHOLDER("p25_LinkLogShowOsp"); }
void p25_LinkLogShowIsp() { PLACEHOLDER("p25_LinkLogShowIsp"); }
void p25_LinkLogOspAllOff() { PLACEHOLDER("p25_LinkLogOspAllOff"); }
void p25_LinkLogOspAllOn() { PLACEHOLDER("p25_LinkLogOspAllOn"); }
uint32_t p25_LinkLogOspSet(uint32_t, uint32_t) {
  PLACEHOLDER("p25_LinkLogOspSet");
  return 0;
}
void p25_LinkLogIspAllOff() { PLACEHOLDER("p25_LinkLogIspAllOff"); }
void p25_LinkLogIspAllOn() { PLACEHOLDER("p25_LinkLogIspAllOn"); }
uint32_t p25_LinkLogIspSet(uint32_t, uint32_t) {
  PLACEHOLDER("p25_LinkLogIspSet");
  return 0;
}
void p25_LinkLogShowIdentifiers(uint32_t) { PLACEHOLDER("p25_LinkLogShowIdentifiers"); }

P25LinkLogFake* p25_LinkLogFake() { return &g_fake; }
void p25_LinkLogFakeReset() { g_fake = P25LinkLogFake{}; }

uint32_t p25_LinkLogFakeCount(const char* text) {
  const uint32_t kept = g_fake.line_count < P25_LOG_FAKE_LINES ? g_fake.line_count : P25_LOG_FAKE_LINES;
  uint32_t n = 0;
  for (uint32_t i = 0; i < kept; ++i)
    if (std::strcmp(g_fake.lines[i], text) == 0) n++;
  return n;
}
