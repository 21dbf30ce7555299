// The history of the hours from the log's lines: the days a session is
// split between, the days of 23 and 25 hours, the figures that add up to
// the growth of the total, and the lines that are told instead of counted.

#include "history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "calendar.h"
#include "console_script.h"
#include "local_time.h"

namespace {

// Central Europe in 2026: summer time from 03-29 01:00 UTC to 10-25 01:00 UTC.
const std::vector<ZoneChange> Europe = {{0, 60}, {1774746000, 120}, {1792890000, 60}};

// A switch as a program would log it: its local moment, and for an edit
// the hours it adds, for a new pair its total.
struct Switch {
  // Borrowed, not owned: the text must live until LinesOf has read it. TwoMonths points this into
  // strings that its caller holds.
  const char* When;  // "2026-01-05 08:00" in the script's zone
  LogEvent Event;
  // Read for Edit and New alone. An edit may be negative, as the -0.35 of TwoMonths.
  double Hours = 0;
};

// The zone is the one in Script.Zone at the call, so a test sets the zone before it calls LinesOf
// or Draw. With Europe set, 2026-01-05 08:00 is 07:00 UTC.
int64_t MomentOf(const char* when) {
  int year, month, day, hour, minute;
  EXPECT_EQ(std::sscanf(when, "%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute), 5) << when;
  return LocalMomentUtc(year, month, day, hour, minute, 0);
}

// The lines of the switches, as onoff, fix_data and new_data write them:
// a session's seconds from its switch-on, the total after each.
std::vector<std::string> LinesOf(const std::vector<Switch>& switches, double total = 0) {
  std::vector<std::string> lines = {std::string(LogHeader.substr(0, LogHeader.size() - 1))};
  // A switch-off with no On, Wake or New before it would count its seconds from 1970, so a table
  // has to begin a session before it ends one.
  int64_t on = 0;
  for (const Switch& s : switches) {
    LogEntry e;
    e.Utc = MomentOf(s.When);
    e.OffsetMinutes = UtcOffsetAt(e.Utc);
    e.Event = s.Event;
    switch (s.Event) {
      case LogEvent::On:
      case LogEvent::Wake:
        on = e.Utc;
        break;
      case LogEvent::New:
        // A new pair begins a session as a switch-on does: New at 08:00 and Off at 12:00 give 4
        // hours, counted on the total it was made with.
        on = e.Utc;
        total = s.Hours;
        break;
      case LogEvent::Off:
      case LogEvent::Sleep:
      case LogEvent::MissedOff:
        // A difference of UTC moments, so a change of the clocks is counted rightly: 03-28 22:00
        // to 03-30 00:00 in Europe is 25 hours, although the local times are 26 apart.
        e.Seconds = e.Utc - on;
        total += static_cast<double>(e.Seconds) / 3600;
        break;
      case LogEvent::Edit:
        // For an edit the seconds are the signed change and no session's length: -0.35 hours is
        // -1260.
        e.Seconds = std::llround(s.Hours * 3600);
        total += s.Hours;
        break;
      case LogEvent::Mend:
        break;
    }
    // The log holds four places. The running total itself stays unrounded, so the rounding of one
    // line does not carry into the next.
    e.TotalHours = std::round(total * 10000) / 10000;
    Text line = FormatLogLine(e);
    // FormatLogLine ends the line with a line feed, dropped here as the header's is.
    lines.push_back(std::string(line.View().substr(0, line.Length - 1)));
  }
  return lines;
}

// Shared by the tests. Draw begins the history anew, and afterwards a test may still read
// History.Total and History.Skipped of that last drawing.
HistoryState History;
HistoryOutput Output;

struct Ask {
  // The defaults give one whole week from a Monday. Now lies after the last switch of the tables,
  // so a test of a running session has to set its own.
  const char* Since = "2026-01-05";
  int Days = 7;
  HistoryBy By = HistoryBy::Day;
  const char* Now = "2026-12-31 12:00";
  // As made by default it stands for a HOURS.DAT that was not read, the same value RunHistory
  // passes when there is no pair.
  HistoryPair Pair;
};

// Takes the steps in the order RunHistory takes them: begin, set the path and LogMissing, take the
// lines from first to last, end with the pair, draw. LogMissing is set to false even for no lines,
// so an empty log and a missing one stay two cases.
std::string Draw(const std::vector<std::string>& lines, const Ask& ask = Ask(), HistoryForm form = HistoryForm::Text) {
  HistoryDate since;
  EXPECT_TRUE(ParseHistoryDate(ask.Since, since));
  BeginHistory(History, ask.By, DayNumber(since), ask.Days, MomentOf(ask.Now));
  History.DataPath = Text("d/");
  History.LogMissing = false;
  for (const std::string& line : lines) TakeLogLine(History, line, true);
  EndHistory(History, ask.Pair);
  // One output object serves all drawings, so its length and its mark of being full are reset
  // first, as RunShowData does.
  Output.Length = 0;
  Output.Full = false;
  DrawHistory(History, form, Output);
  // A document cut at the end of the buffer would show up later as rows that are not found; this
  // names the cause.
  EXPECT_FALSE(Output.Full);
  return std::string(Output.Chars, static_cast<size_t>(Output.Length));
}

// A blank line inside the text stays as an empty row, which ChartRows needs to find the end of the
// chart. The last line feed adds no row.
std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// The rows of the chart: those after its title, up to the blank line.
std::vector<std::string> ChartRows(const std::string& text) {
  std::vector<std::string> chart;
  bool in = false;
  for (const std::string& row : Rows(text)) {
    // The title is known by the legend after it. The sign is part of the search, so another line
    // that speaks of local time does not start the chart.
    if (row.find(", local time: #") != std::string::npos) {
      in = true;
    } else if (in && row.empty()) {
      break;
    } else if (in) {
      chart.push_back(row);
    }
  }
  return chart;
}

// The figure of each row of the chart, as shown (columns 16 to 21).
std::vector<std::string> Figures(const std::string& text) {
  std::vector<std::string> figures;
  for (const std::string& row : ChartRows(text)) {
    // The label takes 14 columns, as "Mon 2026-01-05" does, and a blank follows it. From "Mon
    // 2026-01-05    8.5 ####" this takes "   8.5", and the next line strips the blanks. A day
    // before the log gives "-".
    std::string f = row.substr(15, 6);
    figures.push_back(f.substr(f.find_first_not_of(' ')));
  }
  return figures;
}

// The label has to stand at the very start of the row, and the first such row counts: "Mon" finds
// the first Monday. Where there is none, the text returned names the label, so the failed
// comparison tells what was looked for.
std::string RowOf(const std::string& text, const std::string& label) {
  for (const std::string& row : ChartRows(text))
    if (row.rfind(label, 0) == 0) return row;
  return "(no row " + label + ")";
}

// The first line that holds the part, wherever it stands in it. The parts are chosen to be found
// first in the line meant, as " worked " with its blanks.
std::string LineWith(const std::string& text, const std::string& part) {
  for (const std::string& row : Rows(text))
    if (row.find(part) != std::string::npos) return row;
  return "(no line with " + part + ")";
}

// Tenths of a figure as shown: "9.3" is 93, "-2.0" is -20.
int64_t TenthsOf(const std::string& figure) {
  // The double may lie a hair beside the figure; rounding ten times its value gives the whole
  // tenth back. Sums are then made of integers and can be compared exactly.
  double value = std::stod(figure);
  return std::llround(value * 10);
}

// The sum line's three figures: the total at the start, at the end, the growth.
struct Sum {
  // All in tenths of an hour as shown. In a right document End - Start is Growth, and Worked +
  // Changed is Growth as well.
  int64_t Start = 0, End = 0, Growth = 0, Worked = 0, Changed = 0;
};
Sum SumOf(const std::string& text) {
  Sum s;
  std::smatch m;
  // The match holds positions inside the string searched, so each line is kept in a variable until
  // its parts have been read.
  std::string total = LineWith(text, "Total: ");
  EXPECT_TRUE(std::regex_search(total, m,
                                std::regex("^Total: (-?[0-9.]+) hours .*, (-?[0-9.]+) at the end: (-?[0-9.]+) more,$")))
      << total;
  // Three groups and the whole match make four. After a failed search the match is empty, the
  // figures stay 0, and the expectation above has already reported the line.
  if (m.size() == 4) s.Start = TenthsOf(m[1]), s.End = TenthsOf(m[2]), s.Growth = TenthsOf(m[3]);
  std::string worked = LineWith(text, " worked ");
  EXPECT_TRUE(
      std::regex_search(worked, m, std::regex("^ +(-?[0-9.]+) worked (on|in) these [a-z]+ and ([-+][0-9.]+) changed")))
      << worked;
  // The second group is the word "on" or "in", so the change is the third.
  if (m.size() == 4) s.Worked = TenthsOf(m[1]), s.Changed = TenthsOf(m[3]);
  return s;
}

// --- a table of weeks ---

struct WeekCase {
  const char* Name;
  std::vector<Switch> Switches;
  // LinesOf adds the sessions to this total, so the log's first line already holds it when it is a
  // switch-on.
  double Before;  // the total before the first line
  const char* Since;
  // One for each day of the span in order, "-" for a day that ended before the log begins.
  std::vector<std::string> Figures;  // a day each
  const char* Notes;                 // on the row of the day with that label, or nullptr
  const char* NotesRow;
};

// The figures are differences of the total as shown, not hours rounded one by one. In the last
// case the exact totals 1.05, 2.10, 3.15, 4.20, 5.25, 6.30 and 7.35 show as 1.1, 2.1, 3.2, 4.2,
// 5.3, 6.3 and 7.4, so the days show 1.1, 1.0, 1.1, 1.0, 1.1, 1.0 and 1.1, together 7.4. In the
// case of 25 hours the session runs 1 hour on Saturday, the whole Sunday and 1 hour on Monday: 27
// in all.
const WeekCase WeekCases[] = {
    {"a week with a gap and an empty day",
     {{"2026-01-05 08:00", LogEvent::New},
      {"2026-01-05 16:30", LogEvent::Off},
      {"2026-01-06 08:00", LogEvent::On},
      {"2026-01-06 17:15", LogEvent::Off},
      {"2026-01-09 09:00", LogEvent::On},
      {"2026-01-09 12:00", LogEvent::Off}},
     0,
     "2026-01-05",
     // 9.25 hours show as 9.3: the total as shown goes from 8.5 to 17.8.
     {"8.5", "9.3", "0.0", "0.0", "3.0", "0.0", "0.0"},
     "the log begins",
     "Mon 2026-01-05"},
    {"a session across midnight, the log begun on a Wednesday",
     {{"2026-01-07 22:00", LogEvent::On}, {"2026-01-08 02:00", LogEvent::Off}},
     100,
     "2026-01-05",
     {"-", "-", "2.0", "2.0", "0.0", "0.0", "0.0"},
     "before the log",
     "Tue 2026-01-06"},
    {"a session from before the span",
     {{"2026-01-04 20:00", LogEvent::On}, {"2026-01-05 04:00", LogEvent::Off}},
     0,
     "2026-01-05",
     {"4.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"},
     nullptr,
     nullptr},
    {"the day the clocks go forward has 23 hours",
     {{"2026-03-28 22:00", LogEvent::On}, {"2026-03-30 00:00", LogEvent::Off}},
     0,
     "2026-03-23",
     {"-", "-", "-", "-", "-", "2.0", "23.0"},
     "23-hour day",
     "Sun 2026-03-29"},
    {"the day the clocks go back has 25 hours",
     {{"2026-10-24 23:00", LogEvent::On}, {"2026-10-26 01:00", LogEvent::Off}},
     0,
     "2026-10-20",
     {"-", "-", "-", "-", "1.0", "25.0", "1.0"},
     "25-hour day",
     "Sun 2026-10-25"},
    {"seven sessions of 63 minutes add up to the tenth",
     {{"2026-01-05 08:00", LogEvent::On},
      {"2026-01-05 09:03", LogEvent::Off},
      {"2026-01-06 08:00", LogEvent::On},
      {"2026-01-06 09:03", LogEvent::Off},
      {"2026-01-07 08:00", LogEvent::On},
      {"2026-01-07 09:03", LogEvent::Off},
      {"2026-01-08 08:00", LogEvent::On},
      {"2026-01-08 09:03", LogEvent::Off},
      {"2026-01-09 08:00", LogEvent::On},
      {"2026-01-09 09:03", LogEvent::Off},
      {"2026-01-10 08:00", LogEvent::On},
      {"2026-01-10 09:03", LogEvent::Off},
      {"2026-01-11 08:00", LogEvent::On},
      {"2026-01-11 09:03", LogEvent::Off}},
     0,
     "2026-01-05",
     // Each 1.05; each on its own would show 1.1 and the week 7.7, not 7.4.
     {"1.1", "1.0", "1.1", "1.0", "1.1", "1.0", "1.1"},
     nullptr,
     nullptr},
};

// Checks the figures of each table, then three sums that hold whatever the table: the days give
// the hours worked, worked and changed give the growth, and the growth is the end less the start.
TEST(HistoryWeeks, TheDaysAddUpToTheGrowthOfTheTotal) {
  for (const WeekCase& c : WeekCases) {
    SCOPED_TRACE(c.Name);
    // The zone comes after the reset and before LinesOf, which turns local times into UTC with it.
    ResetScript();
    Script.Zone = Europe;
    Ask ask;
    ask.Since = c.Since;
    std::string text = Draw(LinesOf(c.Switches, c.Before), ask);
    EXPECT_EQ(Figures(text), c.Figures) << text;
    if (c.Notes) {
      EXPECT_NE(RowOf(text, c.NotesRow).find(c.Notes), std::string::npos) << text;
    }
    // A console line has 80 columns; a row of 79 leaves the last one free, so it does not wrap.
    for (const std::string& row : Rows(text)) EXPECT_LE(row.size(), 79u) << row;
    int64_t shown = 0;
    for (const std::string& f : Figures(text))
      if (f != "-") shown += TenthsOf(f);
    Sum sum = SumOf(text);
    EXPECT_EQ(shown, sum.Worked) << text;
    EXPECT_EQ(sum.Worked + sum.Changed, sum.Growth) << text;
    EXPECT_EQ(sum.End - sum.Start, sum.Growth) << text;
    // A span to the end of the log ends with the log's last total.
    EXPECT_EQ(sum.End, (History.Total + 500) / 1000) << text;
  }
}

// --- every kind of line, as such ---

TEST(HistoryLines, EveryKindOfSwitchIsShownAsSuch) {
  ResetScript();
  Script.Zone = Europe;
  // From 1200 the total goes to 1208.5, 1210.75, 1212.75, by the edit to 1214.75, by the new pair
  // to 0 and at last to 4. Worked are 8.5 + 2.25 + 2 + 4 = 16.75 hours; changed are 2 - 1214.75 =
  // -1212.75. Shown as 16.8 and -1212.8 they still add up to -1196.0.
  std::vector<std::string> lines = LinesOf(
      {
          {"2026-01-05 08:00", LogEvent::On},
          {"2026-01-05 12:00", LogEvent::Sleep},
          {"2026-01-05 13:00", LogEvent::Wake},
          {"2026-01-05 17:30", LogEvent::Off},
          {"2026-01-06 08:00", LogEvent::On},
          {"2026-01-06 10:15", LogEvent::MissedOff},  // last seen at 10:15
          {"2026-01-07 09:00", LogEvent::Mend},
          {"2026-01-07 09:00", LogEvent::On},
          {"2026-01-07 11:00", LogEvent::Off},
          {"2026-01-08 10:12", LogEvent::Edit, 2},
          {"2026-01-09 08:00", LogEvent::New, 0},
          {"2026-01-09 12:00", LogEvent::Off},
      },
      1200);
  std::string text = Draw(lines);
  // The header is not counted as an entry; the twelve switches are.
  EXPECT_EQ(Rows(text)[0], "d/HOURS.LOG holds 12 entries since Mon 2026-01-05 08:00;") << text;
  EXPECT_EQ(Rows(text)[1], "before then the pair had 1200.0 hours, known from the total alone.");
  EXPECT_EQ(LineWith(text, "local time"),
            "Days Mon 2026-01-05 to Sun 2026-01-11, local time: # an hour, + half an hour");
  const char* sessions[] = {
      "Mon 2026-01-05 08:00 - 12:00         4 h 00 min  on, sleep",
      "               13:00 - 17:30         4 h 30 min  wake, off",
      "Tue 2026-01-06 08:00 - 10:15         2 h 15 min  on, not recorded",
      "Wed 2026-01-07 09:00 the pair mended after an interrupted save",
      "               09:00 - 11:00         2 h 00 min  on, off",
      "Thu 2026-01-08 10:12 total edited by fix_data: +2.0 hours, to 1214.8",
      "Fri 2026-01-09 08:00 a new pair by new_data, with 0.0 hours (-1214.8)",
      "               08:00 - 12:00         4 h 00 min  new pair, off",
  };
  // The sessions begin at row 3, below the two lines of the head. A row of the same day as the one
  // above has blanks in place of its date.
  for (size_t i = 0; i < std::size(sessions); ++i) EXPECT_EQ(Rows(text)[3 + i], sessions[i]) << text;
  // The bar takes 8.5 hours as eight # and a +. The 2.25 hours of Tuesday, next, end in a + too.
  EXPECT_EQ(RowOf(text, "Mon"), "Mon 2026-01-05    8.5 ########+                  1 sleep, the log begins");
  EXPECT_EQ(RowOf(text, "Tue"), "Tue 2026-01-06    2.3 ##+                        1 not recorded");
  EXPECT_EQ(RowOf(text, "Wed"), "Wed 2026-01-07    2.0 ##                         mend");
  EXPECT_EQ(RowOf(text, "Thu"), "Thu 2026-01-08    0.0                            edit +2.0");
  EXPECT_EQ(RowOf(text, "Fri"), "Fri 2026-01-09    4.0 ####                       new pair -1214.8");
  EXPECT_EQ(LineWith(text, "Total:"), "Total: 1200.0 hours as the log begins, 4.0 at the end: -1196.0 more,");
  EXPECT_EQ(LineWith(text, "worked"), "       16.8 worked on these days and -1212.8 changed without a session.");
  EXPECT_EQ(LineWith(text, "Not recorded:"), "Not recorded: 1 switch-off on these days, 1 in the whole log.");
}

// The session from 22:00 to 09:30 is split at midnight into 2 and 9.5 hours. The days' figures
// stay 0.0 and the bars are drawn with =, because the total grows at the switch-off and not
// before.
TEST(HistoryLines, TheRunningSessionCountsApartFromTheTotal) {
  ResetScript();
  Script.Zone = Europe;
  std::vector<std::string> lines = LinesOf({{"2026-01-08 22:00", LogEvent::On}}, 50);
  Ask ask;
  ask.Now = "2026-01-09 09:30";
  // A pair that was read, is running and holds 500000 units, which are 50.0 hours, the same as the
  // log's last line.
  ask.Pair = HistoryPair{true, true, 500000};
  std::string text = Draw(lines, ask);
  EXPECT_EQ(LineWith(text, " - now"), "Thu 2026-01-08 22:00 - now          11 h 30 min  on, running");
  EXPECT_EQ(RowOf(text, "Thu"), "Thu 2026-01-08    0.0 ==                         running 2.0, the log begins");
  EXPECT_EQ(RowOf(text, "Fri"), "Fri 2026-01-09    0.0 ==========                 running 9.5");
  EXPECT_EQ(LineWith(text, "Total:"), "Total: 50.0 hours as the log begins, 50.0 at the end: 0.0 more,");
  EXPECT_NE(text.find("The running session has 11.5 hours so far, not in the total yet."), std::string::npos);
  EXPECT_NE(text.find("HOURS.DAT: 50.0 hours, as the log's last line."), std::string::npos);
  // A pair shut off since says that the switch-off's line is missing.
  ask.Pair.Running = false;
  text = Draw(lines, ask);
  EXPECT_EQ(LineWith(text, " - ?"), "Thu 2026-01-08 22:00 - ?                         on, off not logged");
}

// --- lines that are told instead of counted ---

struct BadLineCase {
  const char* Name;
  std::vector<std::string> Lines;  // between a good session and the next
  // nullptr where nothing may be reported: the test then checks that the words "in doubt" are
  // absent.
  const char* Told;                // in the list of lines in doubt
  // Counts the lines passed over. A line out of order or a jump of the total is reported but still
  // taken, and a repeated header or a blank line is not counted either.
  int Skipped;
};

// Puts the doubtful lines between two good sessions, so that each case shows both the report and
// that the history goes on rightly after it.
TEST(HistoryLines, DamagedCutAndOutOfOrderLinesAreToldAndTheSumsHold) {
  ResetScript();
  Script.Zone = Europe;
  std::vector<std::string> good =
      LinesOf({{"2026-01-05 08:00", LogEvent::On}, {"2026-01-05 16:00", LogEvent::Off}}, 10);
  const BadLineCase cases[] = {
      {"a damaged line", {"2026-01-06T07:00:00Z,+01:00,of,0,18.0000"}, "line 4: damaged, passed over", 1},
      {"a month that is none", {"2026-13-06T07:00:00Z,+01:00,on,0,18.0000"}, "line 4: damaged, passed over", 1},
      {"the start of a line a power cut ended",
       {"2026-01-06T07:00:00Z,+01:0"},
       "line 4: cut short (a power cut as it was written), passed over",
       1},
      {"a cut in the event's name", {"2026-01-06T07:00:00Z,+01:00,mis"}, "line 4: cut short", 1},
      {"an absurd total", {"2026-01-06T07:00:00Z,+01:00,on,0,99999999999999999.0000"}, "line 4: damaged", 1},
      {"a line before the one above it",
       {"2026-01-06T07:00:00Z,+01:00,on,0,18.0000", "2026-01-04T08:00:00Z,+01:00,off,3600,19.0000",
        "2026-01-06T09:00:00Z,+01:00,on,0,19.0000", "2026-01-06T10:00:00Z,+01:00,off,3600,20.0000"},
       "line 5: out of order: before the line above (a clock set back?)",
       0},
      {"a switch-off whose switch-on was lost: its session from its seconds",
       {"2026-01-06T07:00:00Z,+01:00,off,7200,20.0000"},
       nullptr,
       0},
      {"a total that no line explains (lines lost)",
       {"2026-01-06T07:00:00Z,+01:00,on,0,25.0000", "2026-01-06T08:00:00Z,+01:00,off,3600,26.0000"},
       "line 4: the total jumps by +7.0 hours that no line explains",
       0},
      {"the header again where the log was begun anew, and a blank line",
       {"utc,offset,event,seconds,total_hours", ""},
       nullptr,
       0},
  };
  for (const BadLineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> lines(good.begin(), good.begin() + 3);
    lines.insert(lines.end(), c.Lines.begin(), c.Lines.end());
    // The lines after take on from the last total before them.
    Draw(lines);
    std::vector<std::string> after = LinesOf({{"2026-01-07 08:00", LogEvent::On}, {"2026-01-07 10:00", LogEvent::Off}},
                                             static_cast<double>(History.Total) / 10000);
    // Without the first element, the header that LinesOf puts before its switches.
    lines.insert(lines.end(), after.begin() + 1, after.end());
    std::string text = Draw(lines);
    if (c.Told) {
      EXPECT_NE(text.find(c.Told), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("in doubt"), std::string::npos) << text;
    }
    EXPECT_EQ(History.Skipped, c.Skipped);
    Sum sum = SumOf(text);
    int64_t shown = 0;
    for (const std::string& f : Figures(text))
      if (f != "-") shown += TenthsOf(f);
    // A jump counts among the changes, so the sum holds for lines that were lost too.
    EXPECT_EQ(shown + sum.Changed, sum.Growth) << text;
    EXPECT_EQ(sum.End, (History.Total + 500) / 1000) << text;
  }
}

// The switch-off at 15:00 UTC is 16:00 local time. Its 28800 seconds put the beginning at 08:00,
// and 1208 less those 8 hours is the 1200.0 from before the log. Monday lies before that and shows
// "-".
TEST(HistoryLines, ALogBegunOnASwitchOffKnowsItsSessionFromItsSeconds) {
  // An upgrade from a version without the log, while the computer ran.
  ResetScript();
  Script.Zone = Europe;
  std::string text = Draw({"utc,offset,event,seconds,total_hours", "2026-01-06T15:00:00Z,+01:00,off,28800,1208.0000"});
  EXPECT_EQ(Rows(text)[0], "d/HOURS.LOG holds 1 entry since Tue 2026-01-06 08:00;");
  EXPECT_EQ(Rows(text)[1], "before then the pair had 1200.0 hours, known from the total alone.");
  EXPECT_EQ(LineWith(text, "Tue 2026-01-06 08:00 -"),
            "Tue 2026-01-06 08:00 - 16:00         8 h 00 min  on not logged, off");
  EXPECT_EQ(Figures(text), (std::vector<std::string>{"-", "8.0", "0.0", "0.0", "0.0", "0.0", "0.0"}));
}

TEST(HistoryLines, AMissingOrEmptyLogIsAnEmptyHistory) {
  ResetScript();
  std::string text = Draw({});
  EXPECT_EQ(Rows(text)[0], "d/HOURS.LOG holds no switch yet.");
  EXPECT_EQ(Figures(text), std::vector<std::string>(7, "-"));
  EXPECT_EQ(text.find("Total:"), std::string::npos);
  // Set after Draw, which clears it. DrawHistory looks at it as it draws, so the same ended
  // history can be drawn again with the other first line.
  History.LogMissing = true;
  Output.Length = 0;
  DrawHistory(History, HistoryForm::Text, Output);
  EXPECT_EQ(Rows(std::string(Output.Chars, static_cast<size_t>(Output.Length)))[0],
            "No d/HOURS.LOG yet: no switch has been logged.");
}

// --- weeks and months, CSV and JSON: exact sums ---

// Two months of sessions of odd lengths, edits among them.
std::vector<Switch> TwoMonths(std::vector<std::string>& whens) {
  std::vector<Switch> switches;
  whens.clear();
  for (int day = 0; day < 61; ++day) {
    // Leaves out the fifth day and each ninth after it, so 54 of the 61 days have a session.
    if (day % 9 == 4) continue;
    // A day number, not a moment. The day of the month runs on past the end of February, so day 28
    // is 03-01 and the last, day 60, is 04-02.
    int64_t midnight = DaysFromCivil(2026, 2, 1 + day);
    int64_t year = 0;
    int month = 0, d = 0;
    CivilFromDays(midnight, year, month, d);
    char on[32], off[32];
    // A start between 07:00 and 11:59; the length below is 200 to 899 minutes. A session thus ends
    // by 02:58 of the next day at the latest and cannot reach into the next one.
    int minutes = 7 * 60 + (day * 37) % 300;
    int length = 200 + (day * 53) % 700;
    std::snprintf(on, sizeof on, "%04d-%02d-%02d %02d:%02d", static_cast<int>(year), month, d, minutes / 60,
                  minutes % 60);
    // May pass 1440, the minutes of a day. Day 24 starts at minute 708 and lasts 772, so it ends
    // at minute 1480: 00:40 of the day after.
    int end = minutes + length;
    int64_t endDay = midnight + end / 1440;
    CivilFromDays(endDay, year, month, d);
    std::snprintf(off, sizeof off, "%04d-%02d-%02d %02d:%02d", static_cast<int>(year), month, d, end % 1440 / 60,
                  end % 60);
    whens.push_back(on);
    whens.push_back(off);
  }
  // A loop of its own, after whens is complete: adding to the vector may move its strings and
  // would leave the pointers taken before dangling.
  for (size_t i = 0; i < whens.size(); i += 2) {
    switches.push_back({whens[i].c_str(), LogEvent::On});
    switches.push_back({whens[i + 1].c_str(), i % 10 == 4 ? LogEvent::Sleep : LogEvent::Off});
    // The edit has the moment of the switch-off before it, so two lines of the same time stand in
    // the log.
    if (i % 14 == 6) switches.push_back({whens[i + 1].c_str(), LogEvent::Edit, -0.35});
  }
  return switches;
}

// A number of four places as units: "8.4500" is 84500.
int64_t UnitsOf(const std::string& text) { return std::llround(std::stod(text) * 10000); }

TEST(HistoryForms, CsvRowsAddUpExactlyAndTheTextToTheTenth) {
  ResetScript();
  Script.Zone = Europe;
  std::vector<std::string> whens;
  std::vector<std::string> lines = LinesOf(TwoMonths(whens), 321.4567);
  // 30 days, five weeks from a Monday, and February with March. The log begins on 02-01, so no row
  // of these spans shows "-".
  struct {
    HistoryBy By;
    const char* Since;
    int Days;
  } spans[] = {
      {HistoryBy::Day, "2026-02-10", 30}, {HistoryBy::Week, "2026-02-09", 35}, {HistoryBy::Month, "2026-02-01", 59}};
  for (const auto& span : spans) {
    SCOPED_TRACE(span.Since);
    Ask ask;
    ask.Since = span.Since;
    ask.Days = span.Days;
    ask.By = span.By;
    std::string csv = Draw(lines, ask, HistoryForm::Csv);
    std::vector<std::string> rows = Rows(csv);
    ASSERT_GT(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "from,to,length_hours,logged,hours,changes,total_hours,running_hours,sessions,sleeps,not_recorded");
    // The value -1 means that there is no row yet; first will hold the total from before the first
    // row.
    int64_t previous = -1, sum = 0, first = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      std::vector<std::string> f;
      std::istringstream in(rows[i]);
      for (std::string field; std::getline(in, field, ',');) f.push_back(field);
      // Splitting drops an empty field at the end of a line, so this holds only when the last
      // column is filled.
      ASSERT_EQ(f.size(), 11u) << rows[i];
      int64_t hours = UnitsOf(f[4]), changes = UnitsOf(f[5]), total = UnitsOf(f[6]);
      // The total before the span is not in the CSV; it follows from the first row by taking its
      // hours and changes off its total.
      if (previous < 0) first = total - hours - changes;
      if (previous >= 0) {
        // Compared in whole ten-thousandths without tolerance, since the exact forms must not lose
        // a unit between rows.
        EXPECT_EQ(total - previous, hours + changes) << rows[i];
      }
      previous = total;
      sum += hours + changes;
    }
    EXPECT_EQ(first + sum, previous);
    std::string text = Draw(lines, ask);
    int64_t shown = 0;
    for (const std::string& f : Figures(text)) shown += TenthsOf(f);
    Sum s = SumOf(text);
    EXPECT_EQ(shown, s.Worked) << text;
    EXPECT_EQ(s.Worked + s.Changed, s.Growth) << text;
    EXPECT_EQ(s.Start, (first + 500) / 1000) << text;
    for (const std::string& row : Rows(text)) EXPECT_LE(row.size(), 79u) << row;
    std::string json = Draw(lines, ask, HistoryForm::Json);
    // Looks for the whole hours and the point alone; the decimals are not compared here.
    EXPECT_NE(json.find("\"total_end\": " + std::to_string(previous / 10000) + "."), std::string::npos) << json;
  }
}

TEST(HistoryForms, JsonListsTheSessionsChangesAndProblems) {
  ResetScript();
  std::vector<std::string> lines = LinesOf({{"2026-01-05 08:00", LogEvent::On},
                                            {"2026-01-05 16:30", LogEvent::MissedOff},
                                            {"2026-01-06 09:00", LogEvent::Edit, 1.5}},
                                           10);
  lines.push_back("2026-01-06T10:00:00Z,+00:00,on,0,1,5");
  std::string json = Draw(lines, Ask(), HistoryForm::Json);
  // Times are in UTC here, since no zone is set after the reset. 1767600000 is 2026-01-05 08:00,
  // and 8.5 hours, or 30600 seconds, later is 1767630600. The total goes from 10 by 8.5 worked and
  // 1.5 edited to 20.
  for (const char* part : {"\"by\": \"day\"", "\"from\": \"2026-01-05\",\n  \"to\": \"2026-01-11\"",
                           "\"total_start\": 10.0000,\n  \"total_end\": 20.0000,\n  \"worked_hours\": 8.5000,\n"
                           "  \"changed_hours\": 1.5000",
                           "{\"begin\": 1767600000, \"end\": 1767630600, \"begin_event\": \"on\", \"end_event\": "
                           "\"missed-off\", \"hours\": 8.5000, \"line\": 2}",
                           "{\"at\": 1767690000, \"event\": \"edit\", \"hours\": 1.5000, \"total_hours\": 20.0000, "
                           "\"line\": 4}",
                           "{\"line\": 5, \"problem\": \"damaged\"}", "\"not_recorded\": 1"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

// --- the span asked for ---

TEST(HistorySpans, DefaultsWholeWeeksAndMonthsAndRefusals) {
  HistoryDate today{2026, 1, 14};  // a Wednesday
  HistoryDate since{2026, 1, 7}, until{2026, 2, 2}, late{2026, 3, 1};
  struct {
    HistoryBy By;
    // nullptr stands for an option that was not given.
    const HistoryDate *Since, *Until;
    const char* First;
    int Days;
  } cases[] = {
      {HistoryBy::Day, nullptr, nullptr, "2026-01-01", 14},
      {HistoryBy::Week, nullptr, nullptr, "2025-10-20", 13 * 7},
      {HistoryBy::Month, nullptr, nullptr, "2025-02-01", 365},
      {HistoryBy::Day, &since, nullptr, "2026-01-07", 8},
      {HistoryBy::Week, &since, &until, "2026-01-05", 35},
      {HistoryBy::Month, &since, &until, "2026-01-01", 59},
      {HistoryBy::Day, nullptr, &until, "2026-01-20", 14},
  };
  // Without a since the span ends with today or until: 14 days to 01-14 begin on 01-01. Weeks and
  // months are widened to whole ones: since Wednesday 01-07 begins on Monday 01-05, and until
  // Monday 02-02 runs to Sunday 02-08, 35 days in all.
  for (const auto& c : cases) {
    HistorySpan span;
    Text problem;
    ASSERT_TRUE(ChooseSpan(c.By, c.Since, c.Until, today, span, problem)) << problem.View();
    HistoryDate first;
    ASSERT_TRUE(ParseHistoryDate(c.First, first));
    EXPECT_EQ(span.FirstDay, DayNumber(first)) << c.First;
    EXPECT_EQ(span.DayCount, c.Days) << c.First;
  }
  HistorySpan span;
  Text problem;
  // Without an until the span ends today, so the message names today; the next one names the until
  // that was given.
  EXPECT_FALSE(ChooseSpan(HistoryBy::Day, &late, nullptr, today, span, problem));
  EXPECT_EQ(problem.View(), "--since 2026-03-01 is after today, 2026-01-14: no day to show");
  EXPECT_FALSE(ChooseSpan(HistoryBy::Day, &late, &until, today, span, problem));
  EXPECT_EQ(problem.View(), "--since 2026-03-01 is after --until 2026-02-02: no day to show");
  HistoryDate longAgo{1970, 1, 1}, farOn{2099, 1, 1};
  EXPECT_FALSE(ChooseSpan(HistoryBy::Day, &longAgo, &farOn, today, span, problem));
  EXPECT_EQ(problem.View(), "a history of at most 36600 days (100 years) is shown");
}

// Both the form and the calendar count: month and day need two digits, nothing may follow, 02-29
// needs a leap year, and days before 1970 are refused.
TEST(HistorySpans, DatesAreIsoDatesOfRealDays) {
  struct {
    const char* Text;
    bool Valid;
  } cases[] = {
      {"2026-01-05", true},  {"2024-02-29", true},  {"2026-02-29", false}, {"2026-1-05", false},
      {"2026-13-01", false}, {"2026-00-10", false}, {"1969-12-31", false}, {"2026-01-05x", false},
      {"05.01.2026", false}, {"", false},
  };
  for (const auto& c : cases) {
    HistoryDate date;
    EXPECT_EQ(ParseHistoryDate(c.Text, date), c.Valid) << c.Text;
  }
}

}  // namespace
