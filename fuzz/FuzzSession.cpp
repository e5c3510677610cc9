/*
 * Turns raw fuzz bytes into values and runs the plug-in's command in a host session, ending the
 * process at the first check that fails. The constructor reloads the module and sets an observer
 * that counts Image Size steps in imageSizes_. RunDoIt then compares the host before and after one
 * run, and Finish unloads the plug-in and requires that nothing is outstanding, so it comes last.
 */
#include "fuzz/FuzzSession.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "plugin/schedule/PluginCodes.h"

namespace tervane::fuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

// At the end of the input the position stays put, so the wider reads built on this are padded with
// zeros: a lone last byte 0x12 makes U32 return 0x12000000.
uint8_t ByteReader::U8() { return position_ < size_ ? data_[position_++] : 0; }

uint32_t ByteReader::U32() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | U8();
  return value;
}

double ByteReader::F64() {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | U8();
  double value;
  // Copying the bits lets every double come up, NaN and infinities included; the bytes 3F F0 and
  // six zeros give 1.0.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double ByteReader::Number() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  static const double kSpecial[] = {
      0.0,    -0.0,   std::numeric_limits<double>::quiet_NaN(),  kInf,         -kInf,        1e308,
      -1e308, 1e-300, std::numeric_limits<double>::denorm_min(), 4294967295.0, 4294967296.0, 0.5,
      -1.0};
  const uint8_t pick = U8();
  // With 13 special values, picks 0 to 25 choose each of them twice (15 gives index 2, NaN). Picks
  // 26 to 159 read four bytes and keep the low 16 bits as a signed number, so 0xFFFE becomes -2;
  // the rest take any double.
  if (pick < 2 * std::size(kSpecial)) return kSpecial[pick % std::size(kSpecial)];
  if (pick < 160) return static_cast<double>(static_cast<int16_t>(U32() & 0xFFFF));
  return F64();
}

void KeepModuleLoaded() {
  // The host is never deleted, so its load of the module lasts as long as the process.
  static host::Host* keeper = [] {
    auto* host = new host::Host();
    host->LoadPlugin(TERVANE_PLUGIN_PATH);
    return host;
  }();
  (void)keeper;
}

// Finish() stops the plug-in and checks what it left.
Session::Session() : session_(TERVANE_PLUGIN_PATH, host::SessionOptions{.unloadAtEnd = false}) {
  Require(session_.Reload() == 0, "Reload failed");
  Host().Actions().SetImageSizeObserver([this](const host::ImageSizeRecord&) {
    // Testing for equality sets the fault once, at step 64; the next Play then answers kStopped.
    if (++imageSizes_ == kStepCap)
      Host().Diagnostics().FailEntry(host::suitename::kControl, "Play", kStopped);
  });
}

Session::~Session() = default;

namespace {
// The results a run may end with; RunDoIt treats any other as a finding.
bool Named(Result code) {
  switch (code) {
    case result::kNoError:
    case result::kParameterError:
    case result::kUserCanceled:
    case result::kScheduleError:
    case host::hostcode::kWrongType:
    case host::hostcode::kImageSizeRefused:
    case kStopped:
      return true;
    default:
      return false;
  }
}
}  // namespace

Result Session::RunDoIt(int32_t playOption, const host::Descriptor* descriptor) {
  host::Host& host = Host();
  host::Document* document = host.Actions().TargetDocument();
  // A copy, since the run may change the document itself.
  const host::DocumentState before =
      document != nullptr ? document->State() : host::DocumentState{};
  const size_t history = document != nullptr ? document->HistoryStates().size() : 0;
  const size_t recordings = host.Actions().Recordings().size();
  const size_t logged = host.Actions().ImageSizeLog().size();
  imageSizes_ = 0;

  const Result code =
      playOption == play::kSilent && descriptor != nullptr
          ? host.Actions().PlayRecording({host.Lifecycle().Identity().event, *descriptor})
          : host.Actions().DoIt(playOption, descriptor);
  // Drops the fault the observer may have set, so that it cannot reach a later run or the unload.
  host.Diagnostics().ClearFaults();

  Require(host.Diagnostics().Misbehaviours().empty(),
          "misbehaviour: " + host.Diagnostics().MisbehaviourSummary());
  Require(Named(code), "a result no part names: " + std::to_string(code));
  Require(code != kStopped || imageSizes_ >= kStepCap, "the cap's code without the cap");
  for (size_t i = logged; i < host.Actions().ImageSizeLog().size(); ++i) {
    const host::ImageSizeRecord& r = host.Actions().ImageSizeLog()[i];
    // Fail does not return, so the sizes are dereferenced below only when all three are present.
    Require(r.width && r.height && r.resolution, "an Image Size without its three sizes");
    Require(std::isfinite(r.width->value) && std::isfinite(r.height->value) &&
                std::isfinite(*r.resolution),
            "a size that is not finite was sent");
  }
  // A run is all or nothing: a failure leaves document and recordings as they were, while a
  // success adds exactly one recording, even when it played one, and at most one history state.
  if (code != 0) {
    Require(document == nullptr || document->State() == before,
            "a failed run changed the document");
    Require(host.Actions().Recordings().size() == recordings, "a failed run was recorded");
  } else {
    Require(host.Actions().Recordings().size() == recordings + 1,
            "a successful run was not recorded");
    Require(document == nullptr || document->HistoryStates().size() <= history + 1,
            "a run made more than one history state");
  }
  const host::OutstandingReport held = host.Outstanding();
  // Blocks and strings in the report are not tested after a run; Finish checks the whole report
  // once the plug-in is unloaded.
  Require(held.descriptors == 0 && held.references == 0, "left behind: " + held.Text());
  return code;
}

void Session::Finish() {
  session_.Unload();
  Require(Host().Diagnostics().Misbehaviours().empty(),
          "misbehaviour: " + Host().Diagnostics().MisbehaviourSummary());
  const host::OutstandingReport held = Host().Outstanding();
  Require(held.Empty(), "left behind after Unload: " + held.Text());
}

}  // namespace tervane::fuzz
