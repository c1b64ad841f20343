#pragma once
// Writing lists of records: each element through its own `to_json`, in order,
// or, for records that write themselves, straight into JSON text.
#include <vector>

#include "utils/json_columns.h"
#include "utils/json_writer.h"

namespace kestrova {

template <class Record>
OrderedJson to_json_list(const std::vector<Record>& records) {
  OrderedJson list = OrderedJson::array();
  for (const auto& record : records) list.push_back(record.to_json());
  return list;
}

template <class Record>
JsonText written_list(const std::vector<Record>& records) {
  JsonWriter writer;
  writer.begin_array();
  for (const auto& record : records) {
    record.write_json(writer);
    // Sized once from the first record, so a long list's text is not copied as it grows.
    if (&record == &records.front()) writer.reserve(writer.text().size() * records.size() * 5 / 4);
  }
  writer.end_array();
  return writer.take();
}

// A record's value read back from what its `write_json` writes, so that its
// members are listed in one place only.
template <class Record>
OrderedJson written_value(const Record& record) {
  JsonWriter writer;
  record.write_json(writer);
  return OrderedJson::parse(writer.text());
}

}  // namespace kestrova
