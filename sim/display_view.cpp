#include "sim/display_view.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/board/lcd_model.h"

namespace {

constexpr KernCounts kNever = UINT64_MAX;
constexpr KernCounts kPeriod = static_cast<KernCounts>(SIM_DISPLAY_PNG_PERIOD_MS) * KERN_COUNTS_PER_MS;

std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> p(SIM_DISPLAY_WIDTH * SIM_DISPLAY_HEIGHT);
  for (uint32_t y = 0; y < SIM_DISPLAY_HEIGHT; y++) {
    for (uint32_t x = 0; x < SIM_DISPLAY_WIDTH; x++) p[y * SIM_DISPLAY_WIDTH + x] = board_LcdPixel(x, y) ? 1 : 0;
  }
  return p;
}

uint32_t Crc(const std::vector<uint8_t>& p) {
  return static_cast<uint32_t>(crc32(0L, p.data(), static_cast<uInt>(p.size())));
}

// libpng reports errors by longjmp: nothing with a destructor is created
// between the setjmp and the end of the write.
bool WritePng(FILE* f, const std::vector<uint8_t>& pixels, std::vector<uint8_t>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, SIM_DISPLAY_WIDTH * SIM_DISPLAY_PNG_SCALE, SIM_DISPLAY_HEIGHT * SIM_DISPLAY_PNG_SCALE, 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (uint32_t y = 0; y < SIM_DISPLAY_HEIGHT * SIM_DISPLAY_PNG_SCALE; y++) {
    for (uint32_t x = 0; x < SIM_DISPLAY_WIDTH * SIM_DISPLAY_PNG_SCALE; x++) {
      const bool black = pixels[(y / SIM_DISPLAY_PNG_SCALE) * SIM_DISPLAY_WIDTH + x / SIM_DISPLAY_PNG_SCALE] != 0;
      row[x] = black ? 0x00 : 0xFF;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct PngOption {
  std::string path;
  bool wrote;
  std::vector<uint8_t> written;  // the glass last written
  KernCounts next = kNever;
};
PngOption g_png;

void WriteCurrent() {
  std::vector<uint8_t> p = Pixels();
  if (g_png.wrote && p == g_png.written) return;
  if (!sim_DisplayPngWrite(g_png.path)) {
    fprintf(stderr, "kr5100: cannot write %s\n", g_png.path.c_str());
    return;
  }
  g_png.wrote = true;
  g_png.written = std::move(p);
}

}  // namespace

std::string sim_DisplayText() {
  const std::vector<uint8_t> p = Pixels();
  char head[64];
  snprintf(head, sizeof head, "display %ux%u %s crc32 %08x\n", SIM_DISPLAY_WIDTH, SIM_DISPLAY_HEIGHT,
           board_LcdOn() ? "on" : "off", Crc(p));
  std::string text = head;
  for (uint32_t y = 0; y < SIM_DISPLAY_HEIGHT; y++) {
    text += '|';
    for (uint32_t x = 0; x < SIM_DISPLAY_WIDTH; x++) text += p[y * SIM_DISPLAY_WIDTH + x] != 0 ? '#' : '.';
    text += "|\n";
  }
  return text;
}

uint32_t sim_DisplayCrc() { return Crc(Pixels()); }

bool sim_DisplayPngWrite(const std::string& path) {
  const std::vector<uint8_t> pixels = Pixels();
  std::vector<uint8_t> row(SIM_DISPLAY_WIDTH * SIM_DISPLAY_PNG_SCALE);
  const std::string temp = path + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = WritePng(f, pixels, row);
  const bool closed = fclose(f) == 0;
  if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
    remove(temp.c_str());
    return false;
  }
  return true;
}

void sim_DisplayPngSet(const std::string& path) { g_png.path = path; }

void sim_DisplayPngBootStart(bool announce) {
  if (g_png.path.empty()) return;
  if (announce) printf("kr5100: display png %s\n", g_png.path.c_str());
  g_png.wrote = false;  // a new boot: the panel starts off
  WriteCurrent();
  g_png.next = kern_Now() + kPeriod;
}

KernCounts sim_DisplayPngNextCheck() { return g_png.path.empty() ? kNever : g_png.next; }

void sim_DisplayPngCheck() {
  if (g_png.path.empty() || kern_Now() < g_png.next) return;
  WriteCurrent();
  g_png.next = kern_Now() + kPeriod;
}

void sim_DisplayPngBootEnd() {
  if (!g_png.path.empty()) WriteCurrent();
}
