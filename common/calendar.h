#pragma once
// The calendar that the day walk, the date line and the clock services share.

#include <cstdint>

// Days of the months 1 to 12 (index 0 is January); February's leap day is
// the caller's business.
extern const uint8_t DaysInMonth[12];

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar; any
// month rolls over into the years around it.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);

// A local date and time read as if it were UTC, in seconds since 1970: the
// moment it names is that less its zone's offset.
int64_t SecondsAsIfUtc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second);

// The date of a count of days from 1970-01-01, DaysFromCivil undone.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);

// Days of a month of the Gregorian calendar, leap days included.
int MonthLength(int year, int month);

// What the system clock takes: a date of 1980 to 2099 whose day is in its
// month, and a time up to 23:59:59.99. For anything else it keeps its clock.
bool ClockTakesDate(int year, int month, int day);
bool ClockTakesTime(int hour, int minute, int second, int hundredths);
