// ASCII case folding: the one rule by which names, keywords and formats
// change case everywhere in the system.
//
// Only the letters A-Z and a-z change; every other byte stays as it is, so
// a UTF-8 sequence passes through untouched and the result never depends on
// the process's locale. Shared by the translation engine, the database core
// and everything above them.
#ifndef ZOR_ASCIICASE_H
#define ZOR_ASCIICASE_H

#include <string>
#include <string_view>

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr bool AsciiIsLetter(char c) { return AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'Z'; }

inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = AsciiUpper(c);
  return out;
}

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = AsciiLower(c);
  return out;
}

#endif
