#pragma once
// Long sounds kept losslessly packed, a block at a time: each block of kPackBlock samples is
// decoded on its own (a fixed polynomial predictor of order 0 to 3 and Rice-coded residuals,
// or the samples verbatim where that would not shrink them), so a voice playing a packed
// sound decodes one block ahead of where it plays and nothing more, and what it reads is the
// 16-bit samples exactly as they were packed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gx {

using Pcm = std::int16_t;

inline constexpr std::size_t kPackBlock = 4096;

class PackedPcm {
public:
    PackedPcm() = default;
    // Adds samples at the end; every call but the last must bring a multiple of kPackBlock.
    void append(std::span<const Pcm> samples);
    // Gives back the spare capacity the appends left.
    void shrink();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t blocks() const { return (size_ + kPackBlock - 1) / kPackBlock; }
    // Samples in `block`: kPackBlock but for the last.
    std::size_t block_size(std::size_t block) const;
    // Decodes `block` into `out`, which has room for block_size(block) samples. Allocates
    // nothing: the audio thread calls it.
    void decode(std::size_t block, Pcm* out) const;
    std::vector<Pcm> decode_all() const;
    // Bytes held, the block table included.
    std::size_t bytes() const;

private:
    struct Scratch;
    void append_block(std::span<const Pcm> block, Scratch& scratch);
    void put_sample(Pcm s);

    std::size_t size_ = 0;
    std::vector<std::uint32_t> offsets_;  // where each block starts in bytes_
    std::vector<std::uint8_t> bytes_;     // ends in slack for the decoder's 64-bit loads
};

PackedPcm pack_pcm(std::span<const Pcm> samples);

}  // namespace gx
