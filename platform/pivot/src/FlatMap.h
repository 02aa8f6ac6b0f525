#pragma once
// An open-addressing hash map from 64-bit keys to small integers: the engine looks up tree
// nodes and cells by packed pairs of indexes millions of times per computation, where the
// standard map's node allocations dominate.

#include <algorithm>
#include <cstdint>
#include <vector>

class TFlatMap {
public:
    explicit TFlatMap(std::size_t expected = 16) { Rehash(Capacity(expected)); }

    // The value of `key`, or `make()` stored under it when absent.
    template <class Make> std::int32_t FindOrAdd(std::uint64_t key, Make&& make) {
        std::size_t i = Slot(key);
        while (m_values[i] >= 0) {
            if (m_keys[i] == key) return m_values[i];
            i = (i + 1) & m_mask;
        }
        const std::int32_t value = make();
        m_keys[i] = key;
        m_values[i] = value;
        if (++m_size * 2 > m_keys.size()) Rehash(m_keys.size() * 2);
        return value;
    }
    // -1 when absent.
    std::int32_t Find(std::uint64_t key) const {
        std::size_t i = Slot(key);
        while (m_values[i] >= 0) {
            if (m_keys[i] == key) return m_values[i];
            i = (i + 1) & m_mask;
        }
        return -1;
    }
    // Empties the map and keeps its memory.
    void Clear() {
        std::fill(m_values.begin(), m_values.end(), -1);
        m_size = 0;
    }

    static std::uint64_t Pair(std::uint32_t a, std::uint32_t b) noexcept {
        return (std::uint64_t(a) << 32) | b;
    }

private:
    static std::size_t Capacity(std::size_t expected) {
        std::size_t c = 16;
        while (c < expected * 2)
            c *= 2;
        return c;
    }
    std::size_t Slot(std::uint64_t key) const noexcept {
        return std::size_t((key * 0x9E3779B97F4A7C15ULL) >> m_shift);
    }
    void Rehash(std::size_t capacity) {
        std::vector<std::uint64_t> keys(capacity);
        std::vector<std::int32_t> values(capacity, -1);
        m_mask = capacity - 1;
        m_shift = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1)
            --m_shift;
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_values[i] < 0) continue;
            std::size_t j = Slot(m_keys[i]);
            while (values[j] >= 0)
                j = (j + 1) & m_mask;
            keys[j] = m_keys[i];
            values[j] = m_values[i];
        }
        m_keys.swap(keys);
        m_values.swap(values);
    }

    std::vector<std::uint64_t> m_keys;
    std::vector<std::int32_t> m_values;
    std::size_t m_mask = 0;
    int m_shift = 64;
    std::size_t m_size = 0;
};
