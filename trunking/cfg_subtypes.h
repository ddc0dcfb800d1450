// Typed configuration lookups of a network's sub-type records (table 0x11D
// for sub-type 1, 0x140 for sub-type 2, named by the network's 0x11523), the
// sub-type 1 characters (table 0x11F, sorted on 0x11F00), the network codes
// (table 0x120, sorted on 0x12000 then 0x12001) and the profile key records
// (table 0x144, sorted on 0x14400 then 0x14401). Every read stops the radio
// when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

// A network code entry: the value and its two flags; {13, 0, 0} when none.
struct CfgNetworkCode {
  uint32_t value;
  uint8_t flagA;
  uint8_t flagB;
};

bool cfg_GetSubtype1Flag13(uint16_t sub);  // bit 0x11D13
// The digit code in fieldId of the 0x11F row whose code is the sub-type
// record's 0x11D00, as a character; dflt when there is none.
char cfg_LookupSubtype1Char(uint32_t fieldId, uint16_t sub, char dflt);
// Sub-type 1: cfg_LookupSubtype1Char(0x11F02, the network's 0x11523, 'A'); else 0.
char cfg_GetSubtype1CodeChar(uint16_t network);
// 1 unless sub-type 2; sub-type 2: 2 when 0x14005 is 1, else 1.
uint32_t cfg_GetSubtype2Mode(uint16_t network);
// The value of the node n steps after the sub-type record's ring head
// (0x11D0E for sub-type 1, 0x14003 for sub-type 2; other sub-types false).
bool cfg_GetSubtypeRingMember(uint16_t network, uint16_t n, uint16_t* out);
// out = {13, 0, 0}; for sub not 0xFFFF the 0x120 row of (0x11D00 of sub,
// key) gives {0x12002, 0x12003 != 0, 0x12004 != 0}. A null out stops the
// radio (0, key).
bool cfg_FindNetworkCodeEntry(uint16_t sub, uint16_t key, CfgNetworkCode* out);
