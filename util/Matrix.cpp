/*
 * Does dense float matrix arithmetic on heap records whose rows sit in one Alloc2DArray block.
 * Determinant and Cofactor call each other, each level copying a smaller minor through
 * CopyMinorMatrix until 3 x 3 or less is left. The public cofactor, determinant and inverse
 * functions check for null and for a square shape before entering that recursion.
 */
#include "util/Matrix.h"

#include <cmath>
#include <new>

#include "util/Memory.h"
#include "util/Messages.h"

namespace {

constexpr const char* kMultiplyCaption = "Error in MultiplyMatrixWithMatrix()";

float At(const Matrix* m, int i, int j) { return m->rows[i][j]; }

// The determinant; false when a minor could not be allocated.
bool Determinant(const Matrix* m, float& det);

// The signed minor of (row, column) of a square n x n matrix, n >= 1.
bool Cofactor(const Matrix* m, int row, int column, float& cofactor) {
  const int n = m->iMax;
  // A 1 x 1 matrix has no minor, and AllocMatrix refuses size 0; the value 1 makes the inverse of
  // {5} come out as 1 / 5.
  if (n == 1) {
    cofactor = 1.0f;
    return true;
  }
  Matrix* minor = AllocMatrix(n - 1, n - 1);
  if (!minor) return false;
  CopyMinorMatrix(m, minor, row, column);
  float det = 0.0f;
  const bool ok = Determinant(minor, det);
  FreeMatrix(minor);
  // Signs alternate like a chessboard: (0,0) is plus, (1,0) minus, (1,1) plus.
  cofactor = (row + column) % 2 ? -det : det;
  return ok;
}

bool Determinant(const Matrix* m, float& det) {
  const int n = m->iMax;
  if (n == 1) {
    det = At(m, 0, 0);
    return true;
  }
  if (n == 2) {
    det = At(m, 1, 1) * At(m, 0, 0) - At(m, 0, 1) * At(m, 1, 0);
    return true;
  }
  // Sarrus' rule: three diagonal products minus the three opposite ones. It needs no allocation
  // and ends the recursion for larger matrices.
  if (n == 3) {
    det = At(m, 0, 1) * At(m, 1, 2) * At(m, 2, 0) + At(m, 1, 1) * At(m, 2, 2) * At(m, 0, 0) +
          At(m, 2, 1) * At(m, 1, 0) * At(m, 0, 2) - At(m, 1, 1) * At(m, 2, 0) * At(m, 0, 2) -
          At(m, 0, 1) * At(m, 1, 0) * At(m, 2, 2) - At(m, 2, 1) * At(m, 1, 2) * At(m, 0, 0);
    return true;
  }
  // The answer isn't used, so the calculation goes on. The work grows factorially: a 10 x 10
  // matrix already needs 10 * 9 * 8 * 7 * 6 * 5 * 4 = 604800 determinants of 3 x 3.
  if (n > 16) PrGetch("Err: CalcDeterminant() of matrix with iMax probably too large");
  // One minor serves all n terms, since each pass overwrites it completely.
  Matrix* minor = AllocMatrix(n - 1, n - 1);
  if (!minor) {
    det = 0.0f;
    return false;
  }
  float acc = 0.0f;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    CopyMinorMatrix(m, minor, i, 0);
    float sub = 0.0f;
    ok = Determinant(minor, sub);
    const float sign = i % 2 ? -1.0f : 1.0f;
    acc = acc + sign * sub * At(m, i, 0);
  }
  FreeMatrix(minor);
  // A partial sum is never handed out; a failure gives 0.0, which fCalcInverseMatrix then refuses
  // like a singular matrix.
  det = ok ? acc : 0.0f;
  return ok;
}

}  // namespace

Matrix* AllocMatrix(int iMax, int jMax) {
  if (iMax <= 0 || jMax <= 0) {
    PrGetch("Err: AllocMatrix() of matrix with iMax=%d and jMax=%d", iMax, jMax);
    return nullptr;
  }
  void* block = AllocMem(sizeof(Matrix));
  if (!block) return nullptr;
  float** rows = reinterpret_cast<float**>(Alloc2DArray(iMax, jMax, static_cast<int>(sizeof(float))));
  if (!rows) {
    // The record is given back when the rows fail, so the caller gets both or nothing.
    FreeMem(block);
    return nullptr;
  }
  return new (block) Matrix{iMax, jMax, rows};
}

void FreeMatrix(Matrix* m) {
  if (!m) return;
  // The rows go first, as their address is kept in the record.
  if (m->rows) FreeMem(m->rows);
  FreeMem(m);
}

int MultiplyMatrixWithMatrix(const Matrix* left, const Matrix* right, Matrix* result) {
  if (!left || !right || !result) return 0;
  if (left->jMax != right->iMax) {
    PrMessageBox(kMultiplyCaption, MB_OK, "Left Matrix (%dx%d) can't be multiplied with right matrix (%dx%d)",
                 left->iMax, left->jMax, right->iMax, right->jMax);
    return 0;
  }
  if (result->iMax != left->iMax || result->jMax != right->jMax) {
    PrMessageBox(kMultiplyCaption, MB_OK,
                 "Left Matrix (%dx%d) * right matrix (%dx%d) can't be returned to result matrix (%dx%d)", left->iMax,
                 left->jMax, right->iMax, right->jMax, result->iMax, result->jMax);
    return 0;
  }
  // Elements are written while the operands are still being read, so a shared row block would feed
  // finished results back into later sums.
  if (result == left || result == right || result->rows == left->rows || result->rows == right->rows) {
    PrMessageBox(kMultiplyCaption, MB_OK,
                 "Left Matrix or right matrix are equal to result matrix. They should be different during "
                 "multiplication.");
    return 0;
  }
  for (int i = result->iMax - 1; i >= 0; --i) {
    for (int j = result->jMax - 1; j >= 0; --j) {
      double sum = 0.0;
      for (int k = left->jMax - 1; k >= 0; --k) sum += static_cast<double>(right->rows[k][j]) * left->rows[i][k];
      result->rows[i][j] = static_cast<float>(sum);
    }
  }
  return 1;
}

int CopyMinorMatrix(const Matrix* source, Matrix* destination, int skipRow, int skipColumn) {
  // An index outside the source skips nothing, so skipRow = -1 needs room for all rows.
  const int rowsNeeded = source->iMax - (skipRow >= 0 && skipRow < source->iMax ? 1 : 0);
  const int columnsNeeded = source->jMax - (skipColumn >= 0 && skipColumn < source->jMax ? 1 : 0);
  if (destination->iMax < rowsNeeded || destination->jMax < columnsNeeded) return 0;
  int di = 0;
  for (int i = 0; i < source->iMax; ++i) {
    // di moves only for kept rows: leaving out row 1 of 3 sends source row 2 to destination row 1.
    if (i == skipRow) continue;
    int dj = 0;
    for (int j = 0; j < source->jMax; ++j) {
      if (j == skipColumn) continue;
      destination->rows[di][dj++] = source->rows[i][j];
    }
    ++di;
  }
  return 1;
}

float CalcCofactor(const Matrix* m, int row, int column) {
  if (!m || m->iMax != m->jMax || m->iMax <= 0) return 0.0f;
  float cofactor = 0.0f;
  Cofactor(m, row, column, cofactor);
  return cofactor;
}

float CalcDeterminant(const Matrix* m) {
  if (!m) return 0.0f;
  if (m->iMax != m->jMax) {
    PrGetch("Err: CalcDeterminant() of matrix with iMax!=jMax");
    return 0.0f;
  }
  if (m->iMax <= 0) {
    PrGetch("Err: CalcDeterminant() of matrix with iMax<=0");
    return 0.0f;
  }
  float det = 0.0f;
  Determinant(m, det);
  return det;
}

int fCalcInverseMatrix(const Matrix* m, Matrix* inverse) {
  if (!m || !inverse) return 0;
  if (m->iMax != m->jMax || m->iMax < 1 || inverse->iMax != m->iMax || inverse->jMax != m->jMax) {
    PrGetch("Err: fCalcInverseMatrix() of matrix with iMax=%d and jMax=%d", m->iMax, m->jMax);
    return 0;
  }
  if (inverse == m || inverse->rows == m->rows) {
    PrGetch("Err: fCalcInverseMatrix() into the matrix itself: source and result must be different matrices");
    return 0;
  }
  const float det = CalcDeterminant(m);
  // NaN compares unequal to 0.0f, so it needs its own test.
  if (det == 0.0f || std::isnan(det)) {
    PrGetch("Err: fCalcInverseMatrix() of matrix with Determinant 0.0");
    return 0;
  }
  // Into a scratch matrix first, so a failure leaves the result untouched.
  const int n = m->iMax;
  Matrix* scratch = AllocMatrix(n, n);
  if (!scratch) return 0;
  for (int i = n - 1; i >= 0; --i) {
    for (int j = n - 1; j >= 0; --j) {
      float cofactor = 0.0f;
      // Row and column are swapped to transpose. For {1 2; 3 4} the determinant is -2; element
      // [0][1] takes the cofactor of (1,0), which is -2, and becomes -2 / -2 = 1.
      if (!Cofactor(m, j, i, cofactor)) {
        FreeMatrix(scratch);
        return 0;
      }
      scratch->rows[i][j] = cofactor / det;
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) inverse->rows[i][j] = scratch->rows[i][j];
  FreeMatrix(scratch);
  return 1;
}

Matrix* AllocEulerRotationMatrix(float a, float b, float c) {
  Matrix* m = AllocMatrix(3, 3);
  if (!m) return nullptr;
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cc = std::cos(c), sc = std::sin(c);
  // With b = 0 the two z turns add up: the top left element becomes cos(a)cos(c) - sin(a)sin(c) =
  // cos(a + c). With all angles 0 the result is the identity.
  const double e[3][3] = {
      {ca * cc - sa * cb * sc, -ca * sc - sa * cb * cc, sa * sb},
      {sa * cc + ca * cb * sc, ca * cb * cc - sa * sc, -ca * sb},
      {sb * sc, sb * cc, cb},
  };
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->rows[i][j] = static_cast<float>(e[i][j]);
  return m;
}
