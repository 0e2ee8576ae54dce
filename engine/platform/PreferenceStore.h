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
// Keys must be valid UTF-8 without control characters; values under other keys
// are neither stored nor found. A string value that is not valid UTF-8 is not
// stored.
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
    // file was written.
    bool flush();

    const std::string& getFilePath() const { return _filePath; }

private:
    enum class Kind { Boolean, Integer, Real, String, Bytes };
    struct Entry {
        Kind kind = Kind::Integer;
        int64_t integer = 0;  // Boolean (0 or 1) and Integer
        double real = 0;      // Real
        std::string text;     // String (UTF-8) and Bytes
    };

    static std::optional<Entry> parseEntry(const tinyxml2::XMLElement* element);
    void loadLocked() const;
    void storeLocked(const std::string& key, Entry entry);
    std::optional<double> numberLocked(const std::string& key) const;
    bool flushLocked();

    const std::string _filePath;
    mutable std::mutex _mutex;
    mutable bool _loaded = false;
    mutable std::map<std::string, Entry> _entries;
    bool _dirty = false;
};

}  // namespace stage2d
