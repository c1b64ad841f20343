/*
 * Converts the UTF-8 input to one UTF-16 copy with line-end hyphens joined, then runs each field
 * finder over it in a fixed order and gathers the results into KeyFields. The finders that take
 * `claimed` share one ClaimedSpans. Later finders therefore see the stretches that earlier ones
 * hold.
 */
#include "sidecar/extract/key_fields.h"

#include "sidecar/extract/addresses.h"
#include "sidecar/extract/amounts.h"
#include "sidecar/extract/contact_fields.h"
#include "sidecar/extract/date_matches.h"
#include "sidecar/extract/expiry_date.h"
#include "sidecar/extract/id_numbers.h"
#include "sidecar/extract/issuing_authority.h"
#include "sidecar/extract/line_end_hyphens.h"
#include "sidecar/extract/person_names.h"

namespace kestrova::sidecar {

namespace {

// Keeps each date's ISO text and confidence in the order find_dates returned them.
ValueList listed_dates(const std::vector<DateMatch>& dates) {
  ValueList list;
  for (const auto& date : dates) list.add(rated_value(date.iso, date.confidence));
  return list;
}

}  // namespace

KeyFields extract_key_fields(std::string_view text) {
  // Every span a finder reports is an offset into this joined UTF-16 copy, not into the UTF-8
  // input.
  const icu::UnicodeString document = with_line_end_hyphens_joined(to_utf16(text));
  ClaimedSpans claimed;
  KeyFields fields;
  fields.emails = find_emails(document, claimed);
  fields.id_numbers = find_id_numbers(document, claimed);
  // The matches are kept, not only listed, because find_expiry_date reads them rather than
  // searching the text again.
  const std::vector<DateMatch> dates = find_dates(document, claimed);
  fields.dates = listed_dates(dates);
  fields.expiry_date = find_expiry_date(document, dates);
  fields.addresses = find_addresses(document, claimed);
  fields.phones = find_phones(document, claimed);
  fields.amounts = find_amounts(document, claimed);
  // Names come after the other finders, so a titled name that overlaps a stretch claimed earlier,
  // such as an address, is skipped.
  fields.names = find_person_names(document, claimed);
  // The issuing authority is given no claims, so its value may overlap fields found above.
  fields.issuing_authority = find_issuing_authority(document);
  return fields;
}

}  // namespace kestrova::sidecar
