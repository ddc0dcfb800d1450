#include "radio_hw/signal_burst.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/crc.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "radio_hw/received_report.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/signal_burst_test_hooks.h"
#include "radio_hw/upcalls.h"

namespace {

constexpr uint32_t kPayloadBits = 56;
constexpr uint32_t kStates = 64;
constexpr uint32_t kStoredMax = 8;  // the sync word and 7 data words
constexpr uint32_t kOtherStartMetric = 14;
constexpr uint16_t kPreamble[6] = {0x0000, 0x0000, 0xFFFF, 0xFFFB, 0x7240, SIG_BURST_SYNC};

struct Outcome {
  uint16_t code;
  uint32_t status;
  uint32_t cls;
};
constexpr Outcome kOutcomes[] = {
    {0xD000, 7, 3}, {0xD030, 8, 3}, {0xD400, 7, 1}, {0xD430, 8, 1},
    {0x8000, 6, 1}, {0x8001, 6, 1}, {0x0001, 5, 1}, {0x0400, 5, 3},
};
constexpr uint32_t kOtherStatus = 0;
constexpr uint32_t kOtherClass = 1;

struct Receiver {
  uint16_t words[kStoredMax];
  uint32_t count;
  SwTimer* timer;  // created on first use, in the first task that needs it
  uint8_t report[SIG_BURST_REPORT_BYTES];
  uint32_t reports;
};
Receiver g;

uint8_t ByteReverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; i++) r = static_cast<uint8_t>(r << 1 | ((b >> i) & 1));
  return r;
}

uint16_t PayloadCrc(uint16_t code, uint16_t identity) {
  uint8_t bytes[4];
  sys_PutBe16(&bytes[0], code);
  sys_PutBe16(&bytes[2], identity);
  return sys_Crc16(bytes, sizeof bytes);
}

// Parity the branch out of state s (bit 0 the newest input) gives for input u.
uint32_t BranchParity(uint32_t s, uint32_t u) { return (u ^ (s >> 1) ^ (s >> 4) ^ (s >> 5)) & 1; }

void Report(uint16_t code, uint16_t identity) {
  uint16_t channel = 0xFFFF;
  if (cp_PendingChannelGet(&channel) == 0) return;
  if (!sig_SquelchOpen()) return;
  uint32_t status = kOtherStatus, cls = kOtherClass;
  for (const Outcome& o : kOutcomes) {
    if (o.code == code) {
      status = o.status;
      cls = o.cls;
    }
  }
  // The identity as 5 decimal characters in the first number (the count
  // of 5 is its length).
  RxReport r{};
  r.source = cp_NetworkWordGet();
  r.channel = channel;
  r.flavour = 3;
  r.type = 1;
  r.delivery = cls;
  uint32_t id = identity;
  for (int i = 4; i >= 0; i--) {
    r.first[i] = static_cast<uint8_t>('0' + id % 10);
    id /= 10;
  }
  r.firstLength = 5;
  r.result = status;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(SIG_BURST_REPORT_BYTES));
  auto* b = reinterpret_cast<uint8_t*>(m);
  sig_RxReportPut(b, r);
  memcpy(g.report, b, SIG_BURST_REPORT_BYTES);
  g.reports++;
  sys_SendMessage(TASK_PERS, SIG_BURST_REPORT_ID, m);  // frees m
}

}  // namespace

uint16_t sig_ByteBitReverse16(uint16_t value) {
  return static_cast<uint16_t>(ByteReverse(static_cast<uint8_t>(value >> 8)) << 8 |
                               ByteReverse(static_cast<uint8_t>(value)));
}

void sig_BurstCodeWords(uint16_t code_word, uint16_t identity_word, uint16_t out[SIG_BURST_CODED_WORDS]) {
  const uint16_t crc = PayloadCrc(code_word, identity_word);
  const uint64_t payload = static_cast<uint64_t>(code_word) << 40 | static_cast<uint64_t>(identity_word) << 24 |
                           static_cast<uint64_t>(crc) << 8;
  uint8_t d[kPayloadBits + 6] = {};  // six leading zeros for d[-6..-1]
  for (uint32_t n = 0; n < kPayloadBits; n++) d[n + 6] = static_cast<uint8_t>((payload >> (55 - n)) & 1);
  for (uint32_t k = 0; k < SIG_BURST_CODED_WORDS; k++) {
    uint16_t w = 0;
    for (uint32_t r = 0; r < 8; r++) {
      const uint32_t n = 7 * r + k + 6;
      const uint32_t parity = d[n] ^ d[n - 2] ^ d[n - 5] ^ d[n - 6];
      w = static_cast<uint16_t>(w | d[n] << (15 - r) | parity << (7 - r));
    }
    out[k] = w;
  }
}

void sig_BurstEncode(uint16_t code_word, uint16_t unit_id, uint16_t out[SIG_BURST_WORDS]) {
  for (uint32_t i = 0; i < 6; i++) out[i] = kPreamble[i];
  uint16_t coded[SIG_BURST_CODED_WORDS];
  sig_BurstCodeWords(code_word, sig_ByteBitReverse16(unit_id), coded);
  uint32_t prev = 1;
  for (uint32_t k = 0; k < SIG_BURST_CODED_WORDS; k++) {
    uint16_t w = 0;
    for (int bit = 15; bit >= 0; bit--) {
      const uint32_t b = (coded[k] >> bit) & 1;
      w = static_cast<uint16_t>(w | ((~(b ^ prev)) & 1) << bit);
      prev = b;
    }
    out[6 + k] = w;
  }
}

bool sig_BurstDecode(const uint16_t words[SIG_BURST_CODED_WORDS], uint16_t* code_word, uint16_t* identity_word) {
  // Pair 7r + k: data bit 15 - r and parity bit 7 - r of word k.
  uint8_t rx_data[kPayloadBits], rx_parity[kPayloadBits];
  for (uint32_t r = 0; r < 8; r++) {
    for (uint32_t k = 0; k < SIG_BURST_CODED_WORDS; k++) {
      rx_data[7 * r + k] = static_cast<uint8_t>((words[k] >> (15 - r)) & 1);
      rx_parity[7 * r + k] = static_cast<uint8_t>((words[k] >> (7 - r)) & 1);
    }
  }
  uint32_t metric[kStates];
  for (uint32_t s = 0; s < kStates; s++) metric[s] = s == 0 ? 0 : kOtherStartMetric;
  uint8_t survivor[kPayloadBits][kStates];  // the predecessor kept for each new state
  for (uint32_t n = 0; n < kPayloadBits; n++) {
    uint32_t next[kStates];
    for (uint32_t s = 0; s < kStates; s++) {
      const uint32_t u = s & 1;
      const uint32_t w = s >> 1;
      uint32_t sum[2];
      for (uint32_t i = 0; i < 2; i++) {
        const uint32_t p = w + 32 * i;
        sum[i] = metric[p] + (u ^ rx_data[n]) + (BranchParity(p, u) ^ rx_parity[n]);
      }
      uint32_t pick;
      if (sum[0] != sum[1]) {
        pick = sum[0] < sum[1] ? 0 : 1;
      } else {
        // Equal sums: the predecessor whose branch gives parity 0 for input 0.
        pick = BranchParity(w, 0) == 0 ? 0 : 1;
      }
      next[s] = sum[pick];
      survivor[n][s] = static_cast<uint8_t>(w + 32 * pick);
    }
    memcpy(metric, next, sizeof metric);
  }
  uint64_t bits = 0;
  uint32_t s = 0;
  for (uint32_t n = kPayloadBits; n-- > 0;) {
    bits |= static_cast<uint64_t>(s & 1) << (55 - n);
    s = survivor[n][s];
  }
  const auto code = static_cast<uint16_t>(bits >> 40);
  const auto identity = static_cast<uint16_t>(bits >> 24);
  const auto crc = static_cast<uint16_t>(bits >> 8);
  *code_word = code;
  *identity_word = identity;
  return PayloadCrc(code, identity) == crc;
}

uint32_t sig_BurstReceive(uint32_t state, uint16_t word) {
  if (state == SIG_BURST_WAIT_SYNC) {
    if (word != SIG_BURST_SYNC) {
      cp_SignallingReleaseHook();
      return SIG_BURST_WAIT_SYNC;
    }
    g.words[0] = word;
    g.count = 1;
    if (cp_SignallingClientActive() != 0) {
      cp_SignallingHoldRequest();
      if (g.timer == nullptr) g.timer = sys_TimerCreateEventSelf(SIG_BURST_TIMER_EVENT);
      sys_TimerStart(g.timer, SIG_BURST_HOLD_MS);
    }
    return SIG_BURST_COLLECT;
  }
  if (state != SIG_BURST_COLLECT) return state;
  if (g.count >= kStoredMax) {
    // Past a complete burst: nothing more is stored or decoded.
    cp_SignallingReleaseHook();
    return SIG_BURST_WAIT_SYNC;
  }
  g.words[g.count++] = word;
  if (g.count < kStoredMax) return SIG_BURST_COLLECT;
  cp_SignallingReleaseHook();
  uint16_t code = 0, identity = 0;
  if (sig_BurstDecode(&g.words[1], &code, &identity)) Report(code, sig_ByteBitReverse16(identity));
  return SIG_BURST_WAIT_SYNC;
}

uint32_t sig_BurstStoredCount() { return g.count; }
const uint16_t* sig_BurstStoredWords() { return g.words; }
void sig_BurstTestReset() { g = Receiver{}; }
const uint8_t* sig_BurstLastReport() { return g.report; }
uint32_t sig_BurstReportCount() { return g.reports; }
