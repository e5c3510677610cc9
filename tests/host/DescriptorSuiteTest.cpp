// The descriptor and reference suites as the plug-in sees them: typed entries,
// gets that refuse a missing key or another type without touching the outputs,
// and handles that are checked against the live objects.
#include <cmath>
#include <optional>

#include "HostFixture.h"

namespace tervane::host::testing {
namespace {

// One key for each entry type, and kMissingKey, which no test here puts into a descriptor.
constexpr FourCC kIntegerKey = MakeFourCC("kqS%");
constexpr FourCC kFloatKey = MakeFourCC("Flot");
constexpr FourCC kUnitFloatKey = MakeFourCC("Wdth");
constexpr FourCC kBooleanKey = MakeFourCC("kqCP");
constexpr FourCC kEnumeratedKey = MakeFourCC("Md  ");
constexpr FourCC kMissingKey = MakeFourCC("None");

// Sentinels that no entry below holds.
struct Outputs {
  int32_t integer = -777;
  double number = -777.25;
  FourCC unit = MakeFourCC("????");
  // Neither 0 nor 1, so that a written flag of either value shows.
  HostBool flag = 0x5A;
  FourCC type = MakeFourCC("????");
  FourCC value = MakeFourCC("????");
  // Compares all five members, so one check proves both that the expected outputs were written and
  // that the others were left alone.
  friend bool operator==(const Outputs&, const Outputs&) = default;
};

// Type: GetType, which answers for an entry of any type.
enum class Get { Integer, Float, UnitFloat, Boolean, Enumerated, Type };

// Lets the test loop over the getters. Each getter is given just the outputs it can write; Float
// and UnitFloat share the number, Enumerated and Type share the type.
HostCode16 CallGet(const ActionDescriptorSuite& suite, Get get, DescriptorRef d, FourCC key,
                   Outputs& out) {
  switch (get) {
    case Get::Integer:
      return suite.GetInteger(d, key, &out.integer);
    case Get::Float:
      return suite.GetFloat(d, key, &out.number);
    case Get::UnitFloat:
      return suite.GetUnitFloat(d, key, &out.unit, &out.number);
    case Get::Boolean:
      return suite.GetBoolean(d, key, &out.flag);
    case Get::Enumerated:
      return suite.GetEnumerated(d, key, &out.type, &out.value);
    case Get::Type:
      return suite.GetType(d, key, &out.type);
  }
  // Reached just for a value outside the enumerators, since each of them returns above.
  return -1;
}

// What GetType answers for an entry of each type.
FourCC TypeCode(Get get) {
  switch (get) {
    case Get::Integer:
      return code::kTypeLong;
    case Get::Float:
      return code::kTypeDouble;
    case Get::UnitFloat:
      return code::kTypeUnitFloat;
    case Get::Boolean:
      return code::kTypeBoolean;
    case Get::Enumerated:
      return code::kTypeEnumerated;
    // Type is a question about an entry and not a type an entry can have, so it has no code and
    // falls through to 0.
    case Get::Type:
      break;
  }
  return 0;
}

using DescriptorSuiteTest = HostTest;

// No get converts: a plain-float get of a unit float is refused like any
// other type, as the strictest host refuses it; GetType tells which getter
// an entry needs.
TEST_F(DescriptorSuiteTest, EveryGetAnswersOnlyItsOwnTypeAndLeavesOutputsAloneOtherwise) {
  // Filled directly and not through the suite, so that the gets are tested without relying on the
  // suite's puts.
  Descriptor source;
  source.PutInteger(kIntegerKey, 10)
      .PutFloat(kFloatKey, 0.1)
      .PutUnitFloat(kUnitFloatKey, code::kUnitDistance, 239.99999999999997)
      .PutBoolean(kBooleanKey, true)
      .PutEnumerated(kEnumeratedKey, code::kModeType, code::kModeLab);
  const DescriptorRef d = host.Objects().NewDescriptor(source);

  // What a successful get writes, per key; nullopt for the missing key.
  struct Key {
    FourCC key;
    std::optional<Get> ownGet;
  };
  const Key keys[] = {{kIntegerKey, Get::Integer},       {kFloatKey, Get::Float},
                      {kUnitFloatKey, Get::UnitFloat},   {kBooleanKey, Get::Boolean},
                      {kEnumeratedKey, Get::Enumerated}, {kMissingKey, std::nullopt}};
  // Six keys times six getters make 36 calls: 6 on the missing key, 5 of GetType on present
  // entries, 5 of an entry's own getter and 20 of another type's getter.
  for (const Key& key : keys) {
    for (Get get :
         {Get::Integer, Get::Float, Get::UnitFloat, Get::Boolean, Get::Enumerated, Get::Type}) {
      SCOPED_TRACE(FourCCString(key.key) + " get " + std::to_string(static_cast<int>(get)));
      // Fresh sentinels for each call; outputs written by an earlier get could otherwise hide one
      // that writes nothing or too much.
      Outputs out;
      const HostCode16 answer = CallGet(descriptors, get, d, key.key, out);
      // This case has to come first, because the branches below read the optional. It covers
      // GetType too, which has no type to answer for a missing key.
      if (!key.ownGet) {
        EXPECT_EQ(answer, hostcode::kNoSuchKey);
        EXPECT_EQ(out, Outputs{});
      } else if (get == Get::Type) {
        EXPECT_EQ(answer, 0);
        Outputs expected;
        // GetType writes the type and nothing else, so the other four members keep their
        // sentinels.
        expected.type = TypeCode(*key.ownGet);
        EXPECT_EQ(out, expected);
      } else if (*key.ownGet == get) {
        EXPECT_EQ(answer, 0);
        Outputs expected;
        switch (*key.ownGet) {
          case Get::Integer:
            expected.integer = 10;
            break;
          case Get::Float:
            expected.number = 0.1;
            break;
          case Get::UnitFloat:
            // Compared exactly: the value is just below 240, and any rounding on the way through
            // the host would fail the test.
            expected.number = 239.99999999999997;
            expected.unit = code::kUnitDistance;
            break;
          case Get::Boolean:
            expected.flag = 1;
            break;
          case Get::Enumerated:
            expected.type = code::kModeType;
            expected.value = code::kModeLab;
            break;
          // No row of the keys table has Type as its own getter; the case just completes the
          // switch.
          case Get::Type:
            break;
        }
        EXPECT_EQ(out, expected);
      } else {
        // For example, GetInteger on the plain float 0.1 is refused and leaves the integer at
        // -777.
        EXPECT_EQ(answer, hostcode::kWrongType);
        EXPECT_EQ(out, Outputs{});
      }
    }
  }
  // Asking for a missing key or for the wrong type is an ordinary question with an ordinary
  // refusal, so none of the calls above may leave a record.
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
}

// Three entries are put, then the first and second are put again under the same keys, the first
// even with another type. Three entries must remain, not five.
TEST_F(DescriptorSuiteTest, PutReplacesTheEntryOfTheSameKeyWhereItStands) {
  const DescriptorRef d = MakeDescriptor();
  EXPECT_EQ(descriptors.PutInteger(d, kIntegerKey, 10), 0);
  EXPECT_EQ(descriptors.PutUnitFloat(d, kUnitFloatKey, code::kUnitPixels, 2000.0), 0);
  EXPECT_EQ(descriptors.PutBoolean(d, kBooleanKey, 1), 0);
  // Same key, another type: replaced in place, not appended.
  EXPECT_EQ(descriptors.PutEnumerated(d, kIntegerKey, code::kInterpolationType, code::kBicubic), 0);
  EXPECT_EQ(descriptors.PutUnitFloat(d, kUnitFloatKey, code::kUnitPercent, 50.0), 0);

  // Looks at the host's live object directly, so the result of the puts does not depend on the
  // suite's gets. The pointer belongs to the host and is not used after the Free below.
  const LiveDescriptor* live = host.Objects().FindDescriptor(d);
  ASSERT_NE(live, nullptr);
  // Built in the order of the first puts: the integer 10 has become bicubic, 2000 pixels have
  // become 50 percent, and the boolean is as it was.
  Descriptor expected;
  expected.PutEnumerated(kIntegerKey, code::kInterpolationType, code::kBicubic)
      .PutUnitFloat(kUnitFloatKey, code::kUnitPercent, 50.0)
      .PutBoolean(kBooleanKey, true);
  EXPECT_EQ(live->value, expected) << live->value.Text();

  HostBool has = 0;
  EXPECT_EQ(descriptors.HasKey(d, kBooleanKey, &has), 0);
  EXPECT_EQ(has, 1);
  // Set to 1 beforehand so that the 0 must have been written by HasKey. An absent key is a
  // successful answer here, unlike in a get, which answers kNoSuchKey.
  has = 1;
  EXPECT_EQ(descriptors.HasKey(d, kMissingKey, &has), 0);
  EXPECT_EQ(has, 0);
  EXPECT_EQ(descriptors.Free(d), 0);
  EXPECT_EQ(host.Outstanding().descriptors, 0u);
}

// Every way a plug-in can hand in a descriptor that is not a live one of
// this host: each is refused with a code and one misbehaviour record.
TEST_F(DescriptorSuiteTest, HandlesThatAreNotLiveDescriptorsAreRefusedAndReported) {
  Host other;
  const DescriptorRef foreign = other.Objects().NewDescriptor();
  // The suite functions take no host argument and work on the current one. The fixture's host is
  // made current again after the second host was set up, so that the handles below are checked
  // against it.
  host.MakeCurrent();

  const DescriptorRef freed = MakeDescriptor();
  ASSERT_EQ(descriptors.Free(freed), 0);
  // Made after the free on purpose: the freed handle must still be known as freed below, so a new
  // object must not have taken it over.
  const ReferenceRef reference = MakeTargetReference();

  struct Case {
    const char* name;
    DescriptorRef handle;
    const char* text;
  };
  // The code is kUnknownHandle in all five cases, so the text is what tells them apart. A handle
  // of another host reads like one never issued, since this host has no knowledge of it.
  const Case cases[] = {
      {"null", nullptr, "null descriptor"},
      {"never issued", reinterpret_cast<DescriptorRef>(uintptr_t{0x7777770}), "unknown descriptor"},
      {"freed", freed, "already freed"},
      {"a reference", reinterpret_cast<DescriptorRef>(reference),
       "is a reference, not a descriptor"},
      {"of another host", foreign, "unknown descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that records 0, 1 and 2 belong to this case's GetFloat, PutInteger
    // and Free in that order.
    host.Diagnostics().ClearMisbehaviours();
    double value = -1.5;
    EXPECT_EQ(descriptors.GetFloat(c.handle, kUnitFloatKey, &value), hostcode::kUnknownHandle);
    EXPECT_EQ(value, -1.5);
    EXPECT_EQ(descriptors.PutInteger(c.handle, kIntegerKey, 1), hostcode::kUnknownHandle);
    EXPECT_EQ(descriptors.Free(c.handle), hostcode::kUnknownHandle);
    ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 3u) << MisbehaviourText();
    EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "descriptor.GetFloat");
    EXPECT_EQ(host.Diagnostics().Misbehaviours()[2].where, "descriptor.Free");
    EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find(c.text), std::string::npos)
        << MisbehaviourText();
  }
  // The reference survived being passed as a descriptor.
  EXPECT_NE(host.Objects().FindReference(reference), nullptr);
  // The refused Free did not reach through to the host that the handle belongs to.
  EXPECT_NE(other.Objects().FindDescriptor(foreign), nullptr);
}

// Being live is not enough to change or free an object. The handle is known, so the refusals are
// kNotOwner and not kUnknownHandle, while a get works as usual.
TEST_F(DescriptorSuiteTest, TheHostsOwnDescriptorCanBeReadButNotChangedOrFreed) {
  Descriptor incoming;
  incoming.PutInteger(kIntegerKey, 10);
  const DescriptorRef d = host.Objects().NewDescriptor(incoming, Owner::Host);

  int32_t value = 0;
  EXPECT_EQ(descriptors.GetInteger(d, kIntegerKey, &value), 0);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(descriptors.PutInteger(d, kIntegerKey, 20), hostcode::kNotOwner);
  EXPECT_EQ(descriptors.Free(d), hostcode::kNotOwner);

  ASSERT_NE(host.Objects().FindDescriptor(d), nullptr);
  EXPECT_EQ(host.Objects().FindDescriptor(d)->value, incoming);
  // One record for the put and one for the free; the get leaves none.
  EXPECT_EQ(host.Diagnostics().Misbehaviours().size(), 2u) << MisbehaviourText();
  // Descriptors of the host are not the plug-in's to account for.
  EXPECT_EQ(host.Outstanding().descriptors, 0u);
}

TEST_F(DescriptorSuiteTest, ReferencesKeepTheirElementsAndAreCheckedLikeDescriptors) {
  const ReferenceRef r = MakeTargetReference();
  ASSERT_NE(host.Objects().FindReference(r), nullptr);
  // The fixture's helper put the document, ordinal and target element through the suite, and it
  // has to be found in the host's own object.
  EXPECT_TRUE(host.Objects().FindReference(r)->value.NamesTargetDocument());
  EXPECT_EQ(host.Outstanding().references, 1u);

  EXPECT_EQ(references.Free(r), 0);
  EXPECT_EQ(references.Free(r), hostcode::kUnknownHandle);
  const DescriptorRef d = MakeDescriptor();
  // The mirror image of passing a reference as a descriptor: the handle is live but of the other
  // kind.
  EXPECT_EQ(references.PutEnumerated(reinterpret_cast<ReferenceRef>(d), code::kDocument,
                                     code::kOrdinal, code::kTarget),
            hostcode::kUnknownHandle);
  // The first record is the second free, the second one is the put through the descriptor's
  // handle.
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 2u) << MisbehaviourText();
  EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find("already freed"), std::string::npos);
  EXPECT_NE(host.Diagnostics().Misbehaviours()[1].text.find("is a descriptor, not a reference"),
            std::string::npos);
  EXPECT_EQ(host.Outstanding().references, 0u);
  // The refused put wrote nothing into the descriptor whose handle was passed.
  EXPECT_TRUE(host.Objects().FindDescriptor(d)->value.Empty());
}

}  // namespace
}  // namespace tervane::host::testing
