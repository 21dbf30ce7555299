#pragma once
// Helpers for program tests that work on real files: a fresh temporary
// folder per test, and the bytes of a file in and out; and the values of
// Real6 that tests write as decimals.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hours_record.h"

using Bytes = std::vector<uint8_t>;

// A temporary folder, removed with everything in it when the test ends
// (read-only files and folders too). A name of its own as mkdtemp would make
// it (six characters more), made on every platform: create_directory fails
// for a name that is taken.
struct TempFolder {
  std::filesystem::path Path;
  TempFolder() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    do {
      std::string name = "hours-test-";
      for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
      Path = std::filesystem::temp_directory_path() / name;
    } while (!std::filesystem::create_directory(Path));
  }
  ~TempFolder() {
    std::error_code ignored;
    for (auto i = std::filesystem::recursive_directory_iterator(Path, ignored);
         i != std::filesystem::recursive_directory_iterator(); i.increment(ignored))
      std::filesystem::permissions(i->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                   ignored);
    std::filesystem::remove_all(Path, ignored);
  }
  // The folder as a DataPath: its name with a final separator.
  std::string DataPath() const { return Path.string() + "/"; }
  std::filesystem::path operator/(const std::string& name) const { return Path / name; }
};

inline std::optional<Bytes> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes RecordBytes(const HoursRecord& record) {
  HoursRecordBytes b = EncodeHoursRecord(record);
  return Bytes(b.begin(), b.end());
}

// The Real6 nearest to a double, a half away from zero; NaN, infinities and
// values from 2^127 on are OutOfRange. The bytes are made here field by
// field, apart from the arithmetic of real6.cpp that the tests check.
inline Real6 Real6FromDouble(double value) {
  Real6 r;
  if (std::isnan(value) || std::isinf(value)) {
    r.OutOfRange = true;
    return r;
  }
  if (value == 0) return r;
  int exponent;
  double f = std::frexp(std::fabs(value), &exponent);  // |value| = f * 2^exponent, 0.5 <= f < 1
  // f * 2^53 is an integer for every double, subnormals included.
  uint64_t bits = static_cast<uint64_t>(std::ldexp(f, 53));
  int k = exponent - 1;
  // The 40-bit significand N = |value| * 2^(39 - k) = bits / 2^13, rounded to nearest, a half up.
  uint64_t n = (bits + (uint64_t{1} << 12)) >> 13;
  if (n >> 40) {
    n = uint64_t{1} << 39;
    ++k;
  }
  int e = k + 129;  // the stored exponent
  if (e > 255) {
    r.OutOfRange = true;
    return r;
  }
  if (e < 1) return r;
  // The hidden bit's place holds the sign; the fraction follows from byte 1 on, low byte first.
  uint64_t fraction = (n & ((uint64_t{1} << 39) - 1)) | (std::signbit(value) ? uint64_t{1} << 39 : 0);
  r.Bytes[0] = static_cast<uint8_t>(e);
  for (int i = 1; i <= 5; ++i) r.Bytes[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  return r;
}

// Zero as the format knows it: E = 0, whatever the other bytes hold.
inline bool Real6IsZero(Real6 value) { return !value.OutOfRange && value.Bytes[0] == 0; }

// The six bytes of a Real6 as "8C 00 00 00 00 61", for messages and tables.
inline std::string Hex(Real6 r) {
  if (r.OutOfRange) return "OutOfRange";
  std::string s;
  char part[4];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(part, sizeof part, i ? " %02X" : "%02X", r.Bytes[i]);
    s += part;
  }
  return s;
}
