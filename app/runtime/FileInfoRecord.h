#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

namespace stage2d::runtime {

// The file server's record of received files: file name -> modification time
// as decimal text, one JSON object, saved as "fileinfo_debug.json". The write
// worker adds to it while the main thread saves it and the runtime commands
// read or remove from it: every operation takes the record's one lock.
//
// Order: new names are appended; removing a name moves the last member into
// its place (so the saved text shows the members in that order).
class FileInfoRecord {
public:
    FileInfoRecord();

    // Records or replaces one name (time written with "%llu").
    void add(const std::string& name, uint64_t modifiedTime);
    // Nothing when the name is not recorded.
    void remove(const std::string& name);
    // A copy of every member, in the record's order.
    std::vector<std::pair<std::string, std::string>> entries() const;
    // The record as compact JSON.
    std::string toJson() const;

    // Replaces the record with the JSON object in `path`; a missing file,
    // invalid JSON or a document that is not an object leaves it empty.
    void load(const std::string& path);
    // Writes the compact JSON to `path` atomically; false when that failed.
    bool save(const std::string& path) const;

private:
    mutable std::mutex _lock;
    rapidjson::Document _record;
};

}  // namespace stage2d::runtime
