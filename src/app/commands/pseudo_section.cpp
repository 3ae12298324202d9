#include "app/commands/pseudo_section.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/commands/inputs.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "forward/spacings.hpp"
#include "section/pseudo_section.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;

std::optional<Station> apparent_station(const std::string& path, const Sounding& s,
                                        const std::string& data_path, std::string name,
                                        float position, std::FILE* err) {
    // AB/2 and the logarithm of rho_a of each reading.
    std::vector<ApparentReading> points;
    if (!data_path.empty()) {
        FieldData data;
        if (!read_field_data_file(data_path, data, err)) return std::nullopt;
        for (const FieldReading& r : data.readings) {
            // The section holds single-precision numbers: a reading beyond
            // their range would overflow the whole picture.
            for (const auto& [what, v] : {std::pair{"AB/2", r.electrodes.ab2}, {"rhoa", r.rhoa}}) {
                const float f = static_cast<float>(v);
                if (!std::isfinite(f) || !(f > 0)) {
                    std::fprintf(err,
                                 "vescontour: %s: the reading at AB/2 %s: its %s %s is beyond "
                                 "the single-precision range\n",
                                 shown_name(data_path).c_str(),
                                 narrowest_text(r.electrodes.ab2).c_str(), what,
                                 narrowest_text(v).c_str());
                    return std::nullopt;
                }
            }
            points.push_back({r.electrodes.ab2, std::log(r.rhoa)});
        }
    } else {
        try {
            const EarthLayers earth = earth_layers_of(s.model);
            const std::vector<Electrodes> spreads = spreads_of({}, earth);
            const std::vector<double> rhoa = apparent_resistivity(earth, spreads);
            for (std::size_t i = 0; i < spreads.size(); ++i)
                points.push_back({spreads[i].ab2, std::log(rhoa[i])});
        } catch (const std::invalid_argument& e) {
            std::fprintf(err, "vescontour: %s: no curve: %s\n", shown_name(path).c_str(),
                         shown_text(e.what()).c_str());
            return std::nullopt;
        }
    }
    std::optional<Station> st = apparent_station_of(std::move(points), std::move(name), position);
    if (!st) {
        std::fprintf(err, "vescontour: %s: fewer than two spacings\n",
                     shown_name(data_path.empty() ? path : data_path).c_str());
        return std::nullopt;
    }
    return st;
}

}  // namespace vc::app
