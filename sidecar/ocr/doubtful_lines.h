#pragma once
// Lines a reading doubts: text of a script the reader's languages cannot read
// (Chinese lines on an English page) comes back as capitals and accents read
// with little confidence, which the page's mean hides when most lines read well.
namespace tesseract {
class TessBaseAPI;
}  // namespace tesseract

namespace kestrova::sidecar {

// Whether most words of a line of what `reader` recognised last were read
// with little confidence; called before the reader is cleared.
bool has_doubtful_line(tesseract::TessBaseAPI& reader);

}  // namespace kestrova::sidecar
