// Hardware abstraction stand-in: on-chip register access, the memory map,
// code words, the surviving memory block, back traces, the board reset and the
// trace sinks that tests read.
//
// Register access goes only through hal_Read32/hal_Write32 (and the 16-bit
// forms) into a register file that maps each target address to a device model
// (platform/board). An access no model claims stops the run loudly. Every
// access is a kernel delivery point, as on the target where an interrupt can
// arrive between any two instructions.
//
// Memory map:
// - "RAM": the writable segments of the firmware image (static data, rings,
//   static pools, the heap arena), the kernel's thread stacks, the surviving
//   block, and ranges a test registers. Host malloc memory and the driver's
//   own stack are not RAM.
// - "code": the executable segments of the firmware image.
//
// Code words: diagnostics record code addresses as u32 offsets from the image
// base (hal_CodeAddr32); they resolve with addr2line against the binary.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Registers -----------------------------------------------------------

uint32_t hal_Read32(uint32_t addr);
void hal_Write32(uint32_t addr, uint32_t value);
uint16_t hal_Read16(uint32_t addr);
void hal_Write16(uint32_t addr, uint16_t value);

// One pass of a polling or endless loop: a delivery point that also advances
// the virtual clock by one quantum.
void hal_CpuRelax();

// A device model claims a range of target addresses.
class HalRegModel {
 public:
  virtual ~HalRegModel() = default;
  virtual uint32_t Read(uint32_t addr, unsigned width) = 0;  // width 16 or 32
  virtual void Write(uint32_t addr, uint32_t value, unsigned width) = 0;
};
// The model is kept, not owned: it must outlive its mapping. Overlapping
// ranges, an unmap of an unmapped base and a misaligned access (32-bit access
// not on a multiple of 4, 16-bit not on a multiple of 2) stop loudly.
void hal_RegMap(uint32_t base, uint32_t size, HalRegModel* model);
void hal_RegUnmap(uint32_t base);
void hal_RegUnmapAll();

// ---- Memory map ------------------------------------------------------------

bool hal_IsDataAddress(const void* p);  // RAM by the memory map
bool hal_IsCodeAddress(const void* p);
bool hal_IsDataRange(const void* p, size_t size);  // all of it in one RAM range; size 0: p alone
// A test or the simulator adds host memory to RAM (at most HAL_RAM_RANGES
// ranges of at most HAL_RAM_RANGE_MAX bytes each; overlapping ranges, a full
// table or an unknown base stop loudly). The caller keeps the memory and must
// unregister it before freeing it.
constexpr uint32_t HAL_RAM_RANGES = 16;
constexpr size_t HAL_RAM_RANGE_MAX = 0x01000000;
void hal_MemRegisterRam(const void* base, size_t size);
void hal_MemUnregisterRam(const void* base);
// Drops every registered range; returns how many were still registered (a test
// fixture's leak check).
size_t hal_MemUnregisterAllRam();

// 32-bit code word of a code address: offset from the image base (the load
// address of the executable), so it is the same in every run and
// `addr2line -e <binary> 0x<word>` names the line. 0 for an address outside
// code (null, host libraries, data); no code lies at image offset 0.
uint32_t hal_CodeAddr32(const void* p);
// The reverse; null for a word that is not inside code.
const void* hal_CodeFromAddr32(uint32_t word);
// 32-bit form of a data address for information words and diagnostics, 0 for
// a pointer outside RAM:
//   0x00000000..0x3FFFFFFF  image data: offset from the image base (as code words)
//   0x40000000..0x40010FFF  surviving block: its target address
//   0x50000000..0x5FFFFFFF  registered range n (0..15): 0x50000000 + n x 0x01000000 + offset
//   0xC0000000..0xFFFFFFFF  stack of kernel thread id t:
//                           0xC0000000 + ((t - 1) & 63) x 0x01000000 + (offset & 0xFFFFFF)
// Offsets count from the low end of the range. Only image data and the
// surviving block keep their value from run to run by construction; stack and
// range words are stable when the runs create the same threads and ranges.
uint32_t hal_DataAddr32(const void* p);
constexpr uint32_t HAL_DATA32_RANGES = 0x50000000;
constexpr uint32_t HAL_DATA32_STACKS = 0xC0000000;
constexpr uint32_t HAL_DATA32_SLOT = 0x01000000;

// HAL_HERE: not as the operand of a return (`return HAL_HERE();`), where an
// optimised build may turn the call into a jump and report the caller.
#define HAL_HERE()                                  \
  ([]() __attribute__((noinline)) -> uint32_t {     \
    return hal_CodeAddr32(__builtin_return_address(0)); \
  }())
#define HAL_CALLER() hal_CodeAddr32(__builtin_return_address(0))

// Walks the frame-pointer chain from fp (null: the caller's frame) and stores
// up to max return addresses as code words, innermost first. Stops at a frame
// outside the registered stacks (and the driver stack when allowed), a return
// address outside code, or a frame pointer that does not grow (repeated or
// going back). Returns the count. With fp null the first entry is the
// caller's own location (where hal_BackTrace was called).
int hal_BackTrace(const void* fp, uint32_t* out, int max);
// Lets the walk run on the calling host thread's own stack (the driver: a
// test body or start-up code before the scheduler). Off by default; the
// stack's bounds are taken from the host when allowed. Being walkable does not
// make the driver stack RAM.
void hal_BackTraceAllowDriver(bool allow);

// ---- Surviving memory ------------------------------------------------------
//
// One platform-owned block that a restart keeps and a power-up fills with
// zeros. Target addresses:
//   0x40000000..0x400001FF  boot hand-over area (big-endian u32 words)
//   0x40000204              warm-start marker byte
//   0x40000400..0x40000FFF  crash record
//   0x40001000..            client data area (HAL_CLIENT_DATA_SIZE bytes)
// Anything stored inside refers to other places inside by target address or
// offset, never by host pointer.
constexpr uint32_t HAL_SURVIVING_BASE = 0x40000000;
constexpr uint32_t HAL_BOOT_AREA = 0x40000000;
constexpr uint32_t HAL_BOOT_AREA_SIZE = 0x200;
constexpr uint32_t HAL_WARM_MARKER = 0x40000204;
constexpr uint32_t HAL_CRASH_AREA = 0x40000400;
constexpr uint32_t HAL_CRASH_AREA_SIZE = 0xC00;
constexpr uint32_t HAL_CLIENT_DATA_AREA = 0x40001000;
constexpr uint32_t HAL_CLIENT_DATA_SIZE = 0x10000;
constexpr uint32_t HAL_SURVIVING_SIZE = 0x1000 + HAL_CLIENT_DATA_SIZE;

// Host pointer of a target address inside the surviving block (null outside).
void* hal_BootAddr(uint32_t target);
uint32_t hal_BootTarget(const void* p);  // the reverse; 0 outside the block
void hal_SurvivingPowerUp();             // fills the block with zeros

// ---- Board reset -------------------------------------------------------------

enum HalResetReason : uint32_t {
  HAL_RESET_SOFTWARE = 1,  // the firmware jumped to its reset entry
  HAL_RESET_WATCHDOG = 2,  // the watchdog counted down to 0
  HAL_RESET_FATAL = 3,     // the fatal path ended (until the restart path exists)
};
// Never returns. The hook installed by the simulator or the test kit decides
// what a reset means on the host (restart the firmware, stop the test).
// Without a hook (or when the hook returns) it is a hal_Panic.
[[noreturn]] void hal_BoardReset(uint32_t reason);
using HalResetHook = void (*)(uint32_t reason);  // must not return
void hal_SetResetHook(HalResetHook hook);        // null: back to the panic

// ---- Trace sinks ---------------------------------------------------------------
//
// Every non-fatal log and fatal stop is also reported here so that tests and
// the simulator can see them. A sink is optional.
struct HalLogRecord {
  uint32_t line;
  uint32_t pc;
  uint32_t aux1;
  uint32_t aux2;
};
using HalLogSink = void (*)(const HalLogRecord& rec);
using HalFatalSink = void (*)(uint32_t info1, uint32_t info2, uint32_t pc);
void hal_SetLogSink(HalLogSink sink);
void hal_SetFatalSink(HalFatalSink sink);
void hal_TraceLog(uint32_t line, uint32_t pc, uint32_t aux1, uint32_t aux2);
void hal_TraceFatal(uint32_t info1, uint32_t info2, uint32_t pc);

// Placeholders of later subsystems report here when reached. The HAL keeps a
// table of the distinct names reached (compared by text, at most
// HAL_PLACEHOLDER_NAMES; further new names are only counted as dropped),
// whether or not a sink is installed; a sink is called in addition. Names must
// be texts that live for the whole run (literals).
constexpr uint32_t HAL_PLACEHOLDER_NAMES = 512;
void hal_TracePlaceholder(const char* name);
using HalPlaceholderSink = void (*)(const char* name);
void hal_SetPlaceholderSink(HalPlaceholderSink sink);
// Lists the table in the order the names were first reached; returns the
// number of new names dropped because the table was full.
using HalPlaceholderVisit = void (*)(const char* name, void* ctx);
uint32_t hal_PlaceholdersReached(HalPlaceholderVisit visit, void* ctx);
void hal_PlaceholdersClear();  // also starts a new generation (below)
// Each clear of the table starts a new generation (never 0).
extern uint32_t g_hal_placeholder_generation;
// Reports once per call site and generation, so a placeholder on a hot path
// costs two loads, and a cleared table learns again of every site reached.
#define PLACEHOLDER(name)                                              \
  do {                                                                 \
    static uint32_t kr_placeholder_seen_;                              \
    if (kr_placeholder_seen_ != g_hal_placeholder_generation) {        \
      kr_placeholder_seen_ = g_hal_placeholder_generation;             \
      hal_TracePlaceholder(name);                                      \
    }                                                                  \
  } while (0)

// Loud failure of the stand-in itself (an unclaimed register, a broken model):
// prints and aborts the process.
[[noreturn]] void hal_Panic(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
