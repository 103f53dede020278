// Whether the user's locale uses UTF-8: by the name when it says so, else as the C library
// loads it, and by the name again where the locale is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/terminal_description.h"

namespace {

// Sets LC_ALL, LC_CTYPE and LANG for one case ("" unsets); puts the old values back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* all, const char* ctype, const char* lang) {
    Set("LC_ALL", all);
    Set("LC_CTYPE", ctype);
    Set("LANG", lang);
  }
  ~LocaleEnvironment() {
    for (auto& [name, value, wasSet] : saved_) wasSet ? setenv(name, value.c_str(), 1) : unsetenv(name);
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool wasSet;
  };
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_[count_++] = {name, old ? old : "", old != nullptr};
    *value ? setenv(name, value, 1) : unsetenv(name);
  }
  Saved saved_[3];
  int count_ = 0;
};

TEST(Locale, UsesUtf8AsTheCharacterTypeLocaleSays) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  const Case cases[] = {
      {"", "", "C.UTF-8", true},
      {"", "", "C.utf8", true},
      {"", "", "xx_YY.UTF-8@euro", true},  // not installed: the name decides
      {"", "", "C", false},
      {"", "", "POSIX", false},
      {"", "", "", false},
      {"", "", "xx_YY.ISO-8859-1", false},  // not installed, and no UTF-8 in the name
      {"C", "", "C.UTF-8", false},          // LC_ALL comes first
      {"", "C.UTF-8", "C", true},           // then LC_CTYPE
      {"POSIX", "C.UTF-8", "C.UTF-8", false},
  };
  for (const Case& c : cases) {
    LocaleEnvironment environment(c.all, c.ctype, c.lang);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8) << "LC_ALL=" << c.all << " LC_CTYPE=" << c.ctype << " LANG=" << c.lang;
  }
}

}  // namespace
