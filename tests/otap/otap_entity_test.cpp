// The OTAP entity on a booted radio: receive dispatch and manifest
// acceptance with a registered entity, the entity across restarts, the
// user's operation requests and the DSP start-up flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "core/task.h"
#include "cp/core/boot_identity.h"
#include "drivers/battery_gauge.h"
#include "otap/db_update.h"
#include "otap/dsp_startup_flag.h"
#include "otap/incoming_transfers.h"
#include "otap/otap_files.h"
#include "otap/otap_entity.h"
#include "otap/otap_log.h"
#include "otap/receive_dispatch_test_hooks.h"
#include "otap/operation_requests.h"
#include "otap/receive_dispatch.h"
#include "otap/transfer_map.h"
#include "otap/registration.h"
#include "otap/udp_bearer.h"
#include "platform/board/adc_model.h"
#include "platform/board/dsp_model.h"
#include "pers/core/pers_routing.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/otap_radio_kit.h"
#include "tests/otap/otap_server_kit.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> LinesSince(size_t from) {
  const std::vector<std::string> all = otap_test::LogTexts();
  return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
}

class OtapEntityTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    otap_test::BootOtapRadio();
    server_.Install();
    server_.answer_register = true;
    otap_test::StartLog(0);
    otap_EntityStartPost();
    const OtapBearerRecord b = otap_test::Bearer(otap_test::kBearer, 1, 115200);
    otap_BearerUpPost(b.id, &b.info);
    ASSERT_EQ(tk::RunUntil([] { return otap_IsRegistered() != 0; }, 11'000), KERN_RUN_CONDITION);
    tk::RunFor(100);
    server_.heard.clear();
  }
  // Delivers bytes from (address, port) and returns the event log lines and
  // what the radio sent meanwhile.
  std::vector<std::string> Deliver(const Bytes& bytes, uint32_t address = otap_test::kServer,
                                   uint16_t port = otap_test::kPortA) {
    const size_t from = otap_test::LogTexts().size();
    server_.Deliver(bytes, address, port);
    tk::RunFor(100);
    std::vector<std::string> lines;
    for (const std::string& l : LinesSince(from))
      if (l.rfind("Rx: ", 0) != 0 && l.rfind("Tx: ", 0) != 0) lines.push_back(l);
    return lines;
  }
  tk::OtapServer server_;
};

using Lines = std::vector<std::string>;

TEST_F(OtapEntityTest, DatagramsAreDispatchedByTypeChecksumAndAddress) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t address;
    Lines lines;
    uint8_t answer_type;  // what the radio sends back (0 nothing)
  };
  const uint32_t e = otap_test::kEntity;
  const Case cases[] = {
      // No manifest received: refused with result 5 in an ACTIVATE_RESPONSE.
      {"activate with CRC", tk::OtapSufiCommand(3, e, 1, 1, 2, 3), otap_test::kServer,
       {"Activation type 2 for 00000001", "Cannot activate 00000001 (manifest is FFFFFFFF)"}, 13},
      {"activate without CRC", tk::OtapSufiCommand(3, e, 0, 1, 2), otap_test::kServer, {}, 0},
      {"activate for another entity", tk::OtapSufiCommand(3, 0x654321, 1, 1, 2), otap_test::kServer, {}, 0},
      // Not the update in force: refused with result 5 in a ROLLBACK_RESPONSE.
      {"rollback with CRC", tk::OtapSufiCommand(10, e, 1, 9, 1, 3), otap_test::kServer,
       {"Rollback type 1 for 00000009", "Cannot rollback 00000009 (not active)"}, 14},
      {"rollback without CRC", tk::OtapSufiCommand(10, e, 0, 9, 1), otap_test::kServer, {}, 0},
      {"query status", tk::OtapDatagram(11, e, 0, {}), otap_test::kServer, {}, 12},
      {"query status for another entity", tk::OtapDatagram(11, 0x654321, 0, {}), otap_test::kServer, {}, 0},
      {"register command", tk::OtapDatagram(1, e, 0, {0x12, 0x34, 0x56, 0}), otap_test::kServer, {}, 0},
      {"a response type", tk::OtapDatagram(13, e, 0, {0, 0, 0, 1, 0}), otap_test::kServer, {}, 0},
      {"invalid bits", Bytes{0xE1, 0x00, 0x01, 0x12, 0x34, 0x56}, otap_test::kServer, {}, 0},
      {"another host", tk::OtapSufiCommand(3, e, 1, 1, 2), 0x0A000009, {"Dropped PDU from 10.0.0.9:49200"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.heard.clear();
    EXPECT_EQ(Deliver(c.bytes, c.address), c.lines);
    if (c.answer_type == 0) {
      EXPECT_TRUE(server_.heard.empty());
    } else {
      ASSERT_EQ(server_.heard.size(), 1u);
      EXPECT_EQ(server_.heard[0].bytes[0], 0x80 | c.answer_type);
    }
  }
  // The commands' time exponent 3 became the entity's window (2^3 - 1 s).
  EXPECT_EQ(otap_CurrentEntity()->windowSeconds, 7u);
}

TEST_F(OtapEntityTest, QueryStatusIsAnsweredWithTheUpdateInForce) {
  Deliver(tk::OtapDatagram(11, otap_test::kEntity, 0, {}));
  ASSERT_EQ(server_.heard.size(), 1u);
  const Bytes& b = server_.heard[0].bytes;
  EXPECT_EQ(b, (Bytes{0x8C, 0x00, b[2], 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  EXPECT_EQ(server_.heard[0].port, otap_test::kPortA);
}

TEST_F(OtapEntityTest, UnregisteredRadioRegistersInsteadOfObeying) {
  server_.answer_register = false;
  Deliver(tk::OtapRegisterResponse(otap_test::kEntity, false));
  ASSERT_EQ(otap_IsRegistered(), 0u);
  server_.heard.clear();
  // A command: an immediate registration send, the command not obeyed.
  EXPECT_EQ(Deliver(tk::OtapSufiCommand(3, otap_test::kEntity, 1, 1, 2)), Lines{"Re-attempting registration"});
  ASSERT_EQ(server_.heard.size(), 1u);
  EXPECT_EQ(server_.heard[0].bytes[0], 0x81);
  // A broadcast PDU is ignored.
  server_.heard.clear();
  EXPECT_EQ(Deliver(Bytes{0x00, 0x00, 0x01, 0, 0, 0, 1, 0xAA}), Lines{});
  EXPECT_TRUE(server_.heard.empty());
  const uint32_t to_engines = otap_DispatchCounts().broadcast;
  // Registered again, a broadcast PDU goes to both transfer engines.
  Deliver(tk::OtapRegisterResponse(otap_test::kEntity, true));
  Deliver(Bytes{0x00, 0x00, 0x01, 0, 0, 0, 1, 0xAA});
  EXPECT_EQ(otap_DispatchCounts().broadcast, to_engines + 1);
}

TEST_F(OtapEntityTest, ManifestAcceptance) {
  struct Case {
    const char* name;
    uint32_t sufi;
    bool manifest;
    bool goes_on;
    Lines lines;
    uint32_t manifest_after;
  };
  const Case cases[] = {
      {"a file without a manifest", 5, false, false, {"Ignoring 00000005 (no valid manifest)"}, OTAP_NO_SUFI},
      {"a new manifest", 0x100, true, true, {"New manifest 00000100"}, 0x100},
      {"the current manifest again", 0x100, true, true, {}, 0x100},
      {"a file the manifest does not list", 5, false, false, {"Ignoring 00000005 (not in manifest 00000100)"}, 0x100},
      {"the manifest of the update in force", 0x200, true, false, {}, 0x100},
  };
  RunOnTask(TASK_FS_CLIENT, [] {
    DbUpdateRecord r = otap_DbRecordDefaults();
    r.currentSufi = 0x200;
    ASSERT_EQ(otap_DbRecordWrite(&r), 1u);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t from = otap_test::LogTexts().size();
    bool goes_on = false;
    uint8_t accept = 0;
    RunOnTask(TASK_FS_CLIENT, [&] { goes_on = otap_AcceptOffer(c.sufi, c.manifest, &accept); });
    EXPECT_EQ(goes_on, c.goes_on);
    if (goes_on) {
      EXPECT_EQ(accept, 1u) << "a manifest offer is accepted";
    }
    EXPECT_EQ(LinesSince(from), c.lines);
    EXPECT_EQ(otap_CurrentEntity()->manifestSufi, c.manifest_after);
  }
  // The offer over the air reaches the incoming engine only with its CRC.
  Deliver(tk::OtapPutFile(otap_test::kEntity, 0x100, true, 0));
  EXPECT_FALSE(otap_IncomingExists(0x100));
  Deliver(tk::OtapPutFile(otap_test::kEntity, 0x100, true, 1));
  EXPECT_TRUE(otap_IncomingExists(0x100));
}

TEST_F(OtapEntityTest, TransferEventsReportAndLog) {
  const size_t from = otap_test::LogTexts().size();
  RunOnTask(TASK_FS_CLIENT, [] {
    TransferDescriptor* d = otap_DescriptorCreate(0x42, 0, 0, 256, 16);
    otap_RaiseTransferEvent(d, OTAP_EVENT_RECEIVE_START);
    otap_RaiseTransferEvent(d, 11);
    otap_RaiseTransferEvent(d, OTAP_EVENT_RECEIVED);
    otap_DescriptorFree(d);
  });
  EXPECT_EQ(LinesSince(from), (Lines{"Receiving 00000042", "Transfer 00000042 event=11 holes=16/16",
                                     "Discarding 00000042 (not in manifest)", "Received 00000042"}));
}

TEST_F(OtapEntityTest, BearersComeAndGo) {
  const size_t from = otap_test::LogTexts().size();
  const OtapBearerRecord same = otap_test::Bearer(otap_test::kBearer, 1, 115200);
  otap_BearerUpPost(same.id, &same.info);
  tk::RunFor(50);
  EXPECT_EQ(server_.creates.size(), 1u) << "the bearer in use up again changes nothing";
  otap_BearerDownPost(otap_test::kBearer);
  tk::RunFor(50);
  EXPECT_EQ(otap_UdpBearerState(), OTAP_UDP_CLOSED);
  EXPECT_EQ(otap_BearerInUse(), 0u);
  const Lines lines = LinesSince(from);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Bearer afe0001 is up using profile 0 metric 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Bearer afe0001 is down"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "UDP bearer closed"), lines.end());
}

TEST_F(OtapEntityTest, StoppedEntityNeverRestarts) {
  otap_EntityStopPost();
  tk::RunFor(50);
  EXPECT_EQ(otap_CurrentEntity(), nullptr);
  EXPECT_EQ(otap_UdpBearerState(), OTAP_UDP_CLOSED);
  otap_EntityStartPost();
  tk::RunFor(2000);
  EXPECT_EQ(otap_CurrentEntity(), nullptr);
  const Lines lines = otap_test::LogTexts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Shutting down OTAP Entity"), lines.end());
  EXPECT_EQ(lines.back(), "Stop logging");
}

// ---- Across restarts ---------------------------------------------------------------------

class OtapRestartTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    otap_test::BootOtapRadio();
  }
  // A board reset and a boot that keeps the flash; the PERS steps as in the kit.
  static void Restart() {
    tk::MachineReset();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
    otap_SetOperationPermission(1);
  }
};

TEST_F(OtapRestartTest, NeverInitialisedStorageIsResetBeforeTheEntityStarts) {
  otap_test::WriteFile("ru/t/00000001.dat", Bytes(40, 1));
  otap_test::WriteFile("ru/u/entity", Bytes(12, 0));
  RunOnTask(TASK_FS_CLIENT, [] {
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Invalidate(OTAP_NV_STORAGE_READY);
    nv_EndUpdate(nullptr);
  });
  tk::RunFor(500);
  static std::vector<Bytes> status;
  status.clear();
  Restart();
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
    if (id == 0x1D13) status.emplace_back(body, body + size);
  });
  otap_EntityStartPost();  // asked for before the reset is done: retried every second
  ASSERT_EQ(tk::RunUntil([] { return otap_CurrentEntity() != nullptr; }, 10'000), KERN_RUN_CONDITION);
  pers_MessageTap(nullptr);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0], (Bytes{sys_LocalNodeId(), 2, sys_LocalNodeId(), 2, 0, 0, 0, 0}));
  EXPECT_FALSE(fs_Exists("ru/t/00000001.dat"));
  uint8_t ready = 0;
  EXPECT_TRUE(nv_Read(OTAP_NV_STORAGE_READY, &ready, 1));
  EXPECT_EQ(ready, 1u);
}

TEST_F(OtapRestartTest, EntityFileOfTwelveBytesOnlyIsTaken) {
  const struct {
    size_t size;
    uint32_t manifest;
    uint32_t window;
  } cases[] = {{11, OTAP_NO_SUFI, 0}, {13, OTAP_NO_SUFI, 0}, {12, 0x12345678, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes b = {0x05, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0x1E, 0x77};
    b.resize(c.size);
    otap_test::WriteFile("ru/u/entity", b);
    otap_EntityStartPost();
    ASSERT_EQ(tk::RunUntil([] { return otap_CurrentEntity() != nullptr; }, 3'000), KERN_RUN_CONDITION);
    EXPECT_EQ(otap_CurrentEntity()->manifestSufi, c.manifest);
    EXPECT_EQ(otap_CurrentEntity()->windowSeconds, c.window);
    Restart();
  }
}

// ---- The user's operation request --------------------------------------------------------

// The battery at the lowest voltage whose charge byte is `percent`.
void SetBattery(uint8_t percent) {
  for (uint32_t mv = 6000; mv <= 8400; mv += 2) {
    if (io_BatteryCapped(io_BatteryPercentOf(static_cast<uint16_t>(mv), false), static_cast<uint16_t>(mv)) ==
        percent) {
      board_AdcSetInputMv(IO_BATTERY_CHANNEL, mv);
      tk::RunFor(12'000);  // the next measurement
      return;
    }
  }
  FAIL() << "no voltage for " << int(percent);
}

TEST_F(OtapRestartTest, UserRequestIsAnsweredWithTheUpdateNotice) {
  static std::vector<Bytes> notices;
  const uint8_t node = sys_LocalNodeId();
  for (const uint8_t percent : {uint8_t{9}, uint8_t{50}}) {
    SetBattery(percent);
    BatteryRecord r{};
    ASSERT_NE(io_BatteryRead(&r), 0u);
    ASSERT_EQ(r.percent < 10, percent < 10) << int(r.percent);
    for (const uint32_t kind : {0u, 1u}) {
      SCOPED_TRACE(kind);
      notices.clear();
      pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
        if (id == 0x1D15) notices.emplace_back(body, body + size);
      });
      RunOnTask(TASK_PERS, [kind] { otap_UserOperationRequest(kind); });
      tk::RunFor(20);
      pers_MessageTap(nullptr);
      ASSERT_EQ(notices.size(), 1u);
      // Nothing to activate and no backups: not started (2, 2); refused (3)
      // on a battery below 10.
      const uint8_t status = percent < 10 ? 3 : 2;
      Bytes want(36, 0);
      want[0] = node;
      want[1] = 2;
      want[2] = node;
      want[3] = 2;
      want[7] = static_cast<uint8_t>(kind);  // words big-endian
      want[15] = 2;
      want[19] = status;
      EXPECT_EQ(notices[0], want);
    }
  }
}

// ---- DSP start-up flag ---------------------------------------------------------------------

std::vector<Bytes> Flags() {
  std::vector<Bytes> out;
  for (const auto& d : board_DspCommands())
    if (d.opcode == 142 && !d.items.empty()) out.push_back(d.items[0].data);
  return out;
}

TEST(OtapDspFlagTest, FieldValueGoesToTheDspOnlyWithEveryInstanceOpen) {
  const struct {
    uint32_t value;
    Bytes item;
  } cases[] = {{0, {0x00, 0x00}}, {1, {0x00, 0x01}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    tk::MachinePowerUp();
    otap_test::BootOtapRadio({{{CP_DSP_STARTUP_FLAG_FIELD, 0}, c.value}});
    board_DspClearLogs();
    RunOnTask(TASK_CP, [] { cp_SetDspStartupFlag(); });
    EXPECT_EQ(Flags(), std::vector<Bytes>{c.item});
    EXPECT_TRUE(tk::MachinePowerDown());
  }
  // A radio without its codeplug: no command.
  tk::MachinePowerUp();
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  board_DspClearLogs();
  RunOnTask(TASK_CP, [] { cp_SetDspStartupFlag(); });
  EXPECT_TRUE(Flags().empty());
  EXPECT_TRUE(tk::MachinePowerDown());
}

}  // namespace
