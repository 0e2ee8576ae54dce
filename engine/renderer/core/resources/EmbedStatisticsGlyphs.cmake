# cmake -DINPUT=statistics_glyphs.png -DOUTPUT=file.cpp -P EmbedStatisticsGlyphs.cmake
# Writes the image's bytes as the array behind StatisticsImage.h.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated at build time from engine/renderer/core/resources/statistics_glyphs.png; not edited.\n"
  "#include \"renderer/core/StatisticsImage.h\"\n\n"
  "namespace {\nconst unsigned char kGlyphs[] = {${bytes}};\n}  // namespace\n\n"
  "const unsigned char* cc_fps_images_png() { return kGlyphs; }\n"
  "unsigned int cc_fps_images_len() { return sizeof kGlyphs; }\n")
