/*
 * Writes and reads CSV text. The writers build on each other, from field to line and from the
 * appending number functions to CsvNumber, while ReadCsv loads a file and hands it to ParseCsv, a
 * single pass over the characters that tracks whether it is inside quotes. A parsed table has as
 * many fields in each row as in its header, so an index from Column fits any row.
 */
#include "lab/Csv.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/Files.h"

namespace borer::lab {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside a quoted field is doubled, which ParseCsv turns back into one.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += CsvField(fields[i]);
  }
  return line + "\n";
}

void AppendCsvInt(std::string& out, long long value) {
  // The longest long long takes 20 characters, so the conversion cannot run out of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendCsvNumber(std::string& out, double value) {
  if (std::isnan(value)) return;
  // The bound keeps the cast to long long in range; larger whole numbers take the fixed path below
  // and lose their decimals there.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    AppendCsvInt(out, static_cast<long long>(value));
    return;
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) {
    // This shortest form may have an exponent, as in 1e+60, so it must return before the zeros are
    // stripped.
    result = std::to_chars(buffer, buffer + sizeof buffer, value);  // far too large for fixed
    out.append(buffer, result.ptr);
    return;
  }
  // The point stops the stripping, so zeros of the whole part survive: 2.500000 becomes 2.5. A
  // tiny value such as 0.0000001 shrinks to "0." and then "0"; its negative would leave "-0",
  // hence the check below.
  char* end = result.ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  out += text == "-0" ? std::string_view("0") : text;
}

std::string CsvNumber(double value) {
  std::string out;
  AppendCsvNumber(out, value);
  return out;
}

int CsvTable::Column(const std::string& name) const {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return static_cast<int>(i);
  return -1;
}

std::optional<CsvTable> ParseCsv(const std::string& text, std::string* error) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, fieldStarted = false;
  // `line` counts line breaks, including those inside quotes; `rowLine` keeps where the current
  // row began, for the error message.
  size_t line = 1, rowLine = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote must be tested before a single one, or the field would end at its first
      // half.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
    } else if (c == '"' && field.empty()) {
      quoted = fieldStarted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      fieldStarted = true;
    } else if (c == '\n' || c == '\r') {
      // Takes "\r\n" as one line end, so no empty row appears between the two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      lines.push_back(std::move(row));
      row.clear();
      fieldStarted = false;
      rowLine = ++line;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted) {
    if (error) *error = "line " + std::to_string(rowLine) + ": a quoted field is not closed";
    return std::nullopt;
  }
  // Stores a last row that has no line end. `fieldStarted` catches a row that is just a pair of
  // quotes, where field and row are both empty.
  if (fieldStarted || !field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    lines.push_back(std::move(row));
  }
  CsvTable table;
  if (lines.empty()) {
    if (error) *error = "no header row";
    return std::nullopt;
  }
  table.header = std::move(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].size() != table.header.size()) {
      // Rows are numbered with the header as row 1, and a quoted line break does not advance this
      // count.
      if (error)
        *error = "row " + std::to_string(i + 1) + " has " + std::to_string(lines[i].size()) + " fields, the header " +
                 std::to_string(table.header.size());
      return std::nullopt;
    }
    table.rows.push_back(std::move(lines[i]));
  }
  return table;
}

std::optional<CsvTable> ReadCsv(const std::string& path, std::string* error) {
  std::string why;
  auto text = platform::ReadFile(path, &why);
  if (!text) {
    if (error) *error = "cannot read " + path + ": " + why;
    return std::nullopt;
  }
  auto table = ParseCsv(*text, &why);
  if (!table && error) *error = path + ": " + why;
  return table;
}

std::optional<double> CsvToNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  try {
    const double v = std::stod(text, &used);
    // std::stod stops at the first character it cannot use, so "12x" uses 2 of 3 and is refused.
    // Text with no number at the start, or one out of range, throws and ends as nullopt too.
    if (used == text.size() && std::isfinite(v)) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace borer::lab
