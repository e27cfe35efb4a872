#pragma once
// Today's date as the exporter writes it into a file.
#include <string>

namespace host {

// The local date as CCYYMMDD ("20270101"); empty when the clock or the time zone cannot be read.
std::string LocalDateDigits();

}  // namespace host
