// The sidata command table, by typed number.

#include "test_console/sidata_table.h"

#include "pers/trunked/console_commands.h"
#include "test_console/client_data_console.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t IdOf(uint16_t number) { return cctm_IdOfNumber(number); }

constexpr ConsoleHandlerRow kRows[] = {
    {IdOf(11), nullptr}, {IdOf(93), nullptr}, {IdOf(94), nullptr}, {IdOf(95), nullptr}, {IdOf(96), nullptr},
    {IdOf(130), nullptr}, {IdOf(131), nullptr}, {IdOf(132), nullptr}, {IdOf(133), nullptr}, {IdOf(134), nullptr},
    {IdOf(203), nullptr}, {IdOf(204), nullptr}, {IdOf(205), nullptr}, {IdOf(206), nullptr}, {IdOf(207), nullptr},
    {IdOf(208), nullptr}, {IdOf(209), nullptr}, {IdOf(374), nullptr}, {IdOf(503), nullptr}, {IdOf(513), nullptr},
    {IdOf(515), nullptr}, {IdOf(516), nullptr}, {IdOf(517), nullptr}, {IdOf(518), nullptr}, {IdOf(519), nullptr},
    {IdOf(520), nullptr}, {IdOf(550), nullptr}, {IdOf(590), nullptr}, {IdOf(591), nullptr}, {IdOf(594), nullptr},
    {IdOf(595), nullptr}, {IdOf(596), cctm_Cmd596}, {IdOf(600), nullptr}, {IdOf(722), cctm_Cmd722},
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
