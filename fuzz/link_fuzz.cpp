// Fuzz targets of the two serial links' receive parsers, on a booted radio:
// bytes an attached device sends to the framed serial link (port 1, owner
// 15), and bytes an accessory sends to the serial accessory link (port 1,
// owner 7). Every stop is a finding.
#include <cstring>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/acc_link.h"
#include "drivers/framed_link.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/serial_block.h"

namespace {

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // UART channel 1
constexpr size_t kChunk = 64;        // bytes per delivery, 5 ms apart

uint8_t g_options;

void Deliver(uint32_t, uint16_t, const uint8_t*) {}
void Status(const uint8_t*) {}
void Type(const uint8_t*, uint16_t) {}

void StartLink(void*) {
  if (g_options & 1) (void)io_LinkSetHandler(Status);
  if (g_options & 2) io_LinkTunnelOn();
  if ((g_options & 1) == 0) (void)io_LinkRegisterChannel(Deliver, 0, 2, 2);
  for (uint8_t t = 1; t <= IO_LINK_TYPES; t++) io_LinkSetTypeHandler(t, Type);
}

void Feed(const uint8_t* data, size_t size) {
  for (size_t at = 0; at < size; at += kChunk) {
    const size_t n = size - at < kChunk ? size - at : kChunk;
    board_SerialFeed(kController, data + at, n);
    tk::RunFor(5);
  }
}

// Input: an options byte (bit 0 message layer started, bit 1 DSP tunnel on,
// bit 2 link brought up by a poll answer first), then the bytes the device
// sends. The machine runs 3 s after the last byte (resends, liveness).
void RunFramed(const uint8_t* data, size_t size) {
  g_options = data[0];
  try {
    io_PortPostAssign(kPort, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
    tk::RunFor(20);
    sys_PostCallNoArgs(TASK_CP, StartLink);
    if (g_options & 4) {
      const uint8_t answer[5] = {0xDE, 0xED, 0x15, 0x00, 0x79};  // poll answer
      board_SerialFeed(kController, answer, sizeof answer);
      tk::RunFor(1'100);
    }
    Feed(data + 1, size - 1);
    tk::RunFor(3'000);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("framed_link", "bytes", stop);
  }
}

// Input: the bytes the accessory sends. Link events and key reports go to
// the PERS task (ids it ignores).
void RunAcc(const uint8_t* data, size_t size) {
  try {
    io_PortPostAssign(kPort, IO_PORT_OWNER_ACC_LINK, &g_io_AccLinkPortOps);
    tk::RunFor(20);
    auto* m = static_cast<TaskMessage*>(sys_Malloc(16));
    m->size = 16;
    m->id = IO_ACC_MSG_TARGET;
    m->kind = MSG_KIND_HEAP_BUILT;
    auto* p = reinterpret_cast<uint8_t*>(m + 1);
    sys_PutBe32(p, TASK_PERS);
    sys_PutBe16(p + 4, 0x2BF1);
    sys_PutBe16(p + 6, 0x2BF2);
    sys_SendMessage(TASK_PERS, IO_ACC_MSG_TARGET, m);
    tk::RunFor(5);
    Feed(data, size);
    tk::RunFor(1'000);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("acc_link", "bytes", stop);
  }
}

}  // namespace

int kr_FuzzFramedLink(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fz::RunOnCopy("framed_link", fz::kBootedBare, RunFramed, data, size);
  return 0;
}

int kr_FuzzAccLink(const uint8_t* data, size_t size) {
  fz::RunOnCopy("acc_link", fz::kBootedBare, RunAcc, data, size);
  return 0;
}
