/*
 * Puts a run's result code into words for the person who ran the command. DescribeResult joins the
 * sentence from ResultMeaning to the number from ResultNumber. The code alone selects the sentence
 * except for a user cancel, where the RunFacts decide between three readings. DialogCancelled
 * derives one of those facts from the host's record of a dialog.
 */
#include "frontend/ResultText.h"

#include <string>

#include "host/core/HostCodes.h"
#include "host/core/Raster.h"
#include "plugin/schedule/PluginCodes.h"

namespace tervane::frontend {

bool DialogCancelled(const host::DialogRun& run) {
  // Escape is tested on its own, so it counts whatever item the run has as its answer.
  return run.answer == dialog::kCancelItem || run.escapePressed;
}

std::string ResultMeaning(Result code, const RunFacts& facts) {
  namespace hc = host::hostcode;
  switch (code) {
    case result::kNoError:
      return "success";
    case result::kParameterError:
      return "no target size: neither a width nor a height was given";
    case result::kMemoryError:
      return "out of memory: the plug-in could not allocate what it needed";
    case result::kSuiteError:
      return "the host refused one of the suites the plug-in needs";
    case result::kUserCanceled:
      // The dialog is asked about first, so it wins if both facts are set. With default facts,
      // -128 reads as "nothing to do", so a caller that knows more must pass it.
      if (facts.dialogCancelled) return "cancelled in the dialog";
      // With no dialog cancelled, -128 after an Image Size came from the
      // steps themselves.
      return facts.imageSizePlayed ? "cancelled while the Image Size steps ran"
                                   : "nothing to do: the target is the current size";
    case result::kUnexpectedException:
      return "the plug-in failed unexpectedly";
    case result::kDialogParameterError:
      return "the dialog could not find the plug-in's object";
    case result::kScheduleError:
      return "no usable step schedule: the steps would never reach the target, or would send "
             "a size that is not a number (check the step value and the resolution)";
    case hc::kImageSizeRefused:
      // The upper limit comes from the host's own constant, so the sentence follows if that
      // changes.
      return "the host refused an Image Size: a size or resolution that no document can have "
             "(1 to " +
             std::to_string(host::kMaxDimension) + " pixels a side, a positive resolution)";
    case hc::kHostFailure:
      return "the host failed while resampling (out of memory, or more pixels than it allows)";
    case hc::kNoDocument:
      return "no document is open";
    case hc::kUnknownEvent:
      return "the host does not know the event";
    case hc::kEventFailed:
      return "the plug-in's event failed with a code too wide for the action system";
    case hc::kBadReference:
      return "a reference that does not name an object the host can act on";
    case hc::kUnknownHandle:
      return "the plug-in passed a handle the host does not know";
    case hc::kNotOwner:
      return "the plug-in freed an object that belongs to the host";
    case hc::kNoSuchKey:
      return "a descriptor has no entry of the key asked for";
    case hc::kWrongType:
      return "a descriptor entry of another type than expected";
    case hc::kBadParameter:
      return "a bad parameter: a null address, or a unit or value the host does not take";
    case hc::kOutOfMemory:
      return "the host is out of memory";
    case hc::kSuiteNotFound:
      return "the host does not offer a suite the plug-in asked for";
    case hc::kNoSession:
      return "a suite was called outside a host session";
    default:
      return "an unknown result code";
  }
}

std::string ResultNumber(Result code) {
  const uint32_t bits = static_cast<uint32_t>(code);
  std::string text;
  // Goes from the highest byte down, so the characters come out in reading order: 1348563565 is
  // 0x5061726D, or 'Parm'.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((bits >> shift) & 0xFF);
    // One unprintable byte makes the whole code a plain number. -128 is 0xFFFFFF80 and stops at
    // its first byte; 0xFF fails the test whether char is signed (-1) or unsigned (255).
    if (c < 0x20 || c > 0x7E) return std::to_string(code);
    text.push_back(c);
  }
  return "'" + text + "' = " + std::to_string(code);
}

std::string DescribeResult(Result code, const RunFacts& facts) {
  // The number is added even to a known meaning, and for an unknown code it is the only thing that
  // identifies it.
  return ResultMeaning(code, facts) + " (result " + ResultNumber(code) + ")";
}

}  // namespace tervane::frontend
