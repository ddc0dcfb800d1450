#include "pers/pers_post.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/task.h"
#include "core/text.h"

namespace {

PersPostTap g_tap = nullptr;

// The last message each suppressed report sent.
struct Kept {
  bool valid;
  alignas(8) uint8_t bytes[PERS_CHANNEL_DETAILS_BYTES];
};
Kept g_status;
Kept g_details;
uint32_t g_status_b;

void Head(uint8_t* buf, uint16_t size, uint16_t id) {
  *reinterpret_cast<TaskMessage*>(buf) = {size, id, 0};
  buf[8] = sys_LocalNodeId();
  buf[9] = sys_LocalPortId();
  buf[10] = sys_LocalNodeId();
  buf[11] = sys_LocalPortId();
}

void PutText(uint8_t* at, const char* text, uint32_t room) {
  if (text == nullptr) return;
  auto* dst = reinterpret_cast<char*>(at + 1);
  sys_StrlCpy(dst, text, room);
  at[0] = static_cast<uint8_t>(std::strlen(dst));
}

// Sends the message unless it repeats the kept one and force is clear.
void SendSuppressed(Kept* kept, uint8_t* buf, uint32_t size, uint8_t force, bool keep_forced) {
  const bool repeat = kept->valid && std::memcmp(kept->bytes, buf, size) == 0;
  if (repeat && force == 0) return;
  if (force == 0 || keep_forced) std::memcpy(kept->bytes, buf, size);
  kept->valid = true;
  pers_PostToPers(reinterpret_cast<const TaskMessage*>(buf));
}

}  // namespace

void pers_PostToPers(const TaskMessage* m) {
  if (g_tap != nullptr) g_tap(m);
  sys_SendCopy(TASK_PERS, m);
}

void pers_SetPostTap(PersPostTap tap) { g_tap = tap; }

void pers_PostChannelStatus(uint16_t channel, uint32_t a, uint32_t b, uint32_t c, uint8_t d, uint8_t e, uint8_t force) {
  alignas(8) uint8_t buf[PERS_CHANNEL_STATUS_BYTES] = {};
  Head(buf, sizeof buf, PERS_MSG_CHANNEL_STATUS);
  sys_PutBe16(buf + 12, channel);
  sys_PutBe32(buf + 16, a);
  sys_PutBe32(buf + 20, b);
  sys_PutBe32(buf + 24, c);
  buf[28] = e;
  buf[29] = d;
  g_status_b = b;
  SendSuppressed(&g_status, buf, sizeof buf, force, false);
}

bool pers_ChannelStatusBit13() { return (g_status_b & (1u << 13)) != 0; }

void pers_PostChannelDetails(const PersChannelDetails& v, uint8_t force) {
  alignas(8) uint8_t buf[PERS_CHANNEL_DETAILS_BYTES] = {};
  Head(buf, sizeof buf, PERS_MSG_CHANNEL_DETAILS);
  buf[12] = v.a;
  buf[13] = v.b;
  buf[14] = v.c;
  buf[15] = v.d;
  sys_PutBe32(buf + 16, v.e);
  sys_PutBe16(buf + 20, v.f);
  PutText(buf + 22, v.text1, 11);
  PutText(buf + 34, v.text2, 32);
  PutText(buf + 67, v.text3, 32);
  PutText(buf + 100, v.text4, 15);
  PutText(buf + 116, v.text5, 15);
  sys_PutBe16(buf + 132, v.g);
  sys_PutBe16(buf + 134, v.h);
  sys_PutBe16(buf + 136, v.i);
  sys_PutBe16(buf + 138, v.j);
  buf[140] = v.k;
  buf[141] = v.l;
  sys_PutBe16(buf + 142, v.m);
  SendSuppressed(&g_details, buf, sizeof buf, force, true);
}

void pers_ChannelReportsReset() {
  g_status = {};
  g_details = {};
  g_status_b = 0;
}

void pers_PostTrunkReply1C80(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint8_t c, uint32_t d) {
  alignas(8) uint8_t buf[28] = {};
  Head(buf, sizeof buf, PERS_MSG_CALL_RESULT);
  buf[8] = node;
  buf[9] = port;
  sys_PutBe32(buf + 12, a);
  buf[16] = c;
  sys_PutBe32(buf + 20, b);
  sys_PutBe32(buf + 24, d);
  pers_PostToPers(reinterpret_cast<const TaskMessage*>(buf));
}

void pers_SendCallResult(uint8_t node, uint8_t port, uint32_t code, uint32_t kind, uint32_t value, uint32_t flag) {
  pers_PostTrunkReply1C80(node, port, code, kind, static_cast<uint8_t>(value), flag);
}

void pers_SendTrunkingState(uint32_t state, uint32_t value) {
  alignas(8) uint8_t buf[24] = {};
  Head(buf, sizeof buf, PERS_MSG_TRUNKING_STATE);
  sys_PutBe32(buf + 12, state);
  buf[16] = state == 0 ? 1 : 0;
  sys_PutBe32(buf + 20, value);
  pers_PostToPers(reinterpret_cast<const TaskMessage*>(buf));
}
