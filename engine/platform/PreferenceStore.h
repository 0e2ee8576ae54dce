#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace stage2d {

// The platform's user defaults on Linux: typed values by key that survive
// between runs, kept as an XML property list ("preferences.plist" in the
// application's configuration folder) and written atomically. Numbers convert
// into each other (a bool read as an int is 0 or 1); strings and byte blobs
// are read only as what they are. Safe to use from several threads.
//
// Several stores (in this process or others) may share one file: a flush takes
// an advisory lock on the file's folder, reads the file again, applies this
// store's own changes (sets and removals) and writes the result, so nobody
// loses another writer's keys. Only a missing file means no preferences: a
// file that cannot be read now (no descriptor left, no permission) is never
// flushed over, and one that does not parse is kept beside the new file under
// a name ending in ".damaged".
//
// Keys must be valid UTF-8 without control characters; values under other keys
// are neither stored nor found. Every valid UTF-8 string is stored (characters
// XML cannot carry are written in an encoded form); a string that is not valid
// UTF-8 is not. Entries of a file whose key or string is not valid are dropped
// when it is read.
//
// Every other entry of the file that this store does not change is written
// back exactly as it was read, byte for byte: also values the store cannot
// answer with (arrays, dicts, dates, data that is not clean base64), which
// the getters treat as absent.
class PreferenceStore {
public:
    // The process-wide store; its file is read on first use. Pending changes are
    // written by `flush` and, at the latest, when the process exits normally.
    static PreferenceStore& shared();

    explicit PreferenceStore(std::string filePath);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setData(const std::string& key, const unsigned char* bytes, size_t size);

    std::optional<bool> getBool(const std::string& key) const;
    std::optional<int> getInt(const std::string& key) const;
    std::optional<float> getFloat(const std::string& key) const;
    std::optional<double> getDouble(const std::string& key) const;
    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::string> getData(const std::string& key) const;  // the raw bytes

    void remove(const std::string& key);

    // Writes pending changes now; true when there was nothing to write or the
    // file was written. False (changes kept for the next flush) when the file
    // exists but cannot be read, or cannot be written.
    bool flush();

    const std::string& getFilePath() const { return _filePath; }

private:
    // Foreign: a value the store keeps but does not read (see above).
    enum class Kind { Boolean, Integer, Real, String, Bytes, Foreign };
    struct Entry {
        Kind kind = Kind::Integer;
        int64_t integer = 0;  // Boolean (0 or 1) and Integer
        double real = 0;      // Real
        std::string text;     // String (UTF-8) and Bytes
        // The value element as the file held it; empty for a value this store
        // set, which is written from the fields above.
        std::string element;
    };

    using EntryMap = std::map<std::string, Entry>;
    enum class ReadResult { Read, Missing, Unreadable, Damaged };

    static std::optional<Entry> parseEntry(const tinyxml2::XMLElement* element);
    ReadResult readFile(EntryMap& entries) const;
    void applyChanges(EntryMap& entries) const;
    void loadLocked() const;
    void storeLocked(const std::string& key, Entry entry);
    std::optional<double> numberLocked(const std::string& key) const;
    bool flushLocked();

    const std::string _filePath;
    mutable std::mutex _mutex;
    mutable bool _loaded = false;
    // What the file held when last read, with this store's changes applied.
    mutable EntryMap _entries;
    // This store's changes since its last flush; no value for a removal.
    std::map<std::string, std::optional<Entry>> _changes;
};

}  // namespace stage2d
