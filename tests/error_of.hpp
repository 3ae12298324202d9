// The number of the run-time error an action raises, 0 when it raises none.
#pragma once

#include "core/error.hpp"

namespace vc::test {

template <class F>
int error_of(F&& f) {
    try {
        f();
    } catch (const core::RunTimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace vc::test
