/*
 * Turns one clock reading into local date digits; a year past 9999 needs nine characters and
 * yields nothing.
 */
#include "host/local_date.h"

#include <time.h>

namespace host {

std::string LocalDateDigits() {
  time_t now = time(nullptr);
  struct tm local {};
  if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return {};
  char digits[16];
  if (strftime(digits, sizeof digits, "%Y%m%d", &local) != 8) return {};
  return digits;
}

}  // namespace host
