// Bluetooth platform port: what the host stack (Bluetooth/host_stack/) gets
// from the system. The stack runs in threads of its own and reaches the
// kernel, the controller's UART, persistent storage and its configuration
// only through this module and the stack pool (bt_kit_pool.h).
//
// Operating-system services (declared by the stack, host_stack.h; defined
// here on the kernel):
// - mutexes and semaphores are blocks from the stack's allocator holding one
//   kernel object each;
// - a thread is a 256-byte control block from the stack's allocator (its
//   stack block's pointer first, the kernel thread handle last) and a stack
//   block from the same allocator (8192 bytes when the stack asks for 0).
//   The host kernel's thread object is larger than the control block, so it
//   comes from a small static table (the stack makes two threads);
//   priorities: 4 for "UartReceiveThread", 28 for every other thread;
// - bt_BspSemaphoreAcquireTimed waits until the kernel tick now + ms/10
//   (integer division, an absolute deadline); bt_BspSleepMs delays ms/10
//   ticks (0..9 ms: none); bt_BspNowMs is the tick count times 10, low 32
//   bits; bt_BspPrint discards the stack's console output.
//
// UART link: serial port 1, held by owner 16 with the operations
// {bt_UartOpen, bt_UartClose} (called by the serial port manager on its
// task). Two link slots; only slot 0 is used. The port runs at rate code 7
// without flow control. A read waits for its whole count, but not longer
// than its limit: a controller that never answers must not hold the caller
// for ever (the controller start-up on task 12 reads with 250 ms, the stack
// with 500 ms rounds until its bytes come or the link closes). A read that
// ends at its limit answers 0 and leaves what arrived in the driver.
//
// Kit store: persistent variable 16 (1,504 bytes) holds
//   offset size  field
//   0      4     length (0..1500, the host's byte order, as the stack's own
//                data; the record never leaves the radio)
//   4      1500  the stack's bond data, not interpreted here
// e.g. 3 bytes AA BB CC are kept as 03 00 00 00 AA BB CC 00 ... 00 on a
// little-endian host. A stored length above 1500 is damaged: it reads as
// nothing and bt_KitStoreInit replaces it with the empty record.
//
// Assertion failures (a semaphore wait the kernel ended without the count,
// a thread delete without a thread or stack) keep their text, function and
// source place (bt_BspLastAssertion), write them to the fault log's text
// record and stop the system (BT_BSP_FATAL_ASSERT, source line).
//
// Fatal stops (info1, info2) of this module: BT_BSP_FATAL_* below.
#pragma once

#include <cstdint>

#include "Bluetooth/host_stack/host_stack.h"
#include "drivers/serial_port_manager.h"

constexpr uint8_t BT_UART_PORT = 1;
constexpr uint32_t BT_UART_OWNER = 16;
constexpr uint32_t BT_UART_RATE_CODE = 7;
constexpr uint32_t BT_UART_SLOTS = 2;
constexpr uint32_t BT_KIT_UART_LIMIT_MS = 500;  // the stack's read rounds

constexpr int BT_THREAD_PRIORITY_UART = 4;
constexpr int BT_THREAD_PRIORITY_OTHER = 28;
constexpr uint32_t BT_THREAD_STACK_DEFAULT = 8192;
constexpr uint32_t BT_THREAD_BLOCK = 256;
constexpr uint32_t BT_THREAD_MAX = 4;
constexpr char BT_THREAD_UART_NAME[] = "UartReceiveThread";

constexpr uint16_t BT_KIT_STORE_VARIABLE = 16;
constexpr uint32_t BT_KIT_STORE_MAX = 1500;
constexpr uint32_t BT_KIT_STORE_SIZE = 4 + BT_KIT_STORE_MAX;
static_assert(BT_KIT_STORE_MAX == BTHS_STORE_MAX);

constexpr uint32_t BT_CONFIG_LINE_COUNT = 13;

// Fault-log lines.
enum : uint32_t {
  BT_BSP_LOG_STORE_TOO_LONG = 1910101,     // a write above 1500 bytes refused (length, 0)
  BT_BSP_LOG_STORE_DAMAGED = 1910102,      // a stored length above 1500 at start (length, 0)
};

// Fatal stops (info1, info2).
enum : uint32_t {
  BT_BSP_FATAL_ASSERT = 0x19101010,          // (this, source line)
  BT_BSP_FATAL_THREADS = 0x19101011,         // no kernel thread object left (table size, 0)
  BT_BSP_FATAL_UART_OPEN = 0x19101012,       // a second open of the link (0, 0)
  BT_BSP_FATAL_UART_CLOSE = 0x19101013,      // close of a device that is not the open one (0, 0)
  BT_BSP_FATAL_UART_SLOT = 0x19101014,       // a link slot above 1 (slot, 0)
  BT_BSP_FATAL_UART_SHORT_WRITE = 0x19101015,  // the stack's write fell short (length, written)
  BT_BSP_FATAL_UART_UNSUPPORTED = 0x19101016,  // the stack called the unsupported hook (0, 0)
};

// The port's fatal stops with two details: sys_Fatal(code, a << 16 | (b &
// 0xFFFF)) at the caller's place.
[[noreturn]] void bt_PortFatal(uint32_t code, uint32_t a, uint32_t b);

// The last assertion failure (empty texts before the first).
struct BtBspAssertion {
  const char* text;
  const char* function;
  const char* file;
  uint32_t line;
};
BtBspAssertion bt_BspLastAssertion();
// The stack block's size of a thread the port made (0 for any other thread).
uint32_t bt_BspThreadStackSize(const void* kernelThread);

// ---- UART link --------------------------------------------------------------

uint32_t bt_UartAcquire();  // posts a release of port 1, then its assignment to owner 16; answers 1
void bt_UartRelease();      // posts a release of port 1
void bt_UartOpen(IoDevice* dev);
void bt_UartClose(IoDevice* dev);
uint16_t bt_UartWrite(uint8_t slot, const void* buf, uint16_t len);
uint16_t bt_UartRead(uint8_t slot, void* buf, uint16_t len, uint32_t limitMs);
extern const PortOwnerOps bt_UartPortOps;

// The stack's UART hooks, and their installation into its slots
// (unsupported, read, write).
uint16_t bt_KitUartRead(void* buf, uint16_t len);
uint16_t bt_KitUartWrite(const void* buf, uint16_t len);
void bt_KitUartUnsupported();
void bt_KitUartHooksInstall();

// ---- Kit store ----------------------------------------------------------------

uint32_t bt_KitStoreRead(void* dst);
bool bt_KitStoreWrite(const void* src, uint32_t len);
void bt_KitStoreInit();

// ---- Stack start -----------------------------------------------------------------

// The 13 configuration lines, ending with "ConfigEnd", then null.
const char* const* bt_KitConfigLines();

// Installs the controller set-up hook (running controllerSetup), the
// configuration lines and the store hooks the kit store made ready, then
// starts the stack (bths_Init with the record, false, the call-backs, the
// port's handle slot and false) and answers its result.
BthsError bt_KitStart(const BthsParameters* params, BthsAppCallback app, BthsExceptionCallback exception,
                      uint32_t (*controllerSetup)());
bool bt_KitControllerSetupHook();
// The handle slot given to the stack (set by bths_Init; null before).
BthsHandle bt_KitHandle();
void bt_KitExceptionCallback(uint32_t a, uint32_t b);

// Tests: the port's state as a power-up finds it (link slots, store hooks,
// the set-up operation, the thread table, the last assertion).
void bt_BspTestReset();
// Tests: puts dev into link slot 0 as the serial port manager's open would,
// without its configuration and power event.
void bt_BspTestLinkSet(IoDevice* dev);
