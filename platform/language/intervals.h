// INTCK and INTNX of the QOR language over the calendar interval services: every interval
// name they accept (DAY, WEEKDAY, SEMIMONTH, QTR, DTHOUR, MONTH2.3, ...) works here.
#pragma once
#include "platform/language/functions.h"

namespace qor::platform::language {

// INTCK(interval, from, to <, method>): boundaries crossed from `from` to `to` (DISCRETE, the
// default) or whole intervals measured from `from` (CONTINUOUS).
void f_intck(FnCall& c);
// INTNX(interval, start, increment <, alignment>): the interval `increment` intervals after
// the one holding `start`, aligned to its BEGINNING (default), MIDDLE, END or SAME position.
void f_intnx(FnCall& c);

}  // namespace qor::platform::language
