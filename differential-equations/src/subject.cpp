// The subject's entry: its engine object built once, the procedure runner the
// engine calls through the procedure hook, and the module symbols.
#include "subject.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/numtext.h"
#include "engine/typed_numbers.h"
#include "figures/figures.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/jsonval.h"
#include "numeric/pymath.h"
#include "symbolic/sym.h"

namespace vq {

// The carried model document, generated at build time from model/.
extern const unsigned char kEmbeddedModelDocument[];
extern const size_t kEmbeddedModelDocumentSize;

namespace {

// ---- The engine object ----

enum EngineState : int { kNotStarted = 0, kRunning = 1, kComplete = 2 };

std::atomic<int> engine_state{kNotStarted};
std::mutex engine_mutex;
std::condition_variable engine_built;
// Never torn down: the engine lives until the process ends, and references to
// it are handed out freely.
const Engine* engine_cell = nullptr;

void init_model_engine() {
  PackResult pack = load_pack(embedded_model_document());
  // The carried document is checked when it is built, so this is a defect of
  // the build and never a reaction to user input; the caller's crash path
  // reports it, and the next call of model_engine tries again.
  if (!pack.ok()) throw std::runtime_error("the bundled model data is valid: " + debug_quoted(pack.error()));
  Engine* engine = new Engine{std::move(pack).value(), run_native_procedure, build_native_figures};
  engine_cell = engine;
}

// ---- The dispatcher ----

// Every capability key of the subject, including those whose procedures are
// built by later work; one of these without a row answers Failure.
constexpr std::string_view kCapabilityKeys[] = {
    "amplification_factor", "autonomous_equilibria", "backward_euler_method", "bernoulli_equation",
    "boundary_value_problem", "brusselator_hopf", "cauchy_euler_ivp", "cfl_condition", "characteristic_roots",
    "competing_species_equilibrium", "convolution_integral", "crank_nicolson_steps", "dalembert_solution",
    "damped_oscillator_parameters", "doubling_time", "euler_error_exponential", "euler_method",
    "explicit_heat_stability", "explicit_step_limit", "exponential_from_two_points", "exponential_growth_value",
    "exponential_time_to_reach", "forced_oscillator_ivp", "fourier_sine_coefficient", "gompertz_growth",
    "half_life_decay", "heat_equation_series", "heat_ftcs_steps", "improved_euler_method",
    "inverse_laplace_transform", "laplace_equation_rectangle", "laplace_time_shift", "laplace_transform",
    "linear_drag_velocity", "linear_first_order", "linear_first_order_exponential_forcing",
    "linear_system_solution", "linear_system_stability", "logistic_harvesting", "logistic_inflection",
    "logistic_map_fixed_points", "logistic_map_lyapunov", "logistic_map_two_cycle", "logistic_value",
    "lorenz_equilibria", "lorenz_hopf_threshold", "lotka_volterra_equilibrium", "midpoint_method", "mixing_tank",
    "newton_cooling_constant", "newton_cooling_temperature", "newton_cooling_time", "nonlinear_equilibrium_type",
    "ode_impulse_response", "ode_step_response", "partial_fraction_residues", "phase_portrait_2x2",
    "practical_resonance", "quadratic_drag_velocity", "quadratic_ode_blowup", "radiometric_age",
    "robin_eigenvalues", "routh_hurwitz", "runge_kutta_4", "runge_kutta_4_system", "second_order_homogeneous_ivp",
    "separable_power", "simple_harmonic_motion", "sir_epidemic", "slope_field", "steady_state_amplitude",
    "sturm_liouville_eigenvalues", "torricelli_draining", "undamped_resonance",
    "undetermined_coefficients_exponential", "undetermined_coefficients_polynomial",
    "wave_equation_string_series",
};
static_assert(std::size(kCapabilityKeys) == 77);

thread_local std::optional<PyValue> symbol_x_slot;
thread_local std::optional<PyValue> symbol_y_slot;

PyValue init_module_symbol(std::optional<PyValue>& slot, std::string_view name) {
  if (!slot) slot = sym_expr_value(sym_symbol(name));
  return *slot;
}

}  // namespace

const Engine& model_engine() {
  if (engine_state.load(std::memory_order_acquire) == kComplete) return *engine_cell;
  std::unique_lock lock(engine_mutex);
  engine_built.wait(lock, [] { return engine_state.load(std::memory_order_relaxed) != kRunning; });
  if (engine_state.load(std::memory_order_relaxed) == kComplete) return *engine_cell;
  engine_state.store(kRunning, std::memory_order_relaxed);
  lock.unlock();
  try {
    init_model_engine();
  } catch (...) {
    lock.lock();
    engine_state.store(kNotStarted, std::memory_order_relaxed);
    engine_built.notify_all();
    throw;
  }
  lock.lock();
  engine_state.store(kComplete, std::memory_order_release);
  engine_built.notify_all();
  return *engine_cell;
}

std::string_view embedded_model_document() {
  return {reinterpret_cast<const char*>(kEmbeddedModelDocument), kEmbeddedModelDocumentSize};
}

bool is_capability_key(std::string_view key) {
  // Lengths run from 11 to 38, so the length test rules out most keys before
  // any byte is compared.
  for (std::string_view k : kCapabilityKeys)
    if (k.size() == key.size() && k == key) return true;
  return false;
}

const ProcedureRow* find_procedure_row(std::string_view key) {
  for (const ProcedureRow* row : procedure_rows())
    if (row->key == key) return row;
  return nullptr;
}

NativeResult run_native_procedure(std::string_view key, const CoercedInputs& inputs) {
  if (!is_capability_key(key)) return NativeFailure{};
  const ProcedureRow* row = find_procedure_row(key);
  if (row == nullptr) {
    if (debug_lines_enabled())
      write_debug_line("internal error: " +
                       debug_py_error(py_unsupported("the procedure " + std::string(key) + " is not built in")));
    return NativeFailure{};
  }
  std::vector<PyValue> args;
  const size_t n = row->input_count();
  args.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const ProcedureInput& in = row->inputs[i];
    auto found = inputs.find(std::string(in.symbol));
    if (found != inputs.end()) {
      args.push_back(given_input_value(in.symbol, found->second));
    } else if (in.optional) {
      args.push_back(make_str(in.absent_default));
    } else {
      // The engine checks required inputs first; this is the two disagreeing.
      return NativeFailure{};
    }
  }
  PyResult result = row->run(args);
  return finish_procedure(*row, std::move(result), inputs);
}

PyValue module_symbol_x() { return init_module_symbol(symbol_x_slot, "x"); }
PyValue module_symbol_y() { return init_module_symbol(symbol_y_slot, "y"); }

}  // namespace vq
