// Hardware abstraction stand-in: register file, memory map, code words,
// surviving block, back traces, board reset and trace sinks.
//
// Everything here runs on the driver's host thread (the fibers share it), so
// module state needs no lock; the lazily built tables (image segments,
// surviving block) are function-local statics, built once.
#include "platform/hal/hal.h"

#include <link.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel.h"

namespace {

struct Range {
  uintptr_t lo;  // first byte
  uintptr_t hi;  // one past the last byte
  bool Has(uintptr_t a) const { return a >= lo && a < hi; }
  // [a, a + n) inside; n = 0 asks only for a itself.
  bool HasRange(uintptr_t a, size_t n) const { return Has(a) && (n == 0 || n <= hi - a); }
};

/// Register file ///

// Models sorted by base; a map of a dozen or so entries, so a binary search
// over a flat array beats anything cleverer.
constexpr int kMaxRegions = 64;
struct RegRegion {
  uint32_t base;
  uint32_t size;
  HalRegModel* model;
};
RegRegion g_regions[kMaxRegions];
int g_region_count = 0;
// Recently used registers, direct-mapped by word address: a driver's loop
// touches the same few registers, so most lookups end in one compare. An
// entry holds the address and width it was filled for; every change of the
// map empties the table (a generation count makes that one store).
constexpr unsigned kCacheSlots = 256;
struct CacheSlot {
  uint32_t addr;
  uint32_t bytes;
  uint32_t gen;
  HalRegModel* model;
};
CacheSlot g_cache[kCacheSlots];
uint32_t g_cache_gen = 1;  // slots start at generation 0: all empty

void ForgetLookups() {
  if (++g_cache_gen == 0) {
    for (CacheSlot& c : g_cache) c.gen = 0;
    g_cache_gen = 1;
  }
}

inline bool Covers(const RegRegion& r, uint32_t addr, unsigned bytes) {
  return addr >= r.base && static_cast<uint64_t>(addr) + bytes <= static_cast<uint64_t>(r.base) + r.size;
}

[[gnu::noinline]] HalRegModel* FindModelSlow(uint32_t addr, unsigned bytes, const char* what) {
  if ((addr & (bytes - 1)) != 0) hal_Panic("misaligned %u-bit %s at 0x%08X", bytes * 8, what, addr);
  int lo = 0;
  int hi = g_region_count;  // first region with base > addr
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (g_regions[mid].base <= addr) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0 && Covers(g_regions[lo - 1], addr, bytes)) {
    CacheSlot& c = g_cache[(addr >> 2) % kCacheSlots];
    c = CacheSlot{addr, bytes, g_cache_gen, g_regions[lo - 1].model};
    return c.model;
  }
  hal_Panic("unclaimed register %s at 0x%08X (%u-bit)", what, addr, bytes * 8);
}

inline HalRegModel* FindModel(uint32_t addr, unsigned bytes, const char* what) {
  const CacheSlot& c = g_cache[(addr >> 2) % kCacheSlots];
  if (__builtin_expect(c.addr == addr && c.bytes == bytes && c.gen == g_cache_gen, 1)) return c.model;
  return FindModelSlow(addr, bytes, what);
}

/// Image segments ///

// Code and writable data of the executable this HAL is linked into, read once
// from the program headers. The image base is the executable's load address,
// so code words are link-time addresses of a position-independent executable.
struct Image {
  uintptr_t base = 0;
  Range code[8] = {};
  int ncode = 0;
  Range data[8] = {};
  int ndata = 0;
};

struct ImageSearch {
  uintptr_t anchor;
  Image* image;
  bool found;
};

int VisitObject(struct dl_phdr_info* info, size_t, void* ctx) {
  auto* s = static_cast<ImageSearch*>(ctx);
  bool mine = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
    if (s->anchor >= lo && s->anchor < lo + ph.p_memsz) mine = true;
  }
  if (!mine) return 0;
  Image* im = s->image;
  im->base = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const Range r{info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
    if ((ph.p_flags & PF_X) != 0 && im->ncode < 8) im->code[im->ncode++] = r;
    if ((ph.p_flags & PF_W) != 0 && im->ndata < 8) im->data[im->ndata++] = r;
  }
  s->found = true;
  return 1;
}

Image LoadImage() {
  Image im;
  ImageSearch s{reinterpret_cast<uintptr_t>(&VisitObject), &im, false};
  dl_iterate_phdr(&VisitObject, &s);
  if (!s.found || im.ncode == 0) hal_Panic("cannot find the executable's segments");
  // Code and data words are image offsets below the surviving block's target
  // addresses; an image that large would make them ambiguous.
  for (int i = 0; i < im.ncode; ++i) {
    if (im.code[i].hi - im.base > HAL_SURVIVING_BASE) hal_Panic("image too large for 32-bit code words");
  }
  for (int i = 0; i < im.ndata; ++i) {
    if (im.data[i].hi - im.base > HAL_SURVIVING_BASE) hal_Panic("image too large for 32-bit data words");
  }
  return im;
}

// Code words are taken on hot paths (every message's owner), so the image
// is read through a plain pointer once it is built.
const Image* g_image = nullptr;

[[gnu::noinline]] const Image& BuildImage() {
  static const Image image = LoadImage();
  g_image = &image;
  return image;
}

inline const Image& TheImage() { return g_image != nullptr ? *g_image : BuildImage(); }

inline bool InImageCode(uintptr_t a) {
  const Image& im = TheImage();
  for (int i = 0; i < im.ncode; ++i) {
    if (im.code[i].Has(a)) return true;
  }
  return false;
}

/// Surviving block ///

// Mapped outside the image on purpose: it belongs to no firmware module's
// statics and a restart of the firmware must not touch it.
unsigned char* Surviving() {
  static unsigned char* const block = [] {
    void* p = mmap(nullptr, HAL_SURVIVING_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) hal_Panic("cannot map the surviving block");
    return static_cast<unsigned char*>(p);
  }();
  return block;
}

Range SurvivingRange() {
  const auto lo = reinterpret_cast<uintptr_t>(Surviving());
  return Range{lo, lo + HAL_SURVIVING_SIZE};
}

/// Registered RAM ranges ///

struct RamRange {
  Range r;
  bool used;
};
RamRange g_ram[HAL_RAM_RANGES];

// Finds the kernel thread whose host stack holds a; fills its range.
KernThread* FindStack(uintptr_t a, Range* out) {
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    uintptr_t base = 0;
    size_t size = 0;
    kern_ThreadStackArea(t, &base, &size);
    const Range r{base, base + size};
    if (size != 0 && r.Has(a)) {
      *out = r;
      return t;
    }
  }
  return nullptr;
}

// The RAM range holding a: image data, surviving block, registered ranges,
// kernel stacks, in that order of likelihood.
bool FindRam(uintptr_t a, Range* out) {
  const Image& im = TheImage();
  for (int i = 0; i < im.ndata; ++i) {
    if (im.data[i].Has(a)) {
      *out = im.data[i];
      return true;
    }
  }
  const Range sb = SurvivingRange();
  if (sb.Has(a)) {
    *out = sb;
    return true;
  }
  for (const RamRange& rr : g_ram) {
    if (rr.used && rr.r.Has(a)) {
      *out = rr.r;
      return true;
    }
  }
  return FindStack(a, out) != nullptr;
}

/// Back trace ///

bool g_driver_walk = false;
Range g_driver_stack{0, 0};

/// Board reset and sinks ///

HalResetHook g_reset_hook = nullptr;
HalLogSink g_log_sink = nullptr;
HalFatalSink g_fatal_sink = nullptr;
HalPlaceholderSink g_placeholder_sink = nullptr;

const char* g_placeholders[HAL_PLACEHOLDER_NAMES];
uint32_t g_placeholder_count = 0;
uint32_t g_placeholders_dropped = 0;

}  // namespace

/// Registers ///

uint32_t hal_Read32(uint32_t addr) {
  kern_DeliveryPoint();
  return FindModel(addr, 4, "read")->Read(addr, 32);
}

void hal_Write32(uint32_t addr, uint32_t value) {
  kern_DeliveryPoint();
  FindModel(addr, 4, "write")->Write(addr, value, 32);
}

uint16_t hal_Read16(uint32_t addr) {
  kern_DeliveryPoint();
  return static_cast<uint16_t>(FindModel(addr, 2, "read")->Read(addr, 16));
}

void hal_Write16(uint32_t addr, uint16_t value) {
  kern_DeliveryPoint();
  FindModel(addr, 2, "write")->Write(addr, value, 16);
}

void hal_CpuRelax() { kern_Relax(); }

void hal_RegMap(uint32_t base, uint32_t size, HalRegModel* model) {
  if (model == nullptr || size == 0 || static_cast<uint64_t>(base) + size > 0x100000000ull) {
    hal_Panic("bad register map 0x%08X + 0x%X", base, size);
  }
  if (g_region_count == kMaxRegions) hal_Panic("register map full at 0x%08X", base);
  int at = 0;
  while (at < g_region_count && g_regions[at].base < base) ++at;
  const uint64_t end = static_cast<uint64_t>(base) + size;
  if (at > 0 && static_cast<uint64_t>(g_regions[at - 1].base) + g_regions[at - 1].size > base) {
    hal_Panic("register map 0x%08X overlaps 0x%08X", base, g_regions[at - 1].base);
  }
  if (at < g_region_count && g_regions[at].base < end) {
    hal_Panic("register map 0x%08X overlaps 0x%08X", base, g_regions[at].base);
  }
  ForgetLookups();
  for (int i = g_region_count; i > at; --i) g_regions[i] = g_regions[i - 1];
  g_regions[at] = RegRegion{base, size, model};
  ++g_region_count;
}

void hal_RegUnmap(uint32_t base) {
  for (int i = 0; i < g_region_count; ++i) {
    if (g_regions[i].base == base) {
      ForgetLookups();
      for (int j = i; j + 1 < g_region_count; ++j) g_regions[j] = g_regions[j + 1];
      --g_region_count;
      return;
    }
  }
  hal_Panic("unmap of 0x%08X, which is not mapped", base);
}

void hal_RegUnmapAll() {
  g_region_count = 0;
  ForgetLookups();
}

/// Memory map ///

bool hal_IsDataAddress(const void* p) {
  Range r;
  return FindRam(reinterpret_cast<uintptr_t>(p), &r);
}

bool hal_IsCodeAddress(const void* p) { return InImageCode(reinterpret_cast<uintptr_t>(p)); }

bool hal_IsDataRange(const void* p, size_t size) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  Range r;
  return FindRam(a, &r) && r.HasRange(a, size);
}

void hal_MemRegisterRam(const void* base, size_t size) {
  const auto lo = reinterpret_cast<uintptr_t>(base);
  if (base == nullptr || size == 0 || size > HAL_RAM_RANGE_MAX || lo + size < lo) {
    hal_Panic("bad RAM range %p + 0x%zX", base, size);
  }
  const Range nr{lo, lo + size};
  RamRange* free_slot = nullptr;
  for (RamRange& rr : g_ram) {
    if (rr.used && rr.r.lo < nr.hi && nr.lo < rr.r.hi) hal_Panic("RAM range %p overlaps a registered one", base);
    if (!rr.used && free_slot == nullptr) free_slot = &rr;
  }
  if (free_slot == nullptr) hal_Panic("RAM range table full at %p", base);
  *free_slot = RamRange{nr, true};
}

void hal_MemUnregisterRam(const void* base) {
  for (RamRange& rr : g_ram) {
    if (rr.used && rr.r.lo == reinterpret_cast<uintptr_t>(base)) {
      rr.used = false;
      return;
    }
  }
  hal_Panic("unregister of RAM range %p, which is not registered", base);
}

size_t hal_MemUnregisterAllRam() {
  size_t n = 0;
  for (RamRange& rr : g_ram) {
    if (rr.used) ++n;
    rr.used = false;
  }
  return n;
}

uint32_t hal_CodeAddr32(const void* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  if (!InImageCode(a)) return 0;
  return static_cast<uint32_t>(a - TheImage().base);
}

const void* hal_CodeFromAddr32(uint32_t word) {
  const uintptr_t a = TheImage().base + word;
  if (word == 0 || !InImageCode(a)) return nullptr;
  return reinterpret_cast<const void*>(a);
}

uint32_t hal_DataAddr32(const void* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  const Image& im = TheImage();
  for (int i = 0; i < im.ndata; ++i) {
    if (im.data[i].Has(a)) return static_cast<uint32_t>(a - im.base);
  }
  const Range sb = SurvivingRange();
  if (sb.Has(a)) return HAL_SURVIVING_BASE + static_cast<uint32_t>(a - sb.lo);
  for (uint32_t n = 0; n < HAL_RAM_RANGES; ++n) {
    if (g_ram[n].used && g_ram[n].r.Has(a)) {
      return HAL_DATA32_RANGES + n * HAL_DATA32_SLOT + static_cast<uint32_t>(a - g_ram[n].r.lo);
    }
  }
  Range st;
  if (const KernThread* t = FindStack(a, &st)) {
    const uint32_t slot = (kern_ThreadId(t) - 1) & 63;
    return HAL_DATA32_STACKS + slot * HAL_DATA32_SLOT + (static_cast<uint32_t>(a - st.lo) & (HAL_DATA32_SLOT - 1));
  }
  return 0;
}

/// Back trace ///

// Reads the saved frame pointer and return address of x86-64 frames
// ([fp] = caller's fp, [fp + 8] = return address). The frame must lie inside
// one stack the walk knows, so a corrupt chain is never followed into memory
// that is not a stack; the reads are therefore not instrumented.
__attribute__((noinline, no_sanitize_address)) int hal_BackTrace(const void* fp, uint32_t* out, int max) {
  if (out == nullptr || max <= 0) return 0;
  uintptr_t f = fp != nullptr ? reinterpret_cast<uintptr_t>(fp) : reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  Range stack;
  if (FindStack(f, &stack) == nullptr) {
    if (!g_driver_walk || !g_driver_stack.Has(f)) return 0;
    stack = g_driver_stack;
  }
  int n = 0;
  while (n < max) {
    if ((f & 7) != 0 || !stack.HasRange(f, 2 * sizeof(uintptr_t))) break;
    const uintptr_t next = reinterpret_cast<const uintptr_t*>(f)[0];
    const uintptr_t ret = reinterpret_cast<const uintptr_t*>(f)[1];
    if (!InImageCode(ret)) break;
    out[n++] = static_cast<uint32_t>(ret - TheImage().base);
    if (next <= f) break;
    f = next;
  }
  return n;
}

void hal_BackTraceAllowDriver(bool allow) {
  g_driver_walk = allow;
  // Reading the main thread's bounds parses the process's maps, so the range
  // is kept while the caller stays on it.
  if (!allow || g_driver_stack.Has(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)))) return;
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) hal_Panic("cannot read the driver's stack bounds");
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  g_driver_stack = Range{reinterpret_cast<uintptr_t>(addr), reinterpret_cast<uintptr_t>(addr) + size};
}

/// Surviving memory ///

void* hal_BootAddr(uint32_t target) {
  if (target < HAL_SURVIVING_BASE || target - HAL_SURVIVING_BASE >= HAL_SURVIVING_SIZE) return nullptr;
  return Surviving() + (target - HAL_SURVIVING_BASE);
}

uint32_t hal_BootTarget(const void* p) {
  const Range sb = SurvivingRange();
  const auto a = reinterpret_cast<uintptr_t>(p);
  if (!sb.Has(a)) return 0;
  return HAL_SURVIVING_BASE + static_cast<uint32_t>(a - sb.lo);
}

void hal_SurvivingPowerUp() { std::memset(Surviving(), 0, HAL_SURVIVING_SIZE); }

/// Board reset ///

void hal_BoardReset(uint32_t reason) {
  if (g_reset_hook != nullptr) g_reset_hook(reason);
  hal_Panic("board reset (reason %u) %s", reason, g_reset_hook != nullptr ? "hook returned" : "with no reset hook");
}

void hal_SetResetHook(HalResetHook hook) { g_reset_hook = hook; }

/// Trace sinks ///

void hal_SetLogSink(HalLogSink sink) { g_log_sink = sink; }
void hal_SetFatalSink(HalFatalSink sink) { g_fatal_sink = sink; }
void hal_SetPlaceholderSink(HalPlaceholderSink sink) { g_placeholder_sink = sink; }

void hal_TraceLog(uint32_t line, uint32_t pc, uint32_t aux1, uint32_t aux2) {
  if (g_log_sink != nullptr) g_log_sink(HalLogRecord{line, pc, aux1, aux2});
}

void hal_TraceFatal(uint32_t info1, uint32_t info2, uint32_t pc) {
  if (g_fatal_sink != nullptr) g_fatal_sink(info1, info2, pc);
}

void hal_TracePlaceholder(const char* name) {
  if (name == nullptr) name = "(null)";
  bool known = false;
  for (uint32_t i = 0; i < g_placeholder_count && !known; ++i) {
    known = g_placeholders[i] == name || std::strcmp(g_placeholders[i], name) == 0;
  }
  if (!known) {
    if (g_placeholder_count < HAL_PLACEHOLDER_NAMES) {
      g_placeholders[g_placeholder_count++] = name;
    } else {
      ++g_placeholders_dropped;
    }
  }
  if (g_placeholder_sink != nullptr) g_placeholder_sink(name);
}

uint32_t hal_PlaceholdersReached(HalPlaceholderVisit visit, void* ctx) {
  for (uint32_t i = 0; i < g_placeholder_count; ++i) visit(g_placeholders[i], ctx);
  return g_placeholders_dropped;
}

uint32_t g_hal_placeholder_generation = 1;

void hal_PlaceholdersClear() {
  g_placeholder_count = 0;
  g_placeholders_dropped = 0;
  g_hal_placeholder_generation = g_hal_placeholder_generation == UINT32_MAX ? 1 : g_hal_placeholder_generation + 1;
}

/// Panic ///

void hal_Panic(const char* fmt, ...) {
  std::fflush(stdout);
  std::fputs("hal panic: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}
