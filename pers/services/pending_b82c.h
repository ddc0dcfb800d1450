// What the system messages and the alert outputs use of the programmable I/O
// functions that is being built elsewhere at the same time. Stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// pers_PendingIoFake ("name args").
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sets I/O function `function` (0..65) to value.
void pers_IoFunctionDrive(uint32_t function, uint32_t value);
// The services start's refresh of the functions and lines.
void pers_IoFunctionsRefresh();
// The step after the mode report in modes 1..3.
void pers_IoFunctionsStart();
// Messages 0x2C3E / 0x2C3F: the LED pair notice.
void pers_IoFunctionSet(uint32_t on, bool value);
// Message 0x2C40.
void pers_IoFunctionReport();

struct PersPendingIoFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersPendingIoFake* pers_PendingIoFake();
void pers_PendingIoFakeReset();
