/*
 * Turns dates into day counts and back, and judges which dates and times the clock takes. Both
 * conversions begin the year on 1 March, so a leap day comes last in its year, and work in eras of
 * 400 years, which have 146097 days each. They share the shift of 719468 days, and changing it in
 * one alone would stop them undoing each other.
 */
#include "calendar.h"

const uint8_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The well-known reckoning in eras of 400 years, which holds for any year.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  int64_t monthIndex = month - 1;
  int64_t years = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;  // rounded down
  year += years;
  int64_t m = monthIndex - 12 * years + 1;
  year -= m <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  // Days since 1 March: 1 January has m = 1 and gives (153 * 10 + 2) / 5 = 306.
  int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int64_t SecondsAsIfUtc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  // Leap days come out before the division: the era's last day gives (146096 - 100 + 4 - 1) / 365
  // = 399, not 400.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t m = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * m + 2) / 5 + 1);
  month = static_cast<int>(m < 10 ? m + 3 : m - 9);
  year = yearOfEra + era * 400 + (month <= 2);
}

int MonthLength(int year, int month) {
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : DaysInMonth[month - 1];
}

bool ClockTakesDate(int year, int month, int day) {
  // The month is checked before MonthLength uses it as an index.
  return year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(year, month);
}

bool ClockTakesTime(int hour, int minute, int second, int hundredths) {
  return hour <= 23 && minute <= 59 && second <= 59 && hundredths <= 99;
}
