/*
 * Holds the upload page as one constant string served verbatim. Its script chains every chosen
 * batch onto one promise, so files are posted one at a time in the order chosen, even across
 * batches. Each post goes to the page's own path as a multipart form with a single "file" field,
 * and the answer is written into the status line through textContent.
 */
#include "services/lan_upload_page.h"

namespace kestrova::services {
namespace {

// A 2xx answer shows the file as received, 409 shows it as already in the archive, and any other
// status shows the server's plain-text body, which the upload handler writes for each refusal; a
// failed fetch shows the network error instead. Clearing input.value after copying the list lets
// the same file be chosen again, and an empty choice adds nothing to the queue. The capture
// attribute asks the phone for its rear camera. All style and script are inline, matching the page
// policy, which allows nothing else.
constexpr std::string_view kPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1,maximum-scale=1,user-scalable=no">
<meta name="theme-color" content="#0f172a">
<title>Kestrova Upload</title>
<style>
*{box-sizing:border-box;margin:0}
body{min-height:100vh;background:#0f172a;color:#f8fafc;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;display:flex;align-items:center;justify-content:center;padding:24px}
main{width:100%;max-width:320px;text-align:center}
.brand{font-size:12px;font-weight:700;letter-spacing:.2em;opacity:.4;margin-bottom:20px}
h1{font-size:22px;font-weight:600;margin-bottom:6px}
.sub{font-size:14px;color:#94a3b8;margin-bottom:28px}
.btn{display:flex;align-items:center;justify-content:center;gap:10px;width:100%;padding:16px;border-radius:14px;border:1px solid transparent;color:#f8fafc;font:inherit;font-size:16px;font-weight:600;cursor:pointer}
.btn svg{width:22px;height:22px}
.photo{background:#2563eb}
.file{background:#1e293b;border-color:#334155}
.or{display:flex;align-items:center;gap:12px;margin:16px 0;color:#64748b;font-size:13px}
.or::before,.or::after{content:"";flex:1;height:1px;background:#334155}
.status{margin-top:24px;padding:12px 14px;border:1px solid;border-radius:12px;font-size:14px;overflow-wrap:anywhere}
.busy{background:#0c1a2e;color:#93c5fd;border-color:#1e40af}
.ok{background:#052e16;color:#86efac;border-color:#166534}
.dup{background:#2d2106;color:#fcd34d;border-color:#78350f}
.err{background:#450a0a;color:#fca5a5;border-color:#991b1b}
[hidden]{display:none!important}
</style>
</head>
<body>
<main>
<div class="brand">KESTROVA</div>
<h1>Upload to Archive</h1>
<p class="sub">Send a photo or file from your phone</p>
<button type="button" class="btn photo" id="take"><svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M14.5 4h-5L7 7H4a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V9a2 2 0 0 0-2-2h-3l-2.5-3z"/><circle cx="12" cy="13" r="3"/></svg>Take Photo</button>
<div class="or">or</div>
<button type="button" class="btn file" id="choose"><svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z"/><path d="M14 2v6h6"/></svg>Choose File</button>
<input type="file" id="camera" accept="image/*" capture="environment" hidden>
<input type="file" id="files" accept="*/*" multiple hidden>
<p id="status" class="status" role="status" aria-live="polite" hidden></p>
</main>
<script>
(function () {
  var statusLine = document.getElementById('status');
  var queue = Promise.resolve();

  function show(text, kind) {
    statusLine.textContent = text;
    statusLine.className = 'status ' + kind;
    statusLine.hidden = false;
  }

  async function send(file) {
    show('Uploading ' + file.name + '\u2026', 'busy');
    var form = new FormData();
    form.append('file', file, file.name);
    try {
      var res = await fetch(location.pathname, { method: 'POST', body: form });
      if (res.ok) show('\u2713 ' + file.name + ' received', 'ok');
      else if (res.status === 409) show('Already in archive: ' + file.name, 'dup');
      else show('Error: ' + (await res.text()), 'err');
    } catch (e) {
      show('Network error: ' + e.message, 'err');
    }
  }

  function watch(buttonId, inputId) {
    var input = document.getElementById(inputId);
    document.getElementById(buttonId).addEventListener('click', function () { input.click(); });
    input.addEventListener('change', function () {
      var files = Array.prototype.slice.call(input.files || []);
      input.value = '';
      if (files.length === 0) return;
      queue = queue.then(async function () {
        for (var i = 0; i < files.length; i++) await send(files[i]);
      });
    });
  }

  watch('take', 'camera');
  watch('choose', 'files');
})();
</script>
</body>
</html>
)html";

}  // namespace

// Returns a view of the constant, so the view stays valid for the whole run.
std::string_view lan_upload_page() { return kPage; }

}  // namespace kestrova::services
