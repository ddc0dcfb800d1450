// Key management result codes, one byte on the wire: the status a handler
// gives kmm_HandlerDone, carried in negative acknowledgements, response
// bodies and delayed acknowledgements. kmm_KeyValidate's results (0..4) are
// a different scale and are mapped by their caller.
#pragma once

#include <cstdint>

enum KmmStatus : uint8_t {
  KMM_STATUS_DONE = 0,
  KMM_STATUS_NOT_PERFORMED = 1,
  KMM_STATUS_NO_SUCH_ITEM = 2,
  KMM_STATUS_ID_NOT_SUPPORTED = 3,
  KMM_STATUS_MAC_MISMATCH = 4,
  KMM_STATUS_NO_ROOM = 5,  // also: an RSI of that class is already held (change-RSI)
  KMM_STATUS_CANNOT_DECRYPT = 6,
  KMM_STATUS_MN_REFUSED = 7,
  KMM_STATUS_ALGORITHM_NOT_SUPPORTED = 9,  // algorithm or key length
  KMM_STATUS_SUID_SYSTEM = 14,             // the SUID's system is not one of the radio's
  KMM_STATUS_UNKNOWN_SUID = 15,
};
