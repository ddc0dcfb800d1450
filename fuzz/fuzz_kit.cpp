// Fuzz kit (see fuzz_kit.h).
#include "fuzz/fuzz_kit.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/startup.h"
#include "core/task.h"
#include "core/upcalls.h"
#include "core/identity.h"
#include "drivers/socket_device_test_hooks.h"
#include "radio_hw/dsp_incoming_test_hooks.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/network/network_context.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_scan.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_port.h"
#include "location/gps/sentence_relay.h"
#include "location/units/received_positions.h"
#include "mmi/engine/unit_position.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/bearer/bearer_manager.h"
#include "packet_data/bearer/sndcp_bearer.h"
#include "pers/core/pers_routing.h"
#include "pers/mode2/mode2.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "platform/board/factory_image.h"
#include "drivers/board_bringup.h"
#include "drivers/key_slot.h"
#include "drivers/serial_irq.h"
#include "platform/board/boot_loader.h"
#include "platform/board/flash_backing.h"
#include "platform/board/nor_flash.h"
#include "platform/board/serial_block.h"
#include "platform/kernel/kernel.h"
#include "prog/prog_protocol.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/trk_config.h"

// The coverage counters libFuzzer's instrumentation keeps (absent in a build
// without it), and the sanitizers' death call-back.
extern "C" {
__attribute__((weak)) extern uint8_t __start___sancov_cntrs[];
__attribute__((weak)) extern uint8_t __stop___sancov_cntrs[];
__attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));
}

namespace fz {
namespace {

FindingSink g_sink = nullptr;

// ---- Copies ----------------------------------------------------------------------------
//
// Processes: this one (the driver), one kept process per Start (started on
// first use, forked from here), and per input a copy forked from the kept
// process. They share one memory area, made here before the first kept
// process: the driver puts the input in, the copy puts its findings, the
// places it reached and its coverage counters back. The kept process gets a
// byte per input on its request pipe and answers on its reply pipe with the
// copy's process id and then its wait status.

constexpr size_t kInputMax = 1 << 20;
constexpr size_t kFindingsMax = 16384;
constexpr size_t kReachedMax = 8192;
constexpr int kCopyLimitMs = 60'000;

struct Shared {
  const char* target;
  Run run;
  size_t size;
  uint32_t findings_used;
  uint32_t reached_used;
  char reached[kReachedMax];  // the places, each ended by a zero byte
  char findings[kFindingsMax];
  uint8_t input[kInputMax];
  uint8_t counters[];  // the coverage counters, when there are any
};
Shared* g_shared = nullptr;

enum class Role { kDriver, kKept, kCopy };
Role g_role = Role::kDriver;
std::string g_start_findings;  // in a kept process: what its prepare found

struct Kept {
  const Start* start;
  pid_t pid;
  int request;
  int reply;
};
std::vector<Kept> g_kept;
std::set<std::string> g_reached;

size_t CounterBytes() {
  if (__start___sancov_cntrs == nullptr || __stop___sancov_cntrs == nullptr) return 0;
  return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

void MakeShared() {
  if (g_shared != nullptr) return;
  void* p = mmap(nullptr, sizeof(Shared) + CounterBytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    perror("fuzz kit: shared memory");
    abort();
  }
  g_shared = static_cast<Shared*>(p);
}

void AddFindingText(const std::string& text) {
  if (g_role == Role::kKept) {
    g_start_findings += text;
    g_start_findings += '\0';
    return;
  }
  const size_t room = kFindingsMax - g_shared->findings_used;
  const size_t n = text.size() + 1 < room ? text.size() + 1 : room;
  if (n == 0) return;
  memcpy(g_shared->findings + g_shared->findings_used, text.c_str(), n - 1);
  g_shared->findings[g_shared->findings_used + n - 1] = '\0';
  g_shared->findings_used += static_cast<uint32_t>(n);
}

void Deliver(const std::string& text) {
  if (g_role != Role::kDriver) {
    AddFindingText(text);
    return;
  }
  if (g_sink != nullptr) {
    g_sink(text);
    return;
  }
  fprintf(stderr, "FUZZ FINDING %s\n", text.c_str());
  abort();
}

// A kept process and its copies leave crash handling to the driver: the
// handlers inherited from libFuzzer would record the input the kept process
// was made for, not the copy's. A copy that dies only ends with a status.
void LeaveCrashesToDriver() {
  for (int sig : {SIGALRM, SIGABRT, SIGILL, SIGFPE, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ}) signal(sig, SIG_DFL);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback([] {});
}

bool WriteAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

[[noreturn]] void RunCopy() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  g_role = Role::kCopy;
  if (!g_start_findings.empty()) {
    for (size_t at = 0; at < g_start_findings.size(); at += strlen(g_start_findings.c_str() + at) + 1)
      AddFindingText(g_start_findings.c_str() + at);
    _exit(0);
  }
  if (CounterBytes() != 0) memset(__start___sancov_cntrs, 0, CounterBytes());
  try {
    g_shared->run(g_shared->input, g_shared->size);
  } catch (const tk::FatalStop& stop) {
    StopFinding(g_shared->target, "run", stop);
  }
  if (CounterBytes() != 0) memcpy(g_shared->counters, __start___sancov_cntrs, CounterBytes());
  fflush(nullptr);
  _exit(0);
}

[[noreturn]] void RunKept(const Start& start, int request, int reply) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  g_role = Role::kKept;
  LeaveCrashesToDriver();
  try {
    start.prepare();
  } catch (const tk::FatalStop& stop) {
    StopFinding(start.name, "start", stop);
  }
  // The flash images are shared mappings (a forked restart writes into the
  // same image); each copy gets its own.
  board_FlashImagesPrivate();
  for (uint8_t go; ReadAll(request, &go, 1);) {
    const pid_t pid = fork();
    if (pid == 0) RunCopy();
    int status = pid < 0 ? -1 : 0;
    if (!WriteAll(reply, &pid, sizeof pid)) break;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WriteAll(reply, &status, sizeof status)) break;
  }
  _exit(0);
}

Kept* KeptFor(const Start& start) {
  for (Kept& k : g_kept)
    if (k.start == &start) return &k;
  MakeShared();
  int request[2];
  int reply[2];
  if (pipe(request) != 0 || pipe(reply) != 0) {
    perror("fuzz kit: pipe");
    abort();
  }
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fuzz kit: fork");
    abort();
  }
  if (pid == 0) {
    close(request[1]);
    close(reply[0]);
    for (const Kept& k : g_kept) {
      close(k.request);
      close(k.reply);
    }
    RunKept(start, request[0], reply[1]);
  }
  close(request[0]);
  close(reply[1]);
  g_kept.push_back({&start, pid, request[1], reply[0]});
  return &g_kept.back();
}

void EndKept(Kept* k) {
  close(k->request);
  close(k->reply);
  kill(k->pid, SIGKILL);
  while (waitpid(k->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  g_kept.erase(g_kept.begin() + (k - g_kept.data()));
}

// Waits for the copy's status; a copy still running after the limit is
// killed. False when the kept process is gone.
bool AwaitCopy(Kept* k, const char* target, int* status) {
  pid_t pid;
  if (!ReadAll(k->reply, &pid, sizeof pid)) return false;
  pollfd p{k->reply, POLLIN, 0};
  int waited = 0;
  while (waited < kCopyLimitMs) {
    const int r = poll(&p, 1, 1000);
    if (r > 0) break;
    if (r == 0) waited += 1000;
  }
  if (waited >= kCopyLimitMs && pid > 0) {
    kill(pid, SIGKILL);
    Deliver(std::string(target) + " (run): no end within " + std::to_string(kCopyLimitMs / 1000) + " s");
  }
  return ReadAll(k->reply, status, sizeof *status);
}

// The flash of a radio that built its factory codeplug and was left idle.
NorSnapshot* g_codeplug_nor = nullptr;

void ResetStatics() {
  ResetProg();
  io_SocketDeviceTestReset();
  dsp_IncomingTestReset();
  (void)dsp_MessageNoticeTestSet(nullptr);
}

bool Released(void*) { return sys_TasksReleased() != 0; }

void BuildCodeplug(void* status) { *static_cast<uint32_t*>(status) = fc_BuildFactoryCodeplug(); }

}  // namespace

const uint8_t kLoginKey[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                               0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

void SetFindingSink(FindingSink sink) { g_sink = sink; }

void Finding(const char* target, const char* phase, const std::string& what) {
  Deliver(std::string(target) + " (" + phase + "): " + what);
}

void StopFinding(const char* target, const char* phase, const tk::FatalStop& stop) {
  Finding(target, phase, stop.what());
}

void PowerUp() {
  ResetStatics();
  tk::MachinePowerUp();
  board_SerialSetInstant(true);
}

void PowerDown() {
  board_FlashKeepContents(false);
  (void)tk::MachinePowerDown();
}

void Reset() {
  tk::MachineReset();
  ResetStatics();
  board_SerialSetInstant(true);
}

bool Boot(uint32_t loader_entry, bool hand_over, uint16_t cp_start) {
  // The statics a real start finds fresh: the boot fixture's one list.
  for (const BootReset& r : kBootResets) r.reset();
  pers_CpStartSet(cp_start);
  cp_TaskTestRadioSteps(cp_start != 0);
  if (hand_over) bootldr_Run(loader_entry);
  io_BoardEarlyInit();
  io_SerialIrqZeroInit();
  sys_AppStart();
  // The CP task's entry starts RF control, which needs the band code of the
  // platform name; the kit's board has no boot information, so a start
  // without one (the identity's short default name) gets the factory name.
  if (cp_start != 0 && strlen(sys_PlatformName()) < sizeof FACTORY_PLATFORM_NAME - 1)
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
  kern_Start();
  return tk::detail::RunHeld(Released, nullptr, kern_Now() + 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION;
}

void StoreLoginKey() { (void)io_KeySlotStore(IO_KEY_KIND_LOGIN, kLoginKeyId, kLoginKey, sizeof kLoginKey); }

void PowerUpWithCodeplug() {
  if (g_codeplug_nor == nullptr) {
    PowerUp();
    uint32_t status = 1;
    if (!Boot(BOOTLDR_POWER_UP) || !InThread(BuildCodeplug, &status, 120'000) || status != 0) {
      fprintf(stderr, "fuzz kit: the factory codeplug could not be built\n");
      abort();
    }
    tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 60'000);
    g_codeplug_nor = board_NorSnapshot();
    PowerDown();
  }
  PowerUp();
  board_NorRestore(g_codeplug_nor);
}

Bytes ReadPartition(uint8_t partition) {
  const uint32_t blocks = fs_LbmGetBlockCount(partition);
  Bytes out(blocks * LBM_BLOCK_SIZE);
  LbmVersion* v = fs_LbmOpenPartition(partition);
  for (uint32_t b = 0; b < blocks; b++) {
    fs_LbmRead(v, static_cast<uint16_t>(b), 0, LBM_BLOCK_SIZE, out.data() + b * LBM_BLOCK_SIZE);
  }
  fs_LbmRelease(&v);
  return out;
}

bool WritePartition(uint8_t partition, const Bytes& image) {
  const Bytes old = ReadPartition(partition);
  static LbmVersion* v;
  static LbmBlockRef* ref;
  static bool done;
  v = nullptr;
  LbmRequest r{nullptr, nullptr, partition,
               [](LbmRequest*, uint32_t status, LbmVersion* granted) { v = status == LBM_STATUS_OK ? granted : nullptr; }};
  fs_LbmRequestVersion(&r);
  if (tk::RunUntil([] { return v != nullptr; }, 10'000) != KERN_RUN_CONDITION) return false;
  const size_t n = image.size() < old.size() ? image.size() : old.size();
  for (size_t at = 0; at < n; at += LBM_BLOCK_SIZE) {
    const size_t len = n - at < LBM_BLOCK_SIZE ? n - at : LBM_BLOCK_SIZE;
    if (memcmp(image.data() + at, old.data() + at, len) == 0) continue;
    ref = nullptr;
    fs_LbmGetBlockForWrite(v, static_cast<uint16_t>(at / LBM_BLOCK_SIZE), nullptr,
                           [](uint32_t, LbmBlockRef* got, void*) { ref = got; });
    if (tk::RunUntil([] { return ref != nullptr; }, 10'000) != KERN_RUN_CONDITION) return false;
    fs_LbmBlockWrite(ref, 0, static_cast<uint16_t>(len), image.data() + at);
    fs_LbmReleaseBlock(&ref);
  }
  done = false;
  fs_LbmCommitVersion(v, [](void*) { done = true; }, nullptr);
  const bool durable = tk::RunUntil([] { return done; }, 60'000) == KERN_RUN_CONDITION;
  fs_LbmRelease(&v);
  return durable;
}

bool InThread(void (*fn)(void*), void* arg, uint64_t limit_ms) {
  struct Job {
    void (*fn)(void*);
    void* arg;
    bool done;
  };
  static KernThreadObj obj;
  static uint8_t stack[16384];
  static Job job;
  job = Job{fn, arg, false};
  KernThread* t = kern_ThreadCreate(
      &obj, 20,
      [](uintptr_t a) {
        auto* j = reinterpret_cast<Job*>(a);
        j->fn(j->arg);
        j->done = true;
      },
      reinterpret_cast<uintptr_t>(&job), "fuzz-job", stack, sizeof stack);
  kern_ThreadResume(t);
  const bool ok = tk::RunUntil([] { return job.done; }, limit_ms) == KERN_RUN_CONDITION;
  if (ok) kern_ThreadDelete(t);
  return ok;
}

void RunOnCopy(const char* target, const Start& start, Run run, const uint8_t* data, size_t size) {
  if (size > kInputMax) {
    fprintf(stderr, "fuzz kit: an input of %zu bytes is over the kit's %zu\n", size, kInputMax);
    abort();
  }
  Kept* k = KeptFor(start);
  g_shared->target = target;
  g_shared->run = run;
  g_shared->size = size;
  if (size != 0) memcpy(g_shared->input, data, size);
  g_shared->findings_used = 0;
  g_shared->reached_used = 0;
  const uint8_t go = 1;
  int status = 0;
  if (!WriteAll(k->request, &go, 1) || !AwaitCopy(k, target, &status)) {
    EndKept(k);
    Finding(target, "start", std::string("the process kept with the started machine (") + start.name + ") ended");
    return;
  }
  if (WIFSIGNALED(status)) {
    Finding(target, "run", "the input's copy ended by signal " + std::to_string(WTERMSIG(status)));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Finding(target, "run", "the input's copy ended with status " + std::to_string(WEXITSTATUS(status)));
  } else if (CounterBytes() != 0) {
    memcpy(__start___sancov_cntrs, g_shared->counters, CounterBytes());
  }
  for (uint32_t at = 0; at < g_shared->reached_used; at += static_cast<uint32_t>(strlen(g_shared->reached + at)) + 1)
    g_reached.insert(g_shared->reached + at);
  for (uint32_t at = 0; at < g_shared->findings_used; at += static_cast<uint32_t>(strlen(g_shared->findings + at)) + 1)
    Deliver(g_shared->findings + at);
}

void EndStarts() {
  while (!g_kept.empty()) EndKept(&g_kept.back());
}

void Reach(const std::string& place) {
  if (g_role != Role::kCopy) {
    g_reached.insert(place);
    return;
  }
  for (uint32_t at = 0; at < g_shared->reached_used; at += static_cast<uint32_t>(strlen(g_shared->reached + at)) + 1)
    if (place == g_shared->reached + at) return;
  if (g_shared->reached_used + place.size() + 1 > kReachedMax) return;
  memcpy(g_shared->reached + g_shared->reached_used, place.c_str(), place.size() + 1);
  g_shared->reached_used += static_cast<uint32_t>(place.size()) + 1;
}

void ReachStarted(uint16_t cp_start) {
  const uint32_t state = cp_CpStateGet();
  const bool started = cp_start == PERS_CP_START_DECIDE ? pers_GetMode() != PERS_MODE_STARTUP
                       : cp_start == CP_MSG_START       ? state == CP_STATE_RUNNING
                                                        : state == CP_STATE_ALTERNATE;
  if (cp_start != 0 && started) Reach("radio started");
}

void PostMessageRecords(const uint8_t* data, size_t size, const uint16_t* ids, size_t count, size_t body_max,
                        uint32_t task) {
  size_t at = 0;
  while (at + 4 <= size) {
    const uint16_t id = ids[sys_GetBe16(data + at) % count];
    size_t length = sys_GetBe16(data + at + 2) % (body_max + 1);
    at += 4;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> buf(8 + length, 0);
    std::memcpy(buf.data() + 8, data + at, length);
    at += length;
    auto* m = reinterpret_cast<TaskMessage*>(buf.data());
    *m = {static_cast<uint16_t>(buf.size()), id, 0};
    sys_SendCopy(task, m);
    tk::RunFor(20);
  }
}

namespace {
const ReplyPlace* g_replies;
size_t g_reply_count;
uint32_t g_replies_heard;  // bit per entry of g_replies
}  // namespace

void PostRequestsToPers(const char* target, const uint8_t* data, size_t size, const uint16_t* ids, size_t count,
                        size_t body_max, const ReplyPlace* replies, size_t reply_count) {
  g_replies = replies;
  g_reply_count = reply_count < 32 ? reply_count : 32;
  g_replies_heard = 0;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    for (size_t i = 0; i < g_reply_count; i++)
      if (id == g_replies[i].id) g_replies_heard |= 1u << i;
  });
  try {
    PostMessageRecords(data, size, ids, count, body_max, TASK_PERS);
    tk::RunFor(100);
  } catch (const tk::FatalStop& stop) {
    StopFinding(target, "requests", stop);
  }
  pers_MessageTap(nullptr);
  for (size_t i = 0; i < g_reply_count; i++)
    if ((g_replies_heard >> i & 1) != 0) Reach(replies[i].place);
}

std::vector<std::string> TakeReached() {
  std::vector<std::string> out(g_reached.begin(), g_reached.end());
  g_reached.clear();
  return out;
}

// ---- Starts ------------------------------------------------------------------------

namespace {

void BootOrFind(const char* name, bool codeplug, uint16_t cp_start) {
  if (codeplug) {
    PowerUpWithCodeplug();
  } else {
    PowerUp();
  }
  if (!Boot(BOOTLDR_POWER_UP, true, cp_start)) {
    Finding(name, "start", "the tasks were not released within 10 s");
    return;
  }
  if (cp_start == 0) return;
  // The CP task's start-up and the first channel selection.
  tk::RunFor(2'000);
  const uint32_t want = cp_start == CP_MSG_START ? CP_STATE_RUNNING : CP_STATE_ALTERNATE;
  if (cp_CpStateGet() != want)
    Finding(name, "start", "the CP task is in state " + std::to_string(cp_CpStateGet()) + ", not " + std::to_string(want));
}

}  // namespace

namespace {

std::vector<FcValue> g_changed_values;
const std::vector<NumberChange>* g_changes;
void BuildChangedInstance(void* status) {
  const FcInstance& factory = fc_FactoryInstance(1);
  g_changed_values.assign(factory.values, factory.values + factory.valueCount);
  for (FcValue& v : g_changed_values)
    for (const NumberChange& c : *g_changes)
      if (v.id == c.id && v.record == c.record) v.number = c.number;
  FcInstance schema = factory;
  schema.values = g_changed_values.data();
  schema.valueCount = static_cast<uint32_t>(g_changed_values.size());
  *static_cast<uint32_t*>(status) = fc_BuildInstance(1, schema);
}

}  // namespace

void StartWithNumbers(const char* target, const std::vector<NumberChange>& changes, uint16_t cp_start) {
  PowerUpWithCodeplug();
  g_changes = &changes;
  uint32_t status = 1;
  if (!Boot(BOOTLDR_POWER_UP) || !InThread(BuildChangedInstance, &status, 60'000) || status != 0) {
    Finding(target, "start", "the changed codeplug could not be written");
    return;
  }
  tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 60'000);
  Reset();
  if (!Boot(BOOTLDR_POWER_UP, true, cp_start)) {
    Finding(target, "start", "the tasks were not released within 10 s");
    return;
  }
  tk::RunFor(2'000);
}

void EngineReportsSend() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    pers_PostWords1C6A(sys_LocalNodeId(), 2, 2, 0, 0, 1, 1, 0);
    pers_PostState1C6B(0, 0, 0);
  });
  tk::RunFor(50);
}

const Start kPoweredUp{"powered up", [] { PowerUp(); }};
const Start kPoweredUpWithCodeplug{"powered up with the factory codeplug", [] { PowerUpWithCodeplug(); }};
const Start kBootedBare{"booted", [] { BootOrFind("booted", false, 0); }};
const Start kBootedWithCodeplug{"booted with the factory codeplug",
                                [] { BootOrFind("booted with the factory codeplug", true, 0); }};
const Start kRadioAlternate{"radio started, alternate state",
                            [] { BootOrFind("radio started, alternate state", true, CP_MSG_START_ALTERNATE); }};
const Start kRadioLocation{"radio started, location mode",
                           [] { BootOrFind("radio started, location mode", true, CP_MSG_START_ALTERNATE2); }};
const Start kRadioRunning{"radio started, running state",
                          [] { BootOrFind("radio started, running state", true, CP_MSG_START); }};

namespace {

struct VolumeDone {
  bool done;
  uint32_t status;
  FsFile* file;
};
void OnVolumeCreated(uint32_t status, FsFile* f, FsRequest*, void* arg) {
  *static_cast<VolumeDone*>(arg) = {true, status, f};
}
void OnVolumeWritten(uint32_t status, FsRequest*, void* arg) {
  auto* d = static_cast<VolumeDone*>(arg);
  d->done = true;
  d->status = status;
}
bool WaitVolume(const VolumeDone& d) {
  return tk::RunUntil([&d] { return d.done; }, 60'000) == KERN_RUN_CONDITION && d.status == FS_OK;
}

}  // namespace

FsFile* WriteVolumeFile(const char* path, const uint8_t* data, size_t size) {
  FsRequest c{};
  VolumeDone dc{};
  c.path = path;
  c.create_done = OnVolumeCreated;
  c.arg = &dc;
  if (fs_RequestCreate(&c) != FS_OK || !WaitVolume(dc)) return nullptr;
  if (size == 0) return dc.file;
  FsRequest w{};
  VolumeDone dw{};
  w.file = dc.file;
  w.length = static_cast<uint32_t>(size);
  w.data = data;
  w.done = OnVolumeWritten;
  w.arg = &dw;
  if (fs_RequestWrite(&w) != FS_OK || !WaitVolume(dw)) {
    fs_Close(&dc.file);
    return nullptr;
  }
  return dc.file;
}

}  // namespace fz
