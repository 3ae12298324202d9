/*
 * Checks the error texts against a table written out by hand, so a changed wording or number shows
 * up here. The same table serves twice: it gives the expected text for each number, and its size
 * tells whether the named constants cover it.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vc {

using namespace vc::core;
namespace {

// Every number the program raises, with the text its diagnostic line shows.
const std::map<int, std::string> kTexts = {
    {5, "Illegal function call"},   {6, "Overflow"},
    {11, "Division by zero"},       {14, "Out of string space"},
    {24, "Device timeout"},         {25, "Device fault"},
    {27, "Out of paper"},           {52, "Bad file name or number"},
    {53, "File not found"},         {57, "Device I/O error"},
    {62, "Input past end of file"}, {68, "Device unavailable"},
    {70, "Permission denied"},      {71, "Disk not ready"},
    {72, "Disk-media error"},       {75, "Path/File access error"},
    {76, "Path not found"},
};

TEST(ErrorText, EveryNumberHasItsTextAndEveryOtherIsUnprintable) {
    // The counter is an int because it must reach 32768 to end the loop; a 16-bit one could not.
    for (int n = -32768; n <= 32767; ++n) {
        const auto it = kTexts.find(n);
        EXPECT_EQ(error_text(n), it == kTexts.end() ? "Unprintable error" : it->second) << n;
    }
}

TEST(ErrorText, NamedNumbersAreTheTabledOnes) {
    const std::map<int, int> named = {
        {err::illegal_function_call, 5}, {err::overflow, 6},
        {err::division_by_zero, 11},     {err::out_of_string_space, 14},
        {err::device_timeout, 24},       {err::device_fault, 25},
        {err::out_of_paper, 27},         {err::bad_file_number, 52},
        {err::file_not_found, 53},       {err::device_io_error, 57},
        {err::input_past_end, 62},       {err::device_unavailable, 68},
        {err::permission_denied, 70},    {err::disk_not_ready, 71},
        {err::disk_media_error, 72},     {err::path_file_access_error, 75},
        {err::path_not_found, 76},
    };
    // The map drops a repeated key, so a constant wrongly equal to an earlier one would escape the
    // loop below; the size, 16 instead of 17, reveals it.
    ASSERT_EQ(named.size(), kTexts.size());  // no two names share a number
    for (auto [name, number] : named) EXPECT_EQ(name, number);
}

TEST(RunTimeError, CarriesTheTextAndNumber) {
    const RunTimeError e(25, Module::Main, "print_report");
    EXPECT_STREQ(e.what(), "Device fault (error 25)");
    // 99 is not in the table: the text falls back, yet the number is kept.
    EXPECT_EQ(RunTimeError(99, Module::DRCT, "x").what(),
              std::string("Unprintable error (error 99)"));
}

}  // namespace
}  // namespace vc
