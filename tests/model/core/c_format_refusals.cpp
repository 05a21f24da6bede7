// Compiled, not run: each REFUSE_* switch adds one layout whose values do not fit it, which
// must stop the compilation; without a switch the file compiles.
#include <cstdint>
#include <string>

#include "c_format.h"

std::string layouts_that_compile(int64_t n, double x, const char* s) {
  std::string out = c_format("%ld %6.2lf %s %04d_%s %*d %%", n, x, s, n, s, 3, n);
#if defined(REFUSE_TOO_FEW_VALUES)
  out += c_format("%d %d", n);
#elif defined(REFUSE_TOO_MANY_VALUES)
  out += c_format("%d", n, n);
#elif defined(REFUSE_NUMBER_AS_TEXT)
  out += c_format("%s", n);
#elif defined(REFUSE_TEXT_AS_NUMBER)
  out += c_format("%ld", s);
#elif defined(REFUSE_REAL_AS_INTEGER)
  out += c_format("%d", x);
#elif defined(REFUSE_WRITE_BACK)
  out += c_format("%n", n);
#elif defined(REFUSE_UNFINISHED_CONVERSION)
  out += c_format("100%", n);
#endif
  return out;
}
