// BYTE and TEXT values out through kind-2 locators: the file holds exactly
// each fetched value, and only a regular file is ever written.
#include "esqlfixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class EsqlLocatorTest : public EsqlTest {
protected:
  // Rows: 1 a 5000-byte text, 2 a short one, 3 NULL.
  void rows() {
    use("sales");
    run("create table t (k integer, x text)");
    esql::prepare("ins", "insert into t values (?, ?)");
    big_.assign(5000, 'a');
    for (size_t i = 0; i < big_.size(); i += 97) big_[i] = static_cast<char>('A' + i % 26);
    const std::string vals[2] = {big_, "short"};
    for (int k = 1; k <= 3; k++) {
      int32_t key = k;
      std::string v = k <= 2 ? vals[k - 1] : std::string();
      loc_t l{};
      l.loc_loctype = LOCMEMORY;
      l.loc_buffer = v.data();
      l.loc_bufsize = l.loc_size = static_cast<int32_t>(v.size());
      l.loc_indicator = k == 3 ? -1 : 0;
      sqlvar_struct in[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&key), nullptr, nullptr},
                             {CLOCATORTYPE, 64, reinterpret_cast<char *>(&l), nullptr, nullptr}};
      sqlda d{2, in};
      esql::execute("ins", &d);
      ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
    }
    esql::prepare("q", "select x, k from t order by k");
    esql::declare("c", "q");
    esql::open("c");
    ASSERT_EQ(sqlca.sqlcode, 0);
  }
  // Fetches the next row into a kind-2 locator on path.
  int fetch(const std::string &path) {
    loc_.loc_loctype = LOCFNAME;
    fname_ = path;
    loc_.loc_fname = fname_.data();
    loc_.loc_oflags = 2;
    sqlvar_struct out = {CLOCATORTYPE, 64, reinterpret_cast<char *>(&loc_), &ind_, nullptr};
    esql::fetch_into("c", &out, 1);
    return sqlca.sqlcode;
  }
  std::string big_, fname_;
  loc_t loc_{};
  int16_t ind_ = 0;
};

TEST_F(EsqlLocatorTest, EachFetchRewritesTheFileWithExactlyTheValue) {
  rows();
  std::string path = home_ + "/lob";
  ASSERT_EQ(fetch(path), 0) << sqlca.sqlerrm;
  EXPECT_EQ(loc_.loc_size, 5000);
  EXPECT_EQ(ind_, 0);
  EXPECT_EQ(slurp(path), big_);
  struct stat sb;
  ASSERT_EQ(stat(path.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  // A shorter value leaves nothing of the longer one.
  ASSERT_EQ(fetch(path), 0);
  EXPECT_EQ(loc_.loc_size, 5);
  EXPECT_EQ(slurp(path), "short");
  // NULL: indicator -1 and an empty file.
  ASSERT_EQ(fetch(path), 0);
  EXPECT_EQ(ind_, -1);
  EXPECT_EQ(loc_.loc_indicator, -1);
  EXPECT_EQ(slurp(path), "");
}

TEST_F(EsqlLocatorTest, OnlyARegularFileIsWritten) {
  rows();
  std::string target = home_ + "/target", link = home_ + "/link", fifo = home_ + "/fifo";
  { std::ofstream(target) << "keep"; }
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_LT(fetch(link), 0);
  EXPECT_EQ(slurp(target), "keep");
  // A FIFO is refused without waiting for a reader.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_LT(fetch(fifo), 0);
  EXPECT_LT(fetch(home_), 0);
}

} // namespace
