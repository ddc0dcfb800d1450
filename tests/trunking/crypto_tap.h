// Routes the talkgroup encryption state's entries (its test tap) into
// records a test of a caller can log among its other calls, in order: the
// talkgroup selections and the group applied in CryptoGroupRecord(), the
// unit call's key selections in CryptoSelectionRecord(), the emergency start in
// CryptoEmergencyRecord() (the talkgroup override is left out).
#pragma once

#include <string>
#include <vector>

#include "tests/doubles/call_record.h"
#include "tests/doubles/trunking/crypto_entry_tap.h"
#include "trunking/group_crypto_state.h"

struct CryptoTapRecord {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
inline CryptoTapRecord& CryptoGroupRecord() {
  static CryptoTapRecord r;
  return r;
}
inline CryptoTapRecord& CryptoEmergencyRecord() {
  static CryptoTapRecord r;
  return r;
}
inline CryptoTapRecord& CryptoSelectionRecord() {
  static CryptoTapRecord r;
  return r;
}

inline void CryptoTapIntoStandins() {
  trk_GroupCryptoTestTap([](const char* text) {
    const std::string call = text;
    auto starts = [&call](const char* prefix) { return call.rfind(prefix, 0) == 0; };
    if (starts("trk_GroupOverride")) return;  // counted by the tests that read them
    if (starts("trk_ApplySelectedGroup") || starts("trk_LoadGroupKeySelection")) {
      tk_CallRecord(CryptoGroupRecord(), call);
    } else if (starts("trk_NoteEmergencyStart")) {
      tk_CallRecord(CryptoEmergencyRecord(), call);
    } else {
      tk_CallRecord(CryptoSelectionRecord(), call);
    }
  });
}

// Stops the tap and forgets the records and their logs.
inline void CryptoTapOff() {
  trk_GroupCryptoTestTap(nullptr);
  CryptoGroupRecord() = {};
  CryptoEmergencyRecord() = {};
  CryptoSelectionRecord() = {};
}
