/*
 * Rebuilds a plain font from a WOFF file in two passes over its table list. The first pass checks
 * each entry against the file's bounds and adds up the plain size, so that the limit is applied
 * before anything is allocated. The second writes the header and the table records and copies or
 * inflates each table into its place. Tables keep the order of the WOFF directory, each starting
 * on a multiple of four bytes.
 */
#include "text/font/internal/WoffInflation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/base/Log.h"
#include "foundation/formats/FormatLimits.h"
#include "foundation/formats/ZipUtils.h"

namespace stage2d {

namespace {

constexpr uint64_t kHeaderBytes = 44;
constexpr uint64_t kEntryBytes = 20;  // tag, offset, compressed and plain length, checksum

uint32_t bigEndian16(const unsigned char* bytes) { return uint32_t{bytes[0]} << 8 | bytes[1]; }

uint32_t bigEndian32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void put16(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void put32(unsigned char* at, uint32_t value) {
    put16(at, value >> 16);
    put16(at + 2, value & 0xFFFF);
}

// Rounds up to a multiple of four: 5 gives (5 + 3) / 4 * 4 = 8, while 8 stays 8.
uint64_t aligned(uint64_t size) { return (size + 3) / 4 * 4; }

struct Table {
    const unsigned char* entry;  // in the WOFF directory
    uint64_t offset;
    // Bytes the table takes in the WOFF file; equal to `length` when it is not deflated.
    uint64_t stored;
    uint64_t length;
};

Data refused(const std::string& name, const char* why) {
    log("FontFreeType: the WOFF font %s is refused: %s", name.c_str(), why);
    return Data();
}

}  // namespace

bool isWoffFont(const Data& bytes) { return bytes.getSize() >= 4 && std::memcmp(bytes.getBytes(), "wOFF", 4) == 0; }

Data inflateWoffFont(const Data& woff, const std::string& name) {
    const unsigned char* bytes = woff.getBytes();
    const auto size = static_cast<uint64_t>(woff.getSize());
    if (size < kHeaderBytes) return refused(name, "it is cut short");
    const uint32_t count = bigEndian16(bytes + 12);
    // The sum is made in 64 bits, so a large count cannot wrap past the check. It also keeps the
    // entry reads of the loop below within the file.
    if (count == 0 || kHeaderBytes + kEntryBytes * count > size) return refused(name, "its table list is broken");
    std::vector<Table> tables;
    uint64_t plainSize = 12 + 16 * uint64_t{count};
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + kHeaderBytes + kEntryBytes * i;
        const Table table{entry, bigEndian32(entry + 4), bigEndian32(entry + 8), bigEndian32(entry + 12)};
        // A table is stored as it is, or deflated into fewer bytes, which can
        // hold at most deflate's ratio more.
        if (table.offset > size || table.stored > size - table.offset || table.stored > table.length ||
            (table.stored < table.length && table.length > formats::maxInflatedSize(table.stored))) {
            return refused(name, "a table's entry is broken");
        }
        tables.push_back(table);
        plainSize += aligned(table.length);
    }
    const std::string what = "FontFreeType: the WOFF font " + name;
    if (!formats::inflatedEntrySizeAllowed(plainSize, what.c_str())) return Data();
    // Offsets go into the records as 32-bit numbers; a larger font would have them cut off by the
    // casts below.
    if (plainSize > UINT32_MAX) return refused(name, "its tables pass what a font's offsets reach");

    // Zeroed, because the gaps of up to three bytes between tables are not written later.
    auto* plain = static_cast<unsigned char*>(std::calloc(plainSize, 1));
    if (!plain) return refused(name, "no memory for its tables");
    Data result;
    result.fastSet(plain, static_cast<ssize_t>(plainSize));
    // The plain font's header: its kind, the table count and the search
    // fields derived from it.
    std::memcpy(plain, bytes + 4, 4);
    // `power` becomes the largest power of two not above the count. For 10 tables it is 8 with
    // log2 3, so the three fields are 128, 3 and 160 - 128 = 32.
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= count) power *= 2, ++log2;
    put16(plain + 4, count);
    put16(plain + 6, power * 16);
    put16(plain + 8, log2);
    put16(plain + 10, count * 16 - power * 16);
    uint64_t at = 12 + 16 * uint64_t{count};
    for (uint32_t i = 0; i < count; ++i) {
        const Table& table = tables[i];
        unsigned char* record = plain + 12 + 16 * uint64_t{i};
        std::memcpy(record, table.entry, 4);           // tag
        std::memcpy(record + 4, table.entry + 16, 4);  // checksum
        put32(record + 8, static_cast<uint32_t>(at));
        put32(record + 12, static_cast<uint32_t>(table.length));
        if (table.stored == table.length) {
            std::memcpy(plain + at, bytes + table.offset, table.length);
        } else {
            bool more = false;
            const ssize_t made = ZipUtils::inflateInto(bytes + table.offset, static_cast<ssize_t>(table.stored),
                                                       plain + at, table.length, &more);
            // Both directions are checked: a stream that ends early would leave zeros in the
            // table, and one with `more` to give does not match its entry.
            if (made < 0 || static_cast<uint64_t>(made) != table.length || more) {
                return refused(name, "a table does not inflate to its size");
            }
        }
        at += aligned(table.length);
    }
    return result;
}

}  // namespace stage2d
