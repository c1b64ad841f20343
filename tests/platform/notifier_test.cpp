#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <string>

#include "support/stub_programs.h"
#include "utils/errors.h"

namespace kestrova::platform {
namespace {

using testing::StubPrograms;

#ifndef __APPLE__
// Texts reach the tool as arguments of their own: a body that looks like an
// option, quotes or shell words cannot change what the tool is told.
TEST(DesktopNotifier, HandsTitleAndBodyToNotifySendAsPlainArguments) {
  StubPrograms stubs(/*only_stubs=*/true);
  stubs.add_recorder("notify-send", /*record_stdin=*/false);
  const std::string body = "--urgency=critical \"Smith\" — $HOME; rm -rf * (in 1 day)";

  DesktopNotifier().show("Kestrova — Reminder", body);

  EXPECT_EQ(testing::await_file(stubs.record_of("notify-send.args")),
            "4\n--app-name=Kestrova\n--\nKestrova — Reminder\n" + body + "\n");
}

TEST(DesktopNotifier, MissingToolIsAnIoError) {
  StubPrograms stubs(/*only_stubs=*/true);
  EXPECT_THROW(DesktopNotifier().show("t", "b"), IoError);
}
#endif

}  // namespace
}  // namespace kestrova::platform
