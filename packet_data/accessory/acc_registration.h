// Accessory registration requests (mode 3) and the site data to the
// accessory (mode 2).
//
// Mode 3: a series of inbound requests that announce the radio and the
// accessory's network to the system, repeated: kind 0 once after a fresh
// start, then kinds 1 up to the kind limit (3 when remote-select is on, the
// accessory's record arrived and the remote NAC is not active; else 1).
// Each request asks the activity arbiter for the channel (priority 2), is
// queued once access is granted, and the next follows its completion: at
// once while a new accessory record is pending, else after a jittered wait
// (850 ms, 1850 ms with the remote NAC, + 50 x 0..5 ms). A failure waits
// for a usable signal (signal value 2) when the data kind is 1, else a
// jittered wait. Access lost while a request is out cancels it and asks
// again 200 ms later.
//
// States (PdAccRegState): 0 not started, 1 idle, 2 waiting, 3 access
// requested, 4 request sent, 5 access lost, 6 failed.
//
// Request payloads (single block: ten octets; each octet one element of
// the queue's request, big-endian fields):
//   kind 0: 8C D8 00 00 FF FF FF <link identity, 3>
//   kind 1: 8B D8 <rx Hz / 1250, 20 bits in 3 octets> <record u16 at 16>
//           <low 24 bits of record u32 at 20>
//   kind 1 with the remote NAC active, 18 octets (multi-block, MFID 0xD8,
//           opcode 0x0B): <link identity, 3> 0B <flags: 8 record byte 13
//           set, +4 no units> <record u16 at 16> <rx Hz / 5, 4> <record
//           byte 11> <WACN 20 bits | System ID 12 bits, 4> <record bytes
//           10, 12>
//   kind 2 (Network Status Broadcast): BB 00 <LRA> <WACN|SysID, 4> A0 00
//           <class: 0x69 without units, else 0x68>
//   kind 3 (RFSS Status Broadcast): BA 00 <LRA> <R << 4 | SysID high 4>
//           <SysID low 8> <RFSS> <site> A0 00 <class>
// Example, kind 0 with identity 0x123456:
//   8C D8 00 00 FF FF FF 12 34 56
//
// Message 6 to the accessory (mode 2), 24 bytes big-endian:
//   0 u8 site id (0 while the site has no RFSS data)   1..3 zero
//   4 u32 WACN   8 u16 System ID   10 RFSS id   11 LRA   12 site id
//   13 service class (low octet)   14 u16 receive NAC
//   16 u16 own System ID   18 zero   20 u32 own unit id
// It is sent when it differs from the last one sent and either has a
// non-zero site octet.
//
// CP task; every call-back (arbiter, completion, timers, listeners, link
// receive) only posts.
#pragma once

#include <cstdint>

#include "core/timer_start_count.h"
#include "trunking/isp_queue.h"

enum PdAccRegState : uint32_t {
  PD_ACC_REG_OFF = 0,
  PD_ACC_REG_IDLE = 1,
  PD_ACC_REG_WAITING = 2,
  PD_ACC_REG_ACCESS_REQUESTED = 3,
  PD_ACC_REG_SENT = 4,
  PD_ACC_REG_ACCESS_LOST = 5,
  PD_ACC_REG_FAILED = 6,
};

constexpr uint32_t PD_ACC_REG_WAIT_MS = 850;
constexpr uint32_t PD_ACC_REG_WAIT_REMOTE_NAC_MS = 1850;
constexpr uint32_t PD_ACC_REG_ACCESS_MS = 200;
constexpr uint32_t PD_ACC_REG_PRIORITY = 2;
constexpr uint32_t PD_ACC_REG_LONG_OCTETS = 18;
constexpr uint32_t PD_ACC_SITE_BYTES = 24;

// What the request payloads are built from.
struct PdAccRegInputs {
  uint32_t linkIdentity;
  uint32_t rxHz;
  const uint8_t* record;  // the accessory's 24 bytes
  bool remoteNac;
  uint16_t units;
};

// Fills the request of a kind (0..3); false for any other kind.
bool pd_AccRegEncode(uint16_t kind, const PdAccRegInputs& in, IspRequest* out);

void pd_AccRegInit();
void pd_AccRegStart(uint8_t fresh);
void pd_AccRegStop();
void pd_AccRegResume();   // idle: a fresh start
void pd_AccRegRestart();  // running: a fresh start
void pd_AccRegKickPost();
bool pd_AccRegFirstPass();
void pd_AccRecordRx(const uint8_t* payload);  // message 6, CP side

// Mode 2: the site listener and the message 6 it leads to.
struct SiteRecord;
void pd_AccSiteChangedPost(const SiteRecord* site);
void pd_AccSiteEncode(const SiteRecord* site, uint8_t* out);

// Diagnostics and tests.
struct AccRegView {
  uint32_t state;
  uint16_t kind;
  uint8_t received;
  uint8_t firstPass;
  uint32_t request;
  uint32_t failures;
  uint32_t sent;  // requests queued
};
AccRegView pd_AccRegView();
void pd_AccRegTestReset();
