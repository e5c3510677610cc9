#include "cli/Arguments.h"

#include "cli/CommandError.h"

namespace tervane::cli {

void CheckResizeOptions(const ResizeOptions& options) {
  if (const auto problem =
          frontend::ResizeOptionsProblem(options, frontend::Completeness::kWholeRequest)) {
    throw CommandError(exitcode::kUsage, *problem);
  }
}

host::Descriptor BuildResizeDescriptor(const ResizeOptions& options, double imageResolution) {
  CheckResizeOptions(options);
  return frontend::BuildResizeDescriptor(options, imageResolution, frontend::MissingSide::kOwnSize);
}

}  // namespace tervane::cli
