/*
 * Recognizes exceptions that mean the system ran out of memory or threads, and words them. For
 * those that nobody catches it installs a terminate handler, which removes the temporary files,
 * prints the message and exits with the file error code. Other failures go on to the handler that
 * was there before, or abort.
 */
#include "cli/ResourceFailure.h"

#include <unistd.h>

#include <atomic>
#include <new>
#include <system_error>

#include "cli/CommandError.h"
#include "host/io/FileWriter.h"

namespace tervane::cli {
namespace {

std::terminate_handler previousHandler = nullptr;

[[noreturn]] void OnTerminate() {
  // Several threads may fail at once; the first one ends the process.
  static std::atomic<bool> ending{false};
  // exchange returns false to the first thread alone; the rest wait here, in a loop because pause
  // returns after a handled signal.
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  std::optional<std::string> text;
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      text = ResourceFailureText(error);
    } catch (...) {
    }
  }
  // Done before the ways out diverge, because neither _exit nor abort runs destructors that could
  // clean up.
  host::RemoveTemporaryFiles();
  if (text) {
    const std::string line = "tervane: " + *text + "; nothing was written\n";
    // Written straight to the descriptor, since _exit flushes no stdio buffers; it also skips
    // static destructors, which other threads could still depend on.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    _exit(exitcode::kFile);
  }
  if (previousHandler != nullptr) previousHandler();
  std::abort();
}

}  // namespace

std::optional<std::string> ResourceFailureText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return std::string("out of memory (") + error.what() + ")";
  }
  // A thread failure is known by its error code or, where the exception carries no such code, by
  // pthread_create in its text.
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  const std::string what = error.what();
  if ((system != nullptr && system->code() == std::errc::resource_unavailable_try_again) ||
      what.find("pthread_create") != std::string::npos) {
    return "the system could not start a thread (" + what + ")";
  }
  return std::nullopt;
}

void EndUncaughtResourceFailures() { previousHandler = std::set_terminate(OnTerminate); }

}  // namespace tervane::cli
