// For the fuzz targets that change their working directory when they start.
// libFuzzer reads its corpus folders and input files, and writes its crash
// files, after LLVMFuzzerInitialize has run: a relative path given by hand
// would then name a place under the target's own folder.
#ifndef ZOR_TESTS_FUZZ_CALLER_PATHS_H
#define ZOR_TESTS_FUZZ_CALLER_PATHS_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzpaths {

// Called from LLVMFuzzerInitialize before it changes the working directory:
// every relative path among the arguments (the inputs and corpus folders,
// and the values of the flags that name files) becomes absolute against the
// caller's working directory, and crash files go there when no
// -artifact_prefix is given.
inline void KeepCallerPaths(int *argc, char ***argv) {
  static std::vector<std::string> args;
  static std::vector<char *> pointers;
  const std::string cwd = std::filesystem::current_path().string();
  auto absolute = [&](std::string_view p) {
    return p.empty() || p.front() == '/' ? std::string(p) : cwd + "/" + std::string(p);
  };
  bool prefixGiven = false;
  args.assign(*argv, *argv + *argc);
  for (size_t i = 1; i < args.size(); i++) {
    std::string &a = args[i];
    if (a.empty() || a.front() != '-') {
      a = absolute(a);
      continue;
    }
    for (std::string_view flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                  "-merge_control_file=", "-features_dir=", "-seed_inputs="}) {
      if (a.compare(0, flag.size(), flag) != 0) continue;
      std::string value = a.substr(flag.size()), out;
      if (flag == "-seed_inputs=") {
        // A comma list of files, or @file naming one.
        if (!value.empty() && value.front() == '@') {
          out = "@" + absolute(std::string_view(value).substr(1));
        } else {
          for (size_t from = 0; from <= value.size();) {
            size_t comma = value.find(',', from);
            if (comma == std::string::npos) comma = value.size();
            out += (from ? "," : "") + absolute(std::string_view(value).substr(from, comma - from));
            from = comma + 1;
          }
        }
      } else {
        out = absolute(value);
      }
      prefixGiven = prefixGiven || flag == "-artifact_prefix=";
      a = std::string(flag) + out;
      break;
    }
  }
  if (!prefixGiven) args.push_back("-artifact_prefix=" + cwd + "/");
  pointers.clear();
  for (std::string &a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
}

} // namespace fuzzpaths

#endif
