// The result codes in the words both front ends print, and -128 told apart
// by what the host saw of the run.
#include <gtest/gtest.h>

#include <string>

#include "frontend/ResultText.h"
#include "host/core/HostCodes.h"

namespace tervane::frontend {
namespace {

TEST(ResultText, MinusOneTwentyEightByWhatTheRunShowed) {
  struct Case {
    RunFacts facts;
    const char* meaning;
  };
  for (const Case& c : {
           Case{{false, false}, "nothing to do: the target is the current size"},
           Case{{true, false}, "cancelled in the dialog"},
           // Cancelled in the dialog wins over what came before it.
           Case{{true, true}, "cancelled in the dialog"},
           Case{{false, true}, "cancelled while the Image Size steps ran"},
       }) {
    EXPECT_EQ(ResultMeaning(result::kUserCanceled, c.facts), c.meaning)
        << c.facts.dialogCancelled << c.facts.imageSizePlayed;
    EXPECT_EQ(DescribeResult(result::kUserCanceled, c.facts),
              std::string(c.meaning) + " (result -128)");
  }
  // The facts matter to -128 only.
  EXPECT_EQ(ResultMeaning(result::kNoError, {true, true}), "success");
}

TEST(ResultText, NumbersWithTheirCharactersWhenPrintable) {
  EXPECT_EQ(ResultNumber(0), "0");
  EXPECT_EQ(ResultNumber(result::kUserCanceled), "-128");
  EXPECT_EQ(ResultNumber(result::kParameterError), "'Parm' = 1348563565");
  EXPECT_EQ(DescribeResult(result::kParameterError),
            "no target size: neither a width nor a height was given (result 'Parm' = "
            "1348563565)");
  EXPECT_EQ(ResultMeaning(host::hostcode::kNoDocument), "no document is open");
  EXPECT_EQ(ResultMeaning(12345), "an unknown result code");
}

TEST(ResultText, ADialogIsCancelledByItsCancelItemOrByEscape) {
  host::DialogRun run;
  run.answer = dialog::kCancelItem;
  EXPECT_TRUE(DialogCancelled(run));
  run.answer = 1;  // OK
  EXPECT_FALSE(DialogCancelled(run));
  run.escapePressed = true;  // Escape, then OK
  EXPECT_TRUE(DialogCancelled(run));
}

}  // namespace
}  // namespace tervane::frontend
