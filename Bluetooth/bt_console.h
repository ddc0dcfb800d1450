// Bluetooth console application: 18 text commands that drive the Bluetooth
// side through the API facade, from the test console (command 553, CP task,
// console form: readable lines) or from the serial command protocol (a
// request record with an output function, run on BLUETOOTH_MAIN, remote
// form: short hexadecimal codes). One executor answers at once; results come
// back later as reports from the facade's call-backs (task 12), in the form
// of the most recent command.
//
// Keywords (command index = position): available, start, stop,
// discoverable, scan, stop_scan, pair, unpair, unpair_all, connect,
// disconnect, list, notify, pincode, bdaddr, spptx, spprx, discover.
// Commands above "start" are refused (status 3, no text) until an
// activation report succeeded. Arguments hold at most 19 characters (longer
// ones are cut). The state is shared by the CP task and task 12: it changes,
// and its tables are read, under the scheduler lock, never across the
// 200 ms waits of a console-form report.
#pragma once

#include <cstdint>

#include "Bluetooth/bt_api.h"
#include "core/console_reply.h"
#include "test_console/command_parser.h"

constexpr uint32_t BT_CONSOLE_COMMANDS = 18;
constexpr uint32_t BT_CONSOLE_ARG = 21;       // field size; 19 characters arrive
constexpr uint32_t BT_CONSOLE_ARG_COPY = 20;  // the copy's bound
constexpr uint32_t BT_CONSOLE_FOUND_MAX = 15;
constexpr uint32_t BT_CONSOLE_TEXT = 341;
constexpr uint32_t BT_CONSOLE_ID = 192;  // command id of 553
constexpr uint32_t BT_CONSOLE_REPORT_WAIT_MS = 200;
constexpr uint32_t BT_CONSOLE_HELP_LENGTH = 440;

enum BtConsoleLogCode : uint32_t {
  BT_LOG_CONSOLE_ENTRY = 2710,  // 553 without command or reply, or for another id (id, 192)
  BT_LOG_CONSOLE_REPLY = 2711,  // a report's reply could not be created (192, 0)
  BT_LOG_CONSOLE_EMPTY_ARG = 2712,  // a remote request announcing an empty argument, refused (index, count)
};

struct BtConsoleCommand {
  uint32_t index;
  uint16_t count;  // 0..2
  char arg1[BT_CONSOLE_ARG];
  char arg2[BT_CONSOLE_ARG];
};

// What a remote user's output function receives.
struct BtConsoleOutput {
  uint32_t status;
  uint8_t final;
  char text[BT_CONSOLE_TEXT];  // at most 339 characters
};
using BtConsoleOutputFn = void (*)(const BtConsoleOutput* output);

struct BtRemoteRequest {
  uint32_t index;
  uint8_t count;
  char arg1[BT_CONSOLE_ARG_COPY];
  char arg2[BT_CONSOLE_ARG_COPY];
  BtConsoleOutputFn output;
};

void cctm_Cmd553(ConsoleCommand* c, ConsoleReply* reply);
void bt_ConsoleRemoteRequest(const BtRemoteRequest* request);  // any task: posts to task 12
void bt_ConsoleRemoteRun(const BtRemoteRequest* request);      // task 12
void bt_ConsoleExecute(const BtConsoleCommand* command, ConsoleReply* reply);
void bt_ConsolePrint(const char* text);
void bt_ConsoleReport(const char* text, uint32_t status);

// Reports (facade call-backs, task 12).
void bt_ConsoleOnPairedList(uint8_t count, BtDeviceSummary* devices);
void bt_ConsoleOnFound(const BtDeviceSummary* device);
void bt_ConsoleOnScanEnded(uint32_t a, uint32_t b);
void bt_ConsoleOnActivation(uint32_t result);
void bt_ConsoleOnPairing(uint64_t address, uint32_t ok);
void bt_ConsoleOnPinRequest(uint64_t address);
void bt_ConsoleOnUnpairing(uint64_t address, uint32_t ok);
void bt_ConsoleOnUnpairAll(uint32_t ok);
void bt_ConsoleOnConnect(uint64_t address, uint32_t ok);
void bt_ConsoleOnLinkLost(uint64_t address);
void bt_ConsoleOnDisconnect(uint64_t address, uint32_t ok);
void bt_ConsoleOnTxDone(uint64_t address, uint32_t ok);
void bt_ConsoleOnRxData(uint64_t address, uint8_t* data, uint32_t length);
void bt_ConsoleOnServices(uint64_t address, uint32_t mask);

// Test support: back to the zero state.
void bt_ConsoleTestReset();
