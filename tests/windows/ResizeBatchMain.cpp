// The Linux side of the differential test: runs a batch (host/core/
// ResizeBatch.h) through the Linux module on the native host and prints what
// tervane-host.exe's batch command prints for the Windows module.
//
//   tv_resize_batch MODULE.so RUNS.txt
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "host/core/ResizeBatch.h"
#include "host/dialogs/HostDialogs.h"
#include "host/resources/PluginLoading.h"

int main(int argc, char** argv) {
  using namespace tervane;
  if (argc != 3) {
    std::fprintf(stderr, "usage: tv_resize_batch MODULE.so RUNS.txt\n");
    return 2;
  }
  try {
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) throw std::runtime_error(std::string("cannot read ") + argv[2]);
    const std::vector<host::BatchRun> runs = host::ReadResizeBatch(file);
    host::Host host;
    host::LoadScannedPlugin(host, argv[1]);
    auto dialogs = host::InstallDialogManager(host, argv[1]);
    if (const Result code = host.Reload(); code != 0) {
      std::fprintf(stderr, "tv_resize_batch: \"Reload\" answered %d\n", static_cast<int>(code));
      return 4;
    }
    host::RunResizeBatch(host, runs, std::cout);
    std::cout << "runs: " << runs.size() << "\n";
    host.Unload();
    for (const host::Misbehaviour& m : host.Misbehaviours()) {
      std::cout << "misbehaviour: " << m.where << ": " << m.text << "\n";
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tv_resize_batch: %s\n", error.what());
    return 3;
  }
}
