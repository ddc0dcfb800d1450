// Serial port manager: the eleven logical serial ports, their devices and
// their owners.
//
//   port  device                              opened                    on release
//   0     serial device, UART channel 0       at start, kept open       back to owner 22
//   1, 2  serial device, UART channel 1 / 2   on every assignment       device closed, free
//   3, 4  buffer pipes                        at start, kept open       free
//   5..9  socket devices (codeplug 0x5E)      on first assignment, kept free
//   10    Bluetooth serial pipe               at start, kept open       free
//
// A port has at most one owner (0..23); 22 is the default owner, which
// watches for the boot-loader request '^', and 24 means free. Every change of
// assignment or configuration runs on the SISCM_LOW_LATENCY task (10): the
// io_PortPost* calls post a deferred call there and return at once. Readers
// on other tasks see one word at a time.
//
// A network port opens a socket device from its codeplug record (table 0x5E
// of instance 1, found by a scan on field 0, and the address in table 0xEC).
// A port with no record, or with a protocol other than UDP or TCP, is
// unconfigured: the listener record never pairs it, and assigning or
// bridging it is logged and refused (the port stays as it was, the owner's
// open is not called), so bad codeplug data does not stop the radio.
//
// The default owner's receive handling runs on task 10; a bridge's copying
// (at most 64 bytes per read, never a read of 0 bytes) runs on the PERS task.
//
// Owners pass their own constant PortOwnerOps; the manager keeps the pointer.
// A PortBridge record belongs to the bridge owner and must outlive the bridge.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"

constexpr uint32_t IO_PORT_COUNT = 11;
constexpr uint8_t IO_PORT_NONE = 11;
constexpr uint32_t IO_PORT_OWNER_CONSOLE = 0;
constexpr uint32_t IO_PORT_OWNER_PROGRAMMING = 1;
constexpr uint32_t IO_PORT_OWNER_BRIDGE_FIRST = 10;  // bridges 10..14
constexpr uint32_t IO_PORT_OWNER_BRIDGE_LAST = 14;
constexpr uint32_t IO_PORT_OWNER_PIPES = 17;
constexpr uint32_t IO_PORT_OWNER_DEFAULT = 22;
constexpr uint32_t IO_PORT_OWNER_MAX = 23;
constexpr uint32_t IO_PORT_OWNER_FREE = 24;
constexpr uint32_t IO_PORT_BOOT_WINDOW_MS = 1500;  // '^' accepted up to this uptime
constexpr uint8_t IO_PORT_BOOT_REQUEST = 0x5E;     // '^'
constexpr uint16_t IO_PORT_BRIDGE_CHUNK = 64;      // bytes per bridge copy, and the space wait
constexpr uint8_t IO_PORT_BRIDGE_STEPS = 4;        // copy steps before re-arming waits for idle time

// Codeplug instance 1: the network port records (table 0x5E, one per port
// 5..9, keyed by field 0) and the IP address to bind to (table 0xEC).
constexpr uint32_t IO_PORT_NET_PORT_FIELD = 0x15E00;      // logical port 5..9 (8 bits)
constexpr uint32_t IO_PORT_NET_PROTOCOL_FIELD = 0x15E01;  // 1 UDP, 2 TCP (32 bits)
constexpr uint32_t IO_PORT_NET_NUMBER_FIELD = 0x15E02;    // IP port number (16 bits)
constexpr uint32_t IO_PORT_NET_ADDRESS_FIELD = 0x1EC03;   // 4 bytes, most significant first
constexpr uint32_t IO_PORT_PROTOCOL_UDP = 1;
constexpr uint32_t IO_PORT_PROTOCOL_TCP = 2;

// One network port's configuration, as the codeplug records give it.
struct IoNetPortConfig {
  uint8_t kind;          // socket kind for io_OpenSocketDevice
  uint32_t protocol;     // IO_PORT_PROTOCOL_UDP or _TCP
  uint16_t port_number;  // IP port number
  uint32_t address;      // IPv4 address to bind to, 0 any
};
// Fills out for network port `port` and returns true, or returns false when
// the port is unconfigured.
using IoNetPortConfigFn = bool (*)(uint8_t port, IoNetPortConfig* out);
// The manager reads the network port records through this provider, which
// the start-up registers (system/port_config.cpp reads the codeplug); until
// one is set every network port is unconfigured. Kept across
// io_PortManagerInit.
void io_PortNetConfigProviderSet(IoNetPortConfigFn fn);

// Log line codes.
enum : uint32_t {
  // An assignment or bridge of a network port without a usable codeplug
  // record (none, or a protocol other than UDP or TCP) was refused: the port
  // stays as it was and the owner's open is not called (port, owner).
  IO_PORT_LOG_UNCONFIGURED = 2301,
  IO_PORT_LOG_SHORT_READ = 2302,    // the default owner read fewer bytes than were waiting (waiting, read)
  IO_PORT_LOG_ECHO_DROPPED = 2303,  // the default owner's echo found no room (port, bytes)
};

struct PortBridge;

// An owner's operations, called on task 10. A plain port passes
// (device, nullptr, nullptr, nullptr); a bridge passes (nullptr, bridge,
// network device, UART device). A non-zero result of open stops the system.
struct PortOwnerOps {
  uint32_t (*open)(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
  void (*close)(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);  // may be null
};

// One per bridge owner 10..14; first = network side, second = UART side.
struct PortBridge {
  IoDevice* first;
  IoDevice* second;
  uint8_t countdown;       // copy steps left before the re-arming waits for idle time
  uint8_t first_blocked;   // first-to-second: destination had < 64 bytes of space
  uint8_t second_blocked;  // second-to-first
};

struct PortListenerEntry {
  uint32_t bridge_owner;  // 10..14
  uint32_t network_port;  // 5..9, or 11 (then nothing else is set)
  uint16_t ip_port;
};
struct PortListenerRecord {
  PortListenerEntry uart[3];  // UART ports 0..2
};
using PortListenerFn = void (*)(const PortListenerRecord* record);

struct PortFind {
  uint8_t first;  // 11 when none
  uint8_t last;   // last further port held, 11 when none
};

using PortRateDoneFn = void (*)(uint8_t port, uint32_t rate_code);

// Start-up (after io_SerialInit and io_SerialIrqInit): every slot free, then
// ports 0, 3, 4 and 10 opened and given to the default owner. Also forgets
// the listener and the console-owner flag (fresh for the run); the owner
// observer is kept.
void io_PortManagerInit();

// Fatal stops (info1, info2): a port above 10 in a posted request (port,
// owner) or given to a reader (port, 11; io_PortIsOwnedBy and io_PortIsHeld
// answer false for 11); an owner above 23 (port, owner); a port held by
// another real owner (port, old owner << 16 | new owner); a device that fails
// to open (result, port); an owner whose open fails (result, port); missing
// owner operations (port, owner); a bridge without a record or with one port
// twice (network port, UART port); a bridge record in use or closed with
// other devices (network port, UART port); a bridge copy whose write falls
// short (read, written); an API type above 12 (type, 13); a logical port
// above 11 for the API map (port, 11).

void io_PortPostAssign(uint8_t port, uint32_t owner, const PortOwnerOps* ops);
void io_PortPostEvent(uint8_t port);  // release
void io_PortPostBridge(uint8_t network_port, uint8_t uart_port, uint32_t owner, const PortOwnerOps* ops,
                       PortBridge* bridge);
void io_PortPostSetRate(uint8_t port, uint32_t owner, uint32_t rate_code, PortRateDoneFn done);
void io_PortPostSetTxHoldOff(uint8_t port, uint32_t owner, uint16_t ms);

uint32_t io_PortGetOwner(uint8_t port);
IoDevice* io_PortGetDevice(uint8_t port);
bool io_PortIsOwnedBy(uint32_t owner, uint8_t port);
uint8_t io_PortFindByDevice(const IoDevice* device);
PortFind io_PortFindByOwner(uint32_t owner);
const PortOwnerOps* io_PortGetOwnerOps(uint8_t port);
bool io_PortIsHeld(uint8_t port);
void io_PortCheckIndex(uint8_t port);

uint32_t io_PortIndexFromApiType(uint32_t api_type);
uint32_t io_PortApiTypeFromIndex(uint32_t port);

void io_PortSetListener(PortListenerFn fn);
void io_PortNotifyListener();
// Checks a listener record the manager gave out: every entry is unpaired
// (network port 11) or pairs network port 5..9 under owner 10..14 or 24.
// Anything else is fatal (network port, owner): the record is the manager's
// own, so a bad one means memory went wrong.
void io_CheckPortTable(const PortListenerRecord* record);

// The bridge owners' operations (owners 10..14 pass these).
extern const PortOwnerOps g_io_PortBridgeOps;

// Simulator console: called on task 10 after every change of a port's owner
// (not for the start-up assignments: read io_PortGetOwner after the start).
using PortOwnerObserverFn = void (*)(uint8_t port, uint32_t owner);
void io_PortSetOwnerObserver(PortOwnerObserverFn fn);
