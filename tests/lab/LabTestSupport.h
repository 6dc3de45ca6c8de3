#pragma once
// Shared by the lab's tests: the program's subprocess helpers, CSV columns
// as numbers, and the upgrade prices worked out from the price rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lab/Csv.h"
#include "tests/app/AppTestSupport.h"

namespace lab_test {

using app_test::RunBorer;
using app_test::ScratchDir;

/// Column `name` of every row as numbers (fails the test when it is missing).
inline std::vector<double> Column(const borer::lab::CsvTable& table, const std::string& name) {
  std::vector<double> out;
  const int c = table.Column(name);
  EXPECT_GE(c, 0) << "no column " << name;
  if (c < 0) return out;
  for (const auto& row : table.rows) out.push_back(row[c].empty() ? NAN : std::stod(row[c]));
  return out;
}

inline borer::lab::CsvTable ReadCsvOrFail(const std::string& path) {
  std::string error;
  auto table = borer::lab::ReadCsv(path, &error);
  EXPECT_TRUE(table) << error;
  return table ? *table : borer::lab::CsvTable{};
}

// The price of the next level, in single precision and truncated once at
// the end: speed and extraction 100, 200, 400, 500, 800, then ×1.05 per
// level; refine 4000, 8000, then ×1.2 per level.
inline long long SpeedOrExtractionPrice(int level) {
  const float table[] = {100, 200, 400, 500, 800};
  float price = 50;
  for (int i = 0; i < level; ++i) price = i < 5 ? table[i] : price * 1.05f;
  return static_cast<long long>(std::trunc(price));
}

inline long long RefinePrice(int level) {
  float price = 1000;
  for (int i = 0; i < level; ++i) price = i == 0 ? 4000.0f : i == 1 ? 8000.0f : price * 1.2f;
  return static_cast<long long>(std::trunc(price));
}

}  // namespace lab_test
