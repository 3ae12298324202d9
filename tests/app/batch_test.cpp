#include "app/batch.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vc {
namespace {

namespace fs = std::filesystem;

std::string slurp(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

class RunReport : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vc_batch_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        out_ = std::tmpfile();
        err_ = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
        fs::remove_all(dir_);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    fs::path dir_;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
};

const char* kGood = "LINE 4 STATION 12\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n";

TEST_F(RunReport, ReportsFollowOneAnotherAndFailuresAreNamed) {
    const std::string good = file("good.lyr", kGood);
    const std::string shorter = file("short.lyr", "T\r\nM\r\n3\r\n1,2\r\n");
    const std::string two = file("two.lyr", "T\r\nM\r\n2\r\n1,2\r\n3,4\r\n");
    const std::string missing = (dir_ / "missing.lyr").string();
    const std::string dir = dir_.string();
    EXPECT_EQ(run_report({good, shorter, two, missing, dir, good}, out_, err_), 1);

    const std::string out = slurp(out_);
    const std::string one = out.substr(0, out.size() / 2);
    EXPECT_EQ(out, one + one);
    EXPECT_EQ(one.substr(0, 27), "\r\n\r\n    LINE 4 STATION 12\r\n");
    EXPECT_NE(one.find("      22.4      1000.0\r\n\r\n   LAST DEPTH =    22.4\r\n"),
              std::string::npos);
    EXPECT_EQ(slurp(err_), "vescontour: " + shorter + ": Input past end of file (error 62)\n" +
                               "vescontour: " + two + ": Illegal function call (error 5)\n" +
                               "vescontour: " + missing + ": File not found (error 53)\n" +
                               "vescontour: " + dir + ": Path/File access error (error 75)\n");
}

TEST_F(RunReport, AllGoodIsStatusZero) {
    EXPECT_EQ(run_report({file("a.lyr", kGood)}, out_, err_), 0);
    EXPECT_EQ(slurp(err_), "");
    // 7 header lines, 18 picks, the empty line and the last depth.
    const std::string out = slurp(out_);
    std::size_t lines = 0;
    for (std::size_t i = out.find("\r\n"); i != std::string::npos; i = out.find("\r\n", i + 2))
        ++lines;
    EXPECT_EQ(lines, 27u);
}

}  // namespace
}  // namespace vc
