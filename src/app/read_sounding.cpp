#include "app/read_sounding.hpp"

#include "core/error.hpp"
#include "core/text.hpp"
#include "host/file_table.hpp"

namespace vc {

bool read_sounding(const std::string& path, const ContourLevels& levels, Sounding& s,
                   std::FILE* err) {
    FileTable files;
    try {
        files.open_host(1, path);
        process_sounding(files, 1, levels, s);
        return true;
    } catch (const RunTimeError& e) {
        std::fprintf(err, "vescontour: %s: %s (error %d)\n", shown_name(path).c_str(),
                     std::string(error_text(e.number())).c_str(), e.number());
        return false;
    }
}

}  // namespace vc
