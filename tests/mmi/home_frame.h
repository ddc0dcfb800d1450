// A call/message frame 0x1C13 as the home screen reads it (the fields of
// home_content.h), built in a buffer of the frame's size.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "ui/home/home_content.h"

struct HomeFrameFields {
  uint32_t kind = 1;
  uint32_t cls = 1;
  uint32_t state = 0;
  uint32_t link = 0;
  uint32_t options = 0;
  uint16_t display = 0;
  const char* group = "";
  uint32_t groupId = 0;
  const char* unit = "";
  uint32_t unitId = 0;
};

inline std::vector<uint8_t> HomeFrameMessage(const HomeFrameFields& f) {
  std::vector<uint8_t> b(HOME_FRAME_MIN + 4, 0);
  auto* head = reinterpret_cast<TaskMessage*>(b.data());
  head->size = static_cast<uint16_t>(b.size());
  head->id = 0x1C13;
  sys_PutBe32(&b[HOME_FRAME_STATE], f.state);
  sys_PutBe32(&b[HOME_FRAME_LINK], f.link);
  sys_PutBe32(&b[HOME_FRAME_OPTIONS], f.options);
  sys_PutBe32(&b[HOME_FRAME_KIND], f.kind);
  sys_PutBe16(&b[HOME_FRAME_DISPLAY], f.display);
  sys_PutBe32(&b[HOME_FRAME_CLASS], f.cls);
  b[HOME_FRAME_GROUP_NAME - 1] = static_cast<uint8_t>(std::strlen(f.group));
  std::memcpy(&b[HOME_FRAME_GROUP_NAME], f.group, std::strlen(f.group));
  sys_PutBe32(&b[HOME_FRAME_GROUP_ID], f.groupId);
  b[HOME_FRAME_UNIT_NAME - 1] = static_cast<uint8_t>(std::strlen(f.unit));
  std::memcpy(&b[HOME_FRAME_UNIT_NAME], f.unit, std::strlen(f.unit));
  sys_PutBe32(&b[HOME_FRAME_UNIT_ID], f.unitId);
  return b;
}

inline const TaskMessage* HomeFrameOf(const std::vector<uint8_t>& b) {
  return reinterpret_cast<const TaskMessage*>(b.data());
}
