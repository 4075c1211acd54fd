// Clock and dates. A host date counts days from 1 January 1960 (day 0, a Friday); a host
// datetime counts seconds from the start of that day; a day number is the Julian day number
// (noon-based count of the astronomical calendar: 1 January 1960 is day 2436935). Dates use
// the proleptic Gregorian calendar over the years 1582 to 20000 (host dates -138061 to
// 6589340); outside it the conversions fail.
#pragma once

namespace qor {

constexpr double kJulianDayOf1960 = 2436935.0;
constexpr double kFirstHostDate = -138061.0;  // 1 January 1582
constexpr double kLastHostDate = 6589340.0;   // 31 December 20000

// The current local date and time as a host datetime (seconds, with fractions).
double wzdttme();
// The process's CPU time and the elapsed time since an arbitrary fixed point, in milliseconds
// (the readings of the run timers); 0.
int wttinfo(double* cpu_ms, double* elapsed_ms);

// Splits a host date (its floor) into month, day and year; 0 on success, 1 for a missing,
// non-finite or out-of-range date (the outputs are then left alone).
int zidmdyd(double date, int* month, int* day, int* year);
// The host date of a month, day and year; the missing value when they name no date.
double ziddmdy(int month, int day, int year);

// Routine vector 155: year, month and day as doubles <-> day number <-> host date.
double zjulymd(double year, double month, double day);  // day number, or missing
double zdatjul(double day_number);                      // host date, or missing
double zjuldat(double date);                            // day number, or missing
int zymdjul(double day_number, double* year, double* month, double* day);  // 0 or 1

}  // namespace qor
