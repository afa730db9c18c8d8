#pragma once
// The member map of an object value: keys are interned strings, found by their
// stored hash and compared by identity, each key once. The members sit in one
// array in the order they were added; maps of more than a few members keep an
// open-addressing index of that array. Iteration follows the array, but no
// order is promised.

#include "util/qstring.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane::sser {

// V is the value type; a template only so that it can be incomplete here.
template <typename V> class basic_value_map {
public:
    using key_type = qstring;
    using mapped_type = V;
    using value_type = std::pair<const qstring, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    basic_value_map() = default;
    basic_value_map(const basic_value_map&) = default;
    basic_value_map(basic_value_map&&) noexcept = default;
    basic_value_map& operator=(const basic_value_map& other)
    {
        basic_value_map copy(other);
        swap(copy);
        return *this;
    }
    basic_value_map& operator=(basic_value_map&&) noexcept = default;
    ~basic_value_map() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    void swap(basic_value_map& other) noexcept
    {
        entries_.swap(other.entries_);
        index_.swap(other.index_);
    }

    iterator find(const qstring& key)
    {
        const std::size_t i = lookup(key);
        return i == npos ? end() : begin() + static_cast<std::ptrdiff_t>(i);
    }
    const_iterator find(const qstring& key) const
    {
        const std::size_t i = lookup(key);
        return i == npos ? end() : begin() + static_cast<std::ptrdiff_t>(i);
    }
    bool contains(const qstring& key) const { return lookup(key) != npos; }
    std::size_t count(const qstring& key) const { return contains(key) ? 1 : 0; }
    // std::out_of_range when the key is missing.
    V& at(const qstring& key);
    const V& at(const qstring& key) const;
    // The member, added as a default (null) value when missing.
    V& operator[](const qstring& key) { return try_emplace(key).first->second; }
    // Adds the member unless the key is there; true when it was added.
    std::pair<iterator, bool> try_emplace(const qstring& key, V content = V());
    // Adds the member, or replaces the value of the one with this key.
    void insert_or_assign(qstring&& key, V&& content);

    // The same keys with equal values, whatever the order.
    friend bool operator==(const basic_value_map& a, const basic_value_map& b)
    {
        if (a.size() != b.size())
            return false;
        for (const value_type& member : a) {
            const auto found = b.find(member.first);
            if (found == b.end() || !(found->second == member.second))
                return false;
        }
        return true;
    }

private:
    static constexpr std::size_t npos = ~std::size_t{0};
    // Up to this many members a search runs along the array.
    static constexpr std::size_t linear_limit = 8;

    std::size_t lookup(const qstring& key) const;
    // Appends a member whose key is not in the map.
    template <typename K> void append(K&& key, V&& content);
    // Index slots hold a member's position + 1; 0 is empty.
    void index_member(std::size_t position);
    void rebuild_index();
    std::size_t slot_of(const qstring& key) const
    {
        const std::uint64_t h = key.hash() * 0x9E3779B97F4A7C15;
        return static_cast<std::size_t>(h >> 32) & (index_.size() - 1);
    }

    std::vector<value_type> entries_;
    std::vector<std::uint32_t> index_;
};

template <typename V> std::size_t basic_value_map<V>::lookup(const qstring& key) const
{
    if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key)
                return i;
        }
        return npos;
    }
    for (std::size_t s = slot_of(key);; s = (s + 1) & (index_.size() - 1)) {
        const std::uint32_t held = index_[s];
        if (held == 0)
            return npos;
        if (entries_[held - 1].first == key)
            return held - 1;
    }
}

template <typename V> void basic_value_map<V>::index_member(std::size_t position)
{
    std::size_t s = slot_of(entries_[position].first);
    while (index_[s] != 0)
        s = (s + 1) & (index_.size() - 1);
    index_[s] = static_cast<std::uint32_t>(position + 1);
}

template <typename V> void basic_value_map<V>::rebuild_index()
{
    std::size_t slots = 16;
    while (slots < 2 * entries_.size())
        slots *= 2;
    index_.assign(slots, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_member(i);
}

template <typename V> V& basic_value_map<V>::at(const qstring& key)
{
    const std::size_t i = lookup(key);
    if (i == npos)
        throw std::out_of_range("value_map::at");
    return entries_[i].second;
}

template <typename V> const V& basic_value_map<V>::at(const qstring& key) const
{
    const std::size_t i = lookup(key);
    if (i == npos)
        throw std::out_of_range("value_map::at");
    return entries_[i].second;
}

template <typename V>
std::pair<typename basic_value_map<V>::iterator, bool> basic_value_map<V>::try_emplace(const qstring& key, V content)
{
    if (const std::size_t i = lookup(key); i != npos)
        return {begin() + static_cast<std::ptrdiff_t>(i), false};
    append(key, std::move(content));
    return {end() - 1, true};
}

template <typename V> void basic_value_map<V>::insert_or_assign(qstring&& key, V&& content)
{
    if (const std::size_t i = lookup(key); i != npos)
        entries_[i].second = std::move(content);
    else
        append(std::move(key), std::move(content));
}

template <typename V> template <typename K> void basic_value_map<V>::append(K&& key, V&& content)
{
    entries_.emplace_back(std::forward<K>(key), std::move(content));
    if (entries_.size() > linear_limit) {
        // At most half full, so every probe ends at an empty slot.
        if (index_.size() < 2 * entries_.size())
            rebuild_index();
        else
            index_member(entries_.size() - 1);
    }
}

} // namespace corvane::sser
