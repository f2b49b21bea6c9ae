/*
 * Checks the matrix and vector arithmetic on small cases worked by hand. Vectors are rows
 * multiplied from the left, so a translation sits in row 3 of the matrix. Inversion and the
 * division by w report failure through their result and leave the values they were given as they
 * were.
 */
#include "render3d/Matrix4.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedUi.h"

namespace {

TEST(CMatrix4, StartsAtZeroAndCopies) {
  CMatrix4 m;
  for (float f : m.m) EXPECT_EQ(f, 0.0f);
  CVector4 v;
  EXPECT_EQ(v, CVector4(0, 0, 0, 0));
  CMatrix4 t = CMatrix4::Translation(1, 2, 3);
  m.Copy(t);
  EXPECT_EQ(m, t);
  EXPECT_EQ(m.At(3, 2), 3.0f);
  EXPECT_EQ(m.m[14], 3.0f);  // row 3, column 2
}

TEST(CMatrix4, Invert) {
  CMatrix4 result;
  ASSERT_TRUE(CMatrix4::Identity().Invert(result));
  EXPECT_EQ(result, CMatrix4::Identity());

  // A translation with a scale: the inverse undoes it.
  CMatrix4 m = CMatrix4::Translation(10, 20, 30);
  // With the x scale, p goes to q = (1 * 2 + 10, 22, 33, 1), and the inverse gives x = (12 - 10) /
  // 2 = 1.
  m.At(0, 0) = 2.0f;
  ASSERT_TRUE(m.Invert(result));
  CVector4 p(1, 2, 3, 1), q, back;
  TransformVector4(q, p, m);
  TransformVector4(back, q, result);
  EXPECT_NEAR(back.x, 1.0f, 1e-5);
  EXPECT_NEAR(back.y, 2.0f, 1e-5);
  EXPECT_NEAR(back.z, 3.0f, 1e-5);
  EXPECT_NEAR(back.w, 1.0f, 1e-6);

  // No inverse: false, the result untouched (the matrix helpers report it).
  ScriptedUi ui;
  // The failing Invert has to use up this answer, which AllAnswersUsed checks below.
  ui.Answer("y");
  CMatrix4 singular = CMatrix4::Identity();
  // A zero row makes the determinant 0.
  for (int c = 0; c < 4; ++c) singular.At(2, c) = 0.0f;
  const CMatrix4 before = CMatrix4::Translation(7, 8, 9);
  result = before;
  EXPECT_FALSE(singular.Invert(result));
  EXPECT_EQ(result, before);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST(CVector4, TransformAndDivideByW) {
  CVector4 r;
  EXPECT_EQ(TransformVector4(r, CVector4(1, 2, 3, 1), CMatrix4::Translation(10, 20, 30)), CVector4(11, 22, 33, 1));
  EXPECT_EQ(r, CVector4(11, 22, 33, 1));
  // Row vector times matrix: column c sums x M[0][c] + ... + w M[3][c].
  CMatrix4 m;
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
  TransformVector4(r, CVector4(1, 0, 0, 2), m);
  EXPECT_EQ(r, CVector4(0 + 24, 1 + 26, 2 + 28, 3 + 30));

  CVector4 v(2, 4, 6, 2);
  EXPECT_TRUE(v.DivideByW());
  EXPECT_EQ(v, CVector4(1, 2, 3, 1));
  // With w = 0 there is no quotient, so the components must stay.
  CVector4 atInfinity(2, 4, 6, 0);
  EXPECT_FALSE(atInfinity.DivideByW());
  EXPECT_EQ(atInfinity, CVector4(2, 4, 6, 0));
}

}  // namespace
