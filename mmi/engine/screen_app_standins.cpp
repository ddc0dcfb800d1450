#include "mmi/engine/screen_app_standins.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/standin_calls.h"
#include "mmi/engine/engine_standins.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

namespace {

void Note(const std::string& call) { sys_StandinRecord(*mmi_EngineFake(), call); }

}  // namespace

uint32_t mmi_OutputCurrentIndex() {
  PLACEHOLDER("mmi_OutputCurrentIndex");
  return mmi_EngineFakeAnswer("mmi_OutputCurrentIndex", 0);
}

bool mmi_NoticeHeadCondition() {
  PLACEHOLDER("mmi_NoticeHeadCondition");
  return mmi_EngineFakeAnswer("mmi_NoticeHeadCondition", 0) != 0;
}

bool mmi_CallRecordValid() {
  PLACEHOLDER("mmi_CallRecordValid");
  return mmi_EngineFakeAnswer("mmi_CallRecordValid", 1) != 0;
}

MmiIdCallRecord mmi_CallRecord() {
  PLACEHOLDER("mmi_CallRecord");
  MmiIdCallRecord r{};
  auto& names = mmi_EngineFake()->head_names;
  std::snprintf(r.tmpl, sizeof r.tmpl, "%s", names["call_template"].c_str());
  r.templateFlag = r.tmpl[0] != '\0' ? 1 : 0;
  const std::string& markers = names["call_markers"];
  r.markerG = markers.size() > 0 ? markers[0] : '\0';
  r.markerR = markers.size() > 1 ? markers[1] : '\0';
  r.wildcard = static_cast<uint8_t>(mmi_EngineFakeAnswer("mmi_CallRecordWildcard", 0));
  r.limit = static_cast<uint8_t>(mmi_EngineFakeAnswer("mmi_CallRecordLimit", 8));
  r.type = mmi_EngineFakeAnswer("mmi_CallRecordType", 0);
  return r;
}

void mmi_StatusScreenOpen() {
  PLACEHOLDER("mmi_StatusScreenOpen");
  Note("mmi_StatusScreenOpen");
}
