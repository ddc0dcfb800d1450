// Test console services of the PERS task: the test mode's handlers. Not
// built yet: stand-ins with their final names.
#pragma once

#include <cstdint>
#include <vector>

#include "core/msg.h"

void cctm_StoreTestCallInfo(TaskMessage* m);
void cctm_PrintErrorDumpReply(TaskMessage* m);
void cctm_ReplyIntList(TaskMessage* m);
void cctm_Cmd519(TaskMessage* m);
// Console command 802 of the test mode: a data link's received frame. Takes
// the heap copy of the bytes (sys_Malloc) and frees it.
void cctm_Cmd802(uint8_t* bytes, uint32_t length);
// Test support: the frames command 802 was given, in order.
std::vector<std::vector<uint8_t>>* cctm_Cmd802Frames();
