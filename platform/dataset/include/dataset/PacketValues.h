#pragma once
// The values of a packet's row (TPacketRow, DataPacket.h): a list of variants used as a vector of
// them, whose memory a packet read cuts from shared blocks rather than taking a heap allocation
// per row. A read of a million rows then allocates a few hundred blocks, and the C library's heap,
// which slows down sharply once it holds millions of small pieces, never sees the rows at all.
//
// A list cut from a block is the row's own as any other: it may be copied (the copy takes memory
// of its own), moved (the block moves with it), changed in place, and kept after the packet is
// gone; a block goes when its last list does. A list that grows beyond what it was cut with moves
// its values to memory of its own first.

#include "variant/Variant.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <utility>
#include <vector>

class TValueBlocks;

class TPacketValues {
public:
    using value_type = Variant;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Variant&;
    using const_reference = const Variant&;
    using pointer = Variant*;
    using const_pointer = const Variant*;
    using iterator = Variant*;
    using const_iterator = const Variant*;

    TPacketValues() noexcept = default;
    explicit TPacketValues(std::size_t count, const Variant& value = Variant());
    TPacketValues(std::initializer_list<Variant> values);
    TPacketValues(const std::vector<Variant>& values);
    TPacketValues(std::vector<Variant>&& values);
    TPacketValues(std::span<const Variant> values);
    TPacketValues(const TPacketValues& other);
    TPacketValues(TPacketValues&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)), m_block(std::exchange(other.m_block, nullptr)) {}
    TPacketValues& operator=(const TPacketValues& other);
    TPacketValues& operator=(TPacketValues&& other) noexcept {
        if (this != &other) {
            TPacketValues gone(std::move(*this));
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    TPacketValues& operator=(std::initializer_list<Variant> values) { return *this = TPacketValues(values); }
    ~TPacketValues() { Free(); }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    std::size_t capacity() const noexcept { return m_capacity; }
    Variant* data() noexcept { return m_data; }
    const Variant* data() const noexcept { return m_data; }
    Variant* begin() noexcept { return m_data; }
    Variant* end() noexcept { return m_data + m_size; }
    const Variant* begin() const noexcept { return m_data; }
    const Variant* end() const noexcept { return m_data + m_size; }
    const Variant* cbegin() const noexcept { return m_data; }
    const Variant* cend() const noexcept { return m_data + m_size; }
    Variant& operator[](std::size_t i) noexcept { return m_data[i]; }
    const Variant& operator[](std::size_t i) const noexcept { return m_data[i]; }
    // As the vector's: raises std::out_of_range past the end.
    Variant& at(std::size_t i);
    const Variant& at(std::size_t i) const;
    Variant& front() noexcept { return m_data[0]; }
    const Variant& front() const noexcept { return m_data[0]; }
    Variant& back() noexcept { return m_data[m_size - 1]; }
    const Variant& back() const noexcept { return m_data[m_size - 1]; }

    void reserve(std::size_t count);
    void resize(std::size_t count);
    void resize(std::size_t count, const Variant& value);
    void assign(std::size_t count, const Variant& value);
    void clear() noexcept { ShrinkTo(0); }
    void push_back(const Variant& value) { emplace_back(value); }
    void push_back(Variant&& value) { emplace_back(std::move(value)); }
    template <class... Args> Variant& emplace_back(Args&&... args) {
        if (m_size == m_capacity) {
            // Made before the values move: it may be made of one of them.
            Variant made(std::forward<Args>(args)...);
            Grow(m_size + 1);
            return *::new (static_cast<void*>(m_data + m_size++)) Variant(std::move(made));
        }
        return *::new (static_cast<void*>(m_data + m_size++)) Variant(std::forward<Args>(args)...);
    }

    std::vector<Variant> ToVector() const& { return std::vector<Variant>(begin(), end()); }
    std::vector<Variant> ToVector() && {
        return std::vector<Variant>(std::make_move_iterator(begin()), std::make_move_iterator(end()));
    }

    friend bool operator==(const TPacketValues& a, const TPacketValues& b) { return Equal(a, b); }
    friend bool operator==(const TPacketValues& a, const std::vector<Variant>& b) { return Equal(a, b); }

    // Whether the values lie in a block shared with other lists (a packet read's).
    bool InSharedBlock() const noexcept { return m_block != nullptr; }

private:
    friend class TValueBlocks;
    // The head of a block of values; the values follow it.
    struct Block {
        // The lists cut from the block, plus a large bias while the block is still being cut (so
        // that lists gone before that never free it).
        std::atomic<std::uint64_t> users;
        std::size_t bytes; // as allocated
    };
    TPacketValues(Variant* data, std::size_t count, Block* block) noexcept
        : m_data(data), m_size(std::uint32_t(count)), m_capacity(std::uint32_t(count)), m_block(block) {}

    static bool Equal(std::span<const Variant> a, std::span<const Variant> b);
    // Memory of its own for at least `count` values, the values moved there.
    void Grow(std::size_t count);
    void ShrinkTo(std::size_t count) noexcept;
    void Free() noexcept;
    // A list lets go of its block; the last one frees it.
    static void Release(Block* block) noexcept;
    static void FreeBlock(Block* block) noexcept;

    Variant* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    Block* m_block = nullptr; // the block the values lie in; null for memory of the list's own
};

// The blocks a packet read cuts the values of its rows from: one reader, one thread. Blocks of a
// large read are large blocks (variant/LargeBlocks.h), which a read after it takes again.
class TValueBlocks {
public:
    TValueBlocks() = default;
    TValueBlocks(const TValueBlocks&) = delete;
    TValueBlocks& operator=(const TValueBlocks&) = delete;
    ~TValueBlocks() { Leave(); }

    // Room for `count` more values expected, so that a small read takes a small block and a large
    // one blocks of the largest size.
    void Expect(std::size_t count) noexcept {
        m_expected = std::min(m_expected + std::min(count, MostExpected), MostExpected);
    }
    // `count` Empty values.
    TPacketValues Take(std::size_t count);

private:
    using Block = TPacketValues::Block;
    // More than the largest block holds: what a packet's counts claim beyond that sizes nothing.
    static constexpr std::size_t MostExpected = std::size_t(1) << 24;
    void NewBlock(std::size_t count);
    // Lets go of the block being cut.
    void Leave() noexcept;

    Block* m_block = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::uint64_t m_cut = 0; // lists cut from the block
    std::size_t m_expected = 0;
};
