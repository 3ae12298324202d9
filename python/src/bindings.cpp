// vescontour._vescontour: the road of road.hpp as Python functions, numpy
// arrays in and out. Arguments are taken with the GIL held; the work runs
// without it, so that threads run calls side by side.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "road.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A vector handed to numpy without a copy.
template <class T>
py::array_t<T> array_of(std::vector<T>&& v, std::vector<py::ssize_t> shape = {}) {
    // The vector moves to the heap so that its storage outlives this call. The capsule owns it and
    // deletes it once the last array that refers to the capsule is gone. From here on v is empty,
    // so size and data are read from owned.
    auto* owned = new std::vector<T>(std::move(v));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    // No shape means one dimension over the whole vector. A caller that passes a shape must make
    // its product equal the vector's size, because numpy reads the memory by the shape alone: 6
    // values go with {2, 3}.
    if (shape.empty()) shape = {static_cast<py::ssize_t>(owned->size())};
    // Passing owner as the array's base is what avoids the copy. Without a base, pybind11 would
    // copy the data into memory of numpy's own and the vector would serve no purpose.
    return py::array_t<T>(shape, owned->data(), owner);
}

// The overload for a vector the caller keeps, such as the members of the const state in the
// pickling code below. It costs one copy, which the array then owns.
template <class T>
py::array_t<T> array_of(const std::vector<T>& v) {
    // The copy is a temporary, so this call resolves to the rvalue overload above and does not
    // recurse.
    return array_of(std::vector<T>(v));
}

// Takes anything numpy can turn into float64, such as lists, integers, float32 or strided arrays,
// and returns a copy of it. A plain number counts as one value, so 0.5 and [0.5] give the same
// vector. The length is left to the caller to check.
std::vector<double> doubles(const py::handle& values, const char* what) {
    // On failure ensure returns a null array and clears numpy's own error, so the ValueError
    // below, which names the argument, is the one the user sees.
    DoubleArray a = DoubleArray::ensure(values);
    if (!a) throw py::value_error(std::string(what) + " must be numbers");
    // Only two or more dimensions are refused. A scalar arrives with ndim 0 and size 1 and goes
    // through.
    if (a.ndim() > 1) throw py::value_error(std::string(what) + " must be one-dimensional");
    // The copy matters for the GIL: once it is released, another thread may write to or free the
    // numpy array, but not this vector.
    return std::vector<double>(a.data(), a.data() + a.size());
}

// A host path as bytes, as the command line gets it: str, bytes or a PathLike.
std::string host_path(const py::object& path) {
    // This calls into Python, so it has to run before a caller releases the GIL. The string it
    // returns holds no Python object and can be used without the lock.
    return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

// A host path as Python spells it (bytes that are not UTF-8 as os.fsdecode
// keeps them), or None for none.
py::object python_path(const std::string& host) {
    // An empty string is how the C++ side says that there is no file, and it becomes None here.
    // The reverse step in field_in leaves the string empty for None.
    if (host.empty()) return py::none();
    return py::module_::import("os").attr("fsdecode")(py::bytes(host));
}

// A path given from Python as Python spells it, for the result.
py::object python_name(const py::object& path) {
    return py::module_::import("os").attr("fsdecode")(path);
}

vcpy::ArrayOut array_choice(const std::string& array, const py::object& mn2) {
    vcpy::ArrayOut out;
    if (array == "wenner") {
        out.wenner = true;
        if (!mn2.is_none()) {
            const std::vector<double> b = doubles(mn2, "mn2");
            for (double v : b) {
                // NaN compares unequal to 0, so it is refused as well.
                if (v != 0.0) throw py::value_error("a Wenner array takes no mn2");
            }
        }
    } else if (array == "schlumberger") {
        // One value or several are both taken here. Whether their number suits the spacings is not
        // checked at this point, as the spacings are not known yet.
        if (!mn2.is_none()) out.mn2 = doubles(mn2, "mn2");
    } else {
        // The names are compared exactly, so "Wenner" with a capital ends here too.
        throw py::value_error("array must be 'schlumberger' or 'wenner', not '" + array + "'");
    }
    return out;
}

// Checks the type before the cast so that a wrong item gives a TypeError naming its type, for
// example NoneType. The model is returned by value, so a list built from these can be worked on
// without the GIL even if the Python objects go away.
vcpy::Model model_in(const py::handle& h) {
    if (!py::isinstance<vcpy::Model>(h)) {
        throw py::type_error("models must be vescontour.Model, not " +
                             py::str(py::type::of(h).attr("__name__")).cast<std::string>());
    }
    return h.cast<vcpy::Model>();
}

// Looks the module up at each call rather than keeping a static object, which would outlive the
// interpreter. After the first import this is a lookup of a loaded module. The first call comes
// while this module is still being set up, so vescontour._types cannot count on names from here
// when it is imported.
py::module_ types() {
    return py::module_::import("vescontour._types");
}

// Both branches are made py::object because the conditional operator needs one common type for a
// float and None.
py::object none_or(const std::optional<double>& v) {
    return v ? py::object(py::float_(*v)) : py::object(py::none());
}

// Needs the GIL, as do all the functions here that make Python objects. The arguments are
// positional, so their order has to match the one Picks expects. The vectors are moved out, and p
// is spent afterwards.
py::object picks_value(vcpy::Picks&& p) {
    return types().attr("Picks")(array_of(std::move(p.level)), array_of(std::move(p.depth)),
                                 array_of(std::move(p.crossing)), py::float_(p.last_depth));
}

// Reads the data by attribute name, so whatever object has these attributes will do. It is the
// counterpart of field_value: None and NaN on the Python side become zeros and empty strings here.
// Everything is copied out, so the result can be used with the GIL released.
vcpy::FieldOut field_in(const py::object& data) {
    vcpy::FieldOut f;
    f.ab2 = doubles(data.attr("ab2"), "ab2");
    f.rhoa = doubles(data.attr("rhoa"), "rhoa");
    // The number of spacings is the length the other columns are measured against, and it also
    // sizes the zero columns that stand in for a missing mn2 or error.
    const std::size_t n = f.ab2.size();
    if (f.rhoa.size() != n) {
        throw py::value_error(std::to_string(n) + " spacings and " + std::to_string(f.rhoa.size()) +
                              " apparent resistivities");
    }
    const py::object mn2 = data.attr("mn2"), error = data.attr("error");
    // None gives one zero per reading. A single number is not spread over the readings as it may
    // be for a curve: it makes a vector of length 1 and passes the check below only if there is
    // one reading.
    f.mn2 = mn2.is_none() ? std::vector<double>(n, 0.0) : doubles(mn2, "mn2");
    f.error = error.is_none() ? std::vector<double>(n, 0.0) : doubles(error, "error");
    if (f.mn2.size() != n || f.error.size() != n) {
        throw py::value_error("ab2, rhoa, mn2 and error must be of one length");
    }
    // Python marks a reading without an error by NaN, the C++ side by 0. So [0.1, nan] becomes
    // [0.1, 0], and field_value turns the 0 back into NaN.
    for (double& e : f.error) {
        if (std::isnan(e)) e = 0.0;  // not given
    }
    f.wenner = data.attr("wenner").cast<bool>();
    const py::object file = data.attr("file");
    // None leaves the string empty; the same holds for the unit below.
    if (!file.is_none()) f.file = host_path(file);
    const py::object unit = data.attr("unit");
    if (!unit.is_none()) f.unit = unit.cast<std::string>();
    return f;
}

// Builds the Python FieldData from what a reader returned. The file name comes separately, so that
// the result shows the path as the user gave it and not one passed through the host's bytes. f is
// spent afterwards.
py::object field_value(vcpy::FieldOut&& f, const py::object& file) {
    // This has to come before the error column is moved into its array below. An error of exactly
    // 0 cannot be told from a missing one, so both show as NaN.
    for (double& e : f.error) {
        if (e == 0.0) e = std::numeric_limits<double>::quiet_NaN();
    }
    return types().attr("FieldData")(
        "ab2"_a = array_of(std::move(f.ab2)), "rhoa"_a = array_of(std::move(f.rhoa)),
        "mn2"_a = array_of(std::move(f.mn2)), "error"_a = array_of(std::move(f.error)),
        "wenner"_a = f.wenner, "file"_a = file,
        "unit"_a = f.unit.empty() ? py::object(py::none()) : py::object(py::str(f.unit)));
}

// A bool array.
py::array_t<bool> bools_of(const std::vector<bool>& v) {
    // A vector of bool packs its values into bits and has no plain array to hand over, so array_of
    // cannot serve and the values are copied one by one. The unchecked view skips the bounds test
    // on each write; the array was made with v's size, so every index fits.
    py::array_t<bool> out(static_cast<py::ssize_t>(v.size()));
    auto w = out.mutable_unchecked<1>();
    for (std::size_t i = 0; i < v.size(); ++i) w(static_cast<py::ssize_t>(i)) = v[i];
    return out;
}

// Rows of (lo, best, hi); open ends, when a range has none, as NaN.
py::array_t<double> triples(const std::vector<vcpy::RangeOut>& r) {
    // The rows are laid end to end and the shape folds them again: two ranges give six values and
    // the shape (2, 3), with the second range at values 3 to 5. With no ranges the shape is (0,
    // 3), so the columns can still be indexed in Python.
    std::vector<double> v;
    for (const vcpy::RangeOut& x : r) v.insert(v.end(), {x.lo, x.best, x.hi});
    return array_of(std::move(v), {static_cast<py::ssize_t>(r.size()), 3});
}

// Turns the per-layer and per-pick records into columns, one array for each quantity, and needs
// the GIL to do so. The three envelope vectors are moved out of r; the rest is copied from the
// records.
py::object ranges_value(vcpy::RangesOut&& r) {
    std::vector<vcpy::RangeOut> rho, thickness, conductance, transverse;
    for (const vcpy::LayerRangeOut& l : r.layers) {
        // Each layer gives a resistivity row, but the other quantities only where the layer has
        // them, so those tables can be shorter. A row number there counts the layers that have the
        // value.
        rho.push_back(l.rho);
        if (l.thickness) thickness.push_back(*l.thickness);
        if (l.conductance) conductance.push_back(*l.conductance);
        if (l.transverse_resistance) transverse.push_back(*l.transverse_resistance);
    }
    // These columns run in parallel: entry i of each belongs to pick i, and depth holds three
    // values for it. A new column has to be filled for every pick to keep them in step.
    std::vector<float> contour, depth;
    std::vector<std::int32_t> crossing;
    std::vector<double> share;
    std::vector<bool> below;
    for (const vcpy::PickRangeOut& p : r.picks) {
        below.push_back(p.below_doi);
        contour.push_back(p.contour);
        crossing.push_back(p.crossing);
        depth.insert(depth.end(), {p.lo, p.best, p.hi});
        share.push_back(p.share);
    }
    // The row count comes from the picks themselves and gives depth its second dimension. For 4
    // picks the 12 depths become a (4, 3) array.
    const auto k = static_cast<py::ssize_t>(r.picks.size());
    py::module_ t = types();
    py::object bands = t.attr("PickBands")(
        array_of(std::move(contour)), array_of(std::move(crossing)),
        array_of(std::move(depth), {k, 3}), array_of(std::move(share)), bools_of(below));
    py::object envelope =
        t.attr("Envelope")(array_of(std::move(r.envelope_depth)),
                           array_of(std::move(r.envelope_lo)), array_of(std::move(r.envelope_hi)));
    // The arguments are positional, so a change to the order of Ranges's fields has to be made
    // here as well.
    return t.attr("Ranges")(r.models, r.chi2_best, r.chi2_limit, triples(rho), triples(thickness),
                            triples(conductance), triples(transverse), bands, envelope);
}

}  // namespace

PYBIND11_MODULE(_vescontour, m) {
    m.doc() = "The compiled road of vescontour; import vescontour, not this.";

    // Errors: the road's numbered ones as vescontour.Error, bad input as ValueError.
    // Kept for the life of the process (a static object would outlive the interpreter).
    static const py::handle error_type = py::object(types().attr("Error")).release();
    // The translator is passed as a plain function pointer, so the lambda can capture nothing and
    // reaches error_type because that is static. An exception that neither handler names leaves
    // the lambda again, and pybind11 offers it to the translators registered before, which deal
    // with value_error and the standard exceptions.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const vcpy::RoadError& e) {
            // The exception object is built here from four arguments so that number, text and file
            // reach Python along with the message. PyErr_SetObject takes its own references, so
            // file and exc may be dropped at the end of the block.
            py::object file = python_path(e.file());
            py::object exc = error_type(e.what(), e.number(), e.text(), file);
            PyErr_SetObject(error_type.ptr(), exc.ptr());
        } catch (const vcpy::InputError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    // The methods below share one pattern: take the arguments with the GIL held, do the work in an
    // inner block that releases it, and make the result once that block has ended. The properties
    // are read-only and the methods take a const Model, so calls from several threads can share
    // one.
    py::class_<vcpy::Model>(m, "Model", R"doc(
A layered-earth model of one sounding, as the reader stores it.

Model(resistivity, thickness, title="", unit="M") makes one from n
resistivities (ohm-m) and n - 1 thicknesses, as ``invert`` writes a model
file (9 significant digits, the half-space's depth twice the last boundary)
and the reader reads it back, so that its report is the report of that file.
read_model() and parse_model() read a .lyr file.
)doc")
        .def(py::init([](const py::object& resistivity, const py::object& thickness,
                         const std::string& title, const std::string& unit) {
                 // Both conversions touch numpy and so come before the release. The title and unit
                 // are already C++ strings by now. The lengths of rho and h are not compared here;
                 // they go to model_of_layers as given.
                 const std::vector<double> rho = doubles(resistivity, "resistivity");
                 const std::vector<double> h = doubles(thickness, "thickness");
                 py::gil_scoped_release release;
                 return vcpy::model_of_layers(rho, h, title, unit);
             }),
             "resistivity"_a, "thickness"_a, "title"_a = "", "unit"_a = "M")
        .def_property_readonly("title", &vcpy::Model::title,
                               "The title as text (the PC character set read as UTF-8).")
        .def_property_readonly("unit", &vcpy::Model::unit, "The unit of the depths as text.")
        .def_property_readonly(
            "title_bytes", [](const vcpy::Model& s) { return py::bytes(s.title_bytes()); },
            "The title's bytes as the file holds them.")
        .def_property_readonly(
            "unit_bytes", [](const vcpy::Model& s) { return py::bytes(s.unit_bytes()); },
            "The unit's bytes as the file holds them.")
        .def_property_readonly("layer_count", &vcpy::Model::layer_count,
                               "The number of layers, as the file gives it.")
        .def_property_readonly(
            "depth", [](const vcpy::Model& s) { return array_of(s.bottom_depths()); },
            "The bottom depth of each layer (float32; the half-space's as the file has it).")
        .def_property_readonly(
            "resistivity", [](const vcpy::Model& s) { return array_of(s.resistivities()); },
            "The resistivity of each layer (float32, ohm-m).")
        .def_property_readonly(
            "thickness",
            [](const vcpy::Model& s) {
                // Each thickness is the difference of two neighbouring bottom depths, taken in
                // double. Depths of 2, 5 and 10 give thicknesses of 2 and 3; the 10 belongs to the
                // half-space and is left out.
                const std::vector<float> d = s.bottom_depths();
                std::vector<double> h;
                double above = 0.0;
                // Written as i + 1 < size because size - 1 would wrap round to a huge number for
                // an empty vector.
                for (std::size_t i = 0; i + 1 < d.size(); ++i) {
                    h.push_back(static_cast<double>(d[i]) - above);
                    above = d[i];
                }
                return array_of(std::move(h));
            },
            "The thickness of each layer but the half-space (float64), as the curve takes it.")
        .def_property_readonly(
            "file", [](const vcpy::Model& s) { return python_path(s.file); },
            "The file it was read from or the name it was given, or None.")
        .def_property_readonly(
            "notes",
            [](const vcpy::Model& s) {
                py::list out;
                for (const vcpy::ReadNoteOut& n : s.notes())
                    out.append(py::make_tuple(n.line, n.text));
                return out;
            },
            "What the reading noticed that the format lets pass: (line, text) pairs, as check "
            "says them.")
        .def(
            "report",
            [](const vcpy::Model& s) {
                // The string is declared outside the inner block so that it is still there when
                // the GIL is held again and the bytes object can be made. If the report throws,
                // the release object takes the GIL back while the stack unwinds, before the
                // translator touches Python.
                std::string bytes;
                {
                    py::gil_scoped_release release;
                    bytes = vcpy::report_bytes(s);
                }
                return py::bytes(bytes);
            },
            "The report's bytes, byte for byte what ``vescontour report`` writes. Raises "
            "vescontour.Error where report fails (error 5 for a model of fewer than 3 layers).")
        .def(
            "picks",
            [](const vcpy::Model& s) {
                vcpy::Picks p;
                {
                    py::gil_scoped_release release;
                    p = vcpy::picks_of(s);
                }
                return picks_value(std::move(p));
            },
            "The contour picks as a Picks (level, depth, crossing, last_depth), the values "
            "``vescontour picks`` writes. Raises vescontour.Error where report fails.")
        .def(
            "profile",
            [](const vcpy::Model& s) {
                vcpy::ProfileOut p;
                {
                    py::gil_scoped_release release;
                    p = vcpy::profile_of(s);
                }
                return types().attr("Profile")(array_of(std::move(p.depth)),
                                               array_of(std::move(p.resistivity)));
            },
            "The resistivity-depth profile, its 2n - 1 points, as a Profile (depth, resistivity).")
        .def(
            "usual_spacings",
            [](const vcpy::Model& s, double mn2, const std::string& array) {
                // Only the array's name is checked here, hence the None. This mn2 is a single
                // number that sets which spacings are left out, and it goes to usual_spacings_of
                // directly, without the Wenner test of array_choice.
                const vcpy::ArrayOut a = array_choice(array, py::none());
                std::vector<double> v;
                {
                    py::gil_scoped_release release;
                    v = vcpy::usual_spacings_of(s, a.wenner, mn2);
                }
                return array_of(std::move(v));
            },
            "mn2"_a = 0.0, "array"_a = "schlumberger",
            "The field's usual spacings for the model, 6 a decade, as ``curve`` takes them "
            "without --spacings (those not above mn2 left out).")
        .def(
            "curve",
            [](const vcpy::Model& s, const py::object& spacings, const py::object& mn2,
               const std::string& array) {
                const vcpy::ArrayOut a = array_choice(array, mn2);
                // Filled here when spacings are given, since that needs Python, or in the block
                // below when they are not, since that is C++ work.
                std::vector<double> at;
                if (!spacings.is_none()) at = doubles(spacings, "spacings");
                std::vector<double> v;
                {
                    py::gil_scoped_release release;
                    // Testing for None compares a pointer and touches no reference count, so it is
                    // allowed without the GIL.
                    if (spacings.is_none()) {
                        // Only the first MN/2 counts for the default spacings. With mn2=0.5 those
                        // not above 0.5 are left out; with none given the bound is 0.
                        at = vcpy::usual_spacings_of(s, a.wenner, a.mn2.empty() ? 0.0 : a.mn2[0]);
                    }
                    v = vcpy::curve_of(s, at, a);
                }
                return array_of(std::move(v));
            },
            "spacings"_a = py::none(), "mn2"_a = py::none(), "array"_a = "schlumberger",
            R"doc(The apparent resistivity the model gives at each spacing (float64).

spacings: AB/2 (Schlumberger) or a (Wenner), in the model's unit of depth;
None: usual_spacings(). mn2: Schlumberger's MN/2, one for all spacings or one
per spacing (default 0, the ideal array). array: "schlumberger" or "wenner".
The values are those of ``vescontour curve``. ValueError for a spacing not
above 0 or an MN/2 not below AB/2.)doc")
        .def(
            "misfit",
            [](const vcpy::Model& s, const py::object& data) {
                // field_in reads attributes and arrays and so has to finish before the GIL is
                // released. Its errors, such as columns of unequal length, come up before any
                // curve is worked out.
                const vcpy::FieldOut f = field_in(data);
                vcpy::MisfitOut mis;
                {
                    py::gil_scoped_release release;
                    mis = vcpy::misfit_of(s, f);
                }
                return py::make_tuple(mis.rms_percent, none_or(mis.chi2));
            },
            "data"_a,
            "The misfit of the model's curve against FieldData, as ``curve --data`` gives it: "
            "(rms_percent, chi2), chi2 None unless every reading has its error.")
        .def(
            "to_bytes", [](const vcpy::Model& s) { return py::bytes(vcpy::model_file_bytes(s)); },
            "A .lyr file that reads back as this model (CR LF, 9 significant digits).")
        .def("__repr__",
             [](const vcpy::Model& s) {
                 // The title goes through Python's repr, which adds quotes and escapes control
                 // characters. A three-layer model titled A shows as <vescontour.Model 'A', 3
                 // layers>.
                 return "<vescontour.Model " + py::repr(py::str(s.title())).cast<std::string>() +
                        ", " + std::to_string(s.layer_count()) + " layers>";
             })
        .def(py::pickle(
            [](const vcpy::Model& s) {
                // The state is a tuple of six whose order the loading function below relies on by
                // index. Title, unit and file are stored as bytes because they need not be valid
                // UTF-8, which a str would require.
                const vcpy::ModelState st = vcpy::state_of(s);
                py::list notes;
                for (const vcpy::ReadNoteOut& n : st.notes)
                    notes.append(py::make_tuple(n.line, n.text));
                return py::make_tuple(py::bytes(st.title), py::bytes(st.unit), py::bytes(st.file),
                                      array_of(st.depth), array_of(st.resistivity), notes);
            },
            [](const py::tuple& t) {
                // Tests the size before the entries are reached by index. A new field in the state
                // means a change to this number and to the tuple above together.
                if (t.size() != 6) throw py::value_error("not the state of a vescontour.Model");
                vcpy::ModelState st;
                st.title = t[0].cast<std::string>();
                st.unit = t[1].cast<std::string>();
                st.file = t[2].cast<std::string>();
                // The values were saved as float32, are widened to double by doubles and narrowed
                // again here. Every float is exact as a double, so the depths come back unchanged.
                for (double v : doubles(t[3], "depth")) st.depth.push_back(static_cast<float>(v));
                for (double v : doubles(t[4], "resistivity"))
                    st.resistivity.push_back(static_cast<float>(v));
                for (const py::handle n : t[5].cast<py::list>()) {
                    const py::tuple pair = n.cast<py::tuple>();
                    st.notes.push_back({pair[0].cast<int>(), pair[1].cast<std::string>()});
                }
                return vcpy::model_of_state(st);
            }));

    m.def(
        "read_model",
        [](const py::object& path) {
            // The path is encoded while the GIL is held; the reading that follows works on the C++
            // string alone, so other threads can run while the file is read.
            const std::string host = host_path(path);
            vcpy::Model model;
            {
                py::gil_scoped_release release;
                model = vcpy::read_model(host);
            }
            return model;
        },
        "path"_a,
        R"doc(Reads a .lyr file as ``report`` reads it and returns its Model.

A failure of the file (53 File not found, 62 Input past end of file, ...) raises
vescontour.Error with its number; what the reading noticed is in Model.notes.)doc");
    m.def(
        "parse_model",
        [](const py::bytes& data, const py::object& name) {
            // Copies the bytes with their full length, NUL bytes included, so the reader works on
            // memory of its own. The copy is then moved into the call and not made a second time.
            std::string bytes = data;
            const std::string shown = name.is_none() ? "" : host_path(name);
            vcpy::Model model;
            {
                py::gil_scoped_release release;
                model = vcpy::parse_model(std::move(bytes), shown);
            }
            return model;
        },
        "data"_a, "name"_a = py::none(),
        "Reads the bytes of a .lyr file as read_model() reads the file; name is the file's "
        "name for messages.");
    m.def(
        "curves",
        [](const py::object& spacings, const py::object& models, const py::object& resistivity,
           const py::object& thickness, const py::object& mn2, const std::string& array) {
            // The array choice and the spacings are common to both ways of giving models and are
            // checked first, so a bad one is reported whichever way is used.
            const vcpy::ArrayOut a = array_choice(array, mn2);
            const std::vector<double> at = doubles(spacings, "spacings");
            std::vector<double> out;
            std::size_t rows = 0;
            if (!models.is_none()) {
                // Either one of the two arrays beside models is enough for the error, so that no
                // argument is silently ignored.
                if (!resistivity.is_none() || !thickness.is_none()) {
                    throw py::value_error("give models, or resistivity and thickness, not both");
                }
                std::vector<vcpy::Model> list;
                // Takes any iterable, a generator included, and copies each model into the list.
                // The row count therefore comes from the list and not from the argument.
                for (const py::handle h : models) list.push_back(model_in(h));
                rows = list.size();
                // The release lasts to the end of this branch only, so the GIL is held again when
                // the result array is made after the if. The other branch does the same.
                py::gil_scoped_release release;
                out = vcpy::curves_of_models(list, at, a);
            } else {
                if (resistivity.is_none() || thickness.is_none()) {
                    throw py::value_error("give models, or resistivity and thickness");
                }
                // doubles would refuse two dimensions, so the arrays are converted here directly.
                // A null array has to be tested before its ndim is read, which the order of the
                // test below sees to.
                DoubleArray rho = DoubleArray::ensure(resistivity);
                DoubleArray h = DoubleArray::ensure(thickness);
                if (!rho || !h || rho.ndim() != 2 || h.ndim() != 2) {
                    throw py::value_error(
                        "resistivity and thickness must be 2-D arrays of numbers");
                }
                rows = static_cast<std::size_t>(rho.shape(0));
                const auto layers = static_cast<std::size_t>(rho.shape(1));
                // One is added to the thickness columns instead of taken from layers, which is
                // unsigned. Resistivity of shape (5, 3) wants thickness of shape (5, 2), and a
                // single layer, a half-space, wants (m, 0).
                if (static_cast<std::size_t>(h.shape(0)) != rows || layers == 0 ||
                    static_cast<std::size_t>(h.shape(1)) + 1 != layers) {
                    throw py::value_error("thickness must be of shape (" + std::to_string(rows) +
                                          ", " + std::to_string(layers ? layers - 1 : 0) +
                                          ") for resistivity of shape (" + std::to_string(rows) +
                                          ", " + std::to_string(layers) + ")");
                }
                // DoubleArray forces C order, so the copy runs row by row whatever the caller's
                // layout was: layer j of model i is at r[i * layers + j], and its thickness at t[i
                // * (layers - 1) + j].
                std::vector<double> r(rho.data(), rho.data() + rho.size());
                std::vector<double> t(h.data(), h.data() + h.size());
                py::gil_scoped_release release;
                out = vcpy::curves_of_layers(r, t, rows, layers, at, a);
            }
            // One row a model and one column a spacing. The shape is taken on trust by numpy, so
            // out has to hold exactly rows times at.size() values: 5 models at 20 spacings need
            // 100.
            return array_of(std::move(out),
                            {static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(at.size())});
        },
        "spacings"_a, py::kw_only(), "models"_a = py::none(), "resistivity"_a = py::none(),
        "thickness"_a = py::none(), "mn2"_a = py::none(), "array"_a = "schlumberger",
        R"doc(The curves of many models at the same spacings in one call: a 2-D array,
one row a model, one column a spacing.

Either models, a sequence of Model; or resistivity of shape (m, n) and
thickness of shape (m, n - 1), m models of n layers (float64, used as they
are). spacings, mn2 and array as Model.curve takes them.)doc");
    m.def(
        "read_field_data",
        [](const py::object& path) {
            const std::string host = host_path(path);
            vcpy::FieldOut f;
            {
                py::gil_scoped_release release;
                f = vcpy::read_field_data(host);
            }
            // The GIL is held again here. The original path object is used for the name, not the
            // host bytes that opened the file.
            return field_value(std::move(f), python_name(path));
        },
        "path"_a,
        "Reads a field-data CSV file as ``curve --data`` and ``invert`` read it: a FieldData. "
        "ValueError naming the file and the row when it does not parse; vescontour.Error when "
        "it cannot be read.");
    m.def(
        "parse_field_data",
        [](const py::bytes& data, const py::object& name) {
            const std::string bytes = data;
            const std::string shown = name.is_none() ? "" : host_path(name);
            vcpy::FieldOut f;
            {
                py::gil_scoped_release release;
                f = vcpy::parse_field_data(bytes, shown);
            }
            // Without a name the file is None; the empty string in shown served only the parser.
            return field_value(std::move(f),
                               name.is_none() ? py::object(py::none()) : python_name(name));
        },
        "data"_a, "name"_a = py::none(),
        "Reads the bytes of a field-data CSV file as read_field_data() reads the file.");
    m.def(
        "invert",
        [](const py::object& data, const py::object& layers, const std::vector<std::string>& fix,
           bool smooth, bool ranges, std::uint64_t seed, int models, const py::object& title,
           const std::string& unit) {
            const vcpy::FieldOut f = field_in(data);
            vcpy::InvertIn in;
            // 0 is the value that asks for the number of layers to be chosen, and None is mapped
            // to it. A 0 given by the caller would pass for that request, so the next test refuses
            // it. Other counts are passed on as they are.
            in.layers = layers.is_none() ? 0 : layers.cast<int>();
            if (!layers.is_none() && in.layers == 0)
                throw py::value_error("layers wants 2 to 12, not 0");
            in.smooth = smooth;
            in.fixes = fix;
            in.ranges = ranges;
            in.seed = seed;
            in.models = models;
            // Tested whether or not ranges are asked for, so models=0 is an error even in a plain
            // fit, and before the long work starts.
            if (models < 1) throw py::value_error("models wants 1 or more");
            // None leaves the title as InvertIn sets it up.
            if (!title.is_none()) in.title = title.cast<std::string>();
            in.unit = unit;
            vcpy::InvertOut out;
            {
                py::gil_scoped_release release;
                out = vcpy::invert(f, in);
            }
            // The arguments are positional and follow the order Inversion expects. C++ does not
            // fix the order in which they are evaluated, but each move empties a different member,
            // so no argument reads what another has taken. The ranges are converted only if the
            // inversion returned them.
            return types().attr("Inversion")(
                out.model, py::bytes(out.model_file), array_of(std::move(out.resistivity)),
                array_of(std::move(out.thickness)), out.chi2, out.rms_percent, out.iterations,
                out.roughness, out.assumed_errors,
                out.ranges ? ranges_value(std::move(*out.ranges)) : py::object(py::none()),
                out.doi);
        },
        "data"_a, py::kw_only(), "layers"_a = py::none(), "fix"_a = std::vector<std::string>{},
        "smooth"_a = false, "ranges"_a = false, "seed"_a = 1, "models"_a = 60,
        "title"_a = py::none(), "unit"_a = "",
        R"doc(Fits a layered model to FieldData, as ``vescontour invert`` does; an Inversion.

layers: 2 to 12, or None for the count up to 8 of least BIC (X2 + k ln N),
with at most half as many free parameters k as readings N. fix: held values
as "rho2=15", "h1=1.5" or "d2=12" (a depth, held to 0.1 %). smooth: 30
layers, the roughness penalised (no layers, fix or ranges with it). ranges: also explore
the models that fit as well (invert --ranges), with the sampler's seed and
the number of models it keeps. title (default: the data file's name) and
unit (default: the data's, else M) name the model. The Inversion's doi is the
depth of investigation (NaN where none is known); in the ranges an end that
the data leave open is NaN, and each pick band says whether its best depth
lies below the doi. Readings without an error are taken at 3 %. ValueError
for data too few for the layers, a bad fix, or a bad option.)doc");
    m.def(
        "section_contours",
        [](const py::object& models, const py::object& positions, const py::object& elevations) {
            std::vector<vcpy::StationIn> stations;
            // Each station starts at position 0 and elevation 0 with its own copy of the model.
            // The number of stations is what the two optional lists are measured against, so this
            // loop has to come first.
            for (const py::handle h : models) stations.push_back({model_in(h), 0, 0});
            if (!positions.is_none()) {
                // One position for each model. They are narrowed to float32, so close ones can
                // fall together: 100000.001 and 100000.002 both become 100000.
                const std::vector<double> p = doubles(positions, "positions");
                if (p.size() != stations.size())
                    throw py::value_error("one position a model, not " + std::to_string(p.size()));
                for (std::size_t i = 0; i < p.size(); ++i)
                    stations[i].position = static_cast<float>(p[i]);
            } else {
                // Without positions the stations stand at 0, 1, 2 and so on, in the order of the
                // models.
                for (std::size_t i = 0; i < stations.size(); ++i)
                    stations[i].position = static_cast<float>(i);
            }
            // No elevations leaves the 0 set when the stations were made.
            if (!elevations.is_none()) {
                const std::vector<double> e = doubles(elevations, "elevations");
                if (e.size() != stations.size())
                    throw py::value_error("one elevation a model, not " + std::to_string(e.size()));
                for (std::size_t i = 0; i < e.size(); ++i)
                    stations[i].elevation = static_cast<float>(e[i]);
            }
            std::vector<vcpy::ContourPiece> pieces;
            {
                py::gil_scoped_release release;
                pieces = vcpy::section_contours(stations);
            }
            py::list out;
            // The class is looked up once, outside the loop, and only after the GIL has been taken
            // back.
            py::object line = types().attr("ContourLine");
            // The pieces keep the order in which they were found. Each one's vectors are moved
            // into its arrays, so pieces holds only empty vectors after the loop.
            for (vcpy::ContourPiece& p : pieces) {
                out.append(line(py::float_(p.level), array_of(std::move(p.position)),
                                array_of(std::move(p.depth))));
            }
            return out;
        },
        "models"_a, "positions"_a = py::none(), "elevations"_a = py::none(),
        R"doc(The contour lines of the section under a line of models, as ``section`` finds
them: a list of ContourLine (level, position, depth), the levels in order and
the pieces of each level in the order ``section --contours`` numbers them.

positions along the line (default 0, 1, 2, ...; stored as float32, as the line
file's are), elevations of the ground (default 0; they change no depth).
ValueError for fewer than two models, two at one position, or a profile whose
depths do not increase.)doc");
    m.def(
        "contour_levels", [] { return array_of(vcpy::contour_levels()); },
        "The 24 contour levels (float32): 1, 1.5, 2, 3, 4.5 and 7 times 1, 10, 100 and 1000.");
    // Bound directly, without a release of the GIL: it is a single call that takes a number and
    // gives a text.
    m.def("error_text", &vcpy::error_text_of, "number"_a,
          "The text of a run-time error number (62: 'Input past end of file').");
}
