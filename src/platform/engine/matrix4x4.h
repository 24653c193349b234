// 4x4 matrix for column vectors (M * v), stored by rows: m[row][column].
//
// Projections follow the usual graphics convention: view space looks down -Z, clip space has
// x, y, z in [-w, w]. Inverse of a singular matrix is the zero matrix (callers check `Determinant`
// when it matters).
#pragma once

#include "platform/engine/math.h"
#include "platform/engine/vector4.h"

namespace engine {

struct Matrix4x4 {
    float m[4][4] = {};

    static Matrix4x4 Identity();
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    // Translation * rotation * scale: the placement of a node.
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    // Vertical field of view in degrees; aspect = width / height.
    static Matrix4x4 Perspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    float operator()(int row, int column) const { return m[row][column]; }
    float& operator()(int row, int column) { return m[row][column]; }
    Vector4 GetColumn(int i) const { return {m[0][i], m[1][i], m[2][i], m[3][i]}; }
    Vector4 GetRow(int i) const { return {m[i][0], m[i][1], m[i][2], m[i][3]}; }

    Matrix4x4 Transposed() const;
    float Determinant() const;
    Matrix4x4 Inverse() const;
    bool IsIdentity() const { return *this == Identity(); }

    // A point with the projective divide (w of 0 leaves x, y, z undivided).
    Vector3 MultiplyPoint(Vector3 p) const;
    // A point of an affine matrix (no divide): faster, the usual case for placements.
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    // A direction: rotation and scale only.
    Vector3 MultiplyVector(Vector3 v) const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
};

}  // namespace engine
