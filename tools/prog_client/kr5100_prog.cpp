// kr5100-prog: programs a radio over a TCP byte stream (a simulator serial port).
//
//   kr5100-prog --port HOST:PORT [--key-file F | --key-stdin] [--instance N] COMMAND
//     info          the information items
//     list          the table directory of the instance
//     export FILE   reads the whole instance into an image file
//     import FILE   writes an image file as a full image, commits it and checks every table's CRC
//     crc TABLE     the CRC-32 of one table's stream
//
// The access key (32 hex digits) is read from a file or standard input only:
// a command line is visible to every user of the machine.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/prog_client/prog_client.h"

namespace {

using kr_prog::Result;

// The usage goes to standard output when asked for (--help), to standard
// error after a wrong command line.
void Usage(FILE* out) {
  fprintf(out,
          "usage: kr5100-prog --port HOST:PORT [--key-file F | --key-stdin] [--instance N] COMMAND\n"
          "commands:\n"
          "  info          print the information items\n"
          "  list          print the table directory of the instance\n"
          "  export FILE   read the instance into an image file\n"
          "  import FILE   write an image file as a full image and commit it\n"
          "  crc TABLE     print the CRC-32 of a table's stream\n"
          "  va-count      print the number of voice-announcement slots\n"
          "  va-write SLOT FILE  program an announcement slot with the bytes of FILE\n"
          "  va-read SLOT FILE   read an announcement slot into FILE\n"
          "  --instance N  codeplug instance 0..3 (default 1; import takes it from the file)\n"
          "  --key-file F  read the 16-byte access key (32 hex digits) from F\n"
          "  --key-stdin   read the access key from standard input\n");
}

bool ParseNumber(const char* text, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

bool ReadAll(std::istream& in, std::string* out) {
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void Wipe(std::string* s) {
  kr_prog::WipeSecret(s->data(), s->size());
  s->clear();
}

bool IsPrintable(const std::vector<uint8_t>& b) {
  for (uint8_t c : b) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

int Report(const Result& r) {
  if (r.ok()) return 0;
  fprintf(stderr, "kr5100-prog: %s\n", kr_prog::Describe(r).c_str());
  return 1;
}

int Info(kr_prog::Client& client, uint8_t instance) {
  Result r = client.SelectInstance(instance);
  std::vector<std::vector<uint8_t>> items;
  if (r.ok()) r = client.ReadInfo(&items);
  if (!r.ok()) return Report(r);
  for (size_t i = 0; i < items.size(); i++) {
    printf("%2zu  ", i);
    if (IsPrintable(items[i])) {
      printf("\"%.*s\"\n", static_cast<int>(items[i].size()), reinterpret_cast<const char*>(items[i].data()));
    } else {
      for (uint8_t b : items[i]) printf("%02X", b);
      printf("\n");
    }
  }
  return 0;
}

int List(kr_prog::Client& client, uint8_t instance) {
  Result r = client.SelectInstance(instance);
  std::vector<uint8_t> stream;
  if (r.ok()) r = client.ReadStream(1, &stream);
  if (!r.ok()) return Report(r);
  std::vector<kr_prog::TableDirEntry> tables;
  std::string error;
  if (!kr_prog::DecodeTableDirectory(stream, &tables, &error)) {
    fprintf(stderr, "kr5100-prog: %s\n", error.c_str());
    return 1;
  }
  printf("table  records  record bits  fields  step bytes\n");
  for (const auto& t : tables) {
    printf("%5u  %7u  %11u  %6u  %10u\n", t.table, t.record_count, t.record_bits, t.field_count, t.step_bytes);
  }
  return 0;
}

int Export(kr_prog::Client& client, uint8_t instance, const std::string& path) {
  kr_prog::Image image;
  Result r = client.ReadImage(instance, &image);
  if (r.ok()) r = client.VerifyImage(image);
  if (!r.ok()) return Report(r);
  const std::vector<uint8_t> bytes = kr_prog::SaveImage(image);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    fprintf(stderr, "kr5100-prog: cannot write %s\n", path.c_str());
    return 1;
  }
  printf("instance %u: %zu tables, %zu bytes written to %s\n", instance, image.sections.size() - 2, bytes.size(),
         path.c_str());
  return 0;
}

// The image file of "import", checked before anything is sent.
bool LoadImageFile(const std::string& path, kr_prog::Image* image) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in || !ReadAll(in, &text)) {
    fprintf(stderr, "kr5100-prog: cannot read %s\n", path.c_str());
    return false;
  }
  std::string error;
  if (!kr_prog::LoadImage(std::vector<uint8_t>(text.begin(), text.end()), image, &error)) {
    fprintf(stderr, "kr5100-prog: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

int Import(kr_prog::Client& client, const kr_prog::Image& image) {
  Result r = client.WriteImage(image, true);
  if (r.ok()) r = client.VerifyImage(image);
  if (!r.ok()) return Report(r);
  printf("instance %u: %zu tables written, committed and checked\n", image.instance, image.sections.size() - 2);
  return 0;
}

int Crc(kr_prog::Client& client, uint8_t instance, uint8_t table) {
  uint32_t crc = 0;
  Result r = client.SelectInstance(instance);
  if (r.ok()) r = client.TableCrc(table, &crc);
  if (!r.ok()) return Report(r);
  printf("%08X\n", crc);
  return 0;
}

int VaCount(kr_prog::Client& client) {
  uint16_t count = 0;
  const Result r = client.VaSlotCount(&count);
  if (!r.ok()) return Report(r);
  printf("%u\n", count);
  return 0;
}

int VaWrite(kr_prog::Client& client, uint16_t slot, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  if (!in || !ReadAll(in, &bytes)) {
    fprintf(stderr, "kr5100-prog: cannot read %s\n", file.c_str());
    return 1;
  }
  const Result r = client.VaProgramSlot(slot, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  if (!r.ok()) return Report(r);
  printf("slot %u: %zu bytes programmed\n", slot, bytes.size());
  return 0;
}

int VaRead(kr_prog::Client& client, uint16_t slot, const std::string& file) {
  std::vector<uint8_t> data;
  const Result r = client.VaReadSlot(slot, &data);
  if (!r.ok()) return Report(r);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) {
    fprintf(stderr, "kr5100-prog: cannot write %s\n", file.c_str());
    return 1;
  }
  printf("slot %u: %zu bytes read\n", slot, data.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port, key_file, command, argument;
  bool key_stdin = false;
  unsigned long instance = 1;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--port" && has_value) {
      port = argv[++i];
    } else if (a == "--key-file" && has_value) {
      key_file = argv[++i];
    } else if (a == "--key-stdin") {
      key_stdin = true;
    } else if (a == "--instance" && has_value) {
      if (!ParseNumber(argv[++i], 3, &instance)) {
        fprintf(stderr, "kr5100-prog: --instance takes 0..3\n");
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      fprintf(stderr, "kr5100-prog: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      rest.push_back(a);
    }
  }
  if (!rest.empty()) command = rest[0];
  const bool wants_argument = command == "export" || command == "import" || command == "crc";
  const bool slot_file = command == "va-write" || command == "va-read";
  const bool known = wants_argument || slot_file || command == "info" || command == "list" || command == "va-count";
  const size_t words = slot_file ? 3u : wants_argument ? 2u : 1u;
  if (port.empty() || !known || rest.size() != words || (key_stdin && !key_file.empty())) {
    Usage(stderr);
    return 2;
  }
  if (wants_argument) argument = rest[1];
  unsigned long slot = 0;
  if (slot_file && !ParseNumber(rest[1].c_str(), 0xFFFE, &slot)) {
    fprintf(stderr, "kr5100-prog: %s takes a slot number\n", command.c_str());
    return 2;
  }
  unsigned long table = 0;
  if (command == "crc" && !ParseNumber(argument.c_str(), 255, &table)) {
    fprintf(stderr, "kr5100-prog: crc takes a table number 0..255\n");
    return 2;
  }
  const size_t colon = port.rfind(':');
  unsigned long tcp_port = 0;
  if (colon == std::string::npos || !ParseNumber(port.c_str() + colon + 1, 65535, &tcp_port)) {
    fprintf(stderr, "kr5100-prog: --port takes HOST:PORT\n");
    return 2;
  }

  uint8_t key[16] = {};
  bool have_key = false;
  if (key_stdin || !key_file.empty()) {
    std::string text;
    bool read_ok;
    if (key_stdin) {
      read_ok = ReadAll(std::cin, &text);
    } else {
      std::ifstream in(key_file);
      read_ok = in && ReadAll(in, &text);
    }
    if (!read_ok) {
      fprintf(stderr, "kr5100-prog: cannot read the key from %s\n", key_stdin ? "standard input" : key_file.c_str());
      return 2;
    }
    have_key = kr_prog::ParseKeyText(text, key);
    Wipe(&text);
    if (!have_key) {
      fprintf(stderr, "kr5100-prog: the key must be 32 hex digits (%s)\n",
              key_stdin ? "standard input" : key_file.c_str());
      return 2;
    }
  }

  kr_prog::Image image;
  if (command == "import" && !LoadImageFile(argument, &image)) return 1;

  std::string error;
  std::unique_ptr<kr_prog::Transport> transport =
      kr_prog::ConnectTcp(port.substr(0, colon), static_cast<uint16_t>(tcp_port), &error);
  if (!transport) {
    fprintf(stderr, "kr5100-prog: %s\n", error.c_str());
    return 1;
  }
  kr_prog::Client client(*transport);
  if (have_key) client.SetKey(key);
  kr_prog::WipeSecret(key, sizeof key);

  const Result r = client.Connect();
  if (!r.ok()) return Report(r);
  const uint8_t inst = static_cast<uint8_t>(instance);
  if (command == "info") return Info(client, inst);
  if (command == "list") return List(client, inst);
  if (command == "export") return Export(client, inst, argument);
  if (command == "import") return Import(client, image);
  if (command == "va-count") return VaCount(client);
  if (command == "va-write") return VaWrite(client, static_cast<uint16_t>(slot), rest[2]);
  if (command == "va-read") return VaRead(client, static_cast<uint16_t>(slot), rest[2]);
  return Crc(client, inst, static_cast<uint8_t>(table));
}
