// Consent file codec: the platform-written sample, round trips, byte layout of the
// writer, and the reader's handling of hand-built and malformed files.
#include "sdk/consent/ConsentFileCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "tests/support/AllocationCount.h"

namespace {

using consent_test::Record;

const std::string kSamplePath = std::string(BORER_SOURCE_DIR) + "/tests/sdk/consent/data/consent_gdpr_optout.save";
const std::string kStringList =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
const std::string kBoolList =
    "System.Collections.Generic.List`1[[System.Boolean, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SerializableConsentData SampleData() {
  return Record("GDPR", "OPTOUT", {"Analytics", "AdsMediationModule", "Acquisition"}, {false, true, true});
}

// Record-level builder for hand-made files, written from the record layout, not from
// the codec, so that it can check the writer and feed the reader shapes it never writes.
class Nrbf {
 public:
  Nrbf& U8(uint8_t v) { bytes.push_back(v); return *this; }
  Nrbf& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Nrbf& Str(const std::string& s) {
    std::size_t n = s.size();
    do {
      U8(static_cast<uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
      n >>= 7;
    } while (n != 0);
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Nrbf& Header(int32_t root = 1) { return U8(0x00).I32(root).I32(-1).I32(1).I32(0); }
  Nrbf& Library(int32_t id, const std::string& name) { return U8(0x0C).I32(id).Str(name); }
  // 0x05 SerializableConsentData with the four members plus optional extra List<string> members.
  Nrbf& RootClass(int32_t id, int32_t library, const std::vector<std::string>& extraLists = {}) {
    U8(0x05).I32(id).Str("SerializableConsentData").I32(4 + static_cast<int32_t>(extraLists.size()));
    Str("applicableLaw").Str("consentStatus").Str("keys").Str("values");
    for (const auto& name : extraLists) Str(name);
    U8(1).U8(1).U8(3).U8(3);
    for (std::size_t i = 0; i < extraLists.size(); ++i) U8(3);
    Str(kStringList).Str(kBoolList);
    for (std::size_t i = 0; i < extraLists.size(); ++i) Str(kStringList);
    return I32(library);
  }
  Nrbf& String(int32_t id, const std::string& s) { return U8(0x06).I32(id).Str(s); }
  Nrbf& Null() { return U8(0x0A); }
  Nrbf& Ref(int32_t id) { return U8(0x09).I32(id); }
  Nrbf& StringList(int32_t id, int32_t items, int32_t size) {
    U8(0x04).I32(id).Str(kStringList).I32(3).Str("_items").Str("_size").Str("_version");
    return U8(6).U8(0).U8(0).U8(8).U8(8).Ref(items).I32(size).I32(size);
  }
  Nrbf& BoolList(int32_t id, int32_t items, int32_t size) {
    U8(0x04).I32(id).Str(kBoolList).I32(3).Str("_items").Str("_size").Str("_version");
    return U8(7).U8(0).U8(0).U8(1).U8(8).U8(8).Ref(items).I32(size).I32(size);
  }
  Nrbf& StringArray(int32_t id, int32_t length) { return U8(0x11).I32(id).I32(length); }
  Nrbf& BoolArray(int32_t id, const std::vector<uint8_t>& slots) {
    U8(0x0F).I32(id).I32(static_cast<int32_t>(slots.size())).U8(1);
    bytes.insert(bytes.end(), slots.begin(), slots.end());
    return *this;
  }
  Nrbf& End() { return U8(0x0B); }
  std::vector<uint8_t> bytes;
};

// The platform's layout for one record: ids 1 root, 2 library, then strings, lists,
// arrays and key strings in that order. Fields are there to bend one detail at a time.
struct Layout {
  std::string library = kDefaultConsentLibraryName;
  std::optional<std::string> law = "GDPR";
  std::optional<std::string> status = "OPTOUT";
  std::vector<std::string> keys = {"Analytics", "AdsMediationModule", "Acquisition"};
  int32_t keyCapacity = 4;
  std::vector<uint8_t> boolSlots = {0, 1, 1, 0};
  int32_t valueCount = 3;
  int32_t keyCount = -1;  // -1: as many as `keys`
  // Reference targets; 0 means "the id the platform would use".
  int32_t keysRef = 0, valuesRef = 0, keyItemsRef = 0;
};

std::vector<uint8_t> Build(const Layout& l) {
  Nrbf f;
  f.Header().Library(2, l.library).RootClass(1, 2);
  int32_t next = 3;
  for (const auto& s : {l.law, l.status}) {
    if (s) f.String(next++, *s); else f.Null();
  }
  const int32_t keysId = next++, valuesId = next++, keyItemsId = next++, valueItemsId = next++;
  f.Ref(l.keysRef ? l.keysRef : keysId).Ref(l.valuesRef ? l.valuesRef : valuesId);
  f.StringList(keysId, l.keyItemsRef ? l.keyItemsRef : keyItemsId,
               l.keyCount >= 0 ? l.keyCount : static_cast<int32_t>(l.keys.size()));
  f.BoolList(valuesId, valueItemsId, l.valueCount);
  f.StringArray(keyItemsId, l.keyCapacity);
  for (const auto& k : l.keys) f.String(next++, k);
  const int32_t unused = l.keyCapacity - static_cast<int32_t>(l.keys.size());
  if (unused == 1) f.Null();
  else if (unused > 1 && unused < 256) f.U8(0x0D).U8(static_cast<uint8_t>(unused));
  else if (unused >= 256) f.U8(0x0E).I32(unused);
  f.BoolArray(valueItemsId, l.boolSlots);
  return f.End().bytes;
}

std::vector<std::string> Names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("Module" + std::to_string(i));
  return out;
}

std::vector<bool> Alternating(int n) {
  std::vector<bool> out;
  for (int i = 0; i < n; ++i) out.push_back(i % 3 == 0);
  return out;
}

std::optional<SerializableConsentData> Read(const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
  return ReadConsentFile(bytes, why);
}

// ---------------------------------------------------------------------------

TEST(ConsentFileCodec, PlatformSampleLoads) {
  std::string why;
  const auto data = Read(ReadFile(kSamplePath), &why);
  ASSERT_TRUE(data) << why;
  EXPECT_EQ(*data, SampleData());
}

TEST(ConsentFileCodec, WriterReproducesPlatformSampleByteForByte) {
  const std::vector<uint8_t> sample = ReadFile(kSamplePath);
  EXPECT_EQ(WriteConsentFile(SampleData(), kDefaultConsentLibraryName), sample);
  // The test builder follows the same layout; it is checked here so the cases below can trust it.
  EXPECT_EQ(Build(Layout{}), sample);
}

TEST(ConsentFileCodec, WriterGrowsArraysAndFillsUnusedSlotsLikeThePlatform) {
  struct Case {
    int count;
    int32_t capacity;
  };
  // 0 → empty arrays; 1 → three unused slots (null run); 4 → full; 5 → 8 slots;
  // 257 → 255 unused slots, the longest short null run; 513 → 511 unused, a long run.
  for (const Case c : {Case{0, 0}, Case{1, 4}, Case{4, 4}, Case{5, 8}, Case{9, 16}, Case{257, 512}, Case{513, 1024}}) {
    SCOPED_TRACE(c.count);
    const auto data = Record("CCPA", "OPTIN", Names(c.count), Alternating(c.count));
    Layout l;
    l.library = "Other, Version=1.2.3.4";
    l.law = "CCPA";
    l.status = "OPTIN";
    l.keys = data.keys;
    l.keyCapacity = c.capacity;
    l.valueCount = c.count;
    l.boolSlots.assign(static_cast<std::size_t>(c.capacity), 0);
    for (int i = 0; i < c.count; ++i) l.boolSlots[static_cast<std::size_t>(i)] = data.values[static_cast<std::size_t>(i)];
    EXPECT_EQ(WriteConsentFile(data, l.library), Build(l));
  }
}

TEST(ConsentFileCodec, RoundTrips) {
  const std::string longKey(300, 'x');  // length prefix takes two bytes
  const std::vector<SerializableConsentData> cases = {
      SampleData(),
      Record("", "UNKNOWN", {}, {}),
      Record(std::nullopt, std::nullopt, {"A"}, {true}),
      Record("NONE", std::nullopt, {"A", "B"}, {true, false}),
      Record(std::nullopt, "OPTIN", Names(5), Alternating(5)),
      Record("GDPR", "OPTIN", Names(300), Alternating(300)),
      Record("Zone \xC3\xA9t\xC3\xA9", "OPTOUT", {"", longKey, "\xE2\x9C\x93"}, {false, false, true}),
      Record("GDPR", "OPTIN", {"A", "B", "C"}, {true, false}),  // unequal counts survive as they are
      Record("GDPR", "OPTIN", {}, {true, true, true, true, true}),
  };
  for (const auto& data : cases) {
    SCOPED_TRACE(data.keys.size());
    for (const std::string& library : {std::string(kDefaultConsentLibraryName), std::string("Game")}) {
      std::string why;
      const auto back = Read(WriteConsentFile(data, library), &why);
      ASSERT_TRUE(back) << why;
      EXPECT_EQ(*back, data);
    }
  }
}

TEST(ConsentFileCodec, EmptyAndEveryTruncationRejected) {
  std::string why;
  EXPECT_FALSE(ReadConsentFile({}, &why));
  EXPECT_EQ(why, "file is empty");
  for (const auto& file : {ReadFile(kSamplePath), WriteConsentFile(Record("NONE", "OPTIN", Names(6), Alternating(6)), "G")}) {
    for (std::size_t n = 0; n < file.size(); ++n) {
      why.clear();
      const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(Read(prefix, &why)) << "prefix of " << n << " bytes";
      EXPECT_FALSE(why.empty()) << n;
    }
  }
}

TEST(ConsentFileCodec, UnequalCountsAreReturnedAsRead) {
  Layout l;
  l.valueCount = 2;  // three keys, two values
  std::string why;
  const auto data = Read(Build(l), &why);
  ASSERT_TRUE(data) << why;
  EXPECT_EQ(data->keys.size(), 3u);
  EXPECT_EQ(data->values, (std::vector<bool>{false, true}));
}

// Files laid out differently from the platform's writer that still hold the sample's record.
TEST(ConsentFileCodec, AcceptsOtherValidLayouts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;

  {
    Layout l;
    l.library = "Assembly-CSharp, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
    cases.push_back({"other library name", Build(l)});
  }
  {
    // Everything referenced, nothing inline, and every reference points forward:
    // arrays before lists, key strings as top-level records at the end.
    Nrbf f;
    f.Header(1).Library(2, "G").RootClass(1, 2).Ref(30).Ref(31).Ref(40).Ref(41);
    f.StringArray(50, 3).Ref(60).Ref(61).Ref(62);
    f.BoolArray(51, {0, 1, 1});
    f.BoolList(41, 51, 3).StringList(40, 50, 3);
    f.String(62, "Acquisition").String(31, "OPTOUT").String(61, "AdsMediationModule");
    f.String(60, "Analytics").String(30, "GDPR");
    cases.push_back({"forward references", f.End().bytes});
  }
  {
    // The root reuses the layout of an earlier object of the same class (0x01), the
    // keys list reuses the layout of an unknown extra list member, which is skipped.
    Nrbf f;
    f.Header(10).Library(2, "G");
    f.RootClass(1, 2, {"history"}).Null().Null().Ref(90).Ref(91).Ref(92);  // unreferenced first object
    f.U8(0x01).I32(10).I32(1).String(11, "GDPR").String(12, "OPTOUT").Ref(20).Ref(21).Ref(22);
    f.StringList(22, 30, 1);                    // "history", defines the List<string> layout
    f.U8(0x01).I32(20).I32(22).Ref(31).I32(3).I32(7);  // keys, layout of object 22
    f.BoolList(21, 32, 3);
    f.StringList(90, 33, 0).BoolList(91, 34, 0).StringList(92, 35, 0);
    f.StringArray(30, 4).String(40, "Old").U8(0x0D).U8(3);
    f.StringArray(31, 4).String(41, "Analytics").String(42, "AdsMediationModule").String(43, "Acquisition").Null();
    f.BoolArray(32, {0, 1, 1, 0});
    for (int32_t id : {33, 35}) f.StringArray(id, 0);
    f.BoolArray(34, {});
    cases.push_back({"class with id", f.End().bytes});
  }
  {
    // Shared string object, null runs in the middle of the array, an ObjectNullMultiple
    // (0x0E) after the items, and a string array inside the root record.
    Nrbf f;
    f.Header(1).Library(2, "G").RootClass(1, 2).String(3, "GDPR").String(4, "OPTOUT").Ref(5).Ref(6);
    f.StringList(5, 7, 3).BoolList(6, 8, 3);
    f.StringArray(7, 400).String(9, "Analytics").String(10, "AdsMediationModule").String(11, "Acquisition");
    f.U8(0x0E).I32(397);
    f.BoolArray(8, {0, 1, 1, 1, 1, 1, 1, 1});
    cases.push_back({"long null run", f.End().bytes});
  }
  {
    // Item arrays as BinaryArray (0x07) records, untyped list classes (0x02) whose
    // counts come as typed primitives (0x08), and the item strings as ArraySingleObject.
    Nrbf f;
    f.Header(1).Library(2, "G").RootClass(1, 2).String(3, "GDPR").String(4, "OPTOUT").Ref(5).Ref(6);
    f.U8(0x02).I32(5).Str(kStringList).I32(3).Str("_items").Str("_size").Str("_version");
    f.Ref(7).U8(0x08).U8(8).I32(3).U8(0x08).U8(8).I32(3);
    f.U8(0x02).I32(6).Str(kBoolList).I32(3).Str("_items").Str("_size").Str("_version");
    f.Ref(8).U8(0x08).U8(8).I32(3).U8(0x08).U8(8).I32(3);
    f.U8(0x10).I32(7).I32(3).String(9, "Analytics").String(10, "AdsMediationModule").String(11, "Acquisition");
    f.U8(0x07).I32(8).U8(0).I32(1).I32(3).U8(0).U8(1).U8(0).U8(1).U8(1);  // Single, rank 1, Boolean
    cases.push_back({"binary array and untyped classes", f.End().bytes});
  }
  {
    Nrbf f;  // bytes after the end record are not part of the graph
    f.bytes = Build(Layout{});
    f.U8(0xFF).U8(0x13);
    cases.push_back({"trailing bytes", f.bytes});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto data = Read(c.bytes, &why);
    ASSERT_TRUE(data) << why;
    EXPECT_EQ(*data, SampleData());
  }
}

// Nested inline arrays: each level is an ArraySingleObject holding the next.
std::vector<uint8_t> NestedArrays(int levels) {
  Nrbf f;
  f.Header(1).Library(2, "G").RootClass(1, 2).Null().Null().Ref(3).Ref(3);
  for (int i = 0; i < levels; ++i) f.U8(0x10).I32(3 + i).I32(1);
  f.Null();
  return f.End().bytes;
}

// One reader and one buffer for file after file, as a game saves and loads again
// and again: every file reads as a fresh reader reads it, whatever came before
// (a larger file, a smaller one, a failure), and once the storage has held files
// this large, a save and a load do no heap work.
TEST(ConsentFileCodec, ReusedReaderAndBufferMatchFreshOnesWithoutHeapWork) {
  std::vector<uint8_t> broken = WriteConsentFile(SampleData(), kDefaultConsentLibraryName);
  broken.resize(broken.size() / 2);
  const std::vector<std::vector<uint8_t>> files = {
      WriteConsentFile(Record("GDPR", "OPTIN", Names(300), Alternating(300)), "Game"),
      ReadFile(kSamplePath),
      broken,
      WriteConsentFile(Record(std::nullopt, std::nullopt, {"A"}, {true}), "Game"),
      WriteConsentFile(Record("NONE", "OPTOUT", {}, {}), kDefaultConsentLibraryName),
      {0x42, 0x00},
      WriteConsentFile(Record("Zone", "UNKNOWN", Names(7), Alternating(7)), kDefaultConsentLibraryName),
  };
  ConsentFileReader reader;
  SerializableConsentData record;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", file " + std::to_string(i));
      std::string freshWhy, reusedWhy;
      const auto fresh = Read(files[i], &freshWhy);
      const bool read = reader.Read(files[i], record, &reusedWhy);
      ASSERT_EQ(read, fresh.has_value());
      if (read)
        EXPECT_EQ(record, *fresh);
      else
        EXPECT_EQ(reusedWhy, freshWhy);
    }
  }

  // A save and a load of the game's record, over and over.
  const SerializableConsentData saved = SampleData();
  std::vector<uint8_t> buffer;
  SerializableConsentData loaded;
  for (int warmUp = 0; warmUp < 2; ++warmUp) {
    WriteConsentFile(saved, kDefaultConsentLibraryName, buffer);
    ASSERT_TRUE(reader.Read(buffer, loaded));
  }
  const std::string library = kDefaultConsentLibraryName;
  const long before = test_support::AllocationCount();
  for (int i = 0; i < 100; ++i) {
    WriteConsentFile(saved, library, buffer);
    if (!reader.Read(buffer, loaded)) break;
  }
  EXPECT_EQ(test_support::AllocationCount() - before, 0);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(buffer, WriteConsentFile(saved, kDefaultConsentLibraryName)) << "the same bytes as a fresh buffer";
}

TEST(ConsentFileCodec, RejectsUnusableFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;  // fragment of the reason
  };
  std::vector<Case> cases;
  auto layout = [](auto change) {
    Layout l;
    change(l);
    return Build(l);
  };
  auto replaceEnd = [](std::vector<uint8_t> file, std::vector<uint8_t> tail) {
    file.pop_back();
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
  };

  cases.push_back({"not a stream", {0x42, 0x00}, "does not start with a stream header"});
  {
    Nrbf f;
    f.U8(0x00).I32(1).I32(-1).I32(2).I32(0).End();
    cases.push_back({"other version", f.bytes, "unsupported format version 2.0"});
  }
  cases.push_back({"unknown record type", replaceEnd(Build(Layout{}), {0x13, 0x0B}), "unknown record type 0x13"});
  cases.push_back({"remoting record", replaceEnd(Build(Layout{}), {0x15, 0x0B}), "not supported"});
  cases.push_back({"no end record", replaceEnd(Build(Layout{}), {}), "without an end record"});
  {
    Nrbf f;  // a string claiming 2^31-1 bytes
    f.U8(0x06).I32(50).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x07).Str("abc").End();
    cases.push_back({"oversized string length", replaceEnd(Build(Layout{}), f.bytes), "2147483647 bytes needed"});
  }
  {
    Nrbf f;  // a length prefix with more than 31 bits
    f.U8(0x06).I32(50).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x7F).End();
    cases.push_back({"overlong length prefix", replaceEnd(Build(Layout{}), f.bytes), "out of range"});
  }
  {
    Nrbf f;  // a boolean array of a billion items in a few bytes
    f.U8(0x0F).I32(50).I32(1000000000).U8(1).U8(1).End();
    cases.push_back({"oversized array length", replaceEnd(Build(Layout{}), f.bytes), "longer than the"});
  }
  {
    Nrbf f;
    f.U8(0x04).I32(50).Str("X").I32(0x7FFFFFFF).Str("a").End();
    cases.push_back({"oversized member count", replaceEnd(Build(Layout{}), f.bytes), "member count 2147483647"});
  }
  {
    Nrbf f;
    f.U8(0x11).I32(50).I32(-1).End();
    cases.push_back({"negative array length", replaceEnd(Build(Layout{}), f.bytes), "is negative"});
  }
  {
    Nrbf f;  // a run of five nulls in an array of two
    f.U8(0x11).I32(50).I32(2).U8(0x0D).U8(5).End();
    cases.push_back({"null run overruns array", replaceEnd(Build(Layout{}), f.bytes), "overruns"});
  }
  cases.push_back({"dangling reference", layout([](Layout& l) { l.valuesRef = 99; }),
                   "reference to object 99, which the file does not hold"});
  cases.push_back({"keys refer to the root", layout([](Layout& l) { l.keysRef = 1; }), "reference cycle"});
  cases.push_back({"list items refer to the list", layout([](Layout& l) { l.keyItemsRef = 5; }), "reference cycle"});
  {
    Nrbf f;  // a key that is a reference to its own array
    f.Header(1).Library(2, "G").RootClass(1, 2).Null().Null().Ref(5).Ref(6);
    f.StringList(5, 7, 1).BoolList(6, 8, 0).StringArray(7, 1).Ref(7).BoolArray(8, {});
    cases.push_back({"key refers to its array", f.End().bytes, "reference cycle: keys[0]"});
  }
  cases.push_back({"list count beyond its array", layout([](Layout& l) { l.valueCount = 5; }), "exceeds its array"});
  cases.push_back({"null key", layout([](Layout& l) { l.keys.pop_back(); l.keyCount = 3; }),
                   "keys[2] is null"});
  {
    Layout l;
    l.valuesRef = 5;  // values point at the string list
    cases.push_back({"values list of strings", Build(l), "values[0] is not a boolean"});
  }
  {
    Nrbf f;
    f.Header(1).Library(2, "G").U8(0x05).I32(1).Str("SomethingElse").I32(0).I32(2).End();
    cases.push_back({"other root class", f.bytes, "root object is not a SerializableConsentData"});
  }
  {
    Nrbf f;
    f.Header(7).Library(2, "G").String(1, "x").End();
    cases.push_back({"missing root", f.bytes, "root object 7 is missing"});
  }
  {
    Nrbf f;
    f.Header(1).Library(2, "G").String(4, "a").String(4, "b").End();
    cases.push_back({"duplicate id", f.bytes, "object id 4 defined twice"});
  }
  {
    Nrbf f;
    f.Header(1).Library(2, "G").U8(0x01).I32(1).I32(77).End();
    cases.push_back({"class with id before its layout", f.bytes, "no earlier class record"});
  }
  {
    Nrbf f;
    f.Header(1).Library(2, "G").RootClass(1, 9).Null().Null().Ref(5).Ref(6);
    f.StringList(5, 7, 0).BoolList(6, 8, 0).StringArray(7, 0).BoolArray(8, {});
    cases.push_back({"unknown library", f.End().bytes, "names library 9"});
  }
  {
    Nrbf f;
    f.Header(1).Library(2, "G").RootClass(1, 2).Null().U8(0x0D).U8(2).Ref(5).Ref(6);
    cases.push_back({"null run as a member", f.End().bytes, "null run outside an array"});
  }
  cases.push_back({"deep nesting", NestedArrays(1000), "nested more than 64 deep"});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(Read(c.bytes, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << "why: " << why;
  }
}

TEST(ConsentFileCodec, NestingWithinTheLimitParses) {
  // A graph nested within the limit parses; the failure comes from the shape, not the depth.
  std::string why;
  EXPECT_FALSE(Read(NestedArrays(60), &why));
  EXPECT_NE(why.find("keys is not a list"), std::string::npos) << why;
}

// ---------------------------------------------------------------------------
// MergeInto

enum class Status { UNKNOWN, OPTIN, OPTOUT };

std::optional<Status> StatusFromName(const std::string& name) {
  if (name == "UNKNOWN") return Status::UNKNOWN;
  if (name == "OPTIN") return Status::OPTIN;
  if (name == "OPTOUT") return Status::OPTOUT;
  return std::nullopt;
}

struct MergeTarget {
  std::string law = "old";
  Status status = Status::UNKNOWN;
  std::map<std::string, bool> modules = {{"A", false}, {"C", true}};

  ConsentMergeResult Merge(const SerializableConsentData& file) {
    return MergeInto(file, law, status, modules, StatusFromName);
  }
};

TEST(ConsentFileMerge, FileValuesWinAndOtherEntriesStay) {
  MergeTarget r;
  EXPECT_EQ(r.Merge(Record("NONE", "OPTIN", {"A", "B"}, {true, false})), ConsentMergeResult::Applied);
  EXPECT_EQ(r.law, "NONE");
  EXPECT_EQ(r.status, Status::OPTIN);
  EXPECT_EQ(r.modules, (std::map<std::string, bool>{{"A", true}, {"B", false}, {"C", true}}));
}

TEST(ConsentFileMerge, PartialApplication) {
  const std::map<std::string, bool> before = MergeTarget{}.modules;
  struct Case {
    const char* name;
    SerializableConsentData file;
    ConsentMergeResult result;
    std::string law;
    Status status;
  };
  const Case cases[] = {
      {"counts differ", Record("GDPR", "OPTOUT", {"A", "B", "C"}, {true, true}), ConsentMergeResult::CountMismatch,
       "GDPR", Status::OPTOUT},
      {"unknown status name", Record("CCPA", "optin", {"A"}, {true}), ConsentMergeResult::UnknownStatus, "CCPA",
       Status::UNKNOWN},
      {"null status", Record("CCPA", std::nullopt, {"A"}, {true}), ConsentMergeResult::UnknownStatus, "CCPA",
       Status::UNKNOWN},
      {"null law", Record(std::nullopt, "OPTOUT", {"A", "B"}, {true}), ConsentMergeResult::CountMismatch, "",
       Status::OPTOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MergeTarget r;
    EXPECT_EQ(r.Merge(c.file), c.result);
    EXPECT_EQ(r.law, c.law);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.modules, before);
  }
}

TEST(ConsentFileMerge, EmptyFileListsLeaveTheMapAsItWas) {
  MergeTarget r;
  const auto loaded = Read(WriteConsentFile(Record("NONE", "OPTIN", {}, {}), kDefaultConsentLibraryName));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(r.Merge(*loaded), ConsentMergeResult::Applied);
  EXPECT_EQ(r.modules, MergeTarget{}.modules);
}

}  // namespace
