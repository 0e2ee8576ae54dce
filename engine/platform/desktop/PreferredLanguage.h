#pragma once

#include <string>

#include "platform/desktop/ApplicationProtocol.h"

namespace stage2d {

// The language code of the user's preferred language: the first set of
// LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, without region,
// script, encoding and modifier, in lower case ("pt_BR.UTF-8" gives "pt").
// "en" when none is set or the value names no language ("C", "POSIX").
std::string preferredLanguageCode();

// The language a code names; English for every code the engine does not know.
LanguageType languageForCode(const std::string& code);

}  // namespace stage2d
