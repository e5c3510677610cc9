/*
 * Lets the shared options check judge a whole request and turns the problem it reports into a
 * usage error.
 */
#include "cli/Arguments.h"

#include "cli/CommandError.h"

namespace tervane::cli {

void CheckResizeOptions(const frontend::ResizeOptions& options) {
  if (const auto problem =
          frontend::ResizeOptionsProblem(options, frontend::Completeness::kWholeRequest)) {
    throw CommandError(exitcode::kUsage, *problem);
  }
}

}  // namespace tervane::cli
