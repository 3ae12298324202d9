// What the tests of the picture commands share: a directory of the test's
// own, files made in it, standard error read back, and small layer models.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "core/sounding.hpp"
#include "host/file_table.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc::test {

inline const char* const kGood = "GOOD\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n";
inline const char* const kOther = "OTHER\r\nM\r\n4\r\n1,30\r\n5,300\r\n20,15\r\n60,700\r\n";
// Bottom depths that fall: the profile's depths do not increase.
inline const char* const kFalling = "FALLING\r\nM\r\n3\r\n10,100\r\n2,10\r\n50,1000\r\n";

// The sounding of a layer-model file, read as the commands read it.
inline core::Sounding sounding_of(const std::string& path) {
    core::ContourLevels levels;
    core::load_contour_levels(levels);
    host::FileTable files;
    files.open_host(1, path);
    core::Sounding s;
    core::process_sounding(files, 1, levels, s);
    return s;
}

class CommandTest : public ::testing::Test {
  protected:
    void SetUp() override { err_ = std::tmpfile(); }
    void TearDown() override { std::fclose(err_); }
    std::string file(const std::string& name, const std::string& bytes) {
        return tmp_.file(name, bytes);
    }
    std::string out(const std::string& name) const { return (dir_ / name).string(); }
    // The files in the test's directory, temporaries included.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
            names.insert(std::filesystem::relative(e.path(), dir_).string());
        }
        return names;
    }
    // What was written to standard error since the last look.
    std::string err() {
        std::string s = slurp(err_);
        std::fclose(err_);
        err_ = std::tmpfile();
        return s;
    }

    TempDir tmp_{"pictures"};
    const std::filesystem::path dir_ = tmp_.path();
    std::FILE* err_ = nullptr;
};

}  // namespace vc::test
