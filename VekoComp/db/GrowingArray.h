#pragma once
// An array of plain values for millions of rows that grows in place where the C library can: a large block
// is moved by remapping its pages, not copied, so that growing never holds the array twice.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tp::db {

template <class T> class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    GrowingArray(GrowingArray&& other) noexcept { *this = std::move(other); }
    GrowingArray& operator=(GrowingArray&& other) noexcept {
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        return *this;
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data.get(); }
    const T* data() const { return m_data.get(); }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }

    void reserve(std::size_t n) {
        if (n > m_capacity)
            reallocate(n);
    }
    // New elements are set to fill.
    void resize(std::size_t n, T fill = T()) {
        if (n > m_capacity)
            reallocate(std::max({n, m_capacity * 2, std::size_t(16)}));
        std::fill(m_data.get() + std::min(n, m_size), m_data.get() + n, fill);
        m_size = n;
    }
    void assign(std::size_t n, T fill) {
        m_size = 0;
        resize(n, fill);
    }
    void clear() { m_size = 0; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    void reallocate(std::size_t n) {
        void* moved = std::realloc(m_data.get(), n * sizeof(T));
        if (!moved)
            throw std::bad_alloc();
        (void)m_data.release();
        m_data.reset(static_cast<T*>(moved));
        m_capacity = n;
    }

    std::unique_ptr<T[], Free> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace tp::db
