// Consent file codec. Sections:
//   1. Format constants (record, member and primitive type codes)
//   2. Writer
//   3. Reader: parsing the record stream into an object table
//   4. Reader: resolving the table into a SerializableConsentData
#include "sdk/consent/ConsentFileCodec.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// 1. Format constants
// ---------------------------------------------------------------------------

enum Record : uint8_t {
  kHeader = 0x00,
  kClassWithId = 0x01,
  kSystemClassWithMembers = 0x02,
  kClassWithMembers = 0x03,
  kSystemClassWithMembersAndTypes = 0x04,
  kClassWithMembersAndTypes = 0x05,
  kBinaryObjectString = 0x06,
  kBinaryArray = 0x07,
  kMemberPrimitiveTyped = 0x08,
  kMemberReference = 0x09,
  kObjectNull = 0x0A,
  kMessageEnd = 0x0B,
  kBinaryLibrary = 0x0C,
  kObjectNullMultiple256 = 0x0D,
  kObjectNullMultiple = 0x0E,
  kArraySinglePrimitive = 0x0F,
  kArraySingleObject = 0x10,
  kArraySingleString = 0x11,
  kMethodCall = 0x15,
  kMethodReturn = 0x16,
};

// Of these, only kPrimitive, kSystemClass, kClass and kPrimitiveArray are followed by extra type
// info in the stream. WriteListRecord and ReadMemberTypeInfo must agree on that, or the bytes
// after the kinds are misread.
enum MemberKind : uint8_t {
  kPrimitive = 0,
  kString = 1,
  kObject = 2,
  kSystemClass = 3,
  kClass = 4,
  kObjectArray = 5,
  kStringArray = 6,
  kPrimitiveArray = 7,
};

enum PrimitiveType : uint8_t {
  kBoolean = 1,
  kByte = 2,
  kChar = 3,
  kDecimal = 5,
  kDouble = 6,
  kInt16 = 7,
  kInt32 = 8,
  kInt64 = 9,
  kSByte = 10,
  kSingle = 11,
  kTimeSpan = 12,
  kDateTime = 13,
  kUInt16 = 14,
  kUInt32 = 15,
  kUInt64 = 16,
};

constexpr std::string_view kRootClass = "SerializableConsentData";
constexpr std::string_view kListClassPrefix = "System.Collections.Generic.List`1";
// Written out in full by the writer, while the reader compares only kListClassPrefix. A list whose
// element type is spelled differently is therefore still accepted, and its item array decides
// whether the elements fit.
constexpr std::string_view kStringListClass =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
constexpr std::string_view kBoolListClass =
    "System.Collections.Generic.List`1[[System.Boolean, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";

// Inline objects nest one level per class or array record; the consent record needs
// three. Anything deeper than this is not a consent file and must not exhaust the stack.
constexpr int kMaxNesting = 64;

std::string Hex(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

// ---------------------------------------------------------------------------
// 2. Writer
// ---------------------------------------------------------------------------

class ByteWriter {
 public:
  // Appends one raw byte, used for record codes, type codes and booleans alike.
  void Byte(uint8_t v) { out_.push_back(v); }
  void Int32(int32_t v) {
    // Shifting the unsigned form keeps negative values well defined: -1 goes out as four 0xFF
    // bytes and 300 as 2C 01 00 00, low byte first.
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(u >> shift));
  }
  // Length-prefixed string: 7 bits of the byte count per byte, high bit = more follow.
  void String(std::string_view s) {
    // Parser::Lps accepts lengths of at most 31 bits, so a longer string would produce a file that
    // cannot be read back.
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw std::length_error("consent file string too long");
    auto n = static_cast<uint32_t>(s.size());
    // The low seven bits go first. A length of 300 gives 0x2C with the high bit set, 0xAC, and
    // then 0x02. Testing at the end makes an empty string still write its single zero length byte.
    do {
      uint8_t b = n & 0x7F;
      n >>= 7;
      if (n != 0) b |= 0x80;
      out_.push_back(b);
    } while (n != 0);
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // Moves the buffer out, so it is the last call on a writer.
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

int32_t CheckedCount(std::size_t n) {
  // Leaves room for the handful of object ids around the items.
  if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - 16))
    throw std::length_error("consent file list too long");
  // At most eight ids come before the key strings in WriteConsentFile, so the highest id handed
  // out is 8 plus the key count, which still fits an int32_t under this limit.
  return static_cast<int32_t>(n);
}

// A list filled by appending starts with no array and grows it to 4, then doubles.
int32_t ListCapacity(int32_t count) {
  if (count == 0) return 0;
  // Counts 1 to 4 give 4, 5 gives 8 and 9 gives 16. The sum runs in 64 bits because a count above
  // 2^30 doubles to 2^31, which the return type cannot hold; the cap below brings that back into
  // range.
  int64_t capacity = 4;
  while (capacity < count) capacity *= 2;
  return static_cast<int32_t>(std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max()));
}

// Unused array slots are written as the serializer writes null runs.
void WriteNullRun(ByteWriter& w, int32_t count) {
  // A full or empty array has no spare slots and gets no record, since the reader rejects a run of
  // zero.
  if (count <= 0) return;
  if (count == 1) {
    w.Byte(kObjectNull);
  } else if (count < 256) {
    w.Byte(kObjectNullMultiple256);
    // The short form has one byte for the count, hence the limit of 255. Five keys in a capacity
    // of 8 leave three slots, written as kObjectNullMultiple256 followed by 3.
    w.Byte(static_cast<uint8_t>(count));
  } else {
    w.Byte(kObjectNullMultiple);
    w.Int32(count);
  }
}

// The generic list's three fields. `_version` counts modifications; a list filled by
// one append per item ends with `_version` equal to its count.
void WriteListRecord(ByteWriter& w, int32_t id, std::string_view className, bool boolItems,
                     int32_t itemsId, int32_t count) {
  w.Byte(kSystemClassWithMembersAndTypes);
  w.Int32(id);
  w.String(className);
  w.Int32(3);
  w.String("_items");
  w.String("_size");
  w.String("_version");
  // The kind bytes of the three fields come first as a block, then the extra info in the same
  // field order. A string array has none, so the kBoolean byte appears for the boolean list alone.
  w.Byte(boolItems ? kPrimitiveArray : kStringArray);
  w.Byte(kPrimitive);
  w.Byte(kPrimitive);
  if (boolItems) w.Byte(kBoolean);
  w.Byte(kInt32);
  w.Byte(kInt32);
  // The item array is named by id before its record is written. The reader copes because it checks
  // references only once the end record is reached.
  w.Byte(kMemberReference);
  w.Int32(itemsId);
  // The two counts are the raw values of `_size` and `_version`, without a record byte, because
  // both fields were declared kPrimitive.
  w.Int32(count);
  w.Int32(count);
}

// ---------------------------------------------------------------------------
// 3. Reader: record stream -> object table
// ---------------------------------------------------------------------------

struct ParseError {
  std::string message;
};

// ParseError does not derive from std::exception and is caught in ReadConsentFile. Being noreturn,
// a call can end a switch case without a break.
[[noreturn]] void Fail(std::string message) { throw ParseError{std::move(message)}; }

// The class and library names that may follow a kind are read past and not kept here; decoding a
// member needs just its kind and primitive code.
struct MemberType {
  uint8_t kind = kObject;
  uint8_t primitive = 0;  // for kPrimitive and kPrimitiveArray
};

// One layout may serve many objects, because a kClassWithId record borrows it from an earlier one.
// When `typed` is set, memberTypes runs parallel to memberNames; otherwise it must not be indexed.
struct ClassMeta {
  std::string name;
  std::vector<std::string> memberNames;
  std::vector<MemberType> memberTypes;  // empty when the record carries no type info
  bool typed = false;
};

// A member value or array element: null, a reference to an object by id (inline
// objects are stored in the table and referenced the same way), or a primitive.
struct Value {
  enum class Kind : uint8_t { Null, Ref, Primitive };
  Kind kind = Kind::Null;
  uint8_t primitive = 0;
  int32_t ref = 0;
  // Holds the little-endian value zero-extended to 64 bits, so a signed type has to be narrowed
  // before use, as ResolveItems does for `_size`.
  uint64_t bits = 0;
};

// One struct covers the three kinds, and `kind` tells which fields mean something. Code that reads
// `meta` or `members` has to check for Class first, since `meta` is 0 for the others and would
// point at an unrelated layout.
struct Object {
  enum class Kind : uint8_t { String, Class, Array };
  Kind kind = Kind::String;
  int32_t id = 0;
  std::string text;            // String
  std::size_t meta = 0;        // Class: index into the metadata table
  std::vector<Value> members;  // Class
  // Array: elements are either raw primitives (`primitiveItems`) or records. Record
  // elements are kept sparse, (index, value) for non-null slots only, because a null
  // run covers any number of slots in a few bytes.
  int64_t length = 0;
  // Stays 1 for the single-dimension array records; only a kBinaryArray record can set another
  // value, and ResolveItems turns those with a different rank away.
  int32_t rank = 1;
  bool primitiveItems = false;
  uint8_t primitive = 0;
  std::vector<uint8_t> bools;  // Boolean primitive arrays only
  std::vector<std::pair<int64_t, Value>> entries;
};

// Accepts the codes PrimitiveType lists. A code without an enumerator, such as 0, 4 or 17, is
// refused before a value of unknown size can put the reader out of step with the stream.
bool IsValuePrimitive(uint8_t p) {
  switch (p) {
    case kBoolean: case kByte: case kChar: case kDecimal: case kDouble: case kInt16:
    case kInt32: case kInt64: case kSByte: case kSingle: case kTimeSpan: case kDateTime:
    case kUInt16: case kUInt32: case kUInt64:
      return true;
    default:
      return false;
  }
}

// Byte size of a fixed-size primitive, 0 for the variable-size ones (Char, Decimal).
int FixedSize(uint8_t p) {
  switch (p) {
    case kBoolean: case kByte: case kSByte: return 1;
    case kInt16: case kUInt16: return 2;
    case kInt32: case kUInt32: case kSingle: return 4;
    case kDouble: case kInt64: case kUInt64: case kTimeSpan: case kDateTime: return 8;
    default: return 0;
  }
}

// Works in two steps that must run in this order. ParseStream fills the tables and ends by proving
// that references lead somewhere; Resolve then walks from the root and picks out the consent
// fields. The parser only views the input bytes, so they must outlive it, and since the tables are
// never cleared one parser handles one stream.
class Parser {
 public:
  explicit Parser(std::span<const uint8_t> bytes) : data_(bytes) {}

  void ParseStream();
  SerializableConsentData Resolve() const;

 private:
  // --- raw reads; each checks the bytes left first ---
  std::size_t Left() const { return data_.size() - pos_; }
  void Need(std::size_t n, const char* what) const {
    // Comparing with the bytes left, instead of adding n to the position, cannot wrap around. The
    // reads advance only after this check, so the position never passes the end and Left() does
    // not underflow.
    if (n > Left())
      Fail("truncated at byte " + std::to_string(pos_) + ": " + std::to_string(n) +
           " bytes needed for " + what + ", " + std::to_string(Left()) + " left");
  }
  uint8_t U8(const char* what) {
    Need(1, what);
    return data_[pos_++];
  }
  uint64_t LittleEndian(int size, const char* what) {
    Need(static_cast<std::size_t>(size), what);
    uint64_t v = 0;
    // The bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300. Callers pass sizes of 0 to 8; size 0
    // consumes nothing and gives 0, which the one-byte character case relies on.
    for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(size);
    return v;
  }
  int32_t I32(const char* what) {
    return static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(4, what)));
  }
  // A count or length: never negative and never more than `perItem`-byte items can fill.
  int32_t Count(const char* what, std::size_t perItem) {
    // Kept from before the read so that the messages point at the count itself and not at what
    // follows it.
    const std::size_t at = pos_;
    const int32_t n = I32(what);
    if (n < 0) Fail(std::string(what) + " at byte " + std::to_string(at) + " is negative");
    // The check stops a tiny file from causing a huge reserve: with 10 bytes left, a member count
    // of 11 fails here. Passing 0 for `perItem` turns it off, which array lengths need because a
    // null run covers many slots in few bytes. The product is formed in 64 bits and cannot
    // overflow.
    if (perItem > 0 && static_cast<uint64_t>(n) * perItem > Left())
      Fail(std::string(what) + " " + std::to_string(n) + " at byte " + std::to_string(at) +
           " is more than the " + std::to_string(Left()) + " bytes left can hold");
    return n;
  }
  std::string Lps(const char* what);

  // --- records ---
  void ReadLibrary();
  int32_t ReadStringObject(std::size_t at);
  int32_t ReadObjectRecord(uint8_t type, std::size_t at, int depth);
  int32_t ReadClass(uint8_t type, std::size_t at, int depth);
  int32_t ReadArray(uint8_t type, std::size_t at, int depth);
  MemberType ReadMemberTypeInfo(uint8_t kind, const char* what);
  Value ReadPrimitive(uint8_t primitive);
  Value ReadValueRecord(int depth, bool inArray, int64_t& slots);
  void ReadPrimitiveItems(Object& array, uint8_t primitive, int64_t length);
  void ReadRecordItems(Object& array, int64_t length, int depth);
  std::size_t AddObject(Object object, std::size_t at);
  void CheckReferences() const;

  // --- resolution helpers ---
  const Object& Follow(const Value& v, std::vector<int32_t>& path, const std::string& what) const;
  std::optional<std::string> ResolveString(const Value& v, std::vector<int32_t>& path,
                                           const std::string& what) const;
  const Object& ResolveItems(const Object& root, std::string_view member, std::vector<int32_t>& path,
                             int32_t& size) const;
  const Value& Member(const Object& obj, std::string_view name, const std::string& owner) const;

  std::span<const uint8_t> data_;
  std::size_t pos_ = 0;
  int32_t rootId_ = 0;
  // One entry per record that spells out its layout. `metaById_` leads from an object id to an
  // index in here, and several ids may share one index.
  std::vector<ClassMeta> metas_;
  std::unordered_map<int32_t, std::size_t> metaById_;
  // Objects in the order their records start, so an outer object comes before those nested in it.
  // Indexes stay valid while parsing goes on, but references do not, because a push may move the
  // elements.
  std::vector<Object> objects_;
  std::unordered_map<int32_t, std::size_t> objectById_;
  std::unordered_map<int32_t, std::string> libraries_;
  std::vector<std::pair<int32_t, std::size_t>> libraryUses_;  // (library id, byte offset)
};

std::string Parser::Lps(const char* what) {
  const std::size_t at = pos_;
  uint32_t length = 0;
  for (int i = 0; i < 5; ++i) {
    const uint8_t b = U8(what);
    // A length is at most 31 bits, so the fifth byte carries 3 of them at most.
    if (i == 4 && b > 0x07)
      Fail(std::string("length of ") + what + " at byte " + std::to_string(at) + " is out of range");
    // Undoes ByteWriter::String: 0xAC 0x02 gives 0x2C plus 2 << 7, which is 300. The check above
    // also rules out a continuation bit on the fifth byte, so the loop never ends with the length
    // incomplete.
    length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
  }
  // Checked before the string is built, so a false length cannot trigger a large allocation or a
  // read past the end.
  Need(length, what);
  std::string s(reinterpret_cast<const char*>(data_.data() + pos_), length);
  pos_ += length;
  return s;
}

void Parser::ParseStream() {
  if (data_.empty()) Fail("file is empty");
  if (U8("the stream header") != kHeader) Fail("file does not start with a stream header");
  rootId_ = I32("the root id");
  // Read only to move past it; the value plays no part in parsing.
  I32("the header id");
  const int32_t major = I32("the major version");
  const int32_t minor = I32("the minor version");
  if (major != 1 || minor != 0)
    Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));

  for (;;) {
    const std::size_t at = pos_;
    // Tested ahead of the read so that a stream cut off exactly between two records is reported as
    // lacking its end record, not as a truncated type byte.
    if (Left() == 0) Fail("file ends at byte " + std::to_string(at) + " without an end record");
    const uint8_t type = U8("a record type");
    switch (type) {
      case kMessageEnd:
        // Has to wait until here because a record may refer to an object defined later, as the
        // writer's own list records do.
        CheckReferences();
        return;  // bytes after the end record are not part of the graph
      case kBinaryLibrary:
        ReadLibrary();
        break;
      case kBinaryObjectString:
        ReadStringObject(at);
        break;
      case kClassWithId: case kSystemClassWithMembers: case kClassWithMembers:
      case kSystemClassWithMembersAndTypes: case kClassWithMembersAndTypes:
      case kBinaryArray: case kArraySinglePrimitive: case kArraySingleObject:
      case kArraySingleString:
        // Top-level objects start at depth 1, and ReadValueRecord adds one for each object found
        // inside another. The returned id is not needed, as the object is already in the table.
        ReadObjectRecord(type, at, 1);
        break;
      case kHeader:
        Fail("second stream header at byte " + std::to_string(at));
      case kMemberPrimitiveTyped: case kMemberReference: case kObjectNull:
      case kObjectNullMultiple256: case kObjectNullMultiple:
        Fail("value record " + Hex(type) + " outside any object at byte " + std::to_string(at));
      case kMethodCall: case kMethodReturn:
        Fail("remoting record " + Hex(type) + " at byte " + std::to_string(at) + " is not supported");
      default:
        Fail("unknown record type " + Hex(type) + " at byte " + std::to_string(at));
    }
  }
}

void Parser::ReadLibrary() {
  const std::size_t at = pos_;
  const int32_t id = I32("a library id");
  std::string name = Lps("a library name");
  // Only the ids are looked up later, by CheckReferences; emplace leaves an existing entry alone
  // and reports the duplicate.
  if (!libraries_.emplace(id, std::move(name)).second)
    Fail("library id " + std::to_string(id) + " defined twice (byte " + std::to_string(at) + ")");
}

std::size_t Parser::AddObject(Object object, std::size_t at) {
  // The id goes into the map with the index the object is about to get, so both steps must stay
  // together and in this order. The returned index lets ReadClass and ReadArray fill in the
  // contents afterwards.
  if (object.id == 0) Fail("object id 0 at byte " + std::to_string(at) + " is not valid");
  if (!objectById_.emplace(object.id, objects_.size()).second)
    Fail("object id " + std::to_string(object.id) + " defined twice (byte " + std::to_string(at) + ")");
  objects_.push_back(std::move(object));
  return objects_.size() - 1;
}

int32_t Parser::ReadStringObject(std::size_t at) {
  Object s;
  s.kind = Object::Kind::String;
  s.id = I32("a string id");
  s.text = Lps("a string");
  const int32_t id = s.id;
  AddObject(std::move(s), at);
  return id;
}

int32_t Parser::ReadObjectRecord(uint8_t type, std::size_t at, int depth) {
  // Depth 64 still passes and 65 fails. Class and array records both come through here, which
  // bounds the recursion between ReadValueRecord, ReadClass and ReadArray; strings do not recurse
  // and are not counted.
  if (depth > kMaxNesting)
    Fail("objects nested more than " + std::to_string(kMaxNesting) + " deep at byte " +
         std::to_string(at));
  switch (type) {
    case kBinaryArray: case kArraySinglePrimitive: case kArraySingleObject:
    case kArraySingleString:
      return ReadArray(type, at, depth);
    default:
      return ReadClass(type, at, depth);
  }
}

// Consumes exactly the extra bytes that belong to `kind`. The caller has already read the kind
// byte, because class records list the kinds in a block while a kBinaryArray record has a single
// one.
MemberType Parser::ReadMemberTypeInfo(uint8_t kind, const char* what) {
  MemberType t;
  t.kind = kind;
  switch (kind) {
    case kPrimitive:
    case kPrimitiveArray: {
      const std::size_t at = pos_;
      t.primitive = U8(what);
      if (!IsValuePrimitive(t.primitive))
        Fail("invalid primitive type " + Hex(t.primitive) + " at byte " + std::to_string(at));
      break;
    }
    case kSystemClass:
      // The name is dropped, but reading it is what brings the position to the next item.
      Lps(what);
      break;
    case kClass: {
      Lps(what);
      const std::size_t at = pos_;
      // Only noted for now, since the library record may come later in the stream; CheckReferences
      // compares the ids at the end.
      libraryUses_.emplace_back(I32("a library id"), at);
      break;
    }
    case kString: case kObject: case kObjectArray: case kStringArray:
      break;
    default:
      Fail("invalid member type " + Hex(kind) + " at byte " + std::to_string(pos_ - 1));
  }
  return t;
}

int32_t Parser::ReadClass(uint8_t type, std::size_t at, int depth) {
  Object obj;
  obj.kind = Object::Kind::Class;
  // The short form brings an object id and the id of an earlier object whose layout it shares,
  // then goes straight to the member values. The other forms define a new layout first.
  if (type == kClassWithId) {
    obj.id = I32("an object id");
    const int32_t metaId = I32("a metadata id");
    const auto it = metaById_.find(metaId);
    if (it == metaById_.end())
      Fail("class record at byte " + std::to_string(at) + " reuses the layout of object " +
           std::to_string(metaId) + ", which no earlier class record defined");
    obj.meta = it->second;
  } else {
    ClassMeta meta;
    obj.id = I32("an object id");
    meta.name = Lps("a class name");
    // Every member name takes at least one byte.
    const int32_t count = Count("the member count", 1);
    meta.memberNames.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) meta.memberNames.push_back(Lps("a member name"));
    meta.typed = type == kSystemClassWithMembersAndTypes || type == kClassWithMembersAndTypes;
    if (meta.typed) {
      Need(static_cast<std::size_t>(count), "the member types");
      // The kinds are copied as a block because the extra info for the first member starts after
      // the last kind byte. Reading kind and info in pairs would misinterpret any record with more
      // than one member.
      std::vector<uint8_t> kinds(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                 data_.begin() + static_cast<std::ptrdiff_t>(pos_) + count);
      pos_ += static_cast<std::size_t>(count);
      meta.memberTypes.reserve(kinds.size());
      for (uint8_t kind : kinds) meta.memberTypes.push_back(ReadMemberTypeInfo(kind, "member type info"));
    }
    // The two system class forms carry no library id, so reading one for them would swallow the
    // first four bytes of the member values.
    if (type == kClassWithMembers || type == kClassWithMembersAndTypes) {
      const std::size_t libAt = pos_;
      libraryUses_.emplace_back(I32("a library id"), libAt);
    }
    metas_.push_back(std::move(meta));
    obj.meta = metas_.size() - 1;
  }
  const int32_t id = obj.id;
  const std::size_t metaIndex = obj.meta;
  // Registered before the member values so a nested object reusing the id is caught.
  const std::size_t index = AddObject(std::move(obj), at);
  // Done before the members are read, so an object nested in this one can already reuse its
  // layout. Objects of the short form are entered too, which lets later records name either id.
  metaById_.emplace(id, metaIndex);

  // Nested records may grow `metas_` and `objects_`, so both are indexed, not referenced.
  const std::size_t count = metas_[metaIndex].memberNames.size();
  std::vector<Value> members;
  // A short-form record can claim a large layout in a few bytes. A member value takes at least one
  // byte, so a count beyond the bytes left is bound to fail as truncated and needs no memory
  // reserved.
  members.reserve(std::min(count, Left()));
  for (std::size_t i = 0; i < count; ++i) {
    // Typed primitive members are stored bare, without a record byte. Members of other kinds, and
    // those of untyped classes, start with one, so mistaking the two would shift the rest of the
    // stream.
    const bool inlinePrimitive =
        metas_[metaIndex].typed && metas_[metaIndex].memberTypes[i].kind == kPrimitive;
    if (inlinePrimitive) {
      members.push_back(ReadPrimitive(metas_[metaIndex].memberTypes[i].primitive));
    } else {
      // Needed for the call alone: with inArray false a null run is refused, so the value stays 1.
      int64_t slots = 1;
      members.push_back(ReadValueRecord(depth, false, slots));
    }
  }
  // Until this line the stored object has an empty member list. Nothing looks at it earlier, as
  // references are checked and followed only after the whole stream is read.
  objects_[index].members = std::move(members);
  return id;
}

Value Parser::ReadPrimitive(uint8_t primitive) {
  Value v;
  v.kind = Value::Kind::Primitive;
  v.primitive = primitive;
  // Fixed-size values, the Int32 and Boolean ones Resolve uses among them, keep their full bits.
  // For characters and decimals the aim is to move past the right number of bytes.
  if (const int size = FixedSize(primitive); size > 0) {
    v.bits = LittleEndian(size, "a primitive value");
  } else if (primitive == kChar) {
    // One UTF-8 encoded character; its first byte tells the length.
    const std::size_t at = pos_;
    const uint8_t lead = U8("a character");
    // A lead byte of 0x41 needs no further bytes and 0xE2 needs two. A continuation byte such as
    // 0x80 fits none of the patterns, gives -1 and is refused.
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) Fail("invalid character at byte " + std::to_string(at));
    v.bits = lead;
    LittleEndian(extra, "a character");
  } else if (primitive == kDecimal) {
    Lps("a decimal");
  } else {
    Fail("invalid primitive type " + Hex(primitive));
  }
  return v;
}

// One record in value position (a member value or an array element). `slots` is the
// number of array slots it covers: more than one only for a null run.
Value Parser::ReadValueRecord(int depth, bool inArray, int64_t& slots) {
  slots = 1;
  for (;;) {
    const std::size_t at = pos_;
    const uint8_t type = U8("a value record");
    Value v;
    switch (type) {
      case kBinaryLibrary:  // a library may precede the object that names it
        ReadLibrary();
        continue;
      case kObjectNull:
        return v;
      case kObjectNullMultiple256:
      case kObjectNullMultiple: {
        if (!inArray) Fail("null run outside an array at byte " + std::to_string(at));
        // The short form yields 0 to 255, the long one any int32_t. A negative run would move
        // ReadRecordItems back over slots already filled and break the ascending index order
        // Resolve depends on.
        const int32_t n = type == kObjectNullMultiple256 ? U8("a null count") : I32("a null count");
        if (n <= 0) Fail("null run of " + std::to_string(n) + " at byte " + std::to_string(at));
        slots = n;
        return v;
      }
      case kMemberReference:
        v.kind = Value::Kind::Ref;
        v.ref = I32("a reference");
        return v;
      case kMemberPrimitiveTyped: {
        const std::size_t pAt = pos_;
        const uint8_t primitive = U8("a primitive type");
        if (!IsValuePrimitive(primitive))
          Fail("invalid primitive type " + Hex(primitive) + " at byte " + std::to_string(pAt));
        // A boxed primitive brings its own type code, so it needs no type info from the member or
        // the array.
        return ReadPrimitive(primitive);
      }
      case kBinaryObjectString:
        v.kind = Value::Kind::Ref;
        // An inline object is already in the table when its id comes back, so later code treats it
        // just like a reference to an object elsewhere in the stream.
        v.ref = ReadStringObject(at);
        return v;
      case kClassWithId: case kSystemClassWithMembers: case kClassWithMembers:
      case kSystemClassWithMembersAndTypes: case kClassWithMembersAndTypes:
      case kBinaryArray: case kArraySinglePrimitive: case kArraySingleObject:
      case kArraySingleString:
        v.kind = Value::Kind::Ref;
        v.ref = ReadObjectRecord(type, at, depth + 1);
        return v;
      case kHeader: case kMessageEnd:
        Fail("record " + Hex(type) + " where a value was expected at byte " + std::to_string(at));
      case kMethodCall: case kMethodReturn:
        Fail("remoting record " + Hex(type) + " at byte " + std::to_string(at) + " is not supported");
      default:
        Fail("unknown record type " + Hex(type) + " at byte " + std::to_string(at));
    }
  }
}

void Parser::ReadPrimitiveItems(Object& array, uint8_t primitive, int64_t length) {
  // Items are raw bytes with no record codes, so null runs cannot occur here and the length can be
  // checked against the bytes left. Length times 8 fits easily in 64 bits, because lengths come
  // from an int32_t.
  array.primitiveItems = true;
  array.primitive = primitive;
  const int size = FixedSize(primitive);
  // Variable-size items take at least one byte each.
  const uint64_t needed = static_cast<uint64_t>(length) * static_cast<uint64_t>(size > 0 ? size : 1);
  if (needed > Left())
    Fail("array of " + std::to_string(length) + " items at byte " + std::to_string(pos_) +
         " is longer than the " + std::to_string(Left()) + " bytes left");
  if (primitive == kBoolean) {
    // Kept as bytes, one per slot, so for these arrays the vector's size equals the array length;
    // Resolve indexes it on that basis.
    array.bools.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                       data_.begin() + static_cast<std::ptrdiff_t>(pos_ + needed));
    pos_ += needed;
  } else if (size > 0) {
    pos_ += needed;  // not part of a consent record; only skipped
  } else {
    for (int64_t i = 0; i < length; ++i) ReadPrimitive(primitive);
  }
}

void Parser::ReadRecordItems(Object& array, int64_t length, int depth) {
  int64_t filled = 0;
  while (filled < length) {
    const std::size_t at = pos_;
    int64_t slots = 1;
    const Value v = ReadValueRecord(depth, true, slots);
    // Tested before anything is stored, so a run may end exactly at the array's end but not go
    // beyond. With length 4 and two slots filled, a run of 2 passes and one of 3 fails.
    if (slots > length - filled)
      Fail("null run at byte " + std::to_string(at) + " overruns an array of " +
           std::to_string(length) + " items");
    // For two strings followed by a run of two nulls, entries holds slots 0 and 1 only and
    // `filled` ends at 4. Since `filled` only grows, the indexes come out strictly ascending.
    if (v.kind != Value::Kind::Null) array.entries.emplace_back(filled, v);
    filled += slots;
  }
}

int32_t Parser::ReadArray(uint8_t type, std::size_t at, int depth) {
  Object array;
  array.kind = Object::Kind::Array;
  array.id = I32("an array id");
  bool primitiveItems = false;
  uint8_t primitive = 0;
  if (type == kBinaryArray) {
    const std::size_t typeAt = pos_;
    const uint8_t shape = U8("the array shape");
    if (shape > 5) Fail("invalid array shape " + Hex(shape) + " at byte " + std::to_string(typeAt));
    // A dimension takes four bytes for its length, so a rank the remaining bytes cannot hold is
    // refused before the loop.
    array.rank = Count("the array rank", 4);
    if (array.rank == 0) Fail("array of rank 0 at byte " + std::to_string(at));
    int64_t total = 1;
    for (int32_t i = 0; i < array.rank; ++i) {
      // Both factors are at most 2^31 - 1, so the product fits in 64 bits and the limit below can
      // be tested after multiplying. Checking in each round keeps that true for the next one.
      total *= Count("an array length", 0);
      if (total > std::numeric_limits<int32_t>::max())
        Fail("array at byte " + std::to_string(at) + " has too many items");
    }
    array.length = total;
    if (shape >= 3) {  // the *Offset shapes carry lower bounds
      Need(static_cast<std::size_t>(array.rank) * 4, "the lower bounds");
      pos_ += static_cast<std::size_t>(array.rank) * 4;
    }
    const uint8_t kind = U8("the item type");
    const MemberType itemType = ReadMemberTypeInfo(kind, "the item type info");
    primitiveItems = itemType.kind == kPrimitive;
    primitive = itemType.primitive;
  } else {
    array.length = Count("an array length", 0);
    if (type == kArraySinglePrimitive) {
      const std::size_t pAt = pos_;
      primitive = U8("the item type");
      if (!IsValuePrimitive(primitive))
        Fail("invalid primitive type " + Hex(primitive) + " at byte " + std::to_string(pAt));
      primitiveItems = true;
    }
  }
  const int32_t id = array.id;
  const int64_t length = array.length;
  // Entered before its items, so an item that reuses the array's id is caught as a duplicate.
  // `length` and `rank` are already set by then, which is why only the item fields are copied over
  // below.
  const std::size_t index = AddObject(std::move(array), at);
  // Read into a local: nested records may grow `objects_`.
  Object items;
  if (primitiveItems) {
    ReadPrimitiveItems(items, primitive, length);
  } else {
    ReadRecordItems(items, length, depth);
  }
  Object& stored = objects_[index];
  stored.primitiveItems = items.primitiveItems;
  stored.primitive = items.primitive;
  stored.bools = std::move(items.bools);
  stored.entries = std::move(items.entries);
  return id;
}

void Parser::CheckReferences() const {
  auto check = [this](const Value& v) {
    if (v.kind == Value::Kind::Ref && !objectById_.contains(v.ref))
      Fail("reference to object " + std::to_string(v.ref) + ", which the file does not hold");
  };
  // Looks at class members and array entries alike, including objects the root does not lead to.
  // One dangling reference anywhere rejects the file, and in return Follow can look up ids without
  // a test of its own.
  for (const Object& obj : objects_) {
    for (const Value& v : obj.members) check(v);
    for (const auto& entry : obj.entries) check(entry.second);
  }
  for (const auto& [library, at] : libraryUses_) {
    if (!libraries_.contains(library))
      Fail("class at byte " + std::to_string(at) + " names library " + std::to_string(library) +
           ", which the file does not hold");
  }
}

// ---------------------------------------------------------------------------
// 4. Reader: object table -> SerializableConsentData
// ---------------------------------------------------------------------------
// Resolution walks a fixed shape (root -> list -> item array -> strings), so it never
// recurses; `path` holds the ids on the way down and a reference back into it is a cycle.

const Object& Parser::Follow(const Value& v, std::vector<int32_t>& path,
                             const std::string& what) const {
  if (v.kind == Value::Kind::Null) Fail(what + " is null");
  if (v.kind != Value::Kind::Ref) Fail(what + " is a primitive value, not an object");
  // The list takes care of ids above the current one: with the root as 1 and the key list as 5, an
  // `_items` that refers to 5 or 1 is refused. The new id stays on the path, and removing it is up
  // to the caller.
  if (std::find(path.begin(), path.end(), v.ref) != path.end())
    Fail("reference cycle: " + what + " refers back to object " + std::to_string(v.ref));
  path.push_back(v.ref);
  return objects_[objectById_.at(v.ref)];  // CheckReferences proved the id exists
}

std::optional<std::string> Parser::ResolveString(const Value& v, std::vector<int32_t>& path,
                                                 const std::string& what) const {
  if (v.kind == Value::Kind::Null) return std::nullopt;
  const Object& obj = Follow(v, path, what);
  // Taken off at once because a string leads nowhere further. Left in place, a second key or
  // member that refers to the same string object would be reported as a cycle. The object itself
  // lives in the table and is unaffected.
  path.pop_back();
  if (obj.kind != Object::Kind::String) Fail(what + " is not a string");
  return obj.text;
}

const Value& Parser::Member(const Object& obj, std::string_view name, const std::string& owner) const {
  // `obj` must be a class object. Names and values line up by position, since ReadClass stores one
  // value per name, so members are found whatever order the file puts them in.
  const std::vector<std::string>& names = metas_[obj.meta].memberNames;
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) Fail(owner + " has no member " + std::string(name));
  return obj.members[static_cast<std::size_t>(it - names.begin())];
}

// Follows root.<member> to its list and the list to its item array; `size` is the list's count.
const Object& Parser::ResolveItems(const Object& root, std::string_view member,
                                   std::vector<int32_t>& path, int32_t& size) const {
  const std::string name(member);
  // Leaves two more ids on the path, the list and its item array, which the caller drops when it
  // has finished with the items.
  const Object& list = Follow(Member(root, member, std::string(kRootClass)), path, name);
  if (list.kind != Object::Kind::Class ||
      !std::string_view(metas_[list.meta].name).starts_with(kListClassPrefix))
    Fail(name + " is not a list");
  const Value& sizeValue = Member(list, "_size", name);
  if (sizeValue.kind != Value::Kind::Primitive || sizeValue.primitive != kInt32)
    Fail(name + "._size is not an Int32");
  // Goes through uint32_t because the bits were zero-extended: 0xFFFFFFFF becomes -1 and is caught
  // by the next check.
  size = static_cast<int32_t>(static_cast<uint32_t>(sizeValue.bits));
  if (size < 0) Fail(name + "._size is negative");
  const Object& items = Follow(Member(list, "_items", name), path, name + "._items");
  if (items.kind != Object::Kind::Array || items.rank != 1)
    Fail(name + "._items is not a one-dimensional array");
  // A smaller size is normal, as the array is usually allocated with spare slots. This limit is
  // what allows Resolve to index the booleans without a further check.
  if (size > items.length)
    Fail(name + "._size " + std::to_string(size) + " exceeds its array of " +
         std::to_string(items.length));
  return items;
}

SerializableConsentData Parser::Resolve() const {
  const auto rootIt = objectById_.find(rootId_);
  if (rootIt == objectById_.end()) Fail("root object " + std::to_string(rootId_) + " is missing");
  const Object& root = objects_[rootIt->second];
  // The kind is tested first, since `meta` says nothing for a string or an array. Unlike the list
  // classes, the root's name has to match in full.
  if (root.kind != Object::Kind::Class || metas_[root.meta].name != kRootClass)
    Fail("root object is not a " + std::string(kRootClass));

  SerializableConsentData data;
  std::vector<int32_t> path{rootId_};
  const std::string owner(kRootClass);
  // A null here is accepted and leaves the field without a value; a missing member or an object of
  // another type is an error.
  data.applicableLaw = ResolveString(Member(root, "applicableLaw", owner), path, "applicableLaw");
  data.consentStatus = ResolveString(Member(root, "consentStatus", owner), path, "consentStatus");

  int32_t size = 0;
  const Object& keyItems = ResolveItems(root, "keys", path, size);
  if (keyItems.primitiveItems) Fail("keys._items is not an array of strings");
  // Entries are sparse and in index order: a gap before `size` is a null key.
  for (int32_t i = 0; i < size; ++i) {
    const std::string what = "keys[" + std::to_string(i) + "]";
    const auto i64 = static_cast<std::size_t>(i);
    // With entries at slots 0 and 2 and a size of 3, the round for i = 1 finds slot 2 and reports
    // keys[1] as null. Without gaps, entry i always sits at position i, so no search is needed.
    if (i64 >= keyItems.entries.size() || keyItems.entries[i64].first != i) Fail(what + " is null");
    // The dereference holds because null slots never become entries, and ResolveString gives no
    // value only for null.
    data.keys.push_back(*ResolveString(keyItems.entries[i64].second, path, what));
  }
  // Back to the root alone. The ids of the key list and its array are no longer above the objects
  // visited next, and keeping them would make a shared object look like a cycle.
  path.resize(1);

  const Object& valueItems = ResolveItems(root, "values", path, size);
  if (valueItems.primitiveItems) {
    if (valueItems.primitive != kBoolean) Fail("values._items is not an array of booleans");
    // Slots from `size` on are spare capacity and are left out. A byte other than 0 counts as
    // true.
    for (int32_t i = 0; i < size; ++i) data.values.push_back(valueItems.bools[static_cast<std::size_t>(i)] != 0);
  } else {
    // An object array of boxed booleans is as good as a primitive one.
    for (int32_t i = 0; i < size; ++i) {
      const auto i64 = static_cast<std::size_t>(i);
      const std::string what = "values[" + std::to_string(i) + "]";
      if (i64 >= valueItems.entries.size() || valueItems.entries[i64].first != i) Fail(what + " is null");
      const Value& v = valueItems.entries[i64].second;
      if (v.kind != Value::Kind::Primitive || v.primitive != kBoolean) Fail(what + " is not a boolean");
      data.values.push_back(v.bits != 0);
    }
  }
  return data;
}

}  // namespace

std::vector<uint8_t> WriteConsentFile(const SerializableConsentData& data,
                                      const std::string& libraryName) {
  // Both lengths are checked before a byte is produced, so an oversized list throws without
  // leaving partial output.
  const int32_t keyCount = CheckedCount(data.keys.size());
  const int32_t valueCount = CheckedCount(data.values.size());
  const int32_t keyCapacity = ListCapacity(keyCount);
  const int32_t valueCapacity = ListCapacity(valueCount);

  // Ids in the order the serializer hands them out: the root, its library, the
  // members as they are written (null strings take none), then each referenced
  // object when its reference is written, breadth first.
  int32_t nextId = 1;
  ByteWriter w;
  const int32_t rootId = nextId++;
  w.Byte(kHeader);
  w.Int32(rootId);
  w.Int32(-1);
  w.Int32(1);
  w.Int32(0);

  // With both strings present the ids run: root 1, library 2, strings 3 and 4, lists 5 and 6, item
  // arrays 7 and 8, keys from 9. With both null, the lists move up to 3 and 4.
  const int32_t libraryId = nextId++;
  w.Byte(kBinaryLibrary);
  w.Int32(libraryId);
  w.String(libraryName);

  w.Byte(kClassWithMembersAndTypes);
  w.Int32(rootId);
  w.String(kRootClass);
  w.Int32(4);
  w.String("applicableLaw");
  w.String("consentStatus");
  w.String("keys");
  w.String("values");
  // Four kind bytes first, then the two list class names, then the library id, the order ReadClass
  // expects. The string members add no extra info.
  w.Byte(kString);
  w.Byte(kString);
  w.Byte(kSystemClass);
  w.Byte(kSystemClass);
  w.String(kStringListClass);
  w.String(kBoolListClass);
  w.Int32(libraryId);

  auto writeString = [&](const std::optional<std::string>& s) {
    if (!s) {
      w.Byte(kObjectNull);
      return;
    }
    w.Byte(kBinaryObjectString);
    w.Int32(nextId++);
    w.String(*s);
  };
  writeString(data.applicableLaw);
  writeString(data.consentStatus);
  // The list records follow only after the root is complete, so their ids are fixed here and kept
  // for WriteListRecord.
  const int32_t keysId = nextId++;
  w.Byte(kMemberReference);
  w.Int32(keysId);
  const int32_t valuesId = nextId++;
  w.Byte(kMemberReference);
  w.Int32(valuesId);

  // Has to be drawn before the list record, which contains the reference to the array, and in this
  // order to keep the ids breadth first.
  const int32_t keyItemsId = nextId++;
  WriteListRecord(w, keysId, kStringListClass, false, keyItemsId, keyCount);
  const int32_t valueItemsId = nextId++;
  WriteListRecord(w, valuesId, kBoolListClass, true, valueItemsId, valueCount);

  w.Byte(kArraySingleString);
  w.Int32(keyItemsId);
  // The length is the capacity, not the count, so the strings and the null run after them must add
  // up to it exactly.
  w.Int32(keyCapacity);
  for (const std::string& key : data.keys) {
    w.Byte(kBinaryObjectString);
    w.Int32(nextId++);
    w.String(key);
  }
  WriteNullRun(w, keyCapacity - keyCount);

  w.Byte(kArraySinglePrimitive);
  w.Int32(valueItemsId);
  w.Int32(valueCapacity);
  w.Byte(kBoolean);
  for (bool v : data.values) w.Byte(v ? 1 : 0);
  // A primitive array cannot hold null runs, so spare slots are written as false. Three values
  // give a capacity of 4 and one padding byte.
  for (int32_t i = valueCount; i < valueCapacity; ++i) w.Byte(0);

  w.Byte(kMessageEnd);
  return w.Take();
}

std::optional<SerializableConsentData> ReadConsentFile(std::span<const uint8_t> bytes,
                                                       std::string* why) {
  // Malformed input surfaces as a ParseError and becomes nullopt plus a message, if the caller
  // passed somewhere to put it. On success `why` is left untouched, and exceptions of other types,
  // such as a failed allocation, pass through to the caller.
  try {
    Parser parser(bytes);
    parser.ParseStream();
    return parser.Resolve();
  } catch (const ParseError& e) {
    if (why) *why = e.message;
    return std::nullopt;
  }
}
