// Fuzz target of the hex line channels' receive side: bytes a device sends
// to a serial port (logical port 1, UART channel 1) on which a channel is
// open, in chunks, to a running radio; the channel assembles and decodes
// the lines and hands them to its owner. No stop is allowed and nothing may
// be read or written past the line buffer.
#include <vector>

#include "core/heap.h"
#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/hexline/hex_lines.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // port 1 is UART channel 1 on controller 0
constexpr uint32_t kOwner = 23;

void Line(const PdLine* line) { sys_Free(line->block); }
uint32_t Open(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  const PdHexChannel c{device, Line, nullptr};
  pd_HexChannelOpen(&c);
  return 0;
}
constexpr PortOwnerOps kOwnerOps = {Open, nullptr};

void Prepare() {
  fz::kRadioRunning.prepare();
  board_SerialSetInstant(true);
  io_PortPostAssign(kPort, kOwner, &kOwnerOps);
  tk::RunFor(50);
  if (pd_HexChannelOf(io_PortGetDevice(kPort)) == nullptr) fz::Finding("hex_lines", "start", "no channel on port 1");
}
const fz::Start kChannelOnPort1{"hex line channel on port 1", Prepare};

// Records: a length byte n (times 16 when its top bit is set: bursts up to
// 2032 bytes), then n bytes fed into the port at once, 20 ms after each.
void RunInput(const uint8_t* data, size_t size) {
  const PdHexCounts before = pd_HexCounts();
  try {
    for (size_t at = 0; at < size;) {
      size_t n = data[at++];
      if ((n & 0x80) != 0) n = (n & 0x7F) * 16;
      if (n > size - at) n = size - at;
      board_SerialFeed(kController, data + at, n);
      at += n;
      tk::RunFor(20);
    }
    tk::RunFor(50);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("hex_lines", "input", stop);
  }
  const PdHexCounts after = pd_HexCounts();
  if (after.delivered != before.delivered) fz::Reach("hex: line delivered");
  if (after.dropped != before.dropped) fz::Reach("hex: odd line dropped");
  if (after.largest_read == PD_HEX_READ_CHUNK) fz::Reach("hex: read in chunks");
}

}  // namespace

int kr_FuzzHexLines(const uint8_t* data, size_t size) {
  fz::RunOnCopy("hex_lines", kChannelOnPort1, RunInput, data, size);
  return 0;
}
