// Typed configuration lookups of a network's sub-type records (table 0x11D
// for sub-type 1, 0x140 for sub-type 2, named by the network's 0x11523) and
// the sub-type 1 characters (table 0x11F, sorted on 0x11F00). Every read
// stops the radio when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

bool cfg_GetSubtype1Flag13(uint16_t sub);  // bit 0x11D13
// The digit code in fieldId of the 0x11F row whose code is the sub-type
// record's 0x11D00, as a character; dflt when there is none.
char cfg_LookupSubtype1Char(uint32_t fieldId, uint16_t sub, char dflt);
// Sub-type 1: cfg_LookupSubtype1Char(0x11F02, the network's 0x11523, 'A'); else 0.
char cfg_GetSubtype1CodeChar(uint16_t network);
// 1 unless sub-type 2; sub-type 2: 2 when 0x14005 is 1, else 1.
uint32_t cfg_GetSubtype2Mode(uint16_t network);
// The node n steps along the ring the sub-type record names (0x11D0E for
// sub-type 1, 0x14003 for sub-type 2; other sub-types, a record beyond its
// table or ring head 0: false): true with its value; false, *out 0, when the
// walk comes back to the head first.
bool cfg_GetSubtypeRingMember(uint16_t network, uint16_t n, uint16_t* out);
// A network code row of table 0x120 (sorted on 0x12000 then 0x12001).
struct CfgNetworkCode {
  uint32_t value;  // 0x12002; 13 when there is no row
  uint8_t flagA;   // 0x12003 not 0
  uint8_t flagB;   // 0x12004 not 0
};
// *out = {13, 0, 0}; for sub not 0xFFFF (and within table 0x11D) the row
// with code = the sub-type record's 0x11D00 and key = key: true and *out =
// its value and flags. A null out stops the radio (sub, key).
bool cfg_FindNetworkCodeEntry(uint16_t sub, uint16_t key, CfgNetworkCode* out);
