/*
 * Reads a JSON document of an envelope and picks into a RangesOverlay, and cuts pick bands off at
 * a depth. parse_ranges_file checks the shape of each entry before it takes numbers from it
 * through positive, and turns both the JSON library's exceptions and its own into RangesFileError.
 * bands_above works on bands already read and leaves its input as it was.
 */
#include "io/ranges_file.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vc::io {

using namespace vc::forward;

namespace {

// A number above 0 of the document, or an exception naming where.
double positive(const nlohmann::json& v, const std::string& where) {
    // The type is tested first, because get on a string would throw the library's own exception
    // and be reported as "not JSON". The negated comparison refuses NaN along with 0 and negative
    // numbers.
    if (!v.is_number() || !(v.get<double>() > 0) || !std::isfinite(v.get<double>())) {
        throw std::invalid_argument(where + " is not a number above 0");
    }
    return v.get<double>();
}

}  // namespace

RangesOverlay parse_ranges_file(std::string_view bytes) {
    RangesOverlay out;
    try {
        const nlohmann::json doc = nlohmann::json::parse(bytes);
        // The contains tests must come before the brackets: on a const document, operator[] with
        // an absent key is undefined behaviour.
        if (!doc.is_object() || !doc.contains("picks") || !doc.contains("envelope") ||
            !doc["picks"].is_array() || !doc["envelope"].is_array()) {
            throw std::invalid_argument("not a ranges file of invert (no picks and envelope)");
        }
        // The five vectors of the envelope grow together, so one index means the same depth in
        // each of them.
        for (std::size_t i = 0; i < doc["envelope"].size(); ++i) {
            const nlohmann::json& e = doc["envelope"][i];
            const std::string where = "envelope " + std::to_string(i + 1);
            if (!e.is_object() || !e.contains("rho") || !e["rho"].is_array() ||
                e["rho"].size() != 2 || !e.contains("depth")) {
                throw std::invalid_argument(where + " wants a depth and rho [lo, hi]");
            }
            out.depth.push_back(positive(e["depth"], where + "'s depth"));
            // null: open, the data set no limit there.
            out.lo_open.push_back(e["rho"][0].is_null());
            out.hi_open.push_back(e["rho"][1].is_null());
            // The 0 of an open end is only a filler that keeps the vectors level; the flag says
            // whether the number counts. A rho of [null, 250] gives lo_open true, lo 0 and hi 250.
            out.lo.push_back(out.lo_open.back() ? 0.0 : positive(e["rho"][0], where + "'s rho"));
            out.hi.push_back(out.hi_open.back() ? 0.0 : positive(e["rho"][1], where + "'s rho"));
        }
        for (std::size_t i = 0; i < doc["picks"].size(); ++i) {
            const nlohmann::json& p = doc["picks"][i];
            const std::string where = "pick " + std::to_string(i + 1);
            if (!p.is_object() || !p.contains("depth") || !p["depth"].is_array() ||
                p["depth"].size() != 3 || !p.contains("contour")) {
                throw std::invalid_argument(where + " wants a contour and depth [lo, best, hi]");
            }
            RangesOverlay::Band band;
            band.contour = positive(p["contour"], where + "'s contour");
            band.open_shallow = p["depth"][0].is_null();
            band.open_deep = p["depth"][2].is_null();
            const double best = positive(p["depth"][1], where + "'s depth");
            // An open end falls back to the best depth, so both ends are always usable numbers:
            // [null, 12, 15] becomes a band from 12 to 15 with open_shallow set. The best depth
            // itself may not be null.
            band.shallowest =
                band.open_shallow ? best : positive(p["depth"][0], where + "'s depth");
            band.deepest = band.open_deep ? best : positive(p["depth"][2], where + "'s depth");
            if (p.contains("crossing") && p["crossing"].is_number_integer()) {
                band.crossing = p["crossing"].get<int>();
            }
            out.bands.push_back(band);
        }
        if (doc.contains("doi") && !doc["doi"].is_null()) {
            out.doi = positive(doc["doi"], "the doi");
        }
    } catch (const nlohmann::json::exception& e) {
        // nlohmann quotes the token it stopped at, which may be long.
        const std::string what = e.what();
        throw RangesFileError("not JSON: " +
                              (what.size() > 200 ? what.substr(0, 200) + "..." : what));
    } catch (const std::invalid_argument& e) {
        throw RangesFileError(e.what());
    }
    return out;
}

std::vector<RangesOverlay::Band> bands_above(const std::vector<RangesOverlay::Band>& bands,
                                             double doi) {
    if (!(doi > 0)) return bands;
    std::vector<RangesOverlay::Band> out;
    for (RangesOverlay::Band b : bands) {
        // With doi 20, a band from 12 to 30 becomes 12 to 20, while one from 20 to 30 is dropped,
        // since its top must lie strictly above doi.
        if (!(b.shallowest < doi)) continue;
        if (b.deepest > doi) {
            b.deepest = doi;
            b.open_deep = false;
        }
        out.push_back(b);
    }
    return out;
}

}  // namespace vc::io
