// RF FPGA model: the control and status registers, the profile pages, the
// serial DAC behind register 7 and the fractional-N synthesizer that a
// latched page sets up. Written from what the hardware does, so a wrong
// firmware word shows up as a wrong frequency or a recorded violation.
//
// Registers (32-bit at 0x80000C00 + 4n, n = 0..13; nothing else is claimed):
//   0  control: stored; bit 5 exists only with the mode-bit knob (else reads 0)
//   1  transmit control: stored; bits 8-10 are strobes (act on 1, read 0):
//      bit 8 apply (latch the active transmit slot's page), bits 9-10 update
//      (recorded only); bit 3 request, bit 0 transmission permitted
//   2  transmit status (read only): bits 0-2 state, 4 locked, 5 settled, 12 running
//   3  transmit event: bit 0 set at each state step; read to clear
//   4  receive control: stored; bits 8-9 strobes (8 apply, 9 update); bit 3
//      enable; with bit 13 clear, bits 14-21 read the model's AGC code
//   5  receive status (read only): bits 0-2 state, 4 locked, 12 running
//   6  receive event: 1 after each state step; read to clear
//   7  DAC command: a write is one command (bits 12-13 = 1, channel 14-15,
//      8-bit data 4-11 with bit 16, or 10-bit data 2-11 with bit 17); a read
//      has bit 31 set when the DAC can take a command
//   8, 9 interrupt enables (transmit, receive): any bit set lets that side's
//      events raise vector 14 (the vector stays pending while masked)
//   10 reads 0; 11, 12, 13 stored
// Pages: 256 words at 0x80000800 + 4 x (16 x page + word), stored as written.
//
// Walks (state steps), timed by page 0's hardware timers in ticks of
// 12.288 MHz (word i mod 100; bits 0-15 for ids 1xx, 16-31 for 2xx): both
// states read 1 (idle) after reset.
//   Receiver: enable (reg 4 bit 3) rising with a latched page, or an apply
//   strobe while enabled: state 3, then after timer 104 state 2 with running
//   set, locked after the lock delay (unless forced unlocked). Enable cleared:
//   state 1.
//   Transmitter: request (reg 1 bit 3) rising with a latched page: after
//   timers 204 + 206 + 207 + 208 state 3 (6 with the knob) with running,
//   locked and settled; then, while permitted (reg 1 bit 0), after timer 205
//   state 2. Permission lost on air: state 4, then 3 after timer 210 (and on
//   air again after timer 205 when permission has returned). Request
//   cleared: state 4, then 1 after timer 211 (never 1 while the busy knob
//   holds it). An apply strobe while requested re-reports the state.
// Synthesizer decode at each apply strobe, from the latched page: R (word 5
// bits 16-21), MOD (word 5 bits 4-15 and word 2 bits 14-23), FRAC (word 6
// bits 1-12 and word 2 bits 4-13), INT (word 6, split by the prescaler knob);
// F_ref + s = word 10 x D / 2^28 with D = 26 MHz + the oscillator error;
// F = (INT x MOD + FRAC) x (F_ref + s) / (R x MOD). Receive RF = F - IF with
// word 14 bit 17 (high side) set, else F + IF; transmit RF = F.
// Violations (recorded as texts): a page latched without 42 in word 15 bits
// 24-31 or with the wrong direction in bits 22-23, a latch from an empty
// directory field, FRAC >= MOD, R or MOD of 0, fixed words 3 and 4 not
// 0x20C549 and 0x83C285, a malformed DAC command or one written while busy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t RFM_REG_BASE = 0x80000C00;
constexpr uint32_t RFM_REGS = 14;
constexpr uint32_t RFM_PAGE_BASE = 0x80000800;
constexpr uint32_t RFM_PAGE_WORDS = 256;
constexpr uint32_t RFM_VECTOR = 14;
constexpr uint32_t RFM_OSC_HZ = 26'000'000;

void board_RfFpgaPowerUp();  // maps the model (board_Init) and resets it
void board_RfFpgaReset();    // every register, page, knob and pending step to its reset value

// Knobs.
void board_RfFpgaSetModeBit(bool present);     // default present
void board_RfFpgaSetDacBusyReads(uint32_t n);  // the next n reads of reg 7 read busy
void board_RfFpgaSetAgcCode(uint8_t code);     // 170 reads 2000 mV, 171 2012 mV
// Receive status bit 4 reads clear after n more reads of register 5 (-1: never).
void board_RfFpgaSetRxSettledReads(int64_t n);
void board_RfFpgaSetTxUnsettled(bool on);      // transmit status bit 5 never set
void board_RfFpgaSetLockDelayUs(uint32_t us);  // default 100
void board_RfFpgaSetForceUnlock(bool on);
// Reads of status register 2 or 5 return the value (-1: the model's own
// again); for the flags the model does not drive (bits 5-7).
void board_RfFpgaForceStatusRead(uint32_t reg, int64_t value);
void board_RfFpgaSetTxRampState6(bool on);  // ramped state 6 instead of 3
void board_RfFpgaSetTxHoldBusy(bool on);    // the transmitter never returns to 1 (and leaves 1 at once)
void board_RfFpgaSetOscErrorHz(int32_t hz);
void board_RfFpgaSetIfHz(uint32_t hz);      // default 45,100,000
void board_RfFpgaSetPrescaler(uint32_t m);  // 8 (default) or 16

// The air the receiver hears, per receive frequency (none until a test sets
// one; a reset forgets them): the signal level in tenths of a dBm and whether
// a carrier opens the squelch there. When the receiver locks within 50 Hz of
// such a frequency the DSP model reports its level in message 1, and the
// DSP's squelch reports (message 5) carry its carrier while the receiver is
// there. Frequencies without air leave the DSP model as it is.
void board_RfFpgaSetAirAt(int64_t rx_hz, int16_t level, bool carrier);
void board_RfFpgaClearAir();
// The air at the receiver's decoded frequency; false when none is set there.
bool board_RfFpgaAirAtRx(int16_t* level, bool* carrier);

// Observation.
struct RfFpgaAccess {
  bool write;
  uint32_t reg;
  uint32_t value;  // written value, or the value read
};
const std::vector<RfFpgaAccess>& board_RfFpgaTrace();  // register accesses since power-up or clear
void board_RfFpgaClearTrace();
const std::vector<std::string>& board_RfFpgaViolations();
void board_RfFpgaClearViolations();
uint32_t board_RfFpgaReg(uint32_t n);  // stored value, without a read's side effects
uint32_t board_RfFpgaPageWord(uint32_t page, uint32_t word);
uint32_t board_RfFpgaDacValue(uint32_t channel);
bool board_RfFpgaDacWide(uint32_t channel);
uint32_t board_RfFpgaDacCommands();
uint32_t board_RfFpgaUpdateStrobes();  // update strobes pulsed while receiving or on air
uint32_t board_RfFpgaRxState();
uint32_t board_RfFpgaTxState();
// The RF frequency (Hz, rounded) decoded at the last apply strobe of each side
// (0 before any); the latched page number (0 before any).
int64_t board_RfFpgaRxFrequency();
// Called with the receive frequency each time the receiver locks (null:
// none; kept over resets).
using RfFpgaRxLockFn = void (*)(int64_t rx_hz);
void board_RfFpgaObserveRxLock(RfFpgaRxLockFn fn);
// Called with the decoded receive frequency at each receive apply strobe
// that latches a page (null: none; kept over resets).
void board_RfFpgaObserveRxTuned(RfFpgaRxLockFn fn);
// Called when the transmitter's state enters 2 (on air, with the decoded
// transmit frequency) and when it leaves 2 (null: none; kept over resets).
using RfFpgaTxAirFn = void (*)(bool on_air, int64_t tx_hz);
void board_RfFpgaObserveTxAir(RfFpgaTxAirFn fn);
int64_t board_RfFpgaTxFrequency();
uint32_t board_RfFpgaRxPage();
uint32_t board_RfFpgaTxPage();
