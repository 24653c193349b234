// The binding layer's description of what it bound (the listing and the editor annotations), and
// second names of classes.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/lua/binding.h"
#include "platform/lua/binding_catalog.h"
#include "lua_fixture.h"

namespace {

// Square is bound with this as its base, so id, Id and SetId reach a Square by inheritance. The
// listing and error tests depend on that.
struct Shape {
    virtual ~Shape() = default;
    int id = 3;
    int Id() const { return id; }
};
struct Square : Shape {
    float side = 1;
    explicit Square(float s) : side(s) {}
    float Area() const { return side * side; }
    // A tuple becomes several Lua results: this one is listed as "number, number".
    std::tuple<float, float> Size() const { return {side, side}; }
};
enum class Hue { Red = 1, Blue = 5 };

// The aliases come last because Alias needs its target to be bound already and throws
// std::logic_error otherwise.
void BindShapes(lua::Binder& b) {
    b.Class<Shape>("Geo.Shape")
        .Constructor<>()
        .Property("id", &Shape::Id, [](Shape& s, int v) { s.id = v; })
        .Method("Id", &Shape::Id)
        .Method("SetId", [](Shape& s, int v) { s.id = v; });
    // Params names the arguments of the entry added just before it: first the constructor's, then
    // those of the first Scale. The second Scale stays unnamed, which the annotation test needs
    // for its arg1 and arg2. The Out parameter of Split is not an argument in Lua but a further
    // result after the returned one, so a side of 4 gives 4 and 2.
    b.Class<Square>("Geo.Square")
        .Base<Shape>()
        .Constructor<float>()
        .Params({"side"})
        .Constant("SIDES", 4)
        .StaticProperty("count", [] { return 2; }, [](int) {})
        .StaticFunction("Unit", [] { return std::make_unique<Square>(1.0f); })
        .Field("side", &Square::side)
        .Method("Area", &Square::Area)
        .Method("Scale", [](Square& s, float f) { s.side *= f; })
        .Params({"factor"})
        .Method("Scale", [](Square& s, float fx, std::optional<std::string> note) { s.side *= fx; (void)note; })
        .Method("Size", &Square::Size)
        .Method("Split", [](const Square& s, lua::Out<float>& half) { half.value = s.side / 2; return s.side; });
    b.Enum<Hue>("Geo.Hue").Value("Red", Hue::Red).Value("Blue", Hue::Blue);
    b.Function("Geo.Distance", [](double a, double c) { return c - a; }).Params({"from", "to"});
    b.Alias("Square", "Geo.Square").Alias("Hue", "Geo.Hue");
}

class BindingCatalogTest : public luatest::LuaTest {
protected:
    // The fixture builds its environment from these options, so the bindings exist before a test
    // body starts.
    lua::EnvOptions Options() override {
        lua::EnvOptions o;
        o.registeredBindings = false;
        o.bindings.push_back(&BindShapes);
        return o;
    }
};

TEST_F(BindingCatalogTest, TheListingShowsEveryKindOfMemberWithItsLuaTypes) {
    const std::string listing = lua::FormatListing(lua::DescribeBindings(env->state()));
    // Each string is one unbroken block, so it also fixes the order and indentation of the
    // members. Aliases come out with Hue before Square, although BindShapes adds Square first. An
    // optional argument shows as "string?".
    const char* lines[] = {
        "class Geo.Shape\n  constructor(): Geo.Shape\n  property id: integer\n  method Id(): integer\n  method SetId(integer)\n",
        "class Geo.Square : Geo.Shape\n  constructor(side: number): Geo.Square\n  constant SIDES: integer\n"
        "  static property count: integer\n  static Unit(): Geo.Square\n  property side: number\n"
        "  method Area(): number\n  method Scale(factor: number)\n  method Scale(number, string?)\n"
        "  method Size(): number, number\n  method Split(): number, number\n",
        "enum Geo.Hue\n  Red = 1\n  Blue = 5\n",
        "function Geo.Distance(from: number, to: number): number\n",
        "alias Hue = Geo.Hue\nalias Square = Geo.Square\n",
    };
    for (const char* expected : lines) EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n--- in:\n" << listing;
    // Inherited members belong to the base's entry only.
    EXPECT_EQ(listing.find("class Geo.Square : Geo.Shape\n  constructor(side: number): Geo.Square\n  constant SIDES: integer\n  static property count: integer\n  static Unit(): Geo.Square\n  property id"), std::string::npos);
}

// An inherited member's error names the class of the object the script called it on.
TEST_F(BindingCatalogTest, ErrorsOfInheritedMembersNameTheObjectsClass) {
    // Argument numbers leave out self, so the 'x' in SetId('x') is #1. In the call with a dot, 5
    // stands where the object should be; with no object to take a class from, the message names
    // the declaring class, Geo.Shape. A failed overload choice lists the given types instead of
    // blaming one argument.
    const std::pair<const char*, const char*> cases[] = {
        {"Geo.Square(2):SetId('x')", "bad argument #1 to 'Geo.Square:SetId' (number expected, got string)"},
        {"Geo.Shape():SetId('x')", "bad argument #1 to 'Geo.Shape:SetId' (number expected, got string)"},
        {"Geo.Square(2).id = 'x'", "bad argument #1 to 'Geo.Square.id' (number expected, got string)"},
        {"Geo.Square.SetId(5, 1)", "bad self in call to 'Geo.Shape:SetId' (Geo.Shape expected, got number)"},
        {"Geo.Square(2):Scale({})", "no overload of 'Geo.Square:Scale' takes (table)"},
    };
    // On a failure ErrorOf runs the snippet a second time for the output, so snippets must give
    // the same error when repeated.
    for (const auto& [code, message] : cases) EXPECT_NE(ErrorOf(code).find(message), std::string::npos) << code << ": " << ErrorOf(code);
}

TEST_F(BindingCatalogTest, AnAliasIsTheSameClassUnderASecondName) {
    // rawequal bypasses metamethods, so this proves one shared table, not two that merely compare
    // equal.
    EXPECT_TRUE(Eval<bool>("rawequal(Square, Geo.Square) and rawequal(Hue, Geo.Hue)"));
    EXPECT_FLOAT_EQ(Eval<float>("Square(3):Area()"), 9.0f);
    EXPECT_EQ(Eval<int>("Hue.Blue"), 5);
    lua::Binder binder(env->state());
    // The target was not bound, and the failed call must not leave a half-made global behind,
    // which the next line checks.
    EXPECT_THROW(binder.Alias("Circle", "Geo.Circle"), std::logic_error);
    EXPECT_TRUE(Eval<bool>("Circle == nil"));
}

TEST_F(BindingCatalogTest, TheAnnotationsAreLuaWithClassesFieldsParametersAndOverloads) {
    const std::string text = lua::FormatAnnotations(lua::DescribeBindings(env->state()));
    // Compiling proves that the text is valid Lua without running it. To Lua the annotation tags
    // are plain comments, so mistakes in them show up only in the fragments below.
    const auto compiled = env->Compile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "=annotations");
    EXPECT_TRUE(compiled.ok) << compiled.error;
    // The first Scale supplies the function stub; the other becomes an overload line with self
    // written out and arg1 and arg2 for its unnamed arguments. The class block runs without a gap
    // from its heading to the stub, so an inherited id field appearing there would fail the match.
    const char* fragments[] = {
        "Geo = Geo or {}\n",
        "---@class Geo.Square : Geo.Shape\n---@field SIDES integer\n---@field count integer\n---@field side number\n"
        "---@overload fun(side: number): Geo.Square\nGeo.Square = {}\n",
        "---@overload fun(self: Geo.Square, arg1: number, arg2: string?)\n---@param factor number\nfunction Geo.Square:Scale(factor) end\n",
        "---@return number\n---@return number\nfunction Geo.Square:Split() end\n",
        "---@param from number\n---@param to number\n---@return number\nfunction Geo.Distance(from, to) end\n",
        "---@enum Geo.Hue\nGeo.Hue = {\n    Red = 1,\n    Blue = 5,\n}\n",
        "---@type Geo.Square\nSquare = Geo.Square\n",
    };
    for (const char* expected : fragments) EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n--- in:\n" << text;
}

}  // namespace
