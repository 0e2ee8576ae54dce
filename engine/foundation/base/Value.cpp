/*
 * Implements a tagged union that holds nothing, a scalar, or sole ownership of a string, vector or
 * map on the heap. _type tells which member of _field is live, and the two must change together.
 * The copying, moving and owning constructors start empty and run through assignment, which frees
 * the old payload through clear and allocates an owned one through reset. The scalar and text
 * readers convert on the fly and leave the value as it is, while the container accessors hand out
 * the payload itself. Comparison and description recurse through nested values.
 */
#include "foundation/base/Value.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/base/NumberConversions.h"
#include "foundation/base/Utils.h"

namespace stage2d {

const Value Value::Null;
const ValueVector ValueVectorNull;
const ValueMap ValueMapNull;
const ValueMapIntKey ValueMapIntKeyNull;

namespace {

// atoi without its undefined overflow: glibc's atoi is strtol cut to int.
int parseInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// Tries a stack buffer first; snprintf reports the length it needed even when the text was cut,
// which sizes the second attempt. A double of 1e300 with 16 digits needs 301 + 1 + 16 = 318
// characters and takes the second path.
std::string fixedText(double value, int digits) {
    char buffer[64];
    int length = std::snprintf(buffer, sizeof(buffer), "%.*f", digits, value);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof(buffer)) {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    // Very large magnitudes have more integer digits than the buffer holds.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    // The string was made one longer than the text because snprintf also writes a NUL; pop_back
    // then drops it.
    std::snprintf(text.data(), text.size(), "%.*f", digits, value);
    text.pop_back();
    return text;
}

void appendTabs(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

// Declared ahead because describeMap and describe call each other.
void describe(const Value& v, int depth, std::string& out);

// Serves both map types; keyText turns a key into text. Entries appear in the map's own iteration
// order.
template <typename MapType, typename KeyText>
void describeMap(const MapType& map, int depth, std::string& out, KeyText keyText) {
    // A nested container follows a "key: " label on the same line, so its bracket must first move
    // to a new line. At depth 0 there is no label.
    if (depth > 0) {
        out += '\n';
    }
    appendTabs(out, depth);
    out += "{\n";
    for (const auto& entry : map) {
        appendTabs(out, depth + 1);
        out += keyText(entry.first);
        out += ": ";
        describe(entry.second, depth + 1, out);
    }
    appendTabs(out, depth);
    out += "}\n";
}

// Appends to one shared string and leaves it at the start of a new line, which the callers'
// indentation relies on.
void describe(const Value& v, int depth, std::string& out) {
    switch (v.getType()) {
        case Value::Type::VECTOR: {
            if (depth > 0) {
                out += '\n';
            }
            appendTabs(out, depth);
            out += "[\n";
            int index = 0;
            for (const Value& element : v.asValueVector()) {
                appendTabs(out, depth + 1);
                out += std::to_string(index++);
                out += ": ";
                describe(element, depth + 1, out);
            }
            appendTabs(out, depth);
            out += "]\n";
            break;
        }
        case Value::Type::MAP:
            describeMap(v.asValueMap(), depth, out, [](const std::string& key) { return key; });
            break;
        case Value::Type::INT_KEY_MAP:
            describeMap(v.asIntKeyMap(), depth, out, [](int key) { return std::to_string(key); });
            break;
        // Scalars and strings take one line. An empty value contributes only the line break, since
        // asString gives no text for it.
        default:
            out += v.asString();
            out += '\n';
            break;
    }
}

template <typename MapType>
bool mapsEqual(const MapType& left, const MapType& right) {
    // Equal sizes plus every left entry found on the right: symmetric.
    if (left.size() != right.size()) {
        return false;
    }
    // Looks keys up with find, so iteration order does not matter, and a key missing on the right
    // differs from one present with an empty value. Comparing the values recurses into nested
    // containers.
    for (const auto& entry : left) {
        auto it = right.find(entry.first);
        if (it == right.end() || it->second != entry.second) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Zeroes the whole union, not just one member, so that no byte is undefined when _field is later
// copied as a unit.
Value::Value() : _type(Type::NONE) { std::memset(&_field, 0, sizeof(_field)); }

// The scalar constructors delegate first, then store the member and its matching tag. Nothing is
// owned, so no allocation takes place.
Value::Value(unsigned char v) : Value() {
    _field.byteVal = v;
    _type = Type::BYTE;
}

Value::Value(int v) : Value() {
    _field.intVal = v;
    _type = Type::INTEGER;
}

Value::Value(unsigned int v) : Value() {
    _field.unsignedVal = v;
    _type = Type::UNSIGNED;
}

Value::Value(float v) : Value() {
    _field.floatVal = v;
    _type = Type::FLOAT;
}

Value::Value(double v) : Value() {
    _field.doubleVal = v;
    _type = Type::DOUBLE;
}

Value::Value(bool v) : Value() {
    _field.boolVal = v;
    _type = Type::BOOLEAN;
}

// Assignment reads _type and may free what it describes, so these constructors must delegate to
// the empty state first. If the allocation in reset fails, the new value stays NONE.
Value::Value(const char* v) : Value() { *this = v; }
Value::Value(const std::string& v) : Value() { *this = v; }
Value::Value(const ValueVector& v) : Value() { *this = v; }
Value::Value(ValueVector&& v) : Value() { *this = std::move(v); }
Value::Value(const ValueMap& v) : Value() { *this = v; }
Value::Value(ValueMap&& v) : Value() { *this = std::move(v); }
Value::Value(const ValueMapIntKey& v) : Value() { *this = v; }
Value::Value(ValueMapIntKey&& v) : Value() { *this = std::move(v); }

Value::Value(const Value& other) : Value() { *this = other; }
// Being noexcept lets standard containers such as std::vector move values when they grow instead
// of deep-copying them. The source ends up as NONE.
Value::Value(Value&& other) noexcept : Value() { *this = std::move(other); }

Value::~Value() { clear(); }

Value& Value::operator=(const Value& other) {
    if (this == &other) {
        return *this;
    }
    // The container forms copy before they free anything, so assigning a
    // value that lives inside this one stays safe.
    switch (other._type) {
        // The owning cases hand the pointed-to object to the typed assignment, so the copy is deep
        // and the two values never share a payload.
        case Type::STRING:
            return *this = *other._field.strVal;
        case Type::VECTOR:
            return *this = *other._field.vectorVal;
        case Type::MAP:
            return *this = *other._field.mapVal;
        case Type::INT_KEY_MAP:
            return *this = *other._field.intKeyMapVal;
        default: {
            // Read before reset: the source may be an element of a container
            // this value owns, which reset frees.
            auto field = other._field;
            // The tag is passed by value, so it too survives when reset frees the container that
            // holds the source. For scalar types reset allocates nothing.
            reset(other._type);
            _field = field;  // scalars bit for bit
            return *this;
        }
    }
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // Take the payload before clearing: the source may be an element of a
    // container this value owns.
    auto field = other._field;
    Type type = other._type;
    // The source must be emptied before clear runs. If it is an element of the container being
    // freed, its destructor would otherwise delete the payload just taken.
    std::memset(&other._field, 0, sizeof(other._field));
    other._type = Type::NONE;
    clear();
    _field = field;
    _type = type;
    return *this;
}

// Clears only when the type changes: assigning 7 over an int 5 just overwrites the member, while
// assigning it over a string frees the string first. The argument is taken by value, so it stays
// valid even if it was read from the payload being freed.
#define STAGE2D_VALUE_ASSIGN_SCALAR(ArgType, member, TypeTag) \
    Value& Value::operator=(ArgType v) {                      \
        if (_type != Type::TypeTag) {                         \
            clear();                                          \
            _type = Type::TypeTag;                            \
        }                                                     \
        _field.member = v;                                    \
        return *this;                                         \
    }

STAGE2D_VALUE_ASSIGN_SCALAR(unsigned char, byteVal, BYTE)
STAGE2D_VALUE_ASSIGN_SCALAR(int, intVal, INTEGER)
STAGE2D_VALUE_ASSIGN_SCALAR(unsigned int, unsignedVal, UNSIGNED)
STAGE2D_VALUE_ASSIGN_SCALAR(float, floatVal, FLOAT)
STAGE2D_VALUE_ASSIGN_SCALAR(double, doubleVal, DOUBLE)
STAGE2D_VALUE_ASSIGN_SCALAR(bool, boolVal, BOOLEAN)

#undef STAGE2D_VALUE_ASSIGN_SCALAR

Value& Value::operator=(const char* v) { return *this = std::string(v ? v : ""); }

// The content is taken into a local first: the argument may live inside
// this value (an element of its own container), which reset would free.
// reset leaves the value NONE when the allocation failed; the content is then
// dropped rather than written through a null pointer.
#define STAGE2D_VALUE_ASSIGN_OWNED(ArgType, HeldType, member, TypeTag, expr) \
    Value& Value::operator=(ArgType v) {                                     \
        HeldType content(expr);                                              \
        reset(Type::TypeTag);                                                \
        if (_type == Type::TypeTag) {                                        \
            *_field.member = std::move(content);                             \
        }                                                                    \
        return *this;                                                        \
    }

// The const reference forms copy into the local and the rvalue forms move. When the type is
// unchanged, reset keeps the heap object and only its content is replaced, so a reference from an
// accessor such as asValueVector still points at it.
STAGE2D_VALUE_ASSIGN_OWNED(const std::string&, std::string, strVal, STRING, v)
STAGE2D_VALUE_ASSIGN_OWNED(const ValueVector&, ValueVector, vectorVal, VECTOR, v)
STAGE2D_VALUE_ASSIGN_OWNED(ValueVector&&, ValueVector, vectorVal, VECTOR, std::move(v))
STAGE2D_VALUE_ASSIGN_OWNED(const ValueMap&, ValueMap, mapVal, MAP, v)
STAGE2D_VALUE_ASSIGN_OWNED(ValueMap&&, ValueMap, mapVal, MAP, std::move(v))
STAGE2D_VALUE_ASSIGN_OWNED(const ValueMapIntKey&, ValueMapIntKey, intKeyMapVal, INT_KEY_MAP, v)
STAGE2D_VALUE_ASSIGN_OWNED(ValueMapIntKey&&, ValueMapIntKey, intKeyMapVal, INT_KEY_MAP, std::move(v))

#undef STAGE2D_VALUE_ASSIGN_OWNED

bool Value::operator==(const Value& other) const {
    // Besides saving work, this makes a value equal to itself even if it holds a NaN, which the
    // tolerance test below would reject.
    if (this == &other) {
        return true;
    }
    // No conversion takes place between types: an int 1 and an unsigned 1 are different values.
    if (_type != other._type) {
        return false;
    }
    switch (_type) {
        case Type::NONE:
            return true;
        case Type::BYTE:
            return _field.byteVal == other._field.byteVal;
        case Type::BOOLEAN:
            return _field.boolVal == other._field.boolVal;
        case Type::INTEGER:
        // The tags already match, so comparing the same 32 bits as unsigned gives the right answer
        // for negative ints as well.
        case Type::UNSIGNED:
            return _field.unsignedVal == other._field.unsignedVal;
        // The tolerance is absolute, not relative: 0.0f and 1e-7f are equal, but from 2.0f upwards
        // neighbouring floats lie further apart than FLT_EPSILON, so only identical ones match.
        // Doubles follow the same scheme with DBL_EPSILON.
        case Type::FLOAT:
            return std::fabs(_field.floatVal - other._field.floatVal) <= FLT_EPSILON;
        case Type::DOUBLE:
            return std::fabs(_field.doubleVal - other._field.doubleVal) <= DBL_EPSILON;
        case Type::STRING:
            return *_field.strVal == *other._field.strVal;
        case Type::VECTOR: {
            const ValueVector& left = *_field.vectorVal;
            const ValueVector& right = *other._field.vectorVal;
            // Checking the sizes first keeps right[i] in range below. Elements are then compared
            // in order, recursing into nested containers.
            if (left.size() != right.size()) {
                return false;
            }
            for (std::size_t i = 0; i < left.size(); ++i) {
                if (left[i] != right[i]) {
                    return false;
                }
            }
            return true;
        }
        case Type::MAP:
            return mapsEqual(*_field.mapVal, *other._field.mapVal);
        case Type::INT_KEY_MAP:
            return mapsEqual(*_field.intKeyMapVal, *other._field.intKeyMapVal);
    }
    return false;
}

// Keeps the low 8 bits of the integer form, without clamping: 300 gives 44 and -1 gives 255.
// Floats are truncated first, so 300.7 also gives 44. Empty values and containers give 0.
unsigned char Value::asByte() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return static_cast<unsigned char>(_field.intVal);
        case Type::UNSIGNED:
            return static_cast<unsigned char>(_field.unsignedVal);
        case Type::FLOAT:
            return static_cast<unsigned char>(truncateToInt32(_field.floatVal));
        case Type::DOUBLE:
            return static_cast<unsigned char>(truncateToInt32(_field.doubleVal));
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            return static_cast<unsigned char>(parseInt(*_field.strVal));
        default:
            return 0;
    }
}

int Value::asInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            // Values above the int range wrap: 3000000000 reads as -1294967296.
            return static_cast<int>(_field.unsignedVal);
        case Type::FLOAT:
            return truncateToInt32(_field.floatVal);
        case Type::DOUBLE:
            return truncateToInt32(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            // Parsing stops at the first character that does not fit, so "12px" gives 12 and
            // "true" gives 0, although asBool reads the latter as true.
            return parseInt(*_field.strVal);
        default:
            return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return static_cast<unsigned int>(_field.intVal);
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            // Goes through 64 bits so that values from 2^31 to 2^32 - 1 survive, which a 32-bit
            // signed step could not hold. The low 32 bits are kept, so -1.0 gives 4294967295.
            return static_cast<unsigned int>(truncateToInt64(_field.floatVal));
        case Type::DOUBLE:
            return static_cast<unsigned int>(truncateToInt64(_field.doubleVal));
        case Type::BOOLEAN:
            return _field.boolVal ? 1u : 0u;
        case Type::STRING:
            return static_cast<unsigned int>(std::strtoul(_field.strVal->c_str(), nullptr, 10));
        default:
            return 0;
    }
}

float Value::asFloat() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            // A float holds integers exactly only up to 2^24, so 16777217 becomes 16777216;
            // asDouble keeps such values exact.
            return static_cast<float>(_field.intVal);
        case Type::UNSIGNED:
            return static_cast<float>(_field.unsignedVal);
        case Type::FLOAT:
            return _field.floatVal;
        case Type::DOUBLE:
            return static_cast<float>(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0f : 0.0f;
        case Type::STRING:
            // utils::atof drops digits beyond the seventh after the point, so "0.123456789" is
            // read as 0.1234567. asDouble has the same limit for text.
            return static_cast<float>(utils::atof(_field.strVal->c_str()));
        default:
            return 0.0f;
    }
}

double Value::asDouble() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            // Widening is exact but does not restore lost decimals: a stored 0.1f reads as about
            // 0.100000001.
            return _field.floatVal;
        case Type::DOUBLE:
            return _field.doubleVal;
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0 : 0.0;
        case Type::STRING:
            return utils::atof(_field.strVal->c_str());
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal != 0;
        case Type::INTEGER:
            return _field.intVal != 0;
        case Type::UNSIGNED:
            return _field.unsignedVal != 0;
        case Type::FLOAT:
            return _field.floatVal != 0.0f;
        case Type::DOUBLE:
            return _field.doubleVal != 0.0;
        case Type::BOOLEAN:
            return _field.boolVal;
        case Type::STRING:
            // Only the exact texts "0" and "false" are false; "False" and "0.0" count as true.
            return *_field.strVal != "0" && *_field.strVal != "false";
        // Containers read as false even when they have elements, so this is no test for content.
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::STRING:
            return *_field.strVal;
        case Type::BYTE:
            // A byte becomes one character, not digits: 65 gives "A".
            return std::string(1, static_cast<char>(_field.byteVal));
        case Type::INTEGER:
            return std::to_string(_field.intVal);
        case Type::UNSIGNED:
            return std::to_string(_field.unsignedVal);
        // Fixed notation, 7 and 16 digits after the point, as a string stream
        // with default settings writes it; snprintf avoids building a stream.
        case Type::FLOAT:
            // 1.5f gives "1.5000000"; trailing zeros are kept. Seven digits is also as many as
            // utils::atof reads back.
            return fixedText(_field.floatVal, 7);
        case Type::DOUBLE:
            return fixedText(_field.doubleVal, 16);
        case Type::BOOLEAN:
            return _field.boolVal ? "true" : "false";
        // Containers give no text here; getDescription writes them out.
        default:
            return std::string();
    }
}

// These accessors dereference the union pointer without looking at _type, so callers must check
// getType() first. The reference is to the live payload: changes through it change this value, and
// it must not be used after that payload is freed.
ValueVector& Value::asValueVector() { return *_field.vectorVal; }
const ValueVector& Value::asValueVector() const { return *_field.vectorVal; }
ValueMap& Value::asValueMap() { return *_field.mapVal; }
const ValueMap& Value::asValueMap() const { return *_field.mapVal; }
ValueMapIntKey& Value::asIntKeyMap() { return *_field.intKeyMapVal; }
const ValueMapIntKey& Value::asIntKeyMap() const { return *_field.intKeyMapVal; }

// Starts with a line break, then describes from depth 0. A vector of 1 and "a" gives a "[" line,
// the tab-indented lines "0: 1" and "1: a", and a "]" line.
std::string Value::getDescription() const {
    std::string out = "\n";
    describe(*this, 0, out);
    return out;
}

// The tag picks the pointer type to delete, so it must still describe _field on entry. Deleting a
// container destroys its nested values, which clear themselves in turn.
void Value::clear() {
    switch (_type) {
        case Type::STRING:
            delete _field.strVal;
            break;
        case Type::VECTOR:
            delete _field.vectorVal;
            break;
        case Type::MAP:
            delete _field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            delete _field.intKeyMapVal;
            break;
        default:
            break;
    }
    // Leaves the empty state behind, so a second call, or the destructor afterwards, frees nothing
    // twice.
    std::memset(&_field, 0, sizeof(_field));
    _type = Type::NONE;
}

// With an unchanged type the old content stays: after reset(Type::STRING) a string "abc" is still
// "abc". Callers must therefore overwrite the payload themselves.
void Value::reset(Type type) {
    if (_type == type) {
        return;
    }
    clear();
    // Non-throwing allocation: on failure the value stays NONE.
    switch (type) {
        case Type::STRING:
            _field.strVal = new (std::nothrow) std::string();
            if (_field.strVal == nullptr) return;
            break;
        case Type::VECTOR:
            _field.vectorVal = new (std::nothrow) ValueVector();
            if (_field.vectorVal == nullptr) return;
            break;
        case Type::MAP:
            _field.mapVal = new (std::nothrow) ValueMap();
            if (_field.mapVal == nullptr) return;
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal = new (std::nothrow) ValueMapIntKey();
            if (_field.intKeyMapVal == nullptr) return;
            break;
        default:
            break;
    }
    // Set last, so an owning tag is never paired with a null pointer when allocation fails. For
    // scalars the tag goes with the zeroed _field left by clear.
    _type = type;
}

}  // namespace stage2d
