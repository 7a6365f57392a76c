/*
 * Keeps each text in one heap block with an atomic count and hands out pointers to it. A block
 * starts at one reference, which its first SharedText owns; copies add one, and reset takes one
 * away and deletes the block with the last. Lasting blocks skip the count altogether.
 */
#include "engine/shared_text.h"

#include <atomic>
#include <functional>

namespace quarrow {

struct SharedText::Block {
  explicit Block(std::string_view s, bool forever = false) : lasting(forever), text(s) {}
  std::atomic<uint32_t> refs{1};
  const bool lasting;  // never counted, never freed
  Block* nextLasting = nullptr;
  const std::string text;
};

namespace {

// Every lasting block, linked from here, stays reachable to the end of
// the process, also once the statics that held its copies are gone.
std::atomic<SharedText::Block*> gLastingBlocks{nullptr};

}  // namespace

SharedText SharedText::Lasting(std::string_view text) {
  auto* block = new Block(text, true);
  block->nextLasting = gLastingBlocks.load(std::memory_order_relaxed);
  // A failed exchange writes the current head into nextLasting, so the retry needs nothing in the
  // loop body.
  while (!gLastingBlocks.compare_exchange_weak(block->nextLasting, block, std::memory_order_release,
                                               std::memory_order_relaxed)) {
  }
  return SharedText(Adopt{}, block);
}

SharedText::SharedText(std::string_view text) : block_(new Block(text)) {}

SharedText::SharedText(const std::optional<std::string>& text) {
  if (text) block_ = new Block(*text);
}

SharedText::SharedText(const SharedText& other) noexcept : block_(other.block_) {
  // Relaxed is enough: other holds a reference during the call, so the block cannot go away.
  if (block_ != nullptr && !block_->lasting) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

const std::string& SharedText::operator*() const noexcept { return block_->text; }

void SharedText::reset() noexcept {
  if (block_ != nullptr && !block_->lasting && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  block_ = nullptr;
}

PrepaidText::~PrepaidText() {
  // The text itself still holds a reference: giving back the run frees nothing.
  if (prepaid_ != 0) text_.block_->refs.fetch_sub(prepaid_, std::memory_order_relaxed);
}

SharedText PrepaidText::Copy() noexcept {
  SharedText::Block* block = text_.block_;
  if (block == nullptr || block->lasting) return text_;
  if (prepaid_ == 0) {
    // With kRun at 256, the first copy raises the count by 256 and leaves prepaid_ at 255; the
    // next 255 copies touch no atomic.
    block->refs.fetch_add(kRun, std::memory_order_relaxed);
    prepaid_ = kRun;
  }
  --prepaid_;
  return SharedText(SharedText::Adopt{}, block);
}

SharedText SharedTextPool::Share(std::string_view text) {
  const std::size_t hash = std::hash<std::string_view>{}(text);
  Shard& shard = shards_[(hash >> 8) % kShards];
  const std::lock_guard<std::mutex> guard(shard.lock);
  const auto found = shard.texts.find(text);
  if (found != shard.texts.end()) return found->second;
  SharedText shared(text);
  // The key has to view the block's own string, since the caller's text may be gone after the
  // call; the SharedText stored beside it keeps that string alive.
  shard.texts.emplace(std::string_view(*shared), shared);
  return shared;
}

}  // namespace quarrow
