// vescontour: the interactive program, or one of the batch commands.
#include <cstdio>
#include <exception>
#include <new>

#include "app/cli/run.hpp"
#include "core/text.hpp"

int main(int argc, char** argv) {
    // Caught here, so that unwinding gives the terminal back on the way out.
    try {
        return vc::app::run_command_line(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vescontour: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vescontour: %s\n", vc::core::shown_text(e.what()).c_str());
    }
    return 1;
}
