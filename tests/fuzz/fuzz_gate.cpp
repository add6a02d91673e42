// Fuzz target: the access-control file reader and the access decision.
// The input is the file; every configured base is applied and a handful
// of names is decided against the lists, in both case modes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "basectrl.h"

static std::string g_path;

static void ForgetConfig() {
  // The environment holds pointers into the bases' DEFINE texts.
  for (const CtrlConfigBase &base : config_base)
    for (const std::string &define : base.defines) {
      std::string name = define.substr(0, define.find('='));
      if (!name.empty()) unsetenv(name.c_str());
    }
  allowedtrio.clear();
  deniedtrio.clear();
  config_base.clear();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char dir[] = "/tmp/zorfuzz-gate-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  g_path = std::string(dir) + "/access.cfg";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = fopen(g_path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  static const char *const users[] = {"scott", "SCOTT", "\"scott\"", "", "*", "sys,tem"};
  static const char *const bases[] = {"", "*", "ORCL", "orcl"};
  for (int mode = 0; mode <= 2; ++mode) {
    CtrlReadFile(g_path.c_str(), mode);
    CtrlAllowedUsers("a,,\"B\",c", mode);
    CtrlDeniedUsers(",x,", mode);
    for (const CtrlConfigBase &base : config_base) {
      short rlm;
      long rlv, rlmax;
      const char *dbms, *version;
      CtrlSetBaseConfig(base.name.c_str(), &rlm, &rlv, &rlmax, &dbms, &version);
      for (const char *user : users) CtrlIsAuthorized(base.name.c_str(), user, "prod", mode);
    }
    for (const char *base : bases)
      for (const char *user : users) CtrlIsAuthorized(base, user, "*", mode);
    char *list = CtrlGetConfigList("ORCL,,x");
    free(list);
    ForgetConfig();
  }
  return 0;
}
