#include "app/cli/command_parser.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/text.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::draw;

std::string wrap_text(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
        const std::string_view word = text.substr(0, end);
        if (column > 0 && column + 1 + word.size() > width) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        if (end < text.size() && text[end] == '\n') {
            out += '\n';
            column = 0;
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

std::string described(std::string_view text) {
    return wrap_text(text, 79 - kHelpColumn);
}

std::string HelpFormatter::make_option_usage(const CLI::Option* opt) const {
    std::string usage = CLI::Formatter::make_option_usage(opt);
    if (needed.count(opt) != 0 && usage.size() > 2 && usage.front() == '[') {
        usage = usage.substr(1, usage.size() - 2);
    }
    return usage;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string usage = CLI::Formatter::make_usage(app, name);
    if (const auto it = needed_options.find(app); it != needed_options.end()) {
        usage.insert(usage.size() - 1, it->second);
    }
    return usage;
}

bool option_number(const std::string& value, double& out) {
    char* end = nullptr;
    out = std::strtod(value.c_str(), &end);
    return !value.empty() && *end == '\0' && std::isfinite(out);
}

CLI::App* add_command(CLI::App& app, const char* name, const char* summary,
                      const std::string& details) {
    CLI::App* sub = app.add_subcommand(name, summary);
    sub->group("Commands");
    sub->fallthrough();  // the program's options are taken after a command too, as always
    sub->footer(wrap_text(details, 79));
    return sub;
}

CLI::Option* add_files(CLI::App* sub, HelpFormatter& formatter, std::vector<std::string>& files,
                       const char* description, bool needed) {
    CLI::Option* opt = sub->add_option("FILE", files, described(description))->type_name("");
    if (needed) formatter.needed.insert(opt);
    return opt;
}

void add_array_options(CLI::App* sub, std::string& array, std::string& mn2, std::string* spacings) {
    sub->add_option("--array", array,
                    described("schlumberger (the default) or wenner; --data's own "
                              "where not given"))
        ->option_text("NAME");
    sub->add_option("--mn2", mn2,
                    described("Schlumberger's MN/2 for every spacing; 0 (the default) is "
                              "the ideal array"))
        ->option_text("B");
    if (spacings) {
        sub->add_option("--spacings", *spacings,
                        described("the spacings AB/2 (Wenner: a), instead of the usual ones"))
            ->option_text("S1,S2,...");
    }
}

std::optional<std::string> parse_array(const std::string& array, const std::string& mn2,
                                       const std::string& spacings, ArrayChoice& out) {
    if (array == "wenner") {
        out.wenner = true;
    } else if (array != "schlumberger" && !array.empty()) {
        return "--array wants schlumberger or wenner, not " + quoted_name(array);
    }
    if (!mn2.empty()) {
        if (out.wenner) return "--mn2 is for the Schlumberger array; Wenner's is a / 2";
        if (!option_number(mn2, out.mn2) || out.mn2 < 0) {
            return "--mn2 wants a number from 0 up, not " + quoted_name(mn2);
        }
    }
    if (spacings.empty()) return {};
    for (std::size_t at = 0; at <= spacings.size();) {
        const std::size_t comma = std::min(spacings.find(',', at), spacings.size());
        const std::string one = spacings.substr(at, comma - at);
        double v = 0;
        if (!option_number(one, v)) return "--spacings: " + quoted_name(one) + " is not a number";
        if (!(v > 0)) return "--spacings: the spacing " + quoted_name(one) + " is not above 0";
        if (!out.wenner && !(out.mn2 < v)) {
            return "--spacings: the AB/2 " + quoted_name(one) + " is not above the MN/2 " +
                   quoted_name(mn2);
        }
        out.spacings.push_back(v);
        at = comma + 1;
    }
    return std::nullopt;
}

std::optional<std::string> output_error(const CLI::Option* picture, const NamedOutputs& outputs) {
    if (picture != nullptr && picture->count() == 0) return "--output is required";
    for (const auto& [option, name] : outputs) {
        if (option->count() > 0 && option->results().back().empty()) {
            return name + " needs a file name, not ''";
        }
    }
    return std::nullopt;
}

std::optional<std::string> parse_format(const std::string& format, bool& json) {
    json = format == "json";
    if (!json && format != "csv") return "--format wants csv or json, not " + quoted_name(format);
    return std::nullopt;
}

}  // namespace vc::app
