// A fixture for tests of an agent's options module: what the module prints
// on the error stream is collected, and the settings every agent shares are
// put back before each test.  A back end's fixture puts back its own.
#ifndef ZOR_TEST_OPTIONS_TEST_H
#define ZOR_TEST_OPTIONS_TEST_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "basectrl.h"
#include "cslayer.h"
#include "mainserv.h"
#include "qelopts.h"

namespace zortest {

class OptionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = stdnerr;
    stdnerr = open_memstream(&text_, &size_);
    Warning = 0;
    DbmsName[0] = DbmsVersion[0] = '\0';
    allowedtrio.clear();
    deniedtrio.clear();
    config_base.clear();
  }
  void TearDown() override {
    fclose(stdnerr);
    free(text_);
    stdnerr = saved_;
  }
  // What the module printed since the last call.
  std::string Printed() {
    fflush(stdnerr);
    std::string out(text_, size_);
    rewind(stdnerr);
    fflush(stdnerr);
    return out;
  }
  // One option through the module, as the host gives it; its result.
  int Option(const std::string &arg) {
    args_.push_back(arg);
    return SetOptionArg("agent", args_.back().data());
  }

private:
  FILE *saved_ = nullptr;
  char *text_ = nullptr;
  size_t size_ = 0;
  std::deque<std::string> args_; // options stay valid, as the host's do
};

} // namespace zortest

#endif
