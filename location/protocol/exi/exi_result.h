// Result codes of the EXI codec. The low numbers are the ones the location
// protocol's bridge quotes from its parser and handlers (ok, not implemented,
// unexpected, parsing complete, handler stop); the codes above 16 are this
// codec's own, one per kind of refusal, so that a log names what went wrong.
// Every codec call returns one of these; none of them is fatal: a peer's bytes
// only ever give a status.
#pragma once

#include <cstdint>

enum ExiResult : uint32_t {
  EXI_OK = 0,
  EXI_NOT_IMPLEMENTED = 1,    // a value class or event the codec does not carry
  EXI_UNEXPECTED = 2,         // input that the grammar or the datatype does not allow
  EXI_PARSING_COMPLETE = 11,  // the end of the document was read
  EXI_HANDLER_STOP = 16,      // a content handler asked the parse to stop
  EXI_BUFFER_FULL = 17,       // the writer reached its byte limit (nothing written past it)
  EXI_READ_PAST_END = 18,     // the reader needed bits past the end of its input
  EXI_REFUSED_OPTION = 19,    // a header option or option set this codec does not take
  EXI_BAD_HEADER = 20,        // cookie, distinguishing bits or version not as required
  EXI_TOO_LONG = 21,          // a length or number over its limit (64 bits, 255 characters, 512 bytes)
  EXI_TABLE_FULL = 22,        // a string table partition or its character pool is full
  EXI_BAD_VALUE = 23,         // a value outside its type (code point, INF/NaN, range, compact id)
};

// Returns the status of expr from the calling function unless it is EXI_OK.
#define EXI_TRY(expr)                        \
  do {                                       \
    const ExiResult exi_try_ = (expr);       \
    if (exi_try_ != EXI_OK) return exi_try_; \
  } while (0)
