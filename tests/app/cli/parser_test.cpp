#include "app/cli/parser.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::draw;
using namespace vc::app;
namespace {

using Command = CommandLine::Command;
using Args = std::vector<std::string>;

TEST(CommandLine, GoodLines) {
    ParseResult r = parse_command_line({});
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.command, Command::Interactive);
    EXPECT_EQ(r.line.printer, "lpt1.txt");
    EXPECT_EQ(r.line.printer_timeout, 30.0);

    r = parse_command_line({"--drive", "a=/mnt/usb", "--drive=C=/data", "--printer=lp:office",
                            "--printer-timeout", "0.25"});
    ASSERT_EQ(r.error, std::nullopt);
    ASSERT_EQ(r.line.drives.size(), 2u);
    EXPECT_EQ(r.line.drives[0].letter, 'A');
    EXPECT_EQ(r.line.drives[0].directory, "/mnt/usb");
    EXPECT_EQ(r.line.drives[1].letter, 'C');
    EXPECT_EQ(r.line.drives[1].directory, "/data");
    EXPECT_EQ(r.line.printer, "lp:office");
    EXPECT_EQ(r.line.printer_timeout, 0.25);

    r = parse_command_line({"report", "a.lyr", "--", "--odd.lyr"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.command, Command::Report);
    EXPECT_EQ(r.line.files, (Args{"a.lyr", "--odd.lyr"}));

    EXPECT_EQ(parse_command_line({"--version"}).line.command, Command::Version);

    // The program's options are taken after a command too.
    r = parse_command_line({"report", "a.lyr", "--printer", "x.prn", "b.lyr"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.printer, "x.prn");
    EXPECT_EQ(r.line.files, (Args{"a.lyr", "b.lyr"}));
    EXPECT_EQ(parse_command_line({"report", "--version"}).line.command, Command::Version);
}

// After "--" every argument is a file, wherever it stands and whatever it
// looks like; before it, the options of the command.
TEST(CommandLine, OperandsAfterTheMarkAreFiles) {
    const std::pair<Args, Args> cases[] = {
        {{"report", "--", "-h"}, {"-h"}},
        {{"report", "a", "--", "-h", "--", "report"}, {"a", "-h", "--", "report"}},
        {{"check", "a", "b", "--", "--version"}, {"a", "b", "--version"}},
        {{"picks", "--format", "json", "a", "--", "--format"}, {"a", "--format"}},
        {{"report", "--printer", "[lpt]", "--", "[a,b].lyr", "[c]"}, {"[a,b].lyr", "[c]"}},
    };
    for (const auto& [args, files] : cases) {
        const ParseResult r = parse_command_line(args);
        EXPECT_EQ(r.error, std::nullopt) << args.back();
        EXPECT_EQ(r.line.files, files) << args.back();
    }
    const ParseResult plot = parse_command_line({"plot", "-o", "p.svg", "--", "-x.lyr"});
    ASSERT_EQ(plot.error, std::nullopt);
    EXPECT_EQ(plot.line.command, Command::Plot);
    EXPECT_EQ(plot.line.plot.file, "-x.lyr");
    EXPECT_EQ(plot.line.plot.output, "p.svg");
}

TEST(CommandLine, CommandsAndTheirOptions) {
    ParseResult r = parse_command_line({"picks", "a.lyr", "b.lyr"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.command, Command::Picks);
    EXPECT_EQ(r.line.picks_format, PicksFormat::Csv);
    EXPECT_EQ(r.line.files, (Args{"a.lyr", "b.lyr"}));
    r = parse_command_line({"picks", "--format=json", "a.lyr"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.picks_format, PicksFormat::Json);

    r = parse_command_line({"check", "s01.lyr"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.command, Command::Check);
    EXPECT_EQ(r.line.files, (Args{"s01.lyr"}));

    r = parse_command_line({"plot", "s.lyr", "--output", "s.png"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.plot.file, "s.lyr");
    EXPECT_EQ(r.line.plot.output, "s.png");

    r = parse_command_line({"section", "a.lyr", "b.lyr", "-o", "x.pdf", "--geojson", "x.json",
                            "--xyz", "x.xyz", "--depth-axis", "linear"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.command, Command::Section);
    EXPECT_EQ(r.line.section.files, (Args{"a.lyr", "b.lyr"}));
    EXPECT_EQ(r.line.section.output, "x.pdf");
    EXPECT_EQ(r.line.section.geojson, "x.json");
    EXPECT_EQ(r.line.section.xyz, "x.xyz");
    EXPECT_TRUE(r.line.section.linear_depth);
    EXPECT_TRUE(r.line.section.depth_axis_given);
    EXPECT_EQ(r.line.section.line, "");

    r = parse_command_line({"section", "--line", "line4.csv", "-o", "x.svg"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.section.line, "line4.csv");
    EXPECT_TRUE(r.line.section.files.empty());
    EXPECT_FALSE(r.line.section.linear_depth);
    EXPECT_FALSE(r.line.section.depth_axis_given);
    EXPECT_EQ(r.line.section.grid_columns, 200);
    EXPECT_EQ(r.line.section.grid_rows, 100);

    r = parse_command_line({"section", "--line", "l.csv", "--crs", "EPSG:32633", "-o", "x.svg",
                            "--map", "m.geojson", "--contours", "c.csv", "--grid", "g.grd",
                            "--grid-size", "2,32767"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.section.crs, "EPSG:32633");
    EXPECT_EQ(r.line.section.map, "m.geojson");
    EXPECT_EQ(r.line.section.contours, "c.csv");
    EXPECT_EQ(r.line.section.grid, "g.grd");
    EXPECT_EQ(r.line.section.grid_columns, 2);
    EXPECT_EQ(r.line.section.grid_rows, 32767);
    EXPECT_EQ(r.line.section.unit, "");

    r = parse_command_line({"section", "a.lyr", "b.lyr", "-o", "x.svg", "--unit", "ft"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.section.unit, "FT");
}

// The help of the program names every command; a command's help is its own
// and says what it needs.
TEST(CommandLine, HelpOfTheProgramAndOfEachCommand) {
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"--drive", "C=/x", "-h"}}) {
        const ParseResult r = parse_command_line(args);
        ASSERT_EQ(r.line.command, Command::Help);
        EXPECT_NE(r.help.find("Usage: vescontour [OPTIONS] [COMMAND]"), std::string::npos);
        for (const char* word : {"--drive X=DIR", "--printer DEST", "--printer-timeout SECONDS",
                                 "--version", "report", "picks", "check", "plot", "section"}) {
            EXPECT_NE(r.help.find(word), std::string::npos) << word;
        }
    }
    const std::pair<Args, const char*> commands[] = {
        {{"report", "--help"}, "Usage: vescontour report [OPTIONS] FILE...\n"},
        {{"report", "x.lyr", "-h"}, "Usage: vescontour report [OPTIONS] FILE...\n"},
        {{"picks", "--help"}, "Usage: vescontour picks [OPTIONS] FILE...\n"},
        {{"check", "--help"}, "Usage: vescontour check [OPTIONS] FILE...\n"},
        {{"plot", "--help"}, "Usage: vescontour plot [OPTIONS] FILE -o OUT\n"},
        {{"section", "--help"}, "Usage: vescontour section [OPTIONS] [FILE...] -o OUT\n"},
        {{"curve", "--help"}, "Usage: vescontour curve [OPTIONS] [FILE...]\n"},
    };
    for (const auto& [args, usage] : commands) {
        const ParseResult r = parse_command_line(args);
        ASSERT_EQ(r.line.command, Command::Help) << args[0];
        EXPECT_NE(r.help.find(usage), std::string::npos) << r.help;
        EXPECT_EQ(r.help.find("--drive"), std::string::npos) << args[0];
    }
    EXPECT_NE(parse_command_line({"picks", "-h"}).help.find("--format csv|json"),
              std::string::npos);
    const std::string section = parse_command_line({"section", "-h"}).help;
    for (const char* word :
         {"--geojson G", "--xyz X", "--line LINE.csv", "--depth-axis log|linear", "--crs CRS",
          "--map M", "--contours C", "--grid G.grd", "--grid-size NX,NY"}) {
        EXPECT_NE(section.find(word), std::string::npos) << word;
    }
    // Every line fits a terminal of 80 columns.
    for (const Args& args :
         {Args{"-h"}, Args{"report", "-h"}, Args{"picks", "-h"}, Args{"check", "-h"},
          Args{"plot", "-h"}, Args{"section", "-h"}, Args{"curve", "-h"}}) {
        const std::string help = parse_command_line(args).help;
        for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
            end = help.find('\n', at);
            if (end == std::string::npos) end = help.size();
            EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
        }
    }
}

TEST(CommandLine, BadLinesNameWhatIsWrong) {
    const struct {
        Args args;
        const char* message;
        const char* usage;  // whose --help the message points to
    } cases[] = {
        {{"--drive"}, "--drive needs a value", "vescontour"},
        {{"--drive", "C"}, "--drive wants LETTER=DIRECTORY", "vescontour"},
        {{"--drive", "=/x"}, "--drive wants LETTER=DIRECTORY", "vescontour"},
        {{"--drive", "1=/x"}, "the drive letter must be one of A to Z", "vescontour"},
        {{"--drive", "C="}, "the directory is empty", "vescontour"},
        {{"--printer", ""}, "the destination is empty", "vescontour"},
        {{"--printer="}, "--printer needs a value", "vescontour"},
        {{"--printer", "lp:"}, "names no queue", "vescontour"},
        {{"--printer-timeout", "0"},
         "--printer-timeout wants a number of seconds above 0",
         "vescontour"},
        {{"--printer-timeout", "86401"}, "at most 86400, not '86401'", "vescontour"},
        {{"--printer-timeout", "inf"}, "not 'inf'", "vescontour"},
        {{"--printer-timeout", "5s"}, "not '5s'", "vescontour"},
        {{"--colour"}, "unknown option '--colour'", "vescontour"},
        {{"print"}, "unexpected argument 'print'", "vescontour"},
        // A mistyped command: the nearest, when it is close.
        {{"reprot", "a.lyr"}, "no command 'reprot'; did you mean 'report'?", "vescontour"},
        {{"pick", "a.lyr"}, "no command 'pick'; did you mean 'picks'?", "vescontour"},
        {{"SECTOIN"}, "no command 'SECTOIN'; did you mean 'section'?", "vescontour"},
        {{"chekc"}, "no command 'chekc'; did you mean 'check'?", "vescontour"},
        {{"rep"}, "unexpected argument 'rep'", "vescontour"},
        {{"--drive", "C=/x", "plto"}, "did you mean 'plot'?", "vescontour"},
        {{"--", "report", "a.lyr"}, "unexpected argument 'report'", "vescontour"},
        {{"report"}, "report needs at least one layer-model file", "vescontour report"},
        {{"report", "--colour", "a.lyr"}, "unknown option '--colour'", "vescontour report"},
        // A mistyped option: the nearest of the command's and the program's,
        // or the one it begins.
        {{"section", "a.lyr", "--ouput", "x.svg"},
         "unknown option '--ouput'; did you mean '--output'?",
         "vescontour section"},
        {{"section", "a.lyr", "--ouput=x.svg"},
         "unknown option '--ouput=x.svg'; did you mean '--output'?",
         "vescontour section"},
        {{"invert", "f.csv", "-o", "m.lyr", "--layer", "3"},
         "unknown option '--layer'; did you mean '--layers'?",
         "vescontour invert"},
        {{"section", "a.lyr", "-o", "x.svg", "--GEOJOSN", "g"},
         "did you mean '--geojson'?",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--geo", "g"},
         "did you mean '--geojson'?",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--prnter", "lp"},
         "did you mean '--printer'?",
         "vescontour section"},
        {{"--printer-timeot", "5"}, "did you mean '--printer-timeout'?", "vescontour"},
        {{"picks"}, "picks needs at least one layer-model file", "vescontour picks"},
        {{"picks", "--format", "xml", "a"},
         "--format wants csv or json, not 'xml'",
         "vescontour picks"},
        {{"picks", "--format"}, "--format needs a value", "vescontour picks"},
        {{"check"}, "check needs at least one layer-model file", "vescontour check"},
        {{"plot", "-o", "x.svg"}, "plot needs a layer-model file", "vescontour plot"},
        // What is missing first is said first: the file, then the picture.
        {{"plot"}, "plot needs a layer-model file", "vescontour plot"},
        {{"section"}, "section needs the layer-model files or --line", "vescontour section"},
        {{"section", "a.lyr"}, "--output is required", "vescontour section"},
        {{"section", "--line", "l.csv"}, "--output is required", "vescontour section"},
        {{"plot", "a.lyr", "b.lyr", "-o", "x.svg"},
         "unexpected argument 'b.lyr'",
         "vescontour plot"},
        {{"plot", "a.lyr"}, "--output is required", "vescontour plot"},
        {{"section", "-o", "x.svg"},
         "section needs the layer-model files or --line",
         "vescontour section"},
        {{"section", "a.lyr", "--line", "l.csv", "-o", "x.svg"}, "not both", "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--depth-axis", "cubic"},
         "--depth-axis wants log or linear, not 'cubic'",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--unit", "yd"},
         "--unit wants M or FT, not 'yd'",
         "vescontour section"},
        // An operand in brackets is no list of files: refused before "--".
        {{"report", "[a.lyr,b.lyr]"},
         "the operand '[a.lyr,b.lyr]' would be read as a list",
         "vescontour report"},
        {{"check", "x.lyr", "[]"}, "the operand '[]' would be read", "vescontour check"},
        {{"section", "-o", "x.svg", "[a]", "b"}, "the operand '[a]'", "vescontour section"},
        {{"curve"}, "curve needs the layer-model files or --line", "vescontour curve"},
        {{"curve", "a.lyr", "--line", "l.csv"}, "not both", "vescontour curve"},
        {{"curve", "--line", "l.csv", "--data", "f.csv"},
         "curve takes --data or the line's data column, not both",
         "vescontour curve"},
        {{"curve", "a.lyr", "--array", "dipole"},
         "--array wants schlumberger or wenner, not 'dipole'",
         "vescontour curve"},
        {{"curve", "a.lyr", "--spacings", "1,-2"},
         "--spacings: the spacing '-2' is not above 0",
         "vescontour curve"},
        {{"curve", "a.lyr", "--spacings", ""},
         "--spacings wants the spacings S1,S2,..., not an empty list",
         "vescontour curve"},
        {{"curve", "a.lyr", "--spacings", "1,,3"},
         "--spacings: '' is not a number",
         "vescontour curve"},
        {{"curve", "a.lyr", "--mn2", "2", "--spacings", "3,2"},
         "--spacings: the AB/2 '2' is not above the MN/2 '2'",
         "vescontour curve"},
        {{"curve", "a.lyr", "--mn2", "-1"},
         "--mn2 wants a number from 0 up, not '-1'",
         "vescontour curve"},
        {{"curve", "a.lyr", "--array", "wenner", "--mn2", "1"},
         "--mn2 is for the Schlumberger array",
         "vescontour curve"},
        {{"curve", "a.lyr", "--data", "f.csv", "--spacings", "1"},
         "curve takes --spacings or field data, not both",
         "vescontour curve"},
        {{"plot", "a.lyr", "-o", "x.svg", "--data", "f.csv", "--mn2", "1"},
         "--mn2 is for curves without field data",
         "vescontour plot"},
        {{"section", "a.lyr", "-o", "x.svg", "--grid-size", "200"},
         "--grid-size wants NX,NY, each from 2 to 32767 and 2^24 nodes at most, not '200'",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--grid-size", "1,100"},
         "not '1,100'",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--grid-size", "32768,2"},
         "not '32768,2'",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--grid-size", "5000,5000"},
         "not '5000,5000'",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--grid-size", "20,10x"},
         "not '20,10x'",
         "vescontour section"},
        // An output without a name is no output left out.
        {{"section", "a.lyr", "-o", "x.svg", "--xyz", ""},
         "--xyz needs a file name, not ''",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--geojson", ""},
         "--geojson needs a file name, not ''",
         "vescontour section"},
        {{"section", "a.lyr", "-o", "x.svg", "--grid", ""},
         "--grid needs a file name, not ''",
         "vescontour section"},
        {{"section", "a.lyr", "-o", ""}, "-o needs a file name, not ''", "vescontour section"},
        {{"plot", "a.lyr", "--output", ""}, "-o needs a file name, not ''", "vescontour plot"},
        // A name that would drive the terminal is shown escaped.
        {{"a\nb\x1b[2J"}, "unexpected argument 'a'$'\\n''b'$'\\033''[2J'", "vescontour"},
    };
    for (const auto& c : cases) {
        const ParseResult r = parse_command_line(c.args);
        ASSERT_TRUE(r.error.has_value()) << c.message;
        const std::string& error = *r.error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // An option far from every other gets no guess.
        if (error.find("'--colour'") != std::string::npos) {
            EXPECT_EQ(error.find("did you mean"), std::string::npos) << error;
        }
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(r.usage, c.usage) << error;
    }
}

}  // namespace
}  // namespace vc
