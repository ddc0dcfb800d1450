// The indication a trunked call shows when it ends or is denied: the reason
// byte of the call's end (or of the system's deny response) mapped to an
// indication {kind, code}. Kind 7 carries a call result the user is shown;
// {1, 5} is the plain "call ended" indication, the answer for every reason
// the table does not list.
//
//   reason                                   kind, code
//   2                                        7, 4
//   3, 0x2F, 0x50                            7, 24
//   5                                        7, 22
//   0x10, 0x11, 0x5F, 0x60, 0xF0-0xF3, 0xFF  7, 23
//   0x20, 0x21, 0x30, 0x31, 0x40-0x42        7, 19
//   0x27                                     7, 28
//   any other                                1, 5
//
// Any task (a constant table).
#pragma once

#include <cstdint>

void trk_MapEndReasonIndication(uint8_t reason, uint32_t* code, uint32_t* kind);
