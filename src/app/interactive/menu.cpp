#include "app/interactive/menu.hpp"

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "screen/routines.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::screen;

namespace {

constexpr int menu_top_row = 2;  // entries start on the row below
constexpr int column_width = 13;
constexpr int max_rows_per_column = 21;
constexpr int visible_columns = 6;
constexpr std::size_t shown_length = 12;

int rows_per_column_for(int count) {
    return std::min(static_cast<int>(std::floor(count / 6.0)) + 1, max_rows_per_column);
}

// The column of entry i, counted from 0; the quotient is a real one.
int column_of(int i, int rows_per_column) {
    return static_cast<int>(std::floor(static_cast<double>(i - 1) / rows_per_column));
}

// Entry i on a screen whose leftmost column shows column first_column.
void place_entry(Screen& screen, int i, int top_row, int rows_per_column, int first_column) {
    ModuleScope guard(Module::DRCT, "place_cursor");
    const int c = column_of(i, rows_per_column);
    screen.place_cursor(top_row + i - c * rows_per_column, column_width * (c - first_column) + 1);
}

class Menu {
  public:
    Menu(Screen& screen, const NameList& entries, int count)
        : screen_(screen),
          entries_(entries),
          count_(count),
          rows_per_column_(rows_per_column_for(count)) {}

    int rows_per_column() const { return rows_per_column_; }

    void draw_entries() {
        const int first = first_column_ * rows_per_column_ + 1;
        const int last = std::min(count_, (first_column_ + visible_columns) * rows_per_column_);
        for (int i = first; i <= last; ++i) {
            place(i);
            screen_.write(shown(i));
        }
    }

    void highlight(int i) {
        place(i);
        show_highlighted(screen_, shown(i));
    }

    void move(int from, int to) {
        place(from);
        screen_.write(shown(from));
        scroll_into_view(to);
        highlight(to);
    }

  private:
    void place(int i) { place_entry(screen_, i, menu_top_row, rows_per_column_, first_column_); }

    std::string shown(int i) const { return entries_.at(i).substr(0, shown_length); }

    // Brings the column of entry i on screen, moving the view as little as it can.
    void scroll_into_view(int i) {
        const int c = column_of(i, rows_per_column_);
        int first = first_column_;
        if (c < first) first = c;
        if (c >= first + visible_columns) first = c - visible_columns + 1;
        if (first == first_column_) return;
        first_column_ = first;
        for (int r = menu_top_row + 1; r <= menu_top_row + rows_per_column_; ++r) {
            screen_.place_cursor(r, 1);
            screen_.write(std::string(column_width * visible_columns, ' '));
        }
        draw_entries();
    }

    Screen& screen_;
    const NameList& entries_;
    int count_;
    int rows_per_column_;
    int first_column_ = 0;
};

}  // namespace

void place_cursor(Screen& screen, int i, int top_row, int rows_per_column) {
    place_entry(screen, i, top_row, rows_per_column, 0);
}

int pick_from_menu(Screen& screen, Keyboard& keyboard, std::string& chosen, const NameList& entries,
                   int count) {
    ModuleScope guard(Module::DRCT, "pick_from_menu");
    screen.set_colours(colour::white, colour::blue);
    if (count <= 0) {
        screen.write_line(" no files exist");
        chosen.clear();
        return 0;
    }
    Menu menu(screen, entries, count);
    menu.draw_entries();
    int current = 1;
    menu.highlight(current);

    const int step = menu.rows_per_column();
    for (;;) {
        const std::string key = keyboard.next_key();
        const bool extended = key.size() == 2;
        const auto k = static_cast<unsigned char>(key.back());
        int target;
        if (extended && k == scan::up) {
            target = current - 1 < 1 ? count : current - 1;
        } else if (extended && k == scan::down) {
            target = current + 1 > count ? 1 : current + 1;
        } else if (extended && k == scan::left) {
            target = std::max(current - step, 1);
        } else if (extended && k == scan::right) {
            target = std::min(current + step, count);
        } else if (extended && k == scan::home) {
            target = 1;
        } else if (extended && k == scan::end) {
            target = count;
        } else if (k == 13) {
            chosen = entries.at(current);
            return current;
        } else {
            continue;
        }
        menu.move(current, target);
        current = target;
    }
}

}  // namespace vc::app
