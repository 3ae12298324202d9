#include "app/commands/picture_output.hpp"

#include <stdexcept>
#include <utility>

#include "core/text.hpp"
#include "host/module_loader.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::host;
using namespace vc::draw;

std::optional<ImageFormat> image_format_of(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
    const std::string ext = ascii_upper(path.substr(dot + 1));
    if (ext == "SVG") return ImageFormat::svg;
    if (ext == "PNG") return ImageFormat::png;
    if (ext == "PDF") return ImageFormat::pdf;
    return {};
}

std::optional<ImageFormat> picture_format(const std::string& output) {
    return output == "-" ? ImageFormat::svg : image_format_of(output);
}

std::string picture_format_error(const std::string& output) {
    return "the output " + quoted_name(output) + " must end in .svg, .png or .pdf";
}

DrawModule load_draw_module(const std::vector<std::string>& paths, std::string& error) {
    return load_functions<DrawFunctions>(paths, "vescontour_draw_functions", kDrawVersion,
                                         "drawing", error);
}

DrawModule load_draw_module(std::string& error) {
    return load_draw_module(draw_module_paths(), error);
}

std::string collect_drawing(const std::function<void(const DrawSink&)>& draw) {
    struct Collected {
        std::string bytes;
        std::string failure;
        bool failed = false;
    } collected;
    const DrawSink sink{&collected,
                        [](void* c, const char* bytes, std::size_t size) {
                            static_cast<Collected*>(c)->bytes.append(bytes, size);
                        },
                        [](void* c, const char* message) {
                            auto* to = static_cast<Collected*>(c);
                            to->failed = true;
                            to->failure = message;
                        }};
    draw(sink);
    if (collected.failed) throw std::runtime_error(collected.failure);
    return std::move(collected.bytes);
}

void PictureOutput::name_output(std::string role, std::string path) {
    named_.push_back({std::move(role), std::move(path)});
}

std::optional<std::string> PictureOutput::clash(const std::vector<NamedFile>& inputs) const {
    return output_clash(named_, inputs);
}

bool PictureOutput::check() const {
    std::vector<std::string> paths;
    for (const NamedFile& n : named_) paths.push_back(n.path);
    if (const auto e = check_outputs(paths)) {
        std::fprintf(err_, "vescontour: cannot write %s%s\n", e->text.c_str(), unwritten_.c_str());
        return false;
    }
    return true;
}

const DrawFunctions* PictureOutput::drawing() {
    if (!loaded_) {
        std::string error;
        drawing_ = load_draw_module(error);
        loaded_ = true;
        if (!drawing_.functions) {
            std::fprintf(err_, "vescontour: %s: cannot load the drawing: %s\n", command_.c_str(),
                         shown_text(error).c_str());
        }
    }
    return drawing_.functions;
}

bool PictureOutput::produce(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::runtime_error& e) {
        const std::string picture = named_.empty() ? std::string() : named_.front().path;
        std::fprintf(err_, "vescontour: cannot draw %s: %s\n", shown_name(picture).c_str(),
                     shown_text(e.what()).c_str());
        return false;
    }
}

void PictureOutput::add(std::string path, std::string bytes) {
    files_.push_back({std::move(path), std::move(bytes)});
}

bool PictureOutput::write() const {
    if (const auto failed = write_files_whole(files_)) {
        std::fprintf(err_, "vescontour: cannot write %s%s\n", failed->text.c_str(),
                     unwritten_.c_str());
        return false;
    }
    return true;
}

}  // namespace vc::app
