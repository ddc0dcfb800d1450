// The Phase 2 link's block parser: DSP message 92, one received signalling
// block, passed to trunking as it came (upcall kind 6), then decoded: MAC
// PDUs of block kinds 0 and 1 (PTT, END PTT, IDLE, ACTIVE, HANGTIME with
// their MAC messages) and encryption sync blocks (kind 2). Each recognised
// MAC message becomes one TrkEvent (trunking/trk_event.h) reported as upcall
// kind 5.
//
// The decoded record of message 92 (40 bytes, big-endian):
//
//   OFFSET SIZE FIELD
//        0    4 logical channel
//        4    4 block kind (0, 1 MAC PDUs of 18 and 21 bytes; 2 encryption sync)
//        8    4 slot word (2: the block belongs to this radio's slot)
//       12    4 status word (0 good; 1 a block heard but not decoded)
//       16   24 block bytes, high byte of each 16-bit value first
//
// Every read stays inside the PDU (18 bytes for kind 0, 21 for kind 1): a
// message whose octets do not fit ends the scan, whatever its length octet
// says. Nothing the DSP or the air sends reaches a fatal stop.
//
// Kind-5 records: event id = record code, NAC 0xFFFF, target at 8 (0 when
// the message has none), byte 12 the extended mark (1 when the identity came
// in 7 octets), raw block at 13 = the message's first 12 octets (zero-filled).
// Channels are 4-byte records {identifier, 0, u16 number}; identities
// {u32 unit, u16 System ID, u32 WACN}. Payload (offsets from the record's
// start; 1-byte flags are bit 7 of the octet named):
//
//   id      payload
//   0x00    36 source, 52 u16 group, 58 transmit channel, 62 receive channel,
//           78 explicit channels, 82 flag; target 8 = the source
//   0x04    36 source, 40 transmit channel, 44 receive channel, 49 explicit
//           receive channel, 52/56/60 source identity, 64/68/72 target identity
//   0x05    48 flag, 52/56/60 source identity
//   0x0A    36..45 ten digits, 48 target
//   0x14    36 transmit channel, 40 receive channel, 46 priority, 47 flag,
//           48 explicit receive channel
//   0x15    44 u16 data access word, 46 priority, 47 flag
//   0x16    36, 40, 46, 47, 48 as 0x14; 44 u16 data access word
//   0x18    36 source, 42 status octet 3, 43 status octet 4, 52/56/60 identity
//   0x1A,1F 36 source, 52/56/60 source identity
//   0x1C    36 source, 40 u16 message, 56/60/64 source identity
//   0x20    36 service type, 39 bit 7, 42 bit 6, 44 u32 information,
//           48 source (bit 7 without bit 6), 68/72/76 target identity (both)
//   0x24    36 class and operand, 40 arguments, 44 u16 first two argument
//           octets, 68/72/76 identity (the current site's; the source's in
//           the extended form)
//   0x2D    44 target
//   0x43    36 source, 40 u16 group, 42 flag, 52/56/60 source identity,
//           64 u32 form word
//   0x44    36 source, 42 flag, 52/56/60 source identity
//   0x45    40 u16 call timer, 42 flag; target 8 = the address
//   0x49    36..43 message indicator, 44 u16 algorithm, 46 u16 key id,
//           48 source, 52 u16 group (the PTT)
//   0x4B    36 LRA, 40 WACN, 44 u16 System ID, 48 transmit channel,
//           52 receive channel, 56 explicit, 57 service class
//   0x4C    36 LRA, 37 the two flag bits, 38 u16 System ID, 40 RFSS,
//           41 site, 44 transmit channel, 48 receive channel, 52 explicit,
//           53 service class
//   0x4D    entries of 16 bytes from 36: +0 flag, +1 explicit, +2 present,
//           +4 transmit channel, +8 receive channel, +12 u16 group
//   0x4E    36 source, 40 u16 group (the END PTT)
//   0x4F    36 bit 7 of octet 2, 37 1 when bit 6 of octet 2 is clear, 40 target
//   0x9047  36 source, 40 u16 group, 52/56/60 source identity, 64 form word
//   0x9048  40 u16 group, 64 transmit channel, 68 receive channel
//
// CP task only.
#pragma once

#include <cstdint>

// record: the 40-byte decoded message 92.
void p25_Ph2BlockParse(const uint8_t* record);
