// Fuzz target of the data port's attach handshakes: bytes of any value in
// chunks of any length, fed side by side to a modem emulator and a cable
// word detector as a negotiating slot feeds them, writing to a device that
// accepts a varying number of bytes. No stop is allowed and the objects are
// freed at the end.
#include <vector>

#include "core/task.h"
#include "drivers/dev_object.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/data_port/attach_handshakes.h"
#include "platform/testkit/machine.h"

namespace {

IoDevice g_device;
IoDeviceOps g_ops;
uint16_t g_space;
std::vector<uint8_t> g_chunk;
PdModemEmu* g_emu;
PdClientDetect* g_detect;

uint16_t Write(IoDevice*, const void* src, uint16_t length) {
  const auto* b = static_cast<const uint8_t*>(src);
  if (length > 0 && b[0] == 'O') fz::Reach("data port: OK reply");
  if (length > 0 && b[0] == 'C' && length > 7 && b[6] == 'S') fz::Reach("data port: cable reply");
  if (length > 0 && b[0] == 'C' && length > 6 && b[6] == 'T') fz::Reach("data port: connect reply");
  return length < g_space ? length : g_space;
}

void OnCp(void (*fn)(void*)) {
  sys_PostCallNoArgs(TASK_CP, fn);
  tk::RunFor(5);
}

// Records: u8 device space (0xFF: all), u8 length, that many bytes (cut to
// what is left).
void RunBytes(const uint8_t* data, size_t size) {
  try {
    OnCp([](void*) {
      g_ops.write = Write;
      io_DevInit(&g_device, 1, &g_ops);
      g_emu = pd_ModemEmuCreate(&g_device, PD_MODEM_RATE);
      g_detect = pd_ClientDetectCreate(&g_device);
    });
    size_t at = 0;
    while (at < size) {
      const uint8_t space = data[at++];
      size_t length = at < size ? data[at++] : 0;
      if (length > size - at) length = size - at;
      g_space = space == 0xFF ? 0xFFFF : space;
      g_chunk.assign(data + at, data + at + length);
      at += length;
      OnCp([](void*) {
        pd_ModemEmuInput(g_emu, g_chunk.data(), static_cast<uint32_t>(g_chunk.size()));
        pd_ClientDetectInput(g_detect, g_chunk.data(), static_cast<uint32_t>(g_chunk.size()));
      });
    }
    OnCp([](void*) {
      pd_ModemEmuFree(&g_emu);
      pd_ClientDetectFree(&g_detect);
    });
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("data_port", "bytes", stop);
  }
}

}  // namespace

int kr_FuzzDataPort(const uint8_t* data, size_t size) {
  fz::RunOnCopy("data_port", fz::kRadioRunning, RunBytes, data, size);
  return 0;
}
