// The sidata command table, by typed number.

#include "test_console/sidata_table.h"

#include "otap/operation_requests.h"
#include "packet_data/net/loopback_test.h"
#include "pers/trunked/console_commands.h"
#include "test_console/audio_test_commands.h"
#include "test_console/client_data_console.h"
#include "test_console/command_tables.h"
#include "test_console/console_dispatch.h"
#include "test_console/diagnostic_commands.h"
#include "test_console/identity_commands.h"
#include "test_console/line_inhibit_commands.h"
#include "test_console/log_storage_commands.h"

namespace {

constexpr uint32_t IdOf(uint16_t number) { return cctm_IdOfNumber(number); }

constexpr ConsoleHandlerRow kRows[] = {
    {IdOf(11), cctm_Cmd11}, {IdOf(93), cctm_Cmd93}, {IdOf(94), cctm_Cmd94}, {IdOf(95), cctm_Cmd95}, {IdOf(96), cctm_Cmd96},
    {IdOf(130), cctm_Cmd130}, {IdOf(131), cctm_Cmd131}, {IdOf(132), cctm_Cmd132}, {IdOf(133), cctm_Cmd133}, {IdOf(134), cctm_Cmd134},
    {IdOf(203), cctm_Cmd203}, {IdOf(204), cctm_Cmd204}, {IdOf(205), cctm_Cmd205}, {IdOf(206), cctm_Cmd206}, {IdOf(207), cctm_Cmd207},
    {IdOf(208), cctm_ParameterPrint}, {IdOf(209), cctm_ParameterPrint}, {IdOf(374), cctm_Cmd374}, {IdOf(503), cctm_Cmd503}, {IdOf(513), cctm_Cmd513},
    {IdOf(515), cctm_Cmd515}, {IdOf(516), cctm_Cmd516}, {IdOf(517), cctm_Cmd517}, {IdOf(518), cctm_Cmd518}, {IdOf(519), cctm_Cmd519},
    {IdOf(520), cctm_Cmd520}, {IdOf(550), cctm_Cmd550}, {IdOf(590), cctm_Cmd590}, {IdOf(591), cctm_Cmd591}, {IdOf(594), cctm_Cmd594},
    {IdOf(595), cctm_Cmd595}, {IdOf(596), cctm_Cmd596}, {IdOf(600), cctm_Cmd600}, {IdOf(722), cctm_Cmd722},
    {IdOf(752), cctm_Cmd752}, {IdOf(755), cctm_Cmd755}, {IdOf(764), cctm_Cmd764},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

static_assert(cctm_HandlerRowsSound(kRows, kRowCount), "every row names a typed command once");

}  // namespace

ConsoleHandler cctm_SidataHandler(uint32_t id) { return cctm_HandlerFind(kRows, kRowCount, id); }

const ConsoleHandlerRow* cctm_SidataRows(size_t* count) {
  *count = kRowCount;
  return kRows;
}
