/*
 * Checks the percentage ProgressFigure gives, cut down to a whole number and held at 100, and its
 * inverse FirstCountWithFigure, the smallest count that reaches a figure.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "converter/converter.h"

namespace {

TEST(ProgressFigure, ExactTruncatedAndNeverAbove100) {
  struct Case {
    std::uint64_t done, size;
    std::int32_t figure;
  };
  // Fractions are cut, not rounded: 80 of 81 is 98.7 and gives 98.
  const Case cases[] = {
      {80, 80, 100},
      {80, 81, 98},
      {80, 100, 80},
      {3920, 4001, 97},
      {4000, 4001, 99},
      {160, 160, 100},
      {80, 2000, 4},
      {1920, 2000, 96},
      {80, 0, 100},              // size read as 0
      {240, 160, 100},           // the source grew while read
      {21474880, 21474881, 99},  // the first count whose product passes 32 bits
      {(1ULL << 40) - 1, 1ULL << 40, 99},
      {UINT64_MAX / 2, UINT64_MAX, 49},  // the product passes 64 bits
      {UINT64_MAX - 1, UINT64_MAX, 99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressFigure(c.done, c.size), c.figure) << c.done << " of " << c.size;
}

TEST(ProgressFigure, FirstCountWithFigureIsTheExactThreshold) {
  const std::uint64_t sizes[] = {
      1, 79, 81, 100, 4001, 2147483647, 3000000001ULL, (1ULL << 62) + 12345};
  for (std::uint64_t size : sizes) {
    for (std::int32_t figure = 1; figure <= 100; ++figure) {
      std::uint64_t first = FirstCountWithFigure(figure, size);
      // Not equality, as small sizes skip figures: with size 1 the count jumps from 0 to 100.
      EXPECT_GE(ProgressFigure(first, size), figure) << size << " " << figure;
      // Count 0 has no predecessor; unsigned subtraction would wrap round.
      if (first > 0) {
        EXPECT_LT(ProgressFigure(first - 1, size), figure) << size << " " << figure;
      }
    }
  }
}

}  // namespace
