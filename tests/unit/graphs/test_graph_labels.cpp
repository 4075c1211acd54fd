// The texts of a graph: format texts and date classes, the unit of the amounts in titles and
// axis labels, the control captions, and the distribution type of a simulation part.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/message_format.h"
#include "graphs/graph_labels.h"
#include "graphs/graph_lists.h"
#include "host/missing.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor {
namespace {

using namespace testing_graphs;

std::string text_of(const SLIST* list, const char* name) {
  char buf[300] = {};
  int n = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return "<none>";
  return std::string(buf, static_cast<std::size_t>(n));
}

// Builds the expected caption from the message catalogue, with WORK and PLCURVE as arguments, so a
// changed wording does not break the comparisons. One literal check in the caption test ties the
// catalogue itself down.
std::string catalogue_text(int number) {
  char buf[300];
  int n = xpmtext(buf, sizeof buf, 598, number, "WORK    ", 7, "PLCURVE");
  return std::string(buf, static_cast<std::size_t>(n));
}

// A scale is matched to a named power of ten with a small relative tolerance: 1000.0000000001 is
// off by about 1E-13 and still reads as thousands, while 1001 is printed as a number. Zero and
// missing scales count as 1 and give the bare unit. The trailing blanks of the currency are
// dropped.
TEST(GraphLabels, UnitTextOfTheScale) {
  const struct {
    double scale;
    const char* unit;
  } cases[] = {
      {1.0, "(EUR)"},
      {0.0, "(EUR)"},
      {missing_value(), "(EUR)"},
      {1.0000000000001, "(EUR)"},
      {1000.0, "(thousands of EUR)"},
      {1000.0000000001, "(thousands of EUR)"},
      {250.0, "(250 EUR)"},
      {1001.0, "(1001 EUR)"},
      {1E-12, "(trillionths of EUR)"},
      {1E-9, "(billionths of EUR)"},
      {1E-6, "(millionths of EUR)"},
      {1E-3, "(thousandths of EUR)"},
      {1E6, "(millions of EUR)"},
      {1E9, "(billions of EUR)"},
      {1E12, "(trillions of EUR)"},
  };
  for (const auto& c : cases) {
    char buf[256];
    int n = rskg_unit_text(c.scale, "EUR     ", buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.unit) << c.scale;
  }
}

// The text is name, width, point and decimals, where a zero width or zero decimals are left out:
// COMMA with 12 and 2 gives COMMA12.2, with 0 and 2 COMMA.2, and nothing at all a lone point. The
// class is 1 for dates, 2 for datetimes and times, 0 for the rest. Case does not matter, and the
// whole name must match: DATEAMPM is not taken for DATE.
TEST(GraphLabels, FormatTextsAndDateClasses) {
  const struct {
    const char* name;
    int width, decimals;
    const char* text;
    int date_class;
  } cases[] = {
      {"COMMA", 12, 2, "COMMA12.2", 0},
      {"DATE", 9, 0, "DATE9.", 1},
      {"", 8, 0, "8.", 0},
      {"", 0, 0, ".", 0},
      {"COMMA", 0, 2, "COMMA.2", 0},
      {"yymmdd", 10, 0, "yymmdd10.", 1},
      {"DATETIME", 20, 0, "DATETIME20.", 2},
      {"dtwkdatx", 0, 0, "dtwkdatx.", 2},
      {"D", 8, 0, "D8.", 0},
      {"YYQRN", 0, 0, "YYQRN.", 1},
      {"DATEAMPM", 0, 0, "DATEAMPM.", 0},
  };
  for (const auto& c : cases) {
    XVDESC d{};
    std::strcpy(d.format, c.name);
    d.format_length = static_cast<int>(std::strlen(c.name));
    d.format_width = c.width;
    d.format_decimals = c.decimals;
    char buf[48];
    int n = getfmt(&d, buf);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.text);
    EXPECT_EQ(zintfmx(c.name, d.format_length), c.date_class) << c.name;
  }
  // Every name of the two tables.
  const char* dates =
      "DATE DAY DDMMYY DOWNAME JULDAY JULIAN MMDDYY MMYY MMYYC MMYYD MMYYP MMYYS MMYYN MONNAME "
      "MONTH MONYY QTR QTRR NENGO WEEKDATE WEEKDATX WEEKDAY WORDDATE WORDDATX YEAR YYMM YYMMC "
      "YYMMD YYMMP YYMMS YYMMN YYMON YYMMDD YYQ YYQC YYQD YYQP YYQS YYQN YYQR YYQRC YYQRD YYQRP "
      "YYQRS YYQRN";
  const char* datetimes = "DATETIME HHMM HOUR MMSS TIME TOD DTYEAR DTYYQC DTMONYY DTWKDATX";
  // The counts guard the test itself: a name lost from a string, or two run together, changes the
  // number seen.
  for (auto [names, expected, count] : {std::tuple{dates, 1, 45}, std::tuple{datetimes, 2, 10}}) {
    int seen = 0;
    for (const char* p = names; *p;) {
      // The names are cut out by length only, so zintfmx gets text followed by a blank and the
      // next name; it must not read beyond n characters.
      const char* end = std::strchr(p, ' ');
      int n = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
      EXPECT_EQ(zintfmx(p, n), expected) << std::string(p, static_cast<std::size_t>(n));
      ++seen;
      // Skips the separating blank only where there is one; after the last name p has to stop on
      // the terminating null.
      p += n + (end ? 1 : 0);
    }
    EXPECT_EQ(seen, count);
  }
}

class GraphLists : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = slpool_new(8);
    slnewl(pool, kGraphListAttributes, &list);
  }
  // The list and its sublists belong to the pool, so freeing the pool is the whole cleanup.
  void TearDown() override { slpool_free(pool); }
  // Adds a variable description in the form the distribution functions look up: a sublist filed
  // under the variable's name, with its name in NAME and its length in NLNG.
  SLIST* description(const char* name, short nlng) {
    SLIST* d = rskg_new_sublist(pool, list, name);
    EXPECT_EQ(slinsc(d, name, -1, "NAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinss(d, nlng, "NLNG", -1, kSlAppend), 0);
    return d;
  }
  SLPOOL* pool = nullptr;
  SLIST* list = nullptr;
};

// Without the descriptions, get_distlab answers -1 and get_disttype 150. With them, the label
// width 20 and the part width 12 come from NLNG.
TEST_F(GraphLists, DistributionTypeOfTheSimulationPart) {
  EXPECT_EQ(get_distlab(pool, list), -1);
  char type = 0;
  RSKGNAME part{};
  EXPECT_EQ(get_disttype(pool, list, "EXPOSURE", nullptr, &type, &part), 150);
  description("SIMULATIONPART", 12);
  description("SIMULATIONPARTLABEL", 20);
  EXPECT_EQ(get_distlab(pool, list), 20);
  const struct {
    const char* part;   // the simulation part given, or "" for none
    const char* first;  // the first SIMULATIONPART value (12 wide)
    char type;
    const char* taken;
  } cases[] = {
      {"exposure", "P/L         ", 'X', "exposure"},   {"P/L", "EXPOSURE    ", 'V', "P/L"},
      {"EXPOSURE1", "EXPOSURE    ", 'O', "EXPOSURE1"}, {"", "p/l         ", 'V', "p/l"},
      {"", "EXPOSURE    ", 'X', "EXPOSURE"},           {"", "CREDIT LOSS ", 'O', "CREDIT LOSS"},
  };
  // A part that is given wins over the first value; length 0 means none was given, and the first
  // value is taken with its trailing blanks cut, so "CREDIT LOSS " becomes 11 characters. The type
  // compares the whole name without regard to case: EXPOSURE is X, P/L is V, and others such as
  // EXPOSURE1 are O.
  for (const auto& c : cases) {
    RSKGNAME p{};
    std::memset(p.name, ' ', sizeof p.name);
    std::memcpy(p.name, c.part, std::strlen(c.part));
    p.length = static_cast<short>(std::strlen(c.part));
    int width = 0;
    EXPECT_EQ(get_disttype(pool, list, c.first, &width, &type, &p), 0);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(type, c.type) << c.part << c.first;
    EXPECT_EQ(std::string(p.name, static_cast<std::size_t>(p.length)), c.taken);
  }
}

TEST_F(GraphLists, WidgetCaptionsByFrame) {
  const struct {
    int frame, wname, count;
  } cases[] = {{1, 7210, 8}, {2, 7220, 8}, {3, 7230, 12}, {4, 7240, 10}};
  // The list is not cleared between the frames, so the counts also show that old captions are
  // removed: frame 3 leaves 12 items and frame 4 must end with 10.
  for (const auto& c : cases) {
    // The label of three blanks counts as no label, so WNAME comes from the catalogue. The later
    // call with "Run of May  " shows a real label taking its place, trimmed.
    EXPECT_EQ(set_widget_labels(pool, c.frame, "WORK    ", "PLCURVE ", 8, "   ", 3, list), 0);
    EXPECT_EQ(slnitm(list), c.count) << c.frame;
    EXPECT_EQ(text_of(list, "WNAME"), catalogue_text(c.wname)) << c.frame;
    EXPECT_EQ(text_of(list, "RESLAB"), catalogue_text(7200));
  }
  EXPECT_EQ(text_of(list, "FUNCSEL1"), "<none>");
  EXPECT_EQ(catalogue_text(7210), "Profit and loss curve of WORK.PLCURVE");
  EXPECT_EQ(set_widget_labels(pool, 3, "WORK    ", "SIMDENS", 7, "Run of May  ", 12, list), 0);
  EXPECT_EQ(text_of(list, "WNAME"), "Run of May");
  EXPECT_EQ(text_of(list, "FUNCSEL2"), catalogue_text(7206));
  EXPECT_EQ(set_widget_labels(pool, 5, "WORK    ", "X", 1, nullptr, 0, list), 100);
}

// Where the unit goes depends on the frame: in TITLE1 for 1, 2 and 4, but in XLABEL1 for 3, whose
// title and percent axis carry none. The type picks the wording, and only O puts the name of the
// part itself into the text.
TEST_F(GraphLists, TitlesAndAxisLabelsCarryTheUnit) {
  struct Case {
    int frame;
    double scale;
    const char* part;
    char type;
    const char* item;
    const char* text;
  };
  const Case cases[] = {
      {1, 1E6, "", 0, "TITLE1", "Profit and loss (millions of EUR)"},
      {2, 250, "", 0, "TITLE1", "Profit and loss (250 EUR)"},
      {3, 1E3, "EXPOSURE", 'X', "XLABEL1", "Simulated exposure (thousands of EUR)"},
      {3, 1E3, "EXPOSURE", 'X', "TITLE1", "Density of the simulated exposure"},
      {3, 1, "P/L", 'V', "XLABEL1", "Simulated profit and loss (EUR)"},
      {3, 1, "CREDIT", 'O', "XLABEL1", "Simulated CREDIT (EUR)"},
      {3, 1, "CREDIT", 'O', "XLABEL2", "Simulated CREDIT in percent"},
      {4, 1E9, "EXPOSURE", 'X', "TITLE1", "Exposure at risk over time (billions of EUR)"},
      {4, 1E9, "P/L", 'V', "TITLE1", "Value at risk over time (billions of EUR)"},
  };
  for (const Case& c : cases) {
    // Emptied first, so that an item left by the row before cannot pass for one set by this row.
    slclear(list, 0);
    EXPECT_EQ(set_display_labels(pool, c.frame, c.scale, "EUR     ", c.part,
                                 static_cast<int>(std::strlen(c.part)), c.type, list),
              0);
    EXPECT_EQ(text_of(list, c.item), c.text) << c.frame << c.item;
  }
  EXPECT_EQ(set_display_labels(pool, 9, 1, "EUR     ", "", 0, 0, list), 100);
}

}  // namespace
}  // namespace qor
