// The option scan of a service-mode start: host options, prefixes, option
// files, and the refusals.  Each run ends on an option that nobody takes
// (status 0), before the handshake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host_test.h"

using hosttest::ExitCode;

namespace {

// Each run has a temporary directory of its own; dir is declared before trace so that it is built
// before trace's initializer uses it.
struct OptionRun {
  zortest::TempDir dir;
  std::string trace = dir.File("trace");
  zortest::RunResult result;

  // Runs the agent with -output=<trace> first, then args; $D in an
  // argument or file is the temporary directory.
  void Start(std::vector<std::string> args,
             const std::vector<std::pair<std::string, std::string>> &files = {}) {
    // The files are written before the run so that options naming them find them.
    for (const auto &[name, text] : files) zortest::WriteFile(dir.File(name), Expand(text));
    // The output option comes first so that every later option is traced.
    std::vector<std::string> full{"-output=" + trace};
    for (auto &a : args) full.push_back(Expand(a));
    // The agent's standard input is the null device.
    result = zortest::RunProgram(hosttest::Spec(zortest::UniqueName("zorhost"), full),
                                 zortest::Input::Null);
  }
  std::string Expand(std::string text) const {
    // Replaces every "$D" with the directory's path, in arguments, file texts and expected lines
    // alike.
    for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir.path());
    return text;
  }
  std::string Trace() const { return zortest::ReadFile(trace); }
};

TEST(Options, ScanAndRefusals) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;
    // Lines in present must appear in the trace in this order; text in absent must appear nowhere.
    std::vector<std::string> present; // lines of the trace, in order
    std::vector<std::string> absent;
  };
  // The trace shows that an option taken after an option file's -zz is never reached ("-Tignored",
  // "-Tdropped"), that blank and "#" lines of a file are not echoed, that an option file naming
  // itself is refused, and that a 600-character line is read whole rather than split into a second
  // option starting with "y".
  const Case cases[] = {
      {"echo after -debug",
       {"-de", "-Tx", "-zz"},
       {},
       {"Option: \"-Tx\"\n", "Option: \"-zz\"\n", "Bad option : -zz\n"},
       {"Option: \"-de\""}},
      {"-d is not -debug", {"-d"}, {}, {"Bad option : -d\n"}, {"Option:"}},
      {"no value is not a host option", {"-timer"}, {}, {"Bad option : -timer\n"}, {}},
      {"-all shows the options and goes on",
       {"-a", "-zz"},
       {},
       {"Test agent for the host process.\n", "Bad option : -zz\n"},
       {}},
      {"option file",
       {"-file=$D/opts", "-Tignored"},
       {{"opts", "-debug\n\n# comment\n-timer=20\n-zz"}},
       {"Option: \"-timer=20\"\n", "Option: \"-zz\"\n", "Bad option : -zz\n"},
       {"-Tignored", "comment"}},
      {"nested option files",
       {"-f=$D/one"},
       {{"one", "-debug\n-fi=$D/two\n-Tdropped\n"}, {"two", "-Tkept\n-zz\n"}},
       {"Option: \"-fi=$D/two\"\n", "Option: \"-Tkept\"\n", "Bad option : -zz\n"},
       {"-Tdropped"}},
      {"unreadable option file", {"-f=$D/missing"}, {}, {"Bad options file : -f=$D/missing\n"}, {}},
      {"option file naming itself",
       {"-file=$D/loop"},
       {{"loop", "-file=$D/loop\n"}},
       {"Bad options file : -file=$D/loop\n"},
       {}},
      {"long option line kept whole",
       {"-file=$D/long"},
       {{"long", "-T" + std::string(600, 'y') + "\n-debug\n-zz\n"}},
       {"Option: \"-zz\"\n", "Bad option : -zz\n"},
       {"Bad option : y"}},
  };
  for (const Case &c : cases) {
    OptionRun run;
    run.Start(c.args, c.files);
    ASSERT_TRUE(run.result.ended) << c.what;
    EXPECT_EQ(ExitCode(run.result.status), 0) << c.what;
    std::string trace = run.Trace();
    // Each search starts one past the previous match, which enforces the order; a missing line
    // leaves the position unchanged so the lines after it are still checked.
    size_t at = 0;
    for (const std::string &line : c.present) {
      size_t found = trace.find(run.Expand(line), at);
      EXPECT_NE(found, std::string::npos) << c.what << ": " << line << "\n" << trace;
      if (found != std::string::npos) at = found + 1;
    }
    for (const std::string &text : c.absent)
      EXPECT_EQ(trace.find(run.Expand(text)), std::string::npos) << c.what << ": " << text;
  }
}

// Opening a fifo for writing blocks with no reader; both the fifo and a path in a directory that
// does not exist are reported, and the scan still goes on to -zz and exits with status 0.
TEST(Options, OutputFilesThatCannotBeOpened) {
  OptionRun run;
  std::string fifo = run.dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  run.Start({"-o2=" + fifo, "-o2=$D/no/such/dir", "-zz"});
  EXPECT_EQ(ExitCode(run.result.status), 0);
  std::string trace = run.Trace();
  // A file whose opening blocks is given up after a second.
  EXPECT_NE(trace.find("Cannot open file: '" + fifo + "'\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("file " + fifo + " cannot be open\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("file " + run.dir.path() + "/no/such/dir cannot be open\n"),
            std::string::npos);
  EXPECT_NE(trace.find("Bad option : -zz\n"), std::string::npos);
}

// Without -output the refusal goes to the console file, which is appended to across runs; the
// unique option name makes exactly one line match, and nothing is written to stdout or stderr.
TEST(Options, StartTextsGoToTheConsoleWithoutOutputFile) {
  std::string console = hosttest::ConsolePath();
  std::string bad = zortest::UniqueName("-zzunknown");
  zortest::RunResult result = zortest::RunProgram(
      hosttest::Spec(zortest::UniqueName("zorhost"), {bad}), zortest::Input::Null);
  EXPECT_EQ(ExitCode(result.status), 0);
  EXPECT_EQ(zortest::LinesWith(console, "Bad option : " + bad).size(), 1u);
  EXPECT_EQ(result.out + result.err, "");
}

} // namespace
