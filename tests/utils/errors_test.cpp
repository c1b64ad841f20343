#include "utils/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/scoped_locale.h"

namespace kestrova {
namespace {

// The window's process runs in the desktop's locale, whose language the
// C library translates its error texts into.
TEST(Errors, SystemTextsStayEnglishUnderAnyLocale) {
  for (const char* locale : {testing::kFrenchLocale, testing::kGermanLocale}) {
    SCOPED_TRACE(locale);
    const testing::ScopedLocale scoped(locale);
    EXPECT_STREQ(IoError::from_errno(ENOENT).what(), "No such file or directory (os error 2)");
    EXPECT_EQ(io_error_to_message(std::make_error_code(std::errc::permission_denied)),
              "Permission denied (os error 13)");
    EXPECT_EQ(os_error_text(ENOSPC), "No space left on device");
  }
}

}  // namespace
}  // namespace kestrova
