// The two capabilities answered wholly by subject helpers: the inverse
// Laplace transform of a rational F(s) and the solution of x' = A x. Every
// test of the inputs belongs to the helpers, which build the output dicts;
// the check's run of either takes the answer kept.
#include "handwritten/handwritten.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/linear/linear.h"

namespace vq {

PyResult inverse_laplace_transform(PyValue F, PyValue t) {
  const PyValue inputs[] = {F, t};
  return kept_answer("inverse_laplace_transform", inputs,
                     [&] { return call_handwritten("differential_equations:inverse_laplace", {F, t}); });
}

PyResult linear_system_solution(PyValue A, PyValue x0, PyValue t) {
  const PyValue inputs[] = {A, x0, t};
  return kept_answer("linear_system_solution", inputs, [&] {
    return call_handwritten("differential_equations:linear_system_solution", {A, x0, t});
  });
}

VQ_PROCEDURE_ROW(inverse_laplace_transform){
    .key = "inverse_laplace_transform",
    .inputs = {"F", "t"},
    .run = call_procedure<inverse_laplace_transform>,
};

VQ_PROCEDURE_ROW(linear_system_solution){
    .key = "linear_system_solution",
    .inputs = {"A", "x0", "t"},
    .run = call_procedure<linear_system_solution>,
};

}  // namespace vq
