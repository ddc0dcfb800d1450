// Fuzz target of the serial data port's receive path: bytes of any value in
// chunks of any length handed to pd_SlotReceive for a negotiating slot of a
// running radio, as the transport hands what the line brought. The slot is
// the data port's own on logical port 1 (started in quiet mode, as key
// management starts it, so no codeplug change is needed), over lwIP's PPP:
// every chunk goes to the PPP input and then to the cable word detector and
// the modem emulator, whose replies and PPP's own frames go out on the line.
// No stop is allowed.
#include <string>
#include <vector>

#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/serial_transport.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // UART channel 1

std::vector<uint8_t> g_chunk;

void OnTask(uint32_t task, void (*fn)(void*)) {
  sys_PostCallNoArgs(task, fn);
  tk::RunFor(5);
}

// The running radio with the data port negotiating on port 1.
void Prepare() {
  fz::kRadioRunning.prepare();
  OnTask(TASK_PERS, [](void*) { pd_PortInit(nullptr, 1); });
  io_PortPostAssign(kPort, PD_PORT_OWNER, &pd_PortOwnerOps);
  tk::RunFor(50);
  board_SerialSetInstant(true);
  const DataPortSlot* s = pd_DataPortSlot(kPort);
  if (s == nullptr || s->state != PD_SLOT_NEGOTIATING) {
    fz::Finding("data_port", "start", "the slot of port 1 is not negotiating");
  }
}
const fz::Start kNegotiating{"data port negotiating", Prepare};

// What the radio sent on the line, for the places it shows.
void NoteReplies() {
  std::string sent(board_SerialSentPending(kController), '\0');
  sent.resize(board_SerialTake(kController, reinterpret_cast<uint8_t*>(sent.data()), sent.size()));
  if (sent.find("OK\r") != std::string::npos) fz::Reach("data port: OK reply");
  if (sent.find("CONNECT") != std::string::npos) fz::Reach("data port: connect reply");
  if (sent.find("CLIENTSERVER") != std::string::npos) fz::Reach("data port: cable reply");
  if (sent.find("\x7E\xFF\x7D\x23\xC0\x21") != std::string::npos) fz::Reach("data port: PPP reply");
}

// Records: u8 run (bit 0: let 200 ms of radio time pass after the chunk, so
// PPP's timers run), u8 length, that many bytes (cut to what is left).
void RunBytes(const uint8_t* data, size_t size) {
  try {
    size_t at = 0;
    while (at < size) {
      const uint8_t run = data[at++];
      size_t length = at < size ? data[at++] : 0;
      if (length > size - at) length = size - at;
      g_chunk.assign(data + at, data + at + length);
      at += length;
      OnTask(TASK_CP, [](void*) {
        pd_SlotReceive(io_PortGetDevice(kPort), g_chunk.data(), static_cast<uint32_t>(g_chunk.size()));
      });
      if ((run & 1) != 0) tk::RunFor(200);
      NoteReplies();
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("data_port", "bytes", stop);
  }
}

}  // namespace

int kr_FuzzDataPort(const uint8_t* data, size_t size) {
  fz::RunOnCopy("data_port", kNegotiating, RunBytes, data, size);
  return 0;
}
