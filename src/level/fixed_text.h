// Texts of a fixed capacity: no allocation, and an append past the capacity is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

template <size_t Capacity>
struct FixedText {
  std::array<char, Capacity> chars{};
  size_t length = 0;

  void Clear() { length = 0; }
  void Append(char c) {
    if (length < Capacity) chars[length++] = c;
  }
  void Append(std::string_view text) {
    for (char c : text) Append(c);
  }
  std::string_view View() const { return {chars.data(), length}; }
  bool operator==(std::string_view text) const { return View() == text; }
};

using Text = FixedText<255>;
