// Consent file codec. Sections:
//   1. Format constants (record, member and primitive type codes)
//   2. Writer
//   3. Reader: parsing the record stream into an object table
//   4. Reader: resolving the table into a SerializableConsentData
//   5. Entry points
//
// Both directions reuse their storage: the writer appends to the caller's
// buffer, and the reader's tables (kept by a ConsentFileReader) are cleared,
// not freed, between files. Everything the reader keeps of a file is a view
// into its bytes until the record is filled in, so a well-formed file of a
// size read before costs no heap work at all; only a failure builds a message.
#include "sdk/consent/ConsentFileCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <memory>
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

// Writes over the whole of the buffer's storage and trims it at the end, so a
// piece costs a bounds check and a copy.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {
    out_.resize(std::max<std::size_t>(out_.capacity(), 256));
  }
  ~ByteWriter() { out_.resize(used_); }
  void Byte(uint8_t v) {
    if (used_ == out_.size()) Grow(1);
    out_[used_++] = v;
  }
  void Int32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                              static_cast<uint8_t>(u >> 24)};
    Append(bytes, 4);
  }
  // Length-prefixed string: 7 bits of the byte count per byte, high bit = more follow.
  void String(std::string_view s) {
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw std::length_error("consent file string too long");
    auto n = static_cast<uint32_t>(s.size());
    uint8_t prefix[5];
    std::size_t length = 0;
    do {
      uint8_t b = n & 0x7F;
      n >>= 7;
      if (n != 0) b |= 0x80;
      prefix[length++] = b;
    } while (n != 0);
    Append(prefix, length);
    Append(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  void Append(const uint8_t* bytes, std::size_t n) {
    if (n > out_.size() - used_) Grow(n);
    if (n) std::memcpy(out_.data() + used_, bytes, n);
    used_ += n;
  }

 private:
  void Grow(std::size_t n) { out_.resize(std::max(out_.size() * 2, used_ + n)); }

  std::vector<uint8_t>& out_;
  std::size_t used_ = 0;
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

struct ClassMeta {
  std::string_view name;
  std::vector<std::string_view> memberNames;
  std::vector<MemberType> memberTypes;  // empty when the record carries no type info
  bool typed = false;

  void Reset() {
    name = {};
    memberNames.clear();
    memberTypes.clear();
    typed = false;
  }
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

struct Object {
  enum class Kind : uint8_t { String, Class, Array };
  Kind kind = Kind::String;
  int32_t id = 0;
  std::string_view text;       // String
  std::size_t meta = 0;        // Class: index into the metadata table
  std::vector<Value> members;  // Class
  // Array: elements are either raw primitives (`primitiveItems`) or records. Record
  // elements are kept sparse, (index, value) for non-null slots only, because a null
  // run covers any number of slots in a few bytes.
  int64_t length = 0;
  int32_t rank = 1;
  bool primitiveItems = false;
  uint8_t primitive = 0;
  std::span<const uint8_t> bools;  // Boolean primitive arrays only
  std::vector<std::pair<int64_t, Value>> entries;

  // Emptied for the next file, keeping the lists' storage.
  void Reset(Kind k, int32_t objectId) {
    kind = k;
    id = objectId;
    text = {};
    meta = 0;
    members.clear();
    length = 0;
    rank = 1;
    primitiveItems = false;
    primitive = 0;
    bools = {};
    entries.clear();
  }
};

/// Object ids to table indexes: open addressing over storage that is
/// emptied, not freed, between files.
class IdIndex {
 public:
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
  }
  /// False when the id is there already.
  bool Insert(int32_t id, std::size_t index) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Slot& s = slots_[SlotOf(id)];
    if (s.used) return false;
    s = {id, index, true};
    ++used_;
    return true;
  }
  std::optional<std::size_t> Find(int32_t id) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& s = slots_[SlotOf(id)];
    return s.used ? std::optional<std::size_t>(s.index) : std::nullopt;
  }
  bool Contains(int32_t id) const { return Find(id).has_value(); }

 private:
  struct Slot {
    int32_t id = 0;
    std::size_t index = 0;
    bool used = false;
  };
  // The id's slot, or the empty one where it would go.
  std::size_t SlotOf(int32_t id) const {
    const std::size_t mask = slots_.size() - 1;
    auto x = static_cast<uint32_t>(id) * 0x9E3779B1u;
    for (std::size_t i = (x ^ (x >> 15)) & mask;; i = (i + 1) & mask)
      if (!slots_[i].used || slots_[i].id == id) return i;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
    used_ = 0;
    for (const Slot& s : old)
      if (s.used) Insert(s.id, s.index);
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

/// What the reader keeps between files: every table of the parse, emptied
/// before each one.
struct ReaderTables {
  std::vector<ClassMeta> metas;  // the first metaCount are this file's
  std::size_t metaCount = 0;
  IdIndex metaById;
  std::vector<Object> objects;  // the first objectCount are this file's
  std::size_t objectCount = 0;
  IdIndex objectById;
  IdIndex libraries;
  std::vector<std::pair<int32_t, std::size_t>> libraryUses;  // (library id, byte offset)
  std::vector<int32_t> path;

  void Clear() {
    metaCount = objectCount = 0;
    metaById.Clear();
    objectById.Clear();
    libraries.Clear();
    libraryUses.clear();
    path.clear();
  }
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

/// Names what a resolution step reads, for its error message only: the
/// text is built when something fails, never on the way.
struct Where {
  std::string_view name;
  int32_t index = -1;           // keys[i], values[i]
  std::string_view suffix = {};  // "._items"
  std::string Text() const {
    std::string t(name);
    if (index >= 0) t += "[" + std::to_string(index) + "]";
    t += suffix;
    return t;
  }
};

class Parser {
 public:
  Parser(std::span<const uint8_t> bytes, ReaderTables& tables) : data_(bytes), t_(tables) { t_.Clear(); }

  void ParseStream();
  void Resolve(SerializableConsentData& out);

 private:
  // --- raw reads; each checks the bytes left first ---
  std::size_t Left() const { return data_.size() - pos_; }
  void Need(std::size_t n, const char* what) const {
    if (n > Left()) [[unlikely]]
      Truncated(n, what);
  }
  [[noreturn, gnu::noinline, gnu::cold]] void Truncated(std::size_t n, const char* what) const {
    Fail("truncated at byte " + std::to_string(pos_) + ": " + std::to_string(n) + " bytes needed for " + what +
         ", " + std::to_string(Left()) + " left");
  }
  uint8_t U8(const char* what) {
    Need(1, what);
    return data_[pos_++];
  }
  uint64_t LittleEndian(int size, const char* what) {
    Need(static_cast<std::size_t>(size), what);
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(size);
    return v;
  }
  int32_t I32(const char* what) {
    return static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(4, what)));
  }
  // A count or length: never negative and never more than `perItem`-byte items can fill.
  int32_t Count(const char* what, std::size_t perItem) {
    const std::size_t at = pos_;
    const int32_t n = I32(what);
    if (n < 0) Fail(std::string(what) + " at byte " + std::to_string(at) + " is negative");
    if (perItem > 0 && static_cast<uint64_t>(n) * perItem > Left())
      Fail(std::string(what) + " " + std::to_string(n) + " at byte " + std::to_string(at) +
           " is more than the " + std::to_string(Left()) + " bytes left can hold");
    return n;
  }
  std::string_view Lps(const char* what);

  // --- records ---
  void ReadLibrary();
  int32_t ReadStringObject(std::size_t at);
  int32_t ReadObjectRecord(uint8_t type, std::size_t at, int depth);
  int32_t ReadClass(uint8_t type, std::size_t at, int depth);
  int32_t ReadArray(uint8_t type, std::size_t at, int depth);
  MemberType ReadMemberTypeInfo(uint8_t kind, const char* what);
  Value ReadPrimitive(uint8_t primitive);
  Value ReadValueRecord(int depth, bool inArray, int64_t& slots);
  void ReadPrimitiveItems(std::size_t array, uint8_t primitive, int64_t length);
  void ReadRecordItems(std::size_t array, int64_t length, int depth);
  std::size_t AddObject(Object::Kind kind, int32_t id, std::size_t at);
  ClassMeta& AddMeta();
  Object& ObjectAt(std::size_t index) { return t_.objects[index]; }
  void CheckReferences() const;

  // --- resolution helpers ---
  const Object& Follow(const Value& v, const Where& what);
  // Null: the string is absent.
  const std::string_view* ResolveString(const Value& v, const Where& what);
  const Object& ResolveItems(const Object& root, std::string_view member, int32_t& size);
  const Value& Member(const Object& obj, std::string_view name, std::string_view owner) const;

  std::span<const uint8_t> data_;
  ReaderTables& t_;
  std::size_t pos_ = 0;
  int32_t rootId_ = 0;
};

std::string_view Parser::Lps(const char* what) {
  const std::size_t at = pos_;
  uint32_t length = 0;
  for (int i = 0; i < 5; ++i) {
    const uint8_t b = U8(what);
    // A length is at most 31 bits, so the fifth byte carries 3 of them at most.
    if (i == 4 && b > 0x07)
      Fail(std::string("length of ") + what + " at byte " + std::to_string(at) + " is out of range");
    length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
  }
  Need(length, what);
  std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_), length);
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
  Lps("a library name");
  if (!t_.libraries.Insert(id, 0))
    Fail("library id " + std::to_string(id) + " defined twice (byte " + std::to_string(at) + ")");
}

// The object's slot in the table, emptied. Nested records may grow the
// table, so callers hold the index, not a reference, across reads.
std::size_t Parser::AddObject(Object::Kind kind, int32_t id, std::size_t at) {
  if (id == 0) Fail("object id 0 at byte " + std::to_string(at) + " is not valid");
  if (!t_.objectById.Insert(id, t_.objectCount))
    Fail("object id " + std::to_string(id) + " defined twice (byte " + std::to_string(at) + ")");
  if (t_.objectCount == t_.objects.size()) t_.objects.emplace_back();
  t_.objects[t_.objectCount].Reset(kind, id);
  return t_.objectCount++;
}

ClassMeta& Parser::AddMeta() {
  if (t_.metaCount == t_.metas.size()) t_.metas.emplace_back();
  ClassMeta& meta = t_.metas[t_.metaCount++];
  meta.Reset();
  return meta;
}

int32_t Parser::ReadStringObject(std::size_t at) {
  const int32_t id = I32("a string id");
  const std::string_view text = Lps("a string");
  ObjectAt(AddObject(Object::Kind::String, id, at)).text = text;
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
      Lps(what);
      break;
    case kClass: {
      Lps(what);
      const std::size_t at = pos_;
      t_.libraryUses.emplace_back(I32("a library id"), at);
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
  int32_t id = 0;
  std::size_t metaIndex = 0;
  if (type == kClassWithId) {
    id = I32("an object id");
    const int32_t metaId = I32("a metadata id");
    const std::optional<std::size_t> found = t_.metaById.Find(metaId);
    if (!found)
      Fail("class record at byte " + std::to_string(at) + " reuses the layout of object " +
           std::to_string(metaId) + ", which no earlier class record defined");
    metaIndex = *found;
  } else {
    id = I32("an object id");
    // Filled before any nested record, so the reference holds meanwhile.
    ClassMeta& meta = AddMeta();
    metaIndex = t_.metaCount - 1;
    meta.name = Lps("a class name");
    // Every member name takes at least one byte.
    const int32_t count = Count("the member count", 1);
    for (int32_t i = 0; i < count; ++i) meta.memberNames.push_back(Lps("a member name"));
    meta.typed = type == kSystemClassWithMembersAndTypes || type == kClassWithMembersAndTypes;
    if (meta.typed) {
      Need(static_cast<std::size_t>(count), "the member types");
      // The kinds come first, then each one's extra info: read them off the
      // bytes, which stay put, while the info advances the position.
      const std::size_t kindsAt = pos_;
      pos_ += static_cast<std::size_t>(count);
      for (int32_t i = 0; i < count; ++i)
        meta.memberTypes.push_back(
            ReadMemberTypeInfo(data_[kindsAt + static_cast<std::size_t>(i)], "member type info"));
    }
    if (type == kClassWithMembers || type == kClassWithMembersAndTypes) {
      const std::size_t libAt = pos_;
      t_.libraryUses.emplace_back(I32("a library id"), libAt);
    }
  }
  // Registered before the member values so a nested object reusing the id is caught.
  const std::size_t index = AddObject(Object::Kind::Class, id, at);
  ObjectAt(index).meta = metaIndex;
  t_.metaById.Insert(id, metaIndex);

  // Nested records may grow the tables, so both are indexed, not referenced.
  const std::size_t count = t_.metas[metaIndex].memberNames.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ClassMeta& meta = t_.metas[metaIndex];
    Value v;
    if (meta.typed && meta.memberTypes[i].kind == kPrimitive) {
      v = ReadPrimitive(meta.memberTypes[i].primitive);
    } else {
      int64_t slots = 1;
      v = ReadValueRecord(depth, false, slots);
    }
    ObjectAt(index).members.push_back(v);
  }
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

void Parser::ReadPrimitiveItems(std::size_t index, uint8_t primitive, int64_t length) {
  Object& array = ObjectAt(index);  // nothing below adds objects
  array.primitiveItems = true;
  array.primitive = primitive;
  const int size = FixedSize(primitive);
  // Variable-size items take at least one byte each.
  const uint64_t needed = static_cast<uint64_t>(length) * static_cast<uint64_t>(size > 0 ? size : 1);
  if (needed > Left())
    Fail("array of " + std::to_string(length) + " items at byte " + std::to_string(pos_) +
         " is longer than the " + std::to_string(Left()) + " bytes left");
  if (primitive == kBoolean) {
    array.bools = data_.subspan(pos_, needed);
    pos_ += needed;
  } else if (size > 0) {
    pos_ += needed;  // not part of a consent record; only skipped
  } else {
    for (int64_t i = 0; i < length; ++i) ReadPrimitive(primitive);
  }
}

void Parser::ReadRecordItems(std::size_t index, int64_t length, int depth) {
  int64_t filled = 0;
  while (filled < length) {
    const std::size_t at = pos_;
    int64_t slots = 1;
    const Value v = ReadValueRecord(depth, true, slots);
    if (slots > length - filled)
      Fail("null run at byte " + std::to_string(at) + " overruns an array of " +
           std::to_string(length) + " items");
    if (v.kind != Value::Kind::Null) ObjectAt(index).entries.emplace_back(filled, v);
    filled += slots;
  }
}

int32_t Parser::ReadArray(uint8_t type, std::size_t at, int depth) {
  Object array;  // the header's fields only: no list of it is used
  array.kind = Object::Kind::Array;
  array.id = I32("an array id");
  bool primitiveItems = false;
  uint8_t primitive = 0;
  if (type == kBinaryArray) {
    const std::size_t typeAt = pos_;
    const uint8_t shape = U8("the array shape");
    if (shape > 5) Fail("invalid array shape " + Hex(shape) + " at byte " + std::to_string(typeAt));
    array.rank = Count("the array rank", 4);
    if (array.rank == 0) Fail("array of rank 0 at byte " + std::to_string(at));
    int64_t total = 1;
    for (int32_t i = 0; i < array.rank; ++i) {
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
  const std::size_t index = AddObject(Object::Kind::Array, id, at);
  ObjectAt(index).length = array.length;
  ObjectAt(index).rank = array.rank;
  if (primitiveItems) {
    ReadPrimitiveItems(index, primitive, length);
  } else {
    ReadRecordItems(index, length, depth);
  }
  return id;
}

void Parser::CheckReferences() const {
  auto check = [this](const Value& v) {
    if (v.kind == Value::Kind::Ref && !t_.objectById.Contains(v.ref))
      Fail("reference to object " + std::to_string(v.ref) + ", which the file does not hold");
  };
  for (std::size_t i = 0; i < t_.objectCount; ++i) {
    const Object& obj = t_.objects[i];
    for (const Value& v : obj.members) check(v);
    for (const auto& entry : obj.entries) check(entry.second);
  }
  for (const auto& [library, at] : t_.libraryUses) {
    if (!t_.libraries.Contains(library))
      Fail("class at byte " + std::to_string(at) + " names library " + std::to_string(library) +
           ", which the file does not hold");
  }
}

// ---------------------------------------------------------------------------
// 4. Reader: object table -> SerializableConsentData
// ---------------------------------------------------------------------------
// Resolution walks a fixed shape (root -> list -> item array -> strings), so it never
// recurses; `path` holds the ids on the way down and a reference back into it is a cycle.

const Object& Parser::Follow(const Value& v, const Where& what) {
  if (v.kind == Value::Kind::Null) Fail(what.Text() + " is null");
  if (v.kind != Value::Kind::Ref) Fail(what.Text() + " is a primitive value, not an object");
  if (std::find(t_.path.begin(), t_.path.end(), v.ref) != t_.path.end())
    Fail("reference cycle: " + what.Text() + " refers back to object " + std::to_string(v.ref));
  t_.path.push_back(v.ref);
  return t_.objects[*t_.objectById.Find(v.ref)];  // CheckReferences proved the id exists
}

const std::string_view* Parser::ResolveString(const Value& v, const Where& what) {
  if (v.kind == Value::Kind::Null) return nullptr;
  const Object& obj = Follow(v, what);
  t_.path.pop_back();
  if (obj.kind != Object::Kind::String) Fail(what.Text() + " is not a string");
  return &obj.text;
}

const Value& Parser::Member(const Object& obj, std::string_view name, std::string_view owner) const {
  const std::vector<std::string_view>& names = t_.metas[obj.meta].memberNames;
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) Fail(std::string(owner) + " has no member " + std::string(name));
  return obj.members[static_cast<std::size_t>(it - names.begin())];
}

// Follows root.<member> to its list and the list to its item array; `size` is the list's count.
const Object& Parser::ResolveItems(const Object& root, std::string_view name, int32_t& size) {
  const Object& list = Follow(Member(root, name, kRootClass), Where{name});
  if (list.kind != Object::Kind::Class || !t_.metas[list.meta].name.starts_with(kListClassPrefix))
    Fail(std::string(name) + " is not a list");
  const Value& sizeValue = Member(list, "_size", name);
  if (sizeValue.kind != Value::Kind::Primitive || sizeValue.primitive != kInt32)
    Fail(std::string(name) + "._size is not an Int32");
  size = static_cast<int32_t>(static_cast<uint32_t>(sizeValue.bits));
  if (size < 0) Fail(std::string(name) + "._size is negative");
  const Object& items = Follow(Member(list, "_items", name), Where{name, -1, "._items"});
  if (items.kind != Object::Kind::Array || items.rank != 1)
    Fail(std::string(name) + "._items is not a one-dimensional array");
  if (size > items.length)
    Fail(std::string(name) + "._size " + std::to_string(size) + " exceeds its array of " +
         std::to_string(items.length));
  return items;
}

// A string of the record, written over the old one (its storage kept).
void Assign(std::optional<std::string>& to, const std::string_view* from) {
  if (!from)
    to.reset();
  else if (to)
    to->assign(*from);
  else
    to.emplace(*from);
}

void Parser::Resolve(SerializableConsentData& out) {
  const std::optional<std::size_t> rootIndex = t_.objectById.Find(rootId_);
  if (!rootIndex) Fail("root object " + std::to_string(rootId_) + " is missing");
  const Object& root = t_.objects[*rootIndex];
  if (root.kind != Object::Kind::Class || t_.metas[root.meta].name != kRootClass)
    Fail("root object is not a " + std::string(kRootClass));

  t_.path.assign(1, rootId_);
  Assign(out.applicableLaw, ResolveString(Member(root, "applicableLaw", kRootClass), Where{"applicableLaw"}));
  Assign(out.consentStatus, ResolveString(Member(root, "consentStatus", kRootClass), Where{"consentStatus"}));

  int32_t size = 0;
  const Object& keyItems = ResolveItems(root, "keys", size);
  if (keyItems.primitiveItems) Fail("keys._items is not an array of strings");
  // Entries are sparse and in index order: a gap before `size` is a null key.
  out.keys.resize(static_cast<std::size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    const Where what{"keys", i};
    const auto i64 = static_cast<std::size_t>(i);
    if (i64 >= keyItems.entries.size() || keyItems.entries[i64].first != i) Fail(what.Text() + " is null");
    const std::string_view* key = ResolveString(keyItems.entries[i64].second, what);
    if (!key) Fail(what.Text() + " is null");
    out.keys[i64].assign(*key);
  }
  t_.path.resize(1);

  const Object& valueItems = ResolveItems(root, "values", size);
  out.values.clear();
  if (valueItems.primitiveItems) {
    if (valueItems.primitive != kBoolean) Fail("values._items is not an array of booleans");
    for (int32_t i = 0; i < size; ++i) out.values.push_back(valueItems.bools[static_cast<std::size_t>(i)] != 0);
  } else {
    // An object array of boxed booleans is as good as a primitive one.
    for (int32_t i = 0; i < size; ++i) {
      const auto i64 = static_cast<std::size_t>(i);
      const Where what{"values", i};
      if (i64 >= valueItems.entries.size() || valueItems.entries[i64].first != i) Fail(what.Text() + " is null");
      const Value& v = valueItems.entries[i64].second;
      if (v.kind != Value::Kind::Primitive || v.primitive != kBoolean) Fail(what.Text() + " is not a boolean");
      out.values.push_back(v.bits != 0);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// 5. Entry points
// ---------------------------------------------------------------------------

void WriteConsentFile(const SerializableConsentData& data, const std::string& libraryName,
                      std::vector<uint8_t>& out) {
  const int32_t keyCount = CheckedCount(data.keys.size());
  const int32_t valueCount = CheckedCount(data.values.size());
  const int32_t keyCapacity = ListCapacity(keyCount);
  const int32_t valueCapacity = ListCapacity(valueCount);

  // Ids in the order the serializer hands them out: the root, its library, the
  // members as they are written (null strings take none), then each referenced
  // object when its reference is written, breadth first.
  int32_t nextId = 1;
  ByteWriter w(out);
  const int32_t rootId = nextId++;
  w.Byte(kHeader);
  w.Int32(rootId);
  w.Int32(-1);
  w.Int32(1);
  w.Int32(0);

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
  const int32_t keysId = nextId++;
  w.Byte(kMemberReference);
  w.Int32(keysId);
  const int32_t valuesId = nextId++;
  w.Byte(kMemberReference);
  w.Int32(valuesId);

  const int32_t keyItemsId = nextId++;
  WriteListRecord(w, keysId, kStringListClass, false, keyItemsId, keyCount);
  const int32_t valueItemsId = nextId++;
  WriteListRecord(w, valuesId, kBoolListClass, true, valueItemsId, valueCount);

  w.Byte(kArraySingleString);
  w.Int32(keyItemsId);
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
  for (int32_t i = valueCount; i < valueCapacity; ++i) w.Byte(0);

  w.Byte(kMessageEnd);
}

std::vector<uint8_t> WriteConsentFile(const SerializableConsentData& data,
                                      const std::string& libraryName) {
  std::vector<uint8_t> out;
  WriteConsentFile(data, libraryName, out);
  return out;
}

struct ConsentFileReader::Tables : ReaderTables {};

ConsentFileReader::ConsentFileReader() : tables_(std::make_unique<Tables>()) {}
ConsentFileReader::~ConsentFileReader() = default;
ConsentFileReader::ConsentFileReader(ConsentFileReader&&) noexcept = default;
ConsentFileReader& ConsentFileReader::operator=(ConsentFileReader&&) noexcept = default;

bool ConsentFileReader::Read(std::span<const uint8_t> bytes, SerializableConsentData& out, std::string* why) {
  try {
    Parser parser(bytes, *tables_);
    parser.ParseStream();
    parser.Resolve(out);
    return true;
  } catch (const ParseError& e) {
    if (why) *why = e.message;
    return false;
  }
}

std::optional<SerializableConsentData> ReadConsentFile(std::span<const uint8_t> bytes,
                                                       std::string* why) {
  ConsentFileReader reader;
  SerializableConsentData data;
  if (!reader.Read(bytes, data, why)) return std::nullopt;
  return data;
}
