/*
 * Writes the ranges of an inversion as JSON text. Layers, picks and envelope are each built as an
 * array and then gathered into one document, with triple giving the common form of a range. The
 * ordered JSON type keeps the keys in the order they are written here, and the picks and envelope
 * have the shape parse_ranges_file asks for.
 */
#include "io/ranges_json.hpp"

#include <nlohmann/json.hpp>

#include "core/number_text.hpp"

namespace vc::io {

using namespace vc::core;
using namespace vc::forward;

namespace {

// A depth of a pick: a stored single-precision value, as its shortest decimal.
double float_number(double v) {
    // Widening a float directly would show its binary rounding: 0.1f would be written as
    // 0.10000000149011612. Going through the float's shortest text gives the double 0.1 instead.
    double d = 0.0;
    parse_number(shortest_text(static_cast<float>(v)), d);
    return d;
}

// A range as [lo, best, hi], an open end null: the search box ended it, not
// the data, and its number would only be the box's.
nlohmann::ordered_json triple(const Range& r) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    out.push_back(r.open_lo ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.lo));
    out.push_back(r.best);
    out.push_back(r.open_hi ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.hi));
    return out;
}

}  // namespace

std::string ranges_json(const Ranges& ranges) {
    nlohmann::ordered_json layers = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < ranges.layers.size(); ++k) {
        const LayerRanges& l = ranges.layers[k];
        // The last layer has no lower boundary, so the three quantities that depend on a thickness
        // are null and only rho is given.
        const bool last = k + 1 == ranges.layers.size();
        layers.push_back(
            {{"rho", triple(l.rho)},
             {"thickness", last ? nullptr : triple(l.thickness)},
             {"conductance", last ? nullptr : triple(l.conductance)},
             {"transverse_resistance", last ? nullptr : triple(l.transverse_resistance)}});
    }
    nlohmann::ordered_json picks = nlohmann::ordered_json::array();
    for (const PickRange& p : ranges.picks) {
        // A copy, so that the depths can be rewritten while the open flags stay with them for
        // triple.
        Range depth = p.depth;
        depth.lo = float_number(depth.lo);
        depth.best = float_number(depth.best);
        depth.hi = float_number(depth.hi);
        picks.push_back({{"contour", float_number(p.contour)},
                         {"crossing", p.crossing},
                         {"depth", triple(depth)},
                         {"share", p.share},
                         {"below_doi", p.below_doi}});
    }
    nlohmann::ordered_json envelope = nlohmann::ordered_json::array();
    for (const EnvelopePoint& e : ranges.envelope) {
        // The middle 0 is a placeholder for a best value the envelope does not have; erasing index
        // 1 leaves [lo, hi], the two elements the reader insists on.
        Range r{e.lo, 0.0, e.hi, e.open_lo, e.open_hi};
        nlohmann::ordered_json both = triple(r);
        both.erase(1);
        envelope.push_back({{"depth", e.depth}, {"rho", both}});
    }
    nlohmann::ordered_json doc = {
        {"models", ranges.models},
        {"chi2_best", ranges.chi2_best},
        {"chi2_limit", ranges.chi2_limit},
        {"doi", ranges.doi > 0 ? nlohmann::ordered_json(ranges.doi) : nlohmann::ordered_json()},
        {"layers", layers},
        {"picks", picks},
        {"envelope", envelope}};
    return doc.dump(1) + "\n";
}

}  // namespace vc::io
