#pragma once
// What the whole-run fuzz targets share: a scratch folder on a memory file
// system (the file layer syncs every file it closes), snapshots of the files
// in it, and a failure that prints what the run did before it aborts.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console_script.h"
#include "hours_record.h"

namespace fuzz {

// The digits of the reference parsers, written apart from the parsers under test.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

using Bytes = std::vector<uint8_t>;
using Snapshot = std::map<std::string, Bytes>;  // relative path -> content

// Makes a scratch folder, preferably in /dev/shm, and enters it; the runs
// name their files relative to it, so nothing outside it can be written.
// HOURS_FUZZ_SCRATCH names another base folder. The folder goes at exit.
inline std::filesystem::path EnterScratchFolder(const char* name) {
  static std::string folder;
  const char* given = std::getenv("HOURS_FUZZ_SCRATCH");
  std::string base = given ? given : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  folder = base + "/" + name + "-XXXXXX";
  if (!mkdtemp(folder.data())) std::abort();
  std::filesystem::current_path(folder);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(folder, ignored);
  });
  return folder;
}

inline void ClearFolder(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

// The pair's files; an empty lock file (the name of HOURS.DAT with LCK),
// which a run that locks leaves beside a pair, holds nothing and is left
// out, and so is the heartbeat HOURS.RUN, which the program tests check. A
// HOURS.NEW is in: no run that ended may leave one.
inline Snapshot TakeSnapshot(const std::filesystem::path& folder) {
  Snapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    if (name.ends_with("HOURS.LCK") && entry.file_size() == 0) continue;
    if (name.ends_with("HOURS.RUN")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[std::filesystem::relative(entry.path(), folder).string()] =
        Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string Hex(const Bytes& bytes) {
  std::string s;
  char b[4];
  for (uint8_t x : bytes) {
    std::snprintf(b, sizeof b, "%02X ", x);
    s += b;
  }
  return s;
}

inline std::string Upper(std::string s) {
  for (char& c : s) c = UpCase(c);
  return s;
}

// Whether a snapshot holds a HOURS.NEW in any folder.
inline bool HoldsNewFile(const Snapshot& files) {
  for (const auto& [name, bytes] : files)
    if (name.ends_with("HOURS.NEW")) return true;
  return false;
}

// Prints the invariant that broke, the files before and after and the
// transcript, then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, int code, const Snapshot& before, const Snapshot& after) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s (exit code %d)\n", what, code);
  for (const auto& [name, bytes] : before) std::fprintf(stderr, "  before %s: %s\n", name.c_str(), Hex(bytes).c_str());
  for (const auto& [name, bytes] : after) std::fprintf(stderr, "  after  %s: %s\n", name.c_str(), Hex(bytes).c_str());
  std::fprintf(stderr, "transcript:\n%s\n", PrintableTranscript().c_str());
  std::abort();
}

inline Bytes Encode(const HoursRecord& record) {
  HoursRecordBytes b = EncodeHoursRecord(record);
  return Bytes(b.begin(), b.end());
}

// The files whose content differs between two snapshots, or that appeared or vanished.
inline std::vector<std::string> Changed(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) names.push_back(name);
  return names;
}

// Input bytes taken one after another; zeros once the input is used up.
struct Reader {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  uint8_t Byte() { return At < Size ? Data[At++] : 0; }
  uint16_t Word() {
    uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  std::string_view Rest() {
    std::string_view r(reinterpret_cast<const char*>(Data) + At, At < Size ? Size - At : 0);
    At = Size;
    return r;
  }
};

// A date of the clock's range, 1980 to 2099, and a time of day.
inline void ClockFromInput(Reader& in) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = 1980 + in.Byte() % 120;
  int month = 1 + in.Byte() % 12;
  int length = days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
  int day = 1 + in.Byte() % length;
  int hour = in.Byte() % 24, minute = in.Byte() % 60, second = in.Byte() % 60;
  SetScriptClock(year, month, day, hour, minute, second, in.Byte() % 100);
}

}  // namespace fuzz
