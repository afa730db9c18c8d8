#pragma once
// The body of the object-stream fuzz targets: a registered node class, and a
// read of whatever the stream holds, driven by the decoder's queries. Nothing
// may throw but the decoder's parse_error, and no object may be left behind.

#include "core/auto_init.hpp"
#include "core/error.hpp"
#include "serialization/object_codes.hpp"
#include "serialization/object_reader.hpp"
#include "serialization/serializable.hpp"
#include "serialization/serializable_class.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_objects {

using namespace corvane;

inline int alive = 0;

// name, weight, then up to 255 links, each any object the stream gives.
class node : public serializable {
public:
    explicit node(object_reader& reader) : serializable(reader)
    {
        reader.expect_name(qstring("name"));
        reader >> name;
        reader.expect_name(qstring("weight"));
        reader >> weight;
        std::uint8_t count = 0;
        reader >> count;
        for (int i = 0; i < count; ++i)
            reader >> links.emplace_back();
    }
    void visit_references(reference_visitor visitor) override
    {
        for (auto& l : links)
            visitor(l.slot());
    }
    struct counter {
        counter() { ++alive; }
        ~counter() { --alive; }
    } count_alive;
    qstring name;
    double weight = 0;
    std::vector<managed_ptr<serializable>> links;
};

inline const serializable_class_of<node> node_record("node");

inline void read_stream(const std::string& data)
{
    static const bool started = [] {
        auto_init::init_all();
        return true;
    }();
    (void)started;
    std::vector<managed_ptr<serializable>> kept;
    try {
        object_reader reader(data, qstring("fuzz"));
        try {
            serialization_detail::decoder& d = reader.get_decoder();
            for (int step = 0; step < 1000 && !d.at_end(); ++step) {
                if (d.is_integer()) {
                    long long i = 0;
                    reader >> i;
                } else if (d.is_double()) {
                    double x = 0;
                    reader >> x;
                } else if (d.is_qstring()) {
                    std::string s;
                    reader >> s;
                } else if (d.is_bool()) {
                    bool b = false;
                    reader >> b;
                } else if (d.is_name()) {
                    d.peek_name();
                    d.read_name();
                } else if (d.is_array()) {
                    d.begin_array();
                    if (d.is_integer())
                        serialization_detail::read_object_by_code(kept.emplace_back(), reader);
                } else {
                    reader >> kept.emplace_back();
                }
            }
            reader.finish();
        } catch (const parse_error&) {
        }
        // Cycles among the objects read would outlive the reader: cut them.
        for (std::size_t i = 0; i < reader.object_count(); ++i) {
            if (auto* n = dynamic_cast<node*>(reader.object(i)))
                n->links.clear();
        }
    } catch (const parse_error&) {
    }
    kept.clear();
    if (alive != 0)
        std::abort();
}

} // namespace fuzz_objects
