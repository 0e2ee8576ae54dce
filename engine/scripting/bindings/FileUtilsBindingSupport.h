#pragma once
// Helpers for the file-system bindings.

#include <algorithm>
#include <string>
#include <utility>

namespace stage2d::bindings {

// A size handed in by a script, held within the bytes of `data`.
inline int sizeWithin(const std::string& data, int size) {
  return std::clamp(size, 0, static_cast<int>(std::min<size_t>(data.size(), 0x7fffffff)));
}

// The callback forms of the file operations hand the engine no completion, so
// the result never reaches the script. The engine runs the operation now; its
// result is dropped as an empty completion would drop it.
template <class Operation>
void fileOperationWithoutCompletion(Operation&& operation) {
  std::forward<Operation>(operation)();
}

}  // namespace stage2d::bindings
