// The data packet transmit path's text command (message command kind 8).
// The transmit path has no operation of this kind yet: a stand-in with its
// final name that records the texts.
//
// PERS task.
#pragma once

#include <string>
#include <vector>

void call_DataPathTextCommand(const char* text);

std::vector<std::string>* call_DataPathTextFake();
