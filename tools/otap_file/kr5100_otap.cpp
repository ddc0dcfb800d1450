// kr5100-otap: writes over-the-air files for tests and the simulator (see
// otap_file.h and --help).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/otap_file/otap_file.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  std::string error;
  const int status = kr_otap_file::Run(args, &out, &error);
  if (status != 0) {
    std::fprintf(stderr, "kr5100-otap: %s\n", error.c_str());
    return status;
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}
