// SIBT test commands; see sibt_test_commands.h.
#include "test_console/sibt_test_commands.h"

#include <cstdio>

#include "core/fault_log.h"
#include "core/heap.h"
#include "cp/core/radio_owner.h"
#include "cp/network/inband_modem.h"
#include "drivers/dev_object.h"
#include "platform/hal/hal.h"
#include "radio_hw/sibt.h"
#include "radio_hw/upcalls.h"
#include "test_console/command_tables.h"
#include "test_console/console_dispatch.h"
#include "test_console/console_transport.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;
constexpr uint16_t kEncoderParameter = 16;
constexpr uint32_t kReadWords = 4;
constexpr uint32_t kOutMax = 12;
constexpr uint32_t kTextMax = 50;

struct SibtTest {
  uint32_t state = CCTM_SIBT_IDLE;
  uint32_t display = 0;
  IoDevice* port = nullptr;
  bool first_word = false;
  uint16_t selection = 0;
  uint16_t rx_word = 0;
  uint16_t* buffer = nullptr;
  uint32_t count = 0;
  uint32_t read = 0;
  uint32_t wrap = 0;
};
SibtTest g;

// Written by the registry (one word) before it calls cctm_SibtTestRxWord.
RadioOwnerRxBuffer g_rx = {0, 1, &g.rx_word};

const RadioOwnerCallbacks kCallbacks = {
    cctm_SibtTestEncoderRefill, nullptr, cctm_SibtTestRxWord, &g_rx, nullptr, nullptr,
    nullptr,                    nullptr, sig_SibtStopDecoder, nullptr, nullptr,
};

// The settings 361 and 362 change; item 99 applies them.
SibtConfig g_config;
bool g_config_loaded = false;
SibtConfig& Config() {
  if (!g_config_loaded) {
    g_config = *sig_SibtGetConfig();
    g_config_loaded = true;
  }
  return g_config;
}

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_SIBT_ENTRY);
}
int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }
bool Transmitting() { return cp_ConvModeGet() != 0; }

void BufferFree() {
  sys_Free(g.buffer);
  g.buffer = nullptr;
  g.count = 0;
}
void BufferAlloc(uint32_t n) {
  if (g.count != n) BufferFree();
  if (g.buffer == nullptr) g.buffer = static_cast<uint16_t*>(sys_Malloc(n * sizeof(uint16_t)));
  g.count = n;
  g.read = 0;
  g.wrap = 0;
}
void BufferRead4(uint16_t out[kReadWords]) {
  for (uint32_t i = 0; i < kReadWords; i++) {
    out[i] = g.buffer[g.read];
    g.read = g.read + 1 >= g.count ? g.wrap : g.read + 1;
  }
}

// Releases whoever holds the radio mode and claims it for the test.
bool Claim() {
  cp_RadioOwnerRelease(cp_RadioOwnerGet());
  if (cp_RadioOwnerClaim(CCTM_SIBT_OWNER, &kCallbacks) != 0) return true;
  cp_RadioOwnerRelease(CCTM_SIBT_OWNER);
  return false;
}

uint32_t StartData(const ConsoleCommand* c, uint16_t prefix, uint16_t flag) {
  const uint32_t n = cctm_PrefixedCount(&c->params);
  if (n == 0) return kStatusBad;
  if (!Transmitting()) return kStatusRefused;
  if (!Claim()) return kStatusBad;
  uint32_t at = 0;
  if (prefix == 0) {
    BufferAlloc(n + 2);
    if (!cctm_SibtSelectionEnsure()) {
      BufferFree();
      cp_RadioOwnerRelease(CCTM_SIBT_OWNER);
      return kStatusBad;
    }
    g.buffer[0] = CCTM_SIBT_HEADER;
    g.buffer[1] = g.selection;
    g.wrap = 2;
    at = 2;
  } else {
    BufferAlloc(n);
  }
  for (uint32_t i = 0; i < n; i++) g.buffer[at + i] = static_cast<uint16_t>(cctm_PrefixedGet(&c->params, i));
  g.state = CCTM_SIBT_RUNNING;
  sig_SibtConfigureEncoder(flag, kEncoderParameter);
  uint16_t words[kReadWords];
  BufferRead4(words);
  sig_SibtSetEncoderData(2, kReadWords, words);
  sig_SibtStartEncoder();
  return 0;
}

uint32_t StartHeader(uint16_t prefix, uint16_t flag) {
  if (!Transmitting()) return kStatusRefused;
  cp_RadioOwnerRelease(cp_RadioOwnerGet());
  if (!cctm_SibtSelectionEnsure()) return kStatusRefused;
  if (cp_RadioOwnerClaim(CCTM_SIBT_OWNER, &kCallbacks) == 0) {
    cp_RadioOwnerRelease(CCTM_SIBT_OWNER);
    return kStatusRefused;
  }
  const uint16_t words[2] = {CCTM_SIBT_HEADER, g.selection};
  g.state = CCTM_SIBT_HEADER_ONLY;
  sig_SibtConfigureEncoder(flag, kEncoderParameter);
  sig_SibtSetEncoderData(prefix == 2 ? 3 : 4, 2, words);
  sig_SibtStartEncoder();
  return 0;
}

uint32_t StartReceive(uint16_t prefix, uint16_t flag) {
  if (Transmitting()) return kStatusRefused;
  g.port = nullptr;
  g.first_word = true;
  if (!Claim()) return kStatusBad;
  if (!cctm_SibtSelectionEnsure()) {
    cp_RadioOwnerRelease(CCTM_SIBT_OWNER);
    return kStatusBad;
  }
  g.state = CCTM_SIBT_RUNNING;
  g.display = prefix - 4u;
  sig_SibtConfigureDecoder(flag, g.selection, 0);
  sig_SibtStartDecoder();
  return 0;
}

void Hex2(char* out, uint8_t b) {
  static const char kHex[] = "0123456789ABCDEF";
  out[0] = kHex[b >> 4];
  out[1] = kHex[b & 0xF];
}

// A settings item's value line (at most 50 characters).
void ValueLine(ConsoleReply* reply, const char* format, unsigned a) {
  char text[kTextMax];
  (void)snprintf(text, sizeof text, format, a);
  cctm_TextSet(&reply->value, text);
}

}  // namespace

bool cctm_SibtSelectionEnsure() {
  g.selection = sig_SibtGetSelection();
  if (g.selection == 0) {
    (void)cp_SibtSelectionLoad();
    g.selection = sig_SibtGetSelection();
  }
  return g.selection != 0;
}

bool cctm_SibtTestAdmit(uint32_t command_id) { return command_id == 1; }

void cctm_Cmd10(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 10)) return;
  sig_SibtStopEncoder();
  sig_SibtStopDecoder();
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0) {
    if (g.state != CCTM_SIBT_IDLE) cctm_SetAdmissionHook(nullptr);
    cp_RadioOwnerRelease(CCTM_SIBT_OWNER);
    g.state = CCTM_SIBT_IDLE;
    BufferFree();
    return;
  }
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_16S_WITH_PREFIX) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const uint16_t prefix = cctm_PrefixedGetPrefix(&c->params);
  const uint16_t flag = cp_ModemModeGet() == 1 ? 1 : 0;
  g.display = 0;
  uint32_t status = kStatusBad;
  if (prefix <= 1) {
    status = StartData(c, prefix, flag);
  } else if (prefix <= 3) {
    status = StartHeader(prefix, flag);
  } else if (prefix <= 6) {
    status = StartReceive(prefix, flag);
  }
  reply->status = status;
  if (status == 0 && g.state != CCTM_SIBT_IDLE) cctm_SetAdmissionHook(cctm_SibtTestAdmit);
}

void cctm_SibtTestEncoderRefill() {
  if (g.state == CCTM_SIBT_HEADER_ONLY || g.buffer == nullptr) return;
  uint16_t words[kReadWords];
  BufferRead4(words);
  (void)sig_SibtEncoderWrite(kReadWords, words);
}

void cctm_SibtTestRxWord(const uint16_t*) {
  char out[kOutMax];
  uint32_t n = 0;
  const bool first = g.first_word;
  if (first) {
    g.first_word = false;
    g.port = cctm_ConsolePortGet();
  }
  if (g.port == nullptr) {
    log_Error(CCTM_LOG_SIBT_NO_PORT, HAL_HERE(), g.rx_word, 0);
    return;
  }
  if (first && g.display != 0) {
    out[n++] = '\n';
    out[n++] = '\r';
  }
  const uint8_t bytes[2] = {static_cast<uint8_t>(g.rx_word >> 8), static_cast<uint8_t>(g.rx_word)};
  for (uint8_t b : bytes) {
    if (g.display == 2) {
      Hex2(out + n, b);
      n += 2;
    } else if (g.display == 1 && b > 0x0D && (b < 0x20 || b > 0x7E)) {
      out[n++] = '<';
      Hex2(out + n, b);
      n += 2;
      out[n++] = '>';
    } else {
      out[n++] = static_cast<char>(b);
    }
  }
  if (g.display == 2) out[n++] = ' ';
  (void)io_DevWrite(g.port, out, static_cast<uint16_t>(n));
}

void cctm_Cmd360(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 360)) return;
  if (Transmitting()) {
    reply->status = kStatusRefused;
    return;
  }
  cp_SibtOperationPost();
  reply->final = 0;
}

void cctm_Cmd361(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 361)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    cctm_PrintText(cctm_IdOfNumber(361),
                   "SIBT Encoder Configuration\r361 1 Frequency - Hz*10\r361 2 Duration - milliseconds\r"
                   "361 3 Lead in delay - milliseconds");
    cctm_TextSet(&reply->value, "361 99 Set up SIBT Encoder");
    return;
  }
  if (n != 1 && n != 2) {
    reply->status = kStatusBad;
    return;
  }
  SibtConfig& cfg = Config();
  uint16_t* const fields[3] = {&cfg.encoder_frequency, &cfg.encoder_duration, &cfg.lead_in};
  static const char* const kLines[3] = {"Frequency. %hu", "Duration. %hu", "Lead In Delay. %hu"};
  const int32_t item = Arg(c, 0);
  if (item >= 1 && item <= 3) {
    uint16_t* field = fields[item - 1];
    if (n == 2) {
      *field = static_cast<uint16_t>(Arg(c, 1));
      return;
    }
    return ValueLine(reply, kLines[item - 1], *field);
  }
  if (item == 99) return sig_SibtSetConfig(&cfg);
  reply->status = kStatusBad;
}

void cctm_Cmd362(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 362)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    cctm_PrintText(cctm_IdOfNumber(362),
                   "SIBT Decoder Configuration\r362 1 Mixing Frequency - Hz\r362 2 Lower Freq Bounds - Hz*10\r"
                   "362 3 Upper Freq Bounds - Hz*10");
    cctm_TextSet(&reply->value,
                 "362 4 Bandwidth 0 = Narrow, 1 = Wide\r362 5 Confidence Time - Tone Gap\r"
                 "362 6 Duration - milliseconds\r362 99 Set up SIBT Decoder");
    return;
  }
  if (n < 0) {
    reply->status = kStatusBad;
    return;
  }
  SibtConfig& cfg = Config();
  const int32_t item = Arg(c, 0);
  if (n >= 3) {
    if (item != 5) {
      reply->status = kStatusBad;
      return;
    }
    cfg.confidence_tone = static_cast<uint16_t>(Arg(c, 1));
    cfg.confidence_gap = static_cast<uint16_t>(Arg(c, 2));
    return;
  }
  const bool value = n == 2;
  switch (item) {
    case 1:
      if (value) {
        cfg.mixing = static_cast<uint16_t>(Arg(c, 1) * 10);
        return;
      }
      return ValueLine(reply, "Mixing Frequency. %hu", static_cast<uint16_t>(cfg.mixing / 10));
    case 2:
    case 3:
    case 4:
    case 6: {
      uint16_t* field = item == 2   ? &cfg.lower
                        : item == 3 ? &cfg.upper
                        : item == 4 ? &cfg.bandwidth
                                    : &cfg.decoder_duration;
      static const char* const kLines[] = {"Lower Frequency Bound. %hu", "Upper Frequency Bound. %hu",
                                           "Bandwidth. %hu", "", "Duration. %hu"};
      if (value) {
        *field = static_cast<uint16_t>(Arg(c, 1));
        return;
      }
      return ValueLine(reply, kLines[item - 2], *field);
    }
    case 5:
      if (value) break;
      {
        char text[kTextMax];
        (void)snprintf(text, sizeof text, "Confidence time tone, gap. %hu %hu", cfg.confidence_tone,
                       cfg.confidence_gap);
        cctm_TextSet(&reply->value, text);
      }
      return;
    case 99:
      if (value) break;
      return sig_SibtSetConfig(&cfg);
    default: break;
  }
  reply->status = kStatusBad;
}

uint32_t cctm_SibtTestState() { return g.state; }

void cctm_SibtTestReset() {
  BufferFree();
  g = SibtTest{};
  g_rx = {0, 1, &g.rx_word};
  g_config_loaded = false;
}
