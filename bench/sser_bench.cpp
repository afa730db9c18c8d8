// Serialization throughput. JSON: reading and writing one 10 MB document of
// nested objects, arrays, integers and strings through our value stream and
// through nlohmann-json (parse into its DOM, dump with the same two-space
// indentation). Objects: a graph of 100,000 managed objects with shared
// references and cycles, encoded and decoded in kvss and in the text encoding.

#include "bench_size.hpp"
#include "core/auto_init.hpp"
#include "serialization/object_reader.hpp"
#include "serialization/object_writer.hpp"
#include "serialization/serializable.hpp"
#include "serialization/serializable_class.hpp"
#include "serialization/value_stream.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace corvane;

// Generates two workloads from fixed seeds, a JSON tree and a graph of linked nodes, and times
// writing each out and reading it back. json_data and graph_data build their fixture on the first
// call and keep it, so each case calls them ahead of its loop and measures only the conversion.
// The generator must be passed by reference through a build, since a copy would hand out the same
// numbers again. The object cases depend on main having started the class registry before any
// benchmark runs.
struct rng {
    std::uint64_t state;
    std::uint32_t next()
    {
        // The low bits of such a generator repeat after short periods, so the shift drops 33 of
        // them and leaves a 31-bit result.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Gives 0 .. n - 1. n must not be 0, as the remainder would divide by zero.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// JSON

sser::value make_record(rng& r, int id)
{
    static const char* const words[] = {"sword", "shield",  "potion", "cave", "forest", "ember", "frost", "gate",
                                        "tower", "lantern", "rune",   "ash",  "moss",   "river", "crown", "thorn"};
    const auto word = [&] { return std::string(words[r.below(16)]); };
    sser::value_object position;
    // Widened to a signed type before the subtraction: in 32 unsigned bits 0 - 10000 would become
    // 4294957296. The range is -10000 .. 9999.
    position[qstring("x")] = static_cast<std::int64_t>(r.below(20000)) - 10000;
    position[qstring("y")] = static_cast<std::int64_t>(r.below(20000)) - 10000;
    sser::value_array tags;
    // The count is drawn once, in the initialiser, so a record has 0 to 4 tags; the history below
    // gets 0 to 5 entries in the same way.
    for (std::uint32_t i = r.below(5); i > 0; --i)
        tags.emplace_back(word());
    sser::value_array history;
    // Entries go up to about 2.1 * 10^12, so the parsers also meet integers that do not fit in 32
    // bits.
    for (std::uint32_t i = r.below(6); i > 0; --i)
        history.emplace_back(static_cast<std::int64_t>(r.next()) * 1000);
    std::string description;
    // Between 3 and 14 words. About one in eight is followed by a tab, quotes and a newline, which
    // JSON has to escape.
    for (std::uint32_t i = 3 + r.below(12); i > 0; --i)
        description += word() + (r.below(8) == 0 ? "\t\"quoted\"\n" : " ");
    // About one record in ten also carries two-byte and three-byte UTF-8 sequences.
    if (r.below(10) == 0)
        description += "caf\xC3\xA9 \xE2\x9C\xA8";
    sser::value_object record;
    record[qstring("id")] = id;
    record[qstring("name")] = word() + "-" + std::to_string(id);
    record[qstring("active")] = r.below(2) == 0;
    record[qstring("owner")] = r.below(4) == 0 ? sser::value() : sser::value(word());
    record[qstring("position")] = std::move(position);
    record[qstring("tags")] = std::move(tags);
    record[qstring("history")] = std::move(history);
    record[qstring("description")] = description;
    return record;
}

struct json_fixture {
    sser::value document;
    std::string text;
    nlohmann::json peer;

    json_fixture()
    {
        rng r{42};
        sser::value_array records;
        sser::writer w(sser::json_format);
        int id = 0;
        // Groups of records, so the document nests objects in arrays in objects.
        sser::value_array groups;
        std::size_t estimate = 0;
        // Stops on an estimate, since the real size is known only after writing. Each group counts
        // as 25,000 bytes, so a limit of 10,485,760 gives 420 groups, or 21,000 records.
        while (estimate < corvane::bench::sized(10u << 20, 128u << 10)) {
            sser::value_array members;
            for (int i = 0; i < 50; ++i)
                members.push_back(make_record(r, id++));
            sser::value_object group;
            // id has already moved past the members, so groups are numbered from 1: after ids 0 ..
            // 49 it is 50, and 50 / 50 = 1.
            group[qstring("group")] = id / 50;
            group[qstring("members")] = std::move(members);
            groups.emplace_back(std::move(group));
            estimate += 50 * 500; // bytes of JSON per record, roughly
        }
        sser::value_object root;
        root[qstring("version")] = 3;
        root[qstring("groups")] = std::move(groups);
        w << sser::value(std::move(root));
        text = w.result();
        // Both trees as their parsers build them from the same text.
        sser::reader(text) >> document;
        peer = nlohmann::json::parse(text);
    }
};

json_fixture& json_data()
{
    static json_fixture f;
    return f;
}

// The tree is destroyed at the end of each pass, inside the timed loop, so the time includes
// freeing it. The nlohmann case does the same.
void json_read_ours(benchmark::State& state)
{
    const std::string& text = json_data().text;
    for (auto _ : state) {
        sser::reader r(text);
        sser::value v;
        r >> v;
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void json_read_nlohmann(benchmark::State& state)
{
    const std::string& text = json_data().text;
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void json_write_ours(benchmark::State& state)
{
    const json_fixture& f = json_data();
    for (auto _ : state) {
        sser::writer w(sser::json_format);
        w << f.document;
        std::string out = w.result();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

void json_write_nlohmann(benchmark::State& state)
{
    const json_fixture& f = json_data();
    for (auto _ : state) {
        std::string out = f.peer.dump(2);
        benchmark::DoNotOptimize(out);
    }
    // Counts the length of our text and not of out, so both write cases relate their time to the
    // same number of bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

BENCHMARK(json_read_ours)
    ->Name("json/read/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(corvane::bench::sized(2.0, 0.001));
BENCHMARK(json_read_nlohmann)
    ->Name("json/read/nlohmann")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(corvane::bench::sized(2.0, 0.001));
BENCHMARK(json_write_ours)
    ->Name("json/write/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(corvane::bench::sized(2.0, 0.001));
BENCHMARK(json_write_nlohmann)
    ->Name("json/write/nlohmann")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(corvane::bench::sized(2.0, 0.001));

// Objects

class bench_node : public serializable {
public:
    bench_node(std::int32_t id, std::string name, double weight) : id(id), name(std::move(name)), weight(weight) {}
    // Must read the fields in exactly the order in which serialize writes them, each after its
    // name; a field added to one has to be added at the same place in the other.
    explicit bench_node(object_reader& reader) : serializable(reader)
    {
        reader.expect_name(name_id);
        reader >> id;
        reader.expect_name(name_name);
        reader >> name;
        reader.expect_name(name_weight);
        reader >> weight;
        reader.expect_name(name_links);
        std::uint8_t count = 0;
        reader >> count;
        // Room is made once, so the elements stay where they are while the references are read
        // into them.
        links.reserve(count);
        for (std::uint8_t i = 0; i < count; ++i)
            reader >> links.emplace_back();
    }
    void serialize(object_writer& writer) const override
    {
        writer.write_name(name_id);
        writer << id;
        writer.write_name(name_name);
        writer << name;
        writer.write_name(name_weight);
        writer << weight;
        writer.write_name(name_links);
        // The count is one byte, so a node can have at most 255 links. graph_fixture gives a node
        // no more than 4: up to three backward and one forward.
        writer << static_cast<std::uint8_t>(links.size());
        for (const auto& l : links)
            writer << l;
    }
    // links is the only member that holds managed references; another one would have to be visited
    // here as well.
    void visit_references(reference_visitor visitor) override
    {
        for (auto& l : links)
            visitor(l.slot());
    }

    std::int32_t id;
    qstring name;
    double weight;
    std::vector<managed_ptr<serializable>> links;

    // Shared by the reading constructor and serialize, so the names on both sides cannot drift
    // apart, and built once instead of per node.
    static inline const qstring name_id{"id"};
    static inline const qstring name_name{"name"};
    static inline const qstring name_weight{"weight"};
    static inline const qstring name_links{"links"};
};

const serializable_class_of<bench_node> bench_node_record("bench_node");

const int graph_size = corvane::bench::sized(100000, 1000);

struct graph_fixture {
    std::vector<managed_ptr<bench_node>> nodes;
    std::string kvss;
    std::string text;

    graph_fixture()
    {
        rng r{7};
        for (int i = 0; i < graph_size; ++i) {
            // Names repeat, as there are only 5,000 of them. The weight is a 31-bit number divided
            // by a power of two, which a double holds exactly.
            managed_ptr<bench_node> n(
                new bench_node(i, "node " + std::to_string(r.below(5000)), static_cast<double>(r.next()) / 1024.0));
            // Comes only after the managed_ptr has taken the object.
            n->release();
            nodes.push_back(n);
        }
        // A second pass, because forward links need nodes that come later. Node 10 gets up to
        // three links to nodes 0 .. 9, possibly the same one twice. Node 0 has no earlier node,
        // and the test i > 0 also keeps below() from being called with 0.
        for (int i = 0; i < graph_size; ++i) {
            bench_node& n = *nodes[i];
            // Shared references to earlier nodes, and a forward one that closes cycles.
            for (std::uint32_t k = r.below(4); k > 0 && i > 0; --k)
                n.links.emplace_back(nodes[r.below(static_cast<std::uint32_t>(i))]);
            // The furthest target is i + 3, so the bound keeps the index inside the vector.
            if (i + 3 < graph_size && r.below(3) == 0)
                n.links.emplace_back(nodes[i + 1 + r.below(3)]);
        }
        kvss = encode(true);
        text = encode(false);
    }
    ~graph_fixture()
    {
        // Empties all links first, so that when the vector lets go of its nodes no cycle between
        // them is left.
        for (auto& n : nodes)
            n->links.clear();
    }

    std::string encode(bool binary) const
    {
        std::string out;
        object_writer w(out, "bench", binary);
        // Writes every node in index order, including those already reached through links;
        // objects_decode reads the same number in the same order.
        for (const auto& n : nodes)
            w << n;
        // Has to come before out is returned, as the writer works on that string.
        w.finish();
        return out;
    }
};

graph_fixture& graph_data()
{
    static graph_fixture f;
    return f;
}

void objects_encode(benchmark::State& state, bool binary)
{
    const graph_fixture& g = graph_data();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string out = g.encode(binary);
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    // kIsRate divides the total by the elapsed time: 10 iterations of 100,000 objects in 2 seconds
    // show as 500,000.
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(graph_size) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void objects_decode(benchmark::State& state, bool binary)
{
    const graph_fixture& g = graph_data();
    const std::string& data = binary ? g.kvss : g.text;
    for (auto _ : state) {
        // The name "bench" is the one that encode gives to the writer.
        object_reader reader(data, qstring("bench"));
        std::vector<managed_ptr<bench_node>> read(graph_size);
        for (auto& n : read)
            reader >> n;
        reader.finish();
        // A cheap check that the sequence arrived in step: the last node read must carry the last
        // id.
        if (read.back()->id != graph_size - 1)
            throw std::runtime_error("graph read wrong");
        // Taking the graph apart is kept out of the time. The links are cleared before the vector
        // for the same reason as in graph_fixture's destructor.
        state.PauseTiming();
        for (auto& n : read)
            n->links.clear();
        read.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(graph_size) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(objects_encode, kvss, true)->Name("kvss/objects/encode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(objects_decode, kvss, true)->Name("kvss/objects/decode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(objects_encode, text, false)->Name("text/objects/encode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(objects_decode, text, false)->Name("text/objects/decode")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the heap: every case reallocates tens of megabytes
    // per iteration, and otherwise measures the page faults of getting it back
    // from the system (very slow under virtualisation) more than its own work.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // 1 << 30 is 1 GiB: free memory at the top of the heap stays with the process until it exceeds
    // that.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The class registry lives in the "serializer" module.
    auto_init::init_all();
    // Removes the flags it knows from argv, so what the next check finds is really unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark, since the object cases use the registry until then.
    auto_init::shutdown_all();
    return 0;
}
