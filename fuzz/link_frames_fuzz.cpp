// Fuzz target of the data links' receivers: words the DSP's SIBT decoder
// delivers from the air, on a radio started in its running state. The first
// byte picks the link (bit 0: the framed record 0 or the slotted record 1 of
// the factory codeplug); the link is created and started (it then holds the
// radio as owner 7), and every further 13 bytes are one received-words
// record {byte count (any, the registry cuts it), 12 data bytes} posted as
// the DSP intake posts them. Every stop is a finding, and so is a receiver
// position beyond its frame.
#include <cstring>

#include "calls/datalink/data_link.h"
#include "calls/datalink/link_machine.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/radio_owner.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kRecordInput = 1 + CP_OWNER_WORDS_DATA;

uint32_t g_link;
bool g_framed_frame;
bool g_slotted_poll;
bool g_position_bad;

void OnFrame(uint32_t n, const uint8_t*) {
  const DataLink* l = link_Find(g_link);
  if (l == nullptr) return;
  if (l->p.type == 0) g_framed_frame = true;
  if (l->p.type == 1 && n == LINK_POLL_BYTES) g_slotted_poll = true;
}

void StartLink(void*) {
  DataLink* l = link_Find(g_link);
  if (l != nullptr) link_PostEvent(l, LINK_E_START, 0);
}

void CheckLink(void*) {
  const DataLink* l = link_Find(g_link);
  if (l == nullptr) return;
  if (l->frames.framed.position >= LINK_FRAME_MAX || l->frames.slotted.count > LINK_POLL_BYTES ||
      l->rxCount > LINK_RX_BYTES)
    g_position_bad = true;
}

void RunWords(const uint8_t* data, size_t size) {
  g_link = 0;
  g_framed_frame = g_slotted_poll = g_position_bad = false;
  if (size == 0) return;
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
    if (id == LINK_MSG_EVENT && n >= 8 && sys_GetBe32(body) == LINK_EV_CREATED) g_link = sys_GetBe32(body + 4);
  });
  try {
    alignas(8) uint8_t create[LINK_CREATE_BYTES];
    linkmsg_PutCreate(create, {static_cast<uint16_t>(data[0] & 1), link_ReceiverHandle(OnFrame), 0});
    sys_SendCopy(TASK_CP, reinterpret_cast<const TaskMessage*>(create));
    tk::RunFor(20);
    sys_PostCallNoArgs(TASK_CP, StartLink);
    tk::RunFor(20);
    for (size_t at = 1; at + kRecordInput <= size; at += kRecordInput) {
      uint8_t record[CP_OWNER_WORDS_RECORD];
      sys_PutBe16(record, data[at]);
      std::memcpy(record + 2, data + at + 1, CP_OWNER_WORDS_DATA);
      cp_RadioOwnerRxWordsPost(record);
      tk::RunFor(1);
      sys_PostCallNoArgs(TASK_CP, CheckLink);
      tk::RunFor(1);
    }
    tk::RunFor(20);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("link_frames", "words", stop);
  }
  pers_MessageTap(nullptr);
  if (g_position_bad) fz::Finding("link_frames", "receiver", "a receiver position beyond its frame");
  if (g_framed_frame) fz::Reach("link: framed frame");
  if (g_slotted_poll) fz::Reach("link: poll for the own slot");
}

}  // namespace

int kr_FuzzLinkFrames(const uint8_t* data, size_t size) {
  fz::RunOnCopy("link_frames", fz::kRadioRunning, RunWords, data, size);
  return 0;
}
