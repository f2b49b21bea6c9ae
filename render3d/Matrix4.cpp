/*
 * Builds, inverts and applies 4 x 4 transforms for row vectors, which is why a translation sits in
 * the last row: (1, 2, 3, 1) moved by (10, 0, 0) becomes (11, 2, 3, 1).
 */
#include "render3d/Matrix4.h"

#include "util/Matrix.h"

CMatrix4 CMatrix4::Identity() {
  CMatrix4 r;
  for (int i = 0; i < 4; ++i) r.At(i, i) = 1.0f;
  return r;
}

CMatrix4 CMatrix4::Translation(float x, float y, float z) {
  CMatrix4 r = Identity();
  r.At(3, 0) = x;
  r.At(3, 1) = y;
  r.At(3, 2) = z;
  return r;
}

bool CMatrix4::Invert(CMatrix4& result) const {
  Matrix* source = AllocMatrix(4, 4);
  Matrix* inverse = AllocMatrix(4, 4);
  bool ok = source && inverse;
  if (ok) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) source->rows[r][c] = At(r, c);
    ok = fCalcInverseMatrix(source, inverse) != 0;
  }
  // The elements were copied out before inverting, so `result` may be this very matrix.
  if (ok)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) result.At(r, c) = inverse->rows[r][c];
  FreeMatrix(source);
  FreeMatrix(inverse);
  return ok;
}

bool CVector4::DivideByW() {
  if (w == 0.0f) return false;
  x /= w;
  y /= w;
  z /= w;
  w = 1.0f;
  return true;
}

CVector4& TransformVector4(CVector4& result, const CVector4& vector, const CMatrix4& matrix) {
  // Input is copied here and output gathered in `out`, so `result` and `vector` may be the same
  // object.
  const double v[4] = {vector.x, vector.y, vector.z, vector.w};
  float out[4];
  for (int c = 0; c < 4; ++c) {
    double sum = 0.0;
    for (int r = 0; r < 4; ++r) sum += v[r] * matrix.At(r, c);
    out[c] = static_cast<float>(sum);
  }
  result = CVector4(out[0], out[1], out[2], out[3]);
  return result;
}
