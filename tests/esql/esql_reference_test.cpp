// Referential constraints: restrict (R) refuses to delete or change a
// referenced key and to insert a key the referenced table lacks; cascade
// (C) deletes the referencing rows; DROP TABLE takes neither path.
#include "catalog_fixture.h"

namespace {

class ReferenceTest : public CatalogTest {
protected:
  int code(const char *sql) {
    esql::execute_immediate(sql);
    return sqlca.sqlcode;
  }
  // customer 1 and 2; orders (1,1) and (1,2) of customer 1, (2,1) of
  // customer 2; items of (1,1) twice and of (2,1) once.
  void data(bool ansi) {
    fixture(ansi ? "ansidb" : "stores", ansi);
    for (const char *sql :
         {"INSERT INTO customer (customer_num, lname) VALUES (0, 'one')",
          "INSERT INTO customer (customer_num, lname) VALUES (0, 'two')",
          "INSERT INTO orders VALUES (1, 1, 1)", "INSERT INTO orders VALUES (1, 2, 1)",
          "INSERT INTO orders VALUES (2, 1, 2)", "INSERT INTO items VALUES (10, 1, 1)",
          "INSERT INTO items VALUES (11, 1, 1)", "INSERT INTO items VALUES (20, 2, 1)"})
      run(sql);
  }
};

TEST_F(ReferenceTest, RestrictRefusesAndCascadeDeletes) {
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "ANSI" : "not ANSI");
    data(ansi);
    const struct {
      const char *sql;
      int code;
    } refused[] = {
        {"DELETE FROM customer WHERE customer_num = 1", -692},
        {"UPDATE customer SET customer_num = 7 WHERE customer_num = 2", -692},
        {"INSERT INTO orders VALUES (3, 1, 99)", -691},
        {"UPDATE orders SET customer_num = 99 WHERE order_num = 2", -691},
        {"INSERT INTO items VALUES (30, 9, 9)", -691},
    };
    for (const auto &c : refused) {
      EXPECT_EQ(code(c.sql), c.code) << c.sql;
      char text[200] = "";
      EXPECT_EQ(rgetmsg(static_cast<int16_t>(c.code), text, sizeof text), 0);
      EXPECT_NE(std::string(text).find(c.code == -692 ? "still being referenced" : "Missing key"),
                std::string::npos)
          << text;
    }
    EXPECT_EQ(rows("SELECT count(*) FROM customer"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(rows("SELECT count(*) FROM orders"), (std::vector<std::string>{"3"}));
    // Deleting an order deletes its items (cascade); its count is the
    // statement's own rows.
    EXPECT_EQ(code("DELETE FROM orders WHERE order_num = 1 AND line_no = 1"), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 1);
    EXPECT_EQ(rows("SELECT item_num FROM items ORDER BY 1"), (std::vector<std::string>{"20"}));
    // With the last reference gone the customer may go.
    EXPECT_EQ(code("DELETE FROM orders WHERE customer_num = 2"), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM items"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(code("DELETE FROM customer WHERE customer_num = 2"), 0);
    if (ansi) run("COMMIT WORK");
    esql::close_database();
  }
}

TEST_F(ReferenceTest, DroppingAReferencedTableKeepsTheReferencingRows) {
  data(false);
  run("CREATE TABLE notes (n INTEGER REFERENCES customer (customer_num) ON DELETE CASCADE NOT "
      "NULL, "
      "o INTEGER, l SMALLINT, CONSTRAINT n_o FOREIGN KEY (o, l) REFERENCES orders (order_num, "
      "line_no))");
  run("INSERT INTO notes VALUES (1, 1, 1)");
  EXPECT_EQ(code("INSERT INTO notes VALUES (NULL, 1, 1)"), -391);
  // The table goes, its references with it; the referencing rows stay
  // and take any value now.
  run("DROP TABLE orders");
  EXPECT_EQ(rows("SELECT count(*) FROM items"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(code("INSERT INTO items VALUES (40, 4, 4)"), 0) << sqlca.sqlerrm;
  EXPECT_EQ(code("DELETE FROM items WHERE item_num = 10"), 0) << sqlca.sqlerrm;
  EXPECT_EQ(code("INSERT INTO notes VALUES (1, 9, 9)"), 0) << sqlca.sqlerrm;
  // notes still references customer, and keeps its NOT NULL.
  EXPECT_EQ(code("INSERT INTO notes VALUES (5, 9, 9)"), -691);
  EXPECT_EQ(code("INSERT INTO notes VALUES (NULL, 9, 9)"), -391);
  EXPECT_EQ(
      rows("SELECT T.tabname, P.tabname FROM sysreferences R, sysconstraints C, systables T, "
           "systables P "
           "WHERE R.constrid = C.constrid AND C.tabid = T.tabid AND P.tabid = R.ptabid ORDER BY 1"),
      (std::vector<std::string>{"notes|customer"}));
  run("DROP TABLE customer");
  EXPECT_EQ(rows("SELECT count(*) FROM notes"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(code("INSERT INTO notes VALUES (5, 9, 9)"), 0) << sqlca.sqlerrm;
  EXPECT_EQ(rows("SELECT count(*) FROM sysreferences"), (std::vector<std::string>{"0"}));
}

} // namespace
