// Data service endpoints on a booted machine with the CP task in its
// alternate state: registration, sends through the gate, deliveries and
// confirms on the endpoint's task, releases and the link client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/task.h"
#include "drivers/structured_log_test_hooks.h"
#include "core/time_base.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/network/data_service.h"
#include "drivers/structured_log.h"
#include "location/services/small_services.h"
#include "storage/factory_codeplug.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/cp/data_service_tap.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

struct Sent {
  uint32_t task;
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<Sent> g_sent;
std::vector<std::string> g_calls;  // call-backs, with the task they ran on
std::vector<uint16_t> g_routes;    // CP ids routed

std::string TaskName() { return sys_CurrentContextId() == TASK_CP ? "cp" : "pers"; }

void OnConfirm(ByteStream*, uint32_t status) { g_calls.push_back(TaskName() + " confirm " + std::to_string(status)); }
void OnReceive(ByteStream*, uint32_t source, uint32_t llid, uint32_t key_ref) {
  g_calls.push_back(TaskName() + " receive " + std::to_string(source) + " " + std::to_string(llid) + " " +
                    std::to_string(key_ref));
}
void OnState(uint32_t v) { g_calls.push_back(TaskName() + " state " + std::to_string(v)); }
void OnEvent(uint32_t v) { g_calls.push_back(TaskName() + " event " + std::to_string(v)); }
void OnFlush(uint32_t v) { g_calls.push_back(TaskName() + " flush " + std::to_string(v)); }

class DataServiceTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, CP_MSG_START_ALTERNATE2, false);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    RunOnTask(TASK_CP, [] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      pd_ServiceReset();
    });
    g_sent.clear();
    g_calls.clear();
    g_routes.clear();
    pd_ServiceTap([](uint32_t task, uint16_t id, const void* body, uint32_t size) {
      const auto* b = static_cast<const uint8_t*>(body);
      g_sent.push_back({task, id, std::vector<uint8_t>(b, b + size)});
    });
    cp_RouteTap([](uint16_t id, const char*) { g_routes.push_back(id); });
    datagram_ = sys_StreamNewZeroed(12);
    uint8_t payload[12];
    for (uint8_t i = 0; i < 12; ++i) payload[i] = static_cast<uint8_t>(i + 1);
    sys_StreamWrite(datagram_, payload, sizeof payload);
  }
  void TearDown() override {
    pd_ServiceTap(nullptr);
    cp_RouteTap(nullptr);
    sys_StreamFree(datagram_);
    tk::MachineTest::TearDown();
  }
  // Runs fn on the PERS task (where the registrants live) and lets the
  // messages it sent be handled.
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(10);
  }
  static size_t Routed(uint16_t id) {
    size_t n = 0;
    for (uint16_t r : g_routes) n += r == id ? 1 : 0;
    return n;
  }
  ByteStream* datagram_ = nullptr;
};

TEST_F(DataServiceTest, TableHoldsTenPairsEachOnce) {
  OnPers([] {
    EXPECT_EQ(pd_ServiceRegister(32, 0x90, TASK_PERS, OnConfirm, OnReceive), 1u);
    EXPECT_EQ(pd_ServiceRegister(32, 0x90, TASK_PERS, OnConfirm, OnReceive), 0u);
    for (uint32_t sap = 1; sap < 10; ++sap) EXPECT_EQ(pd_ServiceRegister(sap, 0, TASK_PERS, OnConfirm, nullptr), 1u);
    EXPECT_EQ(pd_ServiceRegister(60, 0, TASK_PERS, OnConfirm, nullptr), 0u);  // the eleventh
    pd_ServiceUnregister(5, 0);
    const DataServiceEntry* e = pd_ServiceEntryGet(60, 0);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(pd_ServiceRegister(60, 0, TASK_PERS, OnConfirm, nullptr), 1u);
    EXPECT_EQ(pd_ServiceEntryGet(60, 0)->state, 0u);
  });
}

TEST_F(DataServiceTest, SendCarriesItsEntryToTheLinkAndTheGateRefusesStateZero) {
  ByteStream* d = datagram_;
  OnPers([d] {
    ASSERT_EQ(pd_ServiceRegister(32, 0x90, TASK_PERS, OnConfirm, OnReceive), 1u);
    pd_ServiceSend(32, 0x90, d, 3, 0x123456, 77);
  });
  // The link serves the send and confirms it later (it cannot transmit
  // here); only the service's own message is looked at.
  ASSERT_GE(g_sent.size(), 1u);
  EXPECT_EQ(std::count_if(g_sent.begin(), g_sent.end(), [](const Sent& s) { return s.id == PD_MSG_SEND; }), 1);
  EXPECT_EQ(g_sent[0].task, TASK_CP);
  EXPECT_EQ(g_sent[0].id, PD_MSG_SEND);
  PdSendEntry want{32, 0x90, d, 0x123456, 77, 3, 0};
  ASSERT_EQ(g_sent[0].body.size(), sizeof want);
  PdSendEntry got;
  std::memcpy(&got, g_sent[0].body.data(), sizeof got);
  EXPECT_EQ(got.sap, 32u);
  EXPECT_EQ(got.mfid, 0x90u);
  EXPECT_EQ(got.datagram, d);
  EXPECT_EQ(got.dest_llid, 0x123456u);
  EXPECT_EQ(got.key_ref, 77u);
  EXPECT_EQ(got.mode, 3u);
  EXPECT_EQ(got.preamble_ms, 0u);
  EXPECT_EQ(Routed(PD_MSG_SEND), 1u);

  // Gate closed: state 0 is confirmed 2 at once, state 1 sends.
  g_sent.clear();
  g_calls.clear();  // the link's confirm of the first send
  OnPers([d] {
    pd_ServiceGateSet(1);
    pd_ServiceSend(32, 0x90, d, 3, 0, 0);
  });
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].id, PD_MSG_CONFIRM);
  EXPECT_EQ(g_calls, std::vector<std::string>{"pers confirm 2"});
  g_sent.clear();
  OnPers([d] {
    pd_ServiceStateSet(32, 0x90, 1);
    pd_ServiceSend(32, 0x90, d, 3, 0, 0);
  });
  ASSERT_GE(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].id, PD_MSG_SEND);
}

TEST_F(DataServiceTest, DeliveriesAndConfirmsRunOnTheEndpointsTask) {
  ByteStream* d = datagram_;
  OnPers([] {
    ASSERT_EQ(pd_ServiceRegister(4, 0, TASK_CP, OnConfirm, OnReceive), 1u);
    ASSERT_EQ(pd_ServiceRegister(48, 0, TASK_PERS, OnConfirm, OnReceive), 1u);
  });
  RunOnTask(TASK_CP, [d] {
    pd_ServiceDeliver(4, 0, d, 0x1234, 0x5678, 9);
    pd_ServiceConfirm(4, 0, d, 0);
    pd_ServiceDeliver(48, 0, d, 1, 2, 0);
    pd_ServiceConfirm(48, 0, d, 1);
    pd_ServiceConfirm(99, 0, d, 1);  // not registered: ignored
  });
  tk::RunFor(10);
  std::vector<uint16_t> ids;
  for (const Sent& s : g_sent) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{PD_MSG_CP_DELIVERY, PD_MSG_CP_CONFIRM, PD_MSG_DELIVERY, PD_MSG_CONFIRM}));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cp receive 4660 22136 9", "cp confirm 0", "pers receive 1 2 0",
                                               "pers confirm 1"}));
  EXPECT_EQ(Routed(PD_MSG_CP_DELIVERY), 1u);
  EXPECT_EQ(Routed(PD_MSG_CP_CONFIRM), 1u);
}

// Every datagram nobody takes goes back to the link as {datagram, 1}, which
// frees it: each case delivers a datagram of its own.
TEST_F(DataServiceTest, UndeliverableDatagramsAreReleased) {
  struct Case {
    const char* what;
    bool gate;
    uint32_t sap;
    bool logged;
  };
  const Case cases[] = {
      {"unregistered pair", false, 33, false},
      {"no receive handler", false, 61, true},
      {"gate closed, state 0", true, 48, false},
  };
  OnPers([] {
    ASSERT_EQ(pd_ServiceRegister(61, 0xA4, TASK_PERS, OnConfirm, nullptr), 1u);
    ASSERT_EQ(pd_ServiceRegister(48, 0xA4, TASK_PERS, OnConfirm, OnReceive), 1u);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    tk::ClearLogs();
    ByteStream* d = sys_StreamNewZeroed(12);
    RunOnTask(TASK_CP, [&] {
      pd_ServiceGateSet(c.gate ? 1 : 0);
      pd_ServiceDeliver(c.sap, 0xA4, d, 1, 2, 0);
    });
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id, PD_MSG_RELEASE);
    PdReleaseBody r;
    ASSERT_EQ(g_sent[0].body.size(), sizeof r);
    std::memcpy(&r, g_sent[0].body.data(), sizeof r);
    EXPECT_EQ(r.datagram, d);
    EXPECT_EQ(r.flag, 1u);
    EXPECT_EQ(tk::Logged(PD_LOG_NO_RECEIVE_HANDLER), c.logged);
  }
  EXPECT_TRUE(g_calls.empty());
}

// The messages name their datagram by a handle, taken once, and their
// handler by its entry, followed only while the entry holds the pair: a
// handle that names nothing or an entry that moved on is logged, never
// followed, and a delivered datagram nobody takes goes back to the link.
TEST_F(DataServiceTest, HandlesAreTakenOnceAndNameOnlyLiveEntries) {
  ByteStream* d = datagram_;
  OnPers([] { ASSERT_EQ(pd_ServiceRegister(48, 0xA4, TASK_PERS, OnConfirm, OnReceive), 1u); });  // entry 1
  struct Case {
    const char* what;
    uint32_t sap;      // the message's
    bool open;         // a live handle (else 999, never opened)
    const char* call;  // the call-back run, "" none
    uint32_t logged;   // 0 none
    bool released;
  };
  const Case cases[] = {
      {"live handle, live entry", 48, true, "pers receive 1 2 0", 0, false},
      {"a handle never opened", 48, false, "", PD_LOG_HANDLE_UNKNOWN, false},
      {"the entry holds another pair", 33, true, "", PD_LOG_HANDLER_GONE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    g_calls.clear();
    tk::ClearLogs();
    // A released datagram is freed by the link: that case hands one of its own.
    ByteStream* given = c.released ? sys_StreamNewZeroed(12) : d;
    OnPers([&] {
      alignas(TaskMessage) uint8_t m[PD_DELIVERY_BYTES] = {};
      *reinterpret_cast<TaskMessage*>(m) = {PD_DELIVERY_BYTES, PD_MSG_DELIVERY, MSG_KIND_PLAIN};
      const uint32_t handle = c.open ? pd_DatagramHandleOpen(given) : 999;
      pd_DeliveryPut(m, {0xA4, c.sap, handle, 1, 2, 0, 1});
      pd_ServiceDeliveryMessage(reinterpret_cast<TaskMessage*>(m));
      EXPECT_EQ(pd_DatagramHandlePeek(handle), nullptr) << "taken once";
    });
    EXPECT_EQ(g_calls, c.call[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    if (c.logged != 0) {
      EXPECT_TRUE(tk::Logged(c.logged));
    }
    ASSERT_EQ(g_sent.size(), c.released ? 1u : 0u);
    if (c.released) {
      EXPECT_EQ(g_sent[0].id, PD_MSG_RELEASE);
      EXPECT_EQ(reinterpret_cast<const PdReleaseBody*>(g_sent[0].body.data())->datagram, given);
    }
  }
  tk::RunFor(10);
  EXPECT_EQ(pd_DatagramHandleCount(), 0u) << "every handle opened was taken";
}

TEST_F(DataServiceTest, LinkClientsAndTheHolder) {
  OnPers([] {
    EXPECT_EQ(pd_LinkClientRegister(7, OnState, OnEvent, OnFlush), 1u);
    EXPECT_EQ(pd_LinkClientRegister(7, OnState, OnEvent, OnFlush), 0u);  // a duplicate
    EXPECT_EQ(pd_LinkClientRegister(8, OnState, OnEvent, OnFlush), 1u);
    EXPECT_EQ(pd_LinkClientRegister(9, OnState, OnEvent, OnFlush), 0u);  // a third
  });
  EXPECT_EQ(Routed(PD_EVT_LINK_CLIENT_ADDED), 2u);

  OnPers([] {
    pd_LinkAcquire(7);
    pd_LinkCommand(8, 0);  // not the holder: nothing
    pd_LinkCommand(7, 4);  // no such command: nothing
    pd_LinkCommand(7, 3);
    pd_LinkAcquire(8);  // held: the holder hears 1
  });
  EXPECT_EQ(pd_LinkHolderGet(), 7u);
  EXPECT_EQ(Routed(PD_EVT_LINK_ACQUIRE), 1u);
  EXPECT_EQ(Routed(0x1070), 1u);
  EXPECT_EQ(Routed(PD_EVT_LINK_COMMAND_0), 0u);
  // The link opens for the holder (state 4, reply 0); a second acquire while
  // it is held hears 1.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"pers state 4", "pers event 0", "pers event 1"}));

  // The link's events reach the holder on the PERS task.
  g_calls.clear();
  RunOnTask(TASK_CP, [] {
    pd_LinkStateNotify(2);
    pd_ServiceLinkEventPost(3);
  });
  tk::RunFor(10);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"pers state 2", "pers event 3"}));

  // A flush by the holder goes to the link, whose end of the flush reaches
  // the holder and ends the hold; a flush by another id ends it at once.
  g_calls.clear();
  OnPers([] { pd_LinkFlush(7); });
  tk::RunFor(10);
  EXPECT_EQ(Routed(PD_EVT_LINK_FLUSH), 1u);
  EXPECT_EQ(g_calls, std::vector<std::string>{"pers flush 0"});
  EXPECT_EQ(pd_LinkHolderGet(), 0u);
  OnPers([] { pd_LinkAcquire(7); });
  tk::RunFor(10);
  EXPECT_EQ(pd_LinkHolderGet(), 7u);
  g_calls.clear();
  OnPers([] { pd_LinkFlush(8); });
  EXPECT_EQ(g_calls, std::vector<std::string>{"pers flush 1"});
  EXPECT_EQ(pd_LinkHolderGet(), 0u);

  // The flush notification clears the holder after its call-back.
  OnPers([] { pd_LinkAcquire(8); });
  tk::RunFor(10);
  g_calls.clear();
  RunOnTask(TASK_CP, [] { pd_LinkFlushNotify(0); });
  tk::RunFor(10);
  EXPECT_EQ(g_calls, std::vector<std::string>{"pers flush 0"});
  EXPECT_EQ(pd_LinkHolderGet(), 0u);

  OnPers([] {
    pd_LinkAcquire(8);
    pd_LinkClientUnregister(8);
  });
  EXPECT_EQ(Routed(PD_EVT_LINK_CLIENT_REMOVED), 1u);
  EXPECT_EQ(pd_LinkHolderGet(), 0u);
}

}  // namespace

// The send and delivery trace: one PACKET_DATA record each {u32 ms, direction, u16 length};
// nothing while that log is off.

namespace {

class DataTraceTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    log_SmlogTestReset();
    log_SmlogStart();
    ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_KEY_PRESS)->active != 0; }, 10'000),
              KERN_RUN_CONDITION);
    // Switched on (whatever the factory codeplug says), the log opens at the next start.
    log_SmlogSetLogEnabled(LOG_SMLOG_PACKET_DATA.id, 1);
    log_SmlogStop();
    log_SmlogStart();
    ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_PACKET_DATA)->active != 0; }, 10'000),
              KERN_RUN_CONDITION);
  }
};

TEST_F(DataTraceTest, SendsAndDeliveriesLeaveAPacketDataRecord) {
  const uint32_t base = log_SmlogStateOf(&LOG_SMLOG_PACKET_DATA)->offset;
  const uint32_t size = LOG_SMLOG_PACKET_DATA.record_size;
  RunOnTask(TASK_PERS, [] {
    pd_ServiceLogRecord(0, 1300);
    pd_ServiceLogRecord(1, 12);
  });
  const auto ms = static_cast<uint32_t>(sys_NowMs());
  tk::RunUntilQuiescent();
  FsFile* f = nullptr;
  ASSERT_EQ(fs_Open(&f, LOG_SMLOG_PACKET_DATA.path), 0u);
  std::vector<uint8_t> file(fs_GetSize(f));
  ASSERT_GE(file.size(), base + 2 * size);
  ASSERT_EQ(fs_Read(f, 0, static_cast<uint32_t>(file.size()), file.data()), 0u);
  fs_Close(&f);
  struct Want {
    uint8_t direction;
    uint16_t length;
  };
  const Want want[] = {{0, 1300}, {1, 12}};
  for (uint32_t i = 0; i < 2; ++i) {
    const uint8_t* p = &file[base + i * size + LOG_SMLOG_HEADER];
    const uint32_t at = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    EXPECT_LE(at, ms) << i;
    EXPECT_GE(at + 50, ms) << i;
    EXPECT_EQ(p[4], want[i].direction) << i;
    EXPECT_EQ(p[5] << 8 | p[6], want[i].length) << i;
  }
}

TEST_F(DataTraceTest, NothingWhileThePacketDataLogIsOff) {
  log_SmlogSetLogEnabled(LOG_SMLOG_PACKET_DATA.id, 0);
  log_SmlogStop();
  log_SmlogStart();
  tk::RunUntilQuiescent();
  ASSERT_EQ(log_SmlogStateOf(&LOG_SMLOG_PACKET_DATA)->active, 0u);
  const uint32_t offset = log_SmlogStateOf(&LOG_SMLOG_PACKET_DATA)->offset;
  RunOnTask(TASK_PERS, [] { pd_ServiceLogRecord(1, 12); });
  tk::RunUntilQuiescent();
  EXPECT_EQ(log_SmlogStateOf(&LOG_SMLOG_PACKET_DATA)->head, nullptr);
  EXPECT_EQ(log_SmlogStateOf(&LOG_SMLOG_PACKET_DATA)->offset, offset);
}

}  // namespace
