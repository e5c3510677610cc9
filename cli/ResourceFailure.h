// Failures to get what a run needs from the system, wherever they come from:
// memory, or a thread that could not be started (a library's thread pool
// under a low address-space limit). They end the run with a message and the
// exit code of a file error, never with an abort.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tervane::cli {

// "out of memory (std::bad_alloc)", "the system could not start a thread
// (...)", or nullopt for any other exception.
std::optional<std::string> ResourceFailureText(const std::exception& error);

// Makes an exception that no one catches (thrown in a library's own thread)
// end the process with the message of ResourceFailureText and exit 3 when it
// is one of those, after removing the temporary files; anything else aborts
// as before.
void EndUncaughtResourceFailures();

}  // namespace tervane::cli
