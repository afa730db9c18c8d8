#pragma once
// The scripts of an area's map codes, by code 0..255: compiled as the area
// is read, or taken from an area it imports, and shared by the area, the
// areas that import it and every level built of them, which hold the table
// rather than copies of it. What the scripts keep is counted once in the
// data's caches (util/cached.hpp), by the table they were compiled for, for
// as long as anything holds it: an area and its levels, or an area that
// imports them, count none of it again, and a level kept after its area was
// let go still counts it. The caches never let go of a table: it goes with
// the last that holds it. It is in use while its area, a level made of its
// area, or an area or level that imports it, is (held by more than its
// cache entry: a level built holds its area): when none is, the caches,
// which cannot let go of the table, let go of the areas and levels that
// hold it. Main thread only.

#include "engine/script/function.hpp"
#include "util/cached.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace corvane::quorvin {

class map_code_table final : public cached_base {
public:
    map_code_table() = default;
    ~map_code_table() override = default;

    // The script of the code: an empty body for none, and for a code past 255.
    const compiled_function& script(std::size_t code) const;

    // Reading
    // The code's script, compiled for this table, which keeps `bytes` as
    // measured (heap_meter.hpp); counted at no less than its nodes.
    void set(std::size_t code, compiled_function script, std::size_t bytes);
    // Takes every script of the imported table that has a body, replacing
    // what those codes held, and holds the table, whose count they stay in.
    void take_from(std::shared_ptr<const map_code_table> imported);
    // Counts in the data's caches what the table keeps now.
    void count();

    // Holding
    // Counts `holder` (its area, or a level made of it, each held by its
    // cache entry) among those whose use keeps the table, and the tables it
    // imports, in use: a holder held by more than its entry.
    void held_by(const std::shared_ptr<const void>& holder) const;
    // What the table, and each table it imports, keeps where `holder`, in
    // use, is the only one of its holders in use: what that holder keeps in
    // use alone (cached_base's bytes_kept_only_for_it), which counts against
    // the caches' budget with it as it is marked. Under the registry's lock.
    std::size_t kept_only_for(const void* holder) const;

    // What the table and the scripts compiled for it keep: an imported
    // table's are its own.
    std::size_t kept_bytes() const { return kept_; }
    // What the table, and each table it imports, keeps where none of its
    // holders is in use: what a new holder in use brings into use.
    std::size_t bytes_not_in_use() const;

private:
    bool release_cache() override { return false; }
    bool in_use() const override;
    struct holder {
        const void* at;
        std::weak_ptr<const void> life;
        bool in_use() const { return life.use_count() > 1; }
    };
    // Counts the holder here alone.
    void add_holder(const holder& h) const;
    // Whether a holder other than `holder` is in use.
    bool used_besides(const void* holder) const;

    std::array<compiled_function, 256> scripts_;
    // What each script compiled for this table keeps (0 for one taken).
    std::array<std::size_t, 256> own_bytes_{};
    // The tables it imports, held; and every table it holds scripts of,
    // directly or through those, each once.
    std::vector<std::shared_ptr<const map_code_table>> imported_;
    std::vector<const map_code_table*> reached_;
    // Its holders, and those of the tables that import it.
    mutable std::vector<holder> holders_;
    std::size_t kept_ = sizeof(map_code_table);
};

} // namespace corvane::quorvin
