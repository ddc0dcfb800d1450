#include "calls/channel_memories.h"

#include <array>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {

constexpr uint16_t kItemSize = 2 * CALL_CHANNEL_MEMORY_ROWS;
using Image = std::array<uint8_t, kItemSize>;

// Row -> slot of item 69: row 6 was added after rows 7-15 had their slots.
constexpr uint8_t kSlotOfRow[CALL_CHANNEL_MEMORY_ROWS] = {0, 1, 2, 3, 4, 5, 15, 6, 7, 8, 9, 10, 11, 12, 13, 14};

uint8_t g_loaded;  // item 69 was read once since the start

void WriteImage(const Image& image) {
  if (!nv_BeginUpdate()) return;
  nv_Write(CALL_NV_CHANNEL_MEMORIES, image.data(), kItemSize);
  nv_EndUpdate(nullptr);
}

Image EmptyImage() {
  Image image;
  image.fill(0xFF);
  return image;
}

// Makes sure item 69 holds memories (a never written item becomes sixteen
// empty slots), then reads it; a failed read is logged and the caller goes
// on with what was read.
Image Load(uint32_t line, uint32_t aux1, uint32_t aux2) {
  Image image{};
  if (g_loaded == 0) {
    if (nv_Read(CALL_NV_CHANNEL_MEMORIES, image.data(), kItemSize)) {
      g_loaded = 1;
    } else {
      call_ResetChannelMemories();
    }
  }
  if (!nv_Read(CALL_NV_CHANNEL_MEMORIES, image.data(), kItemSize)) log_Error(line, HAL_HERE(), aux1, aux2);
  return image;
}

}  // namespace

uint16_t call_GetChannelMemory(uint32_t row) {
  if (row >= CALL_CHANNEL_MEMORY_ROWS) return CALL_CHANNEL_MEMORY_EMPTY;
  const Image image = Load(CALL_LOG_MEMORY_READ_GET, row, 0);
  return sys_GetBe16(&image[2u * kSlotOfRow[row]]);
}

void call_SetChannelMemory(uint32_t row, uint16_t value) {
  if (row >= CALL_CHANNEL_MEMORY_ROWS) return;
  Image image = Load(CALL_LOG_MEMORY_READ_SET, row, value);
  sys_PutBe16(&image[2u * kSlotOfRow[row]], value);
  WriteImage(image);
}

void call_ResetChannelMemories() { WriteImage(EmptyImage()); }

uint16_t call_AddressSlotGet(uint32_t row) { return call_GetChannelMemory(row); }

uint32_t call_AddressSlotSet(uint32_t row, uint16_t value) {
  call_SetChannelMemory(row, value);
  return row;
}

void call_ChannelMemoriesTestReset() { g_loaded = 0; }
