// The account name of a connecting user: see ifxlogon.h.
#include "ifxlogon.h"

#include "asciicase.h"

std::string IfxLogonName(const char *name) {
  std::string v = name ? name : "";
  if (v.empty() || v.front() != '"') return AsciiLower(v);
  if (v.size() >= 3 && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}
