// Programmable I/O functions and lines.
//
// The codeplug's line table (instance 1, table 0x37) gives each of the 22
// logical lines 18..39 a role. An input line runs one of the 64 indexed
// operations with two arguments whenever it changes; an output line carries
// one of the 66 numbered I/O functions (0..65), which follow the radio's state
// (call, emergency, alerts ...). The board has lines 18..35 as the digital
// I/O driver's lines 0..17; 36..39 it lacks, and what would go to them is
// reported to an attached device instead (the lacking-line record).
//
// Table 0x37, one record per line (all read as unsigned):
//   FIELD  WIDTH  INPUT (0x02 = 1)             OUTPUT (0x02 = 2)
//   0x00   16     logical line 18..39          logical line 18..39
//   0x01   16     operation 0..63              function 0..65
//   0x02   16     direction 1                  direction 2 (0: record unused)
//   0x03   16     active level                 default value (the active level)
//   0x04   16     argument 1                   -
//   0x05   16     argument 2                   -
//   0x06   16     mirrored output line, 0 none -
//   0x07   32     -                            profile word of the line's functions
//   0x08   1      -                            1 toggle type, 0 set type
//   0x09   32     -                            kept when the function is 53
// A function named by two output records takes the second line as its
// second output line.
//
// Ownership of the driver's lines: an input is claimed with a 20 ms level
// debounce and gets its change call-back at the services start; a claim the
// driver refuses (another driver's line, no pin) is logged and the line
// stays unconfigured, so no other driver's call-back is ever replaced. An
// output is configured once per pass; only lines configured here (result 0)
// are ever driven, and only those go into the driver's remembered-output
// mask. The driver's call-back runs outside the PERS task and only posts
// (driver line, level) to it.
//
// Everything runs on the PERS task, except pers_IoFunctionSetEx (also the
// location module's call-back, at once, on its task: it runs under the
// scheduler lock) and the posting call-backs.
//
// Messages sent (integers big-endian; address bytes at 8..11; "node, port"
// are the local ones; all are copies to the PERS task):
//   0x2003  20  8 u32 operation; 12 u8 1 active / 0; 14 u16 argument 1;
//               16 u16 argument 2
//   0x1C9B  40  6, 1, node, port; 12 u32 function; 16 u8 explicit; 17 u8 state;
//               18 u8 argument; 19 u8 set flag; 20 u8 0; 21 name (15 bytes);
//               36 u8 name length
//   0x1C9A  28  6, 1, node, port; 12 u32 line; 16 u32 default; 20 u8 0; 24 u32 1
//   0x1C9D  20  6, 1, node, port; 12 u32 line; 16 u8 value
//   0x1CCA  20  node, 2, node, 2; 12 u32 1; 16 u8 notice flag; 17 u8 value
// Example: operation 4 on an active line, arguments 0 and 1:
//   00 14 20 03 00 00 00 00 | 00 00 00 00 | 00 00 00 04 | 01 00 00 00 | 00 01 00 00
//
// Messages taken by pers_IndexedOpDispatch: 0x1C9F (12 u32 line, 16 u32
// value), 0x2003 (as above), 0x209C (12 u8 form, 16 u32 function, 20 u8
// value, 24 u32 kind, 28 u8 flag = the argument), 0x2072 (16 u32 hold),
// 0x2008 (8 u8 value), 0x2009; every other id goes to the event outputs. A
// short message, a line outside 18..39 or a function above 65 is logged and
// dropped.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "pers/core/indexed_ops.h"  // IndexedOpHandler

constexpr uint32_t IO_LINE_FIRST = 18;
constexpr uint32_t IO_LINE_COUNT = 22;
constexpr uint32_t IO_LINE_LAST = IO_LINE_FIRST + IO_LINE_COUNT - 1;
constexpr uint32_t IO_BOARD_LINE_LAST = 35;
constexpr uint32_t IO_FUNCTION_COUNT = 66;
constexpr uint32_t IO_FUNCTION_NAME_CHARS = 15;
constexpr uint32_t IO_INPUT_DEBOUNCE_MS = 20;
constexpr uint32_t IO_TOGGLE_TAKEOVER_MS = 1000;

constexpr uint16_t PERS_MSG_IO_LINE_SET = 0x1C9F;
constexpr uint16_t PERS_MSG_IO_OPERATION = 0x2003;
constexpr uint16_t PERS_MSG_IO_FUNCTION_SET = 0x209C;
constexpr uint16_t PERS_MSG_SELECTOR_HOLD = 0x2072;
constexpr uint16_t PERS_MSG_PACKET_SERVICE_B = 0x2008;
constexpr uint16_t PERS_MSG_PACKET_SERVICE_A = 0x2009;
constexpr uint16_t PERS_MSG_IO_FUNCTION_REPORT = 0x1C9B;
constexpr uint16_t PERS_MSG_IO_LACKING_LINE = 0x1C9A;
constexpr uint16_t PERS_MSG_IO_LACKING_VALUE = 0x1C9D;
constexpr uint16_t PERS_MSG_LED_PAIR_NOTICE = 0x1CCA;
constexpr uint32_t PERS_IO_OPERATION_BYTES = 20;
constexpr uint32_t PERS_IO_FUNCTION_REPORT_BYTES = 40;
constexpr uint32_t PERS_IO_LACKING_LINE_BYTES = 28;
constexpr uint32_t PERS_IO_LACKING_VALUE_BYTES = 20;
constexpr uint32_t PERS_LED_PAIR_NOTICE_BYTES = 20;
// Their fields (the addressed form but 0x2003, which carries the operation
// where the address would be), one definition for the builders here and
// their readers (the heads' buttons and supervision, the engine):
constexpr uint32_t PERS_IO_REPORT_AT_FUNCTION = 12;   // 0x1C9B u32
constexpr uint32_t PERS_IO_REPORT_AT_EXPLICIT = 16;   // u8
constexpr uint32_t PERS_IO_REPORT_AT_STATE = 17;      // u8
constexpr uint32_t PERS_IO_REPORT_AT_ARGUMENT = 18;   // u8
constexpr uint32_t PERS_IO_REPORT_AT_SET = 19;        // u8
constexpr uint32_t PERS_IO_REPORT_AT_NAME = 21;       // IO_FUNCTION_NAME_CHARS
constexpr uint32_t PERS_IO_REPORT_AT_NAME_LENGTH = 36;
constexpr uint32_t PERS_IO_LINE_AT_LINE = 12;         // 0x1C9A, 0x1C9D u32
constexpr uint32_t PERS_IO_LINE_AT_DEFAULT = 16;      // 0x1C9A u32
constexpr uint32_t PERS_IO_LINE_AT_OPERATION = 24;    // 0x1C9A u32 1
constexpr uint32_t PERS_IO_VALUE_AT_VALUE = 16;       // 0x1C9D u8
static_assert(PERS_IO_REPORT_AT_FUNCTION == 12 && PERS_IO_REPORT_AT_NAME + 15 == PERS_IO_REPORT_AT_NAME_LENGTH &&
              PERS_IO_REPORT_AT_NAME_LENGTH < PERS_IO_FUNCTION_REPORT_BYTES);
static_assert(PERS_IO_LINE_AT_OPERATION + 4 == PERS_IO_LACKING_LINE_BYTES && PERS_IO_VALUE_AT_VALUE < PERS_IO_LACKING_VALUE_BYTES);

// Codeplug fields of the line table.
constexpr uint32_t IO_FIELD_LINE = 0x13700;
constexpr uint32_t IO_FIELD_ROLE = 0x13701;  // operation of an input, function of an output
constexpr uint32_t IO_FIELD_DIRECTION = 0x13702;
constexpr uint32_t IO_FIELD_LEVEL = 0x13703;
constexpr uint32_t IO_FIELD_ARGUMENT_1 = 0x13704;
constexpr uint32_t IO_FIELD_ARGUMENT_2 = 0x13705;
constexpr uint32_t IO_FIELD_MIRROR = 0x13706;
constexpr uint32_t IO_FIELD_PROFILE = 0x13707;
constexpr uint32_t IO_FIELD_TOGGLE = 0x13708;
constexpr uint32_t IO_FIELD_KEPT_WORD = 0x13709;
constexpr uint32_t IO_FIELD_RECORDS = 0x137FF;

enum : uint32_t {
  IO_DIRECTION_UNUSED = 0,  // a record that configures nothing
  IO_DIRECTION_INPUT = 1,
  IO_DIRECTION_OUTPUT = 2,
};

enum : uint32_t {
  IO_TYPE_SET = 0,
  IO_TYPE_TOGGLE = 1,
};

// Log line codes.
enum : uint32_t {
  PERS_LOG_IO_FUNCTION = 91701,        // a function above 65 (function, 0); from a caller it then traps
  PERS_LOG_IO_TYPE = 91702,            // a function type above 1 (function, type)
  PERS_LOG_IO_LINE = 91703,            // a line outside 18..39 (line, 0)
  PERS_LOG_IO_STATE = 91704,           // a state other than 0 and 1 (function, state)
  PERS_LOG_IO_OPERATION = 91705,       // an operation above 63 (operation, 0)
  PERS_LOG_IO_CATEGORY_CODE = 91707,   // a status event code other than 0, 1 (category, code)
  PERS_LOG_IO_CLAIM = 91708,           // the driver refused a line (line, result)
  PERS_LOG_IO_DIRECTION = 91709,       // a record direction other than 1, 2 (record, direction)
  PERS_LOG_IO_LINE_TWICE = 91710,      // an input line or a function's third line (line, role)
  PERS_LOG_IO_NOT_INPUT = 91711,       // 0x1C9F for a line with no input (line, 0)
};

// One logical line's input role; configured is 0 for lines with no input.
struct IoLine {
  uint8_t configured;
  uint32_t operation;  // an indexed operation 0..63
  uint16_t argument1;
  uint16_t argument2;
  uint32_t mirror;     // logical output line that follows the input, 0 none
};

struct IoFunction {
  uint32_t line;         // logical line 18..39, 0 none
  uint32_t type;         // IO_TYPE_SET or IO_TYPE_TOGGLE
  uint32_t state;        // 0 or 1
  char name[IO_FUNCTION_NAME_CHARS];
  uint32_t profile;      // 0x13707 of its line
  uint32_t second_line;  // logical line, 0 none
};

// The hub mode handlers' step for the ids listed above.
void pers_IndexedOpDispatch(TaskMessage* m);

// Sets a function: not explicit, state := value; explicit, a set type takes
// the value and a toggle type inverts on 1 (0 leaves it). Drives its lines
// and reports a change. A function above 65 traps.
void pers_IoFunctionSetEx(uint32_t function, uint32_t value, uint32_t explicit_set, uint32_t argument);
void pers_IoFunctionDrive(uint32_t function, uint32_t value);  // not explicit
// The function's output line, 0 none.
uint32_t pers_IoFunctionLine(uint32_t function);
// The first configured line that runs the operation: its logical line and
// argument 1 (either may be null); false when none does.
bool pers_IoLineFind(uint32_t operation, uint32_t* line, uint16_t* argument1);

// Change counters and the hook (device API). The hook runs on the PERS task
// after every counted change.
using PersIoLineHook = void (*)();
void pers_IoLineHookPost(PersIoLineHook hook);  // any task: posts the hook to the PERS task
uint32_t pers_IoLineCount(uint32_t line);       // 0 for a line outside 18..39 (logged)
void pers_IoLineCountersClear();                // counters and hook
void pers_IoLineChanged(uint32_t line);

// The call-backs handed out at configuration: the data link's (posts
// pers_IoFunctionDrive to the PERS task) and the location module's (sets the
// function at once).
struct LinkIoRecord;
struct LocIoRecord;
void pers_IoLinkHook(const LinkIoRecord* record);
void pers_IoFunctionSetFromRecord(const LocIoRecord* record);

// Start-up: lines cleared, then the pass over table 0x37 (outputs and
// inputs), then at the services start the reports, the line refresh and the
// input call-backs; in the radio mode the line of operation 23 is read.
void pers_IoLinesClear();
void pers_IoOutputsConfigure();
void pers_IoFunctionsRefresh();
void pers_IoFunctionsStart();
void pers_IoLinesRefresh();
void pers_IoTogglePoll();

// Inputs: a driver line's change (on the PERS task) and a logical line set
// from elsewhere (0x1C9F).
void pers_IoPinChanged(uint32_t pin, uint32_t value);
void pers_IoLineSet(uint32_t line, bool active);

// The lacking-line record: pers_IoUnassignedReport sends it once reported
// (0x1C9A, then 0x1C9D); pers_IoVirtualLineReport keeps a value and, once
// reported, sends 0x1C9D.
void pers_IoUnassignedReport();
void pers_IoVirtualLineReport(uint32_t line, uint32_t value);

// The event outputs: messages that set functions (see the table in the source).
void pers_IoEventOutputs(TaskMessage* m);

// The LED pair (driver lines 14 and 20) and its notice.
void pers_IoLedPairToggle(uint32_t value);
void pers_IoFunctionSet(uint32_t on, uint32_t value);  // the notice := on, by toggling
void pers_IoFunctionReport();                          // only marks that 0x2C40 came

// Tests: the records, the kept word of function 53, whether 0x2C40 came;
// the notices of every message the dispatcher is given, every operation it
// runs (before the handler) and every pers_IoFunctionDrive call. At start-up
// each is the module's own, which does nothing; a test that watches puts its
// own here (null: the own again; the test reset puts back the run and drive
// notices' own); the one in place before is returned.
const IoFunction* pers_IoFunctionOf(uint32_t function);
const IoLine* pers_IoLineOf(uint32_t line);
uint32_t pers_IoKeptWord();
uint32_t pers_IoLedPairMode();
bool pers_IoLedPairNotice();
bool pers_IoReportReceived();
using PersIoDispatchNoticeFn = void (*)(const TaskMessage* m);
PersIoDispatchNoticeFn pers_IndexedOpDispatchNoticeTestSet(PersIoDispatchNoticeFn fn);
IndexedOpHandler pers_IndexedOpRunNoticeTestSet(IndexedOpHandler fn);
using PersIoDriveNoticeFn = void (*)(uint32_t function, uint32_t value);
PersIoDriveNoticeFn pers_IoFunctionDriveNoticeTestSet(PersIoDriveNoticeFn fn);
void pers_IoFunctionsTestReset();
