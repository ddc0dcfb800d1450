// Network codes 0..100 as the lists show them: the display name of a code,
// the filter that decides whether a list shows it, and the two readers of
// the code assigned to a codeplug record. Code 100 stands for "no code".
//
// Names come from the kind-template table (0x14E00, a text record of table
// 0x149 per kind) expanded with the decimal code as placeholder 0, or from
// the code's alias text alone. Example: kind 3 with template "NET %0" names
// code 7 "NET 7" and code 42 "NET 42".
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t NETCODE_NONE = 100;       // no code set
constexpr uint16_t NETCODE_NO_ALIAS = 0xFFFF;
constexpr uint32_t NETCODE_KIND_NO_ROW = 13;  // no row in the network code table
constexpr uint32_t NETCODE_KIND_NONE = 14;    // the entry of code 100
constexpr uint32_t NETCODE_FILTER_BYTES = 6;

// One code of a network, filled by the lists' network code lookup.
struct NetworkCodeEntry {
  uint8_t code;    // 0..100
  uint16_t alias;  // text record of table 0x149 naming the code; 0xFFFF none
  uint32_t kind;   // template kind (0x12002); 13 without a row, 14 for code 100
  uint8_t flagA;   // 0x12003 non-zero
  uint8_t flagB;   // 0x12004 non-zero
  uint8_t present; // the network carries a code list
};

// The name of entry's code into dst (capacity size, terminated). Nothing
// is written without a buffer or a size.
void ui_NetworkCodeName(const NetworkCodeEntry* entry, size_t size, char* dst);
// Whether a list with these six filter bytes shows the code.
bool ui_NetworkCodeIsListed(const NetworkCodeEntry* entry, const uint8_t* filter);
// The code of a record of table 0x14C through its link 0x14C03 into the
// code table 0x11E; 100 for a link of 0, a closed codeplug or digits that
// do not decode.
void cfg_GetCodeByLink(uint16_t record, uint8_t* out);
// The code held in field 0x1310A of a record of table 0x131; record 0 and
// every failure give 100.
void cfg_GetCodeDirect(uint16_t record, uint8_t* out);

// Log codes.
enum : uint32_t {
  NETCODE_LOG_NO_TEMPLATE = 13380,  // the kind's template record unreadable (kind, 0)
};
