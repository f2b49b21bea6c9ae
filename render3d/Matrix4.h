// 4 x 4 float matrices and homogeneous 4-vectors for the scene transforms:
// row-major (element of row r and column c at 4r + c), transforming row
// vectors (point times matrix).
#pragma once

struct CMatrix4 {
  // All 16 elements 0.
  CMatrix4() = default;

  static CMatrix4 Identity();
  // Identity with (x, y, z) in the last row.
  static CMatrix4 Translation(float x, float y, float z);

  float& At(int row, int column) { return m[4 * row + column]; }
  float At(int row, int column) const { return m[4 * row + column]; }

  void Copy(const CMatrix4& source) { *this = source; }
  // The inverse into `result`; false (result untouched) when a work matrix
  // cannot be had or the matrix has no inverse.
  bool Invert(CMatrix4& result) const;

  bool operator==(const CMatrix4& other) const = default;

  float m[16] = {};
};

struct CVector4 {
  CVector4() = default;
  CVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // x, y, z divided by w and w set to 1; false (unchanged) when w is 0.
  bool DivideByW();

  bool operator==(const CVector4& other) const = default;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// result := vector x matrix (row vector), summed in double; returns result.
CVector4& TransformVector4(CVector4& result, const CVector4& vector, const CMatrix4& matrix);
