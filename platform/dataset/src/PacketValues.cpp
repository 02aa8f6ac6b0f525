#include "dataset/PacketValues.h"

#include "variant/LargeBlocks.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Keeps a block alive while it is being cut: lists cut from it and gone before that never bring
// its count of users to zero.
constexpr std::uint64_t CuttingBias = std::uint64_t(1) << 62;
// Where a block's values start: after its head, aligned for them.
constexpr std::size_t BlockHeadBytes = 32;
// A small read takes a block of its size, but none smaller than this; a large read takes blocks
// of the largest size, each a few huge pages.
constexpr std::size_t SmallestBlockBytes = 1024;
constexpr std::size_t LargestBlockBytes = 4 * LargeBlockBytes;

std::uint32_t CheckedCount(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TPacketValues");
    return std::uint32_t(count);
}

Variant* HeapValues(std::size_t count) {
    CheckedCount(count);
    return static_cast<Variant*>(::operator new(count * sizeof(Variant)));
}

} // namespace

TPacketValues::TPacketValues(std::size_t count, const Variant& value) {
    assign(count, value);
}

TPacketValues::TPacketValues(std::initializer_list<Variant> values)
    : TPacketValues(std::span<const Variant>(values.begin(), values.size())) {}

TPacketValues::TPacketValues(const std::vector<Variant>& values)
    : TPacketValues(std::span<const Variant>(values)) {}

TPacketValues::TPacketValues(std::vector<Variant>&& values) {
    reserve(values.size());
    for (Variant& v : values)
        emplace_back(std::move(v));
}

TPacketValues::TPacketValues(std::span<const Variant> values) {
    reserve(values.size());
    for (const Variant& v : values)
        emplace_back(v);
}

TPacketValues::TPacketValues(const TPacketValues& other) : TPacketValues(std::span<const Variant>(other)) {}

TPacketValues& TPacketValues::operator=(const TPacketValues& other) {
    if (this != &other) *this = TPacketValues(other);
    return *this;
}

Variant& TPacketValues::at(std::size_t i) {
    if (i >= m_size) throw std::out_of_range("TPacketValues::at");
    return m_data[i];
}

const Variant& TPacketValues::at(std::size_t i) const {
    if (i >= m_size) throw std::out_of_range("TPacketValues::at");
    return m_data[i];
}

void TPacketValues::reserve(std::size_t count) {
    if (count > m_capacity) Grow(count);
}

void TPacketValues::resize(std::size_t count) {
    resize(count, Variant());
}

void TPacketValues::resize(std::size_t count, const Variant& value) {
    if (count <= m_size) return ShrinkTo(count);
    const Variant fill(value); // `value` may be one of the values, which growing moves
    reserve(count);
    while (m_size < count)
        emplace_back(fill);
}

void TPacketValues::assign(std::size_t count, const Variant& value) {
    const Variant fill(value);
    clear();
    resize(count, fill);
}

bool TPacketValues::Equal(std::span<const Variant> a, std::span<const Variant> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void TPacketValues::Grow(std::size_t count) {
    const std::size_t capacity = std::max({count, std::size_t(m_capacity) * 2, std::size_t(4)});
    Variant* const data = HeapValues(capacity);
    // Moving a variant cannot fail: the values move over whole.
    for (std::size_t i = 0; i < m_size; ++i) {
        ::new (static_cast<void*>(data + i)) Variant(std::move(m_data[i]));
        m_data[i].~Variant();
    }
    const std::uint32_t size = m_size;
    m_size = 0;
    Free();
    m_data = data;
    m_size = size;
    m_capacity = std::uint32_t(capacity);
    m_block = nullptr;
}

void TPacketValues::ShrinkTo(std::size_t count) noexcept {
    while (m_size > count)
        m_data[--m_size].~Variant();
}

void TPacketValues::Free() noexcept {
    std::destroy_n(m_data, m_size);
    if (m_block)
        Release(m_block);
    else
        ::operator delete(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
    m_block = nullptr;
}

void TPacketValues::Release(Block* block) noexcept {
    if (block->users.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(block);
}

void TPacketValues::FreeBlock(Block* block) noexcept {
    const std::size_t bytes = block->bytes;
    block->~Block();
    if (bytes >= LargeBlockBytes)
        FreeLargeBlock(block, bytes);
    else
        ::operator delete(block);
}

TPacketValues TValueBlocks::Take(std::size_t count) {
    if (count == 0) return {};
#if defined(VORNA_PLAIN_PATHS)
    // Each list in memory of its own, as any other list makes it.
    return TPacketValues(count);
#else
    const std::size_t bytes = count * sizeof(Variant);
    if (std::size_t(m_end - m_next) < bytes) NewBlock(count);
    auto* const values = reinterpret_cast<Variant*>(m_next);
    m_next += bytes;
    std::uninitialized_value_construct_n(values, count);
    ++m_cut;
    m_expected -= std::min(m_expected, count);
    return TPacketValues(values, count, m_block);
#endif
}

void TValueBlocks::NewBlock(std::size_t count) {
    static_assert(sizeof(Block) <= BlockHeadBytes && BlockHeadBytes % alignof(Variant) == 0);
    Leave();
    CheckedCount(count);
    const std::size_t least = BlockHeadBytes + count * sizeof(Variant);
    const std::size_t wanted = BlockHeadBytes + std::max(count, m_expected) * sizeof(Variant);
    std::size_t bytes = std::max(least, std::clamp(wanted, SmallestBlockBytes, LargestBlockBytes));
    void* memory;
    if (bytes >= LargeBlockBytes) {
        bytes = LargeBlockSize(bytes);
        memory = AllocateLargeBlock(bytes);
    } else {
        memory = ::operator new(bytes);
    }
    m_block = ::new (memory) Block{{CuttingBias}, bytes};
    m_next = static_cast<char*>(memory) + BlockHeadBytes;
    m_end = static_cast<char*>(memory) + bytes;
    m_cut = 0;
}

void TValueBlocks::Leave() noexcept {
    if (!m_block) return;
    // The block's count of users becomes the lists cut from it; none left, it goes now.
    const std::uint64_t drop = CuttingBias - m_cut;
    Block* const block = std::exchange(m_block, nullptr);
    m_next = m_end = nullptr;
    if (block->users.fetch_sub(drop, std::memory_order_acq_rel) == drop) TPacketValues::FreeBlock(block);
}
