// The program's command line: what each argument list parses to, or the error it is refused with.
#include "engine/host/options.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using bz::host::Options;

// Table-driven: each row is parsed on its own, and the string parse_options returns is compared in
// full with the row's error, where an empty string means the arguments were accepted. Rewording a
// message in the parser therefore breaks its rows here.
TEST(Options, ParseTable) {
  // Both ends of the range are allowed: the rows accept 0 and 86400 and refuse 86400.5. Text that
  // is only partly a number, such as 2s, gets this same message rather than being read as 2.
  const std::string kBadSeconds = "--seconds needs a number of seconds from 0 to 86400";
  // The upper end is the largest signed 32-bit value: 2147483647 is accepted and 2147483648
  // refused. Fractions and calendar dates are refused with the same text.
  const std::string kBadWallClock = "--wall-clock needs whole seconds since 1970, from 0 to 2147483647";
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A row that expects an error leaves check null, so nothing is asserted about what a refused
  // parse has written into the Options. Rows with an empty error carry a check of the parsed
  // fields.
  struct Case {
    std::vector<std::string> args;
    std::string error;
    std::function<bool(const Options&)> check;
  };
  const std::vector<Case> cases = {
      {{},
       "",
       [](const Options& o) {
         // seconds and wall_clock are tested for being unset, not for being zero. The difference
         // matters because 0 is a valid value for both: the rows that pass 0 compare equal only if
         // the option was really stored.
         return o.prefs.empty() && o.set_prefs.empty() && o.script_file.empty() && o.capture.empty() &&
                !o.seconds && !o.wall_clock && o.dump_state.empty() && o.package.empty() && !o.stats &&
                !o.demo && !o.engine_demo && !o.exit_after_first_frame && !o.help && !o.verbose &&
                !o.messages;
       }},
      {{"--help"}, "", [](const Options& o) { return o.help; }},
      {{"-h"}, "", [](const Options& o) { return o.help; }},
      {{"--version"}, "", [](const Options& o) { return o.version && !o.help; }},
      {{"--version=2"}, "--version takes no value", nullptr},
      {{"--verbose"}, "", [](const Options& o) { return o.verbose && !o.stats; }},
      {{"--verbose=1"}, "--verbose takes no value", nullptr},
      {{"--messages"}, "", [](const Options& o) { return o.messages && !o.verbose; }},
      {{"--messages=on"}, "--messages takes no value", nullptr},
      {{"--stats", "--demo", "--engine-demo", "--exit-after-first-frame"},
       "",
       [](const Options& o) {
         return o.stats && o.demo && o.engine_demo && o.exit_after_first_frame && !o.help;
       }},
      {{"--prefs", "p.txt", "--script=s.txt", "--capture", "cap", "--dump-state=d.json", "--package", "pkg"},
       "",
       [](const Options& o) {
         // The list mixes the two spellings, value in the next argument and value after an equals
         // sign, to show that both fill the same kind of field.
         return o.prefs == "p.txt" && o.script_file == "s.txt" && o.capture == "cap" &&
                o.dump_state == "d.json" && o.package == "pkg";
       }},
      // The next argument is a value even when it looks like an option.
      {{"--script", "--stats"}, "", [](const Options& o) { return o.script_file == "--stats" && !o.stats; }},
      {{"--seconds", "2.5"}, "", [](const Options& o) { return o.seconds == 2.5; }},
      {{"--seconds=0"}, "", [](const Options& o) { return o.seconds == 0.0; }},
      {{"--pref", "coins=250", "--pref=greeting=hi=there", "--pref", "empty="},
       "",
       [](const Options& o) {
         // Only the first equals sign after the key splits the pair, so greeting=hi=there gives
         // the key greeting and the value hi=there. An empty value is kept, while an empty key is
         // refused further down. The pairs stay in the order given.
         return o.set_prefs == Pairs{{"coins", "250"}, {"greeting", "hi=there"}, {"empty", ""}};
       }},
      {{"--nope"}, "unknown option '--nope'", nullptr},
      {{"--nope=1"}, "unknown option '--nope=1'", nullptr},
      {{"stray"}, "unknown option 'stray'", nullptr},
      {{"--stats=1"}, "--stats takes no value", nullptr},
      {{"--help=yes"}, "--help takes no value", nullptr},
      {{"--seconds"}, "--seconds needs a value", nullptr},
      {{"--prefs="}, "--prefs needs a value", nullptr},
      {{"--script", ""}, "--script needs a value", nullptr},
      {{"--seconds", "86400"}, "", [](const Options& o) { return o.seconds == 86400.0; }},
      {{"--seconds", "abc"}, kBadSeconds, nullptr},
      {{"--seconds", "2s"}, kBadSeconds, nullptr},
      {{"--seconds", "-1"}, kBadSeconds, nullptr},
      {{"--seconds", "nan"}, kBadSeconds, nullptr},
      // A capture given these would never end, or end at a time no one wrote.
      {{"--seconds", "inf"}, kBadSeconds, nullptr},
      {{"--seconds", "1e300"}, kBadSeconds, nullptr},
      {{"--seconds", "0x10"}, kBadSeconds, nullptr},
      {{"--seconds", "86400.5"}, kBadSeconds, nullptr},
      {{"--wall-clock", "1798020800"}, "", [](const Options& o) { return o.wall_clock == 1798020800; }},
      {{"--wall-clock=0"}, "", [](const Options& o) { return o.wall_clock == 0; }},
      {{"--wall-clock", "2147483647"}, "", [](const Options& o) { return o.wall_clock == 2147483647; }},
      {{"--wall-clock", "2147483648"}, kBadWallClock, nullptr},
      {{"--wall-clock", "-5"}, kBadWallClock, nullptr},
      {{"--wall-clock", "2026-12-23"}, kBadWallClock, nullptr},
      {{"--wall-clock", "1.5"}, kBadWallClock, nullptr},
      {{"--wall-clock"}, "--wall-clock needs a value", nullptr},
      {{"--pref", "novalue"}, "--pref needs KEY=VALUE, got 'novalue'", nullptr},
      {{"--pref", "=x"}, "--pref needs KEY=VALUE, got '=x'", nullptr},
      // Used to be stored as the text "99999999999".
      {{"--pref", "coins=99999999999"},
       "--pref coins: 99999999999 is out of range: whole numbers are from -2147483648 to 2147483647",
       nullptr},
      {{"--pref=n=-2147483649"},
       "--pref n: -2147483649 is out of range: whole numbers are from -2147483648 to 2147483647",
       nullptr},
      {{"--pref", "n=2147483647", "--pref", "v=1.5e99", "--pref", "s=+", "--pref", "z=-0"},
       "",
       [](const Options& o) {
         // Values are kept as the text that was typed, so -0 is not turned into 0. The range limit
         // applies to whole numbers only: 1.5e99 and a lone + pass through as they are, and
         // 2147483647 is the last whole number that fits.
         return o.set_prefs == Pairs{{"n", "2147483647"}, {"v", "1.5e99"}, {"s", "+"}, {"z", "-0"}};
       }},
      // The first bad argument is reported, whatever follows.
      {{"--stats", "--bad", "--worse"}, "unknown option '--bad'", nullptr},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    // A fresh Options for each row keeps a flag set by one row from showing up in the next.
    Options o;
    EXPECT_EQ(bz::host::parse_options(c.args, o), c.error) << joined;
    // Calling an empty std::function throws, so rows without a check must be skipped here.
    if (c.check) {
      EXPECT_TRUE(c.check(o)) << joined;
    }
  }
}

TEST(Options, RelativePathsAreMadeAbsolute) {
  Options o;
  // ASSERT rather than EXPECT, because the path checks below mean nothing if the parse was
  // refused.
  ASSERT_EQ(bz::host::parse_options({"--package", "pkg", "--prefs=../p.txt", "--capture", "/abs/cap",
                                     "--script", "dir/s.txt", "--dump-state", "d.json"},
                                    o),
            "");
  EXPECT_EQ(bz::host::make_paths_absolute(o, "/home/u/work"), "");
  EXPECT_EQ(o.package, "/home/u/work/pkg");
  // The folder is put in front as text and the result is not normalised: the .. stays in the path.
  EXPECT_EQ(o.prefs, "/home/u/work/../p.txt");
  EXPECT_EQ(o.capture, "/abs/cap");
  EXPECT_EQ(o.script_file, "/home/u/work/dir/s.txt");

  Options root;
  root.package = "pkg";
  EXPECT_EQ(bz::host::make_paths_absolute(root, "/"), "");
  // A folder that already ends in a slash gets no second one, so the result is /pkg and not //pkg.
  EXPECT_EQ(root.package, "/pkg");

  // Without a known current folder only absolute paths can be used; unset ones stay unset.
  Options absolute;
  absolute.prefs = "/p.txt";
  EXPECT_EQ(bz::host::make_paths_absolute(absolute, ""), "");
  EXPECT_EQ(absolute.prefs, "/p.txt");
  EXPECT_TRUE(absolute.package.empty() && absolute.capture.empty() && absolute.script_file.empty());
  Options relative;
  relative.script_file = "s.txt";
  // Only the presence of an error is required here; its wording is left open.
  EXPECT_NE(bz::host::make_paths_absolute(relative, ""), "");
}

// The entire text must be one decimal number: a leading space, a trailing letter, a fraction or an
// exponent gives no value. A sign and leading zeros are allowed, so 007 is 7. Numbers beyond int
// give no value instead of being clamped to the nearest limit.
TEST(Options, WholeNumbersWithinIntOnly) {
  struct Case {
    std::string text;
    std::optional<int> value;
  };
  for (const Case& c : {Case{"12", 12}, Case{"-3", -3}, Case{"+4", 4}, Case{"007", 7},
                        Case{"2147483647", INT_MAX}, Case{"-2147483648", INT_MIN},
                        Case{"2147483648", std::nullopt}, Case{"99999999999999999999", std::nullopt},
                        Case{"", std::nullopt}, Case{"-", std::nullopt}, Case{"1e3", std::nullopt},
                        Case{"1.0", std::nullopt}, Case{" 1", std::nullopt}, Case{"12a", std::nullopt}})
    EXPECT_EQ(bz::host::whole_number(c.text), c.value) << c.text;
}

TEST(Options, HelpNamesTheDefaultPreferenceFile) {
  const std::string help = bz::host::help_text("/home/u/.config/buzzbox/prefs.txt");
  // With a start position of 0, rfind can match only at the very beginning, so this checks that
  // the help opens with the usage line.
  EXPECT_EQ(help.rfind("usage: buzzbox [options]\n", 0), 0u);
  EXPECT_NE(help.find("(default: /home/u/.config/buzzbox/prefs.txt)"), std::string::npos) << help;
  // The path passed in contains no percent sign, so one found here would come from the help text
  // itself.
  EXPECT_EQ(help.find('%'), std::string::npos) << help;
}
