// Numbers on the figures of whole requests, the subject's and the planner's:
// a heading, label or legend shortened to its room never shows a cut number,
// and the tick labels of one axis are all different.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "figure_harness.h"

namespace vq {
namespace figures_numbers_test {

using namespace figharness;

// Three table-driven tests feed whole requests through the harness and look for exact wordings in
// what comes back. The first reads the text elements out of the figure layout and compares them
// whole, then runs the cut-number and repeated-tick checks over every figure of the request. The
// other two search the caption and the unescaped SVG for substrings, one in a single named figure,
// the other in all live figures of a request together. Rows share no state, so one can be added or
// removed without touching the others.
TEST(FigureNumbers, NeverCutAndTicksTellApart) {
  struct Case {
    // The complete JSON request, key, inputs and clock, passed on unchanged; the later tables hold
    // only the key and the inputs and have request() put them together.
    const char* request;
    const char* slug;
    // Each entry must equal one whole text element, so a trailing "; ..." is part of the expected
    // heading. The list need not be complete: other texts in the figure are ignored.
    std::vector<std::string> texts;  // text elements the figure shows
    const char* what;
  };
  // Tick rows hold labels closer together than four digits can tell. In the
  // second_order_homogeneous_ivp row the ticks are 0.0005 apart from 30.934 to 30.936, while four
  // digits resolve only 0.01, so all five would read 30.93 or 30.94. The legend row multiplies b =
  // 0.0013853 by 4, 2, 1 and 0.5. A request stands twice where two of its figures are checked.
  const Case cases[] = {
      {R"({"key": "logistic_inflection", "inputs": {"P0": 76237.22524281828, )"
       R"("r": 0.15276558671679016, "K": 589283.3119569061}, "clock": false})",
       "logistic-inflection-live-1", {"t_inflection = 12.48; ..."},
       "a heading drops the item whose number does not fit (once \"P_inflection = 2.946...\")"},
      {R"({"key": "robin_eigenvalues", "inputs": {"L": 0.0162501, "h": 5958680.0, "n": 2}, )"
       R"("clock": false})",
       "robin-eigenvalues-stems", {"h = 5.959e+06: lambda2 = 1.495e+05"},
       "the heading keeps the answer whole and leaves out the length (once \"lambda2 = 1.495...\", then \"lambda2 = "
       "1.5e+05\")"},
      {R"({"key": "sturm_liouville_eigenvalues", "inputs": {"bc": "dirichlet-neumann", "L": 0.006252, )"
       R"("n": 721}, "clock": false})",
       "sturm-liouville-eigenvalues-stems", {"L = 0.006252, D-N: lambda721 = 1.311e+11"},
       "a heading whole, its end conditions named as their key names them (once \"...: lambda721...\", then "
       "\"L = 0.006252, dirichlet-neumann: ...\")"},
      {R"({"key": "characteristic_roots", "inputs": {"a": 0.0183, "b": 0.0042, "c": 371448}, )"
       R"("clock": false})",
       "characteristic-roots-live-1", {"r1 = -0.1148 + 4505i; ...", "discriminant = -2.719e+04 at a = 0.0183"},
       "a complex value whole (once \"discriminant = -2.71...\")"},
      {R"({"key": "characteristic_roots", "inputs": {"a": 0.0183, "b": 0.0042, "c": 371448}, )"
       R"("clock": false})",
       "characteristic-roots-complex", {"b = 0.0042: r = -0.1148 \u00b1 4505i"},
       "a conjugate pair written as one, whole (once \"... + 4505i, ...\", the second root left out)"},
      {R"({"key": "steady_state_amplitude", "inputs": {"a": 4.3109794685889185, )"
       R"("b": 0.0013852928264913881, "c": 0.07818482093605704, "F0": -314.2183380429353, )"
       R"("w": 3.4377655759213277}, "clock": false})",
       "steady-state-amplitude-response", {"b = 0.005541", "b = 0.002771", "b = 0.001385", "b = 0.0006926"},
       "legend labels whole in two rows (once \"b...5541\", \"b...2771\", \"b = 0.001385\", \"b = 0.000...\")"},
      {R"({"key": "second_order_homogeneous_ivp", "inputs": {"a": 478.13638418504746, "b": 0.0, )"
       R"("c": -143.0934822021089, "y0": 30.936417784266517, "v0": -1.424818222259114, )"
       R"("t": 0.001109816835989877}, "clock": false})",
       "second-order-homogeneous-ivp-live-2", {"30.934", "30.9345", "30.935", "30.9355", "30.936"},
       "y ticks once 30.93, 30.93, 30.93, 30.94, 30.94"},
      {R"({"key": "backward_euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, )"
       R"("y0": -0.27475, "h": 4.06607e-06, "n": 10000}, "clock": false})",
       "backward-euler-method-steps",
       {"-0.27475", "-0.274745", "-0.27474", "-0.274735", "-0.27473", "-0.274725", "-0.27472"},
       "y ticks once -0.2747 seven times"},
      {R"({"key": "euler_method", "inputs": {"f": "t + y", "t0": 3710.25, "y0": 1, "h": 0.0001, )"
       R"("n": 100}, "clock": false})",
       "euler-method-steps", {"3710.25", "3710.2505", "3710.251", "3710.2515", "3710.252"},
       "x ticks of the steps"},
      {R"({"key": "runge_kutta_4", "inputs": {"f": "t + y", "t0": -125.4, "y0": -0.3, )"
       R"("h": 0.0001, "n": 64}, "clock": false})",
       "runge-kutta-4-steps", {"-125.4", "-125.3995", "-125.399", "-125.3985", "-125.398"}, "x ticks of the steps"},
      {R"({"key": "euler_error_exponential", "inputs": {"k": -0.08, "y0": -158.6, "h": 0.0002, )"
       R"("n": 80}, "clock": false})",
       "euler-error-exponential-steps", {"-158.6", "-158.58", "-158.56", "-158.54", "-158.52"},
       "y ticks of the steps"},
      {R"({"key": "euler_error_exponential", "inputs": {"k": -0.08, "y0": -158.6, "h": 0.0002, )"
       R"("n": 80}, "clock": false})",
       "euler-error-exponential-live-2",
       {"-158.55", "-158.5", "-158.45", "-158.4", "-158.35", "-158.3", "-158.25"}, "y ticks of a live figure"},
      {R"({"key": "logistic_harvesting", "inputs": {"r": 9, "K": 374574, "H": 18}, "clock": false})",
       "logistic-harvesting-live-1", {"374566", "374568", "374570", "374572"},
       "y ticks once 3.746e+05 four times"},
  };
  for (const Case& c : cases) {
    // Holds the subject's figures and the planner's "-live-" ones, since rows name slugs of both
    // kinds. The vector has to outlive the iterator found below.
    const std::vector<FigureRecord> records = all_figures(c.request);
    const auto found = std::find_if(records.begin(), records.end(), [&](const FigureRecord& r) {
      return r.slug == c.slug;
    });
    // An ASSERT because found is dereferenced next, which is undefined at the end iterator. It
    // leaves the whole test, so the rows after a missing slug are not run.
    ASSERT_NE(found, records.end()) << c.slug;
    std::vector<std::string> texts;
    // The loop runs over a data member of a temporary layout, whose life the range-for extends to
    // the end of the loop. An accessor returning a reference into the temporary would not be
    // covered in the same way before C++23.
    for (const figcheck::DrawnText& t : figcheck::figure_layout(found->svg).texts) texts.push_back(t.text);
    // Equality rather than a substring search: a label that holds the wanted number among other
    // words does not count.
    for (const std::string& want : c.texts)
      EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << c.what << ": " << want;
    // Every figure of the request: no cut number, no tick label twice on an
    // axis.
    for (const FigureRecord& r : records) {
      const figcheck::FigureLayout layout = figcheck::figure_layout(r.svg);
      // Comparing with an empty vector instead of testing empty() makes a failure print the faults
      // themselves.
      EXPECT_EQ(figcheck::cut_number_faults(layout), std::vector<std::string>{}) << r.slug;
      EXPECT_EQ(figcheck::repeated_tick_faults(layout), std::vector<std::string>{}) << r.slug;
    }
  }
}

// The document's text with the escapes of <, > and & read back.
std::string unescaped(std::string text) {
  // The ampersand comes last so that nothing is read back twice: "&amp;lt;" ends as the literal
  // "&lt;", whereas replacing "&amp;" first would turn it into "<". Each replacement is one
  // character long, so the search goes on at at + 1. The first pair spells out its type because
  // the bare braces after it give none to deduce.
  for (const auto& [escape, character] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1))
      text.replace(at, escape.size(), character);
  return text;
}

// A number a caption, title or label compares with another (a factor with
// 1, b with its Hopf value b_c, a multiplier with +-1, Euler's value with the
// exact one) is written with the digits that tell the two apart, however
// close, and with four digits as ever where those do.
TEST(FigureNumbers, ComparedNumbersAreToldApart) {
  struct Case {
    const char* key;
    const char* inputs;
    // One row looks at one figure, so a request with several figures to check is repeated, as
    // heat_ftcs_steps is for its decision, profiles and heatmap.
    const char* slug;
    // Punctuation in a text fixes where its number ends: "b_c = 1.857." with the full stop does
    // not match 1.85748, and ">r = 0.50001<" takes in the tag edges to match a whole text element.
    std::vector<std::string> says;   // texts of its caption or document
    // These need a closing character, since the short number is often a prefix of the right one:
    // "multiplier -1" would also be found in "multiplier -1.0001", but "multiplier -1)" is not.
    std::vector<std::string> never;  // texts neither holds
  };
  // Rows come close to a limit, and some stay far from it to show that four digits remain. The
  // Brusselator's Hopf value is 1 + a^2 = 1.857476 for a = 0.926: beside b = 1.8575 it needs
  // 1.85748, beside b = 1.9 it stays 1.857. Euler's three steps of 0.00001 give 1.0000300003
  // against 1.0000300005, while steps of 0.1 give 1.331 against 1.35.
  const Case cases[] = {
      // A spiral's growth per turn beside 1.
      {"phase_portrait_2x2", R"({"A": "[[1e-9, 1], [-1, 1e-9]]"})", "phase-portrait-2x2-phase",
       {"grows by a factor of 1.00000001 a turn", "they spiral out"}, {"factor of 1 a turn"}},
      {"phase_portrait_2x2", R"({"A": "[[-1e-9, 1], [-1, -1e-9]]"})", "phase-portrait-2x2-phase",
       {"shrinks by a factor of 0.99999999 a turn", "they spiral in"}, {"factor of 1 a turn"}},
      // b against its Hopf value, close and far.
      {"brusselator_hopf", R"({"a": 0.926, "b": 1.8575})", "brusselator-hopf-phase",
       {"b = 1.8575 against b_c = 1.85748", "its Hopf value is b_c = 1.85748", "(a = 0.926, b = 1.8575)"},
       {"b = 1.857 against"}},
      {"brusselator_hopf", R"({"a": 0.926, "b": 1.9})", "brusselator-hopf-phase",
       {"b = 1.9 against b_c = 1.857", "its Hopf value is b_c = 1.857."}, {}},
      // rho against the Hopf threshold and against 1.
      {"lorenz_equilibria", R"({"sigma": 10, "rho": 24.7368, "beta": 2.6666666666666665})",
       "lorenz-equilibria-bifurcation",
       {"rho_H = 24.73684 (dashed)", "the request rho = 24.7368: 3 equilibria", "rho = 24.7368: x_c"}, {}},
      {"lorenz_equilibria", R"({"sigma": 10, "rho": 1.0001, "beta": 2.6666666666666665})",
       "lorenz-equilibria-bifurcation", {"rho_H = 24.74 (dashed)", "the request rho = 1.0001: 3 equilibria"}, {}},
      // Multipliers against +-1, and r against 3.
      {"logistic_map_fixed_points", R"({"r": 3.0001})", "logistic-map-fixed-points-cobweb",
       {"at r = 3.0001:", "0.6667 (unstable, multiplier -1.0001)"}, {"multiplier -1)"}},
      {"logistic_map_fixed_points", R"({"r": 2.9999})", "logistic-map-fixed-points-cobweb",
       {"at r = 2.9999:", "0.6667 (stable, multiplier -0.9999)"}, {"multiplier -1)"}},
      {"logistic_map_fixed_points", R"({"r": 2.5})", "logistic-map-fixed-points-cobweb",
       {"at r = 2.5:", "0.6 (stable, multiplier -0.5)"}, {}},
      {"logistic_map_two_cycle", R"({"r": 3.4495})", "logistic-map-two-cycle-cobweb",
       {"(unstable, multiplier -1.0001)"}, {"multiplier -1)"}},
      {"logistic_map_two_cycle", R"({"r": 3.4495})", "logistic-map-two-cycle-bifurcation",
       {"(multiplier -1.0001)"}, {"multiplier -1)"}},
      {"logistic_map_two_cycle", R"({"r": 3.0001})", "logistic-map-two-cycle-bifurcation",
       {"Marked: r = 3.0001, cycle 0.6633 <-> 0.67 (multiplier 0.9996)"}, {"r = 3,"}},
      // The damping ratio and c against critical damping.
      {"damped_oscillator_parameters", R"({"m": 1, "c": 2.0001, "k": 1})", "damped-oscillator-parameters-decision",
       {"c = 2.0001, m = 1: overdamped (damping ratio 1.0001)"}, {"c = 2,", "ratio 1)"}},
      {"damped_oscillator_parameters", R"({"m": 1, "c": 1.9999, "k": 1})", "damped-oscillator-parameters-decision",
       {"c = 1.9999, m = 1: underdamped (damping ratio 0.99995)"}, {"c = 2,", "ratio 1)"}},
      // r against the stability limit 1/2.
      {"heat_ftcs_steps", R"({"u": [0, 50, 100, 50, 0], "r": 0.50001, "n": 2})", "heat-ftcs-steps-decision",
       {"the request, r = 0.50001, n = 2: no."}, {}},
      {"heat_ftcs_steps", R"({"u": [0, 50, 100, 50, 0], "r": 0.50001, "n": 2})", "heat-ftcs-steps-profiles",
       {"with r = 0.50001 (the request)"}, {}},
      {"heat_ftcs_steps", R"({"u": [0, 50, 100, 50, 0], "r": 0.50001, "n": 2})", "heat-ftcs-steps-heatmap",
       {"scheme with r = 0.50001,", ">r = 0.50001<"}, {"r = 0.5,"}},
      // Euler's value against the exact one.
      {"euler_error_exponential", R"({"k": 1, "y0": 1, "h": 0.00001, "n": 3})", "euler-error-exponential-steps",
       {"Euler gives 1.0000300003 against 1.0000300005 (error 1.5e-10)"}, {}},
      {"euler_error_exponential", R"({"k": 1, "y0": 1, "h": 0.1, "n": 3})", "euler-error-exponential-steps",
       {"Euler gives 1.331 against 1.35 (error"}, {}},
      // r against 1 and 3, b against the double root, two close harvests
      // and equilibria.
      {"logistic_map_lyapunov", R"({"r": 3.0001, "x0": 0.3, "n": 1000})", "logistic-map-lyapunov-decision",
       {"the request, r = 3.0001, x0 = 0.3: 2-cycle"}, {}},
      {"characteristic_roots", R"({"a": 1, "b": 2.0001, "c": 1})", "characteristic-roots-complex",
       {"the request b = 2.0001, roots -1.01 and -0.99", "b = 2.0001: r = -1.01, -0.99"}, {"b = 2:"}},
      {"logistic_harvesting", R"({"r": 0.3, "K": 7.00009996, "H": 0.5250073})", "logistic-harvesting-phase-line",
       {"for H = 0.5250073 (solid", "critical harvest 0.5250075 (dashed)", "y = 3.498 (unstable) and y = 3.502"}, {}},
  };
  for (const Case& c : cases) {
    // Only the subject's figures are built here; the planner's have their own test below.
    const std::vector<FigureRecord> records = subject_figures(request(c.key, c.inputs));
    const auto r = std::find_if(records.begin(), records.end(), [&](const FigureRecord& f) { return f.slug == c.slug; });
    ASSERT_NE(r, records.end()) << c.key << " " << c.inputs << " " << c.slug;
    // Unescaped so that a row can write "<->" as a reader sees it. The caption is searched as it
    // stands.
    const std::string svg_text = unescaped(r->svg);
    // Either place is enough, so a row does not say whether its text is a caption's or a label's.
    for (const std::string& s : c.says)
      EXPECT_TRUE(has(r->caption, s) || has(svg_text, s)) << c.inputs << " lacks " << s << "\n" << r->caption;
    // Stricter than the loop above: the text must be absent from both the caption and the
    // document.
    for (const std::string& s : c.never)
      EXPECT_FALSE(has(r->caption, s) || has(svg_text, s)) << c.inputs << " holds " << s << "\n" << r->caption;
  }
}

// The planner's figures write an answer's value with the digits that tell it
// from what the capability judges it against, in headings, marker labels and
// captions alike; a value far from it keeps its four digits.
TEST(FigureNumbers, ThePlannersFiguresTellComparedNumbersApart) {
  // No slug here: a text may stand in any of the request's live figures, and a forbidden one must
  // be missing from them all.
  struct Case {
    const char* key;
    const char* inputs;
    std::vector<std::string> says;   // texts some planner figure holds
    std::vector<std::string> never;  // texts none holds
  };
  // The first row has r = alpha dt / dx^2 = 0.0050001 / 0.01 = 0.50001. Four digits would print
  // 0.5 beside "stable = no", although 1/2 is the limit itself. For Euler's method R = 1 + lam h =
  // 1 - 2.000000000002, just past -1. The blow-up time 1 / (k y0) = 1/7 is set against t =
  // 0.142857, so it takes seven digits.
  const Case cases[] = {
      {"explicit_heat_stability", R"({"alpha": 1, "dt": 0.0050001, "dx": 0.1})",
       {"r = 0.50001;  stable = no", "r = 0.50001 at dx = 0.1", "gives r = 0.50001."}, {"r = 0.5;", "r = 0.5 at"}},
      {"explicit_heat_stability", R"({"alpha": 1, "dt": 0.0049999, "dx": 0.1})",
       {"r = 0.49999;  stable = yes"}, {"r = 0.5;"}},
      {"explicit_heat_stability", R"({"alpha": 1, "dt": 0.004, "dx": 0.1})", {"r = 0.4;  stable = yes"}, {}},
      {"damped_oscillator_parameters", R"({"m": 1, "c": 2.000000000002, "k": 1})",
       {"zeta = 1.000000000001"}, {"zeta = 1;", "zeta = 1 "}},
      {"amplification_factor", R"({"method": "euler", "lam": -10, "h": 0.2000000000002})",
       {"R = -1.000000000002;  abs_R = 1.000000000002"}, {"R = -1;"}},
      {"quadratic_ode_blowup", R"({"k": 7, "y0": 1, "t": 0.142857})", {"blowup_time = 0.1428571"},
       {"blowup_time = 0.1429"}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each row starts empty; otherwise a forbidden text could be
    // found in an earlier row's figures.
    std::string texts;
    // The slug filter keeps the subject's own figures out, and the line breaks stop a match from
    // running from one text into the next. Without live figures the string stays empty and the
    // forbidden texts pass unseen, so each row also needs at least one wanted text.
    for (const FigureRecord& r : all_figures(request(c.key, c.inputs)))
      if (r.slug.find("-live-") != std::string::npos) texts += unescaped(r.svg) + "\n" + r.caption + "\n";
    for (const std::string& s : c.says) EXPECT_TRUE(has(texts, s)) << c.key << " " << c.inputs << " lacks " << s;
    for (const std::string& s : c.never) EXPECT_FALSE(has(texts, s)) << c.key << " " << c.inputs << " holds " << s;
  }
}

}  // namespace figures_numbers_test
}  // namespace vq
