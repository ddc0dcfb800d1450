// A programmed radio (the factory codeplug) whose key management engine is parked in its handler
// state: a handler runs on a command body, with or without the 512-byte
// response stream (its response header written first), and the test gets
// the response body and what the handler gave kmm_HandlerDone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/byte_stream.h"
#include "cp/core/cp_task.h"
#include "keymgmt/kmm_delayed_ack.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_frame_protect.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/kmm_message12.h"
#include "keymgmt/kmm_suid_table.h"
#include "keymgmt/kmm_transports.h"
#include "keymgmt/transport/kmm_registration.h"
#include "platform/testkit/testkit.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

using KmmBytes = std::vector<uint8_t>;

struct KmmRun {
  KmmHandlerResult result;
  KmmBytes body;      // the response behind its header
  uint16_t header;    // bytes of the response header
};

class KmmHandlerTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
    // The engine's sends and releases are recorded, not routed.
    kmm_TransportRecorder()->calls.clear();
    kmm_TransportRecorderSet(true);
    kmm_HeaderTestReset();
    ResetKmmEngine();
    kmm_SuidTableTestReset();
    kmm_KeysTestEmptyRecords();
    kmm_FrameTestReset();
    // The timed services' timers of an earlier test's machine are gone.
    kmm_IdleTimerTestReset();
    kmm_DelayedAckTestReset();
    kmm_RegTestReset();
  }
  void TearDown() override {
    // No key byte run of a held key reached the fault log.
    for (const KmmBytes& key : HeldMaterial()) {
      for (const HalLogRecord& r : tk::Logs()) {
        for (uint32_t word : {r.aux1, r.aux2}) {
          for (size_t i = 0; i + 4 <= key.size(); ++i) {
            const uint32_t run = uint32_t(key[i]) << 24 | key[i + 1] << 16 | key[i + 2] << 8 | key[i + 3];
            EXPECT_NE(word, run) << "log line " << r.line << " carries key bytes";
          }
        }
      }
    }
    kmm_TransportTestSet(0, 0);
    kmm_TransportRecorderSet(false);
    kmm_FrameTestReset();
    kmm_SuidTableTestReset();
    tk::MachineTest::TearDown();
  }
  // The material of every table and temporary record.
  static std::vector<KmmBytes> HeldMaterial() {
    std::vector<KmmBytes> held;
    for (uint32_t ref = 1; ref <= KMM_KEY_REFS + 300; ++ref) {
      const KeyRefRecord* r = kmm_KeyRefRecord(ref);
      if (r != nullptr && r->storageId() != 0 && r->materialLength() >= 4) {
        held.emplace_back(r->material(), r->material() + r->materialLength());
      }
    }
    return held;
  }
  // Runs handler on body; response_id 0: no response stream. The response
  // must carry no four bytes in a row of a key held before or after. With
  // settle_ms the machine runs that long (virtual time) after the handler
  // before its result is collected (a handler waiting for the CP task).
  static KmmRun Run(void (*handler)(), const KmmBytes& body, uint8_t response_id, uint64_t settle_ms = 0) {
    const std::vector<KmmBytes> before = HeldMaterial();
    ByteStream* in = sys_StreamNewZeroed(static_cast<uint32_t>(body.size() + 1));
    if (!body.empty()) sys_StreamWrite(in, body.data(), static_cast<uint32_t>(body.size()));
    ByteStream* out = nullptr;
    KmmRun run{};
    if (response_id != 0) {
      out = sys_StreamNewZeroed(512);
      kmm_WriteResponseHeader(out, response_id, false);
      run.header = sys_StreamAvailable(out);
    }
    // On the PERS task, as the engine runs handlers: a codeplug write waits there.
    RunOnTask(TASK_PERS, [&] {
      kmm_EngineTestEnterHandler(in, out);
      handler();
      if (settle_ms == 0) run.result = kmm_EngineTestLeaveHandler();
    });
    if (settle_ms != 0) {
      tk::RunFor(settle_ms);
      RunOnTask(TASK_PERS, [&] { run.result = kmm_EngineTestLeaveHandler(); });
    }
    if (out != nullptr) {
      KmmBytes all(sys_StreamAvailable(out));
      sys_StreamReadBytes(out, all.data(), static_cast<uint32_t>(all.size()));
      run.body.assign(all.begin() + run.header, all.end());
    }
    sys_StreamFree(in);
    sys_StreamFree(out);
    std::vector<KmmBytes> keys = before;
    for (KmmBytes& k : HeldMaterial()) keys.push_back(std::move(k));
    for (const KmmBytes& key : keys) {
      for (size_t i = 0; i + 4 <= key.size(); ++i) {
        EXPECT_EQ(std::search(run.body.begin(), run.body.end(), key.begin() + i, key.begin() + i + 4), run.body.end())
            << "the response carries key bytes";
      }
    }
    return run;
  }
};
