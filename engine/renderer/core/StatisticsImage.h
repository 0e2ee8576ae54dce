#pragma once
// The director's statistics glyphs, compiled into the program: a PNG of
// 999 x 54 pixels, 8-bit RGBA, whose top row holds cells of 12 x 32 pixels,
// the first for '.' and each next one for the next character code. The image
// is our own drawing, so its length is that of our file.

// The PNG's bytes (static storage, cc_fps_images_len of them).
const unsigned char* cc_fps_images_png();
unsigned int cc_fps_images_len();
