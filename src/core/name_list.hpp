// The entries of one pick menu. Entry 0 is never used; entries 1 .. count hold
// the names, the count travelling beside the list. The list grows as needed and
// entries above the count keep what an earlier, longer filling left there.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace vc {

class NameList {
  public:
    // The entry, or the empty text for one never written.
    const std::string& at(int i) const {
        static const std::string empty;
        return i >= 0 && static_cast<std::size_t>(i) < entries_.size() ? entries_[i] : empty;
    }
    void set(int i, std::string text) {
        if (i < 0) return;
        if (static_cast<std::size_t>(i) >= entries_.size()) entries_.resize(i + 1);
        entries_[i] = std::move(text);
    }
    void swap_entries(int i, int j) {
        if (i < 0 || j < 0) return;
        const std::size_t needed = static_cast<std::size_t>(std::max(i, j)) + 1;
        if (entries_.size() < needed) entries_.resize(needed);
        std::swap(entries_[i], entries_[j]);
    }

  private:
    std::vector<std::string> entries_ = std::vector<std::string>(1);
};

}  // namespace vc
