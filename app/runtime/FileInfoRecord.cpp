/*
 * Keeps the names and times of received files in one locked JSON document that is loaded from and
 * saved to disk. File reading, parsing and writing happen outside the lock, so threads that add or
 * remove names never wait for the disk.
 */
#include "app/runtime/FileInfoRecord.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>

#include "foundation/formats/JsonDocument.h"
#include "platform/AtomicFile.h"

namespace stage2d::runtime {

// A new document is null, and members can be added only to an object.
FileInfoRecord::FileInfoRecord() { _record.SetObject(); }

void FileInfoRecord::add(const std::string& name, uint64_t modifiedTime) {
    const std::string time = std::to_string(static_cast<unsigned long long>(modifiedTime));
    std::lock_guard<std::mutex> guard(_lock);
    auto& allocator = _record.GetAllocator();
    // AddMember does not look for duplicates, so the old entry has to go first. A replaced name
    // therefore moves to the end: with a, b, c recorded, adding a again gives c, b, a.
    _record.RemoveMember(rapidjson::StringRef(name.data(), name.size()));
    _record.AddMember(rapidjson::Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator),
                      rapidjson::Value(time.data(), static_cast<rapidjson::SizeType>(time.size()), allocator),
                      allocator);
}

void FileInfoRecord::remove(const std::string& name) {
    std::lock_guard<std::mutex> guard(_lock);
    _record.RemoveMember(rapidjson::StringRef(name.data(), name.size()));
}

std::vector<std::pair<std::string, std::string>> FileInfoRecord::entries() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& member : _record.GetObject()) {
        // A loaded file may hold values that are not strings; those are returned as empty text.
        out.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()),
                         member.value.IsString() ? std::string(member.value.GetString(), member.value.GetStringLength())
                                                 : std::string());
    }
    return out;
}

std::string FileInfoRecord::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    {
        std::lock_guard<std::mutex> guard(_lock);
        _record.Accept(writer);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

void FileInfoRecord::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text = in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    rapidjson::Document document;
    formats::readJsonDocument(document, text);
    if (!document.IsObject()) document.SetObject();
    // The lock is taken only for the swap, after parsing. Swapping documents exchanges their
    // allocators too, so the members stay with the memory that holds them.
    std::lock_guard<std::mutex> guard(_lock);
    _record.Swap(document);
}

bool FileInfoRecord::save(const std::string& path) const {
    // toJson locks for itself, so the lock must not be held here.
    const std::string text = toJson();
    return writeFileAtomically(path, text.data(), text.size());
}

}  // namespace stage2d::runtime
