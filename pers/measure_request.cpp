#include "pers/measure_request.h"

#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kScripted = 16;
constexpr uint32_t kKept = 16;

struct Scripted {
  uint32_t entry;
  PersMeasureAnswer answer;
};

Scripted g_script[kScripted];
uint32_t g_script_count = 0;
PersMeasureRequest g_kept[kKept];
uint32_t g_request_count = 0;

PersMeasureAnswer AnswerFor(uint32_t entry) {
  for (uint32_t i = 0; i < g_script_count; i++) {
    if (g_script[i].entry == entry) return g_script[i].answer;
  }
  return PersMeasureAnswer{};
}

void MeasureOnPers(void* args) {
  PersMeasureRequest request;
  memcpy(&request, args, sizeof request);
  const PersMeasureAnswer a = AnswerFor(request.entry);
  if (request.done != nullptr) request.done(request.entry, a.selector, a.signal_flag, a.level);
}

}  // namespace

void pers_MeasureRequest(const PersMeasureRequest* request) {
  PLACEHOLDER("pers_MeasureRequest");
  if (request == nullptr) return;
  if (g_request_count < kKept) g_kept[g_request_count] = *request;
  g_request_count++;
  void* args = sys_PostCall(TASK_PERS, MeasureOnPers, sizeof *request);
  memcpy(args, request, sizeof *request);
  sys_PostCommit(TASK_PERS);
}

void pers_MeasureScriptSet(uint32_t entry, const PersMeasureAnswer& answer) {
  for (uint32_t i = 0; i < g_script_count; i++) {
    if (g_script[i].entry == entry) {
      g_script[i].answer = answer;
      return;
    }
  }
  if (g_script_count < kScripted) g_script[g_script_count++] = Scripted{entry, answer};
}

void pers_MeasureScriptClear() {
  g_script_count = 0;
  g_request_count = 0;
}

uint32_t pers_MeasureRequestCount() { return g_request_count; }

PersMeasureRequest pers_MeasureRequestAt(uint32_t index) {
  return index < kKept && index < g_request_count ? g_kept[index] : PersMeasureRequest{};
}
