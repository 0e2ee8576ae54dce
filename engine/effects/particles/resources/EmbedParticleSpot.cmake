# cmake -DINPUT=particle_spot.png -DOUTPUT=file.cpp -P EmbedParticleSpot.cmake
# Writes the image's bytes as the array behind ParticleSpotImage.h.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated at build time from engine/effects/particles/resources/particle_spot.png; not edited.\n"
  "#include \"effects/particles/ParticleSpotImage.h\"\n\n"
  "namespace {\nconst unsigned char kSpot[] = {${bytes}};\n}  // namespace\n\n"
  "namespace stage2d {\n"
  "const unsigned char* particleSpotPng() { return kSpot; }\n"
  "unsigned int particleSpotPngLength() { return sizeof kSpot; }\n"
  "}  // namespace stage2d\n")
