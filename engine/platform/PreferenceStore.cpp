/*
 * Keeps typed values in a map, next to a record of this store's own sets and removals, and merges
 * that record into the property list on disk. The first use loads the file, and getters and
 * setters then work on the map. A flush locks the folder, reads the file afresh, lays the record
 * over it, replaces the file and only then forgets the record. Values read from disk carry their
 * original element text, which is written back in place of a new rendering. One mutex guards the
 * shared state, and methods ending in Locked expect the caller to hold it.
 */
#include "platform/PreferenceStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/base/Base64.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/AtomicFile.h"
#include "platform/PlatformFolders.h"
#include "platform/PropertyList.h"
#include "platform/XmlElementSpans.h"

namespace stage2d {

namespace {

// Only the result counts; the escaped text is thrown away. A key that passes here can be escaped
// by flushLocked without checking the result again.
bool isValidKey(const std::string& key) {
    std::string scratch;
    return plist::appendEscaped(scratch, key);
}

// Plain string text as the writer writes it: valid UTF-8 that XML carries.
bool isPlainText(const std::string& text) {
    std::string scratch;
    return plist::appendEscaped(scratch, text);
}

// The XML library reads invalid UTF-8 by the lengths its lead bytes claim, which
// can swallow the markup after it and shift one entry's text into another's.
// Every byte of an invalid sequence becomes a control character instead: the
// markup stays where it is, and the entries holding such bytes are dropped,
// since neither keys nor plain strings may hold control characters.
void maskInvalidUtf8(std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t end = std::min(bytes.size(), i + 4);
        size_t length = 0;
        // Tries one to four bytes, the lengths a UTF-8 character can have. No character is the
        // beginning of another, so the first length that passes is one whole character.
        for (size_t n = 1; n <= end - i && length == 0; ++n) {
            if (plist::isValidUtf8(bytes.substr(i, n))) {
                length = n;
            }
        }
        if (length == 0) {
            // One byte replaces one byte, so offsets stay the same. In the bytes 0x61 0xFF 0x3C
            // only the middle one is masked, and the bracket after it still opens its tag.
            bytes[i] = '\x01';
            length = 1;
        }
        i += length;
    }
}

// Base64 that decodes to exactly the bytes it names: whole groups of four
// digits (white space between them), padding only at the end. The decoder
// skips stray characters and drops an unpadded tail, so anything else would
// be read as other bytes.
bool isCleanBase64(const std::string& text) {
    size_t digits = 0;
    size_t padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const bool digit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!digit || padding > 0) return false;
        ++digits;
    }
    // QUI= has three digits and one padding sign, a full group, and passes; QUI fails since 3 is
    // not a multiple of 4. Empty text passes.
    return padding <= 2 && (digits + padding) % 4 == 0 && (padding == 0 || digits % 4 != 0);
}

// The value element's bytes as the file holds them, found by position; when
// the scan and the parser disagree, the parser's compact print of it.
std::string elementText(const std::string& bytes, const std::vector<XmlSpan>* spans, size_t index,
                        const tinyxml2::XMLElement* element) {
    if (spans != nullptr && index < spans->size()) {
        const XmlSpan span = (*spans)[index];
        const std::string_view text(bytes.data() + span.begin, span.end - span.begin);
        if (xmlElementName(text) == element->Name()) return std::string(text);
    }
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    return std::string(printer.CStr(), static_cast<size_t>(std::max(printer.CStrSize() - 1, 0)));
}

bool readAll(int fd, std::string& out) {
    char buffer[65536];
    // EINTR means that a signal came before any data, so the read is repeated; zero bytes mean the
    // end of the file.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.append(buffer, static_cast<size_t>(got));
    }
}

// An exclusive advisory lock on a folder for as long as the object lives: the
// preference file itself is replaced by renaming, so it cannot carry the lock.
class FolderLock {
public:
    // flock waits until the lock is free. The lock belongs to the open file description, so two
    // stores in one process shut each other out as two processes do, each having opened the folder
    // itself. If either call fails the descriptor is -1, which held reports.
    explicit FolderLock(const std::string& folder)
        : _fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (_fd >= 0 && ::flock(_fd, LOCK_EX) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~FolderLock() {
        if (_fd >= 0) {
            ::close(_fd);  // releases the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return _fd >= 0; }

private:
    int _fd;
};

}  // namespace

// Turns one value element into typed fields. No value means that the store cannot interpret the
// element; readFile then keeps it as Foreign if its text can be written back.
std::optional<PreferenceStore::Entry> PreferenceStore::parseEntry(const tinyxml2::XMLElement* element) {
    const char* valueText = element->GetText();
    const std::string text = valueText == nullptr ? "" : valueText;
    const char* name = element->Name();
    Entry entry;
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        entry.kind = Kind::Boolean;
        entry.integer = name[0] == 't' ? 1 : 0;
    } else if (std::strcmp(name, "integer") == 0) {
        entry.kind = Kind::Integer;
        entry.integer = std::strtoll(text.c_str(), nullptr, 10);
    } else if (std::strcmp(name, "real") == 0) {
        entry.kind = Kind::Real;
        entry.real = std::strtod(text.c_str(), nullptr);
    } else if (std::strcmp(name, "string") == 0) {
        entry.kind = Kind::String;
        const char* encoding = element->Attribute("encoding");
        if (encoding != nullptr && std::strcmp(encoding, "base64") == 0) {
            // Text with characters XML cannot carry, as the writer encodes it.
            unsigned char* decoded = nullptr;
            const int length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                            static_cast<unsigned int>(text.size()), &decoded);
            if (decoded == nullptr && !text.empty()) {
                return std::nullopt;
            }
            entry.text.assign(reinterpret_cast<const char*>(decoded), decoded ? static_cast<size_t>(length) : 0);
            std::free(decoded);
            if (!plist::isValidUtf8(entry.text)) {
                return std::nullopt;
            }
        } else if (isPlainText(text)) {
            entry.text = text;
        } else {
            return std::nullopt;
        }
    } else if (std::strcmp(name, "data") == 0) {
        entry.kind = Kind::Bytes;
        // An empty blob is a value of its own. It does not reach the decoder, whose null result
        // below means failure.
        if (text.empty()) {
            return entry;
        }
        if (!isCleanBase64(text)) {
            return std::nullopt;
        }
        unsigned char* decoded = nullptr;
        const int length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<unsigned int>(text.size()), &decoded);
        if (decoded == nullptr) {
            return std::nullopt;
        }
        entry.text.assign(reinterpret_cast<const char*>(decoded), static_cast<size_t>(length));
        std::free(decoded);
    } else {
        return std::nullopt;
    }
    return entry;
}

// The path is fixed by the first call, so the application identifier must be set before it; later
// changes do not move the store. The static object is destroyed at normal exit, and its destructor
// then flushes.
PreferenceStore& PreferenceStore::shared() {
    static PreferenceStore store(PlatformFolders::getConfigFolder() + "/preferences.plist");
    return store;
}

PreferenceStore::PreferenceStore(std::string filePath) : _filePath(std::move(filePath)) {}

PreferenceStore::~PreferenceStore() {
    std::lock_guard<std::mutex> lock(_mutex);
    flushLocked();
}

// Fills entries from the file and tells apart the cases its callers treat differently: Missing and
// Damaged leave entries empty, while Unreadable means that the content is unknown and must not be
// overwritten. It touches no cached state, so loading and flushing can both use it.
PreferenceStore::ReadResult PreferenceStore::readFile(EntryMap& entries) const {
    entries.clear();
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; the check for a regular
    // file below then turns it away.
    const int fd = ::open(_filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    struct stat status {};
    std::string bytes;
    const bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && readAll(fd, bytes);
    ::close(fd);
    if (!read) {
        return ReadResult::Unreadable;
    }
    // Masking comes before both the parser and the span scan, so that they see the same bytes.
    maskInvalidUtf8(bytes);
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* dict = nullptr;
    if (document.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS && document.RootElement() != nullptr) {
        dict = document.RootElement()->FirstChildElement("dict");
    }
    if (dict == nullptr) {
        return ReadResult::Damaged;
    }
    // The dict's children by position, so that values are written back as
    // they are; counted alongside the parser's walk. The scan skips some
    // markup further than the parser does (a declaration's bracketed part):
    // when the two count the children differently, no position is trusted.
    std::optional<std::vector<XmlSpan>> spans = childElementSpansOf(bytes, "dict");
    if (spans) {
        size_t children = 0;
        for (const tinyxml2::XMLElement* child = dict->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            ++children;
        }
        if (children != spans->size()) spans.reset();
    }
    // index is the position of element among all children of the dict. For the children key,
    // integer, key, true, the first pass moves it from 0 to 1 for the integer, and the loop header
    // then makes it 2 for the next key.
    size_t index = 0;
    for (const tinyxml2::XMLElement* element = dict->FirstChildElement(); element != nullptr; ++index) {
        if (std::strcmp(element->Name(), "key") != 0) {
            element = element->NextSiblingElement();
            continue;
        }
        const tinyxml2::XMLElement* valueElement = element->NextSiblingElement();
        if (valueElement == nullptr) {
            break;
        }
        if (std::strcmp(valueElement->Name(), "key") == 0) {
            element = valueElement;  // a key without a value
            continue;
        }
        ++index;
        const char* keyText = element->GetText();
        const std::string key = keyText == nullptr ? "" : keyText;
        if (isValidKey(key)) {
            // Bytes that were not valid UTF-8 were masked as control
            // characters: such a value is not written back as it stands.
            std::string text = elementText(bytes, spans ? &*spans : nullptr, index, valueElement);
            // With the text cleared, a value lives on only through its parsed fields and is
            // rendered anew on flush; a string that holds a masked byte fails to parse too and is
            // dropped.
            if (!isPlainText(text)) text.clear();
            std::optional<Entry> entry = parseEntry(valueElement);
            if (!entry && !text.empty()) {
                entry = Entry{};
                entry->kind = Kind::Foreign;
            }
            if (entry) {
                entry->element = std::move(text);
                // When a key occurs twice, the later usable value wins.
                entries[key] = std::move(*entry);
            }
        }
        element = valueElement->NextSiblingElement();
    }
    return ReadResult::Read;
}

// Runs after a read of the file, for the cache as well as for the new document. A value set here
// has no element text, so it displaces the text read from disk and is rendered from its fields.
// Removing a key the file lacks does nothing.
void PreferenceStore::applyChanges(EntryMap& entries) const {
    for (const auto& [key, change] : _changes) {
        if (change) {
            entries[key] = *change;
        } else {
            entries.erase(key);
        }
    }
}

// Fills the cache once. After an unreadable file _loaded stays false and _entries keeps what this
// store has set so far, so getters still find those values.
void PreferenceStore::loadLocked() const {
    if (_loaded) {
        return;
    }
    EntryMap entries;
    switch (readFile(entries)) {
        case ReadResult::Unreadable:
            // Perhaps out of descriptors for a moment: read again on the next use,
            // and never flush over it meanwhile.
            log("UserDefault: can not read %s now", _filePath.c_str());
            return;
        case ReadResult::Damaged:
            log("UserDefault: %s is not a preferences file; it is kept aside on the next flush", _filePath.c_str());
            break;
        case ReadResult::Read:
        case ReadResult::Missing:
            break;
    }
    applyChanges(entries);
    _entries = std::move(entries);
    _loaded = true;
}

// Records a value twice: in _entries, where getters see it at once, and in _changes, from which
// flushLocked writes it. An invalid key is ignored without a message.
void PreferenceStore::storeLocked(const std::string& key, Entry entry) {
    if (!isValidKey(key)) {
        return;
    }
    loadLocked();
    _entries[key] = entry;
    _changes[key] = std::move(entry);
}

void PreferenceStore::setBool(const std::string& key, bool value) {
    Entry entry;
    entry.kind = Kind::Boolean;
    entry.integer = value ? 1 : 0;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

void PreferenceStore::setInt(const std::string& key, int value) {
    Entry entry;
    entry.kind = Kind::Integer;
    entry.integer = value;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

// Takes no lock itself: setDouble does, and one thread must not lock this mutex twice.
void PreferenceStore::setFloat(const std::string& key, float value) { setDouble(key, static_cast<double>(value)); }

void PreferenceStore::setDouble(const std::string& key, double value) {
    Entry entry;
    entry.kind = Kind::Real;
    entry.real = value;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

void PreferenceStore::setString(const std::string& key, const std::string& value) {
    if (!plist::isValidUtf8(value)) {
        log("UserDefault: a string that is not valid UTF-8 is not stored");
        return;
    }
    Entry entry;
    entry.kind = Kind::String;
    entry.text = value;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

// A null pointer or size 0 stores an empty blob, which getData returns as an empty string, unlike
// the missing value of an unknown key.
void PreferenceStore::setData(const std::string& key, const unsigned char* bytes, size_t size) {
    Entry entry;
    entry.kind = Kind::Bytes;
    if (bytes != nullptr && size > 0) {
        entry.text.assign(reinterpret_cast<const char*>(bytes), size);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

// The common path of the numeric getters: each number goes through double. Any 32-bit int fits a
// double exactly, so what setInt stored is not rounded on the way. Strings, blobs and Foreign
// values give no number.
std::optional<double> PreferenceStore::numberLocked(const std::string& key) const {
    loadLocked();
    const auto it = _entries.find(key);
    if (it == _entries.end()) {
        return std::nullopt;
    }
    switch (it->second.kind) {
        case Kind::Boolean:
        case Kind::Integer:
            return static_cast<double>(it->second.integer);
        case Kind::Real:
            return it->second.real;
        default:
            return std::nullopt;
    }
}

std::optional<bool> PreferenceStore::getBool(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto number = numberLocked(key);
    if (!number) {
        return std::nullopt;
    }
    // Any number other than 0 is true, so a stored 0.5 reads as true.
    return *number != 0;
}

std::optional<int> PreferenceStore::getInt(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto number = numberLocked(key);
    if (!number) {
        return std::nullopt;
    }
    // A double outside the int range must not simply be cast, which is undefined in C++.
    return saturateToInt32(*number);
}

std::optional<float> PreferenceStore::getFloat(const std::string& key) const {
    const auto number = getDouble(key);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<float>(*number);
}

std::optional<double> PreferenceStore::getDouble(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return numberLocked(key);
}

std::optional<std::string> PreferenceStore::getString(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
    const auto it = _entries.find(key);
    if (it == _entries.end() || it->second.kind != Kind::String) {
        return std::nullopt;
    }
    return it->second.text;
}

std::optional<std::string> PreferenceStore::getData(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
    const auto it = _entries.find(key);
    if (it == _entries.end() || it->second.kind != Kind::Bytes) {
        return std::nullopt;
    }
    return it->second.text;
}

// _changes holds one action per key, so a removal replaces an earlier set that was not flushed,
// and a later set replaces the removal.
void PreferenceStore::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!isValidKey(key)) {
        return;
    }
    loadLocked();
    _entries.erase(key);
    _changes[key] = std::nullopt;  // another writer may hold it by now
}

bool PreferenceStore::flush() {
    std::lock_guard<std::mutex> lock(_mutex);
    return flushLocked();
}

// Merges the pending changes into the file. Each failure returns before _changes is cleared, so
// the next flush starts again with the same changes. With nothing pending the disk is not touched,
// not even to read.
bool PreferenceStore::flushLocked() {
    if (_changes.empty()) {
        return true;
    }
    const auto slash = _filePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : _filePath.substr(0, slash);
    if (!folder.empty() && !PlatformFolders::ensureFolder(folder)) {
        log("UserDefault: can not make the folder of %s", _filePath.c_str());
        return false;
    }
    // Held until the method returns, so that the read, the merge and the write are one step for
    // other stores taking the same lock. If it were released earlier, another store's flush could
    // fall in between and be overwritten.
    const FolderLock lock(folder);
    if (!lock.held()) {
        log("UserDefault: can not lock the folder of %s", _filePath.c_str());
        return false;
    }
    // The cache may be out of date, so the merge starts from the file: a key that another store
    // has added since the load is in entries and survives.
    EntryMap entries;
    switch (readFile(entries)) {
        case ReadResult::Unreadable:
            log("UserDefault: can not read %s; not writing over it", _filePath.c_str());
            return false;
        case ReadResult::Damaged: {
            std::string aside = _filePath + ".damaged";
            for (int n = 1; n < 100 && ::access(aside.c_str(), F_OK) == 0; ++n) {
                aside = _filePath + ".damaged-" + std::to_string(n);
            }
            if (::rename(_filePath.c_str(), aside.c_str()) != 0) {
                log("UserDefault: can not move the damaged %s aside; not writing over it", _filePath.c_str());
                return false;
            }
            log("UserDefault: %s did not parse; kept as %s", _filePath.c_str(), aside.c_str());
            break;
        }
        case ReadResult::Read:
        case ReadResult::Missing:
            break;
    }
    applyChanges(entries);

    std::string document = plist::kDocumentHead;
    document += "<dict>\n";
    for (const auto& [key, entry] : entries) {
        document += "\t<key>";
        plist::appendEscaped(document, key);  // checked when stored or read
        document += "</key>\n\t";
        if (!entry.element.empty()) {
            document += entry.element;
            document += '\n';
            continue;
        }
        switch (entry.kind) {
            case Kind::Boolean:
                document += entry.integer != 0 ? "<true/>\n" : "<false/>\n";
                break;
            case Kind::Integer:
                document += "<integer>" + std::to_string(entry.integer) + "</integer>\n";
                break;
            case Kind::Real:
                document += "<real>" + plist::formatReal(entry.real) + "</real>\n";
                break;
            case Kind::String:
            case Kind::Bytes: {
                // A string that XML cannot carry, with a control character for instance, shares
                // the base64 path with blobs; the encoding attribute lets parseEntry read it as a
                // string again.
                const bool plain = entry.kind == Kind::String && isPlainText(entry.text);
                if (plain) {
                    document += "<string>";
                    plist::appendEscaped(document, entry.text);
                    document += "</string>\n";
                    break;
                }
                char* encoded = nullptr;
                if (!entry.text.empty()) {
                    base64Encode(reinterpret_cast<const unsigned char*>(entry.text.data()),
                                 static_cast<unsigned int>(entry.text.size()), &encoded);
                    if (encoded == nullptr) {
                        // Giving up here keeps the changes pending; going on would write an empty
                        // value in place of the real one.
                        return false;
                    }
                }
                document += entry.kind == Kind::String ? "<string encoding=\"base64\">" : "<data>";
                document += encoded == nullptr ? "" : encoded;
                document += entry.kind == Kind::String ? "</string>\n" : "</data>\n";
                std::free(encoded);
                break;
            }
            case Kind::Foreign:
                break;  // made only with its element (above)
        }
    }
    document += "</dict>\n";
    document += plist::kDocumentTail;
    if (!writeFileAtomically(_filePath, document.data(), document.size())) {
        log("UserDefault: can not write %s", _filePath.c_str());
        return false;
    }
    // Only a written file may end the pending state. The cache takes over the merged entries, so
    // keys from other stores become visible to the getters too.
    _entries = std::move(entries);
    _changes.clear();
    // The flush has read the file itself, so an earlier failed load needs no repeat.
    _loaded = true;
    return true;
}

}  // namespace stage2d
