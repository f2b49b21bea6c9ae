// Must not compile with the project's warnings: data passed as a format.
#include <cstdio>
void Report(const char* data) { std::printf(data); }
