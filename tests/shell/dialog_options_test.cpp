#include "shell/dialog_options.h"

#include <gtest/gtest.h>

#include "support/scoped_locale.h"

namespace kestrova::shell {
namespace {

TEST(DialogOptions, ReadsWhatTheOpenDialogIsAskedFor) {
  const commands::Args args(
      "plugin:dialog|open",
      Json::parse(R"({"options":{"title":"Add files","multiple":true,"defaultPath":"/home/ana",
                     "filters":[{"name":"Supported files","extensions":["pdf","png"]},
                                {"name":"All files","extensions":["*"]}]}})"));
  const auto request = open_dialog_request(args);
  EXPECT_EQ(request.kind, DialogKind::kOpenFile);
  EXPECT_TRUE(request.multiple);
  EXPECT_EQ(request.title, "Add files");
  EXPECT_EQ(request.default_path, "/home/ana");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "Supported files");
  EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"pdf", "png"}));
}

TEST(DialogOptions, ChoosesTheKindAndADefaultTitle) {
  struct Case {
    std::string_view name;
    std::string_view options;
    bool save;
    DialogKind want_kind;
    std::string_view want_title;
  };
  const Case cases[] = {
      {"no options", "{}", false, DialogKind::kOpenFile, "Open File"},
      {"a folder", R"({"options":{"directory":true}})", false, DialogKind::kOpenFolder,
       "Select Folder"},
      {"null options", R"({"options":null})", false, DialogKind::kOpenFile, "Open File"},
      {"save", R"({"options":{"defaultPath":"Dupont_2025-01-31.zip"}})", true, DialogKind::kSave,
       "Save File"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const commands::Args args(c.save ? "plugin:dialog|save" : "plugin:dialog|open",
                              Json::parse(c.options));
    const auto request = c.save ? save_dialog_request(args) : open_dialog_request(args);
    EXPECT_EQ(request.kind, c.want_kind);
    EXPECT_EQ(request.title, c.want_title);
    EXPECT_FALSE(request.multiple);
  }
}

TEST(DialogOptions, RefusesOptionsOfTheWrongShape) {
  const commands::Args args("plugin:dialog|open",
                            Json::parse(R"({"options":{"filters":[{"name":"PDF"}]}})"));
  try {
    open_dialog_request(args);
    FAIL() << "a filter without extensions was taken";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `options` for command `plugin:dialog|open`: missing field "
                 "`extensions`");
  }
}

TEST(DialogOptions, MatchesExtensionsInAnyLetterCase) {
  struct Case {
    std::string_view extension;
    std::string_view want;
  };
  const Case cases[] = {
      {"pdf", "*.[pP][dD][fF]"},
      {"JPEG", "*.[jJ][pP][eE][gG]"},
      {"mp4", "*.[mM][pP]4"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"*", "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(extension_pattern(c.extension), c.want);
  }
}

// The file picker runs in the window's process, under the desktop's locale.
TEST(DialogOptions, MatchesExtensionsInAnyLetterCaseUnderATurkishLocale) {
  const testing::ScopedLocale turkish(testing::kTurkishLocale);
  EXPECT_EQ(extension_pattern("zip"), "*.[zZ][iI][pP]");
  EXPECT_EQ(extension_pattern("TIFF"), "*.[tT][iI][fF][fF]");
}

TEST(DialogOptions, AnswersNothingOnePathOrAList) {
  FileDialogRequest single;
  FileDialogRequest several;
  several.multiple = true;
  const std::vector<std::string> none, two = {"/a.pdf", "/b.pdf"};
  EXPECT_EQ(file_dialog_answer(single, none), nullptr);
  EXPECT_EQ(file_dialog_answer(several, none), nullptr);
  EXPECT_EQ(file_dialog_answer(single, {"/a.pdf"}), "/a.pdf");
  EXPECT_EQ(file_dialog_answer(several, {"/a.pdf"}), OrderedJson::array({"/a.pdf"}));
  EXPECT_EQ(file_dialog_answer(several, two), OrderedJson(two));
}

}  // namespace
}  // namespace kestrova::shell
