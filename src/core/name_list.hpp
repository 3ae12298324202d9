// The entries of one pick menu. Entry 0 is never used; entries 1 .. count hold
// the names, the count travelling beside the list. The list grows as needed and
// entries above the count keep what an earlier, longer filling left there.
//
// Beside each name an entry keeps the host name it was made from, when it was
// made from one: the menu shows the name, and choosing it opens that entry.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace vc::core {

class NameList {
  public:
    // The entry, or the empty text for one never written.
    const std::string& at(int i) const { return entry(i).text; }
    // The host name entry i was made from, or the empty text for an entry
    // made otherwise ("CHANGE DRIVE", "DONE") or never written.
    const std::string& host_name(int i) const { return entry(i).host_name; }

    void set(int i, std::string text, std::string host_name = {}) {
        if (i < 0) return;
        if (static_cast<std::size_t>(i) >= entries_.size()) entries_.resize(i + 1);
        entries_[i] = {std::move(text), std::move(host_name)};
    }
    // Exchanges two entries, each name with its host name.
    void swap_entries(int i, int j) {
        if (i < 0 || j < 0) return;
        const std::size_t needed = static_cast<std::size_t>(std::max(i, j)) + 1;
        if (entries_.size() < needed) entries_.resize(needed);
        std::swap(entries_[i], entries_[j]);
    }

  private:
    struct Entry {
        std::string text;
        std::string host_name;
    };
    const Entry& entry(int i) const {
        static const Entry empty;
        return i >= 0 && static_cast<std::size_t>(i) < entries_.size() ? entries_[i] : empty;
    }

    std::vector<Entry> entries_ = std::vector<Entry>(1);
};

}  // namespace vc::core
