/*
 * Checks the registry that ties C++ types to string ids in both directions: get_class_id goes from
 * an object to its id, create_by_class_id from an id to a new object. Static records link
 * themselves into a list before main runs, and auto_init::init_all then makes the registry that
 * lookups use until shutdown_all. The fixture does both around each of its tests. Creating an
 * object also involves the reader: a slot is reserved first, and the object's constructor fills it
 * while it runs. Duplicate ids, duplicate types, unknown ids and throwing constructors are covered
 * too.
 */
#include "core/auto_init.hpp"
#include "core/error.hpp"
#include "serialization/object_reader.hpp"
#include "serialization/serializable_class.hpp"
#include "test_support.hpp"

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

namespace corvane {
namespace {

class point : public serializable {
public:
    point() = default;
    // The last slot of the reader's table must already hold this object when the body runs, so the
    // base constructor has to have entered it. That lets fields refer back to the object being
    // read.
    explicit point(object_reader& reader) : serializable(reader)
    {
        // Set as current before its own fields are read.
        seen_as_current = reader.object(reader.object_count() - 1) == this;
    }
    bool seen_as_current = false;
};

// Has no record on purpose, though its base has two.
class derived_point : public point {};

class first_kind : public serializable {
public:
    using serializable::serializable;
};
class second_kind : public serializable {
public:
    using serializable::serializable;
};

// The throw comes after the base constructor has finished, so the base is destroyed again while
// the reader's slot already points at it.
class broken : public serializable {
public:
    explicit broken(object_reader& reader) : serializable(reader) { throw std::runtime_error("truncated fields"); }
};

// Registered in declaration order: the first of two records for one type or
// one id must win.
const serializable_class_of<point> point_record("point");
// A second id for the same type: objects are still written as "point", but "point_alias" can be
// read.
const serializable_class_of<point> point_alias_record("point_alias");
const serializable_class_of<first_kind> first_record("shared");
// A second type under a taken id: it can be written as "shared", but reading "shared" makes a
// first_kind.
const serializable_class_of<second_kind> second_record("shared");
const serializable_class_of<broken> broken_record("broken");

class ClassRegistry : public ::testing::Test {
protected:
    // The members below are constructed before SetUp and destroyed after TearDown, so the reader
    // outlives the registry at both ends.
    void SetUp() override { auto_init::init_all(); }
    void TearDown() override { auto_init::shutdown_all(); }

    test::log_capture log;
    // A text stream with its header only.
    object_reader reader{"['s', 138,", qstring("s")};
};

TEST_F(ClassRegistry, RecordsFormAListNewestFirst)
{
    std::vector<std::string> ids;
    for (const serializable_class* r = serializable_class::head(); r; r = r->next)
        ids.push_back(r->class_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"broken", "shared", "shared", "point_alias", "point"}));
    // Five records give four: one id occurs twice, and so does one type.
    EXPECT_EQ(registered_class_count(), 4u);
}

TEST_F(ClassRegistry, ObjectsResolveToTheIdOfTheFirstRecordOfTheirType)
{
    managed_ptr<point> p(new point);
    // A new object starts with one count and the pointer adds its own. Giving up the first leaves
    // the pointer as sole owner.
    p->release();
    const qstring id = get_class_id(p.get());
    EXPECT_EQ(id.str(), "point");
    EXPECT_EQ(get_class_id(p.get()).node(), id.node());

    managed_ptr<second_kind> s(new second_kind);
    s->release();
    EXPECT_EQ(get_class_id(s.get()).str(), "shared");
}

TEST_F(ClassRegistry, AnUnregisteredDerivedClassIsRejectedByItsOwnName)
{
    // The lookup goes by the exact dynamic type. Falling back to the base's record would write the
    // object as a "point" and lose its real class.
    managed_ptr<derived_point> d(new derived_point);
    d->release();
    try {
        get_class_id(d.get());
        FAIL() << "no exception";
    } catch (const serialization_error& e) {
        EXPECT_EQ(*boost::get_error_info<error_description_info>(e),
                  "Attempt to serialize non-serializable object, class "
                  "'corvane::(anonymous namespace)::derived_point'");
        EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(e),
                     "corvane::qstring corvane::get_class_id(const corvane::serializable*)");
        // Only the end of the path is compared, since its start depends on where the sources are
        // built.
        EXPECT_TRUE(std::string(*boost::get_error_info<boost::throw_file>(e))
                        .ends_with("serialization/serializable_class.cpp"));
    }
}

TEST_F(ClassRegistry, IdsCreateObjectsThroughTheirFactories)
{
    struct id_case {
        const char* id;
        const std::type_info& type;
    };
    const id_case cases[] = {{"point", typeid(point)}, {"point_alias", typeid(point)}, {"shared", typeid(first_kind)}};
    for (const id_case& c : cases) {
        managed_ptr<serializable> result;
        // The slot must be reserved before the call, because the constructor fills the last one in
        // the table.
        const std::size_t number = reader.reserve_object();
        create_by_class_id(result, reader, qstring(c.id));
        ASSERT_TRUE(result) << c.id;
        const serializable& made = *result;
        EXPECT_EQ(typeid(made), c.type) << c.id;
        EXPECT_EQ(reader.object(number), result.get());
        EXPECT_EQ(result->ref_count(), 2u); // the result and the reader's table
    }
    managed_ptr<serializable> result;
    reader.reserve_object();
    create_by_class_id(result, reader, qstring("point"));
    EXPECT_TRUE(static_cast<point*>(result.get())->seen_as_current);
    EXPECT_TRUE(log.with(3).empty());
}

TEST_F(ClassRegistry, AnUnknownIdIsLoggedAndFailsTheRead)
{
    // The target starts out filled, so that a failed read which cleared or replaced it would show.
    managed_ptr<serializable> result(new point);
    result->release();
    serializable* before = result.get();
    reader.reserve_object();
    try {
        create_by_class_id(result, reader, qstring("nope"));
        FAIL() << "no exception";
    } catch (const parse_error& e) {
        EXPECT_EQ(*boost::get_error_info<error_description_info>(e), "invalid class id");
    }
    EXPECT_EQ(result.get(), before);
    EXPECT_EQ(reader.object(0), nullptr);
    EXPECT_EQ(log.with(3), std::vector<std::string>{"Invalid class id: 'nope'"});
}

TEST_F(ClassRegistry, AFailingReadingConstructorLeavesNoObjectBehind)
{
    managed_ptr<serializable> result;
    reader.reserve_object();
    EXPECT_THROW(create_by_class_id(result, reader, qstring("broken")), std::runtime_error);
    EXPECT_FALSE(result);
    EXPECT_EQ(reader.object(0), nullptr); // emptied when the half-built object went
}

// A plain TEST, because the fixture would have started the registry before the first check.
TEST(ClassRegistryLifetime, ExistsOnlyWhileTheSerializerRuns)
{
    EXPECT_FALSE(class_registry_exists());
    auto_init::init_all();
    EXPECT_TRUE(class_registry_exists());
    auto_init::shutdown_all();
    EXPECT_FALSE(class_registry_exists());
}

} // namespace
} // namespace corvane
