#pragma once
// Saving the frame on screen to an image file. A capture is armed by
// captureScreen, reads the frame that has just been drawn (before it is
// presented) through a render command that runs after everything else, and
// writes the file on the task pool's file worker; the callback then runs on the
// engine thread with the outcome and the path written.
//
// Engine thread only. One capture reads at a time: a capture that reaches its
// reading step while an earlier file is still being written fails at once.

#include <functional>
#include <string>

namespace stage2d::utils {

using CaptureCallback = std::function<void(bool succeeded, const std::string& outputFile)>;

// Arms one capture of the next drawn frame. Ignored (the callback is never
// called) while a capture is already armed. A relative file name is written
// below the writable folder (joined with nothing between them); ".png" or
// ".jpg" chooses the format.
void captureScreen(const CaptureCallback& afterCaptured, const std::string& filename);

// The reading step of a capture, run by the capture command during rendering.
// While an earlier capture is still being written the callback gets (false,
// filename) as passed.
void onCaptureScreen(const CaptureCallback& afterCaptured, const std::string& filename);

}  // namespace stage2d::utils
