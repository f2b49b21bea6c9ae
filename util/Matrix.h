// A small float matrix package for the 3D transforms: allocation, product,
// minors, cofactors, determinant, inverse and the z-x-z Euler rotation.
// Refusals are reported through the message helpers and leave the result
// matrix unchanged; nothing throws.
#pragma once

#include <cstdint>

// iMax rows by jMax columns; element [i][j] is rows[i][j].  The record owns
// its row block (one Alloc2DArray block); FreeMatrix frees both.
struct Matrix {
  int32_t iMax;
  int32_t jMax;
  float** rows;
};

// A new matrix with uninitialised elements; null after a report (a size
// below 1, or no memory).
Matrix* AllocMatrix(int iMax, int jMax);
void FreeMatrix(Matrix* m);

// result := left x right.  1, or 0 when the sizes do not fit or the result
// shares its rows with an operand.
int MultiplyMatrixWithMatrix(const Matrix* left, const Matrix* right, Matrix* result);

// Copies `source` without row skipRow and column skipColumn into
// `destination`, which must be at least (iMax - 1) x (jMax - 1).  1, or 0
// when it is too small.
int CopyMinorMatrix(const Matrix* source, Matrix* destination, int skipRow, int skipColumn);

// The signed minor of element (row, column); 1 for a 1 x 1 matrix.
float CalcCofactor(const Matrix* m, int row, int column);

// The determinant of a square matrix (Laplace expansion down column 0 above
// 3 x 3); 0.0 when refused.
float CalcDeterminant(const Matrix* m);

// inverse := m^-1 (transposed cofactors over the determinant).  1, or 0 when
// the sizes differ, m is singular or the two are one matrix.
int fCalcInverseMatrix(const Matrix* m, Matrix* inverse);

// A new 3 x 3 matrix Rz(a) x Rx(b) x Rz(c) (angles in radians), or null.
Matrix* AllocEulerRotationMatrix(float a, float b, float c);
