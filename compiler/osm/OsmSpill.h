#pragma once
// The tables of the OpenStreetMap reader that grow with the input. Each has its share of
// the memory budget: while it fits, it lives in memory as it always did; past it, it
// moves to a temporary file (store/TemporaryFileStream.h: unnamed in TMPDIR, mode 0600,
// gone with its descriptor, so with the process however it ends) and is read back in
// sequential passes: a stream read from its start, or runs sorted in memory, written one
// after the other and merged.
#include "store/LargeArray.h"
#include "store/TemporaryFileStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarn {

/// The memory of one compile: the budget, less what the reader needs besides its tables
/// (libosmium's queues and buffers, the program, the compile buffer, the thinning lists),
/// shared among the tables.
class TOsmMemory {
  public:
    /// What the reader needs besides its tables, whatever the input.
    static constexpr uint64_t Reserve = uint64_t(96) << 20;

    /// `budget` in bytes; 0 means the default (DefaultMemoryBudget).
    explicit TOsmMemory(uint64_t budget);

    uint64_t Budget() const { return fBudget; }
    /// `part` of the tables' memory, in bytes.
    uint64_t Share(double part) const { return uint64_t(double(fTables) * part); }

  private:
    uint64_t fBudget;
    uint64_t fTables;
};

/// A temporary file of the reader. Its failures name it as such.
class TSpillFile {
  public:
    TSpillFile();
    /// Appends n bytes; returns the offset they start at.
    uint64_t Append(const void* data, uint64_t n);
    /// Reads n bytes that were written, from `offset`.
    void ReadAt(void* data, uint64_t n, uint64_t offset);
    uint64_t Size() const { return fSize; }

    /// What all the reader's temporary files of this process took, in bytes.
    static uint64_t BytesWritten();

  private:
    TTemporaryFileStream fStream;
    uint64_t fSize = 0;
};

/// Bytes written once, in order, then read once from the start. They stay in memory while
/// they fit `memoryBytes`; past that, they go to a file through a buffer of that size.
class TSpillStream {
  public:
    explicit TSpillStream(uint64_t memoryBytes);

    void Append(const void* data, size_t n);
    template <typename T> void AppendValue(const T& value) { Append(&value, sizeof value); }

    /// Ends the writing; reading starts at the first byte.
    void StartReading();
    /// The next n bytes; reading past what was written is a broken contract.
    void Read(void* data, size_t n);
    template <typename T> T ReadValue() {
        T value;
        Read(&value, sizeof value);
        return value;
    }

    bool Spilled() const { return bool(fFile); }
    void Release();

  private:
    void Flush();

    uint64_t fLimit;
    TLargeArray<uint8_t> fBuffer;
    std::unique_ptr<TSpillFile> fFile;
    size_t fReadPos = 0;    // in fBuffer
    uint64_t fFileNext = 0; // the file's offset of the next window
    bool fReading = false;  // the buffer is a window of the file
};

/// Bytes appended at the end and read anywhere. They stay in memory while they fit
/// `memoryBytes`; past that, they go to a file through a buffer of that size, and each
/// read of them is a read of the file.
class TSpillBlob {
  public:
    explicit TSpillBlob(uint64_t memoryBytes);
    /// Appends n bytes; returns the offset they start at.
    uint64_t Append(const void* data, size_t n);
    /// Ends the appending; returns the size.
    uint64_t Seal();
    void Read(void* data, size_t n, uint64_t offset);
    bool Spilled() const { return bool(fFile); }

  private:
    static constexpr uint64_t ReadWindow = 64 << 10;

    uint64_t fLimit;
    TLargeArray<uint8_t> fBuffer; // the bytes not yet written; once sealed, a read window
    std::unique_ptr<TSpillFile> fFile;
    uint64_t fSize = 0;
    uint64_t fWindowFrom = 0; // the offset of the read window
};

/// Entries added in any order and read back in the order of their operator<, with a
/// `int64_t Key() const` that the reading seeks by. The entries stay in one array while
/// they fit `memoryBytes`, and are sorted there (Entries()); past that, each full array is
/// sorted and written as a run, and the runs are merged as they are read, each through a
/// window of an equal part of the memory.
template <typename TEntry> class TSortedRuns {
    static_assert(std::is_trivially_copyable_v<TEntry>);

  public:
    /// Runs of at most `maxRun` entries.
    explicit TSortedRuns(uint64_t memoryBytes, uint64_t maxRun = UINT64_MAX)
        : fCapacity(std::clamp<uint64_t>(memoryBytes / sizeof(TEntry), MinWindow * 2,
                                         std::max<uint64_t>(maxRun, MinWindow * 2))) {}

    void Add(const TEntry& entry) {
        fEntries.push_back(entry);
        if (fEntries.size() >= fCapacity)
            WriteRun();
    }
    /// Whether Add's array is full (for a caller that writes its own runs).
    bool Full() const { return fEntries.size() >= fCapacity; }
    /// The array that Add fills; a caller that writes its own runs fills it, sorts it and
    /// passes it to WriteSortedRun.
    TLargeArray<TEntry>& Entries() { return fEntries; }
    const TLargeArray<TEntry>& Entries() const { return fEntries; }
    /// Writes the array, sorted already, as a run, and empties it.
    void WriteSortedRun() {
        if (!fFile)
            fFile = std::make_unique<TSpillFile>();
        if (fEntries.empty())
            return;
        const uint64_t from = fFile->Append(fEntries.data(), fEntries.size() * sizeof(TEntry));
        fRuns.push_back({from / sizeof(TEntry), fEntries.size()});
        fEntries.clear();
    }
    /// How many runs were written.
    size_t RunCount() const { return fRuns.size(); }
    bool Spilled() const { return bool(fFile); }

    /// Ends the adding. In memory the entries are sorted in place; when runs were written,
    /// the rest becomes the last run and the merge starts at the first entries.
    void Seal() {
        if (!fFile) {
            std::sort(fEntries.begin(), fEntries.end());
            return;
        }
        WriteRun();
        fEntries.Release();
        const size_t window =
            std::max<uint64_t>(MinWindow, fCapacity / std::max<size_t>(1, fRuns.size()));
        fWindows.resize_for_overwrite(window * fRuns.size());
        for (size_t r = 0; r < fRuns.size(); ++r) {
            fRuns[r].Window = fWindows.data() + r * window;
            fRuns[r].WindowSize = window;
        }
        SeekAll(INT64_MIN);
    }

    // The merge, after Seal of runs. The head is the least entry not yet taken.

    /// The least entry not yet taken, or nullptr at the end.
    const TEntry* Head() const { return fHeap.empty() ? nullptr : &Current(fHeap.front()); }
    /// Takes the head.
    void Pop() {
        const uint32_t r = PopHeap();
        Advance(fRuns[r]);
        PushIfLeft(r);
    }
    /// Moves on to the first entry whose key is not below `key`, which must not be below
    /// the keys taken: runs whose next entries are below it are searched, not walked.
    void SkipTo(int64_t key) {
        while (!fHeap.empty() && Current(fHeap.front()).Key() < key) {
            const uint32_t r = PopHeap();
            SeekRun(fRuns[r], key, false);
            PushIfLeft(r);
        }
    }
    /// Starts the merge again at the first entry whose key is not below `key`.
    void SeekAll(int64_t key) {
        fHeap.clear();
        for (uint32_t r = 0; r < fRuns.size(); ++r) {
            SeekRun(fRuns[r], key, true);
            PushIfLeft(r);
        }
    }

    void Release() {
        fEntries.Release();
        fWindows.Release();
        fRuns.clear();
        fHeap.clear();
        fFile.reset();
    }

  private:
    static constexpr uint64_t MinWindow = 1;
    // The entries read around one found by a binary search.
    static constexpr size_t SeekWindow = 256;

    struct TRun {
        uint64_t From = 0;  // its first entry's index in the file
        uint64_t Count = 0; // its entries
        TEntry* Window = nullptr;
        size_t WindowSize = 0;
        uint64_t WindowFrom = 0; // the index in the run of the window's first entry
        size_t Loaded = 0;       // entries in the window
        size_t Pos = 0;          // the current entry in the window
        bool Left() const { return Pos < Loaded; }
    };

    void WriteRun() {
        std::sort(fEntries.begin(), fEntries.end());
        WriteSortedRun();
    }

    const TEntry& Current(uint32_t r) const { return fRuns[r].Window[fRuns[r].Pos]; }

    // The heap's order: the least entry first, of the earlier run among equal ones.
    bool After(uint32_t a, uint32_t b) const {
        const TEntry& x = Current(a);
        const TEntry& y = Current(b);
        if (y < x)
            return true;
        if (x < y)
            return false;
        return a > b;
    }
    uint32_t PopHeap() {
        std::pop_heap(fHeap.begin(), fHeap.end(),
                      [this](uint32_t a, uint32_t b) { return After(a, b); });
        const uint32_t r = fHeap.back();
        fHeap.pop_back();
        return r;
    }
    void PushIfLeft(uint32_t r) {
        if (!fRuns[r].Left())
            return;
        fHeap.push_back(r);
        std::push_heap(fHeap.begin(), fHeap.end(),
                       [this](uint32_t a, uint32_t b) { return After(a, b); });
    }

    // Reads up to `count` entries of the run from its `at`-th on into its window.
    void Load(TRun& run, uint64_t at, size_t count) {
        run.WindowFrom = at;
        run.Pos = 0;
        run.Loaded = size_t(std::min<uint64_t>(std::min(count, run.WindowSize),
                                               run.Count - std::min(at, run.Count)));
        if (run.Loaded > 0)
            fFile->ReadAt(run.Window, run.Loaded * sizeof(TEntry),
                          (run.From + at) * sizeof(TEntry));
    }
    void Advance(TRun& run) {
        if (++run.Pos == run.Loaded)
            Load(run, run.WindowFrom + run.Loaded, run.WindowSize);
    }
    int64_t KeyAt(const TRun& run, uint64_t i) {
        if (i >= run.WindowFrom && i < run.WindowFrom + run.Loaded)
            return run.Window[i - run.WindowFrom].Key();
        TEntry entry;
        fFile->ReadAt(&entry, sizeof entry, (run.From + i) * sizeof(TEntry));
        return entry.Key();
    }
    // Puts the run on its first entry whose key is not below `key`: from its start, or
    // from where it is. Within the window when the entry is there; else by a binary search
    // of the file, an entry read at a time, and a small window read around the entry
    // found: a file not sorted by id seeks back and forth, and would read whole windows
    // for an entry or two.
    void SeekRun(TRun& run, int64_t key, bool fromStart) {
        const auto below = [](const TEntry& e, int64_t k) { return e.Key() < k; };
        uint64_t low = fromStart ? 0 : run.WindowFrom + run.Pos, high = run.Count;
        if (run.Loaded > 0) {
            const bool startsBelow = run.WindowFrom == 0 || run.Window[0].Key() < key;
            const bool endsAbove = run.Window[run.Loaded - 1].Key() >= key;
            if (startsBelow && endsAbove) {
                TEntry* from = run.Window + (fromStart ? 0 : run.Pos);
                run.Pos = size_t(std::lower_bound(from, run.Window + run.Loaded, key, below) -
                                 run.Window);
                return;
            }
            if (!endsAbove)
                low = std::max(low, run.WindowFrom + run.Loaded);
            else
                high = std::min(high, run.WindowFrom);
        }
        while (low < high) {
            const uint64_t middle = low + (high - low) / 2;
            if (KeyAt(run, middle) < key)
                low = middle + 1;
            else
                high = middle;
        }
        const size_t window = std::min(SeekWindow, run.WindowSize);
        const uint64_t start = low - std::min<uint64_t>(low, window / 2);
        Load(run, start, window);
        run.Pos = size_t(low - start);
    }

    uint64_t fCapacity;
    TLargeArray<TEntry> fEntries;
    std::unique_ptr<TSpillFile> fFile;
    std::vector<TRun> fRuns;
    TLargeArray<TEntry> fWindows;
    std::vector<uint32_t> fHeap;
};

} // namespace quarn
