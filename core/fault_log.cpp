#include "core/fault_log.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/identity.h"
#include "core/text.h"
#include "core/time_base.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint8_t kTagHeader = 1;
constexpr uint8_t kTagIdent = 2;
constexpr uint8_t kTagText = 4;
constexpr uint8_t kTagErrorNoAux = 6;
constexpr uint8_t kTagTimeRef = 7;
constexpr uint8_t kTagError = 8;
constexpr uint8_t kTagEnd = 0xFF;
constexpr uint8_t kTagMax = 63;
constexpr uint32_t kTornSkip = 4;
constexpr uint32_t kHeaderLen = 8;
constexpr uint32_t kIdentFixed = 6;
constexpr uint32_t kTextFixed = 4;
constexpr uint32_t kErrorFixed = 24;
constexpr uint32_t kErrorNoAuxFixed = 16;
constexpr uint32_t kTimeRefLen = 24;
constexpr uint32_t kMaxFrames = 9;
constexpr uint32_t kRecordMax = 255;
constexpr uint32_t kPrintRead = 56;
constexpr uint32_t kStartMark = 7;  // bit 7 of the tag byte
constexpr uint32_t kEndMark = 6;    // bit 6 of the tag byte
const char kIdentPrefix[] = "VIZ4F_A00_";

// Mirror head offsets.
constexpr uint32_t kMFlash = 0, kMRead = 4, kMWrite = 8, kMBusy = 12, kMReady = 13, kMRingSize = 16;

uint8_t* g_mirror;
uint32_t g_mirror_size;

// Once per boot.
bool g_time_ref_stored;
bool g_time_ref_written;
uint64_t g_time_ref_uptime;
uint32_t g_time_ref_rtc;
bool g_error_logged;

// The record being flushed.
FlashWriteRequest g_request;
uint32_t g_rec_len;
uint32_t g_rec_done;


// Native copies of the ring's write and read positions, for the crash dump.
uint32_t g_write_word;
uint32_t g_read_word;

uint32_t M(uint32_t field) { return sys_GetBe32(g_mirror + field); }
void SetM(uint32_t field, uint32_t v) {
  sys_PutBe32(g_mirror + field, v);
  if (field == kMWrite) g_write_word = v;
  if (field == kMRead) g_read_word = v;
}
bool Ready() { return g_mirror != nullptr && g_mirror[kMReady] != 0; }
uint32_t RingSize() { return M(kMRingSize); }
uint8_t* Ring() { return g_mirror + LOG_MIRROR_HEAD; }

uint32_t RegionSize() { return sys_FaultRegionSize(); }
uint32_t BlockSize() { return 1u << sys_FlashRegionBlockShift(SYS_FAULT_REGION); }

// Where the record at pos really starts: the next block when fewer than 2
// bytes remain in this one.
uint32_t BlockAligned(uint32_t pos) {
  const uint32_t left = BlockSize() - pos % BlockSize();
  return left < 2 ? pos + left : pos;
}

void ResetMirror() {
  const uint32_t ring = g_mirror_size - LOG_MIRROR_HEAD;
  std::memset(g_mirror, 0, g_mirror_size);
  SetM(kMRingSize, ring);
}

// Writes bytes of region 4 at a byte offset, block by block (synchronous).
bool RegionWrite(uint32_t offset, const uint8_t* src, uint32_t n) {
  const uint32_t shift = sys_FlashRegionBlockShift(SYS_FAULT_REGION);
  while (n > 0) {
    const uint32_t in_block = offset & (BlockSize() - 1);
    const uint32_t piece = n < BlockSize() - in_block ? n : BlockSize() - in_block;
    if (sys_FlashWrite(SYS_FAULT_REGION, offset >> shift, in_block, piece, src) == 0) return false;
    offset += piece;
    src += piece;
    n -= piece;
  }
  return true;
}

/// Flushing ///

void Flush();

// Programs the next piece of the record being flushed: its 2 head bytes with
// the marks, then the rest, each piece within one ring lap and one block.
void ProgramNextStep() {
  const uint32_t rs = RingSize();
  const uint32_t r = M(kMRead);
  const uint32_t fp = M(kMFlash);
  const bool head = g_rec_done == 0;
  uint32_t step = head ? 2 : g_rec_len - g_rec_done;
  const uint32_t ring_left = rs - r % rs;
  const uint32_t block_left = BlockSize() - fp % BlockSize();
  if (step > ring_left) step = ring_left;
  if (step > block_left) step = block_left;
  g_request = FlashWriteRequest{};
  g_request.length = step;
  g_request.region = SYS_FAULT_REGION;
  g_request.block = fp >> sys_FlashRegionBlockShift(SYS_FAULT_REGION);
  g_request.offset = fp % BlockSize();
  g_request.start_mark = head ? kStartMark : 0;
  g_request.end_mark = head ? kEndMark : 0;
  g_request.source = Ring() + r % rs;
  g_request.done = [](FlashWriteRequest* q) {
    const uint32_t asked = g_request.length;
    if (q->step_length > asked) SYS_FATAL(0, 0);
    const uint32_t rs2 = RingSize();
    const uint32_t r2 = M(kMRead);
    for (uint32_t i = 0; i < q->step_length; i++) Ring()[(r2 + i) % rs2] = 0;
    kern_SchedLock();
    SetM(kMRead, r2 + q->step_length);
    kern_SchedUnlock();
    SetM(kMFlash, M(kMFlash) + q->step_length);
    g_rec_done += q->step_length;
    if (g_rec_done < g_rec_len) {
      ProgramNextStep();
      return;
    }
    kern_SchedLock();
    g_mirror[kMBusy] = 0;
    kern_SchedUnlock();
    Flush();
  };
  sys_FlashWriteQueue(&g_request);
}

void Flush() {
  if (g_mirror == nullptr) return;
  kern_SchedLock();
  if (g_mirror[kMBusy] != 0 || !Ready()) {
    kern_SchedUnlock();
    return;
  }
  const uint32_t rs = RingSize();
  uint32_t r = M(kMRead);
  const uint32_t w = M(kMWrite);
  if (rs - r % rs < 2 && r < w) {
    for (uint32_t i = r % rs; i < rs; i++) Ring()[i] = 0;
    r += rs - r % rs;
    SetM(kMRead, r);
  }
  if (r >= w || Ring()[r % rs] == 0) {
    kern_SchedUnlock();
    return;
  }
  const uint8_t tag = Ring()[r % rs];
  const uint32_t len = Ring()[(r + 1) % rs];
  if (tag > kTagMax || len < 2 || len > w - r) {
    // A ring kept from memory that holds anything: drop its contents rather
    // than flush garbage or loop on it.
    std::memset(Ring(), 0, rs);
    SetM(kMRead, w);
    kern_SchedUnlock();
    return;
  }
  g_mirror[kMBusy] = 1;
  kern_SchedUnlock();
  g_rec_len = len;
  g_rec_done = 0;
  const uint32_t fp = BlockAligned(M(kMFlash));
  SetM(kMFlash, fp);
  if (static_cast<uint64_t>(fp) + len > RegionSize()) {
    // The region is full: the records stay in the ring until overwritten.
    kern_SchedLock();
    g_mirror[kMBusy] = 0;
    kern_SchedUnlock();
    return;
  }
  ProgramNextStep();
}

/// Records ///

void IdentText(char out[LOG_IDENT_MAX + 1]) {
  sys_StrlCpy(out, kIdentPrefix, LOG_IDENT_MAX + 1);
  sys_StrlCat(out, sys_FirmwareVersion(), LOG_IDENT_MAX + 1);
}

void AppendIdent(const char* text, uint16_t counter) {
  char t[LOG_IDENT_MAX + 1];
  sys_StrlCpy(t, text, sizeof t);  // never more than 31 characters
  const uint32_t n = static_cast<uint32_t>(std::strlen(t));
  const uint8_t rec[kIdentFixed] = {kTagIdent, kIdentFixed, 0, 0, static_cast<uint8_t>(counter >> 8),
                                    static_cast<uint8_t>(counter)};
  log_Append(rec, reinterpret_cast<const uint8_t*>(t), n);
}

void WriteTimeReference() {
  uint8_t rec[kTimeRefLen] = {kTagTimeRef, kTimeRefLen};
  sys_PutBe64(rec + 8, g_time_ref_uptime);
  sys_PutBe32(rec + 16, g_time_ref_rtc);
  g_time_ref_written = true;
  log_Append(rec, nullptr, 0);
}

/// Reading the region ///

struct Head {
  uint8_t tag;
  uint32_t len;  // bytes the record takes (4 for a cut-off head)
};

// Reads the head at pos. Returns false at the end of the usable log: the end
// tag, the region's end, or a stored length below 2 or running past the
// region (a damaged log ends there).
bool ReadHead(uint32_t pos, Head* h) {
  if (pos + 2 > RegionSize()) return false;
  uint8_t b[2];
  sys_FaultRegionRead(pos, 2, b);
  h->tag = b[0];
  if (b[0] == kTagEnd) return false;
  if (b[0] > kTagMax) {
    h->len = kTornSkip;
    return true;
  }
  h->len = b[1];
  return h->len >= 2 && static_cast<uint64_t>(pos) + h->len <= RegionSize();
}

bool HeaderValid() {
  uint8_t h[kHeaderLen];
  sys_FaultRegionRead(0, kHeaderLen, h);
  return h[0] == kTagHeader && h[1] == kHeaderLen && sys_GetBe32(h + 4) == LOG_HEADER_MAGIC;
}

/// Printing ///

uint32_t FixedPart(uint8_t tag) {
  switch (tag) {
    case kTagIdent:
      return kIdentFixed;
    case kTagText:
      return kTextFixed;
    case kTagErrorNoAux:
      return kErrorNoAuxFixed;
    case kTagTimeRef:
      return kTimeRefLen;
    case kTagError:
      return kErrorFixed;
    default:
      return 2;
  }
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian, UTC).
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

uint32_t Boots(uint16_t counter) {
  if (counter == 0) return 9999;
  uint32_t n = 0;
  while ((counter & 1) == 0) {
    counter >>= 1;
    n++;
  }
  return n + 1;
}

bool PrintText(TextSink* s, const char* fmt, uint32_t pos, uint32_t n) {
  char text[kRecordMax + 1];
  sys_FaultRegionRead(pos, n, text);
  text[n] = '\0';
  return sys_TextSinkPrintf(s, fmt, text) != 0;
}

bool PrintAddresses(TextSink* s, uint32_t pos, uint32_t n) {
  if (n == 0) return true;
  if (sys_TextSinkPrintf(s, ",\"backTrace\":[") == 0) return false;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t a[4];
    sys_FaultRegionRead(pos + 4 * i, 4, a);
    if (sys_TextSinkPrintf(s, "\"0x%x\",", sys_GetBe32(a)) == 0) return false;
  }
  s->buffer[s->used - 1] = ']';
  return true;
}

// Prints one record; false when it did not fit.
bool PrintRecord(TextSink* s, uint32_t pos, const Head& h) {
  uint8_t r[kPrintRead] = {};
  const uint32_t n = h.len < kPrintRead ? h.len : kPrintRead;
  sys_FaultRegionRead(pos, n, r);
  if (sys_TextSinkPrintf(s, "{\"tag\":%u", static_cast<unsigned>(h.tag)) == 0) return false;
  bool ok = true;
  switch (h.tag) {
    case kTagIdent: {
      const uint16_t counter = static_cast<uint16_t>(r[4] << 8 | r[5]);
      ok = sys_TextSinkPrintf(s, ",\"boots\":%u", static_cast<unsigned>(Boots(counter))) != 0 &&
           PrintText(s, ",\"FWVERSION\":\"%s\"", pos + kIdentFixed, h.len - kIdentFixed);
      break;
    }
    case kTagText:
      ok = PrintText(s, ",\"msg\":\"%s\"", pos + kTextFixed, h.len - kTextFixed);
      break;
    case kTagErrorNoAux:
      ok = sys_TextSinkPrintf(s, ",\"line\":%d,\"time_us\":%llu", static_cast<int>(sys_GetBe32(r + 4)),
                              static_cast<unsigned long long>(sys_GetBe64(r + 8))) != 0 &&
           PrintAddresses(s, pos + kErrorNoAuxFixed, (h.len - kErrorNoAuxFixed) / 4);
      break;
    case kTagTimeRef: {
      ok = sys_TextSinkPrintf(s, ",\"time_us\":%llu", static_cast<unsigned long long>(sys_GetBe64(r + 8))) != 0;
      const uint32_t rtc = sys_GetBe32(r + 16);
      int y = 0;
      int mo = 0;
      int d = 0;
      CivilFromDays(rtc / 86400, &y, &mo, &d);
      const uint32_t sec = rtc % 86400;
      ok = ok && sys_TextSinkPrintf(s, ",\"date_time\":\"%04d-%02d-%02d %02d:%02d:%02d\"", y, mo, d,
                                    static_cast<int>(sec / 3600), static_cast<int>(sec / 60 % 60),
                                    static_cast<int>(sec % 60)) != 0;
      break;
    }
    case kTagError:
      ok = sys_TextSinkPrintf(s, ",\"line\":%d,\"time_us\":%llu,\"aux1\":\"0x%lx\",\"aux2\":\"0x%lx\"",
                              static_cast<int>(sys_GetBe32(r + 4)), static_cast<unsigned long long>(sys_GetBe64(r + 8)),
                              static_cast<unsigned long>(sys_GetBe32(r + 16)),
                              static_cast<unsigned long>(sys_GetBe32(r + 20))) != 0 &&
           PrintAddresses(s, pos + kErrorFixed, (h.len - kErrorFixed) / 4);
      break;
    default:
      break;
  }
  return ok && sys_TextSinkPrintf(s, "},\n") != 0;
}

}  // namespace

/// Reporting ///

__attribute__((noinline)) void log_Error(uint32_t line, uint32_t pc, uint32_t aux1, uint32_t aux2) {
  hal_TraceLog(line, pc, aux1, aux2);
  // Before the scheduler runs there is no started log (and no clock in a
  // host-only test): the sink report is all.
  if (!Ready() || !kern_Started()) return;
  log_WriteErrorRecord(line, sys_NowUs(), __builtin_frame_address(0), pc, aux1, aux2);
}

__attribute__((noinline)) void log_WriteErrorRecord(uint32_t line, uint64_t time_us, const void* frame, uint32_t pc,
                                                    uint32_t aux1, uint32_t aux2) {
  if (!Ready()) return;
  if (!g_error_logged) {
    g_error_logged = true;
    log_FlushTimeReference();
  }
  uint8_t rec[kErrorFixed + 4 * (1 + kMaxFrames)] = {kTagError};
  sys_PutBe32(rec + 4, line);
  sys_PutBe64(rec + 8, time_us);
  sys_PutBe32(rec + 16, aux1);
  sys_PutBe32(rec + 20, aux2);
  sys_PutBe32(rec + kErrorFixed, pc);
  uint32_t frames[kMaxFrames];
  const int n = hal_BackTrace(frame != nullptr ? frame : __builtin_frame_address(0), frames, kMaxFrames);
  for (int i = 0; i < n; i++) sys_PutBe32(rec + kErrorFixed + 4 * (1 + i), frames[i]);
  rec[1] = static_cast<uint8_t>(kErrorFixed + 4 * (1 + n));
  log_Append(rec, nullptr, 0);
}

void log_Text(const char* text) {
  if (!Ready()) return;
  size_t n = std::strlen(text);
  if (n > kRecordMax - kTextFixed) n = kRecordMax - kTextFixed;
  const uint8_t rec[kTextFixed] = {kTagText, kTextFixed, 0, 0};
  log_Append(rec, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n));
}

void log_Message(const char* text) {
  if (!Ready()) return;
  AppendIdent(text, 0xFFFF);
}

void log_TimeReference(uint64_t uptime_us, uint32_t rtc_seconds) {
  if (g_time_ref_stored) return;
  g_time_ref_stored = true;
  g_time_ref_uptime = uptime_us;
  g_time_ref_rtc = rtc_seconds;
  if (g_error_logged) log_FlushTimeReference();
}

void log_FlushTimeReference() {
  if (g_time_ref_stored && !g_time_ref_written) WriteTimeReference();
}

void log_Append(const uint8_t* record, const uint8_t* extra, uint32_t extra_length) {
  const uint32_t fixed = record[1];
  const uint64_t total = static_cast<uint64_t>(fixed) + extra_length;
  if (fixed < 2 || total > kRecordMax || g_mirror == nullptr || total > RingSize()) SYS_FATAL(0, 0);
  if (!Ready()) return;
  const uint32_t rs = RingSize();
  kern_SchedLock();
  uint32_t w = M(kMWrite);
  if (rs - w % rs < 2) w += rs - w % rs;
  if (static_cast<uint64_t>(w) + total > static_cast<uint64_t>(M(kMRead)) + rs) {
    kern_SchedUnlock();
    return;  // the ring is full: dropped
  }
  SetM(kMWrite, w + static_cast<uint32_t>(total));
  kern_SchedUnlock();
  // Everything but the tag first, the tag last: a reader sees the record only
  // once it is complete.
  uint8_t* ring = Ring();
  for (uint32_t i = 2; i < fixed; i++) ring[(w + i) % rs] = record[i];
  for (uint32_t i = 0; i < extra_length; i++) ring[(w + fixed + i) % rs] = extra[i];
  ring[(w + 1) % rs] = static_cast<uint8_t>(total);
  ring[w % rs] = record[0];
  Flush();
}

/// Start and format ///

void log_Start(void* mirror, uint32_t size, uint32_t cold) {
  if (mirror == nullptr || size <= LOG_MIRROR_HEAD + 2) SYS_FATAL(0, 0);
  g_mirror = static_cast<uint8_t*>(mirror);
  g_mirror_size = size;
  g_time_ref_stored = false;
  g_time_ref_written = false;
  g_error_logged = false;
  g_rec_len = 0;
  g_rec_done = 0;

  const uint32_t rs = RingSize();
  const uint32_t r = M(kMRead);
  const uint32_t w = M(kMWrite);
  const bool keep = cold == 0 && g_mirror[kMReady] != 0 && rs >= LOG_MIN_RING && rs <= size - LOG_MIRROR_HEAD &&
                    g_mirror[kMBusy] == 0 && r <= w && w - r <= rs && M(kMFlash) < RegionSize() - 4;
  if (!keep) ResetMirror();
  g_write_word = M(kMWrite);
  g_read_word = M(kMRead);
  g_mirror[kMReady] = 0;  // nothing is appended while the region is scanned

  if (!HeaderValid()) {
    log_Format();
    return;
  }
  uint32_t pos = kHeaderLen;
  uint32_t ident = 0;
  bool have_ident = false;
  Head h{};
  for (;;) {
    pos = BlockAligned(pos);
    if (!ReadHead(pos, &h)) break;
    if (h.tag == kTagIdent) {
      ident = pos;
      have_ident = true;
    }
    pos += h.len;
  }
  if (pos < RegionSize() && h.tag != kTagEnd) {
    // A damaged record ends the usable log: nothing is written after it.
    pos = RegionSize();
  }
  if (!have_ident) {
    log_Format();
    return;
  }
  SetM(kMFlash, pos);
  g_mirror[kMReady] = 1;

  uint8_t head[kIdentFixed];
  sys_FaultRegionRead(ident, kIdentFixed, head);
  const uint32_t stored_len = head[1] - kIdentFixed;
  char current[LOG_IDENT_MAX + 1];
  IdentText(current);
  bool same = false;
  // A stored text longer than 31 characters simply differs.
  if (stored_len <= LOG_IDENT_MAX) {
    char stored[LOG_IDENT_MAX + 1];
    sys_FaultRegionRead(ident + kIdentFixed, stored_len, stored);
    stored[stored_len] = '\0';
    same = std::strlen(stored) == stored_len && std::strcmp(stored, current) == 0;
  }
  if (!same) {
    AppendIdent(current, 0xFFFF);
  } else {
    const uint16_t counter = static_cast<uint16_t>((head[4] << 8 | head[5]) << 1);
    const uint8_t b[2] = {static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
    if (!RegionWrite(ident + 4, b, 2)) SYS_FATAL(0, 0);
  }
  Flush();
}

void log_Format() {
  if (g_mirror == nullptr || g_mirror[kMBusy] != 0) SYS_FATAL(0, 0);
  g_mirror[kMReady] = 0;
  g_mirror[kMBusy] = 1;
  for (uint32_t b = 0; b < sys_FlashRegionBlocks(SYS_FAULT_REGION); b++) {
    if (sys_FlashEraseBlock(SYS_FAULT_REGION, b) == 0) SYS_FATAL(0, 0);
  }
  ResetMirror();
  g_mirror[kMReady] = 1;
  g_mirror[kMBusy] = 0;
  uint8_t header[kHeaderLen] = {kTagHeader, kHeaderLen};
  sys_PutBe32(header + 4, LOG_HEADER_MAGIC);
  log_Append(header, nullptr, 0);
  char ident[LOG_IDENT_MAX + 1];
  IdentText(ident);
  AppendIdent(ident, 0xFFFF);
}

/// Printing and counting ///

int log_PrintJson(char* buffer, uint32_t size, uint32_t* cursor) {
  if (buffer == nullptr || size == 0 || cursor == nullptr) SYS_FATAL(0, 0);
  TextSink s{buffer, size, 0, 0};
  buffer[0] = '\0';
  uint32_t pos = *cursor;
  if (pos == 0) {
    if (!HeaderValid()) return sys_TextSinkPrintf(&s, "\"NOT FORMATTED\"\n") != 0 ? 1 : 0;
    if (sys_TextSinkPrintf(&s, "[") == 0) return 0;
    pos = kHeaderLen;
  }
  bool printed = false;
  Head h{};
  for (;;) {
    pos = BlockAligned(pos);
    if (!ReadHead(pos, &h)) break;
    if (h.len < FixedPart(h.tag)) {
      // A damaged record: the print ends here, like the end of the log.
      log_Error(LOG_LINE_PRINT_DAMAGED, HAL_HERE(), pos, h.tag);
      break;
    }
    s.mark = s.used;
    if (!PrintRecord(&s, pos, h)) {
      *cursor = pos;
      return 0;
    }
    printed = true;
    pos += h.len;
  }
  *cursor = pos;
  if (printed) {
    s.buffer[s.used - 2] = ']';  // the comma after the last record
    return 1;
  }
  s.mark = s.used;
  return sys_TextSinkPrintf(&s, "]\n") != 0 ? 1 : 0;
}

int log_CountEntries() {
  if (!HeaderValid()) return -1;
  const uint32_t limit = Ready() ? M(kMFlash) : RegionSize();
  int count = 0;
  uint32_t pos = kHeaderLen;
  for (;;) {
    pos = BlockAligned(pos);
    if (pos >= limit || pos + 2 > RegionSize()) break;
    uint8_t b[2];
    sys_FaultRegionRead(pos, 2, b);
    if (b[0] == kTagEnd) break;
    if (b[0] == 3 || b[0] == 5) return -3;
    if (b[0] < 2 || b[0] > 8) return -2;
    if (b[1] < 2 || static_cast<uint64_t>(pos) + b[1] > RegionSize()) break;
    if (b[0] == kTagText || b[0] == kTagErrorNoAux || b[0] == kTagError) count++;
    pos += b[1];
  }
  return count;
}

void log_IdentificationText(char out[32]) { IdentText(out); }

const uint32_t* log_RingWriteWord() { return &g_write_word; }
const uint32_t* log_RingReadWord() { return &g_read_word; }

void log_Detach() {
  g_mirror = nullptr;
  g_mirror_size = 0;
  g_write_word = 0;
  g_read_word = 0;
}
