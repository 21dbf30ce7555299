// HoursFigure of any six bytes that a hours file may hold: the text is the
// integer part, ".", and the tenths figure (-10 to 10, negative only for a
// negative value), and the integer part is the true one, however large.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "number_texts.h"

namespace {

[[noreturn]] void Fail(const Real6& r, std::string_view text, const char* what) {
  std::fprintf(stderr, "HoursFigure(");
  for (uint8_t b : r.Bytes) std::fprintf(stderr, " %02X", b);
  std::fprintf(stderr, " = %.17g) = \"%.*s\": %s\n", Real6ToDouble(r), static_cast<int>(text.size()), text.data(),
               what);
  std::abort();
}

std::string Decimal(__int128 v) {
  bool negative = v < 0;
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  return negative ? "-" + digits : digits;
}

// "-?digits" with no leading zero (except "0" itself); gives the value.
bool ParseSigned(std::string_view s, long long& out) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size() || (s[i] == '0' && s.size() > i + 1)) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = s[0] == '-' ? -v : v;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size != 6) return -1;
  Real6 r;
  for (int i = 0; i < 6; ++i) r.Bytes[i] = data[i];
  Text figure = HoursFigure(r);
  std::string_view text = figure.View();

  size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0) Fail(r, text, "no integer part and point");
  std::string_view whole = text.substr(0, point), tenths = text.substr(point + 1);
  std::string trueWhole = Decimal(Real6TruncWide(r));
  // A value between -1 and 0 shows its integer part as 0, never as -0.
  if (whole != trueWhole) Fail(r, text, ("integer part is not " + trueWhole).c_str());
  long long t = 0;
  if (!ParseSigned(tenths, t) || t < -10 || t > 10) Fail(r, text, "tenths figure not an integer from -10 to 10");
  double v = Real6ToDouble(r);
  if ((v >= 0 && t < 0) || (v <= 0 && t > 0)) Fail(r, text, "tenths figure with the wrong sign");
  // 10 times the fraction, rounded: off by one at most where Real6 rounding meets a half.
  long double frac = static_cast<long double>(v) - std::trunc(static_cast<long double>(v));
  long double exact = frac * 10;
  long long nearest = static_cast<long long>(exact < 0 ? exact - 0.5L : exact + 0.5L);
  if (std::llabs(nearest - t) > 1) Fail(r, text, "tenths figure far from ten times the fraction");
  return 0;
}
