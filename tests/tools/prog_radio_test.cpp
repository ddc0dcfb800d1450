// The programming client against a radio running in the test kit: the
// protocol on logical port 1 (UART channel 1, controller 0 of the serial
// block model), the factory codeplug, an access key in the key slots. The
// client reads the information items, exports instance 1, writes it back as
// a full image and commits, and every table then reads back with the same
// stream and the same "c" CRC; a changed image commits, an aborted write
// leaves the instance as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drivers/key_slot.h"
#include "drivers/serial_device.h"
#include "drivers/serial_port_manager.h"
#include "drivers/socket_device.h"
#include "platform/board/dsp_model.h"
#include "platform/board/serial_block.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "prog/prog_protocol.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/radio_hw/audio_start.h"
#include "tools/prog_client/prog_client.h"
#include "tests/core/boot_resets.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // UART channel 1
constexpr uint32_t kKeyId = 0x0000C0DE;
constexpr uint8_t kKey[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                              0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

// The host end of the port: bytes go into the controller's receive line and
// come out of its transmit side; waiting runs the virtual clock.
class KitPort : public kr_prog::Transport {
 public:
  bool Send(const uint8_t* data, size_t length) override {
    board_SerialFeed(kController, data, length);
    return true;
  }
  long Receive(uint8_t* out, size_t max, uint32_t timeout_ms) override {
    if (board_SerialSentPending(kController) == 0) {
      tk::RunUntil([] { return board_SerialSentPending(kController) != 0; }, timeout_ms);
    }
    return static_cast<long>(board_SerialTake(kController, out, max));
  }
};

struct Job {
  std::function<void()> fn;
  bool done;
};
KernThreadObj g_job_thread;
uint8_t g_job_stack[8192];

// Runs fn on a firmware thread (the codeplug builder's writer session blocks its caller).
void InThread(std::function<void()> fn) {
  Job j{std::move(fn), false};
  KernThread* t = kern_ThreadCreate(
      &g_job_thread, 20,
      [](uintptr_t arg) {
        auto* job = reinterpret_cast<Job*>(arg);
        job->fn();
        job->done = true;
      },
      reinterpret_cast<uintptr_t>(&j), "job", g_job_stack, sizeof g_job_stack);
  kern_ThreadResume(t);
  const KernRunResult r = tk::RunUntil([&j] { return j.done; }, 120'000);
  kern_ThreadDelete(t);
  ASSERT_EQ(r, KERN_RUN_CONDITION);
}

class ProgRadioTest : public DriverTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ResetProg();
    io_SocketDeviceTestReset();
    DriverTest::SetUp();
    StartAudioOnCp();
    uint32_t status = 1;
    InThread([&] { status = fc_BuildFactoryCodeplug(); });
    ASSERT_EQ(status, 0u);
    db_Start(0);
    ASSERT_TRUE(db_AreAllInstancesOpen());
    ASSERT_TRUE(io_KeySlotStore(IO_KEY_KIND_LOGIN, kKeyId, kKey, sizeof kKey));
    io_PortPostAssign(kPort, IO_PORT_OWNER_PROGRAMMING, &g_prog_PortOps);
    client_.SetBinary(GetParam());
    client_.SetKey(kKey);
    const kr_prog::Result r = client_.Connect();
    ASSERT_TRUE(r.ok()) << kr_prog::Describe(r);
  }

  KitPort port_;
  kr_prog::Client client_{port_};
};

#define ASSERT_OK(expr)                                         \
  do {                                                          \
    const kr_prog::Result r_ = (expr);                          \
    ASSERT_TRUE(r_.ok()) << #expr << ": " << kr_prog::Describe(r_); \
  } while (0)

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }


TEST_P(ProgRadioTest, InformationItemsOfInstanceOne) {
  // Without the key: the items are free to read, the directories are not.
  kr_prog::Client keyless(port_);
  keyless.SetBinary(GetParam());
  std::vector<Bytes> items;
  ASSERT_OK(keyless.ReadInfo(&items));
  Bytes stream;
  const kr_prog::Result refused = keyless.ReadStream(1, &stream);
  EXPECT_EQ(refused.status, kr_prog::Status::kAccess) << kr_prog::Describe(refused);

  ASSERT_OK(client_.ReadStream(1, &stream));
  ASSERT_OK(client_.ReadInfo(&items));
  ASSERT_EQ(items.size(), 13u);
  EXPECT_EQ(Text(items[7]), "KR5100 P25 phase 2 portable") << "the stored name";
  EXPECT_EQ(items[7], items[8]) << "the expected name";
  EXPECT_EQ(items[10], items[11]) << "stored and expected identifier";
  EXPECT_EQ(items[10].size(), 16u);
  EXPECT_EQ(items[3].size(), 4u) << "capacity";
  EXPECT_EQ(items[12].size(), 2u);
}

TEST_P(ProgRadioTest, ExportedInstanceWritesBackAsAFullImageWithTheSameStreamsAndCrcs) {
  kr_prog::Image before;
  ASSERT_OK(client_.ReadImage(1, &before));
  ASSERT_GE(before.sections.size(), 3u) << "directories and at least one table";
  std::vector<uint8_t> listed;
  ASSERT_OK(client_.ListTables(&listed));
  std::vector<uint8_t> tables;
  for (size_t i = 2; i < before.sections.size(); i++) tables.push_back(before.sections[i].table);
  EXPECT_EQ(listed, tables) << "\"l\" lists the tables of the directory";
  for (const kr_prog::ImageSection& s : before.sections) {
    uint32_t crc = 0;
    ASSERT_OK(client_.TableCrc(s.table, &crc));
    EXPECT_EQ(crc, kr_prog::Crc32(s.stream.data(), s.stream.size())) << "table " << int{s.table};
  }

  // Through the image file, as the command-line program does it.
  kr_prog::Image image;
  std::string error;
  ASSERT_TRUE(kr_prog::LoadImage(kr_prog::SaveImage(before), &image, &error)) << error;
  ASSERT_OK(client_.WriteImage(image, true));
  EXPECT_TRUE(db_IsInstanceOpen(1)) << "the committed instance validates";
  ASSERT_OK(client_.VerifyImage(image));
  kr_prog::Image after;
  ASSERT_OK(client_.ReadImage(1, &after));
  ASSERT_EQ(after.sections.size(), before.sections.size());
  for (size_t i = 0; i < before.sections.size(); i++) {
    EXPECT_EQ(after.sections[i].table, before.sections[i].table);
    EXPECT_EQ(after.sections[i].stream, before.sections[i].stream) << "table " << int{before.sections[i].table};
  }
}

TEST_P(ProgRadioTest, ChangedImageCommitsAndAnAbortedWriteLeavesTheInstance) {
  kr_prog::Image before;
  ASSERT_OK(client_.ReadImage(1, &before));
  // The same layout with every value of the first table inverted.
  kr_prog::Image changed = before;
  std::vector<uint8_t>& stream = changed.sections[2].stream;
  std::vector<kr_prog::TableDirEntry> dir;
  std::vector<kr_prog::FieldDirEntry> fields;
  std::vector<kr_prog::FieldFormat> formats;
  std::string error;
  ASSERT_TRUE(kr_prog::DecodeTableDirectory(changed.sections[0].stream, &dir, &error)) << error;
  ASSERT_TRUE(kr_prog::DecodeFieldDirectory(changed.sections[1].stream, &fields, &error)) << error;
  ASSERT_TRUE(kr_prog::TableFormats(fields, dir[0].table, dir[0].field_count, &formats, &error)) << error;
  kr_prog::TableValues values;
  ASSERT_TRUE(kr_prog::DecodeTable(stream, dir[0].record_count, formats, &values, &error)) << error;
  for (auto& record : values.values) {
    for (size_t f = 0; f < record.size(); f++) {
      for (uint32_t& v : record[f]) v = ~v & (formats[f].width == 32 ? 0xFFFFFFFFu : (1u << formats[f].width) - 1);
    }
  }
  ASSERT_TRUE(kr_prog::EncodeTable(values, formats, &stream, &error)) << error;
  ASSERT_NE(stream, before.sections[2].stream);

  auto expect_reads_as = [&](const kr_prog::Image& want, const char* when) {
    kr_prog::Image now;
    ASSERT_OK(client_.ReadImage(1, &now));
    ASSERT_EQ(now.sections.size(), want.sections.size()) << when;
    for (size_t i = 0; i < want.sections.size(); i++) {
      EXPECT_EQ(now.sections[i].stream, want.sections[i].stream) << when << ", table " << int{want.sections[i].table};
    }
  };
  ASSERT_OK(client_.WriteImage(changed, false));
  expect_reads_as(before, "after \"a\"");
  ASSERT_OK(client_.WriteImage(changed, true));
  EXPECT_TRUE(db_IsInstanceOpen(1));
  expect_reads_as(changed, "after \"e\"");
  ASSERT_OK(client_.VerifyImage(changed));
}

// A table added to the instance: 300 records of two 8-bit fields make a
// 600-byte stream, written as one "w" and two "ws" blocks and read back in
// three chunks; its values are the bytes that framing must escape.
TEST_P(ProgRadioTest, AddedTableTravelsInSeveralBlocksAndChunks) {
  kr_prog::Image image;
  ASSERT_OK(client_.ReadImage(1, &image));
  constexpr uint8_t kTable = 100;
  constexpr uint16_t kRecords = 300;
  std::vector<kr_prog::TableDirEntry> dir;
  std::vector<kr_prog::FieldDirEntry> fields;
  std::string error;
  ASSERT_TRUE(kr_prog::DecodeTableDirectory(image.sections[0].stream, &dir, &error)) << error;
  ASSERT_TRUE(kr_prog::DecodeFieldDirectory(image.sections[1].stream, &fields, &error)) << error;
  size_t at = 0;
  while (at < dir.size() && dir[at].table < kTable) at++;
  ASSERT_TRUE(at == dir.size() || dir[at].table != kTable);
  dir.insert(dir.begin() + static_cast<long>(at), kr_prog::TableDirEntry{kTable, 16, kRecords, 1, 2});
  size_t fat = 0;  // the field directory runs in table order too
  while (fat < fields.size() && fields[fat].table < kTable) fat++;
  fields.insert(fields.begin() + static_cast<long>(fat), kr_prog::FieldDirEntry{kTable, 0, 8, 0, 1, 2});
  const uint8_t special[] = {0x0D, 0x10, 0x3E, 0x5E};
  kr_prog::TableValues values;
  for (uint32_t r = 0; r < kRecords; r++) values.values.push_back({{special[r % 4]}, {r & 0xFF}});
  kr_prog::ImageSection added{kTable, {}};
  ASSERT_TRUE(kr_prog::EncodeTable(values, {{8, 0, 1}, {8, 0, 1}}, &added.stream, &error)) << error;
  ASSERT_EQ(added.stream.size(), 600u);
  image.sections[0].stream = kr_prog::EncodeTableDirectory(dir);
  image.sections[1].stream = kr_prog::EncodeFieldDirectory(fields);
  image.sections.insert(image.sections.begin() + static_cast<long>(2 + at), added);

  ASSERT_OK(client_.WriteImage(image, true));
  std::vector<uint8_t> stream;
  ASSERT_OK(client_.ReadStream(kTable, &stream));
  EXPECT_EQ(stream, added.stream);
  ASSERT_OK(client_.VerifyImage(image));
}

INSTANTIATE_TEST_SUITE_P(Forms, ProgRadioTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Binary" : "Text"; });

TEST_P(ProgRadioTest, AnnouncementSlotProgrammedAndReadBack) {
  uint16_t count = 0;
  ASSERT_OK(client_.VaSlotCount(&count));
  EXPECT_EQ(count, 16u);
  Bytes data(3000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 13 + 7);
  ASSERT_OK(client_.VaProgramSlot(6, data));
  Bytes back;
  ASSERT_OK(client_.VaReadSlot(6, &back));
  EXPECT_EQ(back, data);
  // "b" with slots ends once the store's global state is off.
  std::vector<kr_prog::Frame> frames;
  ASSERT_OK(client_.Run(kr_prog::kCmdBegin, nullptr, 0, &frames));
  ASSERT_OK(client_.Run(kr_prog::kCmdAbort, nullptr, 0, &frames));
  size_t state_off = 0;
  for (const auto& c : board_DspCommands())
    state_off += c.opcode == 159 && c.items[0].data == Bytes{0, 7} && c.items[1].data == Bytes{0, 0};
  EXPECT_EQ(state_off, 1u);
}

}  // namespace
