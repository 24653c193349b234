/*
 * Checks that JNI method descriptors parse into the expected parameter and result kinds, and that
 * argument lists are then checked against the parsed signature. On failure the parser returns
 * something that tests as false and writes its reason to the error string. The argument check
 * returns an empty string when the call fits and otherwise a message. That message is compared
 * word for word here, so rewording one breaks these tests.
 */
#include "platform/java/signature.h"

#include <gtest/gtest.h>

namespace java {
namespace {

TEST(SignatureTest, MethodDescriptorsTheBridgeCarries) {
    struct Case {
        const char* descriptor;
        std::vector<TypeKind> parameters;
        TypeKind result;
    };
    // String has kinds of its own, alone and as an array element. Other classes such as Activity
    // come out as Object, and Object[] as ObjectArray.
    const Case cases[] = {
        {"()V", {}, TypeKind::Void},
        {"()Ljava/lang/String;", {}, TypeKind::String},
        {"(Landroid/app/Activity;Ljava/lang/String;)Ljava/lang/String;", {TypeKind::Object, TypeKind::String},
         TypeKind::String},
        {"(DLjava/lang/String;D)V", {TypeKind::Double, TypeKind::String, TypeKind::Double}, TypeKind::Void},
        {"(J)V", {TypeKind::Long}, TypeKind::Void},
        {"(ZIJD)Z", {TypeKind::Boolean, TypeKind::Int, TypeKind::Long, TypeKind::Double}, TypeKind::Boolean},
        {"([I[J[D[Z[B[Ljava/lang/String;)[Ljava/lang/Object;",
         {TypeKind::IntArray, TypeKind::LongArray, TypeKind::DoubleArray, TypeKind::BooleanArray, TypeKind::ByteArray,
          TypeKind::StringArray},
         TypeKind::ObjectArray},
    };
    for (const Case& c : cases) {
        std::string error;
        auto parsed = ParseMethodSignature(c.descriptor, &error);
        ASSERT_TRUE(parsed) << c.descriptor << ": " << error;
        // This must stop the test on a mismatch: the loop below indexes the parsed list by the
        // expected count and would read past the end of a shorter one.
        ASSERT_EQ(parsed->parameters.size(), c.parameters.size()) << c.descriptor;
        for (std::size_t i = 0; i < c.parameters.size(); ++i)
            EXPECT_EQ(parsed->parameters[i].kind, c.parameters[i]) << c.descriptor << " #" << i;
        EXPECT_EQ(parsed->result.kind, c.result) << c.descriptor;
    }
}

TEST(SignatureTest, MalformedOrUnsupportedDescriptorsAreRefusedWithAReason) {
    // "()" lacks a result, "(V)V" takes void as a parameter, "()II" has text left after the result
    // and "(L;)V" an empty class name. "(F)V", "(S)V" and "([[I)V" are well-formed JNI, but of
    // kinds not supported here.
    for (const char* bad : {"", "V", "(", "()", "(V)V", "(I", "()II", "(Ljava/lang/String)V", "(L;)V", "(F)V", "([[I)V",
                            "(S)V", "()X"}) {
        std::string error;
        EXPECT_FALSE(ParseMethodSignature(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SignatureTest, ArgumentsMustMatchExactly) {
    auto sig = ParseMethodSignature("(ILjava/lang/String;JLandroid/app/Activity;[I)V", nullptr);
    ASSERT_TRUE(sig);
    using V = std::vector<Value>;
    EXPECT_EQ(CheckArguments(*sig, V{1, "a", std::int64_t{2}, Object(), IntArray{1}}), "");
    EXPECT_EQ(CheckArguments(*sig, V{1, Null{}, std::int64_t{2}, Null{}, Null{}}), "");  // null for references
    // An int is no long: the caller must widen (as the analytics level is).
    EXPECT_EQ(CheckArguments(*sig, V{1, "a", 2, Object(), IntArray{}}), "argument 3: J expected, int given");
    // Argument positions in the messages count from 1.
    EXPECT_EQ(CheckArguments(*sig, V{true, "a", std::int64_t{2}, Object(), IntArray{}}),
              "argument 1: I expected, boolean given");
    EXPECT_EQ(CheckArguments(*sig, V{1}), "5 arguments expected, 1 given");
    // Text fits where Java takes a String as a supertype, not where another class is expected.
    auto objects = ParseMethodSignature("(Ljava/lang/Object;Ljava/lang/CharSequence;)V", nullptr);
    ASSERT_TRUE(objects);
    EXPECT_EQ(CheckArguments(*objects, V{"a", "b"}), "");
    EXPECT_EQ(CheckArguments(*sig, V{1, "a", std::int64_t{2}, "activity?", Null{}}),
              "argument 4: Landroid/app/Activity; expected, string given");
    EXPECT_EQ(Describe(IntArray{1, -2}), "int[2] {1, -2}");
    EXPECT_EQ(Describe(StringArray{"a"}), "string[1] {\"a\"}");
    // Eight elements are printed before the ellipsis; the bracketed count still gives the full
    // length, 9.
    EXPECT_EQ(Describe(IntArray(9, 0)), "int[9] {0, 0, 0, 0, 0, 0, 0, 0, ...}");
    // A C string is text, never a boolean.
    EXPECT_TRUE(Value("x").Is<std::string>());
    EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).IsNull());
}

}  // namespace
}  // namespace java
