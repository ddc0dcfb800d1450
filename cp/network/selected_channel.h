// The channel the radio is on now, as a channel record index.
//
// Answers from a stored default and two optional providers that the call
// services install while they work on another channel for a while. 0xFFFF
// means none. No lock: the getter runs in the caller's task (CP or PERS) and
// reads function pointers and a halfword that are each written in one store;
// the providers run in the reading task.
#pragma once

#include <cstdint>

constexpr uint16_t CP_SELECTED_NONE = 0xFFFF;

// Writes the channel through its argument and returns true when it supplies one.
using CpSelectedProvider1 = bool (*)(uint16_t* channel);
// Returns the channel directly (0xFFFF included).
using CpSelectedProvider2 = uint16_t (*)();

// Clears both providers (PERS task start); the default is kept.
void cp_SelectedChannelInit();
void cp_SelectedChannelSet(uint16_t channel);
// Provider 1 when installed and supplying, else provider 2 when installed,
// else the default.
uint16_t cp_SelectedChannelGet();
// There is no removal of provider 1 besides the start of the PERS task.
void cp_SelectedChannelProvider1Set(CpSelectedProvider1 fn);
void cp_SelectedChannelProvider2Set(CpSelectedProvider2 fn);
void cp_SelectedChannelProvider2Clear();
