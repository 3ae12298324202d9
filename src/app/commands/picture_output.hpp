// The pictures plot and section write: the format -o names, the drawing
// module they draw with (loaded when they first draw, held while they run),
// and their outputs, checked before the work and written whole at its end.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/loaded_module.hpp"
#include "draw/picture.hpp"
#include "host/output_files.hpp"

namespace vc::app {

// The format named by the file's extension (.svg, .png, .pdf in any case).
std::optional<draw::ImageFormat> image_format_of(std::string_view path);

// The format of the picture output: SVG on standard output ("-"), the
// picture that is text, else the extension's.
std::optional<draw::ImageFormat> picture_format(const std::string& output);
// The usage error of an output whose format picture_format does not know.
std::string picture_format_error(const std::string& output);

using DrawModule = LoadedModule<draw::DrawFunctions>;

// The drawing functions of the first module of paths that loads and is of
// this build; none (functions null) with error saying why when none is.
DrawModule load_draw_module(const std::vector<std::string>& paths, std::string& error);
// The same of draw_module_paths(), where this executable finds the module.
DrawModule load_draw_module(std::string& error);

// The bytes a drawing of the module hands its sink; std::runtime_error with
// the module's message when it fails.
std::string collect_drawing(const std::function<void(const draw::DrawSink&)>& draw);

// The outputs of one run of a picture command. Each failure is said on err,
// named as the command names it: command ("plot") in "vescontour: plot:
// cannot load the drawing: ...", unwritten after "vescontour: cannot write
// PATH: why" ("; nothing written" where the outputs are written all or none).
class PictureOutput {
  public:
    PictureOutput(std::string command, std::string unwritten, std::FILE* err)
        : command_(std::move(command)), unwritten_(std::move(unwritten)), err_(err) {}

    // An output by its option ("-o", "--xyz"); the picture's (-o) first.
    void name_output(std::string role, std::string path);
    const std::vector<host::NamedFile>& outputs() const { return named_; }
    // The first clash of an output with another or with one of inputs, as
    // output_clash says it, or nothing.
    std::optional<std::string> clash(const std::vector<host::NamedFile>& inputs) const;
    // Before the work: false, once said, when an output could never be written.
    bool check() const;

    // The drawing's functions, loaded at the first call; nullptr once it is
    // said that none loads.
    const draw::DrawFunctions* drawing();
    // Runs work, which adds the outputs; false, once said, when it throws
    // std::runtime_error ("cannot draw" the picture, with its message).
    bool produce(const std::function<void()>& work);
    void add(std::string path, std::string bytes);
    // Writes every output added, whole; false once the failure is said.
    bool write() const;

  private:
    std::string command_;
    std::string unwritten_;
    std::FILE* err_;
    std::vector<host::NamedFile> named_;
    DrawModule drawing_;
    bool loaded_ = false;
    std::vector<host::OutputFile> files_;
};

}  // namespace vc::app
