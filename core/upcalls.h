// What core needs of the layers above it. Core comes first and includes
// nothing later; each function here is defined by the layer named beside it
// and bound at link time. One declaration per call, each the only one.
#pragma once

#include <cstdint>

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

// ---- The Bluetooth stack's block pool (Bluetooth: bt_kit_pool.cpp) -------------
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

// ---- Data-port channel services (packet_data: pd_port_channel.cpp; ----------
// ---- location: loc_port_channel.cpp) -------------------------------------------
//
// The operations table of a data-port channel: open, close and three more,
// called through sys_PortChannelOp1..3.
struct PortChannelOps {
  uint32_t (*open)(uint32_t slot, uint32_t argument);
  void (*close)(uint32_t slot);
  void (*op1)(uint32_t slot);
  void (*op2)(uint32_t slot);
  void (*op3)(uint32_t slot);
};
// Non-zero when the service opened its side of the channel.
uint32_t pd_PortChannelOpen(uint32_t slot, const PortChannelOps* ops, uint32_t argument);
uint32_t loc_PortChannelOpen(uint32_t slot, const void* pointer, uint32_t value);
// The operations tables of the two services.
const PortChannelOps* pd_PortChannelOps();
const PortChannelOps* loc_PortChannelOps();
