/*
 * Converts between JSON text and Lua values without building a document tree in between. Decoding
 * lets RapidJSON's reader drive a handler that assembles the result directly on the Lua stack;
 * encoding walks a Lua value recursively and drives a RapidJSON writer. Both directions and the
 * marking functions share two metatables kept in the registry, which tell arrays from objects
 * where the contents cannot, so the opener creates them before it hands out any function. Bad JSON
 * text comes back to the script as nil and a message, while wrong arguments and values that cannot
 * be encoded travel as C++ exceptions and become Lua errors at the boundary.
 */
#include "platform/lua/json_module.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/json_parse.h"
#include "platform/lua/core.h"

namespace lua {
namespace {

// Only the addresses of these two matter: they serve as registry keys. Distinct objects have
// distinct addresses, so the equal contents do no harm.
const char ARRAY_META_KEY = 0;
const char OBJECT_META_KEY = 0;

// The C++ part of each function runs inside the boundary; only the trampoline raises.
template <int (*Fn)(lua_State*)>
int Boundary(lua_State* L) {
    // The lambda captures nothing, because Fn is a template argument, so it converts to a plain
    // function pointer and needs no context. A negative result means an error is pending.
    const int n = detail::RunGuarded(L, [](lua_State* s, void*) { return Fn(s); }, nullptr);
    if (n < 0) return detail::RaisePending(L);
    return n;
}

// Throws instead of calling luaL_argerror, whose jump could skip destructors in the caller. For
// decode(5) the text is "bad argument #1 to 'decode' (string expected, got number)".
[[noreturn]] void BadArgument(lua_State* L, int idx, const char* fn, const char* expected) {
    throw detail::BindingError(std::string("bad argument #") + std::to_string(idx) + " to '" + fn + "' (" + expected +
                               " expected, got " + luaL_typename(L, idx) + ")");
}

// 0: none, 1: array, 2: object
int MarkOf(lua_State* L, int idx) {
    // Without a metatable nothing is pushed, so this return has nothing to pop.
    if (!lua_getmetatable(L, idx)) return 0;
    int mark = 0;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &ARRAY_META_KEY);
    // The metatable is compared by identity, so a script's own metatable with the same fields does
    // not count as a mark.
    if (lua_rawequal(L, -1, -2)) mark = 1;
    lua_pop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &OBJECT_META_KEY);
    if (lua_rawequal(L, -1, -2)) mark = 2;
    // Takes off the registry entry and the metatable that lua_getmetatable pushed.
    lua_pop(L, 2);
    return mark;
}

// --- decode --------------------------------------------------------------------------------------

class DecodeHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DecodeHandler> {
public:
    // Containers still being filled sit on the Lua stack, outermost lowest, and m_frames holds one
    // frame for each. An event pushes its value and lets Attach store it in the innermost
    // container; returning false stops the reader, with the reason in m_error.
    explicit DecodeHandler(lua_State* L) : m_L(L) {}
    const std::string& error() const { return m_error; }

    bool Null() {
        // Storing nil would drop an object's member, so a null needs a value of its own.
        lua_pushlightuserdata(m_L, nullptr);
        return Attach();
    }
    bool Bool(bool b) {
        lua_pushboolean(m_L, b);
        return Attach();
    }
    bool Int(int i) { return Integer(i); }
    bool Uint(unsigned u) { return Integer(u); }
    bool Int64(std::int64_t i) { return Integer(i); }
    bool Uint64(std::uint64_t u) {
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Integer(static_cast<lua_Integer>(u));
        lua_pushnumber(m_L, static_cast<lua_Number>(u));  // beyond Lua's integers
        return Attach();
    }
    bool Double(double d) {
        lua_pushnumber(m_L, d);
        return Attach();
    }
    // Numbers come as their text and are read here, correctly rounded.
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        const engine::JsonNumber n = engine::ParseJsonNumber({s, len});
        switch (n.kind) {
            case engine::JsonNumber::Kind::Integer: return Integer(n.integer);
            case engine::JsonNumber::Kind::Unsigned:
            case engine::JsonNumber::Kind::Float: return Double(n.real);  // beyond Lua's integers: a float
            // At most 40 characters are quoted, so a number with thousands of digits does not fill
            // the message.
            case engine::JsonNumber::Kind::OutOfRange: m_error = "number " + std::string(s, std::min<std::size_t>(len, 40)) + " is out of range"; return false;
            case engine::JsonNumber::Kind::Invalid: break;
        }
        m_error = "invalid number";
        return false;
    }
    // The reader validates the bytes, but a \u escape may still spell a lone surrogate.
    bool String(const char* s, rapidjson::SizeType len, bool) {
        if (!engine::IsWellFormedUtf8({s, len})) return Refuse("a string escapes a lone surrogate");
        lua_pushlstring(m_L, s, len);
        return Attach();
    }
    // The name stays on the stack until its value arrives; when that value is a container, the
    // name waits beneath it until Close. A repeated name overwrites: {"a":1,"a":2} decodes to a =
    // 2.
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        if (!engine::IsWellFormedUtf8({s, len})) return Refuse("a member name escapes a lone surrogate");
        lua_pushlstring(m_L, s, len);
        return true;
    }
    bool StartObject() { return Open(false); }
    bool EndObject(rapidjson::SizeType) { return Close(&OBJECT_META_KEY); }
    bool StartArray() { return Open(true); }
    bool EndArray(rapidjson::SizeType) { return Close(&ARRAY_META_KEY); }

private:
    struct Frame {
        bool array;
        // Index of the last element stored, so the next one goes to count + 1. It stays 0 for
        // objects.
        lua_Integer count;
    };

    bool Integer(lua_Integer v) {
        lua_pushinteger(m_L, v);
        return Attach();
    }
    bool Refuse(std::string why) {
        m_error = std::move(why);
        return false;
    }
    // Puts the value on top into the open container (stack: table [key] value).
    bool Attach() {
        // With no container open this is the root value; it remains on the stack as Decode's
        // result.
        if (m_frames.empty()) return true;
        Frame& f = m_frames.back();
        // Both calls pop what they store and leave the container on top, ready for the next event.
        // The increment comes first because Lua arrays start at 1: for [7,8] the 7 goes to index 1
        // and the 8 to index 2.
        if (f.array) lua_rawseti(m_L, -2, ++f.count);
        else lua_rawset(m_L, -3);
        return true;
    }
    bool Open(bool array) {
        // The size counts the containers already open, so 128 nested levels pass and the 129th is
        // refused.
        if (static_cast<int>(m_frames.size()) >= JSON_MAX_DEPTH) {
            m_error = "nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels";
            return false;
        }
        // Room for the new table, a key and a scalar value; a nested container asks again for
        // itself.
        if (!lua_checkstack(m_L, 4)) {
            m_error = "Lua stack overflow";
            return false;
        }
        lua_createtable(m_L, 0, 0);
        m_frames.push_back({array, 0});
        return true;
    }
    bool Close(const char* metaKey) {
        lua_rawgetp(m_L, LUA_REGISTRYINDEX, metaKey);
        lua_setmetatable(m_L, -2);
        // The frame must go before Attach runs. The finished table belongs to the parent, and
        // Attach would otherwise use this container's kind and count to store it.
        m_frames.pop_back();
        return Attach();
    }

    lua_State* m_L;
    std::vector<Frame> m_frames;
    std::string m_error;
};

// JSON allows only these four; std::isspace would also accept vertical tab and form feed.
bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int Decode(lua_State* L) {
    // The exact type is tested because lua_tolstring would accept a number and turn the argument
    // into a string in place.
    if (lua_type(L, 1) != LUA_TSTRING) BadArgument(L, 1, "decode", "string");
    std::size_t len = 0;
    const char* text = lua_tolstring(L, 1, &len);
    // The text belongs to the string at index 1, which has to stay on the stack while the reader
    // runs. This level is also what a failure returns to.
    const int top = lua_gettop(L);
    DecodeHandler handler(L);
    rapidjson::MemoryStream stream(text, len);
    rapidjson::Reader reader;
    // Numbers as strings send every number to RawNumber. The iterative mode keeps native stack use
    // independent of nesting, and stopping when done leaves the bytes after the root to the check
    // below.
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag |
                     rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    std::string message;
    if (!result) {
        // When a callback returns false, RapidJSON reports just a general termination code, so the
        // handler's own message comes first.
        message = !handler.error().empty()                             ? handler.error()
                  : result.Code() == rapidjson::kParseErrorNumberTooBig ? std::string("number is out of range")
                                                                         : rapidjson::GetParseError_En(result.Code());
        message += " (at offset " + std::to_string(result.Offset()) + ")";
    } else {
        // The reader stops after the root value; only white space may follow (a NUL byte included,
        // which the stream would otherwise read as the end).
        std::size_t at = stream.Tell();
        while (at < len && IsJsonSpace(text[at])) ++at;
        // For the text "[1] x" the reader stops at offset 3, the space moves it to 4, and the
        // length is 5, so offset 4 is reported.
        if (at != len) message = "The document root must not be followed by other values. (at offset " + std::to_string(at) + ")";
    }
    if (!message.empty()) {
        // Drops half-built containers, or a complete root that had something after it.
        lua_settop(L, top);
        lua_pushnil(L);
        lua_pushlstring(L, message.data(), message.size());
        return 2;
    }
    return 1;
}

// --- encode --------------------------------------------------------------------------------------

struct EncodeOptions {
    bool pretty = false;
    bool sortKeys = false;
    // Affects only unmarked tables without entries; an empty table marked as an object is still
    // written as {}.
    bool emptyAsArray = false;
};

// The table index must be absolute, because pushing the key shifts relative ones. The read is raw,
// so __index is not consulted, and Lua's truth rule applies: 0 and "" count as true.
bool RawBoolField(lua_State* L, int table, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, table);
    const bool on = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return on;
}

// Remembers how a key was stored as well as its name, since Lua treats 7 and "7" as different keys
// and the sorted path has to look the value up again.
struct ObjectKey {
    std::string text;
    bool integer = false;
    lua_Integer value = 0;
};

// A failure returns false through the nested calls, each of which first pops what it pushed, so
// the Lua stack is level again when the outermost Value returns.
class Encoder {
public:
    Encoder(lua_State* L, const EncodeOptions& options) : m_L(L), m_options(options) {}
    const std::string& error() const { return m_error; }

    // A template, since PrettyWriter hides Writer's methods rather than overriding them: passed as
    // its base class it would lose the indentation. An absent value is written like nil, so
    // encode() gives null.
    template <class Writer>
    bool Value(Writer& w, int idx) {
        lua_State* L = m_L;
        switch (lua_type(L, idx)) {
            case LUA_TNONE:
            case LUA_TNIL: return w.Null();
            case LUA_TBOOLEAN: return w.Bool(lua_toboolean(L, idx) != 0);
            case LUA_TNUMBER: {
                // Integers are tested first because a double cannot hold all 64-bit ones:
                // 9007199254740993 would become 9007199254740992. The float 1.0 goes on to Double
                // and keeps its fraction.
                if (lua_isinteger(L, idx)) return w.Int64(lua_tointeger(L, idx));
                const double d = lua_tonumber(L, idx);
                // JSON has no notation for these values.
                if (!std::isfinite(d)) return Fail("cannot encode NaN or infinity");
                return w.Double(d);
            }
            case LUA_TSTRING: {
                std::size_t len = 0;
                const char* s = lua_tolstring(L, idx, &len);
                // SizeType is 32 bits wide by default, so the cast below would cut a longer
                // length.
                if (len > 0xFFFFFFFFu) return Fail("string too long");
                if (!engine::IsWellFormedUtf8({s, len})) return Fail("cannot encode a string that is not valid UTF-8");
                return w.String(s, static_cast<rapidjson::SizeType>(len));
            }
            case LUA_TLIGHTUSERDATA:
                // The counterpart of DecodeHandler::Null, so nulls survive a round trip.
                if (lua_touserdata(L, idx) == nullptr) return w.Null();
                return Fail("cannot encode a light userdata");
            case LUA_TTABLE: return Table(w, idx);
            default: return Fail(std::string("cannot encode a ") + luaL_typename(L, idx));
        }
    }

private:
    bool Fail(std::string message) {
        // The first message is kept, as it names the cause closest to the failing value.
        if (m_error.empty()) m_error = std::move(message);
        return false;
    }

    template <class Writer>
    bool Table(Writer& w, int idx) {
        lua_State* L = m_L;
        // The pushes below would shift a relative index.
        idx = lua_absindex(L, idx);
        if (static_cast<int>(m_path.size()) >= JSON_MAX_DEPTH)
            return Fail("nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
        const void* self = lua_topointer(L, idx);
        // The path holds only the tables enclosing this one. A table used twice side by side, as
        // in {a = x, b = x}, is written twice, while t.self = t is refused. The depth limit keeps
        // this linear search short.
        if (std::find(m_path.begin(), m_path.end(), self) != m_path.end()) return Fail("reference cycle");
        // At most three slots are in use at once on a level: a key, its value and the text KeyOf
        // looks up. The early returns all stand before push_back, so the single pop_back further
        // down keeps the path balanced.
        if (!lua_checkstack(L, 6)) return Fail("Lua stack overflow");
        m_path.push_back(self);

        const int mark = MarkOf(L, idx);
        bool array = mark == 1;
        lua_Integer length = 0;
        // A mark settles the kind without a scan; only unmarked tables are judged by their keys.
        if (mark == 0) {
            lua_Integer count = 0, max = 0;
            bool positiveIntegers = true;
            lua_pushnil(L);
            while (lua_next(L, idx) != 0) {
                ++count;
                if (lua_isinteger(L, -2) && lua_tointeger(L, -2) >= 1) max = std::max(max, lua_tointeger(L, -2));
                else positiveIntegers = false;
                lua_pop(L, 1);
            }
            // The keys are distinct integers of at least 1, so they are exactly 1..n when the
            // largest equals their count. Keys 1, 2, 3 give count 3 and max 3, an array; keys 1
            // and 3 give count 2 and max 3, an object with the names "1" and "3".
            array = count == 0 ? m_options.emptyAsArray : (positiveIntegers && max == count);
            length = count;
        } else if (array) {
            // A marked array is written from index 1 to its raw length: other keys, such as names,
            // are left out, and a nil within that range becomes null.
            length = static_cast<lua_Integer>(lua_rawlen(L, idx));
        }

        bool ok = array ? Array(w, idx, length) : Object(w, idx);
        m_path.pop_back();
        return ok;
    }

    template <class Writer>
    bool Array(Writer& w, int idx, lua_Integer length) {
        if (!w.StartArray()) return Fail("write failed");
        for (lua_Integer i = 1; i <= length; ++i) {
            lua_rawgeti(m_L, idx, i);
            const bool ok = Value(w, lua_gettop(m_L));
            lua_pop(m_L, 1);
            if (!ok) return false;
        }
        return w.EndArray();
    }

    // The key's member name; an integer key whose decimal text is also a string key of the same
    // table would give a repeated name, so it is refused.
    bool KeyOf(int table, int keyIdx, ObjectKey& key) {
        lua_State* L = m_L;
        // lua_isstring would not do here, since it also accepts numbers.
        if (lua_type(L, keyIdx) == LUA_TSTRING) {
            std::size_t len = 0;
            const char* s = lua_tolstring(L, keyIdx, &len);
            if (!engine::IsWellFormedUtf8({s, len})) return Fail("cannot encode a key that is not valid UTF-8");
            key.text.assign(s, len);
            key.integer = false;
            return true;
        }
        if (lua_isinteger(L, keyIdx)) {  // never lua_tolstring: it would change the key under lua_next
            key.value = lua_tointeger(L, keyIdx);
            key.text = std::to_string(key.value);
            key.integer = true;
            lua_pushlstring(L, key.text.data(), key.text.size());
            // For a table with both 1 and "1" as keys, the integer finds the string's entry and
            // the encoding fails.
            const bool clash = lua_rawget(L, table) != LUA_TNIL;
            lua_pop(L, 1);
            if (clash) return Fail("table has both the integer key " + key.text + " and the string key \"" + key.text + "\"");
            return true;
        }
        // Reached for booleans, tables and floats such as 1.5. A key written as 2.0 does not get
        // here, because Lua stores it as the integer 2.
        return Fail(std::string("table key must be a string or an integer, got ") + luaL_typename(L, keyIdx));
    }

    template <class Writer>
    bool Object(Writer& w, int idx) {
        lua_State* L = m_L;
        if (!w.StartObject()) return Fail("write failed");
        if (m_options.sortKeys) {
            std::vector<ObjectKey> keys;
            lua_pushnil(L);
            while (lua_next(L, idx) != 0) {
                ObjectKey key;
                if (!KeyOf(idx, lua_gettop(L) - 1, key)) {
                    // Ends the traversal early: both the key and the value of lua_next have to go.
                    lua_pop(L, 2);
                    return false;
                }
                keys.push_back(std::move(key));
                lua_pop(L, 1);
            }
            // Compares bytes, so "10" comes before "2". KeyOf has refused repeated names, so no
            // two are equal and the order is fully determined.
            std::sort(keys.begin(), keys.end(), [](const ObjectKey& a, const ObjectKey& b) { return a.text < b.text; });
            for (const ObjectKey& key : keys) {
                w.Key(key.text.data(), static_cast<rapidjson::SizeType>(key.text.size()));
                // The lookup needs the key in its stored type; the text "7" would not find the
                // integer key 7.
                if (key.integer) lua_pushinteger(L, key.value);
                else lua_pushlstring(L, key.text.data(), key.text.size());
                lua_rawget(L, idx);
                const bool ok = Value(w, lua_gettop(L));
                lua_pop(L, 1);
                if (!ok) return false;
            }
        } else {
            ObjectKey key;
            lua_pushnil(L);
            // lua_next gives no defined order, so equal tables may produce different texts here;
            // sort_keys avoids that.
            while (lua_next(L, idx) != 0) {  // stack: key, value
                if (!KeyOf(idx, lua_gettop(L) - 1, key)) {
                    lua_pop(L, 2);
                    return false;
                }
                w.Key(key.text.data(), static_cast<rapidjson::SizeType>(key.text.size()));
                if (!Value(w, lua_gettop(L))) {
                    lua_pop(L, 2);
                    return false;
                }
                // Only the value is popped, because lua_next needs the key to find the next entry.
                lua_pop(L, 1);
            }
        }
        return w.EndObject();
    }

    lua_State* m_L;
    EncodeOptions m_options;
    std::vector<const void*> m_path;
    std::string m_error;
};

int Encode(lua_State* L) {
    EncodeOptions options;
    if (lua_type(L, 2) == LUA_TTABLE) {
        options.pretty = RawBoolField(L, 2, "pretty");
        options.sortKeys = RawBoolField(L, 2, "sort_keys");
        options.emptyAsArray = RawBoolField(L, 2, "empty_table_as_array");
    } else if (lua_type(L, 2) > LUA_TNIL) {
        // LUA_TNONE is -1 and LUA_TNIL is 0, so a missing or nil second argument leaves the
        // defaults and anything else that is not a table ends here.
        BadArgument(L, 2, "encode", "table");
    }
    rapidjson::StringBuffer buffer;
    Encoder encoder(L, options);
    bool ok = false;
    if (options.pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        ok = encoder.Value(writer, 1);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        ok = encoder.Value(writer, 1);
    }
    // The plain "failed" covers a writer that returned false without a message from the encoder.
    if (!ok) throw detail::BindingError("json.encode: " + (encoder.error().empty() ? std::string("failed") : encoder.error()));
    lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
    return 1;
}

// --- marks ---------------------------------------------------------------------------------------

int Mark(lua_State* L, const char* metaKey, const char* fn) {
    if (lua_type(L, 1) <= LUA_TNIL) {
        // Clears the stack so that the new table lands at index 1, where the code below expects
        // the argument.
        lua_settop(L, 0);
        lua_createtable(L, 0, 0);
    } else if (lua_type(L, 1) != LUA_TTABLE) {
        BadArgument(L, 1, fn, "table");
    }
    lua_settop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, metaKey);
    // Changes the given table itself and replaces whatever metatable it had, including the other
    // mark: json.object(json.array()) ends up as an object.
    lua_setmetatable(L, 1);
    return 1;
}

int MakeArray(lua_State* L) { return Mark(L, &ARRAY_META_KEY, "array"); }
int MakeObject(lua_State* L) { return Mark(L, &OBJECT_META_KEY, "object"); }
int IsArray(lua_State* L) {
    lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && MarkOf(L, 1) == 1);
    return 1;
}
int IsObject(lua_State* L) {
    lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && MarkOf(L, 1) == 2);
    return 1;
}

// An existing mark is kept. A second opening in the same state must not replace it, since MarkOf
// compares identity and tables marked earlier would lose their kind.
void EnsureMark(lua_State* L, const char* key, const char* type) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, type);
    lua_setfield(L, -2, "__jsontype");
    // Pops the new table, so the stack is as it was on entry.
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

}  // namespace

int OpenJson(lua_State* L) {
    EnsureMark(L, &ARRAY_META_KEY, "array");
    EnsureMark(L, &OBJECT_META_KEY, "object");
    // The two tests go without Boundary, since they throw nothing and hold no C++ objects.
    static const luaL_Reg FUNCTIONS[] = {
        {"decode", &Boundary<&Decode>},
        {"encode", &Boundary<&Encode>},
        {"array", &Boundary<&MakeArray>},
        {"object", &Boundary<&MakeObject>},
        {"isarray", &IsArray},
        {"isobject", &IsObject},
        {nullptr, nullptr},
    };
    luaL_newlib(L, FUNCTIONS);
    // The same null pointer that decoding pushes; light userdata compare by address, so v ==
    // json.null holds for a decoded null.
    lua_pushlightuserdata(L, nullptr);
    lua_setfield(L, -2, "null");
    return 1;
}

}  // namespace lua
