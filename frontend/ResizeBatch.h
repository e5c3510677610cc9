// A batch of "Do It" runs through the loaded plug-in, one a line, each on a
// fresh geometry-only document, with every double the plug-in sends to Image
// Size and records printed bit for bit. Two hosts that run the same batch
// through two builds of the module compare their outputs line by line.
//
// A line of the batch: the document, then the descriptor's entries in order:
//
//   1000x800@0x1.9p+6 Wdth=#Prc:0x1.9p+5 Rslt=#Rsl:72 CnsP=true
//
// The document is WIDTHxHEIGHT@PPI; an entry is KEY=UNIT:NUMBER (a unit
// float, the unit a four-character code such as #Pxl), KEY=INTEGER, KEY=true or KEY=false. Numbers
// may be hexadecimal floats (0x1.8p+3), which are read exactly. Empty lines and lines starting with
// # are skipped.
//
// Every output line starts with "run N": the run's answer and its number of
// Image Size calls, each Image Size with its doubles as their 64-bit patterns
// and the pixel counts the host made of them, and the recorded descriptor.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <vector>

#include "host/core/Host.h"

namespace tervane::frontend {

// A line that is not a run; the message names the line.
class BatchSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line of a batch.
struct BatchRun {
  host::DocumentDescription document;
  host::Descriptor descriptor;
};

// Every run of `input`; throws BatchSyntaxError for a line that is none.
std::vector<BatchRun> ReadResizeBatch(std::istream& input);

// Plays every run as "Do It" without a dialog on a document of its own,
// closed afterwards; the plug-in must be loaded and reloaded.
void RunResizeBatch(host::Host& host, const std::vector<BatchRun>& runs, std::ostream& output);

}  // namespace tervane::frontend
