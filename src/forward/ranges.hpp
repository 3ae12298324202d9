// The ranges of an inversion as a picture shows them and a ranges file
// carries them.
#pragma once

#include <vector>

namespace vc::forward {

// The models that fit as well as the plotted one (invert --ranges): the
// envelope of their staircases, the least and greatest resistivity at each
// depth, and each pick's depth band.
struct RangesOverlay {
    // The envelope; an open end (the data set no limit there) runs to the
    // frame.
    std::vector<double> depth, lo, hi;
    std::vector<bool> lo_open, hi_open;
    struct Band {
        double contour = 0.0, shallowest = 0.0, deepest = 0.0;
        int crossing = 1;  // which crossing of its level from the top
        bool open_shallow = false, open_deep = false;
    };
    std::vector<Band> bands;
    double doi = 0.0;  // the depth of investigation; 0: none given
};

}  // namespace vc::forward
