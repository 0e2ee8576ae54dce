#pragma once
// Small platform queries behind the script module: store links, opening URLs,
// whether an application is installed, and the player's identity.

#include <string>

namespace stage2d {

// This application's store page and the maker's artist page. Their scheme is
// the store's own, which the desktop's URL opener refuses: opening them does
// nothing here.
std::string appStoreLink();
std::string artistPageLink();

// Hands the text to the desktop's URL opener unchanged (only http, https and
// mailto are opened). False when nothing was opened.
bool openUrl(const std::string& url);

// True when a desktop entry "<identifier>.desktop" is installed in an
// "applications" folder of the XDG data folders. Identifiers with a '/' or
// starting with '.' never match.
bool isAppInstalled(const std::string& identifier);

// The game service's player identifier ("null" when it has none) while the
// player is authenticated; else the machine's serial number in upper case, ""
// when unreadable.
std::string getPlayerId();
// The game service's alias ("null" when none) while authenticated; else the
// host name.
std::string getPlayerName();

}  // namespace stage2d
