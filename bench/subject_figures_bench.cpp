// The figures of large valid requests, where every figure runs the model
// again and again: matrices of 6 and 8 rows, ten thousand steps of the
// one-step methods, series of 100 and 500 terms, a thousand steps of the heat
// schemes, a million iterates of the logistic map; and the random valid
// requests whose figures once took longest: right-hand sides of sines,
// cosines, exponentials and powers stepped thousands of times, inverse
// transforms of denominators of degree 7 and 8, equilibria of a polynomial of
// degree 8 with irrational roots, 6x6 systems whose entries span eleven
// orders of magnitude, 200 values stepped by Crank-Nicolson; random valid
// requests whose figures run one equation from one start at many step counts
// or, where no right-hand side reads t, at many starting times (the runs
// that start from the states an earlier run kept); and the slowest random
// request of the one-step methods and the pair, whose sample runs share no
// state (sines of arguments beyond 1e8, where the math library takes its
// long reduction); a slope field whose slopes are square roots of exact
// rationals; portraits whose paths run along a curve that divides the
// paths; the requests of "issue_cases/", paths held at an invariant curve or
// stopped at a singular line and labels in a plot's free space, with the
// clock on. One benchmark
// per request, "figures/{label}": each iteration on a thread of its own (so
// nothing a thread keeps from an earlier iteration helps), the request solved
// first as the window and vq-solve solve it, then its figures, which alone
// are timed: the time the figures add to a request. The counter "cpu_ms" is
// their processor time, which a busy machine disturbs less than the wall
// time; "figures" counts them. The requests of "over_50ms/" keep the
// clock on, as the window asks for figures.
//
// `subject_figures_bench --requests` prints the requests, one a line, for
// vq-solve --figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/records.h"
#include "engine/engine.h"
#include "figures/entry.h"
#include "py/py.h"
#include "subject.h"

namespace {

struct Request {
  const char* label;
  const char* text;
};

const Request kRequests[] = {
    {"linear_system_stability/6x6_floats",
     R"({"key": "linear_system_stability", "inputs": {"A": "[[1.2290169488970193, -1.4146448824410034, )"
     R"(0.3, 2.7155210491, -0.0055215985, 4.1], [0.25, -3.061523, 1.5, 0.0124, 2.2, -0.7], )"
     R"([1.0, 0.125, -2.5, 0.75, -1.25, 0.3333333333333333], [0.01, -0.2, 0.3, -4.04, 1.1, 0.6], )"
     R"([1.7, 0.0, -0.5, 0.45, -5.5, 1.05], [0.2, 1.3, -0.15, 0.07, 0.9, -6.25]]"}})"},
    {"linear_system_stability/8x8_floats",
     R"({"key": "linear_system_stability", "inputs": {"A": "[[4.8, 4.492, 3.4, 0.491, -1.3381552415, 2.5, )"
     R"(-0.7, 0.33], [1.25, -3.061523, 1.5, 0.0124, 2.2, -0.7, 0.9, -1.1], [1.0, 0.125, -2.5, 0.75, )"
     R"(-1.25, 0.3333333333333333, 0.2, 0.4], [0.01, -0.2, 0.3, -4.04, 1.1, 0.6, -0.8, 1.9], [1.7, 0.0, )"
     R"(-0.5, 0.45, -5.5, 1.05, 0.06, -0.3], [0.2, 1.3, -0.15, 0.07, 0.9, -6.25, 1.4, 0.8], [-0.9, 0.5, )"
     R"(1.1, -0.35, 0.27, 0.61, -7.1, 2.2], [0.4, -1.6, 0.8, 1.3, -0.2, 0.55, 0.15, -8.05]]"}})"},
    {"linear_system_stability/8x8_integers",
     R"({"key": "linear_system_stability", "inputs": {"A": "[[-1, 2, 0, 1, 0, 0, 0, 1], [0, -3, 1, 0, 1, 0, )"
     R"(0, 0], [1, 0, -2, 0, 0, 1, 0, 0], [0, 0, 0, -4, 1, 0, 0, 1], [1, 0, 0, 0, -5, 1, 0, 0], )"
     R"([0, 1, 0, 0, 0, -6, 1, 0], [0, 0, 1, 0, 0, 0, -7, 1], [1, 0, 0, 1, 0, 0, 0, -8]]"}})"},
    {"euler_method/n=10000",
     R"({"key": "euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, "y0": -0.27475, )"
     R"("h": 4.06607e-06, "n": 10000}})"},
    {"midpoint_method/n=10000",
     R"({"key": "midpoint_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, "y0": -0.27475, )"
     R"("h": 4.06607e-06, "n": 10000}})"},
    {"improved_euler_method/n=10000",
     R"({"key": "improved_euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, )"
     R"("y0": -0.27475, "h": 4.06607e-06, "n": 10000}})"},
    {"runge_kutta_4/n=10000",
     R"({"key": "runge_kutta_4", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, "y0": -0.27475, )"
     R"("h": 4.06607e-06, "n": 10000}})"},
    {"runge_kutta_4/t+y_n=10000",
     R"({"key": "runge_kutta_4", "inputs": {"f": "t + y", "t0": 0, "y0": 1, "h": 0.0001, "n": 10000}})"},
    {"runge_kutta_4_system/n=10000",
     R"({"key": "runge_kutta_4_system", "inputs": {"f": "(-1.283)*y + (-0.038)*x", "g": "(0.5)*x - (0.2)*y", )"
     R"("t0": 0, "x0": 1, "y0": 0, "h": 0.001, "n": 10000}})"},
    {"backward_euler_method/n=10000",
     R"({"key": "backward_euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, )"
     R"("y0": -0.27475, "h": 4.06607e-06, "n": 10000}})"},
    {"wave_equation_string_series/N=100",
     R"({"key": "wave_equation_string_series", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4 - x^3 + x^2 - x", )"
     R"("L": 1, "c": 2, "N": 100, "x": 0.25, "t": 0.3, "g": "x^5 - x^2"}})"},
    {"wave_equation_string_series/N=500",
     R"({"key": "wave_equation_string_series", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4 - x^3 + x^2 - x", )"
     R"("L": 1, "c": 2, "N": 500, "x": 0.25, "t": 0.3, "g": "x^5 - x^2"}})"},
    {"heat_equation_series/N=500",
     R"({"key": "heat_equation_series", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4 - x^3 + x^2 - x + 1", )"
     R"("L": 3.7, "alpha": 0.3, "N": 500, "x": 1.5, "t": 0.1}})"},
    {"laplace_equation_rectangle/N=500",
     R"({"key": "laplace_equation_rectangle", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4", "a": 1, "b": 2, )"
     R"("N": 500, "x": 0.5, "y": 0.5}})"},
    {"heat_ftcs_steps/50_values_n=1000",
     R"({"key": "heat_ftcs_steps", "inputs": {"u": [0, 50, 100, 50, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, )"
     R"(12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, )"
     R"(36, 37, 38, 39, 40, 41, 42, 43, 44, 0], "r": 0.45, "n": 1000}})"},
    {"crank_nicolson_steps/50_values_n=1000",
     R"({"key": "crank_nicolson_steps", "inputs": {"u": [0, 50, 100, 50, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, )"
     R"(11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, )"
     R"(35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 0], "r": 1, "n": 1000}})"},
    {"logistic_map_lyapunov/n=100000",
     R"({"key": "logistic_map_lyapunov", "inputs": {"r": 2.5, "x0": 0.3, "n": 100000}})"},
    {"logistic_map_lyapunov/n=1000000",
     R"({"key": "logistic_map_lyapunov", "inputs": {"r": 2.5, "x0": 0.3, "n": 1000000}})"},
    {"linear_system_solution/6x6",
     R"({"key": "linear_system_solution", "inputs": {"A": "[[-1.1, 2.3, 0.7, 1, 0, 0], [0, -3.3, 1, 0, 1, 0], )"
     R"([1, 0, -2, 0, 0, 1], [0, 0, 0, -4, 1, 0], [1, 0, 0, 0, -5, 1], [0, 1, 0, 0, 0, -6]]", )"
     R"("x0": "[1, 0, 1, 0, 1, 0]", "t": 10}})"},
    {"runge_kutta_4_system/cos_t^2_exp_n=7648",
     R"r({"key": "runge_kutta_4_system", )r"
     R"r("inputs": {"f": "(-0.06)*cos((-0.007)*t) + (7.677)*t^2 + (-6363)*t*exp((-101.0)*t)", )r"
     R"r("g": "(2)*cos((-56.67)*y)", "t0": 1169.944029124701, "x0": 0.0027387065531931576, )r"
     R"r("y0": 202.50039532177144, "h": 1.0, "n": 7648}, "clock": false})r"},
    {"runge_kutta_4_system/exp_sin_n=3083",
     R"r({"key": "runge_kutta_4_system", )r"
     R"r("inputs": {"f": "(9857)*y*exp((-0.003)*y) + (-0.2)*sin((-761.0)*t)", )r"
     R"r("g": "(0.5)*cos((0.008)*x)", "t0": 0.04, "x0": 4.0, "y0": 43882.80530087067, "h": 5.0, )r"
     R"r("n": 3083}, "clock": false})r"},
    {"runge_kutta_4_system/sin_exp_n=3497",
     R"r({"key": "runge_kutta_4_system", "inputs": {"f": "(-7)*sin((7381)*y) + (0.08)*sin((-0.03)*x)", )r"
     R"r("g": "(-6362)*y + (-5)*y*exp((0.5)*y)", "t0": 4000000.0, "x0": 80.76146430574249, )r"
     R"r("y0": -4.519443003311639e-06, "h": 2.9480854170243502e-06, "n": 3497}, "clock": false})r"},
    {"runge_kutta_4_system/sin_x^3_n=2158",
     R"r({"key": "runge_kutta_4_system", )r"
     R"r("inputs": {"f": "(-0.06)*cos((1.702)*y) + (9869)*sin((-0.242)*x) + (6.749)*sin((-66.4)*t)", )r"
     R"r("g": "(92.92)*x^3", "t0": -225398.94153349294, "x0": 209.6, "y0": 2.0, "h": 1.0930229485096221, )r"
     R"r("n": 2158}, "clock": false})r"},
    {"runge_kutta_4/sin_n=8330",
     R"r({"key": "runge_kutta_4", "inputs": {"f": "(0.009)*1 + (36.26)*sin((972.5)*y)", )r"
     R"r("t0": 166.3070977964487, "y0": 2292.5019222307997, "h": 8.0, "n": 8330}, "clock": false})r"},
    {"runge_kutta_4/cos_n=5646",
     R"r({"key": "runge_kutta_4", "inputs": {"f": "(7)*cos((-0.01)*y)", "t0": 4.0, "y0": -871.8, )r"
     R"r("h": 1854.5755256338225, "n": 5646}, "clock": false})r"},
    {"runge_kutta_4/y^2_n=5372",
     R"r({"key": "runge_kutta_4", "inputs": {"f": "(0.005)*y^2 + (0.007)*y^2", )r"
     R"r("t0": 0.013171667392410064, "y0": -2e-06, "h": 214.3, "n": 5372}, "clock": false})r"},
    {"runge_kutta_4/sin_exp_n=3988",
     R"r({"key": "runge_kutta_4", )r"
     R"r("inputs": {"f": "(0.005)*sin((-9)*t) + (74.26)*exp((-5.116)*t) + (3238)*1", )r"
     R"r("t0": -7.083792457711842e-06, "y0": 2.1532924792657224e-06, "h": 2.0, "n": 3988}, )r"
     R"r("clock": false})r"},
    {"midpoint_method/sin_n=10000",
     R"r({"key": "midpoint_method", "inputs": {"f": "(8)*sin((4)*y) + (82.24)*sin((1266)*t)", )r"
     R"r("t0": -0.00011909765399051685, "y0": 0.1721270873247616, "h": 792.0, "n": 10000}, )r"
     R"r("clock": false})r"},
    {"backward_euler_method/exp_n=10000",
     R"r({"key": "backward_euler_method", "inputs": {"f": "(-8250)*exp((0.01)*t)", )r"
     R"r("t0": 2.346693454268224, "y0": 358.1, "h": 1.2043218974897352e-05, "n": 10000}, "clock": false})r"},
    {"inverse_laplace_transform/degree_8_numerator_7",
     R"r({"key": "inverse_laplace_transform", )r"
     R"r("inputs": {"F": "(-3*s^7 + 10*s^6 + 7*s^5 + 5*s^4 + 2*s^3 - 6*s^2 - 3*s + 5)/((s^2 + (0)*s + )r"
     R"r(19)*(s^2 - (1/7))*(s^2 - (6/1))*(s^2 - (1/3)))", )r"
     R"r("t": 1.0040573828138215}, "clock": false})r"},
    {"inverse_laplace_transform/degree_7_t=33",
     R"r({"key": "inverse_laplace_transform", )r"
     R"r("inputs": {"F": "(-10)/((s^2 - (1/7))*(s - (9/4))*(s^2 - (5/1))*(s^2 + (-1)*s + 16))", )r"
     R"r("t": 33.16960427753098}, "clock": false})r"},
    {"inverse_laplace_transform/degree_7_t=3",
     R"r({"key": "inverse_laplace_transform", )r"
     R"r("inputs": {"F": "(-9*s - 9)/((s - (9/3))*(s^2 - (2/4))*(s^2 + (4)*s + 20)*(s^2 - (7/6)))", )r"
     R"r("t": 3.0}, "clock": false})r"},
    {"inverse_laplace_transform/degree_8_t=92",
     R"r({"key": "inverse_laplace_transform", )r"
     R"r("inputs": {"F": "(1*s^3 - 6*s^2 - 3*s + 4)/((s^2 - (5/6))*(s^2 + (-2)*s + 19)*(s^2 - (3/3))*(s^2 - )r"
     R"r((8/7)))", )r"
     R"r("t": 91.78737270894422}, "clock": false})r"},
    {"autonomous_equilibria/degree_8",
     R"r({"key": "autonomous_equilibria", )r"
     R"r("inputs": {"f": "(1)*(y - (-4/5))*(y^2 - (3/6))*(y - (6/4))*(y^2 - (6/2))*(y^2 - (8/7))"}, )r"
     R"r("clock": false})r"},
    {"linear_system_solution/6x6_wide_range",
     R"r({"key": "linear_system_solution", "inputs": {"A": "[[-514393.8613026998, -102.9, 5.0, 9.0, )r"
     R"r(-0.005, -17.50081109347655], [-0.058846657406427985, -0.0004800169124784778, )r"
     R"r(-0.00006961954464913055, -7.0, -0.0021424032955694857, 970.1], [-970.9, -0.7000000000000001, )r"
     R"r(0.0005683950061805353, 2.0, 9.0, 0.00013077914769362215], [-7081.256480378842, )r"
     R"r(-0.00908733482812456, 31.19161218795813, -104.78774574556428, 1.5460005411006583e-6, -8.0], )r"
     R"r([0.21619948235929215, -548.7, 591.4, -0.00005449290887853401, -463.9820449482497, )r"
     R"r(-1.4073368562585195e-6], [-140.24359837696053, 6.0, -0.0007010992521387188, 665.9, )r"
     R"r(-0.016819861568493008, -10.0]]", "x0": "[-2190.753117142712, 0.2, -4.0, 458.6, )r"
     R"r(0.01423260517260279, 4e-6]", "t": 4.0}, "clock": false})r"},
    {"linear_system_solution/6x6_wide_range_2",
     R"r({"key": "linear_system_solution", "inputs": {"A": "[[-1281.788005831448, 1396.1276917560251, )r"
     R"r(-0.006785270081663692, -841.5, -0.09, 801.5], [-0.9629003398126543, 0.00017225107732063815, )r"
     R"r(-0.0, -420188.4491267524, -0.000490619761695154, 8.0], [1718.7416213962354, )r"
     R"r(-8.27341499456654e-6, -400.2, 600.0, 250004.85778869202, 8.0], [-27413.338414795537, )r"
     R"r(-0.6000000000000001, -37381.66438204169, 50000.0, 290.3, 645.1], [0.023458140951742208, )r"
     R"r(-168090.15748094098, 0.097433471995953, -607637.746899821, 851154.0044257484, )r"
     R"r(4.133741934333818], [50000.0, 1.0, -941.604585683529, -109322.70899223948, 1.6341378560552708, )r"
     R"r(1.1558824537375936]]", "x0": "[-15.740606817948734, 6.014965587746359e-6, )r"
     R"r(-1.418191239143867e-6, -0.003006490122031022, 33440.74890313626, 0.00007484404823875955]", )r"
     R"r("t": -0.0017703770708165098}, "clock": false})r"},
    {"runge_kutta_4_system/x^3_cos_autonomous_n=7956",
     R"r({"key": "runge_kutta_4_system", "inputs": {"f": "(0.00134)*1 + (-2)*x^3", "g": "(67.53)*cos((7)*y)", )r"
     R"r("t0": 4.0, "x0": -1.1208216391191781e-06, "y0": 2.26078630997565, "h": 0.00011009751956036242, )r"
     R"r("n": 7956}, "clock": false})r"},
    {"runge_kutta_4/sin_t_n=9601",
     R"r({"key": "runge_kutta_4", "inputs": {"f": "(-0.0278)*sin((0.0209)*y) + (4814)*t", )r"
     R"r("t0": -5.611042815244436e-06, "y0": -6.697559591523939e-06, "h": 0.0009780281325680767, "n": 9601}, )r"
     R"r("clock": false})r"},
    {"midpoint_method/exp_autonomous_n=9433",
     R"r({"key": "midpoint_method", "inputs": {"f": "(-0.017)*y*exp((-70.79)*y)", "t0": -19.015386340579425, )r"
     R"r("y0": 9.0, "h": 7.975277516081092e-05, "n": 9433}, "clock": false})r"},
    {"euler_method/y^2_autonomous_n=9189",
     R"r({"key": "euler_method", "inputs": {"f": "(5)*y + (-2)*sin((0)*y) + (-0.0904)*y^2", "t0": -4.0, )r"
     R"r("y0": -7.814601658261393e-06, "h": 0.00025536553171310184, "n": 9189}, "clock": false})r"},
    {"runge_kutta_4_system/cos_t^2_sin_n=7440",
     R"r({"key": "runge_kutta_4_system", "inputs": {"f": "(-1)*cos((44.15)*x) + (4)*t^2", )r"
     R"r("g": "(-18.94)*sin((4991)*y) + (1350)*x", "t0": -6.934836442504975, "x0": -2996.9307379622005, )r"
     R"r("y0": 2718.533790534055, "h": 1405.42805471946, "n": 7440}, "clock": false})r"},
    // Requests whose figures took over 50 ms, drawn as the window draws them
    // (the clock on): slope fields whose solutions stall where they reach
    // an endless slope, the Lyapunov exponent beside r = 1, where the orbit
    // settles over a million iterates, and backward Euler stepping a cubic
    // thousands of times.
    {"over_50ms/slope_field_1/(t*y)",
     R"r({"key": "slope_field", "inputs": {"f": "1/(t*y)", "t": -0.533, "y": 0.614}})r"},
    {"over_50ms/slope_field_exp",
     R"r({"key": "slope_field", "inputs": {"f": "(-9)*t*exp((27.31)*t) + (3.0)*t*t + (0.003)*exp((-5877)*y)", )r"
     R"r("t": -2e-6, "y": 8.0}})r"},
    {"over_50ms/slope_field_ty",
     R"r({"key": "slope_field", "inputs": {"f": "(-5978)*y*t + (-9.654)*sin((4.089)*t) + (-346.1)*1", )r"
     R"r("t": 1257.0993811500405, "y": 15.162706855756333}})r"},
    {"over_50ms/slope_field_sqrt(t-y)",
     R"r({"key": "slope_field", "inputs": {"f": "sqrt(t - y) + 0.48*y", "t": -1.03, "y": -2.35}})r"},
    // Portraits whose paths run along a curve that divides the paths (the
    // parabola y = x^2 - 1/(2a) of x' = a (y - x^2), y' = -x), integrated
    // again and again at tighter errors to tell which side they run on.
    {"over_50ms/parabola_portrait_a=7.26",
     R"r({"key": "nonlinear_equilibrium_type", "inputs": {"f": "7.26*(y - x^2)", "g": "-x", "x0": 0, "y0": 0}})r"},
    {"over_50ms/parabola_portrait_a=12",
     R"r({"key": "nonlinear_equilibrium_type", "inputs": {"f": "12*(y - x^2)", "g": "-x", "x0": 0, "y0": 0}})r"},
    // Portraits whose paths run along an invariant parabola nearer than any
    // step keeps to its side (x' = K (y - x^2), y' = -c x), held there; a
    // slope field whose solutions stop where f has no value; a Brusselator
    // path a pixel from its equilibrium; a label that stands in the free
    // space of a plot of curves: drawn as the window draws them.
    {"issue_cases/parabola_portrait_K=27",
     R"r({"key": "nonlinear_equilibrium_type", "inputs": {"f": "27*(y - x^2)", "g": "-0.841*x", "x0": 0, "y0": 0}})r"},
    {"issue_cases/parabola_portrait_K=18.5",
     R"r({"key": "nonlinear_equilibrium_type", "inputs": {"f": "18.5*(y - x^2)", "g": "-0.643*x", "x0": 0, "y0": 0}})r"},
    {"issue_cases/slope_field_2.8y/t",
     R"r({"key": "slope_field", "inputs": {"f": "2.8*y/t", "t": -0.953, "y": 0.5}})r"},
    {"issue_cases/slope_field_(y-1)/(t-2)",
     R"r({"key": "slope_field", "inputs": {"f": "(y - 1)/(t - 2) + -0.019*y", "t": 3.437, "y": 3.536}})r"},
    {"issue_cases/brusselator_a=5.9",
     R"r({"key": "brusselator_hopf", "inputs": {"a": 5.9, "b": 35.81}})r"},
    {"issue_cases/steady_state_amplitude_w=1.5",
     R"r({"key": "steady_state_amplitude", "inputs": {"a": 1, "b": 0.5, "c": 4, "F0": 1, "w": 1.5}})r"},
    {"issue_cases/phase_portrait_stable_spiral",
     R"r({"key": "phase_portrait_2x2", "inputs": {"A": "[[-3, -4], [3, -3]]"}})r"},
    {"over_50ms/logistic_map_lyapunov_r=0.99999",
     R"({"key": "logistic_map_lyapunov", "inputs": {"r": 0.999989702, "x0": 0.633, "n": 1000}})"},
    {"over_50ms/backward_euler_method_y^3_n=3761",
     R"r({"key": "backward_euler_method", "inputs": {"f": "(-5331)*y^3 + (-8838)*t^3", )r"
     R"r("t0": 1.1615892766694481e-6, "y0": -32.1, "h": 18.866339795746395, "n": 3761}})r"},
};

// Requests too long to write out: a profile of 200 values.
std::vector<std::pair<std::string, std::string>> written_requests() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Request& r : kRequests) out.emplace_back(r.label, r.text);
  std::string values = "0";
  for (int i = 1; i < 199; ++i) values += ", " + std::to_string((i * 37) % 101 - 50) + "." + std::to_string(i % 4 * 25);
  values += ", 0";
  out.emplace_back("crank_nicolson_steps/200_values_n=1000",
                   R"({"key": "crank_nicolson_steps", "inputs": {"u": [)" + values +
                       R"(], "r": 1, "n": 1000}, "clock": false})");
  return out;
}

// The processor time of the calling thread, in seconds.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Solves the request on this thread as vq-solve does, so that the figures
// that follow start from its answer; false when it does not solve.
bool solve_first(const vq::Engine& engine, const std::string& request) {
  vq::JsonParseResult parsed = vq::json_parse(request);
  if (!parsed.ok()) return false;
  const vq::SolveRequest solve_request = vq::solve_request_from_json(parsed.value);
  const uint64_t before = vq::work_steps_taken();
  const vq::Outcome answer = vq::solve(engine, solve_request.key, solve_request.inputs, solve_request.target);
  vq::remember_solved_request(parsed.value, answer, vq::work_steps_taken() - before);
  return answer.outcome == "SOLVED";
}

void figures_of(benchmark::State& state, std::string request) {
  const vq::Engine& engine = vq::model_engine();
  size_t figures = 0;
  bool solved = true;
  double cpu_seconds = 0;
  for (auto _ : state) {
    double seconds = 0;
    std::thread([&] {
      solved = solve_first(engine, request);
      const double cpu_start = thread_cpu_seconds();
      const auto start = std::chrono::steady_clock::now();
      std::string list = vq::figures_json(engine, request);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpu_seconds += thread_cpu_seconds() - cpu_start;
      vq::JsonParseResult parsed = vq::json_parse(list);
      figures = parsed.ok() && parsed.value.is_array() ? parsed.value.items().size() : 0;
      benchmark::DoNotOptimize(list);
    }).join();
    state.SetIterationTime(seconds);
  }
  if (!solved) state.SkipWithError("not SOLVED");
  state.counters["figures"] = static_cast<double>(figures);
  state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1000, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::pair<std::string, std::string>> requests = written_requests();
  if (argc == 2 && std::strcmp(argv[1], "--requests") == 0) {
    for (const auto& [label, text] : requests) std::printf("%s\n", text.c_str());
    return EXIT_SUCCESS;
  }
  for (const auto& [label, text] : requests) {
    benchmark::RegisterBenchmark(("figures/" + label).c_str(), figures_of, text)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.5);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
