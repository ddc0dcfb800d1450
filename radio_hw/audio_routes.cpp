#include "radio_hw/audio_routes.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"

namespace {

constexpr uint32_t C = AUD_ROUTE_CURRENT;  // source: the chain's current one
constexpr uint32_t N = AUD_ROUTE_CURRENT;  // next: unchanged

// Initial states; the writable copies below start from these.
constexpr AudioRoute kCommon[] = {{50, 11, 12, 0}, {51, 12, 15, 1}, {53, 22, 15, 0}, {52, C, N, 1}};
constexpr AudioRoute kM2V3B[] = {{68, 22, 43, 1}, {49, 43, N, 0}, {69, 43, 44, 1}, {70, 44, N, 1}};
constexpr AudioRoute kM2V12[] = {{59, 22, 37, 1}, {49, 37, N, 0}, {60, 37, 38, 1}, {61, 38, 39, 1}, {62, 39, N, 1}};
constexpr AudioRoute kM2V0[] = {
    {35, 22, 24, 0}, {30, C, 25, 0}, {31, C, 25, 0}, {32, C, 25, 0}, {33, C, 25, 0},
    {34, C, 25, 0},  {49, 25, N, 0}, {36, C, 26, 1}, {37, C, 27, 0}, {38, C, 27, 1},
    {39, C, 28, 1},  {40, C, 29, 1}, {41, C, 30, 1}, {42, C, N, 0},  {43, C, N, 0},
    {44, C, 31, 0},  {46, C, N, 0},  {45, C, 32, 1}, {47, C, 33, 1}, {48, C, N, 1}};
constexpr AudioRoute kShared23[] = {{24, 17, 18, 1}, {25, C, N, 1}, {26, C, 21, 0}, {27, C, 22, 0}, {28, C, 22, 1},
                                    {49, C, N, 0},   {58, 22, N, 0}, {67, 22, N, 0}, {29, 22, 23, 0}, {49, 23, N, 0}};
constexpr AudioRoute kV3[] = {{0, 0, 1, 1}, {2, 1, N, 1}, {63, 1, 40, 1}, {64, 40, 41, 1}, {65, 41, 42, 1}, {66, 42, N, 1}};
constexpr AudioRoute kM1V2B[] = {{54, 1, 34, 1}, {55, 34, 35, 1}};
constexpr AudioRoute kM1V1[] = {{0, 0, 1, 1},    {2, 1, N, 1},    {1, 1, N, 1},  {54, 1, 34, 1},
                                {55, 34, 35, 1}, {56, 35, 36, 1}, {57, 36, N, 1}};
constexpr AudioRoute kM1V0[] = {
    {0, 0, 1, 1}, {22, C, 9, 0}, {23, C, 1, 0}, {1, C, N, 1},  {2, C, N, 1},  {3, C, N, 0},  {4, C, 2, 1},
    {6, C, N, 0}, {5, C, 3, 1},  {7, C, 4, 1},  {8, C, N, 0},  {9, C, N, 0},  {10, C, 5, 0}, {11, C, 5, 1},
    {12, C, 6, 1}, {13, C, 7, 1}, {14, C, N, 0}, {15, C, N, 0}, {16, C, N, 0}, {17, C, N, 0}, {13, C, 7, 0},
    {20, C, 8, 0}, {18, C, 10, 0}, {19, C, 10, 0}, {21, C, 12, 0}};
static_assert(sizeof kM1V0 / sizeof kM1V0[0] + sizeof kM1V1 / sizeof kM1V1[0] + sizeof kV3 / sizeof kV3[0] ==
              AUD_MODE1_ROUTES);
static_assert(sizeof kM2V0 / sizeof kM2V0[0] + sizeof kM2V12 / sizeof kM2V12[0] +
                  sizeof kM2V3B / sizeof kM2V3B[0] == AUD_MODE2_ROUTES);

template <uint32_t Size>
struct Table {
  AudioRoute e[Size];
};
template <uint32_t Size>
constexpr Table<Size> Make(const AudioRoute (&init)[Size]) {
  Table<Size> t{};
  for (uint32_t i = 0; i < Size; ++i) t.e[i] = init[i];
  return t;
}
Table<4> g_common = Make(kCommon);
Table<4> g_m2v3b = Make(kM2V3B);
Table<5> g_m2v12 = Make(kM2V12);
Table<20> g_m2v0 = Make(kM2V0);
Table<10> g_shared23 = Make(kShared23);
Table<6> g_v3 = Make(kV3);
Table<2> g_m1v2b = Make(kM1V2B);
Table<7> g_m1v1 = Make(kM1V1);
Table<25> g_m1v0 = Make(kM1V0);

template <uint32_t Size>
void Load(Table<Size>& t, const AudioRoute (&init)[Size]) {
  t = Make(init);
}

void LoadAll() {
  Load(g_common, kCommon);
  Load(g_m2v3b, kM2V3B);
  Load(g_m2v12, kM2V12);
  Load(g_m2v0, kM2V0);
  Load(g_shared23, kShared23);
  Load(g_v3, kV3);
  Load(g_m1v2b, kM1V2B);
  Load(g_m1v1, kM1V1);
  Load(g_m1v0, kM1V0);
}

struct Path {
  uint32_t mode;        // 0 none, 1 receive, 2 transmit, 3 special
  uint8_t mode1_enable;
  uint8_t mode2_enable;
  uint8_t audio_enable;  // argument of opcode 37 when all routes are re-applied
  uint32_t variant;      // 0..3
  uint32_t output_type;  // 1..4
  uint8_t selector;
  uint8_t route21;
  uint8_t latch;
  uint8_t latch_request;
  uint8_t shared23_entry2;
  uint8_t common2;
};
constexpr Path kPathStart = {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0};
Path g_path = kPathStart;

// The pending list, guarded by the audio mutex.
uint32_t g_pairs[AUD_ROUTE_PAIRS_MAX][2];
uint32_t g_pair_count;

KernMutex g_mutex;
bool g_mutex_made;

struct MutexGuard {
  KernMutex* m;
  MutexGuard() : m(ioapas_AudioMutex()) { kern_MutexLock(m); }
  ~MutexGuard() { kern_MutexUnlock(m); }
};

template <uint32_t Size>
void Collect(const Table<Size>& t) {
  uint32_t current = t.e[0].source;
  for (const AudioRoute& r : t.e) {
    if (r.enabled == 0) continue;
    const uint32_t source = r.source == AUD_ROUTE_CURRENT ? current : r.source;
    if (source == AUD_ROUTE_CURRENT) SYS_FATAL(r.sink, source);
    if (g_pair_count >= AUD_ROUTE_PAIRS_MAX) SYS_FATAL(g_pair_count, r.sink);
    g_pairs[g_pair_count][0] = source;
    g_pairs[g_pair_count][1] = r.sink;
    g_pair_count++;
    if (r.next != AUD_ROUTE_CURRENT) current = r.next;
  }
}

void CollectMode1() {
  switch (g_path.variant) {
    case 0: Collect(g_m1v0); break;
    case 1: Collect(g_m1v1); break;
    case 2:
      Collect(g_m1v0);
      Collect(g_m1v2b);
      break;
    case 3:
      Collect(g_v3);
      Collect(g_m2v3b);
      break;
    default: SYS_FATAL(g_path.variant, 1);
  }
}

void CollectMode2() {
  switch (g_path.variant) {
    case 0: Collect(g_m2v0); break;
    case 1:
    case 2: Collect(g_m2v12); break;
    case 3:
      Collect(g_v3);
      Collect(g_m2v3b);
      break;
    default: SYS_FATAL(g_path.variant, 2);
  }
}

void SendPending() { dsp_SetAudioRoutes(g_pairs, g_pair_count); }

// Entry switches by index space.
AudioRoute& Mode1Entry(uint32_t i) {
  if (i < 25) return g_m1v0.e[i];
  if (i < 32) return g_m1v1.e[i - 25];
  return g_v3.e[i - 32];
}

AudioRoute& Mode2Entry(uint32_t i) {
  if (i >= AUD_MODE2_ROUTES) SYS_FATAL(i, AUD_MODE2_ROUTES);
  if (i < 20) return g_m2v0.e[i];
  if (i < 25) return g_m2v12.e[i - 20];
  return g_m2v3b.e[i - 25];
}

void M1(uint32_t i, uint8_t on) { ioapas_SetRouteEnable(i, on); }
void M2(uint32_t i, uint8_t on) { Mode2Entry(i).enabled = on; }
void Common(uint32_t i, uint8_t on) { g_common.e[i].enabled = on; }
void S23(uint32_t i, uint8_t on) { g_shared23.e[i].enabled = on; }
bool CommonOn(uint32_t i) { return g_common.e[i].enabled != 0; }

// Common 3 on with the audio enable flag, or the stored output type again.
void ReapplyType() {
  if (g_path.output_type == 4) {
    Common(3, 1);
    g_path.audio_enable = 0;
  } else {
    ioapas_SetOutputType(g_path.output_type);
  }
}

}  // namespace

KernMutex* ioapas_AudioMutex() {
  if (!g_mutex_made) {
    KernSchedLockGuard lock;
    if (!g_mutex_made) {
      kern_MutexInit(&g_mutex);
      g_mutex_made = true;
    }
  }
  return &g_mutex;
}

// ---- Composition and sending ----------------------------------------------------

void ioapas_ApplyAllRoutes() {
  MutexGuard guard;
  dsp_AudioReset();
  dsp_SetAudioEnable(0);
  g_pair_count = 0;
  switch (g_path.mode) {
    case 0: break;
    case 1: CollectMode1(); break;
    case 2:
      Collect(g_shared23);
      CollectMode2();
      break;
    case 3: Collect(g_shared23); break;
    default: SYS_FATAL(g_path.mode, 0);
  }
  Collect(g_common);
  if (g_pair_count != 0) SendPending();
  dsp_SetAudioEnable(g_path.audio_enable);
}

void ioapas_ApplyMode1Routes() {
  MutexGuard guard;
  g_pair_count = 0;
  CollectMode1();
  Collect(g_common);
  if (g_path.mode1_enable != 0) SendPending();
}

void ioapas_ApplyMode2Routes() {
  MutexGuard guard;
  g_pair_count = 0;
  Collect(g_shared23);
  CollectMode2();
  Collect(g_common);
  if (g_path.mode2_enable != 0) SendPending();
}

void ioapas_SetAudioVariant(uint32_t variant) {
  MutexGuard guard;
  g_path.variant = variant;
  dsp_SetAudioVariant(static_cast<uint16_t>(variant));
}

uint32_t ioapas_AudioVariant() { return g_path.variant; }

void ioapas_EnterPathMode1() {
  g_path.mode1_enable = 1;
  ioapas_ApplyMode1Routes();
  g_path.mode = 1;
}

void ioapas_EnterPathMode2() {
  g_path.mode2_enable = 1;
  ioapas_ApplyMode2Routes();
  g_path.mode = 2;
}

void ioapas_LeavePathMode() {
  g_path.mode1_enable = 0;
  g_path.mode2_enable = 0;
  g_path.mode = 0;
}

namespace {
void EnterMode3(bool keep) {
  if (!keep) dsp_Cmd148(19);
  Common(1, 0);
  Common(2, 1);
  Common(3, 1);
  S23(0, 1);
  S23(1, keep ? 1 : 0);
  dsp_SetAudioEnable(1);
  dsp_SetAudioEnable2(1);
  g_path.mode = 3;
  g_path.audio_enable = 1;
  ioapas_ApplyAllRoutes();
}
}  // namespace

void ioapas_EnterPathMode3() { EnterMode3(false); }
void ioapas_EnterPathMode3Keep() { EnterMode3(true); }

void ioapas_LeavePathMode3() {
  Common(1, 1);
  Common(2, 0);
  S23(1, 1);
  dsp_SetAudioEnable(0);
  dsp_SetAudioEnable2(0);
  g_path.audio_enable = 0;
  g_path.mode = 1;
  ioapas_ApplyAllRoutes();
}

// ---- Route switches -------------------------------------------------------------

void ioapas_SetRouteEnable(uint32_t index, uint8_t on) {
  if (index >= AUD_MODE1_ROUTES) return;
  Mode1Entry(index).enabled = on;
}
void ioapas_Mode1RouteOn(uint32_t index) { ioapas_SetRouteEnable(index, 1); }
void ioapas_Mode1RouteOff(uint32_t index) { ioapas_SetRouteEnable(index, 0); }
void ioapas_Mode2RouteOn(uint32_t index) { M2(index, 1); }
void ioapas_Mode2RouteOff(uint32_t index) { M2(index, 0); }

// Route resources of the call-processing audio profiles. Entries 38 and 39
// lie past the mode-1 table and are ignored there; entry 37 comes back on
// release only with the board option, which this board does not set.
void ioapas_RouteEntry36Off() { ioapas_SetRouteEnable(36, 0); }
void ioapas_RouteEntry36On() { ioapas_SetRouteEnable(36, 1); }
void ioapas_ResourceRoutesOn() {
  constexpr uint32_t kOff[] = {35, 36, 37, 39};
  for (uint32_t e : kOff) ioapas_SetRouteEnable(e, 0);
  ioapas_SetRouteEnable(38, 1);
}
void ioapas_ResourceRoutesOff() {
  constexpr uint32_t kOn[] = {35, 36, 39};
  for (uint32_t e : kOn) ioapas_SetRouteEnable(e, 1);
  ioapas_SetRouteEnable(38, 0);
}

#define KR_M1_SWITCH(n)                         \
  void ioapas_M1Route##n##On() { M1(n, 1); }    \
  void ioapas_M1Route##n##Off() { M1(n, 0); }
KR_M1_SWITCH(3)
KR_M1_SWITCH(4)
KR_M1_SWITCH(7)
KR_M1_SWITCH(13)
KR_M1_SWITCH(16)
KR_M1_SWITCH(17)
KR_M1_SWITCH(18)
KR_M1_SWITCH(19)
KR_M1_SWITCH(22)
KR_M1_SWITCH(23)
KR_M1_SWITCH(24)
#undef KR_M1_SWITCH
void ioapas_Route0On() { M2(0, 1); }
void ioapas_Route0Off() { M2(0, 0); }
void ioapas_Route12On() { M2(12, 1); }
void ioapas_Route12Off() { M2(12, 0); }

void ioapas_Mode2SetA() {
  M2(14, 1);
  M2(15, 1);
  M2(9, 0);
  M2(8, 1);
}
void ioapas_Mode2ClearA() {
  M2(14, 0);
  M2(15, 0);
  M2(8, 0);
  M2(9, 1);
}
void ioapas_Mode2SetB() {
  M2(13, 1);
  M2(15, 1);
  M2(9, 0);
  M2(8, 1);
}
void ioapas_Mode2ClearB() {
  M2(13, 0);
  M2(15, 0);
  M2(8, 0);
  M2(9, 1);
}
void ioapas_RouteSet12() {
  M1(13, 0);
  M1(12, 1);
}
void ioapas_RouteSet13() {
  M1(13, 1);
  M1(12, 0);
}
void ioapas_RouteSet12And11() {
  M1(13, 0);
  M1(12, 1);
  M1(11, 1);
}
void ioapas_RouteSet13Only() {
  M1(12, 0);
  M1(11, 0);
  M1(13, 1);
}
void ioapas_RouteSet12And10() {
  M1(13, 0);
  M1(12, 1);
  M1(10, 1);
  dsp_Cmd79(1);
}
void ioapas_RouteSet13Back() {
  M1(12, 0);
  M1(10, 0);
  M1(13, 1);
  dsp_Cmd79(0);
}
void ioapas_RouteSet125() {
  M1(1, 1);
  M1(2, 1);
  M1(5, 1);
}
void ioapas_RouteClear125() {
  M1(1, 0);
  M1(2, 0);
  M1(5, 0);
}
void ioapas_Shared23SetA() {
  S23(0, 0);
  S23(1, 0);
  S23(2, 0);
  S23(4, 0);
  S23(3, 1);
}
void ioapas_Shared23SetB() {
  S23(0, 1);
  S23(1, 1);
  S23(4, 1);
  S23(3, 0);
  if (g_path.shared23_entry2 != 0) S23(2, 1);
}
void ioapas_EnableShared23Entry2() {
  g_path.shared23_entry2 = 1;
  S23(2, 1);
}
void ioapas_Shared23Entry1Off() { S23(1, 0); }
void ioapas_Shared23Entry1On() { S23(1, 1); }

// ---- Route groups (mode-2 indices) ------------------------------------------------

void ioapas_SetRouteSelector(uint8_t selector) { g_path.selector = selector; }

namespace {
void Choose15Or20(bool selector) {
  const uint8_t by21 = g_path.route21 != 0 ? 0 : 1;
  if (selector) {
    M2(20, 0);
    M2(15, by21);
  } else {
    M2(15, 0);
    M2(20, by21);
  }
}
}  // namespace

void ioapas_SelectRoute15Or20() { Choose15Or20(g_path.selector != 0); }

void ioapas_Route21On() {
  M1(21, 1);
  g_path.route21 = 1;
  Choose15Or20(false);
}

void ioapas_Route21Off() {
  M1(21, 0);
  g_path.route21 = 0;
  Choose15Or20(g_path.selector != 0);
}

// The sequential tone's routes are those of the current route set: applied again.
void ioapas_SeqToneRouteSelect() { ioapas_ApplyAllRoutes(); }

void ioapas_SelectRoute10() {
  if (g_path.selector != 0) {
    ioapas_Route10OnUnlessLatched();
  } else {
    M2(10, 0);
  }
}

void ioapas_Route10OnUnlessLatched() {
  if (g_path.latch == 0) M2(10, 1);
}

void ioapas_RouteLatch() {
  M2(1, 1);
  g_path.latch = 1;
  M2(10, 0);
}

void ioapas_RouteUnlatch() {
  M2(1, 0);
  g_path.latch = 0;
  ioapas_Route10OnUnlessLatched();
}

void ioapas_RouteGroupLatch() {
  g_path.latch_request = 1;
  ioapas_RouteLatch();
}

void ioapas_RouteGroupReleaseLatch() {
  ioapas_RouteUnlatch();
  g_path.latch_request = 0;
}

namespace {
void GroupRouteOn(uint32_t route) {
  if (g_path.latch != 0) ioapas_RouteUnlatch();
  S23(4, 0);
  M2(route, 1);
}
void GroupRouteOff(uint32_t route) {
  S23(4, 1);
  M2(route, 0);
  if (g_path.latch_request != 0) ioapas_RouteLatch();
}
}  // namespace

void ioapas_Route2On() { GroupRouteOn(2); }
void ioapas_Route5On() { GroupRouteOn(5); }
void ioapas_Route16On() { GroupRouteOn(16); }
void ioapas_Route3On() { GroupRouteOn(3); }
void ioapas_Route2Off() { GroupRouteOff(2); }
void ioapas_Route5Off() { GroupRouteOff(5); }
void ioapas_Route16Off() { GroupRouteOff(16); }
void ioapas_Route3Off() { GroupRouteOff(3); }

void ioapas_Route4ForVariant() {
  switch (g_path.variant) {
    case 0:
      if (g_path.latch != 0) ioapas_RouteUnlatch();
      M2(4, 1);
      S23(6, 0);
      S23(7, 0);
      break;
    case 1:
      M2(4, 0);
      M2(20, 0);
      S23(6, 1);
      break;
    case 3:
      M2(4, 0);
      M2(25, 0);
      S23(7, 1);
      break;
    default: M2(4, 0); break;
  }
}

void ioapas_Route4Restore() {
  M2(4, 0);
  if (g_path.variant == 1) {
    M2(20, 1);
    S23(6, 0);
  } else if (g_path.variant == 3) {
    M2(25, 1);
    S23(7, 0);
  }
  if (g_path.latch_request != 0) ioapas_RouteLatch();
}

// ---- Output type ------------------------------------------------------------------

void ioapas_SetOutputType(uint32_t type) {
  g_path.output_type = type;
  if (type == 4) return;
  Common(3, 1);
  g_path.audio_enable = 1;
  if (type == 3) S23(5, 1);
  switch (g_path.variant) {
    case 1:
      if (type == 1) M2(21, 1);  // M2V12 entry 1
      if (type == 2) {
        S23(8, 1);
        S23(9, 1);
      }
      break;
    case 3:
      if (type == 1) M2(26, 1);  // M2V3B entry 1
      if (type == 2) {
        S23(8, 1);
        S23(9, 1);
      }
      if (type == 1 || type == 2) M1(37, 0);
      break;
    default: M2(6, 1); break;
  }
}

void ioapas_ClearOutputType() {
  S23(5, 0);
  M2(6, 0);
  S23(8, 0);
  S23(9, 0);
  M2(21, 0);
  M2(26, 0);
  M1(37, 1);
  if (CommonOn(2)) return;
  if (CommonOn(0)) {
    ioapas_ToneSourceOn();
  } else {
    Common(3, 1);
    g_path.audio_enable = 0;
    g_path.output_type = 4;
  }
}

void ioapas_ToneSourceOn() {
  Common(0, 1);
  if (CommonOn(2)) return;
  Common(3, 1);
  g_path.audio_enable = 1;
}

void ioapas_ToneSourceOff() {
  Common(0, 0);
  if (CommonOn(2)) return;
  ReapplyType();
}

void ioapas_Common2On() {
  S23(0, 0);
  S23(1, 0);
  S23(4, 0);
  S23(3, 1);
  Common(2, 1);
  Common(3, 0);
  g_path.audio_enable = 1;
  g_path.common2 = 1;
}

void ioapas_Common2Off() {
  g_path.common2 = 0;
  Common(2, 0);
  S23(0, 1);
  S23(1, 1);
  S23(4, 1);
  S23(3, 0);
  if (CommonOn(0)) {
    ioapas_ToneSourceOn();
  } else {
    ReapplyType();
  }
}

bool ioapas_IsCommon2On() { return g_path.common2 != 0; }

// ---- Test support -----------------------------------------------------------------

AudioRoute* ioapas_RouteTable(AudRouteTable table, uint32_t* count) {
  switch (table) {
    case AUD_TABLE_COMMON: *count = 4; return g_common.e;
    case AUD_TABLE_M2V3B: *count = 4; return g_m2v3b.e;
    case AUD_TABLE_M2V12: *count = 5; return g_m2v12.e;
    case AUD_TABLE_M2V0: *count = 20; return g_m2v0.e;
    case AUD_TABLE_SHARED23: *count = 10; return g_shared23.e;
    case AUD_TABLE_V3: *count = 6; return g_v3.e;
    case AUD_TABLE_M1V2B: *count = 2; return g_m1v2b.e;
    case AUD_TABLE_M1V1: *count = 7; return g_m1v1.e;
    case AUD_TABLE_M1V0: *count = 25; return g_m1v0.e;
    case AUD_TABLE_COUNT: break;
  }
  SYS_FATAL(table, 0);
}

namespace {
struct OutputBoost {
  int16_t scalar;
  bool valid;
};
OutputBoost g_boost;
}  // namespace

void ioapas_OutputBoostSet(int16_t scalar) { g_boost = {scalar, true}; }
bool ioapas_OutputBoostGet(int16_t* scalar) {
  *scalar = g_boost.scalar;
  return g_boost.valid;
}

void ioapas_SetPathModeForTest(uint32_t mode) { g_path.mode = mode; }
uint32_t ioapas_PathMode() { return g_path.mode; }
uint8_t ioapas_AudioEnableFlag() { return g_path.audio_enable; }

void ioapas_RoutesTestReset() {
  LoadAll();
  g_path = kPathStart;
  g_pair_count = 0;
  g_mutex_made = false;
  g_boost = {};
}
