// The desktop window under the locales that change how the C library reads
// and writes text: a decimal comma (French) and Turkish, whose "I" is not
// the capital of "i". GTK gives the window's process the desktop's locale;
// what the program stores and writes must read as under C all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "support/window_run.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Two archives whose documents name the same institution under keys that
// differ in case, then the first archive exported.
std::string probe(const fs::path& storage, const fs::path& file, const fs::path& zip) {
  return R"js(
    const k = window.__KESTROVA__;
    const storageRoot = )js" +
         Json(storage.string()).dump() + R"js(;
    await k.invoke("set_storage_root", { path: storageRoot });
    const filed = [];
    for (const [name, key] of [["Martin", "Institution"], ["Durand", "INSTITUTION"]]) {
      const archive = await k.invoke("create_archive", { payload: { name, type: "person" } });
      const doc = await k.invoke("ingest_file", {
        payload: { archiveId: archive.id, sourcePath: )js" +
         Json(file.string()).dump() + R"js( }, storageRoot });
      const fields = { additional: [{ key, label: key, field: { value: "Université Lumière" } }] };
      await k.invoke("update_document_ocr",
                     { id: doc.id, status: "done", text: "read", fields: JSON.stringify(fields) });
      filed.push({ archive: archive.id, doc: doc.id });
    }
    await k.invoke("export_archive", { archiveId: filed[0].archive, documentIds: [filed[0].doc],
                                       outputPath: )js" +
         Json(zip.string()).dump() + R"js(, storageRoot });
    return await k.invoke("list_relation_suggestions", {});)js";
}

// One run of the window with the desktop in `locale`: the shared institution
// links the two archives, and the manifest's size has its point.
void expect_stored_and_written_as_under_c(const char* locale) {
  testing::require_xvfb();
  // Fails here when the locale is missing: the window would run under C.
  { const testing::ScopedLocale installed(locale); }
  testing::TempDir home;
  const fs::path storage = home / "storage", file = home / "scans" / "notes.txt",
                 zip = home / "export.zip";
  fs::create_directories(storage);
  testing::write_file(file, std::string(2560, 'n'));

  const auto run = testing::run_window(home.path(), probe(storage, file, zip), std::nullopt,
                                       {{"LANG", locale}, {"LC_ALL", locale}});
  ASSERT_EQ(run.probes.size(), 1u) << run.output.stdout_bytes << run.output.stderr_bytes;
  const Json& suggestions = run.probes[0];
  ASSERT_TRUE(suggestions.is_object()) << suggestions;
  ASSERT_EQ(suggestions["strongest"].size(), 1u) << suggestions;
  EXPECT_EQ(suggestions["strongest"][0]["shared"],
            Json::parse(R"([{"type": "employer", "value": "Université Lumière"}])"));

  const auto manifest = platform::run_captured({"unzip", "-p", zip.string(), "manifest.html"});
  ASSERT_TRUE(manifest.status.success()) << manifest.stderr_bytes;
  EXPECT_NE(manifest.stdout_bytes.find("<td>2.5 KB</td></tr>"), std::string::npos)
      << manifest.stdout_bytes;
}

TEST(WindowLocale, StoresAndWritesAsUnderCWithADecimalComma) {
  expect_stored_and_written_as_under_c(testing::kFrenchLocale);
}

TEST(WindowLocale, StoresAndWritesAsUnderCInTurkish) {
  expect_stored_and_written_as_under_c(testing::kTurkishLocale);
}

}  // namespace
}  // namespace kestrova
