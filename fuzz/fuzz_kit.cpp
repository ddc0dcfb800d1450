// Fuzz kit (see fuzz_kit.h).
#include "fuzz/fuzz_kit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/startup.h"
#include "core/upcalls.h"
#include "core/identity.h"
#include "core/test_hooks.h"
#include "cp/core/cp_test_hooks.h"
#include "pers/pers_task.h"
#include "platform/board/factory_image.h"
#include "drivers/board_bringup.h"
#include "drivers/key_slot.h"
#include "drivers/serial_irq.h"
#include "drivers/test_hooks.h"
#include "platform/board/boot_loader.h"
#include "platform/board/nor_flash.h"
#include "platform/board/serial_block.h"
#include "platform/kernel/kernel.h"
#include "prog/prog_protocol.h"
#include "radio_hw/test_hooks.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"

namespace fz {
namespace {

FindingSink g_sink = nullptr;

// The flash of a radio that built its factory codeplug and was left idle.
NorSnapshot* g_codeplug_nor = nullptr;

void ResetStatics() {
  prog_TestReset();
  io_SocketDeviceTestReset();
  dsp_IncomingTestReset();
  dsp_IncomingTap(nullptr);
}

bool Released(void*) { return sys_TasksReleased() != 0; }

void BuildCodeplug(void* status) { *static_cast<uint32_t*>(status) = fc_BuildFactoryCodeplug(); }

}  // namespace

const uint8_t kLoginKey[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                               0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

void SetFindingSink(FindingSink sink) { g_sink = sink; }

void Finding(const char* target, const char* phase, const std::string& what) {
  const std::string text = std::string(target) + " (" + phase + "): " + what;
  if (g_sink != nullptr) {
    g_sink(text);
    return;
  }
  fprintf(stderr, "FUZZ FINDING %s\n", text.c_str());
  abort();
}

void StopFinding(const char* target, const char* phase, const tk::FatalStop& stop) {
  Finding(target, phase, stop.what());
}

void PowerUp() {
  ResetStatics();
  tk::MachinePowerUp();
  board_SerialSetInstant(true);
}

void PowerDown() {
  board_FlashKeepContents(false);
  (void)tk::MachinePowerDown();
}

void Reset() {
  tk::MachineReset();
  ResetStatics();
  board_SerialSetInstant(true);
}

bool Boot(uint32_t loader_entry, bool hand_over) {
  io_DriversTestReset();
  cp_TaskTestReset();
  pers_CpStartSet(0);  // the CP task stays in its start-up state
  cp_TaskTestRadioSteps(false);
  sys_RebootTestReset();
  sys_PortChannelTestReset();
  sig_BurstTestReset();
  sys_WdogTestReset();
  sys_StackWatchTestReset();
  pers_RelaySwitchTestReset();
  if (hand_over) bootldr_Run(loader_entry);
  io_BoardEarlyInit();
  io_SerialIrqZeroInit();
  sys_AppStart();
  kern_Start();
  return tk::detail::RunHeld(Released, nullptr, kern_Now() + 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION;
}

void StoreLoginKey() { (void)io_KeySlotStore(IO_KEY_KIND_LOGIN, kLoginKeyId, kLoginKey, sizeof kLoginKey); }

void PowerUpWithCodeplug() {
  if (g_codeplug_nor == nullptr) {
    PowerUp();
    uint32_t status = 1;
    if (!Boot(BOOTLDR_POWER_UP) || !InThread(BuildCodeplug, &status, 120'000) || status != 0) {
      fprintf(stderr, "fuzz kit: the factory codeplug could not be built\n");
      abort();
    }
    tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 60'000);
    g_codeplug_nor = board_NorSnapshot();
    PowerDown();
  }
  PowerUp();
  board_NorRestore(g_codeplug_nor);
}

Bytes ReadPartition(uint8_t partition) {
  const uint32_t blocks = fs_LbmGetBlockCount(partition);
  Bytes out(blocks * LBM_BLOCK_SIZE);
  LbmVersion* v = fs_LbmOpenPartition(partition);
  for (uint32_t b = 0; b < blocks; b++) {
    fs_LbmRead(v, static_cast<uint16_t>(b), 0, LBM_BLOCK_SIZE, out.data() + b * LBM_BLOCK_SIZE);
  }
  fs_LbmRelease(&v);
  return out;
}

bool WritePartition(uint8_t partition, const Bytes& image) {
  const Bytes old = ReadPartition(partition);
  static LbmVersion* v;
  static LbmBlockRef* ref;
  static bool done;
  v = nullptr;
  LbmRequest r{nullptr, nullptr, partition,
               [](LbmRequest*, uint32_t status, LbmVersion* granted) { v = status == LBM_STATUS_OK ? granted : nullptr; }};
  fs_LbmRequestVersion(&r);
  if (tk::RunUntil([] { return v != nullptr; }, 10'000) != KERN_RUN_CONDITION) return false;
  const size_t n = image.size() < old.size() ? image.size() : old.size();
  for (size_t at = 0; at < n; at += LBM_BLOCK_SIZE) {
    const size_t len = n - at < LBM_BLOCK_SIZE ? n - at : LBM_BLOCK_SIZE;
    if (memcmp(image.data() + at, old.data() + at, len) == 0) continue;
    ref = nullptr;
    fs_LbmGetBlockForWrite(v, static_cast<uint16_t>(at / LBM_BLOCK_SIZE), nullptr,
                           [](uint32_t, LbmBlockRef* got, void*) { ref = got; });
    if (tk::RunUntil([] { return ref != nullptr; }, 10'000) != KERN_RUN_CONDITION) return false;
    fs_LbmBlockWrite(ref, 0, static_cast<uint16_t>(len), image.data() + at);
    fs_LbmReleaseBlock(&ref);
  }
  done = false;
  fs_LbmCommitVersion(v, [](void*) { done = true; }, nullptr);
  const bool durable = tk::RunUntil([] { return done; }, 60'000) == KERN_RUN_CONDITION;
  fs_LbmRelease(&v);
  return durable;
}

bool InThread(void (*fn)(void*), void* arg, uint64_t limit_ms) {
  struct Job {
    void (*fn)(void*);
    void* arg;
    bool done;
  };
  static KernThreadObj obj;
  static uint8_t stack[16384];
  static Job job;
  job = Job{fn, arg, false};
  KernThread* t = kern_ThreadCreate(
      &obj, 20,
      [](uintptr_t a) {
        auto* j = reinterpret_cast<Job*>(a);
        j->fn(j->arg);
        j->done = true;
      },
      reinterpret_cast<uintptr_t>(&job), "fuzz-job", stack, sizeof stack);
  kern_ThreadResume(t);
  const bool ok = tk::RunUntil([] { return job.done; }, limit_ms) == KERN_RUN_CONDITION;
  if (ok) kern_ThreadDelete(t);
  return ok;
}

}  // namespace fz
