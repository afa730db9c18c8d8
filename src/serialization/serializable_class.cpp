#include "serialization/serializable_class.hpp"

#include "core/auto_init.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "serialization/object_reader.hpp"

#include <boost/assert.hpp>
#include <boost/throw_exception.hpp>
#include <boost/type_index.hpp>
#include <map>
#include <string>

namespace corvane {

namespace {

// Zero before any code runs, so records can register from any static initialiser.
const serializable_class* registration_head = nullptr;

struct type_order {
    bool operator()(const std::type_info* a, const std::type_info* b) const noexcept { return a->before(*b); }
};

struct registry_t {
    registry_t()
    {
        // From the record registered last to the first: later writes win, so
        // the record registered first decides a shared type or id.
        for (const serializable_class* r = registration_head; r; r = r->next) {
            class_ids[r->type] = r->class_id;
            factories[r->class_id] = r->factory;
        }
    }

    std::map<const std::type_info*, std::string, type_order> class_ids;
    std::map<std::string, serializable_factory> factories;
};

// Built at start-up after the garbage collector, destroyed before it.
auto_init_ptr<registry_t> serializer_module("serializer", 2);

const registry_t& running_registry()
{
    BOOST_ASSERT_MSG(serializer_module.get(), "the serializer module is not running");
    return *serializer_module;
}

} // namespace

serializable_class::serializable_class(const char* class_id, const std::type_info& type, serializable_factory factory)
    : class_id(class_id), type(&type), factory(factory), next(registration_head)
{
    registration_head = this;
}

const serializable_class* serializable_class::head() noexcept { return registration_head; }

qstring get_class_id(const serializable* object)
{
    const registry_t& registry = running_registry();
    const auto found = registry.class_ids.find(&typeid(*object));
    if (found == registry.class_ids.end()) {
        serialization_error e("Attempt to serialize non-serializable object, class '" +
                              boost::typeindex::type_id_runtime(*object).pretty_name() + "'");
        // The compiler writes this signature without the namespace of the parameter.
        e << boost::throw_function("corvane::qstring corvane::get_class_id(const corvane::serializable*)")
          << boost::throw_file(__FILE__) << boost::throw_line(__LINE__);
        boost::throw_exception(e);
    }
    return qstring(found->second);
}

void create_by_class_id(managed_ptr<serializable>& result, object_reader& reader, const qstring& class_id)
{
    const registry_t& registry = running_registry();
    const auto found = registry.factories.find(class_id.str());
    if (found == registry.factories.end()) {
        log(log_level::error, "Invalid class id: '%s'", class_id.str());
        reader.get_decoder().fail("invalid class id");
    }
    found->second(result, reader);
}

bool class_registry_exists() noexcept { return serializer_module.get() != nullptr; }

std::size_t registered_class_count() { return running_registry().factories.size(); }

} // namespace corvane
