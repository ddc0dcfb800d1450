#include "pers/pers_post.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/text.h"
#include "drivers/structured_log.h"
#include "messages/uimmi_engine.h"
#include "pers/core/pers_startup.h"
#include "pers/core/service_result.h"
#include "core/msg.h"
#include "platform/hal/hal.h"

namespace {

void CopyToPers(const TaskMessage* m) { sys_SendCopy(TASK_PERS, m); }
void SendToPers(TaskMessage* m) { sys_SendMessage(TASK_PERS, m->id, m); }
constexpr PersPosts kOwnPosts = {CopyToPers, SendToPers};
const PersPosts* g_posts = &kOwnPosts;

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

// Sender and receiver of a message.
struct Address {
  uint8_t sender_node, sender_port, receiver_node, receiver_port;
};
Address Local() { return {sys_LocalNodeId(), sys_LocalPortId(), sys_LocalNodeId(), sys_LocalPortId()}; }
Address Reply(uint8_t node, uint8_t port) { return {node, port, sys_LocalNodeId(), sys_LocalPortId()}; }

// A message being built: zeroed, with its head and address.
template <uint32_t N>
struct Out {
  alignas(8) uint8_t b[N] = {};
  Out(uint16_t id, Address a) {
    *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(N), id, 0};
    b[8] = a.sender_node;
    b[9] = a.sender_port;
    b[10] = a.receiver_node;
    b[11] = a.receiver_port;
  }
  void U16(uint32_t at, uint16_t v) { sys_PutBe16(b + at, v); }
  void U32(uint32_t at, uint32_t v) { sys_PutBe32(b + at, v); }
  void Bytes(uint32_t at, const uint8_t* from, uint32_t n) {
    if (from != nullptr) std::memcpy(b + at, from, n);
  }
  void Text(uint32_t at, const char* text, uint32_t room) { PutText(b + at, text, room); }
  void Copy() { pers_PostToPers(reinterpret_cast<const TaskMessage*>(b)); }
  // A heap message of kind 126 with these bytes.
  void Heap() {
    uint8_t* m = pers_ReplyAlloc(0, N, 0, 0);
    std::memcpy(m, b, N);
    reinterpret_cast<TaskMessage*>(m)->kind = MSG_KIND_HEAP_BUILT;
    pers_ReplySend(m);
  }
};

// The CP-side state the deferred calls keep.
uint16_t g_group_state[PERS_GROUP_STATE_COUNT];
uint32_t g_cp_word;

struct GroupStateCall {
  uint16_t index, kind, on;
};

}  // namespace

void pers_PostToPers(const TaskMessage* m) { g_posts->copy(m); }

const PersPosts* pers_PostsOwn() { return &kOwnPosts; }

const PersPosts* pers_PostsTestSet(const PersPosts* posts) { return sys_HookSet(g_posts, posts, &kOwnPosts); }

uint8_t* pers_ReplyAlloc(uint16_t id, uint16_t size, uint8_t node, uint8_t port) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  *m = {size, id, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = node;
  b[9] = port;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  return b;
}

void pers_ReplySend(uint8_t* reply) {
  g_posts->send(reinterpret_cast<TaskMessage*>(reply));  // takes the reply
}

void pers_PostChannelStatus(uint16_t channel, uint32_t a, uint32_t b, uint32_t c, uint8_t d, uint8_t e, uint8_t force) {
  alignas(8) uint8_t buf[PERS_CHANNEL_STATUS_BYTES] = {};
  Head(buf, sizeof buf, PERS_MSG_CHANNEL_STATUS);
  sys_PutBe16(buf + PERS_CHANNEL_STATUS_AT_CHANNEL, channel);
  sys_PutBe32(buf + PERS_CHANNEL_STATUS_AT_MODE, a);
  sys_PutBe32(buf + PERS_CHANNEL_STATUS_AT_STATUS, b);
  sys_PutBe32(buf + PERS_CHANNEL_STATUS_AT_C, c);
  buf[PERS_CHANNEL_STATUS_AT_E] = e;
  buf[PERS_CHANNEL_STATUS_AT_SIMPLEX] = d;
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
  Out<PERS_CALL_RESULT_BYTES> o(PERS_MSG_CALL_RESULT, Reply(node, port));
  o.U32(PERS_CALL_RESULT_AT_CODE, a);
  o.b[PERS_CALL_RESULT_AT_VALUE] = c;
  o.U32(PERS_CALL_RESULT_AT_KIND, b);
  o.U32(PERS_CALL_RESULT_AT_FLAG, d);
  o.Copy();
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

void pers_PostDataRecord1C81(uint8_t node, uint8_t port, const uint8_t* record, uint8_t a, uint8_t b) {
  Out<104> o(0x1C81, Reply(node, port));
  o.b[12] = a;
  o.b[13] = b;
  o.Bytes(16, record, PERS_RECORD_BYTES);
  o.Heap();
}

void pers_PostUnitReport1C82(uint32_t a, uint32_t b, const uint8_t* record, uint16_t c, uint32_t d, uint8_t e,
                             uint16_t f, uint32_t g, uint8_t h, uint8_t i, const char* text, uint16_t j) {
  Out<184> o(0x1C82, Local());
  o.U32(12, a);
  o.U32(16, b);
  o.U16(20, c);
  o.b[22] = e;
  o.U32(24, d);
  o.Bytes(28, record, PERS_RECORD_BYTES);
  o.U16(116, f);
  o.U32(120, g);
  o.b[124] = h;
  o.b[125] = i;
  o.b[126] = a == 0 ? 1 : 0;
  o.Text(127, text, 51);
  o.U16(180, j);
  o.Heap();
}

void pers_PostChannelInfo1C83(uint32_t a, uint32_t b, uint8_t c, uint16_t d, const char* text, uint16_t e, uint8_t f,
                              uint8_t g, uint8_t h) {
  Out<PERS_CHANNEL_INFO_BYTES> o(PERS_MSG_CHANNEL_INFO, Local());
  o.U32(PERS_CHANNEL_INFO_AT_A, a);
  o.U32(PERS_CHANNEL_INFO_AT_B, b);
  o.b[PERS_CHANNEL_INFO_AT_C] = c;
  o.b[PERS_CHANNEL_INFO_AT_G] = g;
  o.U16(PERS_CHANNEL_INFO_AT_D, d);
  o.Text(PERS_CHANNEL_INFO_AT_TEXT, text, PERS_CHANNEL_INFO_TEXT_ROOM);
  o.U16(PERS_CHANNEL_INFO_AT_E, e);
  o.b[PERS_CHANNEL_INFO_AT_F] = f;
  o.b[PERS_CHANNEL_INFO_AT_H] = h;
  // The provider word carries the value of an installed provider; none is installed.
  o.b[PERS_CHANNEL_INFO_AT_LOG] = log_SmlogGlobalEnabled();
  o.Copy();
}

void pers_PostReply1C7B(uint8_t node, uint8_t port, uint16_t a) {
  Out<PERS_REPLY_1C7B_BYTES> o(PERS_MSG_REPLY_1C7B, Reply(node, port));
  o.U16(PERS_REPLY_1C7B_AT_VALUE, a);
  o.Copy();
}

void pers_PostEntryData1C3F(uint8_t a, uint8_t b, const uint8_t* block) {
  Out<100> o(0x1C3F, Local());
  o.b[12] = a;
  o.b[13] = b;
  o.Bytes(16, block, PERS_ENTRY_BLOCK_BYTES);
  o.Heap();
}

void pers_PostRegistryList1C40(const PersRegistryEntry* table, uint8_t count) {
  Out<104> o(0x1C40, Local());
  o.b[12] = count;
  const uint32_t n = count < PERS_REGISTRY_LIST_MAX ? count : PERS_REGISTRY_LIST_MAX;
  for (uint32_t i = 0; i < n && table != nullptr; i++) {
    o.U32(16 + 8 * i, table[i].word1);
    o.U32(20 + 8 * i, table[i].key);
  }
  o.Copy();
}

void pers_PostRegistryReply1C3D(uint8_t node, uint8_t port, uint8_t a, uint32_t result) {
  Out<20> o(0x1C3D, Reply(node, port));
  o.b[12] = a;
  o.U32(16, result);
  o.Heap();
}

void pers_PostWord1C4B(uint32_t a) {
  Out<PERS_WORD_1C4B_BYTES> o(PERS_MSG_WORD_1C4B, Local());
  o.U32(PERS_WORD_1C4B_AT_WORD, a);
  o.Heap();
}

void pers_PostReply1C4C(uint16_t a, uint8_t node, uint8_t port, uint32_t b, uint32_t c, uint8_t d) {
  Out<28> o(0x1C4C, Reply(node, port));
  o.U16(12, a);
  o.U32(16, b);
  o.U32(20, c);
  o.b[24] = d;
  o.Copy();
}

void pers_PostUnitReply1C48(uint32_t a, uint8_t node, uint8_t port) {
  alignas(TaskMessage) uint8_t m[PERS_SERVICE_RESULT_BYTES] = {};
  pers_ServiceResultPut(m, PERS_SERVICE_RESULT_ID, {{node, port, sys_LocalNodeId(), sys_LocalPortId()}, 0, 0, a});
  pers_PostToPers(reinterpret_cast<const TaskMessage*>(m));
}

void pers_PostUnitReply1C48Default(uint32_t a) { pers_PostUnitReply1C48(a, 4, 2); }

void pers_PostListReply1C47(uint32_t a, uint8_t b, const char* text1, uint32_t c, uint8_t node, uint8_t port,
                            const char* text2, uint16_t d, uint8_t e) {
  Out<PERS_LIST_REPLY_BYTES> o(PERS_MSG_LIST_REPLY, Reply(node, port));
  o.U32(PERS_LIST_REPLY_AT_C, c);
  o.U32(PERS_LIST_REPLY_AT_A, a);
  o.b[PERS_LIST_REPLY_AT_B] = b;
  o.Text(PERS_LIST_REPLY_AT_TEXT1, text1, PERS_LIST_REPLY_TEXT1_ROOM);
  o.Text(PERS_LIST_REPLY_AT_TEXT2, text2, PERS_LIST_REPLY_TEXT2_ROOM);
  o.U16(PERS_LIST_REPLY_AT_D, d);
  o.b[PERS_LIST_REPLY_AT_E] = e;
  o.Copy();
}

void pers_PostSiteRecords1C42(uint32_t a, uint16_t b, const uint8_t* record_b, const uint8_t* record_c,
                              const uint8_t* record_a, uint8_t c, uint32_t d, uint8_t e) {
  Out<296> o(0x1C42, Local());
  o.U32(12, a);
  o.U16(16, b);
  o.Bytes(20, record_a, PERS_RECORD_BYTES);
  o.Bytes(108, record_b, PERS_RECORD_BYTES);
  o.Bytes(196, record_c, PERS_RECORD_BYTES);
  o.b[284] = c;
  o.U32(288, d);
  o.b[292] = e;
  o.Copy();
}

void pers_PostState1C6B(uint32_t kind, uint32_t a, uint8_t b) {
  Out<PERS_STATE_1C6B_BYTES> o(PERS_MSG_STATE_1C6B, Local());
  o.U32(PERS_STATE_1C6B_AT_KIND, kind == 4 ? 1 : kind == 5 ? 2 : kind == 3 ? 3 : 0);
  o.b[PERS_STATE_1C6B_AT_FLAG] = b;
  o.U32(PERS_STATE_1C6B_AT_VALUE, a);
  o.U32(PERS_STATE_1C6B_AT_PERSONALITY, pers_GetPersonality());
  o.Copy();
}

void pers_PostState1C6BFrom(uint32_t a, uint8_t node, uint32_t b, uint8_t c) {
  Out<PERS_STATE_1C6B_BYTES> o(PERS_MSG_STATE_1C6B, {node, 8, sys_LocalNodeId(), 4});
  o.U32(PERS_STATE_1C6B_AT_KIND, a);
  o.b[PERS_STATE_1C6B_AT_FLAG] = c;
  o.U32(PERS_STATE_1C6B_AT_VALUE, b);
  o.U32(PERS_STATE_1C6B_AT_PERSONALITY, pers_GetPersonality());
  o.Copy();
}

void pers_PostWords1C6A(uint8_t node, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint8_t f,
                        uint8_t g) {
  Out<36> o(0x1C6A, {node, 8, sys_LocalNodeId(), sys_LocalPortId()});
  o.U32(12, a);
  o.U32(16, b);
  o.U32(20, c);
  o.U32(24, d);
  o.U32(28, e);
  o.b[32] = f;
  o.b[33] = g;
  o.Copy();
}

void pers_PostPing1C6C(uint8_t node) {
  Out<HEAD_PING_BYTES> o(MSG_ID_HEAD_PING, {node, 4, sys_LocalNodeId(), 4});
  o.Copy();
}

void pers_PostSlotEvent1C70(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint8_t c, uint32_t d) {
  Out<28> o(0x1C70, Reply(node, port));
  o.U32(12, a);
  o.U32(16, b);
  o.b[20] = c;
  o.U32(24, d);
  o.Copy();
}

void pers_PostFlag1C0C(uint32_t a) {
  Out<16> o(0x1C0C, Local());
  o.U32(12, a);
  o.Copy();
}

void pers_SendServiceRequest(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint32_t c) {
  Out<24> o(0x1C0B, Reply(node, port));
  o.U32(12, a);
  o.U32(16, b);
  o.U32(20, c);
  o.Copy();
}

void pers_PostReply1C72(uint8_t a, uint32_t b, uint8_t c) {
  Out<24> o(0x1C72, {4, 2, sys_LocalNodeId(), sys_LocalPortId()});
  o.b[12] = a;
  o.U32(16, b);
  o.b[20] = c;
  o.Copy();
}

void pers_PostGroupReply1CC0(uint8_t node, uint8_t port, uint8_t a, uint32_t b) {
  Out<PERS_GROUP_REPLY_BYTES> o(PERS_MSG_GROUP_REPLY, Reply(node, port));
  o.b[PERS_GROUP_REPLY_AT_A] = a;
  o.U32(PERS_GROUP_REPLY_AT_B, b);
  o.Copy();
}

void pers_PostText1C7F(uint8_t node, uint8_t port, const uint8_t* source, uint8_t a, uint8_t b, uint16_t c,
                       uint8_t d, uint8_t e, uint8_t f, uint8_t g) {
  Out<112> o(0x1C7F, Reply(node, port));
  o.U16(12, c);
  o.b[14] = d;
  if (source != nullptr) {
    // The source's text ends at its zero or where its word at 48 begins.
    char text[48] = {};
    std::memcpy(text, source + 1, sizeof text - 1);
    o.Text(16, text, 45);
    o.U32(64, sys_GetBe32(source + 48));
  }
  o.b[104] = b;
  o.b[105] = a;
  o.b[106] = e;
  o.b[107] = f;
  o.b[108] = g;
  o.Heap();
}

void pers_PostCpGroupCommand(uint8_t a, uint8_t b, uint32_t c) {
  alignas(8) uint8_t buf[16] = {};
  *reinterpret_cast<TaskMessage*>(buf) = {sizeof buf, 0x1832, 0};
  buf[8] = a;
  buf[9] = b;
  sys_PutBe32(buf + 12, c);
  sys_SendCopy(TASK_CP, reinterpret_cast<const TaskMessage*>(buf));
}

void pers_SendCpId(uint16_t id) {
  const TaskMessage m = {8, id, 0};
  sys_SendCopy(TASK_CP, &m);
}

uint32_t pers_MapRequestKind(uint32_t kind) {
  if (kind == 0) return 0;
  return kind == 2 || kind == 6 || kind == 13 ? 2 : 1;
}

void pers_ReportRegistryEntry(const PersRegistryEntry* table, uint32_t count, uint32_t key, uint8_t a,
                              uint32_t mode) {
  if (key == 0 && mode != 1) return;
  for (uint32_t i = 0; i < count && table != nullptr; i++) {
    if (table[i].key != key) continue;
    pers_PostEntryData1C3F(a, static_cast<uint8_t>(table[i].word1), table[i].block);
    return;
  }
  if (mode != 0) {
    const uint8_t zero[PERS_ENTRY_BLOCK_BYTES] = {};
    pers_PostEntryData1C3F(a, 11, zero);
  }
}

void pers_DispatchRegistryRequest(const TaskMessage* m, const PersRegistryEntry* table, uint32_t count) {
  if (m->size < PERS_REGISTRY_REQUEST_BYTES) {
    log_Error(PERS_LOG_REGISTRY_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t key = sys_GetBe32(b + 16);
  uint32_t result = 0;
  for (uint32_t i = 0; i < count && table != nullptr; i++) {
    if (table[i].key != key || table[i].handler == nullptr) continue;
    result = table[i].handler(sys_GetBe16(b + 12), b + 31, b[20], b[22], sys_GetBe16(b + 24), sys_GetBe16(b + 26),
                              sys_GetBe16(b + 28), b[30], b[8], b[9]);
    break;
  }
  pers_PostRegistryReply1C3D(b[8], b[9], b[20], result);
}

uint16_t pers_GroupStateStep(uint16_t state, uint16_t kind, uint16_t on) {
  if (on != 0) {
    switch (state) {
      case 0: return kind;
      case 1: return kind == 1 ? 1 : 3;
      case 2: return kind == 2 ? 2 : 3;
      default: return state;
    }
  }
  switch (state) {
    case 3: return kind == 1 ? 2 : kind == 2 ? 1 : 0;
    case 1: return kind == 2 ? 1 : 0;
    case 2: return kind == 1 ? 2 : 0;
    default: return state;
  }
}

void pers_PostChannelGroupState(uint16_t index, uint16_t kind, uint16_t on) {
  auto* call = static_cast<GroupStateCall*>(sys_PostCall(
      TASK_CP,
      [](void* args) {
        const auto* c = static_cast<const GroupStateCall*>(args);
        for (uint32_t i = 0; i < PERS_GROUP_STATE_COUNT; i++)
          if (c->index == PERS_GROUP_STATE_ALL || c->index == i)
            g_group_state[i] = pers_GroupStateStep(g_group_state[i], c->kind, c->on);
      },
      sizeof(GroupStateCall)));
  *call = {index, kind, on};
  sys_PostCommit(TASK_CP);
}

uint16_t pers_ChannelGroupState(uint32_t index) {
  return index < PERS_GROUP_STATE_COUNT ? g_group_state[index] : 0;
}

void pers_PostCpWord(uint32_t word) {
  auto* call = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP,
      [](void* args) {
        const uint32_t w = *static_cast<const uint32_t*>(args);
        if (w == 0 || g_cp_word == 0) g_cp_word = w;
      },
      sizeof(uint32_t)));
  *call = word;
  sys_PostCommit(TASK_CP);
}

uint32_t pers_CpWord() { return g_cp_word; }

void pers_PostTestReset() {
  std::memset(g_group_state, 0, sizeof g_group_state);
  g_cp_word = 0;
}
