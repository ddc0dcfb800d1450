// Front-end AGC sweep and level measurement commands, run on the CP task:
// the AGC sweep (117), the level averages (313 with a reference, 387 from the
// DSP), the back-to-back DSP level mean (378), the RF layer's level value (63,
// 64), DSP command 76 (391), the register sink (306), the front-end AGC
// configuration (402), the front-end AGC setting and transmitter gain in mV
// (376, conversion table 4), the AGC curve points (388), the front-end switch
// (386) and the front-end AGC flag (70: 0 and 1 set it, 2 re-applies it from
// the receive frequency), the gain correction and level offset (377, 340,
// 341), the held AGC voltage (379, 382) and two receive-control switches
// (390 bits 28-29, 375 bit 24).
//
// Sweep (117): the test receiver is tuned to the frequency; each front-end
// AGC setting 0, 5, ..., 255 is applied, 10 ms later the coarse count of DSP
// query 42 readings is averaged (events 0x1023 sampling, 0x1025 step done);
// then the settings b-10..b+10 around the best coarse setting b (clipped to
// 0..255) are averaged with the fine count (0x1026 fine start, 0x1024
// sampling, 0x1027 step done). The best setting is applied and answered with
// its mean. Equal means keep the lower setting. Counts are 1..1000 (a step's
// readings are taken in one CP event); one sweep at a time: a second 117
// while one runs is refused (status 4).
//
// Level averages (313, 387) share one accumulator and one pending slot: a
// second one while one runs is refused (status 4). 313 takes 50 raw front-end
// levels 10 ms apart and answers [level, reference - DSP query 39] (status 4
// when the query fails) after event 0x1022; 387 answers the mean of 50 DSP
// level readings (DSP command 155) taken every 10 ms. Event 0x1022 without a
// pending measurement is logged and ignored.
//
// Timer call-backs only send events or post calls to the CP task; the
// receiver's tuned call-back (IO_HI) only posts.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "core/msg.h"
#include "cp/upcalls.h"
#include "test_console/command_parser.h"

enum FeAgcLogCode : uint32_t {
  CCTM_LOG_FEAGC_ENTRY = 2520,        // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_FEAGC_TUNE_STATUS = 2521,  // the sweep's tune reported a non-zero status (type, status)
  CCTM_LOG_FEAGC_STRAY_EVENT = 2522,  // a sweep or level event with nothing running (event, 0)
  CCTM_LOG_FEAGC_TIMER = 2523,        // a timer could not be created (command, 0)
  CCTM_LOG_FEAGC_REPLY_ALLOC = 2524,  // no reply block for a late answer (id, 0)
};

constexpr uint32_t CCTM_AGC_COUNT_MAX = 1000;
constexpr uint32_t CCTM_LEVEL_SAMPLES = 50;

void cctm_Cmd117(ConsoleCommand* c, ConsoleReply* reply);  // AGC sweep
void cctm_Cmd313(ConsoleCommand* c, ConsoleReply* reply);  // level average with reference
void cctm_Cmd387(ConsoleCommand* c, ConsoleReply* reply);  // DSP level average
void cctm_Cmd378(ConsoleCommand* c, ConsoleReply* reply);  // 50 DSP query 42 readings
void cctm_Cmd63(ConsoleCommand* c, ConsoleReply* reply);   // RF level value
void cctm_Cmd64(ConsoleCommand* c, ConsoleReply* reply);   // RF level value
void cctm_Cmd391(ConsoleCommand* c, ConsoleReply* reply);  // DSP command 76
void cctm_Cmd306(ConsoleCommand* c, ConsoleReply* reply);  // register sink
void cctm_Cmd402(ConsoleCommand* c, ConsoleReply* reply);  // front-end AGC configuration
void cctm_Cmd376(ConsoleCommand* c, ConsoleReply* reply);  // front-end AGC setting and transmitter gain (mV)
void cctm_Cmd388(ConsoleCommand* c, ConsoleReply* reply);  // the five AGC curve points
void cctm_Cmd386(ConsoleCommand* c, ConsoleReply* reply);  // front-end switch (receive option 2)
void cctm_Cmd70(ConsoleCommand* c, ConsoleReply* reply);   // front-end AGC flag (receive option 1) or its re-apply
void cctm_Cmd377(ConsoleCommand* c, ConsoleReply* reply);  // gain correction in force (tenths of dB)
void cctm_Cmd379(ConsoleCommand* c, ConsoleReply* reply);  // AGC voltage held (mV)
void cctm_Cmd382(ConsoleCommand* c, ConsoleReply* reply);  // AGC voltage released
void cctm_Cmd340(ConsoleCommand* c, ConsoleReply* reply);  // gain correction cleared
void cctm_Cmd341(ConsoleCommand* c, ConsoleReply* reply);  // level offset cleared
void cctm_Cmd390(ConsoleCommand* c, ConsoleReply* reply);  // receive control bits 28-29: 1 on, 2 off
void cctm_Cmd375(ConsoleCommand* c, ConsoleReply* reply);  // receive control bit 24: set on, clear off

// The sweep is running (from its start until its answer).
bool cctm_AgcSweepRunning();
// The attenuator toggle timer of 402 exists.
bool cctm_AttenToggling();
