#include "OsmSpill.h"

#include "store/Errors.h"
#include "store/MemoryBudget.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quarn {

namespace {

std::atomic<uint64_t> gBytesWritten{0};

// The least buffer of a stream: small enough that a tiny budget sends even a small file's
// tables to disk (as the tests do).
constexpr uint64_t MinBytes = 64;

// The store's temporary files name themselves as the compiled store's; these are the
// reader's.
template <typename TCall> auto Named(const char* what, TCall&& call) {
    try {
        return call();
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), std::string(what) +
                                              " a temporary file of the OpenStreetMap reader");
    }
}

} // namespace

TOsmMemory::TOsmMemory(uint64_t budget) : fBudget(budget ? budget : DefaultMemoryBudget()) {
    // Below the reserve, the tables still get a little: a budget that small cannot be kept,
    // and everything that can go to disk goes there.
    fTables = fBudget > Reserve ? fBudget - Reserve : fBudget / 4;
}

TSpillFile::TSpillFile() = default;

uint64_t TSpillFile::Append(const void* data, uint64_t n) {
    const uint64_t at = fSize;
    Named("cannot write", [&] {
        fStream.SetPosition(at);
        fStream.Write(data, n);
    });
    fSize += n;
    gBytesWritten += n;
    return at;
}

void TSpillFile::ReadAt(void* data, uint64_t n, uint64_t offset) {
    if (offset + n > fSize)
        throw std::logic_error("read past the end of a temporary file of the OpenStreetMap reader");
    Named("cannot read", [&] {
        fStream.SetPosition(offset);
        fStream.ReadExact(data, n);
    });
}

uint64_t TSpillFile::BytesWritten() {
    return gBytesWritten;
}

TSpillStream::TSpillStream(uint64_t memoryBytes)
    : fLimit(std::max<uint64_t>(memoryBytes, MinBytes)) {}

void TSpillStream::Append(const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (n > 0) {
        if (fBuffer.size() >= fLimit)
            Flush();
        const size_t part = std::min<size_t>(n, fLimit - fBuffer.size());
        const size_t at = fBuffer.size();
        fBuffer.resize_for_overwrite(at + part);
        std::memcpy(fBuffer.data() + at, bytes, part);
        bytes += part;
        n -= part;
    }
}

void TSpillStream::Flush() {
    if (!fFile)
        fFile = std::make_unique<TSpillFile>();
    fFile->Append(fBuffer.data(), fBuffer.size());
    fBuffer.clear();
}

void TSpillStream::StartReading() {
    fReadPos = 0;
    if (!fFile)
        return;
    if (!fReading)
        Flush();
    fReading = true;
    fBuffer.clear();
    fFileNext = 0;
}

void TSpillStream::Read(void* data, size_t n) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (n > 0) {
        if (fReadPos == fBuffer.size()) {
            if (!fFile || fFileNext >= fFile->Size())
                throw std::logic_error("read past the end of a stream of the OpenStreetMap reader");
            const uint64_t part = std::min<uint64_t>(fLimit, fFile->Size() - fFileNext);
            fBuffer.resize_for_overwrite(size_t(part));
            fFile->ReadAt(fBuffer.data(), part, fFileNext);
            fFileNext += part;
            fReadPos = 0;
        }
        const size_t part = std::min(n, fBuffer.size() - fReadPos);
        std::memcpy(bytes, fBuffer.data() + fReadPos, part);
        fReadPos += part;
        bytes += part;
        n -= part;
    }
}

void TSpillStream::Release() {
    fBuffer.Release();
    fFile.reset();
    fReadPos = 0;
    fFileNext = 0;
    fReading = false;
}

TSpillBlob::TSpillBlob(uint64_t memoryBytes) : fLimit(std::max<uint64_t>(memoryBytes, MinBytes)) {}

uint64_t TSpillBlob::Append(const void* data, size_t n) {
    const uint64_t at = fSize;
    if (!fFile && fBuffer.size() + n > fLimit)
        fFile = std::make_unique<TSpillFile>();
    if (fFile && fBuffer.size() + n > fLimit) {
        fFile->Append(fBuffer.data(), fBuffer.size());
        fBuffer.clear();
    }
    if (fFile && n > fLimit) {
        fFile->Append(data, n);
    } else {
        const size_t end = fBuffer.size();
        fBuffer.resize_for_overwrite(end + n);
        std::memcpy(fBuffer.data() + end, data, n);
    }
    fSize += n;
    return at;
}

uint64_t TSpillBlob::Seal() {
    if (fFile) {
        fFile->Append(fBuffer.data(), fBuffer.size());
        fBuffer.Release();
        fWindowFrom = fSize; // nothing read yet
    }
    return fSize;
}

void TSpillBlob::Read(void* data, size_t n, uint64_t offset) {
    if (!fFile) {
        std::memcpy(data, fBuffer.data() + offset, n);
        return;
    }
    // The reads of member ways go mostly forward in small steps: a window read at once
    // serves the next ones, and costs little more than a single read when they jump.
    if (offset < fWindowFrom || offset + n > fWindowFrom + fBuffer.size()) {
        const uint64_t size =
            std::min<uint64_t>(std::max<uint64_t>(n, ReadWindow), fFile->Size() - offset);
        fBuffer.resize_for_overwrite(size_t(size));
        fFile->ReadAt(fBuffer.data(), size, offset);
        fWindowFrom = offset;
    }
    std::memcpy(data, fBuffer.data() + (offset - fWindowFrom), n);
}

} // namespace quarn
