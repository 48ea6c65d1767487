/*
 * Tests cmath_call, which takes a function's name and a value and returns a complex number, a
 * float, a tuple or a bool depending on the name. One table fixes results at branch cuts, extreme
 * magnitudes and signed zeros, and another compares ordinary points with std::complex. The error
 * table pins down which failure is reported and under which name. The last test covers polar,
 * phase and the predicates, whose results are not complex.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>

#include "numeric/pymath.h"
#include "test_values.h"

namespace vq {
namespace pycmath_test {

using testval::same_double;

// The double nearest to pi, not pi itself, which is why exp(1+pi i) below has an imaginary part of
// about 3.3e-16 and not zero.
constexpr double kPi = 3.141592653589793;

// The sign of a zero imaginary part decides which side of a cut the argument is on. An int is
// taken with a positive zero, so sqrt(-4) is 2j while sqrt(-4-0j) is -2j; atanh(2) and atanh(2-0j)
// differ in the same way. Rows at the extremes check that no intermediate step overflows or
// underflows when the result itself fits.
TEST(CmathCallTest, ComplexResults) {
  struct Case {
    const char* name;
    PyValue z;
    double re, im;
    int ulps;  // 0: exact, zero signs included; else ulps of the larger part
    const char* label;
  } cases[] = {
      {"sqrt", make_complex(-4.0, -0.0), 0.0, -2.0, 0, "sqrt(-4-0j): the zero's sign picks the side"},
      {"sqrt", make_int(-4), 0.0, 2.0, 0, "sqrt(-4)"},
      {"sqrt", make_complex(0.0, 0.0), 0.0, 0.0, 0, "sqrt(0j)"},
      {"sqrt", make_complex(-0.0, -0.0), 0.0, -0.0, 0, "sqrt(-0-0j)"},
      {"sqrt", make_complex(5e-324, 0.0), 2.2227587494850775e-162, 0.0, 1, "subnormal branch"},
      {"sqrt", make_complex(1e308, 1e308), 1.09868411346781e154, 4.5508986056222734e153, 2, "no overflow"},
      {"acos", make_int(2), 0.0, -1.3169578969248166, 0, "acos(2)"},
      {"asin", make_int(2), 1.5707963267948966, 1.3169578969248166, 0, "asin(2)"},
      {"log", make_int(-1), 0.0, kPi, 0, "log(-1)"},
      {"log", make_complex(0.6, 0.8), 2.2204460492503132e-17, 0.9272952180016123, 1, "log on the unit circle by log1p"},
      {"log", make_complex(5e-324, 0.0), -744.4400719213812, 0.0, 1, "log of a subnormal"},
      {"log", make_complex(1.5e308, 1.5e308), 709.9482473405542, 0.7853981633974483, 1, "log of a huge modulus"},
      {"log10", make_int(100), 2.0, 0.0, 0, "log10(100)"},
      {"exp", make_complex(1.0, kPi), -2.718281828459045, 3.328935140402784e-16, 1, "exp(1+pi i)"},
      {"exp", make_complex(709.5, 0.0), 1.3549863193146328e308, 0.0, 2, "exp by its large branch"},
      {"atanh", make_int(2), 0.5493061443340549, 1.5707963267948966, 1, "atanh(2)"},
      {"atanh", make_complex(2.0, -0.0), 0.5493061443340549, -1.5707963267948966, 1, "atanh(2-0j)"},
      {"atanh", make_complex(1.0, 1e-200), 230.60508288968455, 0.7853981633974483, 1, "atanh next to the pole"},
      {"atan", make_complex(0.0, 0.5), 0.0, 0.5493061443340549, 1, "atan(i/2)"},
      {"tanh", make_complex(800.0, 1.0), 1.0, 0.0, 0, "tanh by its large branch"},
      {"cosh", make_complex(-709.9, 0.0), 1.010701028059782e308, 0.0, 4, "cosh by its large branch"},
  };
  for (const Case& c : cases) {
    PyResult r = cmath_call(c.name, c.z);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    // The result is complex even when its imaginary part is zero, as for log10(100).
    ASSERT_TRUE(r->is(PyKind::Complex)) << c.label;
    if (c.ulps == 0) {
      EXPECT_TRUE(same_double(r->re(), c.re) && same_double(r->im(), c.im))
          << c.label << ": got (" << r->re() << ", " << r->im() << ")";
    } else {
      // The factor is 2**-52, the spacing of doubles just above 1. Both parts share a tolerance
      // scaled by the larger one: for exp(1+pi i) that is about 6e-16, so the tiny imaginary part
      // is held to the scale of the real part and not to its own.
      double tol = c.ulps * 2.220446049250313e-16 * std::fmax(std::fabs(c.re), std::fabs(c.im));
      EXPECT_NEAR(r->re(), c.re, tol) << c.label;
      EXPECT_NEAR(r->im(), c.im, tol) << c.label;
    }
  }
}

// The C library's complex functions are an independent implementation of the
// same branch cuts; away from the special values both agree to a few ulps of
// the modulus of the result.
TEST(CmathCallTest, AgreesWithTheCLibrary) {
  using C = std::complex<double>;
  // The lambdas give each library function the plain signature the pointer needs; the std::complex
  // versions are templates taking references and do not convert to it directly.
  struct Fn {
    const char* name;
    C (*f)(C);
  } fns[] = {
      {"exp", [](C z) { return std::exp(z); }},     {"log", [](C z) { return std::log(z); }},
      {"log10", [](C z) { return std::log10(z); }}, {"sqrt", [](C z) { return std::sqrt(z); }},
      {"sin", [](C z) { return std::sin(z); }},     {"cos", [](C z) { return std::cos(z); }},
      {"tan", [](C z) { return std::tan(z); }},     {"asin", [](C z) { return std::asin(z); }},
      {"acos", [](C z) { return std::acos(z); }},   {"atan", [](C z) { return std::atan(z); }},
      {"sinh", [](C z) { return std::sinh(z); }},   {"cosh", [](C z) { return std::cosh(z); }},
      {"tanh", [](C z) { return std::tanh(z); }},   {"asinh", [](C z) { return std::asinh(z); }},
      {"acosh", [](C z) { return std::acosh(z); }}, {"atanh", [](C z) { return std::atanh(z); }},
  };
  // Besides points in the open plane there are some on the axes. With its positive zero, -3 lies
  // on the cut of log and sqrt, and -2i on that of atan and asinh, so the choice of side is
  // compared as well.
  const C points[] = {{0.3, 0.4},  {-1.7, 2.2},  {2.5, -0.1}, {-0.2, -3.0}, {1e-5, 1.0},
                      {12.0, 7.0}, {-30.0, 0.5}, {0.9, 0.0},  {-3.0, 0.0},  {0.0, -2.0}};
  for (const Fn& fn : fns) {
    for (C z : points) {
      PyResult r = cmath_call(fn.name, make_complex(z.real(), z.imag()));
      ASSERT_TRUE(r.ok()) << fn.name << z;
      C want = fn.f(z);
      // Relative to the modulus of the result: for sqrt(0.3+0.4i), whose modulus is about 0.707,
      // it allows roughly 1.3e-15 in each part.
      double tol = 8 * 2.220446049250313e-16 * std::abs(want);
      EXPECT_NEAR(r->re(), want.real(), tol) << fn.name << z;
      EXPECT_NEAR(r->im(), want.imag(), tol) << fn.name << z;
    }
  }
}

// Poles give a domain error, results too large for a double give an overflow, and infinite or nan
// arguments are refused as unsupported. The overflow rows sit close to the edge: exp(710) is about
// 2.2e308, past the largest double, whereas cosh(710) is half that and would fit, hence 711 for
// cosh.
TEST(CmathCallTest, Errors) {
  const PyError domain = py_value_error("math domain error");
  // Builds the refusal for a given kernel, which need not be the function called: sin of infinity
  // must name sinh, and log10 must name log.
  auto refused = [](const char* kernel) {
    return py_unsupported(std::string("cmath.") + kernel + " of an infinite or nan argument");
  };
  struct Case {
    const char* name;
    PyValue z;
    PyError expected;
    const char* label;
  } cases[] = {
      {"log", make_complex(0.0, 0.0), domain, "log(0j)"},
      {"log10", make_complex(-0.0, -0.0), domain, "log10(-0-0j)"},
      {"atanh", make_int(1), domain, "atanh(1)"},
      {"atanh", make_int(-1), domain, "atanh(-1)"},
      {"atan", make_complex(0.0, 1.0), domain, "atan(i)"},
      {"sin", make_float(INFINITY), refused("sinh"), "sin(inf) reports sinh"},
      {"cos", make_float(NAN), refused("cosh"), "cos(nan) reports cosh"},
      {"tan", make_complex(0.0, INFINITY), refused("tanh"), "tan reports tanh"},
      {"asin", make_complex(NAN, 0.0), refused("asinh"), "asin reports asinh"},
      {"atan", make_float(-INFINITY), refused("atanh"), "atan reports atanh"},
      {"log10", make_complex(1.0, INFINITY), refused("log"), "log10 reports log"},
      {"exp", make_float(NAN), refused("exp"), "exp(nan)"},
      {"sqrt", make_complex(-INFINITY, 0.0), refused("sqrt"), "sqrt(-inf)"},
      {"acos", make_complex(0.0, NAN), refused("acos"), "acos"},
      {"acosh", make_float(INFINITY), refused("acosh"), "acosh"},
      {"exp", make_int(710), py_overflow(), "exp(710)"},
      {"cosh", make_complex(711.0, 0.0), py_overflow(), "cosh overflows"},
      {"sin", make_complex(0.0, 711.0), py_overflow(), "sin of a large imaginary part"},
      {"polar", make_complex(1.5e308, 1.5e308), py_overflow(), "polar of an overflowing modulus"},
      {"isnan", make_str("x"), py_type_error("unsupported operand for isnan"), "a str"},
      {"exp", make_none(), py_type_error("unsupported operand for exp"), "None"},
      {"isinf", make_str("x"), py_unsupported("cmath.isinf"), "the name is checked first"},
      {"pow", make_int(2), py_unsupported("cmath.pow"), "unknown name"},
  };
  for (const Case& c : cases) {
    PyResult r = cmath_call(c.name, c.z);
    ASSERT_FALSE(r.ok()) << c.label;
    // Compares the whole error, kind and message, so a domain error cannot stand in for an
    // overflow.
    EXPECT_EQ(r.error(), c.expected) << c.label << ": got " << r.error().debug_text();
  }
}

// An infinite part outweighs a nan in the modulus, so polar(inf+nanj) starts with inf, but the
// angle is still nan. A negative zero imaginary part turns the phase of -1 from pi to -pi.
TEST(CmathCallTest, RealResults) {
  struct Case {
    const char* name;
    PyValue z;
    double first, second;  // second unused for phase
    const char* label;
  } cases[] = {
      {"polar", make_complex(3.0, 4.0), 5.0, 0.9272952180016122, "polar(3+4j)"},
      {"polar", make_complex(INFINITY, NAN), INFINITY, NAN, "polar(inf+nanj)"},
      {"polar", make_complex(NAN, 1.0), NAN, NAN, "polar(nan+1j)"},
      {"polar", make_int(-2), 2.0, kPi, "polar(-2)"},
      {"phase", make_int(-1), kPi, 0.0, "phase(-1)"},
      {"phase", make_complex(NAN, 1.0), NAN, 0.0, "phase with a NaN part"},
      {"phase", make_complex(-1.0, -0.0), -kPi, 0.0, "phase below the cut"},
  };
  for (const Case& c : cases) {
    PyResult r = cmath_call(c.name, c.z);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    // Wrapped in std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(c.name) == "phase") {
      ASSERT_TRUE(r->is(PyKind::Float)) << c.label;
      EXPECT_TRUE(same_double(r->as_float(), c.first)) << c.label << ": got " << r->as_float();
      continue;
    }
    ASSERT_TRUE(r->is(PyKind::Tuple)) << c.label;
    const auto& items = r->tuple().items;
    ASSERT_EQ(items.size(), 2u) << c.label;
    ASSERT_TRUE(items[0].is(PyKind::Float) && items[1].is(PyKind::Float)) << c.label;
    // An ordinary comparison would fail the rows that expect nan, since nan equals nothing, and
    // would take -0.0 for 0.0.
    EXPECT_TRUE(same_double(items[0].as_float(), c.first)) << c.label << ": got " << items[0].as_float();
    EXPECT_TRUE(same_double(items[1].as_float(), c.second)) << c.label << ": got " << items[1].as_float();
  }

  struct Pred {
    const char* name;
    PyValue z;
    bool expected;
  } preds[] = {
      {"isnan", make_complex(1.0, NAN), true},
      {"isnan", make_complex(INFINITY, 0.0), false},
      {"isfinite", make_complex(INFINITY, 0.0), false},
      {"isfinite", make_int(7), true},
  };
  for (const Pred& p : preds) {
    PyResult r = cmath_call(p.name, p.z);
    ASSERT_TRUE(r.ok() && r->is(PyKind::Bool)) << p.name;
    EXPECT_EQ(r->as_bool(), p.expected) << p.name;
  }
}

}  // namespace pycmath_test
}  // namespace vq
