#pragma once

#include <cassert>
#include <vector>

// The cells a block dissolve has not revealed yet, as one or more lists of cell numbers. A
// uniform choice among the free cells of a list is one random index into it, however few
// cells are left; the chosen cell leaves the list by taking the list's last cell into its
// place. reset() sizes the storage (the only allocation, done by an effect's start), so that
// taking cells during the steps never allocates.
class FreeCellLists {
public:
    // Makes `lists` lists, each holding the cells 0 .. cellsPerList - 1.
    void reset(int lists, int cellsPerList)
    {
        assert(lists >= 0 && cellsPerList >= 0);
        stride_ = cellsPerList;
        cells_.resize(size_t(lists) * size_t(cellsPerList));
        counts_.assign(size_t(lists), cellsPerList);
        for (size_t i = 0; i < cells_.size(); ++i)
            cells_[i] = int(i % size_t(cellsPerList));
    }

    // How many cells the list still holds.
    int count(int list) const { return counts_[size_t(list)]; }

    // Removes and returns the cell at position index (0 .. count(list) - 1) of the list.
    int take(int list, int index)
    {
        int& count = counts_[size_t(list)];
        assert(index >= 0 && index < count);
        int* cells = cells_.data() + size_t(list) * size_t(stride_);
        const int cell = cells[index];
        cells[index] = cells[--count];
        return cell;
    }

private:
    int stride_ = 0;
    std::vector<int> cells_;
    std::vector<int> counts_;
};
