// The locale's charset, judged once for both programs.
#include "io/locale_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace {

// The charset part of a locale name: after the '.', up to a '@' modifier.
std::string_view CharsetOf(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view charset = name.substr(dot + 1);
  return charset.substr(0, charset.find('@'));
}

}  // namespace

bool LocaleNameIsUtf8(std::string_view name) {
  std::string_view charset = CharsetOf(name);
  char folded[8];
  size_t length = 0;
  for (char c : charset) {
    if (c == '-') continue;
    if (length == sizeof folded) return false;
    folded[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return std::string_view(folded, length) == "utf8";
}

bool LocaleIsUtf8() {
  const char* name = nullptr;  // the character type's locale, as the C library picks it
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // A name that says UTF-8 decides at once: installed, such a locale uses UTF-8, and missing, it
  // is judged by its name. Loading it would cost a tenth of a millisecond of the start.
  if (name != nullptr && LocaleNameIsUtf8(name)) return true;
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;  // missing, and its name says no UTF-8
  bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}
