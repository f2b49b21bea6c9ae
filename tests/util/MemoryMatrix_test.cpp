#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/ScriptedUi.h"
#include "util/Matrix.h"
#include "util/Memory.h"

namespace {

Matrix* Make(int rows, int cols, std::initializer_list<float> values) {
  Matrix* m = AllocMatrix(rows, cols);
  auto it = values.begin();
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m->rows[i][j] = it != values.end() ? *it++ : 0.0f;
  return m;
}

struct MatrixDeleter {
  void operator()(Matrix* m) const { FreeMatrix(m); }
};
using MatrixPtr = std::unique_ptr<Matrix, MatrixDeleter>;

TEST(Memory, Blocks) {
  ScriptedUi ui;
  EXPECT_EQ(AllocMem(0), reinterpret_cast<void*>(uintptr_t{0x87654321}));
  EXPECT_EQ(FreeMem(AllocMem(0)), 0);

  void* block = AllocMem(kLargeAllocationBytes);  // asks nothing
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kLargeAllocationBytes);
  EXPECT_EQ(FreeMem(block), 0);
  EXPECT_TRUE(ui.Shown_().empty());

  ui.Answer("n");  // the answer does not stop the allocation
  block = AllocMem(kLargeAllocationBytes + 1);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{"Abnormally large allocation requested"});
  FreeMem(block);

  // Null, a foreign pointer and a second free are reported, not freed.
  int local = 0;
  ui.Clear();
  for (int i = 0; i < 3; ++i) ui.Answer("y");
  EXPECT_EQ(FreeMem(nullptr), 1);
  EXPECT_EQ(FreeMem(&local), 1);
  EXPECT_EQ(FreeMem(block), 1);
  EXPECT_EQ(ui.Questions(), std::vector<std::string>(3, "Attempt to free nonexistant Global mem block selector"));
}

TEST(Memory, TwoDimensionalArray) {
  ScriptedUi ui;
  void** rows = Alloc2DArray(3, 4, 4);
  ASSERT_NE(rows, nullptr);
  auto* area = reinterpret_cast<unsigned char*>(rows + 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(rows[r], area + 16 * r);
  std::memset(area, 0, 48);  // the whole row area is ours
  FreeMem(rows);

  ui.Answer("y");
  EXPECT_EQ(Alloc2DArray(-1, 4, 4), nullptr);
  ui.AnswerBox(IDOK);
  EXPECT_EQ(Alloc2DArray(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), nullptr);  // no wrapped size
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"NOT ENOUGH MEMORY"});
}

TEST(Memory, PositiveModulo) {
  const int cases[][3] = {{-1, 5, 4}, {-5, 5, 0}, {7, 5, 2}, {-6, 5, 4}, {0, 5, 0}, {-2147483647 - 1, 7, 5}};
  for (const auto& c : cases) EXPECT_EQ(PositiveModulo(c[0], c[1]), c[2]) << c[0];
  EXPECT_EQ(Square(1e20f), static_cast<double>(1e20f) * 1e20f);  // beyond any float
}

TEST(Matrix, AllocationRefusals) {
  ScriptedUi ui;
  ui.Answer("y");
  EXPECT_EQ(AllocMatrix(0, 3), nullptr);
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{"Err: AllocMatrix() of matrix with iMax=0 and jMax=3"});
}

TEST(Matrix, Multiply) {
  ScriptedUi ui;
  MatrixPtr a(Make(2, 3, {1, 2, 3, 4, 5, 6}));
  MatrixPtr b(Make(3, 2, {7, 8, 9, 10, 11, 12}));
  MatrixPtr r(Make(2, 2, {}));
  ASSERT_EQ(MultiplyMatrixWithMatrix(a.get(), b.get(), r.get()), 1);
  const float expected[2][2] = {{58, 64}, {139, 154}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(r->rows[i][j], expected[i][j]);

  MatrixPtr big(Make(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9}));
  MatrixPtr sq(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  ui.AnswerBox(IDOK);
  ui.AnswerBox(IDOK);
  ui.AnswerBox(IDOK);
  EXPECT_EQ(MultiplyMatrixWithMatrix(a.get(), a.get(), r.get()), 0);
  EXPECT_EQ(MultiplyMatrixWithMatrix(a.get(), b.get(), big.get()), 0);
  EXPECT_EQ(MultiplyMatrixWithMatrix(sq.get(), big.get(), sq.get()), 0);
  const std::vector<std::string> texts = {
      "Left Matrix (2x3) can't be multiplied with right matrix (2x3)",
      "Left Matrix (2x3) * right matrix (3x2) can't be returned to result matrix (3x3)",
      "Left Matrix or right matrix are equal to result matrix. They should be different during multiplication.",
  };
  EXPECT_EQ(ui.Boxes(), texts);
  EXPECT_EQ(ui.Shown_()[0].caption, "Error in MultiplyMatrixWithMatrix()");
  EXPECT_EQ(big->rows[2][2], 9.0f);  // refusals leave the result alone
  EXPECT_EQ(sq->rows[0][0], 1.0f);
}

TEST(Matrix, Determinants) {
  ScriptedUi ui;
  struct Case {
    int n;
    std::initializer_list<float> values;
    float det;
  } cases[] = {
      {1, {-4}, -4},
      {2, {3, 8, 4, 6}, -14},
      {3, {6, 1, 1, 4, -2, 5, 2, 8, 7}, -306},
      {4, {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0}, 30},
      {5, {2, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 5, 0, 1, 1, 1, 1, 6}, 720},
  };
  for (const Case& c : cases) {
    MatrixPtr m(Make(c.n, c.n, c.values));
    EXPECT_FLOAT_EQ(CalcDeterminant(m.get()), c.det) << c.n;
  }
  MatrixPtr rect(Make(2, 3, {}));
  ui.Answer("y");
  EXPECT_EQ(CalcDeterminant(rect.get()), 0.0f);
  EXPECT_EQ(ui.Questions().back(), "Err: CalcDeterminant() of matrix with iMax!=jMax");
}

TEST(Matrix, Inverse) {
  ScriptedUi ui;
  for (int n : {1, 2, 3, 4}) {
    MatrixPtr m(Make(n, n, {}));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) m->rows[i][j] = static_cast<float>(i == j ? 4 + i : (i * 3 + j) % 5 - 2);
    MatrixPtr inv(Make(n, n, {}));
    ASSERT_EQ(fCalcInverseMatrix(m.get(), inv.get()), 1) << n;
    MatrixPtr product(Make(n, n, {}));
    ASSERT_EQ(MultiplyMatrixWithMatrix(m.get(), inv.get(), product.get()), 1);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_NEAR(product->rows[i][j], i == j ? 1.0 : 0.0, 1e-5) << n;
  }
  MatrixPtr one(Make(1, 1, {4}));
  MatrixPtr oneInv(Make(1, 1, {}));
  ASSERT_EQ(fCalcInverseMatrix(one.get(), oneInv.get()), 1);
  EXPECT_EQ(oneInv->rows[0][0], 0.25f);

  // Singular, mismatched and aliased matrices are refused; the result is untouched.
  MatrixPtr singular(Make(3, 3, {1, 2, 3, 2, 4, 6, 1, 1, 1}));
  MatrixPtr out(Make(3, 3, {7, 7, 7, 7, 7, 7, 7, 7, 7}));
  MatrixPtr small(Make(2, 2, {1, 0, 0, 1}));
  for (int i = 0; i < 3; ++i) ui.Answer("y");
  EXPECT_EQ(fCalcInverseMatrix(singular.get(), out.get()), 0);
  EXPECT_EQ(fCalcInverseMatrix(small.get(), out.get()), 0);
  EXPECT_EQ(fCalcInverseMatrix(small.get(), small.get()), 0);
  EXPECT_EQ(ui.Questions()[0], "Err: fCalcInverseMatrix() of matrix with Determinant 0.0");
  EXPECT_EQ(ui.Questions()[1], "Err: fCalcInverseMatrix() of matrix with iMax=2 and jMax=2");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out->rows[i][j], 7.0f);
  EXPECT_EQ(small->rows[0][0], 1.0f);
}

TEST(Matrix, EulerRotation) {
  ScriptedUi ui;
  MatrixPtr id(AllocEulerRotationMatrix(0, 0, 0));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(id->rows[i][j], i == j ? 1.0f : 0.0f);

  const float a = 0.7f;
  MatrixPtr rz(AllocEulerRotationMatrix(a, 0, 0));
  const float c = std::cos(a), s = std::sin(a);
  const float expected[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(rz->rows[i][j], expected[i][j], 1e-6);

  // General angles: the product Rz(a) Rx(b) Rz(c), orthonormal, determinant 1.
  const float b = -1.1f, g = 2.3f;
  MatrixPtr m(AllocEulerRotationMatrix(a, b, g));
  MatrixPtr za(AllocEulerRotationMatrix(a, 0, 0)), zc(AllocEulerRotationMatrix(g, 0, 0));
  MatrixPtr x(Make(3, 3, {1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b)}));
  MatrixPtr t(Make(3, 3, {})), p(Make(3, 3, {}));
  MultiplyMatrixWithMatrix(za.get(), x.get(), t.get());
  MultiplyMatrixWithMatrix(t.get(), zc.get(), p.get());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m->rows[i][j], p->rows[i][j], 1e-5);
  EXPECT_NEAR(CalcDeterminant(m.get()), 1.0f, 1e-5);
}

}  // namespace
