// The lab's CSV: numbers written the same way on every run, and fields that
// survive a round trip through quoting.
#include <gtest/gtest.h>

#include <cmath>

#include "lab/Csv.h"

using borer::lab::CsvLine;
using borer::lab::CsvNumber;
using borer::lab::ParseCsv;

TEST(Csv, NumbersAreWholeOrShortDecimals) {
  // Values are rounded to six decimals and trailing zeros dropped, so 1e-9 becomes "0" and 1.5
  // stays short. The float 16588.8f widens to 16588.80078125, which gives "16588.800781". Minus
  // zero loses its sign, and NaN becomes an empty field.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},           {-0.0, "0"},           {12, "12"},          {-7, "-7"},
      {1.5, "1.5"},       {603.1666666666666, "603.166667"},        {1.0 / 60, "0.016667"},
      {1e-9, "0"},        {16588.8f, "16588.800781"},              {1e20, "100000000000000000000"},
      {NAN, ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(CsvNumber(value), text) << value;
}

TEST(Csv, FieldsRoundTripThroughQuoting) {
  // A comma, a quote and a line break each force quoting, while the empty field is written bare.
  const std::vector<std::string> fields = {"plain", "a,b", "say \"hi\"", "two\nlines", "", "[1,2]"};
  // The header line is needed because ParseCsv takes the first row as column names, leaving one
  // data row.
  const std::string text = CsvLine({"h1", "h2", "h3", "h4", "h5", "h6"}) + CsvLine(fields);
  EXPECT_EQ(CsvLine(fields), "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,\"[1,2]\"\n");
  std::string error;
  auto table = ParseCsv(text, &error);
  ASSERT_TRUE(table) << error;
  ASSERT_EQ(table->rows.size(), 1u);
  EXPECT_EQ(table->rows[0], fields);
  EXPECT_EQ(table->Column("h4"), 3);
  EXPECT_EQ(table->Column("h7"), -1);

  auto crlf = ParseCsv("a,b\r\n1,2\r\n", &error);
  ASSERT_TRUE(crlf) << error;
  EXPECT_EQ(crlf->rows[0], (std::vector<std::string>{"1", "2"}));

  // Rows are counted with the header as row 1.
  EXPECT_FALSE(ParseCsv("a,b\n1,2,3\n", &error));
  EXPECT_NE(error.find("row 2 has 3 fields, the header 2"), std::string::npos) << error;
  EXPECT_FALSE(ParseCsv("a,b\n\"1,2\n", &error));
  EXPECT_NE(error.find("not closed"), std::string::npos) << error;
  EXPECT_FALSE(ParseCsv("", &error));
}
