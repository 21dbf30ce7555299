#include "exact_decimal.h"

namespace {

// A decimal number as digits, the lowest first: some 170 of them at the most.
struct Digits {
  uint8_t Values[200] = {};
  int Count = 1;
};

void MultiplyBy(Digits& d, int factor) {
  int carry = 0;
  for (int i = 0; i < d.Count; ++i) {
    int v = d.Values[i] * factor + carry;
    d.Values[i] = static_cast<uint8_t>(v % 10);
    carry = v / 10;
  }
  while (carry > 0) {
    d.Values[d.Count++] = static_cast<uint8_t>(carry % 10);
    carry /= 10;
  }
}

}  // namespace

Text Real6ExactDecimal(Real6 value) {
  Real6Parts parts = Real6Unpack(value);
  if (parts.Zero) return Text("0");
  // The 40-bit mantissa, then a power of 2.
  int power = parts.Power - 39;
  Digits d;
  d.Count = 0;
  for (uint64_t m = parts.Mantissa; m > 0; m /= 10) d.Values[d.Count++] = static_cast<uint8_t>(m % 10);
  // 2^-k is 5^k / 10^k: the digits times 5^k, with k of them behind the point.
  int fractionDigits = 0;
  for (int i = 0; i < power; ++i) MultiplyBy(d, 2);
  for (int i = power; i < 0; ++i) {
    MultiplyBy(d, 5);
    ++fractionDigits;
  }
  while (fractionDigits > 0 && d.Values[0] == 0) {  // trailing zeros of the fraction
    for (int i = 0; i + 1 < d.Count; ++i) d.Values[i] = d.Values[i + 1];
    --d.Count;
    --fractionDigits;
  }
  while (d.Count <= fractionDigits) d.Values[d.Count++] = 0;  // a 0 before the point
  Text out;
  if (parts.Negative) out.Append('-');
  for (int i = d.Count - 1; i >= 0; --i) {
    if (i == fractionDigits - 1) out.Append('.');
    out.Append(static_cast<char>('0' + d.Values[i]));
  }
  return out;
}
