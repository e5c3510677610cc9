/*
 * Builds a session that leaves unloading to the test, parses dialog scripts before queueing them
 * for the headless dialogs, and turns noted misbehaviours into text.
 */
#include "tests/reliability/ReliabilitySession.h"

#include "host/dialogs/DialogScript.h"

namespace tervane::test {

ReliabilitySession::ReliabilitySession()
    : session_(TERVANE_PLUGIN_PATH, host::SessionOptions{.unloadAtEnd = false}) {}

ReliabilitySession::~ReliabilitySession() = default;

void ReliabilitySession::QueueScript(std::string_view script) {
  session_.Dialogs().Headless().QueueScript(host::ParseDialogScript(script, "sweep script"));
}

std::string MisbehaviourText(const host::Host& host) {
  std::string text;
  for (const host::Misbehaviour& m : host.Diagnostics().Misbehaviours()) {
    // With an empty `during` the prefix is dropped and the line is just "where: text".
    if (!m.during.empty()) text += "during \"" + m.during + "\": ";
    text += m.where + ": " + m.text + "\n";
  }
  return text;
}

}  // namespace tervane::test
