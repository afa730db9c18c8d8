#pragma once
// The base of every class that the object serializer writes and recreates.

#include "serialization/managed_object.hpp"

namespace corvane {

class object_reader;
class object_writer;

class serializable : public managed_object {
public:
    serializable() = default;
    // The reading constructor, run first by every derived reading constructor:
    // makes the object under construction the reader's current object, so that
    // references to it met while its own fields are read resolve to it.
    explicit serializable(object_reader& reader);
    ~serializable() override;

    // Writes the object's own fields, in the order its reading constructor reads them.
    virtual void serialize(object_writer& writer) const;
    // Called once for every object of a finished read, after the whole graph is in.
    virtual void post_deserialize(object_reader& reader);
};

} // namespace corvane
