// The serial data port: one PPP connection slot per logical serial port,
// from the moment the port manager gives the port to the data port owner
// until it takes it away. The radio is the passive end: it opens PPP with
// LCP passive and silent, gives the attached computer the codeplug's peer
// address and keeps its own (0.0.0.0: it takes the one the computer offers),
// answers the modem and direct-cable probes while negotiating, and returns
// to negotiation on the same port after every link that ends by any cause
// but its own close.
//
// Slot lifecycle (state, event -> state: actions):
//   idle, port attached            -> start pending: start posted to CP
//   start pending, start, open ok  -> negotiating: options set, detectors made
//   start pending, start, open bad -> start pending: logged; started again
//                                     when a unit goes back to the pool
//   negotiating, up                -> up: detectors freed, event 30, bearer up, report 1
//   negotiating, down (not user)   -> start pending: detectors freed, receive
//                                     stopped, event 24, start posted, report 0
//   up, down                       -> down: bearer down, report 0; the PPP
//                                     unit is dead, so at once
//   down, down (not user)          -> start pending: event 24, start posted, report 0
//   down, up                       -> up: bearer up, report 1
//   closing, down                  -> down: report 0
//   up, power-down                 -> closing: PPP close
//   any attached, port taken away  -> idle: PPP hang-up (up, down, closing) or
//                                     close (negotiating, start pending), on CP
// A "down" of the radio's own close (PPPERR_USER) changes no state.
//
// Tasks: start-up and the PERS report on the PERS task; port attach and
// removal on the SISCM_LOW_LATENCY task, which only flips the slot's state
// and port and posts every PPP call and every free of the handshake objects
// to CP; everything else (start, received bytes, PPP status, metric update,
// power-down body) on the CP task, where lwIP runs.
//
// PPP units: the slot owns its unit from a successful open until it hands it
// back. A unit is closed only when it exists, and freed only once it is
// dead and never inside lwIP's own call-back: a dead unit kept by a
// restarting slot is freed by the next start; a unit whose slot let it go
// (a restart while it still dies, or the port taken away) is freed by a
// posted sweep once it is dead, and every open first frees the dead ones.
// An up link's end is reported when it leaves its running phase, so the
// slot opens a new unit while the old one runs out LCP's terminate timer
// (seconds): the pool (MEMP_NUM_PPP_PCB) holds the units of the slots that
// can be attached at once and those still dying, and an open that finds it
// empty is started again when a unit is freed (pd_PppUnitFreed).
//
// Events (path_NotifyEventListeners; none in quiet mode): 24 restart, 25 PPP
// up, 26 an echo interval was read, 27 link lost or peer dead, 28
// authentication failed, 29 protocol failure, 30 a link came up out of
// negotiation.
//
// Report 0x1CF7 to the PERS task (24 bytes, big-endian):
//   offset size field
//   0      8    TaskMessage head
//   8      4    MessageAddress: local node and port as sender and receiver
//   12     4    up: 1 link up, 0 not
//   16     4    source: 1 the serial data port, 0 the over-the-air bearer
//   20     4    the data port's configured peer address (0x1EC04; 0 when
//                unreadable), the bearer's own address (0 when none)
// Example, up with 192.168.7.2: ... 00 00 00 01 00 00 00 01 C0 A8 07 02.
//
// The PPP user name and password of the links are one constant setting
// (PD_PPP_CREDENTIALS): nothing logs, shows or offers it (authentication is
// off both ways).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "otap/otap_entity.h"

struct IoDevice;
struct PdModemEmu;
struct PdClientDetect;

constexpr uint32_t PD_SLOT_COUNT = 11;
constexpr uint32_t PD_SLOT_NO_PORT = 11;
constexpr uint16_t PD_OTAP_PROFILE_NONE = 0xFFFF;
constexpr uint16_t PD_MSG_LINK_STATE = 0x1CF7;
constexpr uint32_t PD_LINK_STATE_SIZE = 24;
constexpr uint32_t PD_LINK_STATE_AT_UP = 12;       // u32
constexpr uint32_t PD_LINK_STATE_AT_SOURCE = 16;   // u32
constexpr uint32_t PD_LINK_STATE_AT_ADDRESS = 20;  // u32
static_assert(PD_LINK_STATE_AT_UP == sizeof(TaskMessage) + 4 && PD_LINK_STATE_AT_SOURCE == 16 &&
              PD_LINK_STATE_AT_ADDRESS + 4 == PD_LINK_STATE_SIZE);
constexpr uint32_t PD_LINK_SOURCE_DATA_PORT = 1;
constexpr uint32_t PD_DEFAULT_RATE_CODE = 5;
constexpr uint16_t PD_BEARER_MTU = 1500;
constexpr uint32_t PD_BEARER_METRIC = 15;
constexpr uint32_t PD_ADDRESS_BLOCK_SIZE = 20;

// Codeplug instance 1, table 0xEC record 0.
constexpr uint32_t PD_FIELD_RATE = 0x1EC01;          // u16 rate code of every slot
constexpr uint32_t PD_FIELD_ENABLE = 0x1EC02;        // u16, non-zero: enabled
constexpr uint32_t PD_FIELD_LOCAL = 0x1EC03;         // 4 bytes, the radio's link address
constexpr uint32_t PD_FIELD_PEER = 0x1EC04;          // 4 bytes, the computer's address
constexpr uint32_t PD_FIELD_FLOW = 0x1EC05;          // u16: 0 none, 1 XON/XOFF, 2 hardware
constexpr uint32_t PD_FIELD_OTAP_ENABLE = 0x1EC09;   // u16, non-zero: announced to OTAP
constexpr uint32_t PD_FIELD_OTAP_PROFILE = 0x1EC0A;  // u16
constexpr uint32_t PD_FIELD_ECHO = 0x1EC0B;          // u8 PPP echo interval (s)

enum DataPortState : uint32_t {
  PD_SLOT_IDLE = 0,
  PD_SLOT_NEGOTIATING = 1,
  PD_SLOT_UP = 2,
  PD_SLOT_DOWN = 3,
  PD_SLOT_CLOSING = 4,
  PD_SLOT_START_PENDING = 5,
};

enum PdDataPortEvent : uint32_t {
  PD_EVENT_RESTART = 24,
  PD_EVENT_PPP_UP = 25,
  PD_EVENT_ECHO_SET = 26,
  PD_EVENT_CONNECT_FAILED = 27,
  PD_EVENT_AUTH_FAILED = 28,
  PD_EVENT_PROTOCOL_FAILED = 29,
  PD_EVENT_LINK_UP = 30,
};

// PPP status codes as lwIP reports them (its PPPERR_ values).
enum PdPppStatus : uint32_t {
  PD_PPP_NONE = 0,
  PD_PPP_OPEN = 2,
  PD_PPP_USER = 5,
  PD_PPP_CONNECT = 6,
  PD_PPP_AUTHFAIL = 7,
  PD_PPP_PROTOCOL = 8,
  PD_PPP_PEERDEAD = 9,
};

enum PdDataPortLogCode : uint32_t {
  PD_SLOT_LOG_PORT_RANGE = 1010,      // a port above 10 attached or removed (port, 0)
  PD_SLOT_LOG_OPEN_PENDING = 1011,    // attached while start pending (port, state)
  PD_SLOT_LOG_OPEN_BUSY = 1012,       // attached while negotiating, up or closing (port, state)
  PD_SLOT_LOG_OPEN_DOWN = 1013,       // attached while down (port, state)
  PD_SLOT_LOG_START_STATE = 1014,     // a start of an idle or closing slot (port, state)
  PD_SLOT_LOG_OPEN_FAILED = 1015,     // PPP open failed, or the port went (port, 0)
  PD_SLOT_LOG_FLOW = 1016,            // flow control above 2, taken as none (value, 0)
  PD_SLOT_LOG_RX_NO_SLOT = 1017,      // bytes for no attached slot (length, 0)
  PD_SLOT_LOG_RX_NO_UNIT = 1018,      // bytes for a slot without PPP (port, length)
  PD_SLOT_LOG_STATUS_NO_UNIT = 1019,  // a status for no slot (code, 0)
  PD_SLOT_LOG_UP_STATE = 1020,        // up in an unexpected state (port, state)
  PD_SLOT_LOG_DOWN_REASON = 1021,     // an up link lost for a reason but CONNECT (port, code)
  PD_SLOT_LOG_DOWN_STATE = 1022,      // down in idle or start pending (port, state)
  PD_SLOT_LOG_LEAVE_STATE = 1023,     // leaving negotiation from another state (port, state)
  PD_SLOT_LOG_CLOSE_IDLE = 1024,      // an idle slot's port taken away (port, 0)
  PD_SLOT_LOG_CLOSE_ERROR = 1025,     // the power-down close failed (port, lwIP result)
};

// Fatal stops (info1, info2): bytes for a negotiating slot without its
// handshake objects (port, 1); leaving negotiation for no slot (0, 2); the
// codeplug instance 1 closed at the end of the start-up (0x1EC09, 1); more
// released units than the pool holds (MEMP_NUM_PPP_PCB, 3).

// Called when a link leaves negotiation (up 1 or 0) or an up link is closed
// at power-down (0).
using PdOwnerNotifyFn = void (*)(uint8_t port, uint8_t up);

// The PPP user name and password of every link: a setting, never logged,
// shown or offered to the peer.
struct PdPppCredentials {
  char userName[256];
  char password[256];
};
extern const PdPppCredentials PD_PPP_CREDENTIALS;

// An open PPP link of a slot (lwIP's pcb with its interface).
struct PdPppUnit;

struct DataPortSlot {
  uint32_t port;          // the slot's own index while attached; 11 detached
  PdPppUnit* unit;        // the PPP unit; null: none
  IoDevice* device;       // the attached port's device (CP task)
  uint16_t flags;         // bits 0..1 flow control, bit 2 default route (always 0)
  uint32_t rateCode;      // applied at every start
  uint32_t localAddress;  // the radio's link address (0xC0A80701 = 192.168.7.1); 0 ask
  uint32_t peerAddress;   // the address given to the computer
  const PdPppCredentials* credentials;
  uint32_t state;         // DataPortState
  PdClientDetect* clientDetect;  // present only while negotiating
  PdModemEmu* modemEmu;          // present only while negotiating
  // The address block of the last up report: own address, peer address,
  // netmask, primary and secondary DNS, each most significant byte first.
  uint8_t addresses[PD_ADDRESS_BLOCK_SIZE];
};

// PERS task. Starts the port (quiet: key management's use, no events,
// reports or bearer notices, the enable flag not needed); a second call
// only changes quiet (quiet on also withdraws the OTAP profile).
void pd_PortInit(PdOwnerNotifyFn notify, uint8_t quiet);

// The transport's client operations.
void pd_SlotPortOpened(uint8_t port);
void pd_SlotPortClosed(uint8_t port);
void pd_SlotReceive(IoDevice* device, const uint8_t* bytes, uint32_t length);

// CP task.
void pd_SlotStart(uint8_t port);
// The PPP layer gave a unit back to its pool: every attached slot whose open
// failed is started again.
void pd_PppUnitFreed();
// A PPP unit's status: PD_PPP_NONE with the 20-byte address block when the
// link came up, another code without one when it ended (the unit is dead).
void pd_PppLinkStatus(PdPppUnit* unit, uint32_t code, const uint8_t* addresses);
void pd_MetricUpdate(uint32_t address, uint32_t metric);

// Key management's rate change call-back (io_PortPostSetRate); port 11 ignored.
void pd_SlotRateSet(uint8_t port, uint32_t rate_code);
// The bearer metric listener (route listener); posts pd_MetricUpdate to CP.
void pd_MetricListener(uint32_t address, uint32_t metric);
// PERS task: the report with up 0.
void pd_LinkStateReportDown();
// One report 0x1CF7 (the layout above) with the given up flag, source (0
// the over-the-air bearer, 1 the serial data port) and address.
void pd_LinkStateSend(uint32_t up, uint32_t source, uint32_t address);
// Power-down (PERS task): the body runs on CP, posted; it does nothing on a
// port that is not initialised.
void pd_PortShutdown();

// Line rate (bit/s) of a rate code: codes 1..11, any other 1200.
uint32_t pd_LineRate(uint32_t rate_code);

// The PPP layer under the slots: lwIP's PPP over serial, or a test's own.
struct PdPppLayer {
  // Opens a passive, silent PPP link over the device with the addresses
  // (0: ask), the default route bit and the LCP echo interval; null: failed.
  PdPppUnit* (*open)(IoDevice* device, uint32_t local, uint32_t peer, uint8_t default_route, uint32_t echo_s);
  void (*input)(PdPppUnit* unit, const uint8_t* bytes, uint32_t length);
  // hangup 1: the carrier is gone. Returns lwIP's result.
  int32_t (*close)(PdPppUnit* unit, uint8_t hangup);
  // Frees a dead unit at once; false (nothing done) when it is not dead.
  bool (*free)(PdPppUnit* unit);
  // The slot lets the unit go: it writes to no device any more and is freed,
  // posted, once it is dead.
  void (*release)(PdPppUnit* unit);
};
// Test support: the layer (null: lwIP's), a slot, a fresh boot.
void pd_PppLayerSet(const PdPppLayer* layer);
const DataPortSlot* pd_DataPortSlot(uint8_t port);
uint16_t pd_DataPortOtapProfile();
bool pd_DataPortInitialised();
void pd_DataPortTestReset();
