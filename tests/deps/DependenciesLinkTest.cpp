// Proves the two prepared dependencies link into a target binary and work under Wine.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <memory>
#include <sstream>

TEST(Dependencies, SqliteRunsAPreparedStatement)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // The deleter also closes the database when a failed ASSERT leaves the test early.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    ASSERT_EQ(
        sqlite3_exec(db.get(), "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('a'),('b');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM t WHERE v <> ?", -1, &stmt, nullptr), SQLITE_OK);
    // SQLITE_STATIC binds the text without a copy; the literal outlives the statement.
    sqlite3_bind_text(stmt, 1, "a", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // Of the rows a and b only b differs from the bound a, so the count is 1.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    // Must come before db is destroyed: sqlite3_close refuses with SQLITE_BUSY while a statement
    // is still open.
    sqlite3_finalize(stmt);
}

TEST(Dependencies, JsoncppParsesAndWrites)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(R"({"name":"x","n":[1,2,3]})");
    ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    EXPECT_EQ(root["name"].asString(), "x");
    EXPECT_EQ(root["n"].size(), 3u);
    Json::StreamWriterBuilder writer;
    // An empty indentation puts the whole array on one line without spaces, as the comparison
    // expects.
    writer["indentation"] = "";
    EXPECT_EQ(Json::writeString(writer, root["n"]), "[1,2,3]");
}
