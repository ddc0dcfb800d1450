// The network scan's selection requests that the channel selection record
// and the session machine make of it: the three re-select forms, the member
// selection, the entry selection and the change-complete notification.
// Their results are not used. The scan does not offer them yet: stand-ins
// with their final names (marked PLACEHOLDER) that record their calls in
// pers_NetScanSelectFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void pers_NetScanReselectA();
void pers_NetScanReselectB();
void pers_NetScanReselectC();
void pers_NetScanSelectMember(uint16_t channel);
void pers_NetScanSelectEntry(uint16_t listChannel, uint16_t member, uint8_t flag);
void pers_NetScanChangeComplete();

struct PersNetScanSelectFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
};
PersNetScanSelectFake* pers_NetScanSelectFake();
void pers_NetScanSelectStandinsTestReset();
