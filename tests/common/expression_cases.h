// Arithmetic as each server computes it: expressions of unary signs,
// "*", "/", "+", "-", NOT, CASE, CAST and aggregates, with the value each
// back end's layer must give for "SELECT <expr>" over one row.  Shared by
// the Oracle, Sybase and Informix layers' tests, so that one precedence
// mistake shows in every dialect at once.
#ifndef ZOR_TESTS_EXPRESSION_CASES_H
#define ZOR_TESTS_EXPRESSION_CASES_H

namespace exprcases {

// A value as the layer's test reads it back as text: "NULL" for a null;
// nullptr where the dialect does not take the expression.
struct Case {
  const char *expr;
  const char *oracle;   // decimal division; CAST to an integer type rounds
  const char *sybase;   // integer division truncates; CAST to an integer type too
  const char *informix; // decimal division; CAST to an integer type truncates
};

inline const Case kCases[] = {
    // Unary signs bind tighter than "*" and "/", any number in a row.
    {"2 * -3 + 4", "-2", "-2", "-2"},
    {"2 * +3 + 4", "10", "10", "10"},
    {"2 * -3 - 4", "-10", "-10", "-10"},
    {"17 * - 78 + + 4 + + 47", "-1275", "-1275", "-1275"},
    {"- 5 * - 68 + + 39", "379", "379", "379"},
    {"- - - 1", "-1", "-1", "-1"},
    {"1 - - 1", "2", "2", "2"},
    {"2 * - 3 * - 4", "24", "24", "24"},
    {"- 2 * 3 - - 4", "-2", "-2", "-2"},
    {"-(1 + 2) * 3", "-9", "-9", "-9"},
    {"(1 + 2) * (3 - 5)", "-6", "-6", "-6"},
    {"7 - 3 - 2", "2", "2", "2"},
    {"100 / 10 / 5", "2", "2", "2"},
    {"10 / - 4", "-2.5", "-2", "-2.5"},
    {"- 44 / 4 * 3", "-33", "-33", "-33"},
    {"5 * - + - 2", "10", "10", "10"},
    {"NULL - - 1", "NULL", "NULL", "NULL"},
    // CASE as an operand, and arithmetic inside it.
    {"CASE 85 WHEN -19 + 33 THEN 38 ELSE 25 END", "25", "25", "25"},
    {"- CASE WHEN 1 = 1 THEN 2 END * 3", "-6", "-6", "-6"},
    {"CASE WHEN NOT 1 + 1 = 3 THEN 1 ELSE 0 END", "1", "1", "1"},
    {"CASE -13 WHEN 94 / CASE 13 WHEN 1 THEN 2 ELSE NULL END * 49 THEN 1 ELSE NULL END", "NULL",
     "NULL", "NULL"},
    {"CASE WHEN CASE WHEN 1 = 1 THEN 2 END + 1 = 3 THEN 7 END * - 2", "-14", "-14", "-14"},
    // CAST inside arithmetic.
    {"CAST(80 AS INTEGER) * - - 61 - + 1", "4879", "4879", "4879"},
    {"CAST(2.5 AS INTEGER)", "3", "2", "2"},
    {"- CAST(-2.5 AS INTEGER) * 2", "6", "4", "4"},
    // Aggregates over the one row.
    {"- COUNT(*) * - 68 + + 39", "107", "107", "107"},
    {"CASE 85 WHEN -19 + 33 THEN 38 WHEN COUNT(-13) - 38 THEN NULL ELSE 25 END", "25", "25", "25"},
    {"25 * COUNT(*) + - ( CASE CAST(38 AS REAL) WHEN 3 THEN NULL ELSE 14 END )", "11", "11", "11"},
    {"- 42 / CAST( CASE 17 WHEN 58 THEN 1 ELSE - COUNT(*) * 16 END AS INTEGER)", "2.625", "2",
     "2.625"},
    {"- SUM(3) * - MAX(2) + - MIN(- 1) / 1", "7", "7", "7"},
};

} // namespace exprcases

#endif
