#include "app/cli.hpp"

#include <gtest/gtest.h>

namespace vc {
namespace {

using Command = CommandLine::Command;

TEST(CommandLine, GoodLines) {
    ParseResult r = parse_command_line({});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.line.command, Command::Interactive);
    EXPECT_EQ(r.line.printer, "lpt1.txt");

    r = parse_command_line({"--drive", "a=/mnt/usb", "--drive=C=/data", "--printer=lp:office"});
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.line.drives.size(), 2u);
    EXPECT_EQ(r.line.drives[0].letter, 'A');
    EXPECT_EQ(r.line.drives[0].directory, "/mnt/usb");
    EXPECT_EQ(r.line.drives[1].letter, 'C');
    EXPECT_EQ(r.line.drives[1].directory, "/data");
    EXPECT_EQ(r.line.printer, "lp:office");

    r = parse_command_line({"report", "a.lyr", "--", "--odd.lyr"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.line.command, Command::Report);
    EXPECT_EQ(r.line.files, (std::vector<std::string>{"a.lyr", "--odd.lyr"}));

    EXPECT_EQ(parse_command_line({"report", "x", "--help"}).line.command, Command::Help);
    EXPECT_EQ(parse_command_line({"--version"}).line.command, Command::Version);
}

TEST(CommandLine, BadLinesNameWhatIsWrong) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--drive"}, "--drive needs a value"},
        {{"--drive", "C"}, "--drive wants LETTER=DIRECTORY"},
        {{"--drive", "=/x"}, "--drive wants LETTER=DIRECTORY"},
        {{"--drive", "1=/x"}, "the drive letter must be one of A to Z"},
        {{"--drive", "C="}, "the directory is empty"},
        {{"--printer="}, "the destination is empty"},
        {{"--printer", "lp:"}, "names no queue"},
        {{"--colour"}, "unknown option '--colour'"},
        {{"print"}, "unexpected argument 'print'"},
        {{"report"}, "report needs at least one layer-model file"},
    };
    for (const auto& [args, message] : cases) {
        ParseResult r = parse_command_line(args);
        EXPECT_NE(r.error.find(message), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace vc
