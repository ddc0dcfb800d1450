// The simulator's transmit lines, from the board models:
//   'kr5100: transmitting channel <c> on <f> MHz at <t> s' when the
//     transmitter reaches the air (<c> the channel context's current channel,
//     <f> the RF model's transmit frequency, four decimals); on a digital
//     channel it waits for the keying's first P25 frame and is not printed
//     when that frame is a TSBK or a data header (DUID 7 or 12);
//   'kr5100: transmit end at <t> s, <n> voice frames' when the transmitter
//     leaves the air after a printed start (<n>: the LDU1 and LDU2 frames the
//     DSP model started in that keying, one per 180 ms of voice: the model
//     takes an LDU at its air time).
//   'kr5100: receiving channel <c> on <f> MHz at <t> s' when the receive
//     audio opens (<f> the RF model's receive frequency), 'kr5100: receive
//     end at <t> s' when it closes;
//   'kr5100: call report group <g> from <unit>' for each call report with a
//     talkgroup text (the decimal texts of an announcement: <unit> its
//     source as six upper-case hex digits), a line equal to the one before
//     printed once.
//   'kr5100: inband sent <n> bytes <hex>' when the DSP model's in-band
//     encoder reports a send done: the data bytes of its frames (upper-case
//     hex, two digits a byte).
//   'kr5100: p25 data sent sap <s> to <llid> <n> bytes <hex>' when the last
//     block of a P25 data packet went to the DSP model: the header's SAP, the
//     logical link id (six upper-case hex digits) and the user data, with
//     ' (bad crc)' after it when a header or packet CRC fails.
// <t> is radio time in seconds (all boots together), three decimals. With
// rf_trace the RF model's own lines ('kr5100: rf tx on air <hz> Hz', 'kr5100:
// rf tx off air', 'kr5100: rf rx tuned <hz> Hz') are printed too.
#pragma once

#include <cstdint>

// elapsed_counts: the radio time of the earlier boots (kernel counts).
void sim_CallLinesAttach(uint64_t elapsed_counts, bool rf_trace);
// Once per boot after the CP task started (its mute arbiter forgets its
// listeners at start): the receive lines' listener.
void sim_CallLinesListen();
