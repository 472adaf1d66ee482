// Just enough JSON to read Google Benchmark's report: objects, arrays,
// strings (escapes kept simple: \uXXXX gives '?'), numbers, true, false, null.
#pragma once

#include <string>
#include <vector>

namespace minijson {

struct value {
  enum class kind { null, boolean, number, string, array, object } type = kind::null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<value> items;         // array; for an object its fields' values
  std::vector<std::string> names;   // object: the fields' names, in order

  // The field of that name, or nullptr (also when this is not an object).
  const value* get(const std::string& name) const;
};

// Parses the whole of `in`; false with a reason when it is not JSON.
bool parse(const std::string& in, value& out, std::string& error);

}  // namespace minijson
