// The attach handshakes a computer may try on the serial data port before it
// starts PPP: modem command lines ("AT...", answered "OK\r", or the connect
// reply for a dial) and the direct-cable word "CLIENT" (answered
// "CLIENTSERVER"). One emulator and one detector per negotiating slot; both
// see every byte the slot receives and write their replies straight to the
// port's device. Replies that the device takes short are not retried.
#pragma once

#include <cstdint>

struct IoDevice;

constexpr uint32_t PD_MODEM_LINE_SIZE = 43;
constexpr uint32_t PD_CLIENT_WORD_SIZE = 6;
// The rate the data port's emulator reports in its connect reply.
constexpr uint16_t PD_MODEM_RATE = 4800;

struct PdModemEmu {
  char line[PD_MODEM_LINE_SIZE];
  uint32_t writePos;  // index into line; PD_MODEM_LINE_SIZE: the line is closed
  IoDevice* device;
  uint16_t rate;      // 0: "CONNECT\r" without a rate
  uint8_t connected;  // a connect reply went out whole: input is ignored
};

struct PdClientDetect {
  char word[PD_CLIENT_WORD_SIZE];
  uint32_t writePos;  // PD_CLIENT_WORD_SIZE: closed until the next 'C'
  IoDevice* device;
};

// Created closed (nothing answered until an 'A' or a 'C'); null when the
// heap is out.
PdModemEmu* pd_ModemEmuCreate(IoDevice* device, uint16_t rate);
void pd_ModemEmuFree(PdModemEmu** emu);
void pd_ModemEmuInput(PdModemEmu* emu, const uint8_t* bytes, uint32_t length);

PdClientDetect* pd_ClientDetectCreate(IoDevice* device);
void pd_ClientDetectFree(PdClientDetect** detect);
void pd_ClientDetectInput(PdClientDetect* detect, const uint8_t* bytes, uint32_t length);
