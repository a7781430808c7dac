// The packed form of long sounds. A block starts on a byte of its own with its kind: the order
// of its predictor, verbatim or constant. A predicted block then holds, as one bit stream (most
// significant bit first), its first `order` samples in 16 bits and the residuals of the rest in
// partitions of kPartition samples, each led by its 5-bit Rice parameter. Residuals of 16-bit
// samples reach 19 bits (order 3 of full-scale alternation: 8 * 32768), so all of the
// arithmetic is in 32 bits.
#include "runtime/audio/packed_pcm.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace gx {

namespace {

constexpr std::size_t kPartition = 256;
constexpr int kMaxOrder = 3;
constexpr std::uint8_t kVerbatim = 4;  // 16 bits a sample, little-endian as in a WAV file
constexpr std::uint8_t kConstant = 5;  // one sample, repeated
constexpr int kMaxRice = 20;           // above the largest residual: a larger one never pays
// The decoder's reader loads 8 bytes at a time up to 8 bytes ahead of where it reads.
constexpr std::size_t kSlack = 16;

std::uint32_t zigzag(std::int32_t r) {
    return (static_cast<std::uint32_t>(r) << 1) ^ static_cast<std::uint32_t>(r >> 31);
}

std::int32_t unzigzag(std::uint32_t u) {
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}

// The sample at i predicted from the `order` before it (i >= order).
std::int32_t predict(const Pcm* x, std::size_t i, int order) {
    switch (order) {
        case 1:
            return x[i - 1];
        case 2:
            return 2 * x[i - 1] - x[i - 2];
        case 3:
            return 3 * x[i - 1] - 3 * x[i - 2] + x[i - 3];
        default:
            return 0;
    }
}

// Writes into the end of `out`, which it grows by the most a block can take.
class BitWriter {
public:
    BitWriter(std::vector<std::uint8_t>& out, std::size_t most_bytes)
        : out_(out), start_(out.size()) {
        out_.resize(start_ + most_bytes + 8);
        at_ = start_;
    }
    // Up to 32 bits, the lowest of `value`.
    void put(std::uint32_t value, int bits) {
        if (bits == 0) return;
        acc_ = (acc_ << bits) | (value & (0xffffffffu >> (32 - bits)));
        n_ += bits;
        if (n_ >= 32) {
            n_ -= 32;
            const auto word = static_cast<std::uint32_t>(acc_ >> n_);
            for (int i = 0; i < 4; ++i)
                out_[at_++] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
        }
    }
    void rice(std::uint32_t u, int k) {
        std::uint32_t q = u >> k;
        if (q + 1 + static_cast<std::uint32_t>(k) <= 32) {
            put((1u << k) | (u & ((1u << k) - 1)), static_cast<int>(q) + 1 + k);
            return;
        }
        for (; q > 0;) {
            const std::uint32_t run = std::min<std::uint32_t>(q, 32);
            put(0, static_cast<int>(run));
            q -= run;
        }
        put(1, 1);
        put(u, k);
    }
    // Pads the last byte and gives `out` back its true length.
    void finish() {
        for (; n_ >= 8; n_ -= 8) out_[at_++] = static_cast<std::uint8_t>(acc_ >> (n_ - 8));
        if (n_ > 0) out_[at_++] = static_cast<std::uint8_t>(acc_ << (8 - n_));
        n_ = 0;
        out_.resize(at_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t start_, at_;
    std::uint64_t acc_ = 0;
    int n_ = 0;
};

// Reads a bit stream through a 64-bit buffer topped up a whole number of bytes at a time: the
// bits past its count are the stream's next ones too, so topping up only ORs in what is there.
class BitReader {
public:
    explicit BitReader(const std::uint8_t* data) : next_(data) {}
    // Up to 32 bits.
    std::uint32_t get(int bits) {
        refill();
        const auto v = static_cast<std::uint32_t>(buf_ >> (64 - bits));
        consume(bits);
        return v;
    }
    std::uint32_t rice(int k) {
        refill();
        const int z = std::countl_zero(buf_);
        if (z + 1 + k <= count_) {  // the whole code is in the buffer
            const std::uint64_t rest = buf_ << (z + 1);
            const std::uint32_t low = k ? static_cast<std::uint32_t>(rest >> (64 - k)) : 0u;
            consume(z + 1 + k);
            return (static_cast<std::uint32_t>(z) << k) | low;
        }
        std::uint32_t q = 0;
        for (;;) {
            refill();
            const int zeros = std::countl_zero(buf_);
            if (zeros < count_) {
                q += static_cast<std::uint32_t>(zeros);
                consume(zeros + 1);
                break;
            }
            q += static_cast<std::uint32_t>(count_);
            consume(count_);
        }
        return (q << k) | (k ? get(k) : 0u);
    }

private:
    void refill() {
        std::uint64_t w;
        std::memcpy(&w, next_, sizeof w);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        buf_ |= w >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }
    void consume(int bits) {  // bits <= count_ < 64
        buf_ <<= bits;
        count_ -= bits;
    }

    const std::uint8_t* next_;
    std::uint64_t buf_ = 0;
    int count_ = 0;  // bits of buf_ counted as read in
};

// Bits of the Rice codes of `u` with parameter k.
std::uint64_t rice_bits(const std::uint32_t* u, std::size_t n, int k) {
    std::uint64_t bits = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(k + 1);
    for (std::size_t i = 0; i < n; ++i) bits += u[i] >> k;
    return bits;
}

// The cheapest parameter for a partition, and its cost in bits. The best lies next to the
// logarithm of the mean; the three around it are counted exactly.
std::pair<int, std::uint64_t> best_rice(const std::uint32_t* u, std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += u[i];
    const std::uint64_t mean = sum / std::max<std::size_t>(n, 1);
    const int guess = mean > 0 ? std::bit_width(mean) - 1 : 0;
    int best = 0;
    std::uint64_t best_bits = UINT64_MAX;
    for (int k = std::max(guess - 1, 0); k <= std::min(guess + 1, kMaxRice); ++k) {
        const std::uint64_t bits = rice_bits(u, n, k);
        if (bits < best_bits) {
            best = k;
            best_bits = bits;
        }
    }
    return {best, best_bits};
}

// Partitions of a block cover [p * kPartition, (p + 1) * kPartition); the first loses the
// samples the predictor starts from.
std::size_t partition_begin(std::size_t p, int order) {
    return std::max(p * kPartition, static_cast<std::size_t>(order));
}

std::size_t partition_end(std::size_t p, std::size_t n) {
    return std::min(n, (p + 1) * kPartition);
}

}  // namespace

// The residuals of one block.
struct PackedPcm::Scratch {
    std::vector<std::uint32_t> residuals;
};

std::size_t PackedPcm::block_size(std::size_t block) const {
    return std::min(kPackBlock, size_ - block * kPackBlock);
}

void PackedPcm::put_sample(Pcm s) {
    const auto v = static_cast<std::uint16_t>(s);
    bytes_.push_back(static_cast<std::uint8_t>(v & 0xff));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::size_t PackedPcm::bytes() const {
    return bytes_.size() + offsets_.size() * sizeof(std::uint32_t);
}

void PackedPcm::append(std::span<const Pcm> samples) {
    if (samples.empty()) return;
    if (!bytes_.empty()) bytes_.resize(bytes_.size() - kSlack);
    Scratch scratch;
    scratch.residuals.resize(kPackBlock);
    for (std::size_t at = 0; at < samples.size(); at += kPackBlock)
        append_block(samples.subspan(at, std::min(kPackBlock, samples.size() - at)), scratch);
    bytes_.resize(bytes_.size() + kSlack, 0);
}

void PackedPcm::shrink() {
    bytes_.shrink_to_fit();
    offsets_.shrink_to_fit();
}

void PackedPcm::append_block(std::span<const Pcm> block, Scratch& scratch) {
    const std::size_t n = block.size();
    const Pcm* x = block.data();
    offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    size_ += n;

    if (std::all_of(x, x + n, [&](Pcm v) { return v == x[0]; })) {  // silence, most often
        bytes_.push_back(kConstant);
        put_sample(x[0]);
        return;
    }

    // The order whose residuals are smallest in sum (the residuals of order o are the o-th
    // differences), then the best parameter of each of its partitions: counting every order's
    // bits exactly would double the time for a few bytes.
    std::uint64_t sums[kMaxOrder + 1] = {};
    for (std::size_t i = kMaxOrder; i < n; ++i) {
        const std::int32_t d0 = x[i], d1 = d0 - x[i - 1], d2 = d1 - (x[i - 1] - x[i - 2]),
                           d3 = d2 - (x[i - 1] - 2 * x[i - 2] + x[i - 3]);
        sums[0] += static_cast<std::uint32_t>(std::abs(d0));
        sums[1] += static_cast<std::uint32_t>(std::abs(d1));
        sums[2] += static_cast<std::uint32_t>(std::abs(d2));
        sums[3] += static_cast<std::uint32_t>(std::abs(d3));
    }
    const int order = n <= static_cast<std::size_t>(kMaxOrder)
                          ? 0
                          : static_cast<int>(std::min_element(sums, sums + kMaxOrder + 1) - sums);
    std::uint32_t* u = scratch.residuals.data();
    for (std::size_t i = static_cast<std::size_t>(order); i < n; ++i)
        u[i] = zigzag(x[i] - predict(x, i, order));
    const std::size_t parts = (n + kPartition - 1) / kPartition;
    int ks[kPackBlock / kPartition] = {};
    std::uint64_t bits = 16 * static_cast<std::uint64_t>(order);
    for (std::size_t p = 0; p < parts; ++p) {
        const std::size_t from = partition_begin(p, order), to = partition_end(p, n);
        if (from >= to) continue;
        auto [k, b] = best_rice(u + from, to - from);
        ks[p] = k;
        bits += 5 + b;
    }

    if (bits >= 16 * static_cast<std::uint64_t>(n)) {  // noise at full scale, say
        bytes_.push_back(kVerbatim);
        for (Pcm v : block) put_sample(v);
        return;
    }
    bytes_.push_back(static_cast<std::uint8_t>(order));
    BitWriter w(bytes_, static_cast<std::size_t>((bits + 7) / 8));
    for (int i = 0; i < order; ++i) w.put(static_cast<std::uint16_t>(x[i]), 16);
    for (std::size_t p = 0; p < parts; ++p) {
        const std::size_t from = partition_begin(p, order), to = partition_end(p, n);
        if (from >= to) continue;
        w.put(static_cast<std::uint32_t>(ks[p]), 5);
        for (std::size_t i = from; i < to; ++i) w.rice(u[i], ks[p]);
    }
    w.finish();
}

namespace {
// The history stays in registers: the next sample never waits on the one just stored.
template <int Order>
void unpredict(BitReader& r, Pcm* x, std::size_t n) {
    std::int32_t a = Order > 0 ? x[Order - 1] : 0, b = Order > 1 ? x[Order - 2] : 0,
                 c = Order > 2 ? x[Order - 3] : 0;
    for (std::size_t p = 0; p * kPartition < n; ++p) {
        const std::size_t from = partition_begin(p, Order), to = partition_end(p, n);
        if (from >= to) continue;
        const int k = static_cast<int>(r.get(5));
        for (std::size_t i = from; i < to; ++i) {
            std::int32_t v = unzigzag(r.rice(k));
            if constexpr (Order == 1) v += a;
            if constexpr (Order == 2) v += 2 * a - b;
            if constexpr (Order == 3) v += 3 * (a - b) + c;
            c = b;
            b = a;
            a = v;
            x[i] = static_cast<Pcm>(v);
        }
    }
}
}  // namespace

void PackedPcm::decode(std::size_t block, Pcm* out) const {
    const std::size_t n = block_size(block);
    const std::uint8_t* b = bytes_.data() + offsets_[block];
    const std::uint8_t kind = *b++;
    auto sample = [&](std::size_t i) {
        return static_cast<Pcm>(static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
    };
    if (kind == kVerbatim) {
        for (std::size_t i = 0; i < n; ++i) out[i] = sample(i);
        return;
    }
    if (kind == kConstant) {
        std::fill(out, out + n, sample(0));
        return;
    }
    BitReader r(b);
    for (int i = 0; i < kind; ++i) out[i] = static_cast<Pcm>(static_cast<std::uint16_t>(r.get(16)));
    switch (kind) {
        case 0:
            unpredict<0>(r, out, n);
            break;
        case 1:
            unpredict<1>(r, out, n);
            break;
        case 2:
            unpredict<2>(r, out, n);
            break;
        default:
            unpredict<3>(r, out, n);
            break;
    }
}

std::vector<Pcm> PackedPcm::decode_all() const {
    std::vector<Pcm> out(size_);
    for (std::size_t b = 0; b < blocks(); ++b) decode(b, out.data() + b * kPackBlock);
    return out;
}

PackedPcm pack_pcm(std::span<const Pcm> samples) {
    PackedPcm p;
    p.append(samples);
    p.shrink();
    return p;
}

}  // namespace gx
