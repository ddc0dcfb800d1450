#include "cp/scan/scan_reports.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/task.h"

void cp_ScanReportPut(uint8_t* m, uint16_t id, const ScanReport& r) {
  const uint16_t size = cp_ScanReportBytes(id);
  std::memset(m, 0, size);
  *reinterpret_cast<TaskMessage*>(m) = {size, id, MSG_KIND_PLAIN};
  switch (id) {
    case CP_SCAN_REP_STARTED:
      sys_PutBe16(m + CP_SCAN_REP_AT_LIST, static_cast<uint16_t>(r.list));
      sys_PutBe16(m + CP_SCAN_REP_AT_STARTED_ENTRY, r.entry);
      sys_PutBe16(m + CP_SCAN_REP_AT_SELECTED, r.selected);
      break;
    case CP_SCAN_REP_REFUSED:
      sys_PutBe32(m + CP_SCAN_REP_AT_LIST, r.list);
      sys_PutBe32(m + CP_SCAN_REP_AT_REASON, r.word);
      break;
    case CP_SCAN_REP_IDLE:
    case CP_SCAN_REP_SUSPENDED:
    case CP_SCAN_REP_RESUMED:
      sys_PutBe32(m + CP_SCAN_REP_AT_LIST, r.list);
      break;
    case CP_SCAN_REP_HOME:
    case CP_SCAN_REP_MEMBER:
      sys_PutBe16(m + CP_SCAN_REP_AT_ENTRY, r.entry);
      break;
    case CP_SCAN_REP_DELETE_REFUSED:
      sys_PutBe32(m + CP_SCAN_REP_AT_REFUSED_WHY, r.word);
      break;
    case CP_SCAN_REP_ACTIVITY:
      sys_PutBe16(m + CP_SCAN_REP_AT_ENTRY, r.entry);
      sys_PutBe32(m + CP_SCAN_REP_AT_LEVEL, r.word);
      sys_PutBe32(m + CP_SCAN_REP_AT_SIDE, r.side);
      m[CP_SCAN_REP_AT_FLAG] = r.flag;
      break;
    default:
      break;
  }
}

ScanReport cp_ScanReportGet(const TaskMessage* msg) {
  const auto* m = reinterpret_cast<const uint8_t*>(msg);
  ScanReport r{};
  switch (msg->id) {
    case CP_SCAN_REP_STARTED:
      r.list = sys_GetBe16(m + CP_SCAN_REP_AT_LIST);
      r.entry = sys_GetBe16(m + CP_SCAN_REP_AT_STARTED_ENTRY);
      r.selected = sys_GetBe16(m + CP_SCAN_REP_AT_SELECTED);
      break;
    case CP_SCAN_REP_REFUSED:
      r.list = sys_GetBe32(m + CP_SCAN_REP_AT_LIST);
      r.word = sys_GetBe32(m + CP_SCAN_REP_AT_REASON);
      break;
    case CP_SCAN_REP_IDLE:
    case CP_SCAN_REP_SUSPENDED:
    case CP_SCAN_REP_RESUMED:
      r.list = sys_GetBe32(m + CP_SCAN_REP_AT_LIST);
      break;
    case CP_SCAN_REP_HOME:
    case CP_SCAN_REP_MEMBER:
      r.entry = sys_GetBe16(m + CP_SCAN_REP_AT_ENTRY);
      break;
    case CP_SCAN_REP_DELETE_REFUSED:
      r.word = sys_GetBe32(m + CP_SCAN_REP_AT_REFUSED_WHY);
      break;
    case CP_SCAN_REP_ACTIVITY:
      r.entry = sys_GetBe16(m + CP_SCAN_REP_AT_ENTRY);
      r.word = sys_GetBe32(m + CP_SCAN_REP_AT_LEVEL);
      r.side = sys_GetBe32(m + CP_SCAN_REP_AT_SIDE);
      r.flag = m[CP_SCAN_REP_AT_FLAG];
      break;
    default:
      break;
  }
  return r;
}

void cp_ScanReportSend(uint16_t id, const ScanReport& r) {
  alignas(8) uint8_t m[CP_SCAN_REP_BYTES_ACTIVITY];
  static_assert(CP_SCAN_REP_BYTES_ACTIVITY >= CP_SCAN_REP_BYTES_STARTED, "the largest report");
  if (cp_ScanReportBytes(id) == 0) return;
  cp_ScanReportPut(m, id, r);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
}

void cp_ScanMeasurementPut(uint8_t* m, const ScanMeasurement& r) {
  std::memset(m, 0, CP_SCAN_MEASURED_BYTES);
  *reinterpret_cast<TaskMessage*>(m) = {CP_SCAN_MEASURED_BYTES, CP_SCAN_MSG_MEASURED, MSG_KIND_PLAIN};
  sys_PutBe32(m + CP_SCAN_MEASURED_AT_ENTRY, r.entry);
  m[CP_SCAN_MEASURED_AT_SIGNAL] = r.signal;
  sys_PutBe32(m + CP_SCAN_MEASURED_AT_LEVEL, static_cast<uint32_t>(r.level));
  sys_PutBe32(m + CP_SCAN_MEASURED_AT_SELECTOR, r.selector);
}

bool cp_ScanMeasurementGet(const uint8_t* body, uint32_t n, ScanMeasurement* out) {
  constexpr uint32_t kHead = sizeof(TaskMessage);
  if (n < CP_SCAN_MEASURED_BYTES - kHead) return false;
  out->entry = sys_GetBe32(body + CP_SCAN_MEASURED_AT_ENTRY - kHead);
  out->signal = body[CP_SCAN_MEASURED_AT_SIGNAL - kHead];
  out->level = static_cast<int32_t>(sys_GetBe32(body + CP_SCAN_MEASURED_AT_LEVEL - kHead));
  out->selector = sys_GetBe32(body + CP_SCAN_MEASURED_AT_SELECTOR - kHead);
  return true;
}
