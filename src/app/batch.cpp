#include "app/batch.hpp"

#include "core/error.hpp"
#include "core/sounding.hpp"
#include "host/file_table.hpp"

namespace vc {

int run_report(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    int status = 0;
    for (const std::string& path : paths) {
        FileTable files;
        try {
            files.open_host(1, path);
            process_sounding(files, 1, levels, s);
            const std::string bytes = report_bytes(s);
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
                std::fflush(out) != 0) {
                std::fprintf(err, "vescontour: cannot write the report of %s\n", path.c_str());
                return 1;
            }
        } catch (const RunTimeError& e) {
            std::fprintf(err, "vescontour: %s: %s (error %d)\n", path.c_str(),
                         std::string(error_text(e.number())).c_str(), e.number());
            status = 1;
        }
    }
    return status;
}

}  // namespace vc
