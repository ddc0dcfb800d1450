#include "radio_hw/seq_tone_encoder.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/seq_tone_encoder_test_hooks.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldNetSingle = 0x11522;
constexpr uint32_t kFieldSysLayout = 0x11D01;
constexpr uint32_t kFieldSeqTable = 0x11E02;
constexpr uint32_t kFieldFormat0 = 0x13102;   // 0x13102..0x1310A: kinds 0..8
constexpr uint32_t kFieldAddrFirst = 0x14C00;
constexpr uint32_t kFieldAddrCalled = 0x14C01;
constexpr uint32_t kFieldAddrCalling = 0x14C02;
constexpr uint32_t kFieldAddrStatus = 0x14C03;

constexpr uint32_t kLayoutMax = 64;
constexpr uint32_t kElementSymbols = 12;
constexpr uint32_t kSingleSymbol = 6;
constexpr uint32_t kSingleLength = 500;  // ms
constexpr uint32_t kOverrideMax = 12;

// Symbol kinds: what decides each tone's length.
enum : uint32_t {
  kFirst = 0,    // tone length A, times the first-tone multiplier when in use
  kStatus = 1,   // A
  kGap = 2,      // B; not sent before the first written symbol
  kLeading = 3,  // A; left out under the leave-out rule
  kSingle = 4,   // 500 ms
  kChannel = 5,  // the channel-sequence tone length
  kPlain = 6,    // A
};

struct Element {
  uint32_t kind;
  uint32_t n;
  uint32_t s[kElementSymbols];
};

struct ElementList {
  uint32_t count;
  Element e[SEQ_ELEMENTS_MAX];
  uint8_t has_first;
};

struct Run {
  uint8_t value;
  uint8_t length;
};

struct Sequence {
  uint32_t* symbols;
  uint32_t* kinds;
  uint32_t count;
};

struct State {
  Sequence* current;
  uint8_t override_flag;
  char override_text[SEQ_TEXT_OVERRIDE_TEXT_MAX + 1];  // NUL-terminated; empty: none
  uint8_t leave_out_param;
  Run runs[kLayoutMax];
  uint32_t run_count;
  uint32_t layout_twos;
};
State g;

// ---- Elements --------------------------------------------------------------------------

void Add(ElementList* l, const Element& e) {
  if (l->count >= SEQ_ELEMENTS_MAX) {
    log_Error(SEQ_LOG_LIMIT, HAL_CALLER(), 1, e.kind);
    return;
  }
  l->e[l->count++] = e;
}

Element Gaps(uint32_t kind, uint32_t n) {
  Element e{kind, 0, {}};
  if (n > kElementSymbols) {
    log_Error(SEQ_LOG_LIMIT, HAL_CALLER(), 2, n);
    n = kElementSymbols;
  }
  for (uint32_t i = 0; i < n; i++) e.s[e.n++] = SEQ_SYM_GAP;
  return e;
}

Element FromArray(uint32_t kind, uint32_t id, uint16_t record) {
  Element e{kind, 0, {}};
  if (!db_IsInstanceOpen(static_cast<uint8_t>(id >> 16))) return e;
  uint32_t* into = e.s;
  e.n = db_ReadArray(nullptr, id, record, kElementSymbols, DB_ARRAY_U32, into, 0);
  return e;
}

// A sequence-table record named by a call address field; 0 gives an empty element.
Element FromAddress(uint32_t kind, uint32_t id, uint16_t address) {
  if (id == kFieldAddrStatus && !db_FieldExists(nullptr, id, address)) return Element{kind, 0, {}};
  const auto record = static_cast<uint16_t>(db_ReadField(nullptr, id, address, 0, 16, 0, 0));
  if (record == 0) return Element{kind, 0, {}};
  return FromArray(kind, kFieldSeqTable, record);
}

uint32_t Total(const ElementList& l) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < l.count; i++) n += l.e[i].n;
  return n;
}

void CallFormatList(uint16_t record, ElementList* l) {
  if (record == 0) return;
  for (uint32_t k = 0; k < SEQ_ELEMENTS_MAX; k++) {
    const uint32_t id = kFieldFormat0 + k;
    const bool gaps = (k & 1) != 0 && k != 8;
    if (!gaps) {
      Add(l, FromArray(k, id, record));
    } else if (db_IsInstanceOpen(1)) {
      Add(l, Gaps(k, db_ReadField(nullptr, id, record, 0, 8, 0, 0)));
    } else {
      Add(l, Element{k, 0, {}});
    }
  }
  if (l->e[0].n != 0) l->has_first = 1;
}

// Consecutive runs of 3 starting at *r give one kind-11 element when something came before.
void PauseRuns(uint32_t* r, ElementList* l) {
  uint32_t gaps = 0;
  while (*r < g.run_count && g.runs[*r].value == 3) gaps += g.runs[(*r)++].length;
  (*r)--;
  if (Total(*l) != 0) Add(l, Gaps(11, gaps));
}

void CallAddressList(uint16_t address, ElementList* l) {
  for (uint32_t r = 0; r < g.run_count; r++) {
    switch (g.runs[r].value) {
      case 0:
        Add(l, FromAddress(10, kFieldAddrCalled, address));
        break;
      case 1:
        Add(l, FromAddress(9, kFieldAddrCalling, address));
        break;
      case 2:
        Add(l, FromAddress(8, kFieldAddrStatus, address));
        break;
      case 3:
        PauseRuns(&r, l);
        break;
      default:
        Add(l, FromAddress(0, kFieldAddrFirst, address));
        if (Total(*l) != 0) l->has_first = 1;
        break;
    }
  }
}

// The stored sequence of kind 1 fitted to n symbols: padded on the left with
// 0, or its last n symbols; empty when it is empty.
Element Fitted(uint32_t kind, uint32_t n) {
  Element e{kind, 0, {}};
  uint32_t stored[SEQ_STORED_MAX];
  const uint32_t len = sig_SeqStoredGet(1, stored);
  if (len == 0) return e;
  n = n > kElementSymbols ? kElementSymbols : n;
  for (uint32_t i = 0; i < n; i++) {
    const int32_t from = static_cast<int32_t>(len) - static_cast<int32_t>(n) + static_cast<int32_t>(i);
    e.s[e.n++] = from < 0 ? 0 : stored[from];
  }
  return e;
}

void StoredList(uint16_t address, ElementList* l) {
  for (uint32_t r = 0; r < g.run_count; r++) {
    switch (g.runs[r].value) {
      case 4:
        if (address != 0) Add(l, FromAddress(0, kFieldAddrFirst, address));
        break;
      case 1:
        Add(l, Fitted(9, g.runs[r].length));
        break;
      case 0:
        Add(l, Fitted(10, g.runs[r].length));
        break;
      case 3:
        PauseRuns(&r, l);
        break;
      default:
        break;
    }
  }
}

// The status value's digits; false when it cannot be converted.
bool ValueDigits(uint8_t value, uint8_t format, uint32_t* digits, uint32_t* n) {
  *n = 0;
  if (format == 0) return value <= 100;
  if (format == 1) {
    if (value <= 15) digits[(*n)++] = value;
    return value <= 100;
  }
  if (format == 2) {
    if (value <= 99) {
      digits[(*n)++] = value / 10u;
      digits[(*n)++] = value % 10u;
    }
    return value <= 100;
  }
  return false;
}

void InsertStatus(ElementList* l, const SeqTxRequest& r) {
  for (uint32_t i = 0; i < l->count; i++) {
    if (l->e[i].kind != 8) continue;
    uint32_t digits[2];
    uint32_t n = 0;
    if (!ValueDigits(r.status_value, r.status_format, digits, &n)) n = 0;
    l->e[i].n = n;
    for (uint32_t k = 0; k < n; k++) l->e[i].s[k] = digits[k];
    return;
  }
}

// Type 7: the list's symbols against the text, position by position; the
// text fills the 20s. False when they disagree.
bool MatchText(ElementList* l, const char* text) {
  const uint32_t len = text == nullptr ? 0 : static_cast<uint32_t>(strnlen(text, SEQ_TEXT_MAX + 1));
  if (len != Total(*l)) return false;
  uint32_t at = 0;
  for (uint32_t i = 0; i < l->count; i++) {
    for (uint32_t k = 0; k < l->e[i].n; k++) {
      const uint32_t want = l->e[i].s[k];
      const uint32_t got = sig_SeqCharToSymbol(text[at++]);
      if (want < SEQ_SYM_VALUE && want != got) return false;
      if (want == SEQ_SYM_TEXT) {
        if (got == SEQ_SYM_NONE) return false;
        l->e[i].s[k] = got;
      }
    }
  }
  return true;
}

Sequence* NewSequence(uint32_t count) {
  auto* s = static_cast<Sequence*>(sys_Malloc(sizeof(Sequence)));
  s->symbols = static_cast<uint32_t*>(sys_Malloc((count + 1) * sizeof(uint32_t)));
  s->kinds = static_cast<uint32_t*>(sys_Malloc((count + 1) * sizeof(uint32_t)));
  s->count = 0;
  s->symbols[0] = SEQ_SYM_END;
  return s;
}

void FreeSequence(Sequence** s) {
  if (*s == nullptr) return;
  sys_Free((*s)->symbols);
  sys_Free((*s)->kinds);
  sys_Free(*s);
  *s = nullptr;
}

void Append(Sequence* s, uint32_t capacity, uint32_t symbol, uint32_t kind) {
  if (s->count >= capacity) return;  // counted first: never reached
  s->symbols[s->count] = symbol;
  s->kinds[s->count++] = kind;
  s->symbols[s->count] = SEQ_SYM_END;
}

uint32_t SymbolKindOf(uint32_t element_kind, bool* first_done) {
  switch (element_kind) {
    case 0:
      return kLeading;
    case 8:
      return kStatus;
    case 12:
      return kChannel;
    case 13:
      return kSingle;
    case 2:
    case 4:
    case 6:
    case 9:
    case 10:
      if (!*first_done) {
        *first_done = true;
        return kFirst;
      }
      return kPlain;
    default:
      return kGap;
  }
}

// Allocates exactly the symbols it appends (elements of kind 0 left out with bit 30).
Sequence* Flatten(const ElementList& l, uint32_t flags) {
  const bool skip_kind0 = (flags & (1u << 30)) != 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < l.count; i++)
    if (!(skip_kind0 && l.e[i].kind == 0)) total += l.e[i].n;
  if (total == 0) return nullptr;
  Sequence* s = NewSequence(total);
  bool first_done = false;
  for (uint32_t i = 0; i < l.count; i++) {
    const Element& e = l.e[i];
    if (skip_kind0 && e.kind == 0) continue;
    for (uint32_t k = 0; k < e.n; k++) {
      Append(s, total, e.s[k], SymbolKindOf(e.kind, &first_done));
    }
  }
  return s;
}

// Type 6: the text is the sequence; null when it sends no tones.
Sequence* FromText(const SeqTxRequest& r) {
  const uint32_t len = r.text == nullptr ? 0 : static_cast<uint32_t>(strnlen(r.text, SEQ_TEXT_MAX + 1));
  if (len > SEQ_TEXT_MAX) {
    // A request from a user or a remote peer: refused like any bad text.
    log_Error(SEQ_LOG_TEXT_REFUSED, HAL_CALLER(), 1, len);
    return nullptr;
  }
  uint32_t vs = 0;
  for (uint32_t i = 0; i < len; i++) {
    const uint32_t sym = sig_SeqCharToSymbol(r.text[i]);
    if (sym == SEQ_SYM_NONE) {
      log_Error(SEQ_LOG_TEXT_REFUSED, HAL_CALLER(), 2, i);
      return nullptr;
    }
    if (sym == SEQ_SYM_VALUE) {
      vs++;
    } else if (vs != 0) {
      log_Error(SEQ_LOG_TEXT_REFUSED, HAL_CALLER(), 3, i);
      return nullptr;
    }
  }
  if (vs > 2) {
    log_Error(SEQ_LOG_TEXT_REFUSED, HAL_CALLER(), 3, vs);
    return nullptr;
  }
  uint32_t digits[2];
  uint32_t nd = 0;
  const bool converted = vs == 0 || ValueDigits(r.status_value, r.status_format, digits, &nd);
  if (!converted) log_Error(SEQ_LOG_VALUE, HAL_CALLER(), r.status_value, r.status_format);
  const uint32_t head = len - vs;
  uint32_t total = converted ? head + nd : len;
  if (total > SEQ_TEXT_MAX) {
    log_Error(SEQ_LOG_LIMIT, HAL_CALLER(), 3, total);
    total = SEQ_TEXT_MAX;
  }
  if (total == 0) return nullptr;
  Sequence* s = NewSequence(total);
  for (uint32_t i = 0; i < head; i++) {
    const uint32_t sym = sig_SeqCharToSymbol(r.text[i]);
    Append(s, total, sym, sym == SEQ_SYM_GAP ? kGap : kPlain);
  }
  if (converted) {
    for (uint32_t i = 0; i < nd; i++) Append(s, total, digits[i], kStatus);
  } else {
    for (uint32_t i = 0; i < vs; i++) Append(s, total, SEQ_SYM_VALUE, kStatus);
  }
  return s;
}

void HandOn(const SeqTxRequest& r, uint32_t flag_word) {
  cp_ConvOperationPost(r.op_byte, r.op_word, 2, 5, static_cast<uint8_t>((r.flags >> 28) & 1),
                       static_cast<uint8_t>((r.flags >> 27) & 1), flag_word);
}

// ---- Transmit block --------------------------------------------------------------------

struct Block {
  uint8_t* b;
  uint32_t lengths;
  uint32_t pos;
  bool full_logged;
};

// Index of ms in the length table, appended when absent; -1 when the table is full.
int32_t LengthIndex(Block* k, uint32_t ms) {
  for (uint32_t i = 0; i < k->lengths; i++)
    if (sys_GetBe16(&k->b[66 + 2 * i]) == ms) return static_cast<int32_t>(i);
  if (k->lengths >= SEQ_LENGTHS_MAX) return -1;
  sys_PutBe16(&k->b[66 + 2 * k->lengths], static_cast<uint16_t>(ms));
  return static_cast<int32_t>(k->lengths++);
}

// Entry p is in word p / 2: odd p the high byte (first on the wire), even p the low byte.
uint32_t EntryByte(uint32_t p) { return (p & 1) != 0 ? p - 1 : p + 1; }

}  // namespace

void sig_SeqBuildTxBlock(const uint32_t* symbols, const uint32_t* kinds, uint32_t count, uint32_t leave_out,
                         uint32_t* group_sent) {
  uint8_t* b = sig_SeqTxBlock();
  if (b == nullptr) SYS_FATAL(0, SEQ_TX_BLOCK_BYTES);
  const SeqSystemConfig& c = *sig_SeqSettings();
  memset(b, 0, 82);  // entries and lengths; word 41 below, the command word stays
  Block k{b, 0, 0, false};
  const int32_t lead = LengthIndex(&k, c.length_b);
  for (k.pos = 0; k.pos < 2; k.pos++) b[EntryByte(k.pos)] = static_cast<uint8_t>(SEQ_SYM_GAP | (lead << 5));
  *group_sent = 0;
  uint32_t previous = SEQ_SYM_NONE;
  uint32_t last_kind = SEQ_SYM_NONE;
  uint32_t before_kind = SEQ_SYM_NONE;
  bool written = false;
  bool group_seen = false;
  bool stopped = false;
  int32_t last_index = -1;
  for (uint32_t i = 0; i < count && !stopped; i++) {
    uint32_t kind = kinds[i];
    uint32_t s = symbols[i];
    before_kind = last_kind;
    if (kind == kLeading && leave_out != 0) {
      previous = SEQ_SYM_NONE;
      last_kind = kPlain;
      continue;
    }
    last_kind = kind;
    if (kind == kGap && !written) {
      previous = s;
      continue;
    }
    uint32_t ms = c.length_a;
    if (kind == kGap) ms = c.length_b;
    if (kind == kFirst && (c.tx_flags & 0x80) != 0) ms = uint32_t{c.length_a} * c.multiplier;
    if (kind == kSingle) ms = kSingleLength;
    if (kind == kChannel) ms = c.channel_length;
    if (s == SEQ_SYM_GROUP) {
      s = c.group_symbol;
      if ((c.symbol_flags & 0x80) != 0) {
        ms = c.length_a;
      } else if (!group_seen) {
        ms += 2u * c.length_a;
      }
      group_seen = true;
    }
    if (kind != kGap && s == previous) s = c.repeat_symbol;
    if (s == c.group_symbol && (kind == kFirst || kind == kPlain)) *group_sent = 1;
    if (k.pos >= 2 + SEQ_BLOCK_ENTRIES) {
      log_Error(SEQ_LOG_ENTRIES, HAL_CALLER(), i, count);
      stopped = true;
      break;
    }
    const int32_t index = LengthIndex(&k, ms);
    if (index < 0) {
      log_Error(SEQ_LOG_LENGTHS, HAL_CALLER(), ms, i);
      stopped = true;
      break;
    }
    b[EntryByte(k.pos)] = static_cast<uint8_t>((s & 0x1F) | (static_cast<uint32_t>(index) << 5));
    last_index = static_cast<int32_t>(k.pos++);
    written = true;
    previous = s;
  }
  if (!stopped && last_kind == kStatus && before_kind == kGap && last_index >= 2) {
    const uint32_t at = EntryByte(static_cast<uint32_t>(last_index));
    const uint32_t ms = 2u * sys_GetBe16(&b[66 + 2 * (b[at] >> 5)]);
    const int32_t index = LengthIndex(&k, ms);
    if (index < 0) {
      log_Error(SEQ_LOG_LENGTHS_LAST, HAL_CALLER(), ms, 0);
    } else {
      b[at] = static_cast<uint8_t>((b[at] & 0x1F) | (static_cast<uint32_t>(index) << 5));
    }
  }
  sys_PutBe16(&b[82], static_cast<uint16_t>(k.pos));
}

void sig_SeqSetTextOverride(const TaskMessage* message) {
  const auto* m = reinterpret_cast<const uint8_t*>(message);
  g.override_flag = message->size > SEQ_TEXT_OVERRIDE_AT_FLAG ? m[SEQ_TEXT_OVERRIDE_AT_FLAG] : 0;
  uint32_t n = message->size > SEQ_TEXT_OVERRIDE_AT_LENGTH ? m[SEQ_TEXT_OVERRIDE_AT_LENGTH] : 0;
  if (n > SEQ_TEXT_OVERRIDE_TEXT_MAX) n = SEQ_TEXT_OVERRIDE_TEXT_MAX;
  const uint32_t held = message->size > SEQ_TEXT_OVERRIDE_AT_TEXT ? message->size - SEQ_TEXT_OVERRIDE_AT_TEXT : 0;
  if (n > held) n = held;
  memcpy(g.override_text, m + SEQ_TEXT_OVERRIDE_AT_TEXT, n);
  g.override_text[n] = '\0';
}

void sig_SeqClearTextOverride() {
  g.override_flag = 0;
  g.override_text[0] = '\0';
}

void sig_SeqLayoutLoad(uint16_t network) {
  uint32_t values[kLayoutMax];
  const uint16_t n =
      db_ReadArray(nullptr, kFieldSysLayout, sig_SeqSystemOf(network), kLayoutMax, DB_ARRAY_U32, values, 0);
  g.run_count = 0;
  g.layout_twos = 0;
  uint32_t previous = SEQ_SYM_NONE;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t v = values[i];
    if (v > 4) {
      if (previous == SEQ_SYM_NONE) continue;  // nothing to stand for yet
      v = previous;
    }
    if (v == 2) g.layout_twos++;
    if (v == previous && v != 3 && g.run_count > 0) {
      g.runs[g.run_count - 1].length++;
    } else if (g.run_count < kLayoutMax) {
      g.runs[g.run_count++] = {static_cast<uint8_t>(v), 1};
    }
    previous = v;
  }
}

void sig_SeqTxRequest(const SeqTxRequest* request) {
  const SeqTxRequest& r = *request;
  if (r.type == 8 || r.type == 10) {
    HandOn(r, SEQ_FLAG_NOTHING);
    return;
  }
  if (g.current != nullptr) {
    HandOn(r, SEQ_FLAG_PENDING);
    return;
  }
  sig_SeqSetAudioPrepared(r.flags >> 31);
  g.leave_out_param = static_cast<uint8_t>((r.flags >> 29) & 1);
  uint16_t network = SEQ_NO_NETWORK;
  if (cp_PendingChannelGet(&network) == 0) SYS_FATAL(r.type, 0x1D);
  const SeqSystemConfig& c = *sig_SeqSettings();
  ElementList l{};
  Sequence* s = nullptr;
  bool status = true;
  bool refused = false;
  switch (r.type) {
    case 0:
      if (g.override_flag != 0 && g.override_text[0] != '\0') {
        Element e{6, 0, {}};
        const uint32_t n = static_cast<uint32_t>(strnlen(g.override_text, kOverrideMax));
        for (uint32_t i = 0; i < n && !refused; i++) {
          const uint32_t sym = sig_SeqCharToSymbol(g.override_text[i]);
          refused = sym == SEQ_SYM_NONE;
          e.s[e.n++] = sym;
        }
        Add(&l, e);
      } else {
        CallFormatList(r.record, &l);
      }
      break;
    case 1:
      if (!db_IsInstanceOpen(1)) SYS_FATAL(r.type, 1);
      if (db_ReadField(nullptr, kFieldNetSingle, network, 0, 8, 0, 0) == 1) {
        Add(&l, Element{13, 1, {kSingleSymbol}});
        status = false;
      } else {
        CallFormatList(r.record, &l);
      }
      break;
    case 2:
      status = false;
      if (c.channel_symbol != SEQ_SYM_NONE) Add(&l, Element{12, 1, {c.channel_symbol}});
      break;
    case 3:
    case 5:
      CallFormatList(r.record, &l);
      break;
    case 4:
    case 7:
      if (r.record != 0) CallAddressList(r.record, &l);
      break;
    case 9:
      StoredList(r.record, &l);
      break;
    case 6:
      s = FromText(r);
      break;
    default:
      break;
  }
  if (r.type != 6) {
    if (status) InsertStatus(&l, r);
    if (r.type == 7 && !MatchText(&l, r.text)) refused = true;
    if (!refused) s = Flatten(l, r.flags);
  }
  if (s == nullptr) {
    HandOn(r, SEQ_FLAG_NOTHING);
    return;
  }
  g.current = s;
  const ConvRequest op = {r.op_word,
                             r.op_byte,
                             2,
                             5,
                             static_cast<uint16_t>(g.leave_out_param != 0 ? 0 : c.param_f06),
                             c.param_f08,
                             static_cast<uint8_t>((r.flags >> 27) & 1),
                             static_cast<uint8_t>(r.type == 2 ? 0 : (c.symbol_flags >> 6) & 1),
                             static_cast<uint8_t>((r.flags >> 28) & 1)};
  cp_ConvOperationStart(&op, sig_SeqTxDone, l.has_first != 0 ? (c.call_flags >> 7) & 1u : 0u);
}

void sig_SeqTxDone(uint32_t granted) {
  if (granted != 0) {
    if (g.current == nullptr) SYS_FATAL(granted, 0);
    if (sig_SeqTxBlock() == nullptr) {
      // Completion after the channel was left: the block is gone.
      log_Error(SEQ_LOG_NO_BLOCK, HAL_CALLER(), granted, g.current->count);
    } else {
      SeqClientQueryFn query = sig_SeqClientQuery();
      const uint32_t asked = query != nullptr ? query() : 0;
      const uint32_t leave_out = asked != 0 && (sig_SeqSettings()->call_flags & 0x80) != 0 ? 1 : 0;
      uint32_t group_sent = 0;
      sig_SeqBuildTxBlock(g.current->symbols, g.current->kinds, g.current->count, leave_out, &group_sent);
      sig_SeqTxBlockSend();
      if (group_sent != 0) sys_SendEvent(TASK_PERS, SEQ_EVENT_GROUP_SENT, 0);
    }
  }
  FreeSequence(&g.current);
}

void sig_SeqTxStart() {
  if (sig_SeqTxPrepFlag() != 0 && sig_SeqAudioPrepared() == 0) cp_SignallingAudioPrepare(0);
  cp_SignallingTxMark();
  sig_SeqTxCommand(1);
  if (!ioapas_IsServiceActive(SEQ_SLOT_TX)) SYS_FATAL(SEQ_SLOT_TX, 62);
  dsp_Cmd62();
}

void sig_SeqTxStop() {
  dsp_Cmd61();
  ioapas_Route2Off();
  ioapas_Route10OnUnlessLatched();
  ioapas_ApplyMode2Routes();
  sig_SeqTxCommand(0);
}

void sig_SeqTxBlockSend() {
  uint8_t* b = sig_SeqTxBlock();
  if (!ioapas_IsServiceActive(SEQ_SLOT_TX) || b == nullptr) SYS_FATAL(SEQ_SLOT_TX, b != nullptr);
  dsp_Cmd63(*reinterpret_cast<const uint8_t(*)[SEQ_TX_BLOCK_BYTES]>(b));
}

uint32_t sig_SeqRenderText(uint16_t network, uint16_t record, char* buf, uint32_t len) {
  sig_SeqLayoutLoad(network);
  ElementList l{};
  if (record != 0) CallAddressList(record, &l);
  const uint32_t total = Total(l);
  if (len > 0) buf[0] = 0;
  if (total == 0 || total >= len) return 0;
  uint32_t at = 0;
  for (uint32_t i = 0; i < l.count; i++) {
    for (uint32_t k = 0; k < l.e[i].n; k++) {
      const char ch = cfg_SeqSymbolToChar(l.e[i].s[k]);
      if (ch == 0) SYS_FATAL(l.e[i].s[k], at);
      buf[at++] = ch;
    }
  }
  buf[at] = 0;
  return at;
}

SeqTxView sig_SeqTxPending() {
  if (g.current == nullptr) return {nullptr, nullptr, 0};
  return {g.current->symbols, g.current->kinds, g.current->count};
}

// The heap is rebuilt with each machine power-up, so the pointer is dropped, not freed.
void sig_SeqEncoderTestReset() { g = State{}; }
