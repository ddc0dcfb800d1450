// Fuzz target: what outside devices send the Bluetooth manager on a started
// radio. Records: u8 kind, u8 length, then that many bytes (cut to what is
// left). Kind bits 1..0: 0 a 0x1D23 command as the user interface or the
// serial command protocol's device sends it (the message's bytes from
// offset 8 on: address, command, argument, PIN length, PIN); 1 a text from
// the connected accessory; 2 a board control line (`bt remote ...` and the
// other Bluetooth lines; the bytes are the line); 3 bytes a remote's serial
// TCP client sends (remote index 0, as the board line added it). The PERS
// task's records run there, the others in the machine's context; 50 ms of
// virtual time after each. No record may stop the radio.
#include <cstring>
#include <string>

#include "Bluetooth/accessory_commands.h"
#include "Bluetooth/bt_pers_services.h"
#include "Bluetooth/connection_manager.h"
#include "core/heap.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"
#include "sim/board_commands.h"
#include "sim/bt_remotes.h"

namespace {

constexpr uint64_t kAccessory = 0x001BDC0F6001;
constexpr size_t kRecordsMax = 64;

struct Record {
  uint8_t kind;
  uint8_t bytes[255];
  uint8_t length;
};
Record g_record;

void Deliver(void*) {
  if ((g_record.kind & 3) == 0) {
    alignas(8) uint8_t m[BT_MSG_COMMAND_SIZE] = {};
    auto* head = reinterpret_cast<TaskMessage*>(m);
    const size_t n = g_record.length < BT_MSG_COMMAND_SIZE - 8 ? g_record.length : BT_MSG_COMMAND_SIZE - 8;
    memcpy(m + 8, g_record.bytes, n);
    head->size = static_cast<uint16_t>(8 + n);
    head->id = BT_MSG_COMMAND;
    head->kind = MSG_KIND_PLAIN;
    bt_Message1D23(head);
    return;
  }
  auto* text = static_cast<uint8_t*>(sys_Malloc(g_record.length == 0 ? 1 : g_record.length));
  memcpy(text, g_record.bytes, g_record.length);
  bt_AccessoryData(kAccessory, text, g_record.length);
}

void LoadTable(void*) {
  bt_AccessoryStart();
  bt_AccessoryTableLoad(kAccessory);
}

void RunRecords(const uint8_t* data, size_t size) {
  try {
    sim_BtRemotesReset();
    sys_PostCallNoArgs(TASK_PERS, LoadTable);
    tk::RunFor(20);
    size_t at = 0;
    for (size_t records = 0; at + 2 <= size && records < kRecordsMax; records++) {
      g_record.kind = data[at];
      const size_t n = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
      g_record.length = static_cast<uint8_t>(n);
      memcpy(g_record.bytes, data + at + 2, n);
      at += 2 + n;
      tk::ClearLogs();
      if ((g_record.kind & 3) == 2) {
        const std::string line(reinterpret_cast<const char*>(g_record.bytes), g_record.length);
        // A PNG of the glass goes to a file the line names: never from fuzz data.
        const bool png = line.find("png") != std::string::npos;
        const bool taken = !png && sim_BoardCommand(line.data(), line.size()) == "ok";
        fz::Reach(taken ? "bt: board line taken" : "bt: board line refused");
        tk::RunFor(50);
        continue;
      }
      if ((g_record.kind & 3) == 3) {
        sim_BtRemoteSerialFromPeer(0, g_record.bytes, g_record.length);
        fz::Reach("bt: remote serial bytes");
        tk::RunFor(50);
        continue;
      }
      sys_PostCallNoArgs(TASK_PERS, Deliver);
      tk::RunFor(50);
      if ((g_record.kind & 1) != 0) {
        fz::Reach(bt_AccessoryIsRecognised() ? "bt: accessory text matched" : "bt: accessory text");
      } else if (tk::Logged(BT_MGR_LOG_COMMAND)) {
        fz::Reach("bt: command refused");
      } else if (bt_ManagerView().started != 0) {
        fz::Reach("bt: command taken");
      }
    }
    tk::RunFor(1'000);  // what the commands started
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("bt_manager", "records", stop);
  }
}

}  // namespace

int kr_FuzzBtManager(const uint8_t* data, size_t size) {
  fz::RunOnCopy("bt_manager", fz::kBootedWithCodeplug, RunRecords, data, size);
  return 0;
}
