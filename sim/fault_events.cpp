#include "sim/fault_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr char kFileEnv[] = "KR5100_EVENTS";
constexpr char kExpectEnv[] = "KR5100_EXPECT_RESET";

struct KindName {
  SimFaultKind kind;
  const char* name;
  bool declarable;
};
constexpr KindName kKinds[] = {
    {SimFaultKind::kFatal, "fatal", true},
    {SimFaultKind::kWatchdog, "watchdog", true},
    {SimFaultKind::kBootLoader, "boot-loader", true},
    {SimFaultKind::kUnknown, "unknown", false},
};
static_assert(static_cast<size_t>(SimFaultKind::kUnknown) + 1 == sizeof kKinds / sizeof kKinds[0]);

unsigned g_expected;  // bit per SimFaultKind
const char* g_label = "";
unsigned g_boot;
bool g_started;
bool g_ended;

bool Expected(SimFaultKind kind) { return (g_expected & (1u << static_cast<unsigned>(kind))) != 0; }

const char* Name(SimFaultKind kind) { return kKinds[static_cast<size_t>(kind)].name; }

// One line, one write: the file is opened for each line, so no descriptor
// crosses an exec or a fork and the images of a run need not agree on one.
void Write(const char* status, const char* kind, uint64_t counts, const char* text) {
  const char* path = getenv(kFileEnv);
  if (path == nullptr || path[0] == '\0') return;
  char line[512];
  const int n = snprintf(line, sizeof line, "%s %s boot %u at %.3f s: %s\n", status, kind, g_boot,
                         static_cast<double>(counts) / (KERN_COUNTS_PER_MS * 1000.0), text);
  if (n <= 0) return;
  size_t size = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  line[size - 1] = '\n';  // a text cut short still ends its line
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    fprintf(stderr, "kr5100: cannot write the event file %s\n", path);
    return;
  }
  const char* p = line;
  while (size > 0) {
    const ssize_t w = write(fd, p, size);
    if (w <= 0) break;
    p += w;
    size -= static_cast<size_t>(w);
  }
  close(fd);
}

// "pid <pid>", then the label without its ": " (the factory codeplug's).
void WriteImage(const char* status, uint64_t counts) {
  char text[80];
  const int label = static_cast<int>(std::strlen(g_label));
  snprintf(text, sizeof text, "pid %ld%s%.*s", static_cast<long>(getpid()), label > 2 ? " " : "", label > 2 ? label - 2 : 0,
           g_label);
  Write(status, "image", counts, text);
}

uint64_t g_elapsed_at_start;

// An image that exits (main returns, exit()) ends in order. The radio time
// is the boot's: the kernel's clock is still readable after its run.
void EndAtExit() {
  if (g_started && !g_ended) WriteImage("end", g_elapsed_at_start + kern_Now());
}

}  // namespace

bool sim_FaultExpect(const char* name) {
  for (const KindName& k : kKinds) {
    if (k.declarable && std::strcmp(name, k.name) == 0) {
      g_expected |= 1u << static_cast<unsigned>(k.kind);
      return true;
    }
  }
  return false;
}

bool sim_FaultExpectFromEnvironment() {
  const char* list = getenv(kExpectEnv);
  if (list == nullptr) return true;
  char name[32];
  for (const char* p = list; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length == 0 || length >= sizeof name) {
      fprintf(stderr, "kr5100: bad %s value '%s' (fatal, watchdog, boot-loader)\n", kExpectEnv, list);
      return false;
    }
    std::memcpy(name, p, length);
    name[length] = '\0';
    if (!sim_FaultExpect(name)) {
      fprintf(stderr, "kr5100: bad %s value '%s' (fatal, watchdog, boot-loader)\n", kExpectEnv, list);
      return false;
    }
    p += length;
    if (*p == ',') p++;
  }
  return true;
}

void sim_FaultImageStart(const char* label, unsigned boot, uint64_t elapsed_counts) {
  if (g_started) return;
  g_label = label;
  g_boot = boot;
  g_elapsed_at_start = elapsed_counts;
  g_started = true;
  WriteImage("start", elapsed_counts);
  atexit(EndAtExit);
}

void sim_FaultImageEnd(uint64_t elapsed_counts) {
  if (!g_started || g_ended) return;
  g_ended = true;
  WriteImage("end", elapsed_counts);
}

void sim_FaultEvent(SimFaultKind kind, uint64_t elapsed_counts, const char* text) {
  char line[400];
  snprintf(line, sizeof line, "kr5100: %s%s", g_label, text);
  Write(Expected(kind) ? "expected" : "unexpected", Name(kind), elapsed_counts, line);
}

SimFaultKind sim_FaultKindOfReset(uint32_t reason) {
  switch (reason) {
    case HAL_RESET_FATAL:
      return SimFaultKind::kFatal;
    case HAL_RESET_WATCHDOG:
      return SimFaultKind::kWatchdog;
    case HAL_RESET_SOFTWARE:
      return SimFaultKind::kBootLoader;
    default:
      return SimFaultKind::kUnknown;
  }
}
