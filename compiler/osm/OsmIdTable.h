#pragma once
// A table of values by OpenStreetMap id, filled before a pass over a file and looked up
// once for each object of the pass.
#include "store/LargeArray.h"

#include <algorithm>
#include <cstdint>

namespace quarn {

/// Entries (id, value), any number per id. Add them all, Seal once, then Find. Objects of
/// an extract come in ascending id order: a lookup then moves on from the one before, so
/// a pass costs about one step per object and per entry. An id lower than the one before
/// is found by binary search behind the last, an id far ahead by galloping, so an
/// unsorted file costs a logarithm of the entries per lookup.
template <typename TValue> class TOsmIdTable {
  public:
    void Add(int64_t id, TValue value) { fEntries.push_back({id, value}); }

    /// Orders the entries by id, the values of one id by value. In place: the table is the
    /// largest thing a compilation holds, and a stable sort would need a second copy.
    void Seal() {
        std::sort(fEntries.begin(), fEntries.end(), [](const TEntry& a, const TEntry& b) {
            return a.Id < b.Id || (a.Id == b.Id && a.Value < b.Value);
        });
        fCursor = 0;
        fLastId = INT64_MIN;
    }

    /// Calls found(value) for every entry of `id`.
    template <typename TFound> void Find(int64_t id, TFound&& found) {
        const auto before = [](const TEntry& e, int64_t v) { return e.Id < v; };
        if (id < fLastId) {
            fCursor =
                size_t(std::lower_bound(fEntries.begin(), fEntries.begin() + fCursor, id, before) -
                       fEntries.begin());
        } else if (fCursor < fEntries.size() && fEntries[fCursor].Id < id) {
            // Galloping: the steps double until one passes the id, which then lies in the
            // last step. A sorted file moves a step or two at a time; an unsorted one
            // jumps far ahead and back, and a walk one entry at a time would make its
            // passes take the square of the time.
            size_t from = fCursor, step = 1;
            while (from + step < fEntries.size() && fEntries[from + step].Id < id) {
                from += step;
                step *= 2;
            }
            const size_t to = std::min(from + step, fEntries.size());
            fCursor = size_t(
                std::lower_bound(fEntries.begin() + from + 1, fEntries.begin() + to, id, before) -
                fEntries.begin());
        }
        fLastId = id;
        // The cursor stays on the first entry of this id, so the same id found again (a
        // file that holds an object twice) finds its entries again.
        for (size_t i = fCursor; i < fEntries.size() && fEntries[i].Id == id; ++i)
            found(fEntries[i].Value);
    }

    /// True when the table holds no entry at all.
    bool Empty() const { return fEntries.empty(); }

    /// Frees the entries.
    void Clear() {
        fEntries.Release();
        fCursor = 0;
        fLastId = INT64_MIN;
    }

  private:
    struct TEntry {
        int64_t Id;
        TValue Value;
    };
    TLargeArray<TEntry> fEntries;
    size_t fCursor = 0;
    int64_t fLastId = INT64_MIN;
};

} // namespace quarn
