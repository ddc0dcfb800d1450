// Fuzz target of the I/O functions' messages: logical lines set from other
// nodes (0x1C9F), input line operations (0x2003), functions set by message
// (0x209C), the selector hold, the packet data steps and the messages of the
// event outputs, of any length and fields, to the PERS task of a running
// radio. Every stop is a finding: no peer may restart the radio.
#include <iterator>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/services/io_functions.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/pers/io_function_taps.h"

namespace {

constexpr size_t kBodyMax = 40;
constexpr uint16_t kIds[] = {PERS_MSG_IO_LINE_SET, PERS_MSG_IO_OPERATION, PERS_MSG_IO_FUNCTION_SET,
                             PERS_MSG_SELECTOR_HOLD, PERS_MSG_PACKET_SERVICE_B, PERS_MSG_PACKET_SERVICE_A,
                             0x1C0B, 0x1C0F, 0x1C5C, 0x1C72, 0x1C86, 0x2C36, 0x2C37, 0x2C3C, 0x2C3D, 0x2C52};

uint32_t g_operations;  // 0x2003 with an operation of the table that reached the dispatcher

// Records: u16 selector (the id: kIds[selector % 16]), u16 length, the body
// (bytes from 8 on), each posted to the PERS task.
void RunMessages(const uint8_t* data, size_t size) {
  g_operations = 0;
  const size_t lines = tk::LogCount(PERS_LOG_IO_LINE), functions = tk::LogCount(PERS_LOG_IO_FUNCTION),
               ops = tk::LogCount(PERS_LOG_IO_OPERATION);
  pers_IndexedOpDispatchTap([](const TaskMessage* m) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
    if (m->id == PERS_MSG_IO_OPERATION && m->size >= PERS_IO_OPERATION_BYTES && b[8] == 0 && b[9] == 0 &&
        b[10] == 0 && b[11] < 64)
      g_operations++;
  });
  try {
    fz::PostMessageRecords(data, size, kIds, std::size(kIds), kBodyMax, TASK_PERS);
    tk::RunFor(100);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("io_messages", "messages", stop);
  }
  pers_IndexedOpDispatchTap(nullptr);
  if (g_operations != 0) fz::Reach("io: operation dispatched");
  if (tk::LogCount(PERS_LOG_IO_LINE) > lines) fz::Reach("io: line out of range dropped");
  if (tk::LogCount(PERS_LOG_IO_FUNCTION) > functions) fz::Reach("io: function out of range dropped");
  if (tk::LogCount(PERS_LOG_IO_OPERATION) > ops) fz::Reach("io: operation out of range dropped");
}

}  // namespace

int kr_FuzzIoMessages(const uint8_t* data, size_t size) {
  fz::RunOnCopy("io_messages", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}
