#pragma once
// The lines of a few short pages in the languages the sidecar reads, each
// with what its language's recognition must keep: French accents, Chinese
// names. Tests and benches draw them as scans and read them back.
#include <string>
#include <vector>

namespace kestrova::testing {

// A residence certificate: capital and small accented letters.
std::vector<std::string> french_certificate_lines();
// A lease naming its parties (李娜, 王建国).
std::vector<std::string> chinese_lease_lines();
// A plumber's invoice.
std::vector<std::string> english_invoice_lines();
// A café's till receipt: short lines, prices to the right.
std::vector<std::string> cafe_receipt_lines();

// The lines four times over: most of an A4 page, as dense as a letter.
std::vector<std::string> full_page(const std::vector<std::string>& lines);

// The lines joined by line feeds, as recognised text reads them.
std::string joined_lines(const std::vector<std::string>& lines);

}  // namespace kestrova::testing
