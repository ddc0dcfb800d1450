// A booted radio with the programming protocol assigned to one logical port,
// and the host's end of that port: ports 1 and 2 through the UART model,
// ports 3 and 4 through a host pipe joined to the port's buffer pipe.
// Replies are collected while the machine runs in short steps, so a chunked
// transfer always finds room for its next chunk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/task.h"

#include "drivers/buffer_pipe.h"
#include "drivers/serial_device.h"
#include "drivers/serial_port_manager.h"
#include "drivers/socket_device.h"
#include "platform/board/serial_block.h"
#include "prog/prog_protocol.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/radio_hw/audio_start.h"
#include "tests/core/boot_resets.h"

// Bytes as upper-case hexadecimal text: command parameters and failure messages.
inline std::string Hex(const std::vector<uint8_t>& b) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t v : b) {
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

class ProgTest : public DriverTest {
 protected:
  void SetUp() override {
    ResetProg();
    io_SocketDeviceTestReset();
    DriverTest::SetUp();
    StartAudioOnCp();  // "b" and the announcement rows reach the announcement store
  }

  // Gives port to the protocol; the session's first prompt is taken.
  void Open(uint8_t port) {
    port_ = port;
    if (port == 3 || port == 4) {
      ASSERT_EQ(io_OpenBufferDevice(&host_, port), 0u);
      IoDevice* pair[2] = {io_PortGetDevice(port), host_};
      io_DevLink(pair, 2);
    }
    io_PortPostAssign(port, IO_PORT_OWNER_PROGRAMMING, &g_prog_PortOps);
    ASSERT_EQ(Take(), std::vector<uint8_t>{'>'});
    ASSERT_TRUE(prog_HasSession());
  }

  // Takes the port away from the protocol (the session closes).
  void Release() {
    io_PortPostEvent(port_);
    tk::RunFor(10);
    if (host_ != nullptr) io_DevClose(&host_);
  }

  // Runs fn on the protocol's task (FS_CLIENT), as the protocol's own code runs.
  void OnTask(std::function<void()> fn) {
    static std::function<void()> job;
    static bool done;
    job = std::move(fn);
    done = false;
    sys_PostCallNoArgs(TASK_FS_CLIENT, [](void*) {
      job();
      done = true;
    });
    ASSERT_EQ(tk::RunUntil([] { return done; }, 1'000), KERN_RUN_CONDITION);
  }

  // Host to radio, in pieces the radio's receive buffers take while it reads.
  void SendBytes(const std::vector<uint8_t>& bytes) {
    constexpr size_t kPiece = 256;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
      const size_t n = std::min(kPiece, bytes.size() - at);
      if (at != 0) tk::RunFor(2);
      if (host_ != nullptr) {
        ASSERT_EQ(io_DevWrite(host_, bytes.data() + at, static_cast<uint16_t>(n)), n);
      } else {
        board_SerialFeed(Controller(), bytes.data() + at, n);
      }
    }
  }
  void Send(const std::string& text) { SendBytes(std::vector<uint8_t>(text.begin(), text.end())); }

  // Runs ms in 5 ms steps, taking what the radio sends.
  std::vector<uint8_t> Take(uint64_t ms = 30) {
    std::vector<uint8_t> out;
    for (uint64_t t = 0; t < ms; t += 5) {
      tk::RunFor(5);
      Drain(&out);
    }
    return out;
  }
  std::string TakeText(uint64_t ms = 30) {
    const std::vector<uint8_t> b = Take(ms);
    return std::string(b.begin(), b.end());
  }

  // One line (the carriage return is added) and everything it brings back.
  std::string Command(const std::string& line, uint64_t ms = 30) {
    Send(line + "\r");
    return TakeText(ms);
  }
  std::vector<uint8_t> Command(std::vector<uint8_t> line, uint64_t ms = 30) {
    line.push_back(0x0D);
    SendBytes(line);
    return Take(ms);
  }

  uint8_t port_ = 0;
  IoDevice* host_ = nullptr;

 private:
  // UART controller behind logical ports 0, 1 and 2.
  uint32_t Controller() const {
    static constexpr uint32_t kController[3] = {2, 0, 1};
    return kController[port_];
  }
  void Drain(std::vector<uint8_t>* out) {
    uint8_t buf[256];
    for (;;) {
      const size_t n =
          host_ != nullptr ? io_DevRead(host_, buf, sizeof buf) : board_SerialTake(Controller(), buf, sizeof buf);
      if (n == 0) return;
      out->insert(out->end(), buf, buf + n);
    }
  }
};
