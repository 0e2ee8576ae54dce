/*
 * Turns the bytes of a WOFF2 file into the plain font inside it, with FreeType doing the
 * rebuilding. A temporary face is opened over the file, asked for the length of the rebuilt font
 * and then for its bytes, and closed again. The length is checked against the engine's limit
 * before any buffer is made for it.
 */
#include "text/font/internal/Woff2Decoding.h"

#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <cstring>

#include "foundation/base/Log.h"
#include "foundation/formats/FormatLimits.h"

namespace stage2d {

namespace {

Data refused(const std::string& name, const char* why) {
    log("FontFreeType: the WOFF2 font %s is refused: %s", name.c_str(), why);
    return Data();
}

}  // namespace

bool isWoff2Font(const Data& bytes) { return bytes.getSize() >= 4 && std::memcmp(bytes.getBytes(), "wOF2", 4) == 0; }

Data decodeWoff2Font(FT_Library library, const Data& woff2, const std::string& name) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, woff2.getBytes(), static_cast<FT_Long>(woff2.getSize()), 0, &face) != 0) {
        return refused(name, "FreeType cannot open it");
    }
    // The face reads from the plain font it rebuilt: tag 0 asks for the
    // whole of that font.
    FT_ULong length = 0;
    unsigned char* plain = nullptr;
    const char* refusal = nullptr;
    if (FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) != 0 || length == 0) {
        refusal = "its plain font cannot be read";
    } else if (!formats::inflatedEntrySizeAllowed(length, ("FontFreeType: the WOFF2 font " + name).c_str())) {
        // refused() is not called here: the size check was given the file's name for its own log
        // line, and a second line would break the header's promise of one.
        FT_Done_Face(face);
        return Data();
    } else if ((plain = static_cast<unsigned char*>(std::malloc(length))) == nullptr) {
        refusal = "no memory for its plain font";
    } else if (FT_Load_Sfnt_Table(face, 0, 0, plain, &length) != 0) {
        refusal = "its plain font cannot be read";
    }
    FT_Done_Face(face);
    Data result;
    // Handed over after a failed copy too, since nothing else here frees the buffer.
    result.fastSet(plain, static_cast<ssize_t>(plain != nullptr ? length : 0));
    if (refusal != nullptr) return refused(name, refusal);
    return result;
}

}  // namespace stage2d
