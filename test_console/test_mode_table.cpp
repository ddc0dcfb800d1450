// The test-mode command table, by typed number.

#include "test_console/test_mode_table.h"

#include "Bluetooth/bt_console.h"
#include "keymgmt/validation/crypto_validation.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_console.h"
#include "p25/diag/test_commands.h"
#include "test_console/audio_path_commands.h"
#include "test_console/board_console.h"
#include "test_console/command_tables.h"
#include "test_console/dio_commands.h"
#include "test_console/dsp_diag_commands.h"
#include "test_console/dsp_tap_commands.h"
#include "test_console/sensor_commands.h"
#include "test_console/service_test_commands.h"
#include "test_console/sibt_test_commands.h"
#include "test_console/signal_monitor_commands.h"
#include "test_console/subaudible_test_commands.h"
#include "test_console/fe_agc_commands.h"
#include "test_console/rf_calibration_commands.h"
#include "test_console/test_channel_commands.h"
#include "test_console/tx_test_commands.h"

namespace {

constexpr uint32_t IdOf(uint16_t number) { return cctm_IdOfNumber(number); }

constexpr ConsoleHandlerRow kRows[] = {
    {IdOf(10), cctm_Cmd10}, {IdOf(15), cctm_Cmd15}, {IdOf(16), cctm_Cmd16}, {IdOf(17), cctm_Cmd17}, {IdOf(18), cctm_Cmd18},
    {IdOf(19), cctm_Cmd19}, {IdOf(20), cctm_Cmd20}, {IdOf(21), cctm_Cmd21}, {IdOf(22), cctm_Cmd22}, {IdOf(23), cctm_Cmd23},
    {IdOf(24), cctm_Cmd24}, {IdOf(25), cctm_Cmd25}, {IdOf(26), cctm_Cmd26}, {IdOf(30), cctm_Cmd30}, {IdOf(31), cctm_Cmd31},
    {IdOf(32), cctm_Cmd32}, {IdOf(33), cctm_Cmd33}, {IdOf(40), cctm_Cmd40}, {IdOf(44), cctm_Cmd44}, {IdOf(45), cctm_Cmd45},
    {IdOf(46), cctm_Cmd46}, {IdOf(47), cctm_Cmd47}, {IdOf(49), cctm_Cmd49}, {IdOf(50), nullptr}, {IdOf(52), cctm_Cmd52},
    {IdOf(63), cctm_Cmd63}, {IdOf(64), cctm_Cmd64}, {IdOf(70), cctm_Cmd70}, {IdOf(72), cctm_Cmd72}, {IdOf(73), cctm_Cmd73},
    {IdOf(74), cctm_Cmd74}, {IdOf(84), cctm_Cmd84}, {IdOf(85), cctm_Cmd85}, {IdOf(86), cctm_Cmd86}, {IdOf(87), cctm_Cmd87},
    {IdOf(88), cctm_Cmd88}, {IdOf(101), cctm_Cmd101}, {IdOf(110), cctm_Cmd110}, {IdOf(111), cctm_Cmd111}, {IdOf(114), cctm_Cmd114},
    {IdOf(117), cctm_Cmd117}, {IdOf(118), cctm_Cmd118}, {IdOf(119), cctm_Cmd119}, {IdOf(137), cctm_Cmd137}, {IdOf(138), cctm_Cmd138},
    {IdOf(150), cctm_Cmd150}, {IdOf(151), cctm_Cmd151}, {IdOf(296), cctm_Cmd296}, {IdOf(297), cctm_Cmd297},
    {IdOf(298), cctm_Cmd298}, {IdOf(299), cctm_Cmd299}, {IdOf(300), cctm_Cmd300}, {IdOf(301), cctm_Cmd301}, {IdOf(302), cctm_Cmd302},
    {IdOf(303), cctm_Cmd303}, {IdOf(304), cctm_Cmd304}, {IdOf(305), cctm_Cmd305}, {IdOf(306), cctm_Cmd306}, {IdOf(308), cctm_Cmd308},
    {IdOf(309), cctm_Cmd309}, {IdOf(313), cctm_Cmd313}, {IdOf(318), cctm_Cmd318}, {IdOf(319), cctm_Cmd319}, {IdOf(321), cctm_Cmd321},
    {IdOf(322), cctm_Cmd322}, {IdOf(323), cctm_Cmd323}, {IdOf(324), cctm_Cmd324}, {IdOf(325), cctm_Cmd325},
    {IdOf(326), cctm_Cmd326}, {IdOf(327), cctm_Cmd327}, {IdOf(328), cctm_Cmd328}, {IdOf(329), cctm_Cmd329},
    {IdOf(330), cctm_Cmd330}, {IdOf(331), cctm_Cmd331}, {IdOf(332), cctm_Cmd332}, {IdOf(333), cctm_Cmd333}, {IdOf(334), cctm_Cmd334},
    {IdOf(335), cctm_Cmd335}, {IdOf(336), cctm_Cmd336}, {IdOf(340), cctm_Cmd340}, {IdOf(341), cctm_Cmd341}, {IdOf(342), cctm_Cmd342},
    {IdOf(343), cctm_Cmd343}, {IdOf(344), cctm_Cmd344}, {IdOf(345), cctm_Cmd345}, {IdOf(346), cctm_Cmd346}, {IdOf(347), cctm_Cmd347},
    {IdOf(348), cctm_Cmd348}, {IdOf(349), cctm_Cmd349}, {IdOf(357), cctm_Cmd357}, {IdOf(360), cctm_Cmd360}, {IdOf(361), cctm_Cmd361},
    {IdOf(362), cctm_Cmd362}, {IdOf(366), cctm_Cmd366}, {IdOf(367), cctm_Cmd367}, {IdOf(368), cctm_Cmd368}, {IdOf(369), cctm_Cmd369},
    {IdOf(370), cctm_Cmd370}, {IdOf(371), cctm_Cmd371}, {IdOf(372), cctm_Cmd372}, {IdOf(373), cctm_Cmd373}, {IdOf(375), cctm_Cmd375},
    {IdOf(376), cctm_Cmd376}, {IdOf(377), cctm_Cmd377}, {IdOf(378), cctm_Cmd378}, {IdOf(379), cctm_Cmd379}, {IdOf(380), cctm_Cmd380},
    {IdOf(381), cctm_Cmd381}, {IdOf(382), cctm_Cmd382}, {IdOf(383), cctm_Cmd383}, {IdOf(384), cctm_Cmd384}, {IdOf(386), cctm_Cmd386},
    {IdOf(387), cctm_Cmd387}, {IdOf(388), cctm_Cmd388}, {IdOf(389), cctm_Cmd389}, {IdOf(390), cctm_Cmd390}, {IdOf(391), cctm_Cmd391},
    {IdOf(392), cctm_Cmd392}, {IdOf(393), cctm_Cmd393}, {IdOf(394), cctm_Cmd394}, {IdOf(395), cctm_Cmd395},
    {IdOf(396), cctm_Cmd396}, {IdOf(397), cctm_Cmd397}, {IdOf(398), cctm_Cmd398}, {IdOf(399), cctm_Cmd399}, {IdOf(400), cctm_Cmd400},
    {IdOf(402), cctm_Cmd402}, {IdOf(403), cctm_Cmd403}, {IdOf(404), cctm_Cmd404}, {IdOf(405), cctm_Cmd405}, {IdOf(406), cctm_Cmd406},
    {IdOf(407), cctm_Cmd407}, {IdOf(409), cctm_Cmd409}, {IdOf(410), cctm_Cmd410}, {IdOf(411), cctm_Cmd411}, {IdOf(502), cctm_Cmd502},
    {IdOf(504), cctm_Cmd504}, {IdOf(506), cctm_Cmd506}, {IdOf(507), cctm_Cmd507}, {IdOf(508), cctm_Cmd508},
    {IdOf(510), cctm_Cmd510}, {IdOf(551), cctm_Cmd551}, {IdOf(553), cctm_Cmd553}, {IdOf(700), cctm_Cmd700},
    {IdOf(701), cctm_Cmd701}, {IdOf(702), cctm_Cmd702}, {IdOf(703), cctm_Cmd703}, {IdOf(704), cctm_Cmd704},
    {IdOf(705), cctm_Cmd705}, {IdOf(706), cctm_Cmd706}, {IdOf(707), cctm_Cmd707}, {IdOf(708), cctm_Cmd708},
    {IdOf(709), cctm_Cmd709}, {IdOf(710), cctm_Cmd710}, {IdOf(711), cctm_Cmd711}, {IdOf(712), cctm_Cmd712},
    {IdOf(713), cctm_Cmd713}, {IdOf(714), cctm_Cmd714}, {IdOf(715), cctm_Cmd715}, {IdOf(716), cctm_Cmd716},
    {IdOf(720), cctm_Cmd720}, {IdOf(721), cctm_Cmd721}, {IdOf(731), cctm_Cmd731}, {IdOf(732), cctm_Cmd732},
    {IdOf(733), cctm_Cmd733}, {IdOf(734), cctm_Cmd734}, {IdOf(735), cctm_Cmd735}, {IdOf(740), cctm_Cmd740},
    {IdOf(741), cctm_Cmd741}, {IdOf(750), cctm_Cmd750}, {IdOf(751), cctm_Cmd751}, {IdOf(753), cctm_Cmd753},
    {IdOf(760), cctm_Cmd760}, {IdOf(761), cctm_Cmd761}, {IdOf(762), cctm_Cmd762}, {IdOf(763), cctm_Cmd763},
    {IdOf(802), cctm_Cmd802}, {IdOf(805), cctm_Cmd805}, {IdOf(855), cctm_Cmd855}, {IdOf(856), cctm_Cmd856},
    {IdOf(902), cctm_Cmd902},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

static_assert(cctm_HandlerRowsSound(kRows, kRowCount), "every row names a typed command once");

}  // namespace

ConsoleHandler cctm_TestModeHandler(uint32_t id) { return cctm_HandlerFind(kRows, kRowCount, id); }

const ConsoleHandlerRow* cctm_TestModeRows(size_t* count) {
  *count = kRowCount;
  return kRows;
}
