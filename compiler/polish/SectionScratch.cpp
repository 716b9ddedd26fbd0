/*
 * Lends out one parsed chunk kept in the compile state, uncleared, so later sections can reuse its
 * memory.
 */
#include "SectionScratch.h"

#include <memory>

namespace quarn {

namespace {

struct TSectionScratch final : TReaderScratch {
    TParsedChunk Section;
};

} // namespace

TParsedChunk& SectionScratchOf(TFileCompileState& state) {
    auto* scratch = dynamic_cast<TSectionScratch*>(state.ReaderScratch.get());
    // Null too when the state holds another type of scratch, which is then replaced.
    if (!scratch) {
        auto made = std::make_unique<TSectionScratch>();
        scratch = made.get();
        state.ReaderScratch = std::move(made);
    }
    return scratch->Section;
}

} // namespace quarn
