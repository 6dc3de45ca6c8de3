#pragma once
// Plain CSV as spreadsheets and data-frame libraries read it: a header row,
// comma separators, fields quoted only when they hold a comma, a quote or a
// line break, "\n" line ends.
#include <optional>
#include <string>
#include <vector>

namespace borer::lab {

/// One field, quoted when it needs to be.
std::string CsvField(const std::string& text);
/// Fields joined into one line, with its line end.
std::string CsvLine(const std::vector<std::string>& fields);
/// A number as CSV shows it: whole numbers without a point, others with at
/// most six decimals and no trailing zeros; empty for not-a-number.
std::string CsvNumber(double value);
/// CsvNumber appended to `out`, without a temporary string (timeline rows).
void AppendCsvNumber(std::string& out, double value);
/// A whole number appended to `out`.
void AppendCsvInt(std::string& out, long long value);
/// A field (or an option's value) read as a finite number, all of it;
/// nullopt for anything else ("", "12x", "nan", "not reached").
std::optional<double> CsvToNumber(const std::string& text);

struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  /// Index of the column `name`; -1 when there is none.
  int Column(const std::string& name) const;
};

/// Parses CSV text; nullopt with an error naming the line when a quoted field
/// is not closed or a row has another number of fields than the header.
std::optional<CsvTable> ParseCsv(const std::string& text, std::string* error);
/// Reads and parses the file at `path`.
std::optional<CsvTable> ReadCsv(const std::string& path, std::string* error);

}  // namespace borer::lab
