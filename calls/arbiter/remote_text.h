// Remote unit command frames and their text form: the frame layout, the text
// of responses and reports from other units, and host lines turned into
// frames. No state; the service (remote_commands.h) sends and receives.
//
// Frame (the datagram payload of the service pair SAP 49 / MFID 216),
// integers big-endian:
//   OFFSET  SIZE  FIELD
//   0       1     class: 0, 1, 2 for a request; with bit 7 set (128..130) for
//                 a response or report
//   1       1     type within the class
//   2       1     data length n (at most 252, so a frame is at most 255 bytes)
//   3       n     data
// Example: the presence reply to unit 17 is 80 00 04 00 00 00 01.
//
// Text line (the serial command protocol's frames of type "b", at most 250
// characters): "address,class,type,<n>a,<data>", the numbers in decimal
// without leading zeros and n the count of data characters ("0" for none).
// A response (129, 6, 7 bytes 1F 0C 08 33 17 3B 3B) from unit 17 reads
//   "17,1,6,19a,31,12,2099,23,59,59"
// and the host line that sets that date on unit 17 is
//   "17,1,7,19a,31,12,2099,23,59,59>"
// (the date's last field ends at the line's closing ">").
#pragma once

#include <cstdint>

constexpr uint32_t REMOTE_DATA_MAX = 252;   // data bytes of one frame
constexpr uint32_t REMOTE_HEAD = 3;         // class, type, length
constexpr uint32_t REMOTE_TEXT_MAX = 250;   // characters of one text block
constexpr uint32_t REMOTE_BLOCK = 251;      // text block: text, length in byte 250
constexpr uint8_t REMOTE_RESPONSE_BIT = 0x80;
constexpr uint32_t REMOTE_LOCATION_BYTES = 29;  // the location record (class 130, type 1)
constexpr uint32_t REMOTE_CLASS1_TYPE5_MAX = 18;

// A frame's fields; address is the unit it comes from or goes to.
struct RemoteFrame {
  uint32_t address;
  uint8_t cls;
  uint8_t type;
  uint8_t n;
  uint8_t data[REMOTE_DATA_MAX];
};

enum class RemoteText : uint8_t {
  Text,      // out holds the data text (possibly empty)
  Nothing,   // the class and type give no output, or the length does not fit the type
  TooLong,   // a class 1 type 5 response of more than 18 data bytes
};

// The data text of a response or report (cls without bit 7). out holds at
// least REMOTE_TEXT_MAX + 1 characters; *length gets the count.
RemoteText remote_ResponseText(uint8_t cls, uint8_t type, const uint8_t* data, uint32_t n, char* out,
                               uint32_t* length);

// The text line into block (REMOTE_BLOCK bytes: the text, its length in byte
// 250). False, and the block untouched, when header and data together exceed
// REMOTE_TEXT_MAX characters.
bool remote_FormatLine(uint32_t address, uint8_t cls, uint8_t type, const char* data, uint32_t n, uint8_t* block);

// A host line into a frame; false when the line is refused. Fields followed
// by a character other than "," are counted in *odd_separators (may be null)
// so the caller can log them.
bool remote_ParseLine(const char* text, uint32_t length, RemoteFrame* out, uint32_t* odd_separators);

// The two-decimal and one-decimal forms of a value (1234 -> "12.34",
// 5 -> "0.05"; 123 -> "12.3", 5 -> "0.5"); -> the characters written.
uint32_t remote_Decimals(uint32_t value, uint32_t decimals, char* out);
