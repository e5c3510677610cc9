// The Linux side of the differential test: runs a batch (frontend/
// ResizeBatch.h) through the Linux module on the native host and prints what
// tervane-host.exe's batch command prints for the Windows module.
//
//   tv_resize_batch MODULE.so RUNS.txt
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "frontend/ResizeBatch.h"
#include "host/session/Session.h"

int main(int argc, char** argv) {
  using namespace tervane;
  if (argc != 3) {
    std::fprintf(stderr, "usage: tv_resize_batch MODULE.so RUNS.txt\n");
    return 2;
  }
  try {
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) throw std::runtime_error(std::string("cannot read ") + argv[2]);
    const std::vector<frontend::BatchRun> runs = frontend::ReadResizeBatch(file);
    host::Session session(argv[1], host::SessionOptions{.unloadAtEnd = false});
    host::Host& host = session.Host();
    if (const Result code = session.Reload(); code != 0) {
      std::fprintf(stderr, "tv_resize_batch: \"Reload\" answered %d\n", static_cast<int>(code));
      return 4;
    }
    frontend::RunResizeBatch(host, runs, std::cout);
    std::cout << "runs: " << runs.size() << "\n";
    host.Lifecycle().Unload();
    for (const host::Misbehaviour& m : host.Diagnostics().Misbehaviours()) {
      std::cout << "misbehaviour: " << m.where << ": " << m.text << "\n";
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tv_resize_batch: %s\n", error.what());
    return 3;
  }
}
