// `borer plot`, `borer sweep --plot` and `borer report` on a small sweep:
// charts checked by their pixels, the script left beside them, and the
// report's page holding every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb/stb_image.h"
#pragma GCC diagnostic pop

#include "app/cli/CommandLine.h"
#include "lab/ChartBuilder.h"
#include "lab/Gnuplot.h"
#include "tests/lab/LabTestSupport.h"

namespace fs = std::filesystem;
using lab_test::ReadCsvOrFail;
using lab_test::RunBorer;
using lab_test::ScratchDir;

namespace {

// Pixels lie row by row, top row first, three bytes each with no padding. A default Image is 0x0
// with an empty rgb, so at(), dark() and coloured() need x below width and y below height.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // In an image 1200 wide, pixel (2, 1) starts at byte (1 * 1200 + 2) * 3 = 3606. The cast comes
  // first so that the whole product is computed in size_t.
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  // Each channel has to be low, so a softened black line still counts while a saturated red, green
  // or blue one does not.
  bool dark(int x, int y) const {
    const unsigned char* p = at(x, y);
    return p[0] < 90 && p[1] < 90 && p[2] < 90;
  }
  // Colour is the spread between the strongest and weakest channel, whatever the brightness: (200,
  // 60, 60) spreads 140 and counts, while black, white and any even grey spread 0.
  bool coloured(int x, int y) const {
    const unsigned char* p = at(x, y);
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi - lo > 80;
  }
};

// A file that cannot be opened comes back as a 0x0 image rather than as an error; the size
// assertions in ExpectChart then stop before a pixel is looked up.
Image ReadPng(const std::string& path) {
  Image img;
  int channels = 0;
  // The final 3 makes stb deliver RGB whatever the file stores, which the size of the copy below
  // relies on. `channels` receives the file's own count and is not used.
  unsigned char* data = stbi_load(path.c_str(), &img.width, &img.height, &channels, 3);
  if (!data) return img;
  // The pixels are copied so that the vector owns them and stb's buffer can be released here.
  img.rgb.assign(data, data + static_cast<size_t>(img.width) * img.height * 3);
  stbi_image_free(data);
  return img;
}

// The run grows by one on each dark pixel, drops to 0 on any other, and starts afresh on each row:
// dark, dark, light, dark gives 2. Letters and ticks make only short runs, so a long one means a
// drawn line.
int LongestDarkRow(const Image& img) {
  int best = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0, run = 0; x < img.width; ++x) best = std::max(best, run = img.dark(x, y) ? run + 1 : 0);
  return best;
}

// The same count with the loops swapped, so a run goes down one column and never carries over into
// the next.
int LongestDarkColumn(const Image& img) {
  int best = 0;
  for (int x = 0; x < img.width; ++x)
    for (int y = 0, run = 0; y < img.height; ++y) best = std::max(best, run = img.dark(x, y) ? run + 1 : 0);
  return best;
}

// Each test result is added as 0 or 1.
size_t ColouredPixels(const Image& img) {
  size_t n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += img.coloured(x, y);
  return n;
}

// Axes are long dark lines across the chart (a sweep's charts share the
// image, three rows of them); the data lines are coloured.
void ExpectChart(const std::string& path, int width, int height) {
  const Image img = ReadPng(path);
  // A failed ASSERT leaves only this helper, not the test that called it. It still keeps the pixel
  // checks from judging an image of the wrong size.
  ASSERT_EQ(img.width, width) << path;
  ASSERT_EQ(img.height, height) << path;
  // At 1200x800 this asks for a dark row run above 300 pixels, a dark column run above 100 and
  // more than 2000 coloured pixels. The bounds are loose because each chart fills only part of the
  // image.
  EXPECT_GT(LongestDarkRow(img), width / 4) << "an x axis";
  EXPECT_GT(LongestDarkColumn(img), height / 8) << "a y axis";
  EXPECT_GT(ColouredPixels(img), static_cast<size_t>(width + height)) << "lines of data";
}

}  // namespace

// One sweep serves the whole suite, and the tests read it and add charts and reports to its
// folder. No test may change its runs, and each test needs file names of its own in the shared
// scratch folder.
class PlotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDir>("plot");
    sweep_ = *scratch_ / "sweep";
    // Two layer values times two strategies make four runs, numbered from 000. The layers=3
    // milestone is what later tests read as time_to_layers_3.
    auto r = RunBorer({"sweep", "--set", "GameManager.layerValue=100,300", "--strategy", "cheapest,none",
                       "--seconds", "60", "--every", "5", "--until", "layers=3", "--out", sweep_, "--plot"},
                      *scratch_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  // Static because gtest builds a new fixture object for each test, while the sweep has to last
  // through all of them.
  static std::unique_ptr<ScratchDir> scratch_;
  static std::string sweep_;
};

std::unique_ptr<ScratchDir> PlotTest::scratch_;
std::string PlotTest::sweep_;

TEST_F(PlotTest, ASweepDrawsItsChartsWhenItEnds) {
  // The sweep was given no --size, so this is the default one.
  ExpectChart(sweep_ + "/chart.png", 1200, 800);
  EXPECT_TRUE(fs::exists(sweep_ + "/chart.gp"));
}

TEST_F(PlotTest, ChartsHaveTheAskedSizeAxesAndLinesInEveryFormat) {
  const std::string out = *scratch_ / "charts/money.png";
  fs::create_directories(*scratch_ / "charts");
  auto r = RunBorer({"plot", sweep_, "--out", out, "--size", "900x700"}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectChart(out, 900, 700);

  // One run's folder, and one timeline file: the chart goes beside it.
  r = RunBorer({"plot", sweep_ + "/runs/000"}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Without --out and --size the chart is named chart.png and has the default size again.
  ExpectChart(sweep_ + "/runs/000/chart.png", 1200, 800);
  r = RunBorer({"plot", sweep_ + "/runs/002/timeline.csv", "--size", "640x480"}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectChart(sweep_ + "/runs/002/chart.png", 640, 480);

  r = RunBorer({"plot", sweep_, "--out", *scratch_ / "charts/c.svg", "--size", "640x480"}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // An SVG is text, so its size and title can be searched for directly instead of being judged by
  // pixels.
  const std::string svg = app_test::ReadText(*scratch_ / "charts/c.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"640\""), std::string::npos);
  EXPECT_NE(svg.find("Money over time"), std::string::npos);
  r = RunBorer({"plot", sweep_, "--out", *scratch_ / "charts/c.pdf"}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only the signature that opens a PDF is compared.
  EXPECT_EQ(app_test::ReadText(*scratch_ / "charts/c.pdf").substr(0, 5), "%PDF-");
}

TEST_F(PlotTest, TheScriptBesideTheChartRedrawsItFromTheDataBesideIt) {
  const fs::path folder = *scratch_ / "moved";
  fs::create_directories(folder);
  auto r = RunBorer({"plot", sweep_, "--out", (folder / "chart.png").string(), "--size", "800x600"}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string script = app_test::ReadText((folder / "chart.gp").string());
  EXPECT_NE(script.find("'chart.data/run-000.csv'"), std::string::npos) << script;
  // The redraw below could not show this: the sweep still exists, so a script naming its absolute
  // path would work after the move too.
  EXPECT_EQ(script.find(sweep_), std::string::npos) << "the script reads only what lies beside it";
  // Moved elsewhere with its data, the script still draws the same chart.
  fs::rename(folder, *scratch_ / "elsewhere");
  // With the old image gone, the one checked at the end can only come from the redraw.
  fs::remove(*scratch_ / "elsewhere/chart.png");
  // The script names its data by relative path, so gnuplot has to start inside the folder. The
  // command returns 0 only if both the cd and gnuplot succeed.
  const std::string redraw = "cd " + app_test::Quote(*scratch_ / "elsewhere") + " && gnuplot chart.gp";
  ASSERT_EQ(std::system(redraw.c_str()), 0);
  ExpectChart(*scratch_ / "elsewhere/chart.png", 800, 600);
}

TEST_F(PlotTest, PlotErrorsNameTheProblem) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* fragment;
  };
  // A well-formed CSV whose columns belong to neither kind of table, so the refusal is about its
  // content and not its syntax.
  app_test::WriteText(*scratch_ / "other.csv", "a,b\n1,2\n");
  // These are mistakes in what was asked for and exit with 2; the run without gnuplot further down
  // exits with 1.
  const Case cases[] = {
      {{"plot", *scratch_ / "nowhere"}, 2, "does not exist"},
      {{"plot", *scratch_ / "other.csv"}, 2, "neither a timeline nor a sweep's runs.csv"},
      {{"plot", sweep_, "--out", *scratch_ / "c.gif"}, 2, "--out must end in .png, .svg or .pdf"},
      {{"plot", sweep_, "--size", "20x20"}, 2, "--size must be WIDTHxHEIGHT"},
  };
  for (const Case& c : cases) {
    auto r = RunBorer(c.args, *scratch_);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.fragment;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
  }
  // Without gnuplot on the path the error says which package brings it.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (*scratch_ / "empty-path").c_str(), 1);
  // PATH names a folder this test never creates, so gnuplot cannot be found through it. The old
  // value goes back before the checks, because later tests draw charts again.
  auto r = RunBorer({"plot", sweep_, "--out", *scratch_ / "none.png"}, *scratch_);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("gnuplot-nox"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(*scratch_ / "none.png"));
}

TEST_F(PlotTest, TheReportIsOnePageWithEveryRunTheChartsAndTheParameters) {
  auto r = RunBorer({"report", sweep_}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string html = app_test::ReadText(sweep_ + "/report.html");
  const auto runs = ReadCsvOrFail(sweep_ + "/runs.csv");
  // Without the expected four rows the loop below could pass by checking too little.
  ASSERT_EQ(runs.rows.size(), 4u);
  // The expected row is rebuilt from runs.csv: a cell that is empty or starts with a digit is a
  // plain td, any other has the text class. So 100 becomes <td>100</td> and cheapest becomes <td
  // class="text">cheapest</td>. The cells must match in order with nothing between them.
  for (const auto& row : runs.rows) {
    std::string cells;
    for (const std::string& cell : row)
      cells += (cell.empty() || isdigit(cell[0]) ? "<td>" : "<td class=\"text\">") + cell + "</td>";
    EXPECT_NE(html.find("<tr>" + cells + "</tr>"), std::string::npos) << "run " << row[0];
  }
  // Money, earnings so far, the final values' bars, three levels, and the
  // time to the milestone by layerValue.
  size_t charts = 0;
  // Searching on from at + 1 steps past the tag just found, so each one is counted once.
  for (size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++charts;
  // 1 + 1 + 1 + 3 + 1 from the list above; a chart added to the report changes this number.
  EXPECT_EQ(charts, 7u);
  EXPECT_NE(html.find("Time to layers=3 by layerValue"), std::string::npos);
  EXPECT_NE(html.find("<dt>GameManager.layerValue</dt><dd>100, 300</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt>strategies</dt><dd>cheapest, none</dd>"), std::string::npos);
  // The version is taken from the code itself, so a new one needs no edit here.
  EXPECT_NE(html.find("<dt>program</dt><dd>" + borer::VersionText() + "</dd>"), std::string::npos);
  for (const char* outside : {"<script", "<link", "src=", "<img"})
    EXPECT_EQ(html.find(outside), std::string::npos) << "self-contained: no " << outside;
}

TEST_F(PlotTest, ReportOpenHandsThePageToTheDesktopsHandler) {
  // A stand-in for xdg-open that notes what it was asked to open.
  const fs::path bin = *scratch_ / "bin";
  fs::create_directories(bin);
  const std::string noted = *scratch_ / "opened.txt";
  // printf '%s' writes the argument without a newline, so the noted text can be compared exactly.
  app_test::WriteText((bin / "xdg-open").string(), "#!/bin/sh\nprintf '%s' \"$1\" > " + app_test::Quote(noted) + "\n");
  // The execute permission is needed for the script to be run as a command.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Kept as a copy, since a later setenv may invalidate the pointer getenv returned.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  // The space in the name is deliberate: it has to reach the handler as %20 in the file URL.
  auto r = RunBorer({"report", sweep_, "--out", *scratch_ / "my report.html", "--open"}, *scratch_);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The handler may still be at work when borer has exited, so its note is waited for.
  ASSERT_TRUE(app_test::WaitFor([&] { return fs::exists(noted); }, 30));
  // The shell creates the file before printf fills it, so existence alone is not enough and the
  // content is polled as well.
  EXPECT_TRUE(app_test::WaitFor(
      [&] { return app_test::ReadText(noted) == "file://" + (*scratch_ / "my%20report.html"); }, 10))
      << app_test::ReadText(noted);
}

namespace {

// The data file `name` of a chart set, parsed.
borer::lab::CsvTable DataOf(const borer::lab::ChartSet& set, const std::string& name) {
  // The set carries its data files as pairs of name and text, so nothing is read from disk here.
  for (const auto& [file, text] : set.dataFiles)
    if (file == name) {
      auto table = borer::lab::ParseCsv(text, nullptr);
      EXPECT_TRUE(table) << name;
      return table ? *table : borer::lab::CsvTable{};
    }
  // ASSERT macros work only in functions returning void, so the failure is recorded and an empty
  // table returned.
  ADD_FAILURE() << "no data file " << name;
  return {};
}

// Gives the first series of that style, or null if there is none. The pointer leads into the
// chart's own vector and is valid only as long as the chart set is.
const borer::lab::Series* FindSeries(const borer::lab::Chart& chart, borer::lab::Series::Style style) {
  for (const auto& series : chart.series)
    if (series.style == style) return &series;
  return nullptr;
}

}  // namespace

TEST_F(PlotTest, EarningsSitBesideMoneyWithMilestoneDotsAndFinalValuesAreBars) {
  using borer::lab::Series;
  std::string error;
  // The set is built in this process, so titles, series and colours can be compared as values. "d"
  // is the folder part of its data file names, as in d/run-000.csv.
  const auto set = borer::lab::ChartBuilder("d").ForSweep(sweep_, &error);
  ASSERT_TRUE(set) << error;
  ASSERT_GE(set->charts.size(), 3u);
  // rfind with position 0 matches only at the very start, so this is a prefix test and the rest of
  // the title is free.
  EXPECT_EQ(set->charts[0].title.rfind("Money over time", 0), 0u) << set->charts[0].title;
  EXPECT_EQ(set->charts[1].title.rfind("Earned so far", 0), 0u) << set->charts[1].title;
  ASSERT_TRUE(set->charts[2].bars) << set->charts[2].title;

  // The bars hold each run's final money and earnings, as runs.csv has them.
  const auto runs = ReadCsvOrFail(sweep_ + "/runs.csv");
  const auto bars = DataOf(*set, set->charts[2].series[0].dataFile);
  // Equal row counts come first because the loop uses one index for both tables.
  ASSERT_EQ(bars.rows.size(), runs.rows.size());
  for (size_t i = 0; i < runs.rows.size(); ++i) {
    // Compared as text, so the digits must be written just as in runs.csv.
    EXPECT_EQ(bars.rows[i][bars.Column("money")], runs.rows[i][runs.Column("money")]) << i;
    EXPECT_EQ(bars.rows[i][bars.Column("earned")], runs.rows[i][runs.Column("earned")]) << i;
  }
  // Each run's dot sits at the time it reached the milestone, in its line's colour.
  const auto& money = set->charts[0];
  size_t dots = 0;
  for (const Series& s : money.series) {
    if (s.style != Series::Style::Marks) continue;
    ++dots;
    // The three characters after "marks-" are the run's id: marks-002 gives "002", which stoul
    // turns into row 2 of runs.csv.
    const std::string id = s.dataFile.substr(s.dataFile.find("marks-") + 6, 3);
    const auto marks = DataOf(*set, s.dataFile);
    ASSERT_EQ(marks.rows.size(), 1u);
    const auto& row = runs.rows[std::stoul(id)];
    EXPECT_EQ(marks.rows[0][0], row[runs.Column("time_to_layers_3")]) << id;
    const auto line = std::find_if(money.series.begin(), money.series.end(), [&](const Series& l) {
      return l.style == Series::Style::Lines && l.dataFile == "d/run-" + id + ".csv";
    });
    // The iterator is dereferenced next, so a missing line has to stop the test here.
    ASSERT_NE(line, money.series.end());
    EXPECT_EQ(line->color, s.color);
  }
  // Without this count a chart with no dots at all would pass, since the loop skips every other
  // style.
  EXPECT_EQ(dots, runs.rows.size()) << "every run reached layers=3";

  // No chart's key sits inside its plot area.
  const std::string script = borer::lab::Gnuplot::Script(*set, {"x.png"}, "t");
  EXPECT_NE(script.find("set key outside"), std::string::npos);
  EXPECT_EQ(script.find("set key inside"), std::string::npos);
}

TEST_F(PlotTest, ACohortDrawsItsMedianInsideItsBandsAndTheReportFitsTheWindow) {
  using borer::lab::Series;
  const std::string cohort = *scratch_ / "cohort";
  // Two reactions with four players each make eight runs, grouped into two grid points.
  auto r = RunBorer({"sweep", "--set", "GameManager.money=4500", "--strategy", "cheapest", "--reaction", "0,3",
                     "--players", "4", "--seconds", "60", "--every", "5", "--until", "refine=2", "--out", cohort,
                     "--plot"},
                    *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectChart(cohort + "/chart.png", 1200, 800);

  std::string error;
  const auto set = borer::lab::ChartBuilder("d").ForSweep(cohort, &error);
  ASSERT_TRUE(set) << error;
  const auto& money = set->charts[0];
  // FindSeries returns the first match, so the band and the median belong to the first grid point,
  // reaction 0. The filter on percentiles.csv below picks the same one.
  const Series* band = FindSeries(money, Series::Style::Band);
  const Series* median = FindSeries(money, Series::Style::Lines);
  ASSERT_TRUE(band && median);
  EXPECT_EQ(band->dataFile, median->dataFile);
  EXPECT_EQ(band->color, median->color);
  // The band's data are the cohort's money percentiles of its grid point.
  const auto data = DataOf(*set, median->dataFile);
  const auto percentiles = ReadCsvOrFail(cohort + "/percentiles.csv");
  // Rows are put together in the data file's column order: time, p10, p25, p50, p75, p90. The
  // comparison also needs the same number of rows in the same order.
  std::vector<std::vector<std::string>> expected;
  for (const auto& row : percentiles.rows)
    if (row[percentiles.Column("measure")] == "money" && row[percentiles.Column("reaction")] == "0")
      expected.push_back({row[percentiles.Column("time")], row[percentiles.Column("p10")],
                          row[percentiles.Column("p25")], row[percentiles.Column("p50")],
                          row[percentiles.Column("p75")], row[percentiles.Column("p90")]});
  // Two empty tables would be equal and prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(data.rows, expected);
  // The 10-90 band is drawn from the p10 and p90 columns, the median from p50.
  EXPECT_EQ(data.header[band->lowColumn - 1], "p10");
  // A series counts its columns from 1, as gnuplot does, and the header vector from 0: column 2 is
  // header[1].
  EXPECT_EQ(data.header[band->highColumn - 1], "p90");
  EXPECT_EQ(data.header[median->yColumn - 1], "p50");

  r = RunBorer({"report", cohort}, *scratch_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string html = app_test::ReadText(cohort + "/report.html");
  EXPECT_NE(html.find("Percentiles of the players"), std::string::npos);
  EXPECT_NE(html.find("max-width:1150px"), std::string::npos);
  EXPECT_NE(html.find("overflow-x:auto"), std::string::npos) << "a wide table scrolls in its own box";
  for (size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) {
    const size_t w = html.find("width=\"", at);
    ASSERT_NE(w, std::string::npos);
    // w + 7 skips the seven characters of width=" and stoi stops at the first character that is
    // not a digit. The limit is the page's max-width checked above.
    EXPECT_LE(std::stoi(html.substr(w + 7)), 1150) << "a chart wider than the page";
  }
}
