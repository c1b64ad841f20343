#pragma once
// Writing lists of records: each element through its own `to_json`, in order.
#include <vector>

#include "utils/json_columns.h"

namespace kestrova {

template <class Record>
OrderedJson to_json_list(const std::vector<Record>& records) {
  OrderedJson list = OrderedJson::array();
  for (const auto& record : records) list.push_back(record.to_json());
  return list;
}

}  // namespace kestrova
