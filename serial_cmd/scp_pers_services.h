// Serial command protocol services of the PERS dispatch: the session's
// port owner operations and the CP events it takes. Not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "drivers/serial_port_manager.h"

extern const PortOwnerOps scp_PortOps;

void scp_OnEvent0C06();
void scp_OnEvent0C24();
void scp_OnEvent0C35();
uint32_t scp_PortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void scp_PortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
// The protocol's hook on the PERS hub: every hub message but 0x2400..0x2408.
void scp_OnPersMessage(TaskMessage* m);

// Frames of type "b": a 251-byte block, the text in bytes 0..249 and its
// length in byte 250. The hook gets each received frame's block (valid during
// the call); scp_SendFrame copies the block it is given.
constexpr uint32_t SCP_FRAME_BLOCK = 251;
constexpr uint32_t SCP_FRAME_TEXT_MAX = 250;
using ScpFrameHookFn = void (*)(const uint8_t* block);
void scp_SetFrameHook(ScpFrameHookFn fn);
void scp_SendFrame(const uint8_t* block);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct ScpPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  ScpFrameHookFn frame_hook;      // scp_SetFrameHook
  std::vector<std::string> frames;  // the texts scp_SendFrame was given
};
ScpPersFake* scp_PersFake();
void scp_PersFakeReset();
