#include "ZipWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

namespace stage2d::test {

namespace {

// Bits of a deflate stream, first bit in the lowest place of each byte.
class BitWriter {
public:
    void put(uint32_t value, int count) {
        _pending |= static_cast<uint64_t>(value) << _bits;
        _bits += count;
        while (_bits >= 8) {
            _bytes.push_back(static_cast<char>(_pending & 0xff));
            _pending >>= 8;
            _bits -= 8;
        }
    }
    std::string finish() {
        if (_bits > 0) {
            _bytes.push_back(static_cast<char>(_pending & 0xff));
        }
        return _bytes;
    }

private:
    std::string _bytes;
    uint64_t _pending = 0;
    int _bits = 0;
};

// One final block with the fixed codes: a literal zero, then copies of 258
// bytes at distance 1, then literal zeros for the rest. Fixed codes are sent
// highest bit first, so the constants below are the codes bit-reversed.
std::string deflateZeros(uint64_t size) {
    constexpr uint32_t kLiteralZero = 0x0c;  // literal 0: 00110000
    constexpr uint32_t kCopy258 = 0xa3;      // length code 285: 11000101, then distance code 0: 00000
    constexpr uint32_t kEndOfBlock = 0;      // code 256: 0000000
    BitWriter bits;
    bits.put(1, 1);  // final block
    bits.put(1, 2);  // fixed codes
    uint64_t left = size;
    if (left > 0) {
        bits.put(kLiteralZero, 8);
        --left;
    }
    for (; left >= 258; left -= 258) {
        bits.put(kCopy258, 13);
    }
    for (; left > 0; --left) {
        bits.put(kLiteralZero, 8);
    }
    bits.put(kEndOfBlock, 7);
    return bits.finish();
}

uLong crcOfZeros(uint64_t size) {
    static const unsigned char kZeros[1 << 16] = {};
    const uLong block = crc32(0L, kZeros, sizeof kZeros);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (; size >= sizeof kZeros; size -= sizeof kZeros) {
        crc = crc32_combine64(crc, block, sizeof kZeros);
    }
    return crc32(crc, kZeros, static_cast<uInt>(size));
}

}  // namespace

bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(archive, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(archive) == ZIP_OK;
    }
    return zipClose(archive, nullptr) == ZIP_OK && ok;
}

}  // namespace stage2d::test

namespace stage2d::test {

bool writeZeroFilledZip(const std::string& path, const std::vector<std::pair<std::string, uint64_t>>& entries) {
    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, size] : entries) {
        const std::string deflated = deflateZeros(size);
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip2_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           Z_DEFAULT_COMPRESSION, 1, size >= 0xffffffffu ? 1 : 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(archive, deflated.data(), static_cast<unsigned>(deflated.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZipRaw64(archive, size, crcOfZeros(size)) == ZIP_OK;
    }
    return zipClose(archive, nullptr) == ZIP_OK && ok;
}

}  // namespace stage2d::test
