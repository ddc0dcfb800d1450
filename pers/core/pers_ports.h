// The PERS start-up's port assignment: which service owns which logical
// serial port in each PERS mode.
//
// Owner kinds are the port manager's owner ids, each passed with its
// service's operation table:
//   kind  owner                                   table
//   0     test console transport                  cctm_PortOps
//   1     programming protocol                    g_prog_PortOps
//   2     key-fill serial link                    kmm_KeyfillPortOps
//   4     serial command protocol session         scp_PortOps
//   5     GPS receiver link                       gps_PortOps
//   8     serial data port                        pd_PortOwnerOps
//   18    remote unit command port                call_RemotePortOps
//   19    structured log output                   the stream attach/detach pair
// Ports come from API types through io_PortIndexFromApiType; port 11 is none.
//
// The radio modes' assignment starts with all 11 ports free and gives each
// source its port in the fixed order 4, 5, 8, 18, 19. A codeplug that names
// one port for two sources, or an API type above 12, cannot stop the radio
// before it can be put into service mode to mend it: the second source and
// the bad type are logged and get no port.
//
// Runs on the PERS task.
#pragma once

#include <cstdint>

enum : uint32_t {
  PERS_PORT_KIND_CONSOLE = 0,
  PERS_PORT_KIND_PROGRAMMING = 1,
  PERS_PORT_KIND_KEYFILL = 2,
  PERS_PORT_KIND_SERIAL_COMMAND = 4,
  PERS_PORT_KIND_GPS = 5,
  PERS_PORT_KIND_DATA = 8,
  PERS_PORT_KIND_REMOTE = 18,
  PERS_PORT_KIND_LOG = 19,
};

// Codeplug fields (instance 1) naming the radio modes' ports.
constexpr uint32_t PERS_FIELD_SCP_API_TYPE = 0x10910;   // u32
constexpr uint32_t PERS_FIELD_SCP_ENABLE = 0x10922;     // u16
constexpr uint32_t PERS_FIELD_TEST_GPS_TYPE = 0x14500;  // u32
constexpr uint32_t PERS_FIELD_TEST_GPS_ON = 0x14516;    // 1 bit
constexpr uint32_t PERS_FIELD_DATA_API_TYPE = 0x1EC00;  // u32
constexpr uint32_t PERS_FIELD_DATA_ENABLE = 0x1EC02;    // one u16
constexpr uint32_t PERS_API_TYPE_NONE = 12;
constexpr uint32_t PERS_API_TYPE_GPS = 2;

// Posts the assignment of port to the owner kind with its table; an unknown
// kind is fatal.
void pers_AssignPort(uint32_t kind, uint8_t port);
// The console's API type by the boot image letter: 'B' 1, 'C' 2, else 4.
uint32_t pers_ConsolePortType();
void pers_AssignPortsService();
void pers_AssignPortsKeyfill();
void pers_AssignPortsTest();
void pers_AssignPortsRadio();
// NV item 71 (u32): 1 sets the next boot letter 'B', 2 'C', others 'A';
// nothing when it cannot be read.
void pers_ApplyBootPortLetter();
// NV item 70 (byte) when it can be read, else 0.
uint32_t pers_PortUpdatePending();
// Whether the serial data port is enabled (0x1EC02 element 0 nonzero).
bool pers_DataPortEnabled();
