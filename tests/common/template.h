// Templates: files that a fixture's set-up makes alike for every test.
// Header only, so that a test of any folder can use it without linking
// anything.
//
// CTest runs each test in a process of its own, so a set-up that makes the
// same files for every test (a schema) pays for them in every
// test.  Such a fixture makes them once per CTest run instead: in a
// template directory, made by a set-up test (tests/CMakeLists.txt,
// zor_template_fixture), which each test copies.  The environment variable
// `variable` names the template directory; without it, or before the
// template is made (a program started by hand, the set-up test itself),
// each test makes its files itself.  make(dir) makes the files in the
// existing directory dir: "" when done, else why not.
#ifndef ZOR_TEST_TEMPLATE_H
#define ZOR_TEST_TEMPLATE_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zortest {

using TemplateMaker = std::string (*)(const std::string &dir);

// The set-up test's part: makes the template afresh.  "" or why not.
inline std::string MakeTemplate(const char *variable, TemplateMaker make) {
  const char *dir = std::getenv(variable);
  if (!dir || !*dir) return std::string(variable) + " is not set";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // Made beside its place and moved there whole, so that no test copies a
  // half-made template.
  std::string making = std::string(dir) + ".making";
  std::filesystem::remove_all(making, ec);
  if (!std::filesystem::create_directories(making, ec))
    return "cannot make " + making + ": " + ec.message();
  std::string why = make(making);
  if (why.empty()) std::filesystem::rename(making, dir, ec);
  if (why.empty() && ec) why = "cannot move " + making + ": " + ec.message();
  if (!why.empty()) std::filesystem::remove_all(making, ec);
  return why;
}

// A test's part: copies the template into dir (make(dir) without one).
// "" or why not.
inline std::string FillFromTemplate(const char *variable, const std::string &dir,
                                    TemplateMaker make) {
  const char *from = std::getenv(variable);
  std::error_code ec;
  if (!from || !*from || !std::filesystem::is_directory(from, ec)) return make(dir);
  std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive, ec);
  return ec ? "cannot copy the template " + std::string(from) + ": " + ec.message() : "";
}

} // namespace zortest

#endif
