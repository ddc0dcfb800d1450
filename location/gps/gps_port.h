// The GPS receiver's serial port: the GPS function's port owner (owner 5,
// gps_PortOps). It powers up the radio's own receiver on logical port 2,
// configures it once with UBX commands, puts it into backup when location
// reporting is off or another receiver source is configured, and splits the
// received byte stream into NMEA lines (the fix engine's handler) and UBX
// frames (checked and dispatched here).
//
// Tasks: gps_PortOpen and gps_PortClose run on the port manager's task
// (SISCM_LOW_LATENCY); they set the port's rate and remember or forget the
// device there and post the rest to the PERS task. The power-up timer, the
// receive and the transmit-space notifications only post their work to the
// PERS task (the timer's with a start count: a stale expiry is dropped and
// counted), where reading, splitting, the fix engine and the UBX replies run.
//
// Power-up of port 2: the peripheral vote is raised, the receiver's control
// line driven low, and every 200 ms the line is read: low, it is driven high
// and the timer started again; high, receiving starts (the fix engine from
// the codeplug, the assistance start, waiting input discarded, a receive
// notification of at least 1 byte) and the single byte 0xFF is written.
// Another port (a receiver source other than 2) starts receiving at once.
//
// First data after a power-on of port 2: with location reporting off the
// receiver gets RXM-PMREQ (backup) and nothing more is read; with a receiver
// source other than 2 it gets RXM-PMREQ, and once it is sent port 2 is
// released and owner 5 assigned to the source's port; otherwise the
// configuration for the stored constellation (CFG-NAV5, CFG-NAVX5, CFG-GNSS)
// and a MON-HW poll are sent. Frames (little-endian fields):
//   CFG-NAV5   B5 62 06 24 2400  mask 0010, dynModel 0, fixMode 3, pDop 120,
//              pAcc 60, the rest 0                             (44 bytes)
//   CFG-NAVX5  B5 62 06 23 2800  mask1 0008, minCNO 15, the rest 0 (48)
//   CFG-GNSS   B5 62 06 3E 2400  0 22 22 4, blocks GPS {0 4 255 0 flags},
//              SBAS {1 1 3 0 0}, QZSS {5 0 3 0 0}, GLONASS {6 8 255 0
//              flags}: flags 1 for the selected system      (44)
//   MON-HW     B5 62 0A 09 0000 13 43                         (8)
//   RXM-PMREQ  B5 62 02 41 0800  duration 0, flags 2           (16)
//
// UBX receiver: a frame's payload is at most 300 bytes (a longer length
// abandons it); only frames with a matching checksum are dispatched: MON-HW
// of 60 or 68 bytes (antenna status byte 20 above 2 is logged) starts the
// assistance upload; AID-HUI of exactly 72 bytes is kept in the assistance
// data, AID-ALM and AID-EPH replies go to the assistance module; ACK-ACK or
// ACK-NAK of CFG-GNSS (06 3E), while awaited after a power-on, sets the
// GNSS acknowledgement state (persistent variable 39) to 1 or 0.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"

constexpr uint32_t GPS_PORT_OWNER = 5;
constexpr uint8_t GPS_OWN_RECEIVER_PORT = 2;
constexpr uint32_t GPS_OWN_PORT_RATE = 3;
constexpr uint32_t GPS_FIELD_PORT_RATE = 0x14501;  // 16 bits: the rate code on other ports
constexpr uint32_t GPS_POWER_STEP_MS = 200;
constexpr uint16_t GPS_UBX_PAYLOAD_MAX = 300;
constexpr uint8_t GPS_POWER_UP_BYTE = 0xFF;
constexpr uint32_t GPS_SOURCE_TYPE_MAX = 12;  // receiver sources are port API types 0..12

enum GpsConstellation : uint32_t {
  GPS_CONSTELLATION_NONE = 0,
  GPS_CONSTELLATION_GPS = 1,
  GPS_CONSTELLATION_GLONASS = 2,
};

enum : uint32_t {
  GPS_LOG_ANTENNA = 9343,        // MON-HW with an antenna status above 2 (status, 0)
  GPS_LOG_SOURCE_NO_PORT = 9344,  // a receiver source with no logical port (source, port)
};

extern const PortOwnerOps gps_PortOps;
uint32_t gps_PortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void gps_PortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
// The receiver's device while the GPS function holds a port; null else.
IoDevice* gps_PortDevice();
// The receive notification's work on the PERS task.
void gps_ReceiveReady(uint8_t port);
// The reporting triggers' constellation (1 GPS, 2 GLONASS); 0 is fatal.
void gps_ConstellationSet(uint32_t mode);
// Sends CFG-NAV5, CFG-NAVX5 and CFG-GNSS for mode (0 or 1 GPS, 2 GLONASS;
// others are fatal) to the remembered device.
void gps_UbxConfigSend(uint32_t mode);

// Test support.
struct GpsPortTestView {
  IoDevice* device;
  bool firstData;
  bool ackAwaited;
  bool receiving;  // a receive notification is asked for
  uint32_t constellation;
  uint32_t staleExpiries;
};
GpsPortTestView gps_PortTestView();
// As at power-on (a fresh heap: the timer of an earlier one is forgotten).
void gps_PortTestReset();
