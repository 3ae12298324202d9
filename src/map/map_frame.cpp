/*
 * Measures, interpolates and converts map points with PROJ and its geodesic routines, handed out
 * as three functions in one table. A call given CRS text makes its own Context and has
 * projected_crs accept or refuse the text before any point is touched. The geodesic calls instead
 * copy an ellipsoid that is read once per process. Standard exceptions end inside each function as
 * a status and a text in MapError, because the caller has another C++ runtime.
 */
#include "map/map_frame.hpp"

#include <geodesic.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

namespace vc::map {

namespace {

// The text goes through "%s" because CRS names and PROJ messages may hold percent signs. It is cut
// to fit the buffer, at most 511 bytes and the closing null, and error must not be null.
void say(MapError* error, const std::string& text) {
    std::snprintf(error->text, sizeof error->text, "%s", text.c_str());
}

// A PROJ context whose messages are kept, the last one standing for why a
// call failed, instead of going to standard error.
class Context {
  public:
    Context() : ctx_(proj_context_create()) {
        if (!ctx_) throw std::bad_alloc();
        proj_log_level(ctx_, PJ_LOG_ERROR);
        // PROJ keeps this object's address for its messages, so a Context must stay where it was
        // built; that and the single owner of ctx_ are why copying is deleted. Callers declare the
        // Context before their Pj objects, which are then destroyed first.
        proj_log_func(ctx_, this, [](void* self, int, const char* message) {
            static_cast<Context*>(self)->said_ = message ? message : "";
        });
    }
    ~Context() { proj_context_destroy(ctx_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    PJ_CONTEXT* get() const { return ctx_; }
    // What PROJ said last, without the name of its function.
    std::string reason() const {
        std::string r = said_;
        // Only a prefix that starts with "proj_" is cut: "proj_create: unknown name" becomes
        // "unknown name", while a message with a colon elsewhere stays whole.
        if (const std::size_t colon = r.find(": ");
            colon != std::string::npos && r.compare(0, 5, "proj_") == 0) {
            r.erase(0, colon + 2);
        }
        // Without a logged message the context's error number gives the text, and a fixed phrase
        // stands in when that is empty too, so the reason is not blank.
        if (r.empty()) {
            const char* e = proj_context_errno_string(ctx_, proj_context_errno(ctx_));
            r = e && *e ? e : "PROJ cannot read it";
        }
        return r;
    }

  private:
    PJ_CONTEXT* ctx_;
    std::string said_;
};

struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjDeleter>;

// Whether text is a definition or a code (WKT, PROJJSON, a PROJ string,
// AUTHORITY:CODE, a URN or URL) rather than a name, which PROJ matches
// loosely ("foo" finds "Amersfoort").
bool definition_or_code(const std::string& text) {
    if (text.empty() || text[0] == '+' || text[0] == '{' ||
        text.find_first_of("[=") != std::string::npos) {
        return true;
    }
    // "EPSG:32633" has a colon after its first character and no space, so it is a code. "WGS 84 /
    // UTM zone 33N" has neither bracket, equals sign nor colon, so it is a name and must match in
    // full.
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && colon > 0 && text.find(' ') == std::string::npos;
}

// Folds only the ASCII letters, whatever the locale, so other UTF-8 bytes must be equal. Both
// texts must end together: "WGS 84" against "WGS 84 / UTM zone 33N" stops at i = 6 with b not at
// its end, and is false. b must not be null.
bool same_name(const std::string& a, const char* b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && !b[i];
}

// The projected CRS that text names, or null with why. A PROJ string of the
// older kind (+proj=utm ... without +type=crs) is read as the CRS it means.
// A name must be the CRS's own, whole (in any letter case), not one that
// PROJ found by a part of it.
Pj projected_crs(const Context& context, const char* text, MapError* error) {
    PJ_CONTEXT* ctx = context.get();
    Pj crs(proj_create(ctx, text));
    // Without +type=crs PROJ reads such a string as an operation, not a CRS. If the second reading
    // fails, crs becomes null and the next check reports it.
    if (crs && !proj_is_crs(crs.get()) && text[0] == '+' && !std::strstr(text, "type=crs")) {
        crs.reset(proj_create(ctx, (std::string(text) + " +type=crs").c_str()));
    }
    if (!crs) {
        say(error, context.reason());
        return nullptr;
    }
    // PROJ's find is named in the refusal, with its code where it has one, so that the user can
    // give that instead.
    if (const char* name = proj_get_name(crs.get());
        !definition_or_code(text) && !same_name(text, name ? name : "")) {
        std::string found = std::string("'") + (name ? name : "") + "'";
        const char* authority = proj_get_id_auth_name(crs.get(), 0);
        const char* code = proj_get_id_code(crs.get(), 0);
        if (authority && code) found += std::string(", ") + authority + ":" + code;
        say(error, "no CRS has this name (PROJ's nearest is " + found +
                       "); give a code such as EPSG:32633, a CRS's whole name, WKT, PROJJSON "
                       "or a PROJ string");
        return nullptr;
    }
    if (!proj_is_crs(crs.get())) {
        say(error, "it is not a CRS");
        return nullptr;
    }
    // A compound CRS by its horizontal part, a CRS bound to WGS 84 (+towgs84)
    // by the CRS it binds.
    PJ_TYPE type = proj_get_type(crs.get());
    // Only the type is taken from the base. The CRS returned is the whole one, so a +towgs84 shift
    // still takes part in the transformation. A base that cannot be had counts as unknown and is
    // refused.
    if (type == PJ_TYPE_COMPOUND_CRS || type == PJ_TYPE_BOUND_CRS) {
        Pj base(type == PJ_TYPE_COMPOUND_CRS ? proj_crs_get_sub_crs(ctx, crs.get(), 0)
                                             : proj_get_source_crs(ctx, crs.get()));
        type = base ? proj_get_type(base.get()) : PJ_TYPE_UNKNOWN;
    }
    if (type == PJ_TYPE_PROJECTED_CRS) return crs;
    const bool geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    say(error, geographic ? "it is a geographic CRS; give degrees as the columns lon,lat "
                            "(WGS 84) instead of x,y"
                          : "it is not a projected CRS");
    return nullptr;
}

// The WGS 84 ellipsoid as PROJ knows it, read once; false with why when
// PROJ cannot give it.
bool wgs84_geodesic(geod_geodesic& out, MapError* error) {
    struct Once {
        geod_geodesic g{};
        std::string failure;
    };
    // The first call fills this and later ones reuse it, a failure included: if PROJ cannot give
    // the ellipsoid once, each later call reports the same reason without trying again.
    static const Once once = [] {
        Once o;
        Context ctx;
        Pj wgs84(proj_create(ctx.get(), "EPSG:4326"));
        Pj ellipsoid(wgs84 ? proj_get_ellipsoid(ctx.get(), wgs84.get()) : nullptr);
        double a = 0, b = 0, inverse_flattening = 0;
        int computed = 0;
        if (!ellipsoid || !proj_ellipsoid_get_parameters(ctx.get(), ellipsoid.get(), &a, &b,
                                                         &computed, &inverse_flattening)) {
            o.failure = "WGS 84: " + ctx.reason();
        } else {
            // PROJ gives the inverse flattening, about 298.257, and geod_init wants the flattening
            // itself, about 0.00335.
            geod_init(&o.g, a, 1 / inverse_flattening);
        }
        return o;
    }();
    if (!once.failure.empty()) {
        say(error, once.failure);
        return false;
    }
    out = once.g;
    return true;
}

// With CRS text the coordinates are taken as plane ones and the CRS is only checked: (0, 0) to
// (300, 400) gives 500 in its unit. The loops test i + 1 < n, since n - 1 would wrap round for n =
// 0; with fewer than two points nothing is written.
int steps(const char* crs_text, std::size_t n, const double* x, const double* y, double* step,
          std::size_t* failed, MapError* error) {
    try {
        if (crs_text) {
            Context ctx;
            if (!projected_crs(ctx, crs_text, error)) return map_bad_crs;
            for (std::size_t i = 0; i + 1 < n; ++i) {
                step[i] = std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]);
            }
            return map_ok;
        }
        geod_geodesic g;
        if (!wgs84_geodesic(g, error)) return map_bad_crs;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // The geodesic routines take latitude before longitude, hence y before x. A step that
            // is not finite is reported against its later point.
            geod_inverse(&g, y[i], x[i], y[i + 1], x[i + 1], &step[i], nullptr, nullptr);
            if (!std::isfinite(step[i])) {
                *failed = i + 1;
                say(error, "no geodesic distance to the point before");
                return map_bad_point;
            }
        }
        return map_ok;
    } catch (const std::exception& e) {
        say(error, e.what());
        return map_bad_crs;
    }
}

int geodesic_point(double lon1, double lat1, double lon2, double lat2, double fraction, double* lon,
                   double* lat, MapError* error) {
    try {
        geod_geodesic g;
        if (!wgs84_geodesic(g, error)) return map_bad_crs;
        geod_geodesicline line;
        geod_inverseline(&line, &g, lat1, lon1, lat2, lon2, 0);
        // s13 is the length of the whole geodesic in metres, so a fraction of 0.25 on a 1000 m
        // line asks for the point at 250 m. The fraction is not checked here.
        geod_position(&line, fraction * line.s13, lat, lon, nullptr);
        if (!std::isfinite(*lon) || !std::isfinite(*lat)) {
            say(error, "no geodesic between the points");
            return map_bad_point;
        }
        return map_ok;
    } catch (const std::exception& e) {
        say(error, e.what());
        return map_bad_crs;
    }
}

// Points are overwritten one by one: when point i fails, those before it are already in WGS 84,
// and it and the rest still hold their old coordinates.
int to_wgs84(const char* crs_text, std::size_t n, double* x, double* y, std::size_t* failed,
             MapError* error) {
    if (!crs_text) return map_ok;  // longitude and latitude already
    try {
        Context ctx;
        Pj crs = projected_crs(ctx, crs_text, error);
        if (!crs) return map_bad_crs;
        Pj wgs84(proj_create(ctx.get(), "EPSG:4326"));
        Pj exact(wgs84 ? proj_create_crs_to_crs_from_pj(ctx.get(), crs.get(), wgs84.get(), nullptr,
                                                        nullptr)
                       : nullptr);
        // Easting, northing in; longitude, latitude out.
        Pj op(exact ? proj_normalize_for_visualization(ctx.get(), exact.get()) : nullptr);
        // Each stage above passes a null on, so this one check covers the target CRS, the
        // transformation and the change of axis order.
        if (!op) {
            say(error, "no transformation to WGS 84: " + ctx.reason());
            return map_bad_crs;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // An error number stays set on op until it is reset; clearing it makes the check below
            // speak of this point alone.
            proj_errno_reset(op.get());
            const PJ_COORD c = proj_trans(op.get(), PJ_FWD, proj_coord(x[i], y[i], 0, 0));
            if (proj_errno(op.get()) != 0 || !std::isfinite(c.lp.lam) || !std::isfinite(c.lp.phi) ||
                c.lp.lam == HUGE_VAL) {
                *failed = i;
                say(error, "the point cannot be transformed to WGS 84: " + ctx.reason());
                return map_bad_point;
            }
            // xy and lp are views of one PJ_COORD, so x is the longitude and y the latitude
            // checked above, in degrees.
            x[i] = c.xy.x;
            y[i] = c.xy.y;
        }
        return map_ok;
    } catch (const std::exception& e) {
        say(error, e.what());
        return map_bad_crs;
    }
}

}  // namespace

}  // namespace vc::map

extern "C" __attribute__((visibility("default"))) const vc::map::MapFunctions*
vescontour_map_functions() {
    // The order follows the fields of MapFunctions. The table is static, so the pointer holds for
    // as long as the module stays loaded.
    static const vc::map::MapFunctions functions{vc::map::kMapVersion, vc::map::steps,
                                                 vc::map::to_wgs84, vc::map::geodesic_point};
    return &functions;
}
