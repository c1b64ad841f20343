#include "support/hostile_pdfs.h"

#include <zlib.h>

#include <stdexcept>

#include "support/document_fixtures.h"

namespace kestrova::testing {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;

// Deflates `input` onto the stream `z`, ending with a full flush: what follows
// is compressed as if nothing came before, so the same input gives the same bytes.
std::string deflate_flushed(z_stream& z, const std::string& input) {
  std::string out;
  std::string buffer(deflateBound(&z, static_cast<uLong>(input.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    if (deflate(&z, Z_FULL_FLUSH) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    out.append(buffer.data(), buffer.size() - z.avail_out);
  } while (z.avail_out == 0);
  return out;
}

// `head` then `chunk` `times` over, as a zlib stream: the chunk's compressed
// blocks are repeated rather than compressed again, so a gigabyte costs no
// more to make than a megabyte.
std::string deflated_repeats(const std::string& head, const std::string& chunk, uint64_t times) {
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string packed = deflate_flushed(z, head);
  const std::string block = deflate_flushed(z, chunk);
  deflateEnd(&z);
  uLong checksum =
      adler32(1, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  const uLong chunk_checksum =
      adler32(1, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  packed.reserve(packed.size() + block.size() * times + 6);
  for (uint64_t i = 0; i < times; ++i) {
    packed += block;
    checksum = adler32_combine(checksum, chunk_checksum, static_cast<z_off_t>(chunk.size()));
  }
  packed += std::string("\x03\x00", 2);  // an empty last block
  return packed + big_endian(static_cast<uint32_t>(checksum));
}

std::string repeated(const std::string& filler, size_t bytes) {
  std::string out;
  while (out.size() + filler.size() <= bytes) out += filler;
  return out;
}

// A JBIG2 stream as a PDF embeds it (no file header): one page `side` pixels
// square whose every pixel is black by default, and nothing else.
std::string jbig2_black_page(uint32_t side) {
  std::string page_information = big_endian(side) + big_endian(side) + big_endian(0) +
                                 big_endian(0) + std::string(1, '\x04') + std::string(2, '\0');
  return big_endian(0) + std::string(1, '\x30') + std::string(1, '\0') + std::string(1, '\x01') +
         big_endian(static_cast<uint32_t>(page_information.size())) + page_information;
}

std::string stream_object(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

std::string text_content(const std::string& line) {
  return "BT /F1 14 Tf 72 770 Td (" + line + ") Tj ET\n";
}

}  // namespace

void write_hostile_pdf(const fs::path& path, const std::vector<HostilePage>& pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const HostilePage& page : pages) {
    const auto number = [&] { return std::to_string(objects.size() + 1); };
    std::string content = text_content(page.line);
    std::string resources = "/Font << /F1 3 0 R >>";
    if (page.jbig2_picture_side > 0) {
      resources += " /XObject << /Im1 " + number() + " 0 R >>";
      const std::string claimed =
          std::to_string(page.jbig2_picture_claimed_side ? page.jbig2_picture_claimed_side
                                                         : page.jbig2_picture_side);
      objects.push_back(
          stream_object("/Type /XObject /Subtype /Image /Width " + claimed + " /Height " + claimed +
                            " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                        jbig2_black_page(page.jbig2_picture_side)));
      content += "q 100 0 0 100 72 500 cm /Im1 Do Q\n";
    }
    std::string contents = number() + " 0 R";
    if (page.kind == PageFiller::kRepeated) {
      const std::string chunk = repeated(page.filler, kChunkBytes);
      objects.push_back(
          stream_object("/Filter /FlateDecode",
                        deflated_repeats(content, chunk, page.filler_bytes / chunk.size())));
    } else {
      objects.push_back(stream_object("", content));
    }
    if (page.kind == PageFiller::kJbig2) {
      contents = "[" + contents + " " + number() + " 0 R]";
      objects.push_back(stream_object("/Filter /JBIG2Decode", jbig2_black_page(page.jbig2_side)));
    }
    kids += number() + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << " +
                      resources + " >> /Contents " + contents + " >>");
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  write_pdf_objects(path, objects);
}

}  // namespace kestrova::testing
