/*
 * Hashes a file with OpenSSL and compares the resulting hex text with an expected one. The file
 * and the digest context are owned by smart pointers, so each early return releases them.
 */
#include "network/FileDigest.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace stage2d::network {

std::string md5HexOfFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return {};
    }
    unsigned char buffer[1 << 16];
    size_t length = 0;
    while ((length = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        EVP_DigestUpdate(context.get(), buffer, length);
    }
    // fread returns 0 both at the end and on an error; without this test, a digest of only part of
    // the file would be returned.
    if (std::ferror(file.get())) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest, &size);
    static const char* const hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0x3C gives "3", then "c".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool sameDigest(const std::string& computed, const std::string& expected) {
    // An empty result from md5HexOfFile matches nothing, not even an empty expected text.
    if (computed.empty() || computed.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < computed.size(); ++i) {
        // Only the expected side is lowered, so computed must already be lower case.
        if (computed[i] != std::tolower(static_cast<unsigned char>(expected[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace stage2d::network
