// Fuzz target: the bodies of the key loading messages 19, 30, 32, 40 and 42
// through the engine of a started radio on the key-fill link, holding keys
// and key-encryption keys of each algorithm and a SUID table. The first byte
// picks the message (its value modulo 5); the rest is the body behind the
// header, which asks for an answer (the link's rule). The engine must end the
// item (the block machine deciphering where a key-encryption key is named)
// and hand over at most one answer; the statuses of a message 29 answer are
// counted.
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_key_items.h"
#include "keymgmt/kmm_key_load.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/kmm_modify_key.h"
#include "keymgmt/kmm_suid_table.h"
#include "keymgmt/kmm_transports.h"
#include "platform/testkit/machine.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

namespace {

constexpr uint8_t kMessages[] = {19, 30, 32, 40, 42};
constexpr uint16_t kBodyMax = 600;

struct Run {
  KmmReceivedItem item;
  bool fixture;
  bool queued;
};
Run g_run;

// Keys of each algorithm in keyset 0x01, key-encryption keys of each in
// keyset 0xFF, and the codeplug's SUIDs with one current.
void Fixture(void*) {
  static const std::vector<uint8_t> k8 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  static const std::vector<uint8_t> k16(16, 0x24), k32(32, 0x35);
  (void)kmm_KeysTestStore(0x01, 0x81, 0x0010, 0x0101, k8);
  (void)kmm_KeysTestStore(0x01, 0x84, 0x0011, 0x0102, k32);
  (void)kmm_KeysTestStore(0xFF, 0x81, 0xF001, 0x0A01, k8, KEY_TYPE_KEK);
  (void)kmm_KeysTestStore(0xFF, 0x84, 0xF002, 0x0B01, k32, KEY_TYPE_KEK);
  (void)kmm_KeysTestStore(0xFF, 0x85, 0xF003, 0x0C01, k16, KEY_TYPE_KEK);
  if (db_IsInstanceOpen(1)) kmm_SuidTableInit();
  kmm_SuidFindOrAdd(0xABCDE, 0x123, 1);
  (void)cp_CpStateSet(CP_STATE_ALTERNATE);
  g_run.fixture = true;
}

// Idle, or closed as the engine starts on the key-fill link: no item.
bool Ended() { return kmm_EngineState() <= 1; }

void Queue(void*) {
  if (!kmm_QueueAdd(kmm_StartReceivedJob, &g_run.item, sizeof g_run.item)) sys_StreamFree(g_run.item.message);
  g_run.queued = true;
}

// The frames handed over, their hex text.
std::vector<std::string> Answers() {
  std::vector<std::string> out;
  for (const std::string& c : kmm_TransportRecorder()->calls)
    if (c.rfind("kmm_SendMessage ", 0) == 0) out.push_back(c.substr(16, c.find(' ', 16) - 16));
  return out;
}

void CountStatuses(const std::string& hex) {
  // Message 29: header of 10 bytes, then id, count and items of 4 bytes.
  if (hex.size() < 24 || hex.compare(0, 2, "1D") != 0) return;
  const size_t items = std::stoul(hex.substr(22, 2), nullptr, 16);
  for (size_t i = 0; i < items && 24 + 8 * i + 8 <= hex.size(); ++i) {
    const unsigned long status = std::stoul(hex.substr(24 + 8 * i + 6, 2), nullptr, 16);
    fz::Reach(("kmm key items: status " + std::to_string(status)).c_str());
  }
}

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  try {
    const uint8_t id = kMessages[data[0] % 5];
    const auto body = static_cast<uint16_t>(size - 1 < kBodyMax ? size - 1 : kBodyMax);
    kmm_TransportTestSet(KMM_TRANSPORT_KEYFILL, 0);
    kmm_TransportRecorder()->calls.clear();
    kmm_TransportRecorderSet(true);
    ResetKmmEngine();
    g_run = {};
    sys_PostCallNoArgs(TASK_PERS, Fixture);
    tk::RunUntil([] { return g_run.fixture; }, 1'000);
    const auto length = static_cast<uint16_t>(7 + body);
    const uint8_t header[] = {id, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x80,
                              0x74, 0xCB, 0xB1, 0x98, 0x96, 0x7F};
    ByteStream* s = sys_StreamNewZeroed(static_cast<uint32_t>(sizeof header + body));
    sys_StreamWrite(s, header, sizeof header);
    sys_StreamWrite(s, data + 1, body);
    g_run.item = {s, 0, 0};
    sys_PostCallNoArgs(TASK_PERS, Queue);
    tk::RunUntil([] { return g_run.queued && (!Answers().empty() || Ended()); }, 2'000);
    const std::vector<std::string> answers = Answers();
    if (answers.size() > 1) return fz::Finding("kmm_key_items", "kmm key items: answered", "two answers");
    if (answers.empty()) {
      if (!Ended()) return fz::Finding("kmm_key_items", "kmm key items: answered", "the item did not end");
      return;
    }
    sys_PostCallNoArgs(TASK_PERS, [](void*) { kmm_OnSent(); });
    tk::RunUntil([] { return Ended(); }, 1'000);
    if (!Ended()) return fz::Finding("kmm_key_items", "kmm key items: answered", "the item did not end");
    fz::Reach(("kmm key items: " + std::to_string(id) + " answered").c_str());
    CountStatuses(answers[0]);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("kmm_key_items", "message", stop);
  }
}

}  // namespace

int kr_FuzzKmmKeyItems(const uint8_t* data, size_t size) {
  fz::RunOnCopy("kmm_key_items", fz::kRadioAlternate, RunInput, data, size);
  kmm_TransportRecorderSet(false);  // the next target meets the transports' own routing
  return 0;
}
