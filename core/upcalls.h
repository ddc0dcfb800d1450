// What core needs of the layers above it. Core comes first and includes
// nothing later; each function and table here is bound at link time, and
// "(folder: file)" on its line, in the comment above it or in its section's
// heading names the file that defines it (the layer check holds both to the
// symbol tables). One declaration per call, each the only one.
#pragma once

#include <cstdint>

#include "core/startup.h"
#include "core/task.h"

// ---- The composition root (system: task_table.cpp) ------------------------------
//
// The task table the task framework runs, and each task's body for the
// start-up thread.
extern const TaskRow g_TaskTable[SYS_TASK_COUNT];
extern const TaskBody g_TaskBodies[SYS_TASK_COUNT];

// ---- The composition root's start-up list (system: startup_list.cpp) ------------
//
// The application start routine: the start-up call list, ending with
// sys_StartupThreadCreate.
void sys_AppStart();
// What the start-up thread runs of the layers above core. After task `task`
// has run its entry in its own thread (the start-up thread kicks the
// watchdog here):
void sys_StartupAfterTaskEntry(uint32_t task);
// The crash path: shows the error screen unless the codeplug says not to;
// returns the shutdown loop's flag (1: the screen was not shown).
uint32_t sys_StartupCrashScreen();
// Under the scheduler lock before the release: commits what the task entries
// changed in the persistent variables.
void sys_StartupCommit();
// Under the scheduler lock after the release: starts the file system's
// background work.
void sys_StartupBackgroundStart();

// ---- The crash dump file (storage: error_dump_file.cpp, flash_fs.cpp) ----------
//
// The fatal-error routine keeps its record as "err/1" at the next start.

// In the FS_CLIENT task: starts the file system's requests (start-up never
// reaches that step on the crash path), creates "err/1" and writes length
// bytes of text into it; returns once the file is durable. False when the
// file system is not mounted (nothing written). A refused request stops the
// system.
bool fs_DumpFileSave(const char* text, uint32_t length);
bool fs_DumpFileExists();
// Copies min(size - 1, file size - offset) bytes from offset and ends them
// with a zero byte; 0 at or past the end; size 0 copies nothing. False
// (nothing copied) when the file does not exist.
bool fs_DumpFileRead(char* dst, uint32_t offset, uint32_t size, uint32_t* copied);
// 0 once mounted, 1 when not mounted.
uint32_t fs_ClientReady();

// ---- The Bluetooth stack's block pool (Bluetooth: port/bt_kit_pool.cpp)
//
// bt_FreeKitPoolBlock takes p back into the stack's pool when p is one of its
// blocks and returns 1; otherwise it leaves p alone and returns 0, and the
// caller (sys_FreePooled) frees it to the heap.
uint32_t bt_FreeKitPoolBlock(void* p);

// ---- The board's quiet state (drivers: board_bringup.cpp) ----------------------
//
// The last step of a reboot: puts the board's drivers into their quiet state.
void io_BoardPowerDown();

// ---- The platform variant (drivers: board_bringup.cpp) -------------------------
//
// The hardware platform variant of this build (node ids follow it).
uint32_t io_GetPlatformVariant();

// ---- Bearer kinds of the two-slot bearer registry --------------------------------
//
// The bearer manager's call-back record, handed to a kind's create and kept
// by the bearer: connect result (bearer, status 0 connected / 2 rejected by
// the network / other failed, address), disconnected after a requested
// disconnect, connected without a pending connect (bearer, address), lost.
struct BearerCallbacks {
  void (*connectResult)(uint32_t bearer, uint32_t status, uint32_t address);
  void (*down)(uint32_t bearer);
  void (*connected)(uint32_t bearer, uint32_t address);
  void (*lost)(uint32_t bearer);
};
// A kind's operations, in this order: create (slot, call-back record,
// codeplug record) -> non-zero when the bearer exists, destroy, connect,
// disconnect, set default (its interface becomes the default route).
struct PortChannelOps {
  uint32_t (*create)(uint32_t slot, const BearerCallbacks* callbacks, uint16_t record);
  void (*destroy)(uint32_t slot);
  void (*connect)(uint32_t slot);
  void (*disconnect)(uint32_t slot);
  void (*setDefault)(uint32_t slot);
};
// Kind 0, IP over SNDCP (packet_data: bearer/sndcp_bearer.cpp).
const PortChannelOps* pd_SnBearerOps();
// Kind 1, IP over conventional P25 packet data (location: datalink/conventional_bearer.cpp).
const PortChannelOps* loc_PortChannelOps();
// ---- The DSP link (radio_hw: dsp_command.cpp) -----------------------------------
//
// Stops the DSP link; the pre-restart sequence calls it before the board's
// quiet state, once or twice on the way to a restart.
void dsp_LinkStop();

// ---- The shutdown loop's board (drivers: shutdown_board.cpp) -------------------
//
// After the pre-restart: the digital I/O defaults and the SPI controller again.
void io_ShutdownBoardRestart();
// Digital inputs 25 and 26 as they read now: 1 asserted, 0 not, 2 for an
// input the board does not have and for any other input.
uint32_t io_ShutdownInputRead(uint32_t input);
// Samples the ADC; then whether channel 2 is in its middle band, and whether
// it has not left its band 1.
void io_ShutdownAdcSample();
bool io_ShutdownDockInMidBand();
bool io_ShutdownDockStillMid();
// Drives the power routine's outputs (digital lines 64 and 10) high or low.
void io_ShutdownPowerOutputs(bool high);

// ---- The PERS task's services (pers: pers_power_services.cpp) ------------------
//
// Optional accessory inputs of the shutdown loop: which 0 A, 1 B, 2 C.
// Configured: 1 when the codeplug configures it; asserted: 1 when configured
// and its line reads 1.
uint32_t pers_OptionalInputConfigured(uint32_t which);
uint32_t pers_OptionalInputAsserted(uint32_t which);

// ---- Power-down steps of the PERS task (pers: core/pers_startup.cpp) -----------
// The PERS mode to 6.
void pers_SetPowerDownMode();

// ---- (pers: status/request_services.cpp) -----------------------------------------
// Persistent variable 58 to 0 in its own update session.
void pers_ClearNv58();

// ---- (pers: services/pers_posting.cpp) -------------------------------------------
// Message 0x1C9C with an indicator event, the value's low byte sent.
void pers_PostIndicatorEvent(uint32_t indicator, uint32_t value);

// ---- The power-down's storage steps (storage: power_down_storage.cpp) ----------
//
// Item 73 (one byte) to 0 inside an update session.
void nv_PowerDownItem73Clear();
// Opens and closes an update session with a waiter: once the commit is
// durable and when the file system has unwritten changes, asks for its
// flush and then the block manager's; flushed runs when both are done (in
// the task of the last completion). With nothing to flush, flushed never runs.
void nv_PowerDownCommit(void (*flushed)());

// ---- Structured event logs (drivers: structured_log.cpp) -----------------------
void log_SmlogStop();

// ---- Over-the-air programming (otap: otap.cpp) ---------------------------------
void otap_PowerDownNotify();

// ---- Trunking deregistration (trunking: trk_deregister.cpp) --------------------
//
// Posts the deregistration to the PERS task (the request copied) and calls
// request.done when it is over.
struct TrkDeregisterRequest {
  uint8_t mode3;  // 1 when the power-down mode is 3
  void (*done)();
};
void trk_DeregisterPost(const TrkDeregisterRequest* request);

// ---- Packet data (packet_data: data_port/data_port.cpp) ---------------------------
// The serial data port's power-down: closes the up links (on the CP task).
void pd_PortShutdown();
