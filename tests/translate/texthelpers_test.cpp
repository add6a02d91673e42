// Text helpers: case mapping, keyword prefix test, backslash removal, LIKE
// matching and reference normalising, each as a table of edge cases.
#include <string>

#include <gtest/gtest.h>

#include "translate_int.h"

namespace {

// Each helper takes its string by value, so the in-place mapping works on a writable copy of a
// literal; the returned pointer is copied back into a std::string.
std::string Up(std::string s) { return QelUp(s.data()); }
std::string Down(std::string s) { return QelDown(s.data()); }
std::string DelSlash(std::string s) { return QelDelSlash(s.data()); }

TEST(TranslateText, CaseMappingTouchesAsciiLettersOnly) {
  EXPECT_EQ(QelUp(nullptr), nullptr);
  EXPECT_EQ(QelDown(nullptr), nullptr);
  EXPECT_EQ(Up("abc-XYZ"), "ABC-XYZ");
  EXPECT_EQ(Down("abc-XYZ"), "abc-xyz");
  EXPECT_EQ(Up(""), "");
  // Bytes above 0x7F pass through unchanged in both directions.
  EXPECT_EQ(Up("\xe4\xfc z"), "\xe4\xfc Z");
  EXPECT_EQ(Down("\xc4\xdc Z"), "\xc4\xdc z");
}

// The comparison stops at the end of the shorter text, so a prefix either way gives 0. Otherwise
// it returns the difference of the first differing characters after uppercasing, for example 'D' -
// 'U' = -17. Byte 0xE9 is taken as a signed char.
TEST(TranslateText, StrCmpIsACaseBlindPrefixTest) {
  struct Case {
    const char *left, *right;
    int want;
  } cases[] = {
      {"select * from", "SELECT", 0},
      {"SELECT", "SELECTX", 0},
      {"SELECTX", "SELECT", 0},
      {"SEL", "SELECT", 0},
      {"", "UPDATE", 0},
      {"UPDATE", "", 0},
      {"b", "A", 1},
      {"a", "B", -1},
      {"Insert", "INSERT", 0},
      {"DELETE", "UPDATE", 'D' - 'U'},
      {"\xe9", "a", static_cast<signed char>('\xe9') - 'A'},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QelStrCmp(c.left, c.right), c.want) << c.left << " / " << c.right;
}

// Every text and keyword pair, including empty ones, must agree with QelStrCmp.
TEST(TranslateText, BeginsWithAgreesWithStrCmp) {
  const char *texts[] = {"select * from", "SELECT", "SELECTX", "SEL",        "",
                         "Insert",        "DELETE", "\xe9",    "use master", "b"};
  const char *words[] = {"SELECT", "SELECTX", "UPDATE", "", "INSERT", "A", "USE "};
  for (const char *text : texts)
    for (const char *word : words)
      EXPECT_EQ(QelBeginsWith(text, word), QelStrCmp(text, word) == 0) << text << " / " << word;
  // A NUL ends the text as it ends a C string.
  EXPECT_TRUE(QelBeginsWith(std::string_view("SEL\0X", 5), "SELECT"));
}

// The word must match without regard to case. The character before it must not be a letter, though
// a digit or '_' is allowed. A blank or tab must follow it, so text that ends right after the word
// fails, and an index past the end gives false.
TEST(TranslateText, WordAtNeedsNoLetterBeforeAndABlankAfter) {
  struct Case {
    const char *text;
    size_t at;
    bool want;
  } cases[] = {
      {"select a for update", 9, true},
      {"select a FOR\tupdate", 9, true},
      {"select a xfor update", 10, false},
      {"select a for", 9, false},
      {"select a fore x", 9, false},
      {"for x", 0, true},
      {"select 1for x", 8, true},
      {"select a_for x", 9, true},
      {"fo", 0, false},
      {"x", 5, false},
  };
  for (const Case &c : cases) EXPECT_EQ(QelWordAt(c.text, c.at, "for"), c.want) << c.text;
}

// Outside quotes a backslash is dropped and the next character is kept, so two backslashes leave
// one and a trailing lone backslash vanishes. Inside single or double quotes nothing is removed.
TEST(TranslateText, DelSlashRemovesBackslashesOutsideQuotes) {
  struct Case {
    const char *in, *want;
  } cases[] = {
      {"A\\_B", "A_B"},
      {"'A\\_B'", "'A\\_B'"},
      {"\"A\\_B\"", "\"A\\_B\""},
      {"\\\\", "\\"},
      {"x\\", "x"},
      {"'x\\", "'x\\"},
      {"'a\\'b'\\_", "'a\\'b'_"}, // the escaped quote does not end the quoted part
      {"\\'a", "'a"},             // an escaped quote opens nothing
      {"\\'a\\_", "'a_"},
      {"\"it's\"\\%", "\"it's\"%"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(DelSlash(c.in), c.want) << c.in;
}

// '%' matches any run, including an empty one, '_' matches one character, and a backslash makes
// the next character literal. Matching is case-sensitive.
TEST(TranslateText, IsMatchIsOnePassLike) {
  struct Case {
    const char *pattern, *text;
    int want;
  } cases[] = {
      {"%", "", 1},
      {"%", "anything", 1},
      {"", "", 1},
      {"", "x", 0},
      {"A_C", "ABC", 1},
      {"A_C", "AC", 0},
      {"RET%", "RET_VALUE", 1},
      {"RET\\_VALUE", "RET_VALUE", 1},
      {"RET\\_VALUE", "RETXVALUE", 0},
      {"%ab", "aab", 0}, // no backtracking
      {"%_b", "b", 1},
      {"%_", "", 0},
      {"ab%", "ab", 1},
      {"ab%", "abc", 1},
      {"abc", "ABC", 0},
      {"a%c", "abbbc", 1},
      {"a%%", "a", 1},
      {"a\\%", "a%", 1},
      {"a\\%", "a", 0}, // an escaped percent is a character, not a run
      {"a\\%", "ab", 0},
      {"a\\\\", "a\\", 1},
      {"ab", "abc", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QelIsMatch(c.pattern, c.text), c.want) << c.pattern << " ~ " << c.text;
}

// Text outside double quotes is uppercased, blanks around '.' are removed, runs of blanks shrink
// to one, and a trailing blank is dropped. A leading blank is kept.
TEST(TranslateText, NormClosesUpReferences) {
  struct Case {
    const char *in, *want;
  } cases[] = {
      {"scott . emp  e", "SCOTT.EMP E"},
      {"SCOTT.EMP E", "SCOTT.EMP E"},
      {"emp e ", "EMP E"},
      {" emp", " EMP"},
      {"\"Mixed Case\" m", "\"Mixed Case\" M"},
      {"a .b", "A.B"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(QelNorm(c.in), c.want) << c.in;
}

// Returns the position just past the opening: 1 for a brace and 35 for the compact long form. The
// long form also accepts blanks and any case inside its parts, giving 44 here. Any other text
// gives npos.
TEST(TranslateText, EscapeOpeningRecognisesBothForms) {
  struct Case {
    const char *in;
    size_t want; // npos: no opening
    bool isLong;
  } cases[] = {
      {"{d", 1, false},
      {"--(*vendor(Microsoft),product(ODBC) d", 35, true},
      {"--(* VENDOR ( microsoft ) , Product ( odbc ) d", 44, true},
      {"--(*vendor(Microsoft),product(ODBCX) d", std::string_view::npos, false},
      {"--(*vendor(Microsoft) product(ODBC) d", std::string_view::npos, false},
      {"-- comment", std::string_view::npos, false},
      {"x", std::string_view::npos, false},
  };
  for (const Case &c : cases) {
    std::string_view mark;
    EXPECT_EQ(QelEscapeOpening(c.in, 0, &mark), c.want) << c.in;
    if (c.want != std::string_view::npos) {
      EXPECT_EQ(mark, c.isLong ? QEL_LONG_END : QEL_BRACE_END);
    }
  }
}

// Returns the position of the first code character from the start. A line comment is skipped
// through its newline, and an unclosed block comment runs to the end. The long opening raises
// longOpen and skips 35 characters, while "*)--" is skipped and lowers longOpen only while one is
// open.
TEST(TranslateText, SkipNonCodePassesCommentsAndLongMarks) {
  int longOpen = 0;
  std::string_view text = "-- a\nb";
  EXPECT_EQ(QelSkipNonCode(text, 0, longOpen), 5u);
  EXPECT_EQ(QelSkipNonCode("/* x */y", 0, longOpen), 7u);
  EXPECT_EQ(QelSkipNonCode("/* x", 0, longOpen), 4u);
  EXPECT_EQ(QelSkipNonCode("--", 0, longOpen), 2u);
  EXPECT_EQ(QelSkipNonCode("x--", 0, longOpen), 0u);
  // "*)--" closes a long escape only while one is open; otherwise its
  // "--" is an ordinary comment.
  EXPECT_EQ(QelSkipNonCode("*)-- x", 0, longOpen), 0u);
  EXPECT_EQ(QelSkipNonCode("--(*vendor(Microsoft),product(ODBC) oj", 0, longOpen), 35u);
  EXPECT_EQ(longOpen, 1);
  EXPECT_EQ(QelSkipNonCode("*)-- x", 0, longOpen), 4u);
  EXPECT_EQ(longOpen, 0);
}

} // namespace
