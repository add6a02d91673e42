// The account name of a connecting user: see ifxlogon.h.
#include "ifxlogon.h"

std::string IfxLogonName(const char *name) {
  std::string v = name ? name : "";
  if (v.empty() || v.front() != '"') {
    for (char &c : v)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return v;
  }
  if (v.size() >= 3 && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}
