// Event log of over-the-air programming.
//
// Not built yet: otap_Log is a stand-in with its final name that keeps each
// formatted message (with its level) in memory for the tests, and writes no
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes one message at level (0 verbose .. 3) to the event log.
void otap_Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Test support: the stand-in's messages as "<level> <text>".
std::vector<std::string>* otap_LogFake();
void otap_LogFakeReset();
