#pragma once
// Turning file bytes into clips and sources by a type word, and a cache of the
// clips of one folder.

#include "audio/clip.hpp"
#include "util/fs/path.hpp"
#include "util/qstring.hpp"

#include <memory>
#include <string>
#include <unordered_map>

namespace corvane::audio {

// A new source over a copy of the bytes: type "opus" (Ogg Opus) or "module"
// (tracker module), compared exactly. Any other word is a data_error
// "Unrecognized audio type: 'word'"; the decoders' errors pass.
std::unique_ptr<source> load(const std::string& bytes, const std::string& type);
// A clip over a copy of the bytes: type "opus" only (else the same data_error).
clip_ptr load_clip(const std::string& bytes, const std::string& type);
// A tracker-module clip over a copy of the bytes.
clip_ptr load_module_clip(const std::string& bytes);

// The clips of one folder by name, loaded on first use. For one thread.
class clip_cache {
public:
    // Files are the name followed by "." and the extension word, loaded with that
    // word as the type ("it" gives the type "module"). With decode set every clip
    // handed out is a sample_clip.
    clip_cache(fs::path directory, const qstring& extension, bool decode);

    // The name's clip, read and loaded on first use. A failed read or load passes
    // its error and is tried again next time; a failed decode passes its error and
    // leaves the undecoded clip, which later calls return. The errors name the file.
    clip_ptr get(const qstring& name);

    const qstring& extension() const { return extension_; }
    const qstring& type() const { return type_; }

private:
    fs::path directory_;
    std::unordered_map<qstring, clip_ptr> clips_;
    qstring extension_;
    qstring type_;
    bool decode_;
};

} // namespace corvane::audio
