/*
 * Checks how a command's pictures are gathered and written, and how the drawing module behind them
 * is loaded. A PictureOutput is given its output names first; check() then tests them, produce()
 * runs the drawing, whose add() calls hold the contents, and write() puts them out. Failures
 * return false and leave a line on the stream given at construction, which said() reads back. The
 * other tests cover the format chosen by extension, the module's function table and the sink that
 * carries drawings back.
 */
#include "app/commands/picture_output.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::host;
using namespace vc::draw;
using namespace vc::app;
namespace {

// What was said on a stream of its own.
std::string said(std::FILE* err) {
    std::string text;
    // Writing leaves the position at the end, hence the rewind; c is an int so that EOF differs
    // from a byte FF.
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
    return text;
}

// Each command keeps its own words: plot's failures to write end there,
// section's say that nothing was written (its outputs go all or none).
TEST(PictureOutput, SaysEachFailureInTheCommandsWords) {
    struct Case {
        const char* command;
        const char* unwritten;
    };
    test::TempDir dir;
    const std::string lost = dir / "no/a.svg";
    for (const Case& c : {Case{"plot", ""}, Case{"section", "; nothing written"}}) {
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        PictureOutput out(c.command, c.unwritten, err);
        out.name_output("-o", lost);
        EXPECT_FALSE(out.check());
        const std::string cannot =
            "vescontour: cannot write " + lost + ": No such file or directory" + c.unwritten + "\n";
        EXPECT_EQ(said(err), cannot) << c.command;

        std::FILE* err2 = std::tmpfile();
        // This one skips check(), so that write() is what meets the missing directory, with the
        // same message. The drawing before it succeeds, as add() does not need the directory.
        PictureOutput drawn(c.command, c.unwritten, err2);
        drawn.name_output("-o", lost);
        EXPECT_TRUE(drawn.produce([&] { drawn.add(lost, "<svg/>"); }));
        EXPECT_FALSE(drawn.write());
        // produce() turns the exception into false and a "cannot draw" line, which ends without
        // the unwritten words even for section.
        EXPECT_FALSE(drawn.produce([] { throw std::runtime_error("cairo: out of memory"); }));
        EXPECT_EQ(said(err2),
                  cannot + "vescontour: cannot draw " + lost + ": cairo: out of memory\n")
            << c.command;
        std::fclose(err);
        std::fclose(err2);
    }
}

TEST(PictureOutput, WritesEveryOutputWholeWithTheDrawingHeld) {
    test::TempDir dir;
    std::FILE* err = std::tmpfile();
    PictureOutput out("section", "; nothing written", err);
    out.name_output("-o", dir / "a.svg");
    out.name_output("--xyz", dir / "a.xyz");
    // clash() returns its message and leaves the object usable: the same one writes both outputs
    // below. The / binds before the +, so each path is joined first.
    EXPECT_EQ(out.clash({{"the sounding", dir / "a.xyz"}}),
              "--xyz '" + dir / "a.xyz" + "' would overwrite the sounding '" + dir / "a.xyz" + "'");
    EXPECT_TRUE(out.check());
    const DrawFunctions* draw = out.drawing();
    ASSERT_NE(draw, nullptr) << said(err);
    EXPECT_EQ(out.drawing(), draw);  // loaded once
    EXPECT_TRUE(out.produce([&] {
        out.add(dir / "a.svg", "<svg/>");
        out.add(dir / "a.xyz", "1 2 3\n");
    }));
    EXPECT_TRUE(out.write());
    EXPECT_EQ(said(err), "");
    std::fclose(err);
}

TEST(PictureOutput, StandardOutputTakesSvg) {
    EXPECT_EQ(picture_format("-"), ImageFormat::svg);
    EXPECT_EQ(picture_format("a.PDF"), ImageFormat::pdf);
    EXPECT_EQ(picture_format("a.bmp"), std::nullopt);
    EXPECT_EQ(picture_format_error("a.bmp"), "the output 'a.bmp' must end in .svg, .png or .pdf");
}

TEST(ImageFormat, FollowsTheExtensionInAnyCase) {
    EXPECT_EQ(image_format_of("a.svg"), ImageFormat::svg);
    EXPECT_EQ(image_format_of("dir.d/A.PNG"), ImageFormat::png);
    EXPECT_EQ(image_format_of("x.Pdf"), ImageFormat::pdf);
    // Only what follows the last dot of the file's own name counts: "svg" has no dot, "a.svg.txt"
    // ends in another extension, and the dot of "dir.svg/out" belongs to the directory.
    for (const char* bad : {"a.bmp", "svg", "a.svg.txt", "dir.svg/out", "a.", ""}) {
        EXPECT_EQ(image_format_of(bad), std::nullopt) << bad;
    }
}

// The module's paths and why none loads are host's (module_loader_test);
// here, that the table is taken from a module of this build only.
TEST(DrawModule, TakesTheFunctionsOfAModuleOfThisBuild) {
    const std::string missing = "/nonexistent/vescontour-draw.so";
    std::string error;
    DrawModule none = load_draw_module({missing}, error);
    EXPECT_EQ(none.functions, nullptr);
    EXPECT_FALSE(none.module);
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;

    const DrawModule drawing = load_draw_module({missing, VC_DRAW_BUILT}, error);
    ASSERT_NE(drawing.functions, nullptr) << error;
    EXPECT_EQ(drawing.functions->version, kDrawVersion);
    // Called without paths, the loader searches by itself. While the first module is still held,
    // the same table address shows that both calls reached one loaded library.
    const DrawModule here = load_draw_module(error);
    ASSERT_NE(here.functions, nullptr) << error;
    EXPECT_EQ(here.functions, drawing.functions);
}

// What the module hands its sink is copied on this side; a failure there
// comes back as an exception of this side with the module's message.
TEST(DrawModule, DrawingsComeBackThroughTheSink) {
    EXPECT_EQ(collect_drawing([](const DrawSink& sink) {
                  sink.append(sink.context, "<svg", 4);
                  sink.append(sink.context, "/>", 2);
              }),
              "<svg/>");
    try {
        collect_drawing([](const DrawSink& sink) {
            // The piece appended before the failure is dropped: the caller gets the exception, not
            // half a drawing.
            sink.append(sink.context, "part", 4);
            sink.fail(sink.context, "cairo: out of memory");
        });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cairo: out of memory");
    }
}

}  // namespace
}  // namespace vc
