#include "test_console/cctm_pers_services.h"

#include "core/heap.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

void cctm_StoreTestCallInfo(TaskMessage*) { PLACEHOLDER("cctm_StoreTestCallInfo"); }
void cctm_PrintErrorDumpReply(TaskMessage*) { PLACEHOLDER("cctm_PrintErrorDumpReply"); }
void cctm_ReplyIntList(TaskMessage*) { PLACEHOLDER("cctm_ReplyIntList"); }
void cctm_Cmd519(TaskMessage*) { PLACEHOLDER("cctm_Cmd519"); }
namespace {
std::vector<std::vector<uint8_t>> g_cmd802_frames;
}  // namespace

std::vector<std::vector<uint8_t>>* cctm_Cmd802Frames() { return &g_cmd802_frames; }

void cctm_Cmd802(uint8_t* bytes, uint32_t length) {
  PLACEHOLDER("cctm_Cmd802");
  if (bytes != nullptr) sys_StandinKeep(g_cmd802_frames, std::vector<uint8_t>(bytes, bytes + length));
  sys_Free(bytes);
}
