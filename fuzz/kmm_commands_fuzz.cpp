// Fuzz target: the bodies of the key management commands 1, 3, 5, 8 and 13
// on a started radio holding keys in its keysets and a SUID table. The first
// byte picks the handler (its value modulo 5) and the transport kind (the
// value divided by 5, modulo 5); the rest is the body behind the header. Each
// body runs through the engine's handler entry on the PERS task twice, with
// the 512-byte response stream and without one: the handler must end the
// command once, read nothing behind the body, and write nothing past the
// stream.
#include <string>

#include "core/byte_stream.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_capabilities.h"
#include "keymgmt/kmm_changeover.h"
#include "keymgmt/kmm_delete_key.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_inventory.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/kmm_suid_table.h"
#include "keymgmt/kmm_transports.h"
#include "platform/testkit/machine.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_resets.h"

namespace {

constexpr uint32_t kKinds = 5;
constexpr uint16_t kResponseBytes = 512;

struct Handler {
  uint8_t id;
  uint8_t response;
  void (*fn)();
  const char* reached;
};
constexpr Handler kHandlers[] = {
    {1, 2, kmm_RespondCapabilities, "kmm commands: capabilities"},
    {3, 4, kmm_RespondChangeRsi, "kmm commands: change rsi"},
    {5, 6, kmm_RespondChangeover, "kmm commands: changeover"},
    {8, 9, kmm_RespondDeleteKey, "kmm commands: delete key"},
    {13, 14, kmm_command_decode, "kmm commands: inventory"},
};

struct Input {
  const Handler* handler;
  const uint8_t* body;
  uint16_t size;
  bool respond;
  bool done;
  KmmHandlerResult result;
  bool overread;
  bool overwritten;
};
Input g_cmd;

// The fixture: keys of each listed algorithm in both keysets of group 0
// and a key-encryption key, and the table of the codeplug's SUIDs.
void Fixture() {
  static const std::vector<uint8_t> k8(8, 0x13), k16(16, 0x24), k32(32, 0x35);
  (void)kmm_KeysTestStore(0x01, 0x81, 10, 0x0101, k8);
  (void)kmm_KeysTestStore(0x01, 0x84, 11, 0x0102, k32);
  (void)kmm_KeysTestStore(0x01, 0x85, 12, 0x0103, k16);
  (void)kmm_KeysTestStore(0x02, 0x84, 13, 0x0201, k32);
  (void)kmm_KeysTestStore(0xFF, 0x84, 14, 0x0F01, k32, KEY_TYPE_KEK);
  if (db_IsInstanceOpen(1)) kmm_SuidTableInit();
  kmm_SuidFindOrAdd(0xABCDE, 0x123, 77);
}

void RunHandler(void*) {
  // The body with bytes behind it that the handler must not reach.
  ByteStream* in = sys_StreamNewZeroed(static_cast<uint32_t>(g_cmd.size) + 8);
  sys_StreamWrite(in, g_cmd.body, g_cmd.size);
  ByteStream* out = nullptr;
  if (g_cmd.respond) {
    out = sys_StreamNewZeroed(kResponseBytes);
    kmm_WriteResponseHeader(out, g_cmd.handler->response, false);
  }
  kmm_EngineTestEnterHandler(in, out);
  g_cmd.handler->fn();
  g_cmd.result = kmm_EngineTestLeaveHandler();
  g_cmd.overread = sys_StreamReadPos(in) > g_cmd.size;
  g_cmd.overwritten = out != nullptr && (sys_StreamCapacity(out) != kResponseBytes || sys_StreamAvailable(out) > kResponseBytes);
  sys_StreamFree(in);
  sys_StreamFree(out);
  g_cmd.done = true;
}

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  try {
    const Handler& h = kHandlers[data[0] % 5];
    kmm_TransportTestSet((data[0] / 5) % kKinds, 0);
    ResetKmmEngine();
    g_cmd.done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) { Fixture(); });
    const uint16_t body = static_cast<uint16_t>(size - 1 < 4096 ? size - 1 : 4096);
    for (const bool respond : {true, false}) {
      g_cmd = {&h, data + 1, body, respond, false, {}, false, false};
      sys_PostCallNoArgs(TASK_PERS, RunHandler);
      tk::RunUntil([] { return g_cmd.done; }, 1'000);
      if (!g_cmd.done) return fz::Finding("kmm_commands", h.reached, "the handler did not end");
      if (!g_cmd.result.done) return fz::Finding("kmm_commands", h.reached, "the command was not ended");
      if (g_cmd.overread) return fz::Finding("kmm_commands", h.reached, "read past the body");
      if (g_cmd.overwritten) return fz::Finding("kmm_commands", h.reached, "wrote past the response stream");
    }
    fz::Reach(h.reached);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("kmm_commands", "handler", stop);
  }
}

}  // namespace

int kr_FuzzKmmCommands(const uint8_t* data, size_t size) {
  fz::RunOnCopy("kmm_commands", fz::kRadioAlternate, RunInput, data, size);
  return 0;
}
