#pragma once

namespace stage2d {

// Connects the shell's services to each other before the script state is
// made: the platform-services script module joins the native modules, its
// localised texts and rating prompt come from the settings, the settings'
// rating prompt uses the reachability test, the store link and the URL
// opener of the platform services, and the scripts' background handler is
// what the application calls when it goes to the background.
void connectPlatformServices();

// Takes the platform services back from the scripts once the frame loop has
// ended: the voice notes they hold (a recording, a voice still playing) end
// with the run, while the audio device is still open, not among the
// process's static objects.
void disconnectPlatformServices();

}  // namespace stage2d
