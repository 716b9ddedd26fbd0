#pragma once
// A table of values by OpenStreetMap id, filled before a pass over a file and looked up
// once for each object of the pass.
#include "compiler/osm/OsmSpill.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarn {

/// Entries (id, value), any number per id. Add them all, Seal once, then Find. Objects of
/// an extract come in ascending id order: a lookup then moves on from the one before, so
/// a pass costs about one step per object and per entry. An id lower than the one before
/// is found by binary search behind the last, an id far ahead by galloping, so an
/// unsorted file costs a logarithm of the entries per lookup.
/// Past `memoryBytes` of entries the table goes to a temporary file in sorted runs, which
/// a lookup merges: in ascending order each run is read once; an id lower than the one
/// before costs a binary search of every run on disk.
template <typename TValue> class TOsmIdTable {
  public:
    explicit TOsmIdTable(uint64_t memoryBytes = UINT64_MAX) : fRuns(memoryBytes) {}

    void Add(int64_t id, TValue value) { fRuns.Add({id, value}); }

    /// Orders the entries by id, the values of one id by value. In place: the table is the
    /// largest thing a compilation holds, and a stable sort would need a second copy.
    void Seal() {
        fRuns.Seal();
        fCursor = 0;
        fLastId = INT64_MIN;
        fLastValues.clear();
    }

    /// Calls found(value) for every entry of `id`, in the order of the values.
    template <typename TFound> void Find(int64_t id, TFound&& found) {
        if (fRuns.Spilled()) {
            FindMerged(id, found);
            return;
        }
        const TLargeArray<TEntry>& entries = fRuns.Entries();
        const auto before = [](const TEntry& e, int64_t v) { return e.Id < v; };
        if (id < fLastId) {
            fCursor =
                size_t(std::lower_bound(entries.begin(), entries.begin() + fCursor, id, before) -
                       entries.begin());
        } else if (fCursor < entries.size() && entries[fCursor].Id < id) {
            // Galloping: the steps double until one passes the id, which then lies in the
            // last step. A sorted file moves a step or two at a time; an unsorted one
            // jumps far ahead and back, and a walk one entry at a time would make its
            // passes take the square of the time.
            size_t from = fCursor, step = 1;
            while (from + step < entries.size() && entries[from + step].Id < id) {
                from += step;
                step *= 2;
            }
            const size_t to = std::min(from + step, entries.size());
            fCursor = size_t(
                std::lower_bound(entries.begin() + from + 1, entries.begin() + to, id, before) -
                entries.begin());
        }
        fLastId = id;
        // The cursor stays on the first entry of this id, so the same id found again (a
        // file that holds an object twice) finds its entries again.
        for (size_t i = fCursor; i < entries.size() && entries[i].Id == id; ++i)
            found(entries[i].Value);
    }

    /// True when the table holds no entry at all.
    bool Empty() const { return !fRuns.Spilled() && fRuns.Entries().empty(); }
    /// Whether the entries went to disk.
    bool Spilled() const { return fRuns.Spilled(); }

    /// Frees the entries, and the file.
    void Clear() {
        fRuns.Release();
        fCursor = 0;
        fLastId = INT64_MIN;
        fLastValues.clear();
    }

  private:
    struct TEntry {
        int64_t Id;
        TValue Value;
        int64_t Key() const { return Id; }
        friend bool operator<(const TEntry& a, const TEntry& b) {
            return a.Id < b.Id || (a.Id == b.Id && a.Value < b.Value);
        }
    };

    // The merge takes the entries of an id as it passes them: the same id found again
    // finds the values it took.
    template <typename TFound> void FindMerged(int64_t id, TFound& found) {
        if (id != fLastId || fLastId == INT64_MIN) {
            if (id < fLastId)
                fRuns.SeekAll(id);
            else
                fRuns.SkipTo(id);
            fLastValues.clear();
            while (const TEntry* head = fRuns.Head()) {
                if (head->Id != id)
                    break;
                fLastValues.push_back(head->Value);
                fRuns.Pop();
            }
            fLastId = id;
        }
        for (const TValue& value : fLastValues)
            found(value);
    }

    TSortedRuns<TEntry> fRuns;
    size_t fCursor = 0;
    int64_t fLastId = INT64_MIN;
    std::vector<TValue> fLastValues; // of fLastId, in a merge
};

} // namespace quarn
