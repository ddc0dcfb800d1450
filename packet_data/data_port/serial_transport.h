// The serial data port's transport: the data port owner (8) of logical serial
// ports. The serial port manager calls pd_PortOpen / pd_PortClose (the
// PortOwnerOps below) on the SISCM_LOW_LATENCY task when it gives a port to
// the data port or takes it away; received bytes are pulled on the CP task
// in blocks of 600 and handed to the client's receive operation; bytes PPP
// sends are queued whole in the port's 3014-byte transmit FIFO and drained
// to the device on the CP task, at most 1200 per pass, as transmit space
// frees up. Both directions re-arm through the idle deferral, so a busy port
// never keeps the CP task from its other messages.
//
// FIFO lifetime: a port held by the data port has its own FIFO, made at
// open. Close clears the port's FIFO pointer at once and posts the
// destruction of that FIFO object to the CP task, where every drain and
// write runs: a drain or write already posted never touches a freed FIFO,
// and a re-open before the destruction runs gets a fresh FIFO of its own.
// Drains and writes check that the data port still holds the port first; a
// held port without a FIFO is logged, not trusted.
//
// Devices are identified through the port manager's table (pointer compare,
// io_PortFindByDevice), never by reading a handle the caller passes: the PPP
// layer may still hold the handle of a port whose device was closed.
//
// Buffers: pd_PortWrite copies the caller's bytes; the receive operation is
// handed a CP-task stack block valid only during the call.
#pragma once

#include <cstdint>

#include "drivers/serial_port_manager.h"

constexpr uint32_t PD_PORT_OWNER = 8;                // the data port's owner id
constexpr uint32_t PD_PORT_FIFO_SIZE = 3014;         // transmit FIFO bytes per port
constexpr uint16_t PD_PORT_RX_BLOCK = 600;           // bytes read per receive pass
constexpr uint16_t PD_PORT_TX_BLOCK = 1200;          // bytes moved per transmit pass
constexpr uint32_t PD_PORT_WRITE_MAX = 0xFFFE;       // largest single write (above: fatal)
constexpr uint32_t PD_PORT_OPEN_RATE = 5;            // rate code set at open (19200)
constexpr uint32_t PD_PORT_FLOW_MAX = 2;             // 0 none, 1 XON/XOFF, 2 hardware

enum PdPortLogCode : uint32_t {
  PD_PORT_LOG_FLOW = 107,     // a flow control value above 2, taken as none (flow, port)
  PD_PORT_LOG_NO_FIFO = 108,  // a held port without a transmit FIFO (port, 0)
};

// The data port's operations on its ports (registered by its start-up).
// receive: bytes read from a held port's device; opened / closed: the port
// manager gave the port or took it away (on the SISCM_LOW_LATENCY task).
struct PdPortClientOps {
  void (*receive)(IoDevice* device, const uint8_t* bytes, uint32_t length);
  void (*opened)(uint8_t port);
  void (*closed)(uint8_t port);
};

// The data port owner's operations for io_PortPostAssign.
extern const PortOwnerOps pd_PortOwnerOps;

// Port owner side (SISCM_LOW_LATENCY task). Open: FIFO, rate code 5, the
// client's opened operation; returns 0. A port above 10 is fatal.
uint32_t pd_PortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void pd_PortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);

// Configuration; each acts only while the data port holds the port.
void pd_PortSetRate(uint32_t rate_code, uint8_t port);
void pd_PortSetFlow(uint32_t flow, uint8_t port);
// Arms the receive notification and returns the port's device; null when
// the port is not held.
IoDevice* pd_PortRxStart(uint8_t port);
void pd_PortRxStop(IoDevice* device);
void pd_PortClientSet(const PdPortClientOps* ops);

// PPP's serial output: queues all `length` bytes or none. Returns length, or
// 0 when the device's port is not held, has no FIFO, or the bytes do not
// fit. A length of 0 queues nothing, arms the transmit notification and
// returns 0. A length above 0xFFFE is fatal (length, 0xFFFE).
uint32_t pd_PortWrite(IoDevice* device, const uint8_t* bytes, uint32_t length);

// Device notification call-backs (user word = the logical port): post only.
void pd_PortRxNotify(uint32_t port);
void pd_PortTxNotify(uint32_t port);
// CP task: one receive / transmit pass, then the re-arm through the idle
// deferral.
void pd_PortRxDrain(uint8_t port);
void pd_PortTxDrain(uint8_t port);
// The idle deferral's call-backs (arg: the port as an integer).
void pd_PortRxArm(void* port);
void pd_PortTxArm(void* port);

// Bytes waiting in the port's FIFO (tests); 0 without one.
uint32_t pd_PortFifoCount(uint8_t port);
// Test support: a fresh boot (FIFOs of an earlier heap forgotten).
void pd_PortTestReset();
