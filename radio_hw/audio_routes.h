// Audio routes: the DSP's route list (which source bus feeds which sink node)
// composed from constant route tables whose enable bytes live in writable
// memory, for the current audio path mode and variant, and sent as opcode 25.
//
// AudioRoute: sink 0..70, source 0..45 or 46 (the chain's current source),
// next source (46: unchanged), enabled. Walking a table in order, each
// enabled entry yields {source, sink} (46 replaced by the current source) and
// then, when its next source is not 46, makes it the current source; a
// disabled entry yields nothing. The current source starts as the first
// entry's source field, enabled or not.
//
// Two index spaces switch entries: mode-1 (0..24 M1V0, 25..31 M1V1, 32..37
// V3) and mode-2 (0..19 M2V0, 20..24 M2V12, 25..28 M2V3B). Common and
// Shared23 entries change only through the named operations.
//
// Locking: composition and sending hold the audio mutex
// (ioapas_AudioMutex, created on first use; the IO_HI start takes the same
// one); the enable bytes are written without it by the CP task and test
// commands. Route switches send nothing: the caller applies the routes.
#pragma once

#include "drivers/upcalls.h"  // ioapas_/iotxrx_/dsp_ calls the driver tasks make

#include <cstdint>

#include "platform/kernel/kernel.h"

constexpr uint32_t AUD_ROUTE_CURRENT = 46;  // source: the chain's current one; next: unchanged
constexpr uint32_t AUD_ROUTE_PAIRS_MAX = 71;
constexpr uint32_t AUD_MODE1_ROUTES = 38;
constexpr uint32_t AUD_MODE2_ROUTES = 29;

struct AudioRoute {
  uint32_t sink;
  uint32_t source;
  uint32_t next;
  uint8_t enabled;
};

enum AudRouteTable : uint32_t {
  AUD_TABLE_COMMON, AUD_TABLE_M2V3B, AUD_TABLE_M2V12, AUD_TABLE_M2V0, AUD_TABLE_SHARED23,
  AUD_TABLE_V3, AUD_TABLE_M1V2B, AUD_TABLE_M1V1, AUD_TABLE_M1V0, AUD_TABLE_COUNT,
};


void ioapas_ApplyAllRoutes();
void ioapas_ApplyMode1Routes();
void ioapas_ApplyMode2Routes();
uint32_t ioapas_AudioVariant();
void ioapas_EnterPathMode1();
void ioapas_EnterPathMode2();
void ioapas_LeavePathMode();
void ioapas_EnterPathMode3();
void ioapas_EnterPathMode3Keep();
void ioapas_LeavePathMode3();

void ioapas_SetRouteEnable(uint32_t index, uint8_t on);  // mode-1; above 37 ignored
void ioapas_RouteEntry36Off();
void ioapas_RouteEntry36On();
void ioapas_ResourceRoutesOn();   // 35, 36, 37, 39 off; 38 on
void ioapas_ResourceRoutesOff();  // 35, 36, 39 on; 38 off
void ioapas_Mode1RouteOn(uint32_t index);
void ioapas_Mode1RouteOff(uint32_t index);
void ioapas_Mode2RouteOn(uint32_t index);   // above 28 traps
void ioapas_Mode2RouteOff(uint32_t index);

// Single-route switches: mode-1 routes 3, 4, 7, 13, 16..19, 22..24; mode-2 0 and 12.
void ioapas_M1Route3On();
void ioapas_M1Route3Off();
void ioapas_M1Route4On();
void ioapas_M1Route4Off();
void ioapas_M1Route7On();
void ioapas_M1Route7Off();
void ioapas_M1Route13On();
void ioapas_M1Route13Off();
void ioapas_M1Route16On();
void ioapas_M1Route16Off();
void ioapas_M1Route17On();
void ioapas_M1Route17Off();
void ioapas_M1Route18On();
void ioapas_M1Route18Off();
void ioapas_M1Route19On();
void ioapas_M1Route19Off();
void ioapas_M1Route22On();
void ioapas_M1Route22Off();
void ioapas_M1Route23On();
void ioapas_M1Route23Off();
void ioapas_M1Route24On();
void ioapas_M1Route24Off();
void ioapas_Route0On();
void ioapas_Route0Off();
void ioapas_Route12On();
void ioapas_Route12Off();

// Route sets.
void ioapas_Mode2SetA();
void ioapas_Mode2ClearA();
void ioapas_Mode2SetB();
void ioapas_Mode2ClearB();
void ioapas_RouteSet12();
void ioapas_RouteSet13();
void ioapas_RouteSet12And11();
void ioapas_RouteSet13Only();
void ioapas_RouteSet12And10();
void ioapas_RouteSet13Back();
void ioapas_RouteSet125();
void ioapas_RouteClear125();
void ioapas_Shared23SetA();
void ioapas_Shared23SetB();
void ioapas_EnableShared23Entry2();
void ioapas_Shared23Entry1Off();
void ioapas_Shared23Entry1On();

// Route groups.
void ioapas_SetRouteSelector(uint8_t selector);
void ioapas_SelectRoute15Or20();
void ioapas_Route21On();
void ioapas_Route21Off();
void ioapas_SelectRoute10();
// The sequential tone route of sub-types 3 and 5: its own selection is not
// built yet; the routes are re-applied.
void ioapas_SeqToneRouteSelect();
void ioapas_Route10OnUnlessLatched();
void ioapas_RouteLatch();
void ioapas_RouteUnlatch();
void ioapas_RouteGroupLatch();
void ioapas_RouteGroupReleaseLatch();
void ioapas_Route2On();
void ioapas_Route5On();
void ioapas_Route16On();
void ioapas_Route3On();
void ioapas_Route2Off();
void ioapas_Route5Off();
void ioapas_Route16Off();
void ioapas_Route3Off();
void ioapas_Route4ForVariant();
void ioapas_Route4Restore();

// Output type of the Common table.
void ioapas_SetOutputType(uint32_t type);
void ioapas_ClearOutputType();
void ioapas_ToneSourceOn();
void ioapas_ToneSourceOff();
void ioapas_Common2On();
void ioapas_Common2Off();
bool ioapas_IsCommon2On();
// The output audio boost scalar (Q2.13) set by the test console, with its
// valid flag: false until set.
void ioapas_OutputBoostSet(int16_t scalar);
bool ioapas_OutputBoostGet(int16_t* scalar);

// Test support: a table's entries, the path state, start values.
AudioRoute* ioapas_RouteTable(AudRouteTable table, uint32_t* count);
void ioapas_SetPathModeForTest(uint32_t mode);
uint32_t ioapas_PathMode();
uint8_t ioapas_AudioEnableFlag();
void ioapas_RoutesTestReset();
