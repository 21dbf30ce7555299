// The date and time lines of the clock check, any text of up to 255
// characters, against the rules written out once more here: the parts
// before the first "-" (date) or "." and "," (time) one or two characters
// long, the year at most four, every number by ParseInteger kept as its low
// 16 bits, a year of 80 to 99 in the 1900s, and the ranges of the calendar
// (February 29 every fourth year). A refused line leaves the outputs as they were.
//
// Input: one byte (even: a date line, odd: a time line), then the line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "number_texts.h"
#include "onoff.h"

namespace {

struct Parts {
  bool Valid = false;
  uint16_t A = 0, B = 0, C = 0, D = 0;
};

bool Number(std::string_view text, uint16_t& out) {
  IntegerParse p = ParseInteger(text);
  if (p.ErrorPosition != 0) return false;
  out = static_cast<uint16_t>(static_cast<uint32_t>(p.Value) & 0xFFFF);
  return true;
}

// The text before the first separator, when it stands at position 2 or 3.
bool Front(std::string_view& rest, char separator, uint16_t& out) {
  size_t at = rest.find(separator);
  if (at == std::string_view::npos || at < 1 || at > 2) return false;
  if (!Number(rest.substr(0, at), out)) return false;
  rest = rest.substr(at + 1);
  return true;
}

Parts Date(std::string_view line) {
  Parts p;
  uint16_t month, day, year;
  if (!Front(line, '-', month) || !Front(line, '-', day) || line.size() > 4 || !Number(line, year)) return p;
  if (year >= 80 && year <= 99) year = static_cast<uint16_t>(year + 1900);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || year < 1980 || year > 2099 || day < 1) return p;
  if (day > days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0)) return p;
  p = {true, month, day, year, 0};
  return p;
}

Parts Time(std::string_view line) {
  Parts p;
  uint16_t h = 0, m = 0, s = 0, hs = 0;
  if (line.find('.') == std::string_view::npos) {
    if (!Number(line, h)) return p;
  } else {
    if (!Front(line, '.', h)) return p;
    if (line.find('.') == std::string_view::npos) {
      if (!Number(line, m)) return p;
    } else {
      if (!Front(line, '.', m)) return p;
      if (line.find(',') == std::string_view::npos) {
        if (!Number(line, s)) return p;
      } else if (!Front(line, ',', s) || !Number(line, hs)) {
        return p;
      }
    }
  }
  if (h > 23 || m > 59 || s > 59 || hs > 99) return p;
  p = {true, h, m, s, hs};
  return p;
}

[[noreturn]] void Fail(const char* kind, std::string_view line, bool got, const Parts& want, const uint16_t* v) {
  std::fprintf(stderr, "%s line \"%.*s\": got %s %u %u %u %u, expected %s %u %u %u %u\n", kind,
               static_cast<int>(line.size()), line.data(), got ? "valid" : "invalid", v[0], v[1], v[2], v[3],
               want.Valid ? "valid" : "invalid", want.A, want.B, want.C, want.D);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256) return -1;
  std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint16_t untouched = 0xBEEF;
  uint16_t v[4] = {untouched, untouched, untouched, untouched};
  if (data[0] % 2 == 0) {
    bool got = ParseDateLine(line, v[0], v[1], v[2]);
    Parts want = Date(line);
    if (got != want.Valid) Fail("date", line, got, want, v);
    if (got && (v[0] != want.A || v[1] != want.B || v[2] != want.C)) Fail("date", line, got, want, v);
    if (!got && (v[0] != untouched || v[1] != untouched || v[2] != untouched)) Fail("date", line, got, want, v);
  } else {
    bool got = ParseTimeLine(line, v[0], v[1], v[2], v[3]);
    Parts want = Time(line);
    if (got != want.Valid) Fail("time", line, got, want, v);
    if (got && (v[0] != want.A || v[1] != want.B || v[2] != want.C || v[3] != want.D)) Fail("time", line, got, want, v);
    if (!got && (v[0] != untouched || v[1] != untouched || v[2] != untouched || v[3] != untouched))
      Fail("time", line, got, want, v);
  }
  return 0;
}
