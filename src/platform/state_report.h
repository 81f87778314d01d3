#pragma once
// A component's own account of its state, for the automation driver's `state` command:
// end-to-end tests read it, the game never does. A component that has something to show
// overrides Component::ReportState and adds one section under its class name.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pt {

struct StateSection {
  using Value = std::variant<bool, int64_t, double, std::string, std::vector<std::string>>;
  std::string name;
  std::vector<std::pair<std::string, Value>> fields;

  template <class T>
  StateSection& Add(std::string key, const T& v) {
    if constexpr (std::is_same_v<T, bool>)
      fields.emplace_back(std::move(key), v);
    else if constexpr (std::is_enum_v<T>)
      fields.emplace_back(std::move(key), static_cast<int64_t>(v));
    else if constexpr (std::is_integral_v<T>)
      fields.emplace_back(std::move(key), static_cast<int64_t>(v));
    else if constexpr (std::is_floating_point_v<T>)
      fields.emplace_back(std::move(key), static_cast<double>(v));
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
      fields.emplace_back(std::move(key), v);
    else
      fields.emplace_back(std::move(key), std::string(v));
    return *this;
  }
};

class StateReport {
 public:
  StateSection& Section(std::string name) {
    sections_.push_back({std::move(name), {}});
    return sections_.back();
  }
  const std::vector<StateSection>& sections() const { return sections_; }

 private:
  std::vector<StateSection> sections_;
};

}  // namespace pt
