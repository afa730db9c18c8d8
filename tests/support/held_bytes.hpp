#pragma once
// An entry of the caches' registry that holds bytes and lets go of nothing
// while it is busy: what a room draws or plays (its painted layers, its
// bosses' sheets) without reading any of it, so that a test sets what is in
// use past the caches' budget or near the data's memory guard at once.
// Not busy, it lets go as an idle entry does, unless it goes only with
// another (lets_go false: an area's map codes' table, say).

#include "util/cached.hpp"

#include <cstddef>

namespace corvane::test {

class held_bytes : public cached_base {
public:
    explicit held_bytes(std::size_t bytes) { set_cached_bytes(bytes); }
    bool busy = true;
    bool lets_go = true;

private:
    bool in_use() const override { return busy; }
    bool release_cache() override { return !busy && lets_go; }
};

} // namespace corvane::test
