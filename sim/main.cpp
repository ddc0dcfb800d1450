// kr5100: the simulated radio. Boots the whole firmware in this process on the
// platform stand-ins and runs it on the host clock (or the virtual clock with
// --virtual) until SIGINT, SIGTERM or SIGHUP, or the --run-for limit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/startup.h"
#include "core/upcalls.h"
#include "calls/call_pers_services.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "drivers/board_bringup.h"
#include "drivers/serial_irq.h"
#include "location/gps/gps_engine.h"
#include "location/protocol/exi_bridge.h"
#include "location/report/loc_report.h"
#include "calls/selection_persistence.h"
#include "pers/call_service_hooks.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "pers/pers_post.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/status/status_event.h"
#include "packet_data/accessory/acc_config.h"
#include "pers/trunked/activity_rows.h"
#include "platform/board/accel_model.h"
#include "platform/board/board.h"
#include "platform/board/boot_loader.h"
#include "platform/board/bt_controller_model.h"
#include "platform/board/dsp_model.h"
#include "platform/board/io_ports.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/p25_site_units.h"
#include "platform/board/p25_site_group_calls.h"
#include "platform/board/rf_fpga_model.h"
#include "trunking/hunt_controller.h"
#include "trunking/trk_site.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "messages/pers.h"
#include "mmi/low/key_input.h"
#include "mmi/texts/ui_texts.h"
#include "mmi/engine/accessory_selectors.h"
#include "mmi/engine/service_modes.h"
#include "mmi/ui_tasks.h"
#include "sim/bt_remote_ports.h"
#include "sim/bt_remotes.h"
#include "sim/board_control.h"
#include "sim/board_script.h"
#include "sim/call_lines.h"
#include "sim/display_view.h"
#include "sim/factory_codeplug_boot.h"
#include "sim/fault_events.h"
#include "sim/fault_print.h"
#include "sim/gps_fix_model.h"
#include "sim/restart.h"
#include "sim/serial_ports.h"
#include "sim/site_location_server.h"
#include "sim/udp_bridge.h"
#include "sim/storage_files.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/registration_records.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"

namespace {

// One field of a fresh state directory's factory codeplug, replaced.
struct CodeplugField {
  uint8_t instance;
  uint32_t id;
  uint16_t record;
  uint32_t value;
  bool is_array;                // VALUE given as [w,w,...]
  std::vector<uint32_t> words;  // its words
};
constexpr size_t kCodeplugFieldsMax = 16;
constexpr size_t kCodeplugWordsMax = 64;  // the longest word array of the schema

struct Options {
  std::string state_dir = "./kr5100-state";
  bool virtual_clock = false;
  double run_for_s = -1;
  int port_base = 5100;
  bool trace = false;
  double fatal_after_s = -1;
  double power_down_after_s = -1;
  double emergency_after_s = -1;
  double alert_after_s = -1;
  double serial_ip_after_s = -1;
  uint32_t power_down_mode = 0;
  uint32_t emergency_action = 0;
  bool wait_console = false;
  unsigned max_restarts = SIM_MAX_RESTARTS_DEFAULT;
  uint16_t cp_start = PERS_CP_START_DECIDE;
  char restart_letter = BOOTLDR_POWER_UP_LETTER;
  bool p25_site = false;
  double p25_site_call_after_s = -1;  // --p25-site-call-after: none
  int32_t power_up_entry = -1;  // --power-up-entry: none
  std::string display_png;
  std::string board_script;
  bool data_port = false;
  uint32_t location_reporting_s = 0;  // --location-reporting: 0 off
  bool gps_fix = false;
  double gps_lat = 0;
  double gps_lon = 0;
  double p25_site_location_request_s = -1;  // --p25-site-location-request: none
  int api_port = 0;  // 0: port base + 30
  int otap_server = 0;  // the programming server's port P (0: none)
  bool serial_command = false;
  bool accessory = false;
  BtChip bt_chip = BT_CHIP_BCM;
  bool bt_snoop = false;
  bool rf_trace = false;
  bool print_faults = false;
  std::vector<CodeplugField> codeplug_fields;  // --codeplug-field, in the order given
};

// The clock counts in KernCounts (uint64_t); UINT64_MAX stands for no limit.
// 2^64 counts, as a double, bounds what a time option may ask for.
constexpr double kCountsLimit = 18446744073709551616.0;
constexpr double kMaxSeconds = kCountsLimit / (1000.0 * KERN_COUNTS_PER_MS);

void Usage(FILE* out) {
  fprintf(out,
          "usage: kr5100 [--state DIR] [--virtual] [--run-for SECONDS] [--port-base N] [--trace]\n"
          "              [--fatal-after SECONDS] [--power-down-after SECONDS] [--power-down-mode M]\n"
          "              [--emergency-after SECONDS] [--emergency-action A] [--alert-after SECONDS]\n"
          "              [--serial-ip-after SECONDS]\n"
          "              [--wait-console] [--max-restarts N] [--expect-reset KIND]\n"
          "              [--cp-start 1837|1838|1859|none] [--restart-letter C] [--p25-site]\n"
          "              [--p25-site-call-after SECONDS] [--p25-site-location-request SECONDS]\n"
          "              [--location-reporting SECONDS] [--gps-fix LAT,LONG]\n"
          "              [--power-up-entry N]\n"
          "              [--display-png FILE] [--board-script FILE] [--api-port P]\n"
          "              [--otap-server P]\n"
          "              [--bt-chip bcm|cc|none] [--bt-snoop] [--rf-trace] [--print-faults]\n"
          "              [--codeplug-field [I:]0xID.RECORD=VALUE ...]\n"
          "  --state DIR        where the radio's non-volatile state lives (default ./kr5100-state)\n"
          "  --virtual          run on the virtual clock, as fast as the host allows\n"
          "  --run-for SECONDS  stop after this much radio time and exit 0\n"
          "  --port-base N      serial port p listens on 127.0.0.1 at N + p (ports 0, 1, 2, 10;\n"
          "                     %d to %d, default 5100); the board control line at N + 20\n"
          "                     takes one text line per command, answered 'ok' or 'bad ...':\n"
          "                     'key <code> down|up' (codes 0..22, 30, 31), 'input <n> on|off'\n"
          "                     (logical inputs 0..29 on the I/O expander), 'knob <1..16>'\n"
          "                     (each stored position prints 'kr5100: selector <s> position <p>')\n"
          "                     'dump <0..999>' (the crash dump service's request 0x1CF0 as a\n"
          "                     host sends it; each reply's text prints 'kr5100: dump reply <text>')\n"
          "                     'display' (the glass: 'display 128x64 on|off crc32 <hex>', 64 rows\n"
          "                     of '|' + 128 of '#' black or '.' white + '|', then 'ok'),\n"
          "                     'display png <file>' (the glass as a 512 x 256 grey PNG: 'ok <crc32>'),\n"
          "                     'display texts' (the texts the screens draw: 'text <x> <y> <font>\n"
          "                     \"<text>\"' lines, then 'ok'; 'bad ui down' while the screens are down)\n"
          "                     'display texts visible' (the same for only the texts still whole on\n"
          "                     the glass at the end of the drawing: none drawn over or cleared)\n"
          "                     'bt on' (power Bluetooth), 'bt <command> [<argument> [pin\n"
          "                     <text>]]' (the Bluetooth manager's command 0x1D23, both\n"
          "                     0..255; each status prints 'kr5100: bt status <code> reason <r>\n"
          "                     link <l> value <v> name '<name>'', each notice 'kr5100: bt\n"
          "                     notice <n> value <v>'), 'bt search', 'bt select <n>' (the list\n"
          "                     of found devices), 'bt remote add|remove|range|drop|refuse|\n"
          "                     close|send ...' (the remote devices, docs/bluetooth.md)\n"
          "                     'air carrier on [tone <tenths of Hz>]', 'air carrier off' (a\n"
          "                     carrier on the receiver's frequency), 'air voice <group>\n"
          "                     <unit> <superframes> [nac <hex>]' (P25 voice there at air time),\n"
          "                     'air tones <hex symbols>' (one sequence of 1..13 sequential\n"
          "                     tones on the carrier, one hex digit a tone, as the DSP's tone\n"
          "                     decoder reports them), 'air data send <sap> <hex octets>' (a\n"
          "                     confirmed P25 datagram to the radio's own link id, 1..100\n"
          "                     octets), 'air data silence\n"
          "                     on|off' (the air's confirmed packets go unanswered); without\n"
          "                     --p25-site the air hears the radio's P25 data and prints\n"
          "                     'kr5100: air heard data from <llid> sap <s> octets <hex> at <t> s'\n"
          "                     and 'kr5100: air heard response <octet> from <llid> at <t> s',\n"
          "                     and answers a confirmed datagram with its ACK response\n"
          "                     'site answer <op> ack|silence|deny <reason>' (with --p25-site:\n"
          "                     how the site answers the radio's unit-to-unit requests of opcode\n"
          "                     <op>, two hex digits: 18 status, 1A status query, 1C message,\n"
          "                     1F call alert, 24 extended function, 27 alarm; deny with\n"
          "                     <reason> 0..255; each opcode starts acknowledged)\n"
          "                     'site send query <unit>', 'site send status|message <code>\n"
          "                     <unit>' (the site sends the registered radio a status query, a\n"
          "                     status update (code 0..255) or a message update (code\n"
          "                     0..65535) from <unit>, six hex digits; 'bad site radio not\n"
          "                     registered' before the radio registered)\n"
          "                     'site data send <hex octets> [<unit>]' (the site pages the\n"
          "                     registered radio for data, grants it the data channel and\n"
          "                     sends it a text, 1..100 octets, from <unit>, 000456 without,\n"
          "                     as a confirmed packet on SAP 50; the radio's confirmation,\n"
          "                     addressed to the text's source, prints at the end of the run\n"
          "                     as 'kr5100: site heard response 08 from <unit> at <t> s')\n"
          "                     ; the device API (CoAP over UDP) on udp 127.0.0.1 at N + 30\n"
          "  --api-port P       the device API's UDP port on 127.0.0.1 instead (1 to 65535); once\n"
          "                     its socket is bound each boot prints\n"
          "                     'kr5100: device API coap://127.0.0.1:<port>/'\n"
          "  --otap-server P    an over-the-air programming server on udp 127.0.0.1:P (1 to\n"
          "                     65534): the radio's OTAP port P is bridged at N + 31 (the radio\n"
          "                     sees the server as 10.254.0.2:P) and the bridge is an OTAP\n"
          "                     bearer; a fresh state directory's factory codeplug enables\n"
          "                     OTAP for entity 123456 with server ports P and P + 1. Prints\n"
          "                     'kr5100: otap server 127.0.0.1:<P>' and, each time the radio\n"
          "                     registers, 'kr5100: otap registered entity <id> server <a.b.c.d:port>';\n"
          "                     'kr5100: otap received <SUFI>' for each file received and\n"
          "                     checked, 'kr5100: otap manifest <SUFI> ready' (or 'failed') when\n"
          "                     the update scheduler has prepared a manifest's update;\n"
          "                     'kr5100: otap db update <SUFI> patching' when an activated\n"
          "                     database update starts its patch step, and at the end of\n"
          "                     each update sequence 'kr5100: otap db update <SUFI> result <r>'\n"
          "                     or 'kr5100: otap db rollback result <r>'\n"
          "  --display-png FILE keep FILE a PNG of the glass: written at start, then within\n"
          "                     200 ms of radio time of each change, and at exit\n"
          "  --board-script FILE  carry out board control commands at radio times of the\n"
          "                     first boot: lines '<seconds> <command>' (up to 3 decimals, not\n"
          "                     falling; '#' comments); each answer line prints\n"
          "                     'kr5100: board: <line>'\n"
          "  --bt-chip bcm|cc|none  the Bluetooth controller chip fitted (default bcm: BCM4329;\n"
          "                     cc: CC2564; none: the module never answers). While the\n"
          "                     module is enabled and powered, serial port 1's line goes to\n"
          "                     the chip's model instead of its TCP client\n"
          "                     ('kr5100: bluetooth controller <chip>')\n"
          "  --bt-snoop         write every HCI packet on the controller's line to\n"
          "                     bt-hci.snoop in the state directory (btsnoop format,\n"
          "                     'btmon -r <file>' decodes it)\n"
          "  --rf-trace         print what the RF hardware does: 'kr5100: rf rx tuned <hz> Hz'\n"
          "                     at each receive tuning, 'kr5100: rf tx on air <hz> Hz' and\n"
          "                     'kr5100: rf tx off air' as the transmitter keys and unkeys\n"
          "                     (always printed: 'kr5100: transmitting channel <c> on <f> MHz\n"
          "                     at <t> s' when the transmitter reaches the air, but not for a\n"
          "                     keying whose first P25 frame is a TSBK or a data header, and\n"
          "                     'kr5100: transmit end at <t> s, <n> voice frames' when it\n"
          "                     leaves it; <t> radio time, <n> the LDU1 and LDU2 frames;\n"
          "                     'kr5100: receiving channel <c> on <f> MHz at <t> s' when\n"
          "                     the receive audio opens, 'kr5100: receive end at <t> s'\n"
          "                     when it closes; 'kr5100: call report group <g> from\n"
          "                     <unit>' for each call announced, <unit> six hex digits)\n"
          "  --trace            trace the schedule, list the placeholders reached at exit\n"
          "  --fatal-after SECONDS  stop the first boot with a fatal error in the CP task at\n"
          "                     this radio time, to watch the restart that follows\n"
          "  --power-down-after SECONDS  start a power-down on the first boot at this radio\n"
          "                     time (mode from --power-down-mode, default 0: power off);\n"
          "                     1 s in an off state of the shutdown loop prints\n"
          "                     'kr5100: power off' and exits 0\n"
          "  --power-down-mode M  the power-down's mode, 0 to 255; refused (with a line\n"
          "                     saying so) when a power-down is already running\n"
          "  --emergency-after SECONDS  on the first boot at this radio time, send the PERS\n"
          "                     task an emergency intent (0x1C88, action 0) as the user\n"
          "                     interface would; each emergency start and status the PERS\n"
          "                     task sees prints 'kr5100: emergency started kind <k>' and\n"
          "                     'kr5100: emergency status <code> word <word>'\n"
          "                     (every call-party report the PERS task sees prints\n"
          "                     'kr5100: call party <six hex digits> emergency <0|1>')\n"
          "  --emergency-action A  the intent's action, 0 to 4 (default 0: an emergency of\n"
          "                     kind 0; 1: kind 1 unless the tracked network answers\n"
          "                     emergencies; 2: cancel; 3 and 4: as 0 and 1, only when\n"
          "                     no emergency runs)\n"
          "  --alert-after SECONDS  on the first boot at this radio time, send the PERS task\n"
          "                     an alert request (0x1C71: slot 0 on) as the user interface\n"
          "                     would; each slot report and each first-on or last-off\n"
          "                     activation the PERS task sees prints\n"
          "                     'kr5100: alert slot <slot> report <value>' and\n"
          "                     'kr5100: alert activation <2|3>'\n"
          "  --serial-ip-after SECONDS  on the first boot at this radio time, send the PERS\n"
          "                     task the user interface's request for the key management\n"
          "                     serial link (0x1CBE sub-code 8): port 0 goes to the serial\n"
          "                     IP link ('kr5100: port 0 owner 8') for a facility behind\n"
          "                     kr5100-ppp-peer --udp-relay\n"
          "  --wait-console     start only once a client is connected to port 0; on the virtual\n"
          "                     clock, hold the clock from the moment port 0 is open until that\n"
          "                     client's first byte is in (the 1500 ms '^' window)\n"
          "  --cp-start ID      skip the PERS start-up decision and send this start message to\n"
          "                     the CP task: 1837 the running state (PERS mode 1, selects\n"
          "                     channel 0), 1859 the alternate state (mode 2), 1838 the\n"
          "                     alternate state (mode 3); none: no start message (mode 0).\n"
          "                     Default: the start-up decides from the codeplug and the\n"
          "                     restart letter\n"
          "  --restart-letter C the restart letter the boot loader hands over at power-up\n"
          "                     (default '-', a normal start; '*' or '!' service mode,\n"
          "                     '$' key-fill, '%%' test mode, '^' power-down)\n"
          "  --max-restarts N   stop (exit 1) at the N-th reset in a row of boots that did\n"
          "                     not reach tasks released (1 to 1000000, default %u)\n"
          "  --expect-reset KIND  for the test kit: this run expects resets of this kind\n"
          "                     (fatal, watchdog or boot-loader; repeatable), marked so in\n"
          "                     the event file that the environment variable KR5100_EVENTS\n"
          "                     names (KR5100_EXPECT_RESET: the same, comma-separated)\n"
          "  --p25-site         turn on the model of a P25 trunked site on the air (the\n"
          "                     factory codeplug's system; control channel 380 MHz), and\n"
          "                     select the codeplug's first P25 trunked entry at power-up\n"
          "                     (saved in the state directory: use a fresh one); at the\n"
          "                     end of the run prints each request the site heard,\n"
          "                     'kr5100: site heard opcode <op> octets <octets> at <t> s',\n"
          "                     and each transmission on a granted group call,\n"
          "                     'kr5100: site heard voice from <unit> group <g> frames <n> at <t> s',\n"
          "                     and each datagram on a SAP other than SNDCP's (a text: SAP 50),\n"
          "                     'kr5100: site heard data from <unit> sap <s> octets <hex> at <t> s',\n"
          "                     and each response packet on the data channel,\n"
          "                     'kr5100: site heard response <octet> from <unit> at <t> s'\n"
          "  --p25-site-call-after SECONDS  with --p25-site: at this radio time of the\n"
          "                     first boot the site sets up a call for group 1 from unit\n"
          "                     000456 (a grant, then ten superframes of voice on traffic\n"
          "                     channel 1-300, 453.7500 MHz)\n"
          "  --p25-site-location-request SECONDS  with --p25-site: at this radio time\n"
          "                     the site's location server sends the radio a\n"
          "                     Triggered-Location-Request (request-id 01, periodic\n"
          "                     interval 10 s)\n"
          "  --location-reporting SECONDS  a fresh state directory's factory codeplug\n"
          "                     switches location reporting on (5 to 3600 s between\n"
          "                     periodic reports) to the location server at 10.0.0.1:4001\n"
          "                     on the trunked network; with --p25-site the site is that\n"
          "                     server: it answers the registration and prints each\n"
          "                     message it hears, 'kr5100: site heard location <root>\n"
          "                     request-id <id> lat <lat> long <long> at <t> s', then its\n"
          "                     bytes, 'kr5100: site heard location bytes <hex>'\n"
          "  --gps-fix LAT,LONG a GPS receiver with this fix (decimal degrees) on port\n"
          "                     2: one RMC and one GGA sentence each radio second; the\n"
          "                     port then has no TCP listener\n"
          "  --power-up-entry N the power-up selection takes zone-channel entry N (table\n"
          "                     0x107; saved in the state directory: use a fresh one); an\n"
          "                     entry the codeplug does not have exits 2\n"
          "  --data-port        a fresh state directory's factory codeplug enables the\n"
          "                     serial data port (PPP) on logical port 1; each data link\n"
          "                     report the PERS task sees prints\n"
          "                     'kr5100: data link <up> source <source> address <a.b.c.d>'\n"
          "  --serial-command   a fresh state directory's factory codeplug puts the serial\n"
          "                     command protocol on logical port 0; in any run, each data\n"
          "                     transfer's end the PERS task sees prints\n"
          "                     'kr5100: data done class <c> result <r> detail <d>'; in any run,\n"
          "                     each stored-message view report the PERS task sees (kind 0: a\n"
          "                     text just received) prints 'kr5100: message view kind <k> id\n"
          "                     <id> from '<sender>' text '<text>''\n"
          "  --accessory        a fresh state directory's factory codeplug enables the\n"
          "                     accessory connection: logical port 0 goes to the framed link\n"
          "                     (owner 15) for kr5100-accessory-peer; each accessory status\n"
          "                     the PERS task sees prints 'kr5100: accessory status <code>'\n"
          "  --codeplug-field [I:]0xID.RECORD=VALUE  a fresh state directory's factory\n"
          "                     codeplug holds VALUE (decimal, or hexadecimal after 0x) in\n"
          "                     field ID (hexadecimal) of record RECORD (decimal) of\n"
          "                     instance I (0..3; without 'I:' instance 1), after the\n"
          "                     options above: '2:0x20E01.2=1' sets field 0x20E01 of\n"
          "                     instance 2's record 2; VALUE '[w,w,...]' (decimal words)\n"
          "                     fills a word array field ('[]' empties it, at most %zu\n"
          "                     words); a test fixture for values the factory lacks (at\n"
          "                     most %zu, repeat the option; a field the\n"
          "                     factory's instance has not exits 1)\n"
          "  --print-faults     at each boot's end, print every fault-log entry of the boot:\n"
          "                     'kr5100: fault <line> pc 0x<code word> aux <a> <b> at <t> s'\n"
          "Always printed: 'kr5100: text missing text|label|title <id>' each time a screen\n"
          "fetches a text, soft-key label or title the codeplug lacks (the screen shows\n"
          "its marker, \"Err3\", \"Err4\" or \"Err2 \"); a factory radio prints none.\n",
          SIM_PORT_BASE_MIN, SIM_PORT_BASE_MAX, SIM_MAX_RESTARTS_DEFAULT, kCodeplugWordsMax, kCodeplugFieldsMax);
}

// Plain decimal text: digits, with fraction also one '.' between digits.
// strtod and strtol alone would take leading blanks, a sign, hexadecimal,
// exponents and "inf".
bool PlainDecimal(const char* v, bool fraction) {
  auto digits = [&v] {
    const char* start = v;
    while (*v >= '0' && *v <= '9') v++;
    return v != start;
  };
  if (!digits()) return false;
  if (fraction && *v == '.') {
    v++;
    if (!digits()) return false;
  }
  return *v == '\0';
}

// Radio seconds: plain decimal, from 0 up to what the clock can count.
bool ParseSeconds(const char* name, const char* v, double* out) {
  const double s = PlainDecimal(v, true) ? strtod(v, nullptr) : -1;
  if (s < 0 || s * 1000.0 * KERN_COUNTS_PER_MS >= kCountsLimit) {
    fprintf(stderr, "kr5100: bad %s value '%s' (seconds, 0 to %.0f)\n", name, v, std::floor(kMaxSeconds));
    return false;
  }
  *out = s;
  return true;
}

// Hexadecimal digits only, at most max of them, into *out.
bool PlainHex(const char* v, size_t max, uint32_t* out) {
  const size_t n = strlen(v);
  if (n == 0 || n > max || strspn(v, "0123456789abcdefABCDEF") != n) return false;
  *out = static_cast<uint32_t>(strtoul(v, nullptr, 16));
  return true;
}

// "[I:]0xID.RECORD=VALUE": the instance as one digit 0-3 (1 without it), the
// field id in hexadecimal (at most 5 digits), the record in decimal
// (0-65535), the value in decimal or, after 0x, in hexadecimal (32 bits).
bool ParseCodeplugField(const char* v, CodeplugField* f) {
  std::string t = v;
  uint8_t instance = 1;
  if (t.size() >= 2 && t[1] == ':') {
    instance = static_cast<uint8_t>(t[0] - '0');
    t.erase(0, 2);
    if (instance >= DB_INSTANCES) t.clear();  // fails the checks below
  }
  const size_t dot = t.find('.');
  const size_t eq = t.find('=');
  bool ok = t.rfind("0x", 0) == 0 && dot != std::string::npos && eq != std::string::npos && dot < eq;
  uint32_t id = 0;
  uint32_t value = 0;
  const std::string record = ok ? t.substr(dot + 1, eq - dot - 1) : "";
  const std::string number = ok ? t.substr(eq + 1) : "";
  ok = ok && PlainHex(t.substr(2, dot - 2).c_str(), 5, &id) && PlainDecimal(record.c_str(), false) &&
       record.size() <= 5 && strtoul(record.c_str(), nullptr, 10) <= 0xFFFF;
  std::vector<uint32_t> words;
  const bool is_array = ok && number.size() >= 2 && number.front() == '[' && number.back() == ']';
  if (is_array) {
    // Decimal words, comma-separated; "[]" is an empty array.
    const std::string list = number.substr(1, number.size() - 2);
    size_t at = 0;
    while (ok && !list.empty()) {
      const size_t comma = std::min(list.find(',', at), list.size());
      const std::string w = list.substr(at, comma - at);
      ok = PlainDecimal(w.c_str(), false) && w.size() <= 10 && strtoull(w.c_str(), nullptr, 10) <= 0xFFFFFFFFull &&
           words.size() < kCodeplugWordsMax;
      if (ok) words.push_back(static_cast<uint32_t>(strtoull(w.c_str(), nullptr, 10)));
      if (comma == list.size()) break;
      at = comma + 1;
    }
  } else if (ok && number.rfind("0x", 0) == 0) {
    ok = PlainHex(number.c_str() + 2, 8, &value);
  } else if (ok) {
    ok = PlainDecimal(number.c_str(), false) && number.size() <= 10 &&
         strtoull(number.c_str(), nullptr, 10) <= 0xFFFFFFFFull;
    value = ok ? static_cast<uint32_t>(strtoull(number.c_str(), nullptr, 10)) : 0;
  }
  if (!ok) {
    fprintf(stderr, "kr5100: bad --codeplug-field value '%s' ([I:]0xID.RECORD=VALUE, I 0..3)\n", v);
    return false;
  }
  *f = {instance, id, static_cast<uint16_t>(strtoul(record.c_str(), nullptr, 10)), value, is_array, words};
  return true;
}

// A whole number, plain decimal, from min to max.
bool ParseWhole(const char* name, const char* v, long min, long max, long* out) {
  const long n = PlainDecimal(v, false) ? strtol(v, nullptr, 10) : -1;  // LONG_MAX past the range
  if (n < min || n > max) {
    fprintf(stderr, "kr5100: bad %s value '%s' (%ld to %ld)\n", name, v, min, max);
    return false;
  }
  *out = n;
  return true;
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "kr5100: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      exit(0);
    } else if (a == "--virtual") {
      o->virtual_clock = true;
    } else if (a == "--wait-console") {
      o->wait_console = true;
    } else if (a == "--cp-start") {
      const char* v = value("--cp-start");
      if (v == nullptr) return false;
      const std::string id = v;
      if (id == "1837") {
        o->cp_start = CP_MSG_START;
      } else if (id == "1838") {
        o->cp_start = CP_MSG_START_ALTERNATE;
      } else if (id == "1859") {
        o->cp_start = CP_MSG_START_ALTERNATE2;
      } else if (id == "none") {
        o->cp_start = 0;
      } else {
        fprintf(stderr, "kr5100: bad --cp-start value '%s' (1837, 1838, 1859 or none)\n", v);
        return false;
      }
    } else if (a == "--restart-letter") {
      const char* v = value("--restart-letter");
      if (v == nullptr) return false;
      if (std::strlen(v) != 1 || v[0] < '!' || v[0] > '~') {
        fprintf(stderr, "kr5100: bad --restart-letter value '%s' (one printable character)\n", v);
        return false;
      }
      o->restart_letter = v[0];
    } else if (a == "--p25-site") {
      o->p25_site = true;
    } else if (a == "--p25-site-call-after") {
      const char* v = value("--p25-site-call-after");
      if (v == nullptr || !ParseSeconds("--p25-site-call-after", v, &o->p25_site_call_after_s)) return false;
    } else if (a == "--p25-site-location-request") {
      const char* v = value("--p25-site-location-request");
      if (v == nullptr || !ParseSeconds("--p25-site-location-request", v, &o->p25_site_location_request_s)) return false;
    } else if (a == "--location-reporting") {
      const char* v = value("--location-reporting");
      long n = 0;
      if (v == nullptr || !ParseWhole("--location-reporting", v, 5, 3600, &n)) return false;
      o->location_reporting_s = static_cast<uint32_t>(n);
    } else if (a == "--gps-fix") {
      const char* v = value("--gps-fix");
      if (v == nullptr || !sim_GpsFixParse(v, &o->gps_lat, &o->gps_lon)) return false;
      o->gps_fix = true;
    } else if (a == "--power-up-entry") {
      const char* v = value("--power-up-entry");
      long n = 0;
      if (v == nullptr || !ParseWhole("--power-up-entry", v, 0, 0xFFFE, &n)) return false;
      o->power_up_entry = static_cast<int32_t>(n);
    } else if (a == "--display-png") {
      const char* v = value("--display-png");
      if (v == nullptr) return false;
      o->display_png = v;
    } else if (a == "--board-script") {
      const char* v = value("--board-script");
      if (v == nullptr) return false;
      o->board_script = v;
    } else if (a == "--data-port") {
      o->data_port = true;
    } else if (a == "--serial-command") {
      o->serial_command = true;
    } else if (a == "--accessory") {
      o->accessory = true;
    } else if (a == "--trace") {
      o->trace = true;
    } else if (a == "--bt-snoop") {
      o->bt_snoop = true;
    } else if (a == "--rf-trace") {
      o->rf_trace = true;
    } else if (a == "--print-faults") {
      o->print_faults = true;
    } else if (a == "--bt-chip") {
      const char* v = value("--bt-chip");
      if (v == nullptr) return false;
      const std::string chip = v;
      if (chip == "bcm") {
        o->bt_chip = BT_CHIP_BCM;
      } else if (chip == "cc") {
        o->bt_chip = BT_CHIP_CC;
      } else if (chip == "none") {
        o->bt_chip = BT_CHIP_NONE;
      } else {
        fprintf(stderr, "kr5100: bad --bt-chip value '%s' (bcm, cc or none)\n", v);
        return false;
      }
    } else if (a == "--state") {
      const char* v = value("--state");
      if (v == nullptr) return false;
      o->state_dir = v;
    } else if (a == "--run-for") {
      const char* v = value("--run-for");
      if (v == nullptr || !ParseSeconds("--run-for", v, &o->run_for_s)) return false;
    } else if (a == "--power-down-after") {
      const char* v = value("--power-down-after");
      if (v == nullptr || !ParseSeconds("--power-down-after", v, &o->power_down_after_s)) return false;
    } else if (a == "--power-down-mode") {
      const char* v = value("--power-down-mode");
      if (v == nullptr) return false;
      long n = 0;
      if (!ParseWhole("--power-down-mode", v, 0, 255, &n)) return false;
      o->power_down_mode = static_cast<uint32_t>(n);
    } else if (a == "--emergency-action") {
      const char* v = value("--emergency-action");
      if (v == nullptr) return false;
      long n = 0;
      if (!ParseWhole("--emergency-action", v, 0, 4, &n)) return false;
      o->emergency_action = static_cast<uint32_t>(n);
    } else if (a == "--emergency-after") {
      const char* v = value("--emergency-after");
      if (v == nullptr || !ParseSeconds("--emergency-after", v, &o->emergency_after_s)) return false;
    } else if (a == "--alert-after") {
      const char* v = value("--alert-after");
      if (v == nullptr || !ParseSeconds("--alert-after", v, &o->alert_after_s)) return false;
    } else if (a == "--serial-ip-after") {
      const char* v = value("--serial-ip-after");
      if (v == nullptr || !ParseSeconds("--serial-ip-after", v, &o->serial_ip_after_s)) return false;
    } else if (a == "--fatal-after") {
      const char* v = value("--fatal-after");
      if (v == nullptr || !ParseSeconds("--fatal-after", v, &o->fatal_after_s)) return false;
    } else if (a == "--port-base") {
      const char* v = value("--port-base");
      if (v == nullptr) return false;
      long n = 0;
      if (!ParseWhole("--port-base", v, SIM_PORT_BASE_MIN, SIM_PORT_BASE_MAX, &n)) return false;
      o->port_base = static_cast<int>(n);
    } else if (a == "--api-port") {
      const char* v = value("--api-port");
      if (v == nullptr) return false;
      long n = 0;
      if (!ParseWhole("--api-port", v, 1, 65535, &n)) return false;
      o->api_port = static_cast<int>(n);
    } else if (a == "--codeplug-field") {
      const char* v = value("--codeplug-field");
      if (v == nullptr) return false;
      CodeplugField f{};
      if (!ParseCodeplugField(v, &f)) return false;
      if (o->codeplug_fields.size() == kCodeplugFieldsMax) {
        fprintf(stderr, "kr5100: at most %zu --codeplug-field options\n", kCodeplugFieldsMax);
        return false;
      }
      o->codeplug_fields.push_back(f);
    } else if (a == "--otap-server") {
      const char* v = value("--otap-server");
      if (v == nullptr) return false;
      long n = 0;
      if (!ParseWhole("--otap-server", v, 1, 65534, &n)) return false;
      o->otap_server = static_cast<int>(n);
    } else if (a == "--expect-reset") {
      const char* v = value("--expect-reset");
      if (v == nullptr) return false;
      if (!sim_FaultExpect(v)) {
        fprintf(stderr, "kr5100: bad --expect-reset value '%s' (fatal, watchdog or boot-loader)\n", v);
        return false;
      }
    } else if (a == "--max-restarts") {
      const char* v = value("--max-restarts");
      if (v == nullptr) return false;
      long n = 0;
      if (!ParseWhole("--max-restarts", v, 1, 1000000, &n)) return false;
      o->max_restarts = static_cast<unsigned>(n);
    } else {
      fprintf(stderr, "kr5100: unknown option '%s'\n", a.c_str());
      return false;
    }
  }
  if (o->accessory && o->serial_command) {
    fprintf(stderr, "kr5100: --accessory and --serial-command both take logical port 0\n");
    return false;
  }
  if (o->p25_site_call_after_s >= 0 && !o->p25_site) {
    fprintf(stderr, "kr5100: --p25-site-call-after needs --p25-site\n");
    return false;
  }
  if (o->p25_site_location_request_s >= 0 && !o->p25_site) {
    fprintf(stderr, "kr5100: --p25-site-location-request needs --p25-site\n");
    return false;
  }
  return true;
}

unsigned g_boot = 1;
constexpr uint32_t SIM_FATAL_INFO1 = 0x51FA7A1;  // the stop --fatal-after asks for

void PrintPlaceholder(const char* name, void*) { printf("kr5100: placeholder reached: %s\n", name); }

// A screen text, label or title that fell back to its missing-text marker
// ("Err3", "Err4", "Err2 "): the lookups log a fault with the id, which this
// prints; a factory radio prints none.
void PrintTextMissing(const HalLogRecord& rec) {
  const char* kind = rec.line == UI_LOG_TEXT_MISSING    ? "text"
                     : rec.line == UI_LOG_LABEL_MISSING ? "label"
                     : rec.line == UI_LOG_TITLE_MISSING ? "title"
                                                        : nullptr;
  if (kind != nullptr) printf("kr5100: text missing %s %u\n", kind, rec.aux1);
}

void StopInCp(void*) { SYS_FATAL(SIM_FATAL_INFO1, 0); }

uint32_t g_emergency_action;  // --emergency-action

// The user interface's emergency intent 0x1C88 (16 bytes): sender and
// receiver this node's port 0, u32 action at byte 12 (big-endian).
void SendEmergencyIntent(void*) {
  alignas(8) uint8_t m[16] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1C88, 0};
  m[8] = m[10] = sys_LocalNodeId();
  m[15] = static_cast<uint8_t>(g_emergency_action);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

// The user interface's alert request 0x1C71 (28 bytes): sender this node's
// port 0, command 0, on, slot 0, no origin filter, sub-flag selector 0.
void SendAlertRequest(void*) {
  alignas(8) uint8_t m[28] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1C71, 0};
  m[8] = m[10] = sys_LocalNodeId();
  m[16] = 1;
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

// The user interface's request for the key management serial link: 0x1CBE
// (16 bytes) with sub-code 8 in word 1.
void SendSerialIpRequest(void*) {
  alignas(8) uint8_t m[16] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, MSG_ID_UNIT_SERVICES, 0};
  m[8] = m[10] = sys_LocalNodeId();
  m[15] = 8;
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

uint32_t g_power_down_mode;
// The sequence starts from idle only: a start while one runs is refused.
void StartPowerDown(void*) {
  if (path_IsShuttingDown() != 0) {
    printf("kr5100: power-down mode %u refused: a power-down is running\n", g_power_down_mode);
    return;
  }
  path_PowerDownStart(g_power_down_mode);
}

// The power is gone once the shutdown loop has held an off target (outputs
// low) for 100 samples.
constexpr uint32_t kPowerOffSamples = 100;
bool PoweredOff() {
  const uint32_t t = *sys_ShutdownTargetWord();
  return (t == 1 || t == 2) && sys_ShutdownSamplesInTarget() >= kPowerOffSamples;
}

bool StartupEnded() { return sys_TasksReleased() != 0 || sys_StartupCrashPath() != 0; }

// The one predicate of every run: the serial ports' hold of the clock first,
// then (when asked) the end of the start-up.
bool RunPred(void* until_startup) {
  if (sim_SerialPortsHolding() || PoweredOff()) return true;
  return until_startup != nullptr && StartupEnded();
}

// Runs to the limit (or the end of the start-up), waiting on the host while
// the serial ports hold the clock.
KernRunResult RunPlain(KernCounts limit, bool until_startup) {
  static bool asked = true;
  for (;;) {
    const KernRunResult r = kern_RunUntilPred(RunPred, until_startup ? &asked : nullptr, limit);
    if (r != KERN_RUN_CONDITION || !sim_SerialPortsHolding() || PoweredOff()) return r;
    sim_SerialPortsHoldWait();
  }
}

// RunPlain, stopping on the way wherever a board script line is due or the
// glass is to be checked for --display-png.
KernRunResult Run(KernCounts limit, bool until_startup) {
  for (;;) {
    const KernCounts next = std::min({limit, sim_BoardScriptNextDue(), sim_DisplayPngNextCheck()});
    const KernRunResult r = RunPlain(next, until_startup);
    if (r == KERN_RUN_DEADLINE || r == KERN_RUN_CONDITION) {
      sim_BoardScriptRunDue();
      sim_DisplayPngCheck();
    }
    if (r != KERN_RUN_DEADLINE || next >= limit) return r;
  }
}

// Runs this boot to the limit; on the first boot --fatal-after stops the
// firmware in the CP task on the way, --power-down-after starts a
// power-down in the PERS task and --emergency-after sends it an emergency
// intent, --alert-after an alert request and --serial-ip-after the request
// for the key management serial link, each at its time (in time order).
KernRunResult RunRest(const SimBoot& boot, const Options& opt, KernCounts limit) {
  if (boot.number != 1 || sys_TasksReleased() == 0) return Run(limit, false);
  struct Event {
    double at_s;
    uint32_t task;
    DeferredFn fn;
  };
  Event events[] = {{opt.fatal_after_s, TASK_CP, StopInCp},
                    {opt.power_down_after_s, TASK_PERS, StartPowerDown},
                    {opt.emergency_after_s, TASK_PERS, SendEmergencyIntent},
                    {opt.alert_after_s, TASK_PERS, SendAlertRequest},
                    {opt.serial_ip_after_s, TASK_PERS, SendSerialIpRequest}};
  std::stable_sort(std::begin(events), std::end(events), [](const Event& a, const Event& b) {
    return a.at_s >= 0 && (b.at_s < 0 || a.at_s < b.at_s);
  });
  g_power_down_mode = opt.power_down_mode;
  g_emergency_action = opt.emergency_action;
  for (const Event& e : events) {
    if (e.at_s < 0) continue;
    const auto at = static_cast<KernCounts>(e.at_s * 1000.0 * KERN_COUNTS_PER_MS);
    if (at >= limit) break;
    if (at > kern_Now()) {
      const KernRunResult r = Run(at, false);
      if (r != KERN_RUN_DEADLINE && r != KERN_RUN_QUIESCENT) return r;
    }
    sys_PostCallNoArgs(e.task, e.fn);
  }
  return Run(limit, false);
}

int Simulate(const Options& opt, char** argv);

// The host's listeners: the serial ports and the board control line.
void ClosePorts() {
  sim_SerialPortsClose();
  sim_BoardControlClose();
  sim_UdpBridgeClose();
  sim_BtRemotePortsClose();
}

}  // namespace

int main(int argc, char** argv) {
  sim_StopSignalsInstall();
  Options opt;
  if (!Parse(argc, argv, &opt) || !sim_FaultExpectFromEnvironment()) {
    Usage(stderr);
    return 2;
  }
  // A bad script stops the start as a bad option does.
  if (!opt.board_script.empty() && !sim_BoardScriptLoad(opt.board_script.c_str())) return 2;
  if (!opt.display_png.empty()) sim_DisplayPngSet(opt.display_png);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  sim_BtRemotesStart();
  // libxml2 once for the whole run: its clean-up only when the program ends.
  exi_BridgeStart();
  struct XmlStop {
    ~XmlStop() { exi_BridgeStop(); }
  } xml_stop;
  if (sim_FactoryCodeplugIsGenerator()) {
    // No serial ports; the simulator that started it holds the state directory.
    sim_FactoryCodeplugGeneratorOptions(&opt.virtual_clock, &opt.run_for_s);
    sim_FactoryCodeplugDataPort(opt.data_port);
    sim_FactoryCodeplugSerialCommand(opt.serial_command);
    sim_FactoryCodeplugAccessory(opt.accessory);
    sim_FactoryCodeplugOtapServer(opt.otap_server);
    sim_FactoryCodeplugLocationReporting(opt.location_reporting_s);
    for (const CodeplugField& f : opt.codeplug_fields) {
      if (f.is_array)
        sim_FactoryCodeplugArray(f.instance, f.id, f.record, f.words);
      else
        sim_FactoryCodeplugField(f.instance, f.id, f.record, f.value);
    }
    const int rc = Simulate(opt, argv);
    return sim_StopSignal() != 0 ? SIM_FACTORY_EXIT_STOPPED : rc;
  }
  // A restart takes over the ports and keeps the directory's lock. At
  // power-up the directory is made only once the ports are known to be free.
  const bool power_up = !sim_IsRestart();
  if (power_up && !sim_StateDirTake(opt.state_dir, false)) return 1;
  if (opt.gps_fix) sim_GpsFixOwnPort(opt.gps_lat, opt.gps_lon);
  if (!sim_SerialPortsOpen(opt.port_base)) return 1;
  if (!sim_BoardControlOpen(opt.port_base)) {
    sim_SerialPortsClose();
    return 1;
  }
  if (!sim_UdpBridgeOpen(opt.port_base, opt.api_port, opt.otap_server)) {
    sim_SerialPortsClose();
    sim_BoardControlClose();
    return 1;
  }
  sim_BtRemotePortsOpen(opt.port_base);
  if (power_up) {
    // The factory codeplug goes only into a directory without a NOR image:
    // an image that is there, damaged or not, is the radio's own, and the
    // firmware meets it as it is.
    const bool fresh_nor = access((opt.state_dir + "/nor-flash.img").c_str(), F_OK) != 0;
    if (!sim_StateDirTake(opt.state_dir, true) || !sim_StorageCheck(opt.state_dir)) {
      ClosePorts();
      return 1;
    }
    bool written = false;
    const SimFactoryCodeplug codeplug =
        fresh_nor ? sim_FactoryCodeplugPrepare(argv, &written) : SimFactoryCodeplug::kReady;
    switch (codeplug) {
      case SimFactoryCodeplug::kReady:
        if (opt.data_port && !written) printf("kr5100: --data-port applies to a fresh state directory\n");
        if (opt.otap_server != 0 && !written) printf("kr5100: --otap-server applies to a fresh state directory\n");
        if (opt.accessory && !written) printf("kr5100: --accessory applies to a fresh state directory\n");
        if (!opt.codeplug_fields.empty() && !written)
          printf("kr5100: --codeplug-field applies to a fresh state directory\n");
        if (opt.location_reporting_s != 0 && !written)
          printf("kr5100: --location-reporting applies to a fresh state directory\n");
        if (opt.serial_command) {
          printf(written ? "kr5100: serial command protocol on port 0\n"
                         : "kr5100: --serial-command applies to a fresh state directory\n");
        }
        break;
      case SimFactoryCodeplug::kFailed:
        fprintf(stderr, "kr5100: cannot make the factory codeplug\n");
        ClosePorts();
        return 1;
      case SimFactoryCodeplug::kStopped:
        printf("kr5100: stopped before the start\n");
        ClosePorts();
        return 0;
    }
    if (opt.otap_server != 0) printf("kr5100: otap server 127.0.0.1:%d\n", opt.otap_server);
  }
  const int rc = Simulate(opt, argv);
  ClosePorts();
  return rc;
}

namespace {

// The board's hold line (pin 10, port 0): each write of its port's latch
// drives it, the level shown whether it changed or not.
constexpr uint32_t kHoldPin = 10;

void TraceHoldPin(uint32_t port, uint16_t latch, uint16_t) {
  if (port != kHoldPin / 16) return;
  const bool high = (latch & (1u << (kHoldPin % 16))) != 0;
  printf("kr5100: board: pin %u driven %s at %.3f s\n", kHoldPin, high ? "high" : "low",
         static_cast<double>(kern_Now()) / (1000.0 * KERN_COUNTS_PER_MS));
}

// --p25-site: the power-up selection takes the first P25 trunked entry of the
// codeplug, as a radio whose power-up source is its stored power-up entry
// (source 1, variable 67). Run on the PERS task as the selection's 0x2814
// arrives, before its handler reads them.
void SelectEntryAtPowerUp(uint16_t entry) {
  if (!nv_BeginUpdate()) return;
  nv_Write(CALL_NV_POWERUP, &entry, sizeof entry);
  nv_EndUpdate(nullptr);
  pers_SetPowerUpSource(1, 0);
}

uint16_t EntryCount() { return db_IsInstanceOpen(1) ? db_GetRecordCount(nullptr, 0x107FF) : 0; }

void SelectTrunkedEntryAtPowerUp() {
  const uint16_t count = EntryCount();
  for (uint16_t entry = 0; entry < count; ++entry) {
    if (!cfg_IsEntryP25Trunked(entry)) continue;
    SelectEntryAtPowerUp(entry);
    return;
  }
}

// --power-up-entry N: the same with zone-channel entry N; an entry the
// codeplug does not have stops the run (exit 2).
int32_t g_power_up_entry = -1;
bool g_power_up_entry_bad = false;
void SelectGivenEntryAtPowerUp() {
  const int32_t entry = g_power_up_entry;
  g_power_up_entry = -1;
  if (entry >= EntryCount()) {
    g_power_up_entry_bad = true;
    kern_RequestStop();
    return;
  }
  SelectEntryAtPowerUp(static_cast<uint16_t>(entry));
}

int Simulate(const Options& opt, char** argv) {
  // Every boot is a fresh image of this program (sim/restart.h).
  const bool generator = sim_FactoryCodeplugIsGenerator();
  const SimBoot boot = sim_BootBegin(argv, opt.max_restarts);
  g_boot = boot.number;
  kern_Init(opt.virtual_clock ? KERN_CLOCK_VIRTUAL : KERN_CLOCK_HOST);
  // A stop signal that came before the kernel was set up still stops the run.
  if (sim_StopSignal() != 0) kern_RequestStop();
  kern_TraceEnable(opt.trace);
  sim_RestartInstall(generator ? "factory codeplug: " : "", generator ? SIM_FACTORY_EXIT_STOPPED : 0);
  sim_SurvivingLoad(boot);
  board_DspDefaultImageAtPowerUp(false);
  board_ModelLogsKeep(false);
  board_Init();
  // The accelerometer lies still, flat: 1 g (256 counts) on its Z axis.
  board_AccelResting(true, 0, 0, 256);
  // The air outlives a reboot: turned on once, re-armed by each board_Init.
  // Its control channel is on the radio's fallback frequency, so a radio
  // with an empty trunked channel table finds it by learning; the power-up
  // selects the factory trunked entry.
  // The site pages the radio once with a call alert from unit 0x000123, 10 s
  // after the radio asks to register.
  if (opt.p25_site && !board_P25SiteIsOn()) {
    board_P25SiteOn(board_P25SiteFallbackScenario());
    board_P25SitePageAfterRegistration(0x000123, 10'000);
    // --p25-site-call-after: a call for group 1 from unit 000456, ten
    // superframes (3.6 s of voice).
    if (opt.p25_site_call_after_s >= 0)
      board_P25SiteScheduleCall({static_cast<uint64_t>(opt.p25_site_call_after_s * 1000), 1, 0x000456, 10});
    // The site grants its data channel and its FNE accepts the radio's
    // context activation with 10.1.2.3 (each time); its location server
    // answers at 10.0.0.1:4001.
    sim_SiteLocationServerOn(boot.elapsed_counts / KERN_COUNTS_PER_MS, opt.p25_site_location_request_s);
  }
  if (opt.trace) board_IoPortsSetLatchHook(TraceHoldPin);
  if (!generator) sim_CallLinesAttach(boot.elapsed_counts, opt.rf_trace);
  if (!generator && opt.print_faults) sim_FaultPrintOn(boot.elapsed_counts);
  board_BtControllerSetChip(opt.bt_chip);
  // One capture for the run: the first boot starts the file, later boots
  // add to it.
  if (opt.bt_snoop && !generator &&
      !board_BtControllerSnoopOpen((opt.state_dir + "/bt-hci.snoop").c_str(), boot.number == 1)) {
    fprintf(stderr, "kr5100: cannot write %s/bt-hci.snoop\n", opt.state_dir.c_str());
    return 1;
  }
  if (!sim_StorageAttach(opt.state_dir)) return 1;
  // The restart letter is the radio's: the generator's boots take the usual one
  // (a letter that restarts the radio would restart the generator's boot).
  if (boot.entry == BOOTLDR_POWER_UP && !generator) bootldr_PowerUpLetterSet(opt.restart_letter);
  bootldr_Run(boot.entry);
  const BootLoaderRecord& handed = bootldr_LastReceived();
  if (handed.restart_list && !generator) {
    printf("kr5100: boot %u: boot loader received", g_boot);
    for (uint32_t i = 0; i < handed.count; i++) printf(" \"%s\"", handed.texts[i]);
    printf("\n");
  }
  // The reset entry's early board set-up runs before the C start-up clears
  // the zero-initialised data, which takes the serial enable shadow with it.
  io_BoardEarlyInit();
  io_SerialIrqZeroInit();
  // The generator's boots are a step of the power-up, not boots of the radio.
  if (!generator) {
    printf("kr5100: boot %u: start (%s clock, state %s)\n", g_boot, opt.virtual_clock ? "virtual" : "host",
           opt.state_dir.c_str());
  }
  sim_SerialPortsAttach(opt.wait_console && opt.virtual_clock);
  if (!generator) sim_GpsFixAttach();
  sim_BoardControlAttach();
  sim_UdpBridgeAttach();
  // The script belongs to the first boot; the generator's boots run none.
  if (boot.number != 1 || generator) sim_BoardScriptDrop();
  if (!generator) sim_DisplayPngBootStart(boot.number == 1);
  if (opt.wait_console && !sim_SerialPortsWaitConsole(sim_StopFlag())) {
    printf("kr5100: stopped before the start\n");
    return 0;
  }
  // The factory codeplug generator's boots have no codeplug to decide on yet.
  pers_CpStartSet(generator ? 0 : opt.cp_start);
  pers_ChannelRunningListenerSet([](uint16_t channel) { printf("kr5100: channel %u running\n", channel); });
  if (!generator) hal_SetLogSink(PrintTextMissing);
  // Each new registration and affiliation record the site grants.
  static const RegistrationRecordHooks kRegistrationLines = {
      [](const RegistrationRecord* r) {
        printf("kr5100: registered unit %06X system %03X wacn %05X site %u\n", r->regUnitId, r->regSystemId,
               r->regWacnId, r->regField0);
      },
      [](const AffiliationRecord* a) { printf("kr5100: affiliated group %u\n", a->group); },
  };
  trk_RegistrationRecordsHookSet(&kRegistrationLines);
  // The hunt in service on a site (entered from another state).
  (void)trk_HuntStateNoticeTestSet([](uint32_t, uint32_t state) {
    if (state == TRK_CTL_IN_SERVICE)
      printf("kr5100: trunking in service, site %u rfss %u\n", trk_SiteGetSiteId(), trk_SiteGetRfssId());
  });
  if (!generator) {
    if (opt.cp_start != PERS_CP_START_DECIDE) {
      const uint32_t mode = opt.cp_start == CP_MSG_START            ? PERS_MODE_RADIO
                            : opt.cp_start == CP_MSG_START_ALTERNATE2 ? PERS_MODE_RADIO_LOCATION
                            : opt.cp_start == CP_MSG_START_ALTERNATE  ? PERS_MODE_TEST
                                                                      : PERS_MODE_STARTUP;
      printf("kr5100: PERS mode %u (start-up skipped)\n", mode);
    }
    // Each mode entry's report 0x2C30: u32 mode at byte 12, u32 reason at 16.
    // The first channel status 0x1C84: u16 channel at byte 12, u32 mode at
    // 16; the network and its type from the channel context.
    static bool s_context_shown;
    static bool s_trunked_power_up;
    static bool s_gps_heard;
    s_context_shown = false;
    s_gps_heard = false;
    s_trunked_power_up = opt.p25_site;
    g_power_up_entry = boot.number == 1 ? opt.power_up_entry : -1;
    (void)pers_MessageNoticeTestSet([](uint16_t id, const uint8_t* body, uint32_t size) {
      // Each key report 0x1CD0 of the engine: u32 action at byte 12, u32
      // number at 16.
      if (id == MSG_ID_KEY_PRESS_REPORT && size >= 12)
        printf("kr5100: key report %u action %u\n", sys_GetBe32(body + 8), sys_GetBe32(body + 4));
      if (id == PERS_MSG_POWERUP_SELECT && g_power_up_entry >= 0) {
        s_trunked_power_up = false;
        SelectGivenEntryAtPowerUp();
      }
      if (id == PERS_MSG_POWERUP_SELECT && s_trunked_power_up) {
        s_trunked_power_up = false;
        SelectTrunkedEntryAtPowerUp();
      }
      if (id == PERS_MSG_CHANNEL_STATUS && size >= 12 && !s_context_shown) {
        s_context_shown = true;
        sim_CallLinesListen();
        printf("kr5100: channel context: channel %u network %u type %u mode %u\n", sys_GetBe16(body + 4),
               trk_GetCurrentNetworkIndex(), trk_GetCurrentNetworkType(), sys_GetBe32(body + 8));
      }
      // Each GPS event 0x1C65 of the fix engine (receiver port 2 at byte 11,
      // the event at 12, the argument at 16), from the first event 8 (the
      // receiver's first sentence) on; the radio-state notices (port 0) and
      // the activity supervision's states share the id and print nothing.
      if (id == GPS_MSG_EVENT && size >= 10 && body[1] == GPS_EVENT_PORT && body[3] == GPS_EVENT_PORT) {
        const uint32_t event = sys_GetBe32(body + 4);
        if (event == GPS_EVENT_RESUMED) s_gps_heard = true;
        const bool gps = event == GPS_EVENT_SILENT || event == GPS_EVENT_RESUMED ||
                         (event >= GPS_EVENT_NO_FIX && event <= GPS_EVENT_OFF);
        if (gps && s_gps_heard) printf("kr5100: gps event %u arg %u\n", event, sys_GetBe16(body + 8));
      }
      // Each location report the report engine hands to its sink 0x2C4E:
      // u32 trigger bits at byte 8.
      if (id == MSG_LOC_REPORT_SENT && size >= 4)
        printf("kr5100: location report triggers %x\n", sys_GetBe32(body));
      // The emergency procedure's start 0x1C87 (u32 kind at byte 12) and
      // status 0x1C89 (u32 code at 12, u32 word at 20).
      if (id == MSG_ID_EMERGENCY_STARTED && size >= 8) printf("kr5100: emergency started kind %u\n", sys_GetBe32(body + 4));
      if (id == MSG_ID_EMERGENCY_STATUS && size >= 16)
        printf("kr5100: emergency status %u word %u\n", sys_GetBe32(body + 4), sys_GetBe32(body + 12));
      // Each alert slot report 0x2C05 (u32 slot at byte 12, u32 value at 16)
      // and each activation report 0x1C70 of the first slot on (code 2) or
      // the last off (code 3) (u32 code at byte 24).
      if (id == MSG_ID_ALERT_SLOT_REPORT && size >= 12)
        printf("kr5100: alert slot %u report %u\n", sys_GetBe32(body + 4), sys_GetBe32(body + 8));
      if (id == 0x1C70 && size >= 20 && (sys_GetBe32(body + 16) == 2 || sys_GetBe32(body + 16) == 3))
        printf("kr5100: alert activation %u\n", sys_GetBe32(body + 16));
      // Each call-party report 0x2C49: the emergency word at byte 16, the
      // party's six hex digits at 32 (their length, 6, in the word at 28; a
      // call alert's 0x2C49 carries no party text).
      if (id == PERS_MSG_CALL_PARTY && size >= 30 && sys_GetBe32(body + 20) == 6)
        printf("kr5100: call party %.6s emergency %u\n", reinterpret_cast<const char*>(body + 24),
               sys_GetBe32(body + 8) != 0 ? 1u : 0u);
      // Each stored-message view report 0x1D5C (u32 kind at byte 12, u16 id
      // at 16, u16 text length at 28, the text at 30, the sender text's
      // length at 192 and the text at 193): kind 0 is a message just received.
      if (id == MSG_ID_MESSAGE_VIEW && size >= 380) {
        const int text = static_cast<int>(std::min<uint32_t>(sys_GetBe16(body + 20), 160));
        const int sender = static_cast<int>(std::min<uint32_t>(body[184], 45));
        printf("kr5100: message view kind %u id %u from '%.*s' text '%.*s'\n", sys_GetBe32(body + 4),
               sys_GetBe16(body + 8), sender, reinterpret_cast<const char*>(body + 185), text,
               reinterpret_cast<const char*>(body + 22));
      }
      // Each service done 0x1402 (u32 class at byte 8, result at 12, detail
      // at 16): a data transfer's outcome as the PERS task sees it.
      if (id == 0x1402 && size >= 12)
        printf("kr5100: data done class %u result %u detail %u\n", sys_GetBe32(body), sys_GetBe32(body + 4),
               sys_GetBe32(body + 8));
      // Each unit service event 0x1C42: u32 type at byte 12, u16 code at 16,
      // the caller's six hex digits at 161.
      if (id == 0x1C42 && size >= 159)
        printf("kr5100: unit service event %u code %u from %.6s\n", sys_GetBe32(body + 4), sys_GetBe16(body + 8),
               reinterpret_cast<const char*>(body + 153));
      // Each crash dump service reply 0x1D4D: u16 length at byte 14, the
      // text at 16 (at most 150 bytes).
      if (id == 0x1D4D && size >= 8) {
        const uint32_t length = std::min<uint32_t>(sys_GetBe16(body + 6), std::min<uint32_t>(size - 8, 150));
        printf("kr5100: dump reply %.*s\n", static_cast<int>(length), reinterpret_cast<const char*>(body + 8));
      }
      // Each trunked status 0x2C01: RFSS at byte 8, Site at 10, talkgroup at
      // 12, hunt state at 20, status at 24.
      if (id == TRK_MSG_TRUNKED_STATUS && size >= 20)
        printf("kr5100: trunked status %u site %u rfss %u group %u hunt %u\n", sys_GetBe32(body + 16),
               sys_GetBe16(body + 2), sys_GetBe16(body), sys_GetBe16(body + 4), sys_GetBe32(body + 12));
      // Each data link report 0x1CF7: up at byte 12, source at 16, the
      // address at 20.
      if (id == 0x1CF7 && size >= 16) {
        const uint32_t a = sys_GetBe32(body + 12);
        printf("kr5100: data link %u source %u address %u.%u.%u.%u\n", sys_GetBe32(body + 4), sys_GetBe32(body + 8),
               a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
      }
      // Each Bluetooth status 0x1D22 (u32 status code, reason, link, value
      // at bytes 16, 20, 24, 28; the name at 32, its length at 47) and
      // notice 0x1D61 (u32 notice at 12, value at 16).
      if (id == MSG_ID_MODE_DIALOG_TEXT && size >= MODE_DIALOG_TEXT_AT_SELECTION - 8) {
        const uint32_t length = std::min<uint32_t>(body[MODE_DIALOG_TEXT_AT_LENGTH - 8], 15);
        printf("kr5100: bt status %u reason %u link %u value %u name '%.*s'\n", sys_GetBe32(body + 8),
               sys_GetBe32(body + 12), sys_GetBe32(body + 16), sys_GetBe32(body + 20), static_cast<int>(length),
               reinterpret_cast<const char*>(body + 24));
      }
      if (id == MSG_ID_MODE_DIALOG_RESULT && size >= MODE_DIALOG_RESULT_NEEDS - 8)
        printf("kr5100: bt notice %u value %u\n", sys_GetBe32(body + 4), sys_GetBe32(body + 8));
      // Each over-the-air update notice 0x1D15 (u32 operation, progress and
      // status at bytes 12, 20, 24; the text at 29, its length at 28).
      if (id == 0x1D15 && size >= 36) {
        const uint32_t length = std::min<uint32_t>(body[20], 15);
        printf("kr5100: otap notice operation %u progress %u status %u text '%.*s'\n", sys_GetBe32(body + 4),
               sys_GetBe32(body + 12), sys_GetBe32(body + 16), static_cast<int>(length),
               reinterpret_cast<const char*>(body + 21));
      }
      // Each accessory status 0x1C5C (category 8 at byte 12, the code at 16).
      if (id == PERS_MSG_STATUS_EVENT && size >= 12 && sys_GetBe32(body + 4) == PD_ACC_STATUS_CATEGORY)
        printf("kr5100: accessory status %u\n", sys_GetBe32(body + 8));
      if (id != PERS_MSG_MODE_REPORT || size < 12) return;
      printf("kr5100: PERS mode %u reason %u\n", sys_GetBe32(body + 4), sys_GetBe32(body + 8));
    });
    // The engine's start message 0x8406 (kind at byte 12, detail at 16) and
    // every key event 0x8401 (key at byte 8, action at 12).
    (void)mmi_EngineMessageNoticeTestSet([](uint16_t id, const uint8_t* body, uint32_t size) {
      if (id == MSG_ID_UI_START && size >= 12) {
        printf("kr5100: ui start kind %u detail %u\n", sys_GetBe32(body + 4), sys_GetBe32(body + 8));
      } else if (id == MSG_ID_MMI_EVENT && size >= 8) {
        printf("kr5100: key %u action %u\n", sys_GetBe32(body), sys_GetBe32(body + 4));
      }
    });
    // Every engine mode switch.
    (void)mmi_EngineModeNoticeTestSet([](uint32_t mode) { printf("kr5100: engine mode %u\n", mode); });
    // Every position the engine's selectors store.
    (void)mmi_SelectorStoreNoticeTestSet([](uint32_t selector, uint8_t position) {
      printf("kr5100: selector %u position %u\n", selector, static_cast<unsigned>(position));
    });
  }
  sys_AppStart();
  kern_Start();

  // --run-for counts the radio time of all boots together.
  const KernCounts total =
      opt.run_for_s >= 0 ? static_cast<KernCounts>(opt.run_for_s * 1000.0 * KERN_COUNTS_PER_MS) : UINT64_MAX;
  const KernCounts limit = total == UINT64_MAX           ? UINT64_MAX
                           : total > boot.elapsed_counts ? total - boot.elapsed_counts
                                                         : 0;
  // The boot's end (also a reset's, sim/restart.cpp): lines not run, and
  // the glass as it is left.
  struct BootEnd {
    bool generator;
    ~BootEnd() {
      if (generator) return;
      sim_BoardScriptBootEnd();
      sim_DisplayPngBootEnd();
      sim_FaultPrintBootEnd();
    }
  } boot_end{generator};
  KernRunResult r = Run(limit, true);
  if (generator) return r == KERN_RUN_CONDITION ? sim_FactoryCodeplugRun() : 1;
  if (r == KERN_RUN_CONDITION) {
    sim_SerialPortsStartupEnded();
    sim_UdpBridgeStartupEnded();
    printf("kr5100: boot %u: %s\n", g_boot, sys_TasksReleased() != 0 ? "tasks released" : "crash path");
    if (sys_TasksReleased() == 0) sim_CrashPathEvent();
    r = RunRest(boot, opt, limit);
  }
  // A quiescent virtual machine has nothing left to do before the limit.
  if (r == KERN_RUN_QUIESCENT && limit != UINT64_MAX) r = Run(limit, false);
  if (PoweredOff()) {
    printf("kr5100: power off\n");
    return 0;
  }
  if (g_power_up_entry_bad) {
    fprintf(stderr, "kr5100: --power-up-entry %d: the codeplug has no such zone-channel entry\n", opt.power_up_entry);
    return 2;
  }

  if (opt.trace) {
    printf("kr5100: trace hash %016llx over %llu records\n", static_cast<unsigned long long>(kern_TraceHash()),
           static_cast<unsigned long long>(kern_TraceCount()));
    hal_PlaceholdersReached(PrintPlaceholder, nullptr);
    if (path_PowerEventSent() != 0) printf("kr5100: power event sent\n");
    printf("kr5100: next boot letter %c\n", sys_NextBootLetter());
  }
  // --p25-site: the site's log of the radio's unit-to-unit requests and
  // answers, each with its opcode and octets 2..9 (the service type first
  // in an acknowledgement).
  if (opt.p25_site) {
    for (const P25SiteUnitRequest& r : board_P25SiteUnitLog()) {
      printf("kr5100: site heard opcode %02X octets ", r.opcode);
      for (uint8_t b : r.args) printf("%02X", b);
      printf(" at %.3f s\n", static_cast<double>(r.ms) / 1000.0);
    }
    for (const P25SiteHeardData& d : board_P25SiteHeardData()) {
      printf("kr5100: site heard data from %06X sap %u octets ", static_cast<unsigned>(d.llid),
             static_cast<unsigned>(d.sap));
      for (uint8_t b : d.octets) printf("%02X", b);
      printf(" at %.3f s\n", static_cast<double>(d.ms) / 1000.0);
    }
    for (const P25SiteHeardResponse& r : board_P25SiteHeardResponses())
      printf("kr5100: site heard response %02X from %06X at %.3f s\n", static_cast<unsigned>(r.response),
             static_cast<unsigned>(r.llid), static_cast<double>(r.ms) / 1000.0);
    for (const P25SiteHeardVoice& v : board_P25SiteHeardVoices())
      printf("kr5100: site heard voice from %06X group %u frames %u at %.3f s\n", static_cast<unsigned>(v.source),
             static_cast<unsigned>(v.group), static_cast<unsigned>(v.frames), static_cast<double>(v.ms) / 1000.0);
  }
  printf("kr5100: CP state %u\n", cp_CpStateGet());
  switch (r) {
    case KERN_RUN_DEADLINE:
    case KERN_RUN_STOPPED:
    case KERN_RUN_QUIESCENT:
      printf("kr5100: stopped at %.3f s radio time\n",
             static_cast<double>(boot.elapsed_counts + kern_Now()) / (KERN_COUNTS_PER_MS * 1000.0));
      return 0;
    default:
      printf("kr5100: halted\n");
      return 1;
  }
}

}  // namespace
