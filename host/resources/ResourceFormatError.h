// The one error of the resource readers and decoders: the bytes are not what
// their format says. Thrown instead of reading past the end of anything.
#pragma once

#include <stdexcept>

namespace tervane::host {

class ResourceFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tervane::host
