// The key management handler fixture with the timed services fresh (the
// delayed acknowledgements, message 12, the idle timer, the registration and
// the extended functions), the PERS messages heard kept with their bodies,
// and helpers to run steps on the PERS task.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/node_id.h"
#include "keymgmt/kmm_delayed_ack.h"
#include "keymgmt/kmm_inhibit.h"
#include "keymgmt/kmm_message12.h"
#include "keymgmt/transport/kmm_registration.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/keymgmt/kmm_handler_fixture.h"

class KmmTimedTest : public KmmHandlerTest {
 protected:
  using Heard = std::pair<uint16_t, KmmBytes>;

  void SetUp() override {
    KmmHandlerTest::SetUp();
    OnPers([] {
      kmm_Message12TestReset();
      kmm_ExtFunctionTestReset();
    });
    HeardMessages().clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { HeardMessages().emplace_back(id, KmmBytes(b, b + n)); });
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    kmm_EngineTestRefuseJobs(false);
    KmmHandlerTest::TearDown();
  }

  static void OnPers(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(ms);
  }
  static std::vector<Heard>& HeardMessages() {
    static std::vector<Heard> v;
    return v;
  }
  // The bodies (from byte 8) of the PERS messages with this id, in order.
  static std::vector<KmmBytes> Sent(uint16_t id) {
    std::vector<KmmBytes> out;
    for (const Heard& h : HeardMessages())
      if (h.first == id) out.push_back(h.second);
    return out;
  }
  // Runs a body writer of an unsolicited message into a fresh output stream
  // on the PERS task; the bytes it wrote. The writer hands the message over
  // (kmm_RequestBuilt) exactly once.
  static KmmBytes Build(void (*writer)()) {
    static ByteStream* out;
    static void (*run)();
    out = sys_StreamNewZeroed(512);
    run = writer;
    const uint32_t built = kmm_EngineTestBuiltCount();
    OnPers([] {
      kmm_EngineTestEnterHandler(nullptr, out);
      run();
      (void)kmm_EngineTestLeaveHandler();
    });
    EXPECT_EQ(kmm_EngineTestBuiltCount(), built + 1) << "handed to the engine";
    KmmBytes b(sys_StreamAvailable(out));
    sys_StreamReadBytes(out, b.data(), static_cast<uint16_t>(b.size()));
    sys_StreamFree(out);
    return b;
  }
  // Writes fields of instance 1: (id, record) -> {value, width}.
  using FieldRows = std::map<std::pair<uint32_t, uint16_t>, std::pair<uint32_t, uint32_t>>;
  static void WriteCodeplug(const FieldRows& rows) {
    static const FieldRows* r;
    r = &rows;
    RunOnTask(TASK_PERS, [] {
      DbWriter* w = nullptr;
      ASSERT_EQ(db_BeginWrite(1, &w, 0), 0u);
      for (const auto& [key, v] : *r) {
        db_WriteField(w, key.first, key.second, 0, v.second, v.first);
        ASSERT_EQ(db_WaitWrite(w), 0u);
      }
      ASSERT_EQ(db_EndWrite(&w, nullptr, nullptr), 0u);
    });
  }
  static uint8_t N() { return sys_LocalNodeId(); }
  static uint8_t P() { return sys_LocalPortId(); }
};
