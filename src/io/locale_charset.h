// Whether the user's locale uses UTF-8: one judgement for the editor's glyphs and for
// qxlevels' picture, so that both programs draw the same way in the same environment.
#pragma once

#include <string_view>

// True when the user's locale uses UTF-8. Where the C library cannot load the locale the
// environment names (a UTF-8 locale that is not installed), the charset in its name decides:
// the first set one of LC_ALL, LC_CTYPE and LANG.
bool LocaleIsUtf8();
// The charset part of a locale name ("en_US.UTF-8@euro" -> UTF-8) names UTF-8.
bool LocaleNameIsUtf8(std::string_view name);
