#!/usr/bin/env python3
"""Writes requests.jsonl: the requests whose answers answers.jsonl keeps.

For every capability of the model: its worked example and the example's checks,
ordinary random inputs drawn from the capability's own declaration, inputs at
the edges of their domains (bounds typed exactly, 0 and -0.0, subnormals,
+-1e300), nearly degenerate inputs (nearly equal roots, poles and values),
boundaries between two answers typed as decimals, and for the step methods
and the heat grids runs that decay to 1e-300, grow from subnormal starts,
reach huge states, and stiff, damped and chaotic pairs.

Every capability draws from a generator seeded with its own name, so the
requests of one capability do not move when another's recipe changes. The set
is written once and kept; run this again only to change the set on purpose
(and then rewrite the answers with scripts/update-answers.sh).

  generate.py [OUT]      (default: requests.jsonl beside this script)
"""
import glob
import json
import math
import os
import random
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CAPABILITIES = os.path.join(HERE, "..", "..", "model", "capabilities")

# Inputs at the edges of the doubles, for any number input.
SUBNORMALS = [5e-324, -5e-324, 1e-310, 2.2250738585072014e-308, -2.5e-315]
HUGE = [1e300, -1e300, 1.7976931348623157e308, 1e150, -1e200]
TINY = [1e-300, -1e-300, 1e-150, 1e-16, -1e-16]
ODD = [0.0, -0.0, 1.0, -1.0, 0.5]

# How many requests each recipe adds; a capability's special recipes add the rest.
N_RANDOM = 60
N_EDGE = 36
# The fewest requests a capability keeps.
N_LEAST = 140


def load_capabilities():
    caps = []
    for path in sorted(glob.glob(os.path.join(CAPABILITIES, "*.json"))):
        with open(path, encoding="utf-8") as f:
            caps.append(json.load(f))
    return caps


def worked_requests(cap):
    """The worked example's inputs and those of every check beside it."""
    out = []
    for form in cap.get("forms", []):
        if "inputs" in form and form.get("outcome") == "SOLVED":
            out.append(form["inputs"])
            out.extend(c["inputs"] for c in form.get("checks", []) if "inputs" in c)
    return out


# ---- drawing numbers -----------------------------------------------------------------------------


def magnitude(rng):
    """A magnitude as users type them: small whole numbers, one-decimal readings,
    round powers and full doubles from 1e-6 to 1e6."""
    pick = rng.randrange(100)
    if pick < 15:
        return float(rng.randrange(11))
    if pick < 30:
        return (1 + rng.randrange(9999)) / 10.0
    if pick < 40:
        return (1 + rng.randrange(9)) * 10.0 ** (rng.randrange(13) - 6)
    return 10.0 ** (12 * rng.random() - 6)


def signed(rng):
    return -magnitude(rng) if rng.random() < 0.5 else magnitude(rng)


def positive(rng):
    v = magnitude(rng)
    return v if v > 0 else 1.0


def short(rng, lo, hi, digits=4):
    """A number between lo and hi typed with a few significant digits."""
    v = lo + (hi - lo) * rng.random()
    return float("%.*g" % (digits, v))


def log_uniform(rng, lo, hi, digits=6):
    return float("%.*g" % (digits, math.exp(math.log(lo) + (math.log(hi) - math.log(lo)) * rng.random())))


def coef(rng, lo=0.05, hi=5.0, digits=4):
    return "(%s)" % float("%.*g" % (digits, log_uniform(rng, lo, hi) * (1 if rng.random() < 0.5 else -1)))


def bounds_of(meaning):
    """The bounds a number input's meaning states: (> 0), (>= 0), (< 0), 0 < p <= 1, in (0, 1)."""
    m = meaning.replace(" ", "")
    if "(>0)" in m or "(s>abscissa)" in m:
        return "pos"
    if "(>=0)" in m:
        return "nonneg"
    if "(<0)" in m:
        return "neg"
    if "0<p<=1" in m or "in(0,1)" in m:
        return "unit"
    if "(0<r<=4)" in m:
        return "r4"
    if "(3<r<=4)" in m:
        return "r34"
    return None


def draw_number(rng, meaning):
    b = bounds_of(meaning)
    if b == "pos":
        return positive(rng)
    if b == "nonneg":
        return magnitude(rng)
    if b == "neg":
        return -positive(rng)
    if b == "unit":
        return short(rng, 0.001, 1.0, 6)
    if b == "r4":
        return short(rng, 0.01, 4.0, 8)
    if b == "r34":
        return short(rng, 3.0001, 4.0, 8)
    return signed(rng)


def edge_value(rng, meaning):
    b = bounds_of(meaning)
    pool = SUBNORMALS + HUGE + TINY + ODD
    if b in ("pos", "nonneg"):
        pool = [abs(v) for v in pool]
    if b == "neg":
        pool = [-abs(v) for v in pool]
    if b == "unit":
        pool = [1.0, 5e-324, 1e-300, 0.9999999999999999, 1e-16, 0.0]
    if b == "r4":
        pool = [4.0, 5e-324, 1.0, 3.0, 1e-300, 3.9999999999999996, 0.0]
    if b == "r34":
        pool = [4.0, 3.0, 3.0000000000000004, 3.4494897427831779, 3.9999999999999996]
    return rng.choice(pool)


# ---- text inputs ---------------------------------------------------------------------------------


def poly_text(rng, var="x", degree=None):
    degree = rng.randrange(4) if degree is None else degree
    terms = []
    for k in range(degree + 1):
        if k < degree and rng.random() < 0.4:
            continue
        c = rng.choice([coef(rng, 0.01, 20), "(%d/%d)" % (rng.randrange(-30, 31) or 1, rng.randrange(1, 11))])
        terms.append("%s*%s^%d" % (c, var, k))
    return " + ".join(terms)


def rational_text(rng):
    """A proper rational function of s in factored form: distinct, repeated, complex and nearly equal poles."""
    factors = []
    degree = 0
    for _ in range(rng.randrange(1, 4)):
        kind = rng.randrange(4)
        if kind == 0:
            factors.append("(s - (%s))" % short(rng, -6, 6, 3))
            degree += 1
        elif kind == 1:
            factors.append("(s - (%s))^2" % short(rng, -4, 4, 3))
            degree += 2
        elif kind == 2:
            factors.append("(s^2 + (%s)*s + %s)" % (short(rng, -2, 4, 3), short(rng, 3, 20, 3)))
            degree += 2
        else:
            p = short(rng, -3, 3, 3)
            factors.append("(s - (%s))*(s - (%s))" % (p, repr(p + 10.0 ** -rng.randrange(3, 9))))
            degree += 2
    numer = " + ".join("(%s)*s^%d" % (short(rng, -9, 9, 3), k) for k in range(rng.randrange(degree)))
    return "(%s)/(%s)" % (numer or "1", "*".join(factors))


def transform_text(rng):
    """f(t) of the transform capabilities: sums of t^k e^(at), sin, cos, sinh, cosh."""
    parts = []
    for _ in range(rng.randrange(1, 3)):
        k = rng.randrange(4)
        head = "t^%d*" % k if k else ""
        tail = rng.choice(["exp((%s)*t)" % short(rng, -3, 2, 2), "sin(%s*t)" % short(rng, 0.1, 4, 3),
                           "cos(%s*t)" % short(rng, 0.1, 4, 3), "sinh(%s*t)" % short(rng, 0.1, 2, 3),
                           "cosh(%s*t)" % short(rng, 0.1, 2, 3), "1"])
        parts.append("%s*%s%s" % (coef(rng), head, tail))
    return " + ".join(parts)


def step_f(rng):
    """A right-hand side f(t, y) as users write one."""
    k, a, w = coef(rng), coef(rng), short(rng, 0.1, 5, 4)
    return rng.choice([
        "%s*y" % k, "%s*y + %s*t" % (k, a), "t + y", "%s*(y - cos(t))" % k, "%s*y*(1 - y)" % k,
        "sin(y)", "%s*t*y*sin(y)" % k, "-%s*(y + y^3)" % k.replace("-", ""), "%s*y^2" % k,
        "%s*y + %s*cos(%s*t)" % (k, a, w), "exp(-t)*y", "sqrt(1 + y^2)", "atan(y) + %s" % a,
        "%s*(t - y)" % k, "y - t^2 + 1", "%s*cos(t)*y" % k])


def pair_f(rng):
    """x' = f, y' = g: linear, pendulums, oscillators, predator-prey, chaotic forcing."""
    a, b, c = short(rng, 0.05, 5, 4), short(rng, 0.01, 2, 4), short(rng, 0.1, 3, 4)
    return rng.choice([
        ("y", "-x"), ("y", "-(%s)*sin(x) - (%s)*y" % (a, b)), ("y", "(%s)*sin(x) - (%s)*y" % (a, b)),
        ("y", "(%s)*(1 - x^2)*y - x" % a), ("y", "x - x^3 - (%s)*y + (%s)*cos(%s*t)" % (b, a, c)),
        ("(%s)*x - (%s)*x*y" % (a, b), "-(%s)*y + (%s)*x*y" % (c, b)),
        ("-(%s)*x + y" % a, "x - (%s)*y" % c), ("%s*x + %s*y" % (coef(rng), coef(rng)), "%s*x + %s*y" % (coef(rng), coef(rng)))])


# ---- generic recipes -----------------------------------------------------------------------------


def base_inputs(cap, rng):
    """Ordinary inputs in the worked example's shape, each number drawn from its declaration."""
    proc = cap["procedure"]
    example = worked_requests(cap)[0]
    out = {}
    for i in proc["inputs"]:
        s, t = i["symbol"], i.get("type")
        if s not in example:
            continue
        if t == "number":
            out[s] = draw_number(rng, i["meaning"])
        elif t == "integer":
            lo, hi = i.get("min", 1), min(i.get("max", 1000), 2000)
            out[s] = rng.choice([lo, lo + 1, rng.randrange(lo, min(hi, lo + 20) + 1), rng.randrange(lo, hi + 1)])
        elif t == "choice":
            out[s] = rng.choice(i["choices"])
        else:
            out[s] = example[s]
    return out


def with_edges(cap, rng, base, count):
    """Ordinary inputs with one or two numbers moved to the edges of the doubles."""
    shape = worked_requests(cap)[0]
    numbers = [i for i in cap["procedure"]["inputs"] if i.get("type") == "number" and i["symbol"] in shape]
    out = []
    for _ in range(count if numbers else 0):
        req = base()
        for i in rng.sample(numbers, min(len(numbers), rng.choice([1, 1, 2]))):
            req[i["symbol"]] = edge_value(rng, i["meaning"])
        out.append(req)
    return out


# ---- the families' own recipes -------------------------------------------------------------------


def near(rng, v):
    """v moved by a few units of the last place or by a relative 1e-15..1e-4."""
    if rng.random() < 0.4:
        x = v
        for _ in range(rng.randrange(1, 4)):
            x = math.nextafter(x, math.inf if rng.random() < 0.5 else -math.inf)
        return x
    return v * (1 + (1 if rng.random() < 0.5 else -1) * 10.0 ** -rng.uniform(4, 15))


def second_order(rng, names=("a", "b", "c")):
    """Coefficients with b^2 - 4ac nearly zero, c nearly zero, b nearly zero or wide apart."""
    a = signed(rng) or 1.0
    kind = rng.randrange(5)
    if kind == 0:
        c = positive(rng) * (1 if a > 0 else -1)
        b = near(rng, 2 * math.sqrt(a * c)) * rng.choice([1, -1])
    elif kind == 1:
        b, c = signed(rng), rng.choice([1e-300, -1e-310, 1e-16 * a, 0.0])
    elif kind == 2:
        b, c = rng.choice([1e-300, -1e-16, 0.0]), signed(rng)
    elif kind == 3:
        b, c = rng.choice([3000.0, 1e6, 1e10]) * rng.choice([1, -1]), rng.choice([1.0, 1e-6])
        a = 1.0
    else:
        a, b, c = rng.choice([1e-300, 1e300]), signed(rng), signed(rng)
    return dict(zip(names, (a, b, c)))


def special_second_order(key, rng):
    out = []
    for _ in range(40):
        r = second_order(rng)
        t = rng.choice([1.0, signed(rng), 40.0, 1e-300, 0.0, -2.6124804105308305e-05, 1e3])
        if key == "second_order_homogeneous_ivp":
            r.update(y0=signed(rng), v0=signed(rng), t=t)
        elif key == "characteristic_roots":
            pass
        elif key == "cauchy_euler_ivp":
            r.update(y1=signed(rng), v1=signed(rng), t=abs(t) or 1e-300)
        elif key == "undetermined_coefficients_polynomial":
            r["c"] = rng.choice([r["c"], 1e-300, 1e-12, 0.0])
            r.update(p=[signed(rng) for _ in range(rng.randrange(1, 5))], y0=signed(rng), v0=signed(rng), t=t)
        elif key == "undetermined_coefficients_exponential":
            roots = [x for x in quad_roots(r["a"], r["b"], r["c"]) if x is not None]
            s = near(rng, roots[0]) if roots and rng.random() < 0.6 else signed(rng)
            r.update(F=signed(rng), s=s, y0=signed(rng), v0=signed(rng), t=t)
        elif key in ("ode_step_response", "ode_impulse_response"):
            r["t"] = abs(t)
        out.append(r)
    return out


def quad_roots(a, b, c):
    try:
        d = b * b - 4 * a * c
        if d < 0 or a == 0:
            return [None]
        q = -0.5 * (b + math.copysign(math.sqrt(d), b))
        return [q / a, c / q if q else None]
    except (OverflowError, ZeroDivisionError, ValueError):
        return [None]


def special_forced(key, rng):
    out = []
    for _ in range(40):
        a = positive(rng)
        c = positive(rng)
        w0 = math.sqrt(c / a)
        b = rng.choice([0.0, 1e-300, 1e-12, positive(rng) * 1e-3, 0.0])
        w = near(rng, w0) if rng.random() < 0.7 else w0
        t = rng.choice([3.0, 1e3, signed(rng), 0.0, 1e6])
        if key == "forced_oscillator_ivp":
            out.append(dict(a=a, b=b, c=c, F0=signed(rng), w=w, y0=signed(rng), v0=signed(rng), t=t))
        elif key == "undamped_resonance":
            out.append(dict(m=a, k=rng.choice([c, 1e-300, 1e300]), F0=signed(rng), t=t))
        elif key == "steady_state_amplitude":
            out.append(dict(a=a, b=b or 1e-300, c=c, F0=signed(rng), w=w))
        elif key == "practical_resonance":
            # damping at the edge c^2 = 2 m k where the practical resonance disappears
            cc = near(rng, math.sqrt(2 * a * c)) if rng.random() < 0.6 else rng.choice([1e-300, 1e-8 * math.sqrt(a * c)])
            out.append(dict(m=a, c=cc, k=c, F0=signed(rng)))
        elif key == "simple_harmonic_motion":
            out.append(dict(m=a, k=c, x0=signed(rng), v0=signed(rng), t=t))
        elif key == "damped_oscillator_parameters":
            out.append(dict(m=a, c=rng.choice([near(rng, 2 * math.sqrt(a * c)), 0.0, 1e-300]), k=c))
    return out


def special_bvp(rng):
    out = [dict(p=0.0, q=-1.0, r=1.0, xa=0.0, xb=30.0, ya=1.0, yb=2.0, x=15.0),
           dict(p=0.0, q=-1e4, r=1.0, xa=0.0, xb=7.0, ya=1.0, yb=2.0, x=3.5),
           dict(p=0.0, q=-100.0, r=1.0, xa=0.0, xb=50.0, ya=1.0, yb=2.0, x=25.0)]
    for _ in range(37):
        xa = signed(rng)
        length = rng.choice([positive(rng), 30.0, 1e-8, 100.0])
        xb = xa + length
        q = rng.choice([-positive(rng), positive(rng), 0.0, -1e4])
        if q > 0 and rng.random() < 0.5:  # sqrt(q) (xb - xa) near k pi: the problem is nearly singular
            q = near(rng, (rng.randrange(1, 5) * math.pi / length) ** 2)
        x = rng.choice([xa, xb, xa + length * rng.random(), 0.5 * (xa + xb)])
        out.append(dict(p=rng.choice([0.0, signed(rng), 1e-300]), q=q, r=signed(rng), xa=xa, xb=xb, ya=signed(rng),
                        yb=signed(rng), x=x))
    return out


def special_first_order(key, rng):
    out = []
    fixed = {
        "linear_first_order_exponential_forcing": [
            dict(a=1.0, b=1.0, c=-1.0000000000000002, y0=0.0, t=1.0), dict(a=1.0, b=1.0, c=-1.0000000000000002, y0=0.0, t=40.0),
            dict(a=3.356149505154685, b=6.543863287243461, c=-3.356149505154686, y0=-28.841258744472256, t=10.857535390684689)],
        "linear_first_order": [dict(a=-1e-50, b=-1e-300, y0=2.2250738585072014e-308, t=-0.010111420337042506)],
        "logistic_inflection": [dict(P0=1e-320, r=1.0, K=0.010740675535427353)],
        "autonomous_equilibria": [dict(f="(y - 1e-300)*(y - 2e-300)*(y-3e-300)*(y+1)")],
        "bernoulli_equation": [dict(p=1e150, q=1e100, n=1.001735551112974, y0=0.24063798782712684, t=0.7989886998150572)],
    }
    out.extend(fixed.get(key, []))
    for _ in range(40 - len(out)):
        v, w, t = signed(rng), signed(rng), rng.choice([signed(rng), 0.0, 1e3, 40.0, -1e-300])
        if key == "linear_first_order":
            out.append(dict(a=rng.choice([1e-300, -1e-50, 1e-16, v]), b=w, y0=signed(rng), t=t))
        elif key == "linear_first_order_exponential_forcing":
            a = v
            out.append(dict(a=a, b=w, c=near(rng, rng.choice([-a, a])), y0=signed(rng), t=t))
        elif key == "mixing_tank":
            V = positive(rng)
            out.append(dict(V=V, r=rng.choice([1e-300, V * 1e-12, positive(rng)]), c_in=magnitude(rng), A0=near(rng, V * 0.3),
                            t=abs(t)))
        elif key == "newton_cooling_time":
            T0, Ta = signed(rng), signed(rng)
            T1 = rng.choice([near(rng, Ta), near(rng, T0), T0, Ta, 0.5 * (T0 + Ta)])
            out.append(dict(T0=T0, Ta=Ta, k=positive(rng), T1=T1))
        elif key == "newton_cooling_temperature":
            T0 = signed(rng)
            out.append(dict(T0=T0, Ta=rng.choice([near(rng, T0), T0, signed(rng)]), k=positive(rng), t=t))
        elif key == "newton_cooling_constant":
            T0, Ta = signed(rng), signed(rng)
            out.append(dict(T0=T0, Ta=Ta, T1=rng.choice([near(rng, Ta), near(rng, T0), T0, 0.5 * (T0 + Ta)]),
                            t1=positive(rng)))
        elif key == "radiometric_age":
            out.append(dict(T=positive(rng), p=rng.choice([0.9999999999999999, 1.0, 5e-324, 1e-300, near(rng, 0.5)])))
        elif key == "logistic_value":
            K = positive(rng)
            out.append(dict(P0=rng.choice([near(rng, K), K, 1e-320, K * 1e-15, near(rng, K / 2)]), r=positive(rng), K=K, t=t))
        elif key == "logistic_inflection":
            K = positive(rng)
            out.append(dict(P0=rng.choice([near(rng, K / 2) * 0.9999, 1e-320, K * 1e-300, K * 0.4999999999999]),
                            r=positive(rng), K=K))
        elif key == "logistic_harvesting":
            r, K = positive(rng), positive(rng)
            out.append(dict(r=r, K=K, H=rng.choice([near(rng, r * K / 4), r * K / 4, 0.0, 1e-300])))
        elif key == "separable_power":
            out.append(dict(a=v, n=rng.choice([0.0, 1e-300, magnitude(rng)]), y0=w, t=rng.choice([0.0, abs(t), 1e-300])))
        elif key == "quadratic_ode_blowup":
            k, y0 = signed(rng), signed(rng)
            tb = 1 / (k * y0) if k * y0 > 0 else abs(t)
            out.append(dict(k=k, y0=y0, t=rng.choice([near(rng, tb), tb, abs(t)])))
        elif key == "quadratic_drag_velocity":
            out.append(dict(m=positive(rng), c=rng.choice([1e-300, positive(rng)]), g=positive(rng),
                            v0=rng.choice([0.0, magnitude(rng), 1e300]), t=rng.choice([0.0, abs(t), 1e6])))
        elif key == "torricelli_draining":
            h0, k = positive(rng), positive(rng)
            te = 2 * math.sqrt(h0) / k
            out.append(dict(h0=h0, k=k, t=rng.choice([near(rng, te), te, 0.0])))
        elif key == "slope_field":
            out.append(dict(f=step_f(rng), t=rng.choice([0.0, 1e300, -1e-310, signed(rng)]),
                            y=rng.choice([0.0, 1e300, 5e-324, signed(rng)])))
        elif key == "exponential_growth_value":
            out.append(dict(y0=w, k=rng.choice([1e-300, -1e-16, v]), t=rng.choice([t, 1e300, 709.0, 745.0])))
        elif key == "exponential_time_to_reach":
            y0 = signed(rng)
            out.append(dict(y0=y0, y1=rng.choice([near(rng, y0), y0, -y0, signed(rng)]), k=rng.choice([1e-300, -1e-16, v])))
        elif key == "half_life_decay":
            out.append(dict(N0=w, T=positive(rng), t=rng.choice([t, 1e6, 5e-324])))
        elif key == "doubling_time":
            out.append(dict(k=rng.choice([5e-324, -1e-300, 1e300, 1e-16, near(rng, v)])))
        elif key == "exponential_from_two_points":
            t1, y1 = signed(rng), signed(rng)
            out.append(dict(t1=t1, y1=y1, t2=rng.choice([near(rng, t1), signed(rng)]), y2=rng.choice([near(rng, y1), y1, -y1])))
        elif key == "gompertz_growth":
            K = positive(rng)
            out.append(dict(y0=rng.choice([near(rng, K), K, 1e-300]), r=v, K=K, t=t))
        elif key == "linear_drag_velocity":
            out.append(dict(m=positive(rng), c=rng.choice([1e-300, positive(rng)]), g=w, v0=signed(rng), t=t))
        elif key == "bernoulli_equation":
            out.append(dict(p=rng.choice([v, 1e150]), q=rng.choice([w, 1e100]), n=rng.choice([near(rng, 1.0), 0.0, 2.0, -1.0]),
                            y0=positive(rng), t=abs(t)))
        elif key == "autonomous_equilibria":
            out.append(dict(f=equilibria_poly(rng)))
    return out


def equilibria_poly(rng):
    """Polynomials in y with nearly equal, double, tiny and widely spread roots."""
    kind = rng.randrange(5)
    if kind == 0:
        r = short(rng, -5, 5, 4)
        return "(y - (%r))*(y - (%r))*(%s)" % (r, near(rng, r), coef(rng))
    if kind == 1:
        r = short(rng, -5, 5, 4)
        return "(y - (%r))^2*(y - (%s))" % (r, short(rng, -5, 5, 3))
    if kind == 2:
        return "(y - %s)*(y + %s)*y" % (rng.choice(["1e-150", "1e-300", "1e-12"]), rng.choice(["1e-150", "3", "1e150"]))
    if kind == 3:
        return poly_text(rng, "y", rng.randrange(1, 5))
    return "(%s)*((y - (%s))^2 + %s)" % (short(rng, -3, 3, 2), short(rng, -3, 3, 2), rng.choice(["1/2", "1e-16", "0"]))


def jacobian_pair(rng):
    """f, g, x0, y0 around an equilibrium whose Jacobian is nearly degenerate."""
    x0, y0 = short(rng, -3, 3, 3), short(rng, -3, 3, 3)
    X, Y = "(x - (%r))" % x0, "(y - (%r))" % y0
    kind = rng.randrange(5)
    a = short(rng, -2, 2, 4)
    if kind == 0:  # diagonal, equal entries: a star
        J = (a, 0.0, 0.0, a)
    elif kind == 1:  # triangular with equal diagonal: a degenerate node
        J = (a, short(rng, -3, 3, 3) or 1.0, 0.0, a)
    elif kind == 2:  # trace^2 = 4 det to a last place
        b = short(rng, 0.1, 3, 3)
        J = (a + b, b, -b, a - b)  # trace 2a, det a^2: a double eigenvalue
    elif kind == 3:  # det nearly zero
        p, q = short(rng, -2, 2, 3), short(rng, -2, 2, 3)
        J = (p, q, near(rng, p), near(rng, q))
    else:
        J = tuple(short(rng, -3, 3, 3) for _ in range(4))
    nl = rng.choice(["", " + %s^2" % X, " + %s*%s" % (X, Y), " + (sin(%s) - %s)" % (X, X)])
    f = "(%r)*%s + (%r)*%s%s" % (J[0], X, J[1], Y, nl)
    g = "(%r)*%s + (%r)*%s" % (J[2], X, J[3], Y)
    return dict(f=f, g=g, x0=x0, y0=y0)


def special_dynamics(key, rng):
    out = []
    if key == "nonlinear_equilibrium_type":
        out += [dict(f="0.113*x", g="0.113*y", x0=0.0, y0=0.0), dict(f="-0.41*x + y", g="-0.41*y", x0=0.0, y0=0.0),
                dict(f="0.7*x", g="0.3*x + 0.7*y", x0=0.0, y0=0.0)]
    if key == "logistic_map_lyapunov":
        out += [dict(r=3.0909670360539483, x0=0.6764766533140905, n=128),
                dict(r=3.2815650612247724, x0=0.6952673552579902, n=706)]
    for _ in range(40 - len(out)):
        if key == "nonlinear_equilibrium_type":
            out.append(jacobian_pair(rng))
        elif key == "competing_species_equilibrium":
            b11, b12 = positive(rng), positive(rng)
            k = positive(rng)
            out.append(dict(a1=positive(rng), b11=b11, b12=b12, a2=positive(rng), b21=near(rng, b11 * k),
                            b22=rng.choice([near(rng, b12 * k), b12 * k])))
        elif key == "brusselator_hopf":
            a = positive(rng)
            out.append(dict(a=a, b=rng.choice([near(rng, 1 + a * a), 1 + a * a, 1e300])))
        elif key == "lotka_volterra_equilibrium":
            out.append(dict(a=rng.choice([positive(rng), 1e-300, 1e300]), b=positive(rng), c=positive(rng),
                            d=rng.choice([positive(rng), 5e-324])))
        elif key == "logistic_map_fixed_points":
            out.append(dict(r=rng.choice([1.0, 3.0, 4.0, near(rng, 1.0), near(rng, 3.0), 5e-324, 3.9999999999999996])))
        elif key == "logistic_map_two_cycle":
            out.append(dict(r=rng.choice([4.0, near(rng, 3.0), 1 + math.sqrt(6), near(rng, 1 + math.sqrt(6))])))
        elif key == "logistic_map_lyapunov":
            r = rng.choice([short(rng, 2.9, 4, 8), 4.0, 3.0, 1 + math.sqrt(6), 3.5699456718695445, 1.0])
            x0 = rng.choice([1 - 1 / r, near(rng, 1 - 1 / r), 0.5, 5e-324, 0.9999999999999999, short(rng, 0, 1, 6)])
            x0 = x0 if 0 < x0 < 1 else 0.3
            out.append(dict(r=r, x0=x0, n=2 * rng.randrange(1, 2000)))
        elif key == "lorenz_equilibria":
            s, b = positive(rng), positive(rng)
            rho_h = s * (s + b + 3) / (s - b - 1) if s > b + 1 else 28.0
            out.append(dict(sigma=s, rho=rng.choice([1.0, near(rng, 1.0), near(rng, rho_h), 1e300, 5e-324]), beta=b))
        elif key == "lorenz_hopf_threshold":
            b = positive(rng)
            out.append(dict(sigma=rng.choice([near(rng, b + 1), b + 1 + 1e-12 * (b + 1), 1e300]), beta=b))
        elif key == "sir_epidemic":
            g = positive(rng)
            out.append(dict(beta=rng.choice([near(rng, g), g]), gamma=g, S0=rng.choice([1.0, near(rng, 1.0), 0.5]),
                            I0=rng.choice([5e-324, 1e-300, 1e-16, 0.0])))
    return out


# ---- step methods and grids ----------------------------------------------------------------------

ONE_STEP = ("euler_method", "improved_euler_method", "midpoint_method", "runge_kutta_4", "backward_euler_method")


def special_steps(key, rng):
    out = []
    if key == "runge_kutta_4":
        out += [dict(f="-3730.0*y", t0=0.0, y0=-0.0266485, h=0.000550152, n=500),
                dict(f="(0.4297)*y", t0=0.0, y0=5e-324, h=0.05, n=1000),
                dict(f="sin(y)", t0=0.0, y0=1e15, h=1.0, n=10000),
                dict(f="(-0.217)*y + (0.27)*cos(2.461*t)", t0=-0.644641, y0=-0.0149509, h=0.827227, n=100)]
    if key == "improved_euler_method":
        out += [dict(f="(0.1904)*y", t0=0.0, y0=5e-324, h=0.2, n=2000), dict(f="sin(y)", t0=0.0, y0=3.91e21, h=1.0, n=10000)]
    if key == "midpoint_method":
        out += [dict(f="(0.01127)*t*y*sin(y)", t0=0.0128805, y0=-46.0282, h=0.789997, n=9999)]
    if key == "backward_euler_method":
        out += [dict(f="1.455*y", t0=0.0, y0=0.00191309, h=0.608505, n=20), dict(f="2.802*y", t0=0.0, y0=0.00191309, h=0.28749, n=20),
                dict(f="3.911*y", t0=0.0, y0=0.00191309, h=0.201481, n=20)]
    # runs that decay to 1e-30 .. 1e-300
    for _ in range(22):
        k = log_uniform(rng, 0.05, 5000, 5)
        kh = log_uniform(rng, 0.01, 0.9, 4)
        h = float("%.6g" % (kh / k))
        y0 = signed(rng) or 1.0
        depth = rng.uniform(30, 300)
        n = max(1, min(10000, int(depth * math.log(10) / kh)))
        f = rng.choice(["-%r*y" % k, "-%r*y*(1 + y^2)" % k, "-%r*(y + 0*t)" % k, "-%r*sin(y)" % k])
        out.append(dict(f=f, t0=rng.choice([0.0, signed(rng)]), y0=y0, h=h, n=n))
    # subnormal starts that grow
    for _ in range(10):
        k = log_uniform(rng, 0.1, 2, 4)
        h = rng.choice([0.05, 0.1, 0.2, short(rng, 0.01, 0.3, 4)])
        y0 = rng.choice([5e-324, -5e-324, 1e-320, 2.5e-310, 1e-315])
        n = rng.choice([10, 100, 1000, 2000, int(rng.uniform(200, 700) * math.log(10) / (k * h))])
        out.append(dict(f=rng.choice(["(%r)*y" % k, "(%r)*y + 0*t" % k, "sin(%r*y)" % k]), t0=0.0, y0=y0, h=h, n=min(n, 10000)))
    # huge states
    for _ in range(12):
        y0 = rng.choice([1e15, 3.91e21, 1e50, 1e300, -1e300, 1.7976931348623157e308, -1e100])
        f = rng.choice(["sin(y)", "y", "y^2", "-y", "cos(t) + sin(y)", "%s*y" % coef(rng), "atan(y)"])
        n = rng.choice([1, 2, 10, 100, 1000])
        out.append(dict(f=f, t0=rng.choice([0.0, 1e300]), y0=y0, h=rng.choice([1.0, 0.1, 1e-3]), n=n))
    # the edges of h, n and t0
    for _ in range(14):
        req = dict(f=step_f(rng), t0=rng.choice([0.0, -0.0, 1e300, -1e300, 5e-324, signed(rng)]),
                   y0=rng.choice([0.0, -0.0, 5e-324, 1.0, signed(rng)]), h=rng.choice([5e-324, 1e-300, 1e300, 1e-16, 1.0]),
                   n=rng.choice([1, 2, 10000, 9999, 3]))
        if req["n"] >= 9999 and rng.random() < 0.7:
            req["f"] = rng.choice(["0", "1", "t", "-y", "y*0"])
        out.append(req)
    # stiff steps at and near the edge of stability
    limits = {"euler_method": 2.0, "improved_euler_method": 2.0, "midpoint_method": 2.0, "runge_kutta_4": 2.785293563405282,
              "backward_euler_method": 1e6}
    for _ in range(14):
        k = rng.choice([1.0, 10.0, 1000.0, log_uniform(rng, 1, 1e5, 4)])
        h = near(rng, limits[key] / k) if rng.random() < 0.7 else limits[key] / k * rng.choice([0.5, 1.5, 1.0])
        h = min(h, 1e6)
        out.append(dict(f=rng.choice(["-%r*y" % k, "-%r*(y - cos(t))" % k, "-%r*y + t" % k]), t0=0.0, y0=signed(rng), h=h,
                        n=rng.choice([10, 100, 1000])))
    # f undefined along the steps, and text the reader refuses
    out += [dict(f="sqrt(y)", t0=0.0, y0=1.0, h=0.5, n=10), dict(f="log(y)", t0=0.0, y0=1.0, h=0.9, n=50),
            dict(f="1/t", t0=-1.0, y0=1.0, h=0.25, n=8), dict(f="y^", t0=0.0, y0=1.0, h=0.1, n=2),
            dict(f="exp(y)", t0=0.0, y0=1.0, h=0.5, n=10), dict(f="z + y", t0=0.0, y0=1.0, h=0.1, n=2)]
    return out


def special_pairs(rng):
    out = [dict(f="y", g="-(0.3342)*sin(x) - (0.2198)*y", t0=-0.141012, x0=-0.0528302, y0=0.447199, h=0.366454, n=9999),
           dict(f="-(1.148)*x", g="-(0.2009)*y + x", t0=0.0, x0=-0.387751, y0=0.234281, h=0.0939934, n=2000),
           dict(f="y", g="-(2.261)*sin(x) - (1.118)*y", t0=0.0, x0=0.510058, y0=1.20785, h=0.175794, n=2000),
           dict(f="y", g="-(-2.103)*sin(x) - (1.604)*y", t0=0.0, x0=-6.26708, y0=-2.51089, h=0.0704711, n=10000),
           dict(f="y", g="x - x^3 - (0.25)*y + (0.3)*cos(1.0*t)", t0=0.0, x0=0.1, y0=0.2, h=0.05, n=10000)]
    for _ in range(26):  # damped pairs that settle far below 1e-60
        a, b = short(rng, 0.1, 4, 4), short(rng, 0.2, 2, 4)
        out.append(dict(f="y", g=rng.choice(["-(%r)*sin(x) - (%r)*y" % (a, b), "-(%r)*x - (%r)*y" % (a, b),
                                              "(%r)*sin(x) - (%r)*y" % (a, b)]), t0=0.0, x0=short(rng, -3, 3, 6),
                        y0=short(rng, -3, 3, 6), h=short(rng, 0.01, 0.4, 6), n=rng.choice([200, 1000, 2000, 4000])))
    for _ in range(14):  # chaotic and oscillating pairs
        out.append(dict(f="y", g=rng.choice(["x - x^3 - (0.25)*y + (0.3)*cos(1.0*t)", "(2.5)*(1 - x^2)*y - x",
                                              "-sin(x) + (1.2)*cos((0.667)*t) - (0.5)*y"]),
                        t0=0.0, x0=short(rng, -2, 2, 4), y0=short(rng, -2, 2, 4), h=rng.choice([0.01, 0.05, 0.1]),
                        n=rng.choice([100, 1000, 2000])))
    for _ in range(12):  # stiff linear pairs, huge and subnormal states
        k = rng.choice([100.0, 1000.0, 1e4])
        out.append(dict(f="-(%r)*x + y" % k, g="x - (2.0)*y", t0=0.0,
                        x0=rng.choice([1.0, 1e300, 5e-324, -1e-310]), y0=rng.choice([1.0, 1e300, 5e-324, 0.0]),
                        h=rng.choice([near(rng, 2 / k), 1 / k, 0.1]), n=rng.choice([10, 100, 1000])))
    for _ in range(8):
        out.append(dict(f=rng.choice(["y", "x*y", "sin(y)"]), g=rng.choice(["x", "-x", "x^2"]), t0=0.0,
                        x0=rng.choice([1e15, 1e50, -1e300, 3.91e21]), y0=rng.choice([1e15, 1.0, 5e-324]),
                        h=rng.choice([1.0, 0.1]), n=rng.choice([10, 100, 1000])))
    return out


def grid(rng, size, kind):
    if kind == "hump":
        return [0.0] + [float("%.7g" % (100 * math.sin(math.pi * i / (size - 1)))) for i in range(1, size - 1)] + [0.0]
    if kind == "spike":
        u = [0.0] * size
        u[size // 2] = 1.0
        return u
    if kind == "tiny":
        return [0.0] + [rng.choice([5e-324, 1e-310, -1e-320]) for _ in range(size - 2)] + [0.0]
    if kind == "huge":
        return [rng.choice([1e300, -1e300, 1e200]) for _ in range(size)]
    return [float("%.8g" % signed(rng)) for _ in range(size)]


def special_heat(key, rng):
    out = []
    if key == "heat_ftcs_steps":
        out += [dict(u=[0.0031967262, -31.761873, 0.025624866, -0.020873871], r=0.618991, n=100),
                dict(u=[-1.4424199, -47.450758, 640.43308], r=1.23567, n=300)]
        r_edge = 0.5
    else:
        out += [dict(u=[0.0, 0.7071067812, 1.0, 0.7071067812, 0.0], r=42.3296, n=999),
                dict(u=[0.676706, -0.0677148, 6744.79], r=29156700.0, n=2)]
        r_edge = 1e8
    for _ in range(78 - len(out)):
        size = rng.choice([3, 3, 4, 5, 7, 12, 30, 100, 200])
        kind = rng.choice(["hump", "spike", "random", "random", "tiny", "huge"])
        r = rng.choice([short(rng, 0.01, 0.6, 6), near(rng, 0.5), 0.5, 0.25, short(rng, 0.5, 2, 6),
                        log_uniform(rng, 1, r_edge), 1e-300])
        n = rng.choice([1, 2, 10, 100, 430, 1000, rng.randrange(1, 1001)])
        if size >= 100:
            n = min(n, 100)
        out.append(dict(u=grid(rng, size, kind), r=r, n=n))
    return out


def series_profile(rng, L):
    return rng.choice(["(%s)*x^1*(%r - x)" % (short(rng, -3, 3, 4), L), "(%s)*x^2*(%r - x)" % (short(rng, -3, 3, 4), L),
                       poly_text(rng, "x"), "100", "x", "(%s)" % short(rng, -9, 9, 3)])


def special_pde(key, rng):
    out = []
    if key == "heat_equation_series":
        out.append(dict(f="(-2.226)*x^1*(533.153 - x)", L=533.153, alpha=3.20254, N=500, x=111.900077545166, t=10.7622))
    if key == "laplace_equation_rectangle":
        out.append(dict(f="(0.02555)*x^2*(5521.88 - x)", a=5521.88, b=1.77245, N=499, x=0.0, y=1.01310909822601))
    if key == "dalembert_solution":
        out.append(dict(f="0", g="x*exp(-0.1245*x^2)", c=21.862, x=2.17437, t=-2.31135))
    for _ in range(60 - len(out)):
        L = rng.choice([1.0, positive(rng), 1e-8, 1e6, short(rng, 0.1, 1000, 6)])
        x = rng.choice([0.0, L, L * rng.random(), near(rng, L), L / 2])
        N = rng.choice([1, 10, 100, 499, 500, rng.randrange(1, 501)])
        t = rng.choice([0.0, 5e-324, positive(rng), 1e6, -positive(rng)])
        if key == "fourier_sine_coefficient":
            out.append(dict(f=series_profile(rng, L), L=L, n=rng.choice([1, 2, 999, 10000, rng.randrange(1, 10001)])))
        elif key == "heat_equation_series":
            out.append(dict(f=series_profile(rng, L), L=L, alpha=rng.choice([positive(rng), 1e-300, 1e300]), N=N,
                            x=min(x, L), t=abs(t)))
        elif key == "wave_equation_string_series":
            req = dict(f=series_profile(rng, L), L=L, c=rng.choice([positive(rng), 1e-300]), N=N, x=min(x, L), t=t)
            if rng.random() < 0.5:
                req["g"] = series_profile(rng, L)
            out.append(req)
        elif key == "laplace_equation_rectangle":
            b = rng.choice([positive(rng), 1e-8, 1e4])
            out.append(dict(f=series_profile(rng, L), a=L, b=b, N=N, x=min(x, L), y=rng.choice([0.0, b, b * rng.random(), near(rng, b)])))
        elif key == "dalembert_solution":
            f = rng.choice(["sin(x)", "0", "exp(-(%s)*x^2)" % short(rng, 0.01, 2, 4), "x^2 - %s*x" % short(rng, 0, 1, 4),
                            "cos(%s*x)" % short(rng, 0.01, 1, 4)])
            g = rng.choice(["0", "x*exp(-(%s)*x^2)" % short(rng, 0.01, 2, 4), "exp(-(%s)*x^2)" % short(rng, 0.01, 2, 4),
                            "1/(1 + (%s)*x^2)" % short(rng, 0.01, 1, 4), "sin(x)"])
            out.append(dict(f=f, g=g, c=rng.choice([positive(rng), 1e-300, 21.862]), x=signed(rng), t=t))
        elif key == "robin_eigenvalues":
            out.append(dict(L=rng.choice([positive(rng), 1e-300, 1e300, 1e-75]), h=rng.choice([positive(rng), 5e-324, 1e300]),
                            n=rng.choice([1, 2, 1000, rng.randrange(1, 1001)])))
        elif key == "sturm_liouville_eigenvalues":
            out.append(dict(bc=rng.choice(["dirichlet-dirichlet", "dirichlet-neumann", "neumann-dirichlet", "neumann-neumann"]),
                            L=rng.choice([positive(rng), 1e-300, 1e300, 1.80264e-74]), n=rng.choice([1, 2, 1000])))
    return out


def special_numerical(key, rng):
    out = []
    methods = ["euler", "heun", "midpoint", "rk4", "backward euler", "trapezoidal"]
    edge = {"euler": -2.0, "heun": -2.0, "midpoint": -2.0, "rk4": -2.785293563405282, "backward euler": 2.0, "trapezoidal": 1e300}
    for _ in range(60):
        if key == "euler_error_exponential":
            k = signed(rng)
            h = rng.choice([near(rng, abs(1 / k)) if k else 1.0, near(rng, abs(2 / k)) if k else 1.0, positive(rng) * 1e-3,
                            abs(1 / k) if k else 1.0])
            out.append(dict(k=k, y0=rng.choice([0.0, 5e-324, 1e300, signed(rng)]), h=h,
                            n=rng.choice([1, 2, 10, 1000, 10000])))
        elif key == "amplification_factor":
            m = rng.choice(methods)
            lam = rng.choice([signed(rng), 0.0, -1e300, 1e-300])
            z = near(rng, edge[m]) if rng.random() < 0.5 else edge[m]
            h = abs(z / lam) if lam and math.isfinite(abs(z / lam)) and abs(z / lam) > 0 else positive(rng)
            out.append(dict(method=m, lam=lam, h=h))
        elif key == "explicit_step_limit":
            out.append(dict(method=rng.choice(methods[:4]), lam=rng.choice([-positive(rng), -5e-324, -1e300, -1e-300, near(rng, -1.0)])))
        elif key == "explicit_heat_stability":
            a, dx = positive(rng), positive(rng)
            out.append(dict(alpha=a, dt=rng.choice([near(rng, 0.5 * dx * dx / a), 0.5 * dx * dx / a, positive(rng)]), dx=dx))
        elif key == "cfl_condition":
            c, dx = signed(rng), positive(rng)
            out.append(dict(c=c, dt=rng.choice([near(rng, abs(dx / c)) if c else 1.0, abs(dx / c) if c else 1.0, positive(rng)]),
                            dx=dx))
    return [r for r in out if all(not isinstance(v, float) or math.isfinite(v) for v in r.values())]


def matrix(rng, n, kind):
    if kind == "defective":
        a = short(rng, -3, 3, 3)
        m = [[a if i == j else (1.0 if j == i + 1 else 0.0) for j in range(n)] for i in range(n)]
    elif kind == "nearly":
        a = short(rng, -3, 3, 3)
        m = [[near(rng, a) if i == j else (short(rng, -2, 2, 3) if j > i else 0.0) for j in range(n)] for i in range(n)]
    elif kind == "singular":
        row = [short(rng, -3, 3, 3) for _ in range(n)]
        m = [[v * (i + 1) for v in row] for i in range(n)]
        m[-1][-1] = near(rng, m[-1][-1])
    elif kind == "wide":
        m = [[rng.choice([1e-300, 1e300, 0.0, 1.0, -1e-16]) for _ in range(n)] for _ in range(n)]
    else:
        m = [[float("%.4g" % signed(rng)) for _ in range(n)] for _ in range(n)]
    return m


def special_linear(key, rng):
    out = []
    if key == "phase_portrait_2x2":
        out += [dict(A=[[1.0, 2.0], [4.0, 0.0]]), dict(A=[[-0.12, 91.542], [0.002903, -5.8876]])]
    if key in ("ode_step_response", "ode_impulse_response"):
        out += [dict(a=1.0, b=3000.0, c=1.0, t=1.0)]
    if key == "inverse_laplace_transform":
        out += [dict(F="1/((s + 1e10)*(s + 2))", t=0.0), dict(F="1/((s + 1e10)*(s + 2))", t=5e-324),
                dict(F="1/((s + 1e10)*(s + 2))", t=1e-300)]
    if key == "characteristic_roots":
        out += [dict(a=-0.06669102753968346, b=-1e-310, c=0.0)]
    if key == "second_order_homogeneous_ivp":
        out += [dict(a=0.002893520928317478, b=4430.304498762239, c=1.4259505602414837, y0=-924.895910209063,
                     v0=0.022364665231552127, t=-2.6124804105308305e-05),
                dict(a=-0.9521163315039876, b=0.38765927073170486, c=1.4004044219166363, y0=-0.08157394166810072,
                     v0=0.1912277699845696, t=18.42986574559382)]
    for _ in range(40 - len(out)):
        if key == "routh_hurwitz":
            kind = rng.randrange(4)
            if kind == 0:  # a root pair on the imaginary axis: (s^2 + w^2)(s + a)
                w2, a = short(rng, 0.5, 9, 3), short(rng, 0.5, 5, 3)
                out.append(dict(coeffs=[1.0, a, w2, a * w2]))
            elif kind == 1:
                out.append(dict(coeffs=[1.0, 0.0, short(rng, 1, 5, 3), short(rng, 1, 5, 3)]))
            elif kind == 2:
                out.append(dict(coeffs=[rng.choice([1e-300, 1e300, 1.0]), short(rng, 1, 5, 3), rng.choice([1e-16, 0.0, 2.0]), 1.0]))
            else:
                out.append(dict(coeffs=[float("%.4g" % signed(rng)) for _ in range(rng.randrange(2, 9))]))
        elif key in ("linear_system_stability", "phase_portrait_2x2", "linear_system_solution"):
            n = 2 if key == "phase_portrait_2x2" else rng.choice([1, 2, 3, 4, 6, 8])
            A = matrix(rng, n, rng.choice(["defective", "nearly", "singular", "wide", "random"]))
            req = dict(A=A)
            if key == "linear_system_solution":
                req.update(x0=[float("%.4g" % signed(rng)) for _ in range(n)], t=rng.choice([0.0, 1.0, -1.0, 40.0, 5e-324]))
            out.append(req)
        elif key in ("ode_step_response", "ode_impulse_response"):
            r = second_order(rng)
            r["t"] = rng.choice([1.0, 0.0, 40.0, 1e3, 5e-324, short(rng, 0, 10, 6)])
            out.append(r)
        elif key == "laplace_transform":
            f = transform_text(rng)
            out.append(dict(f=f, s=rng.choice([positive(rng), 3.0000000000000004, 1e300, 1e-300, short(rng, 3, 5, 4)])))
        elif key == "laplace_time_shift":
            out.append(dict(f=transform_text(rng), c=rng.choice([0.0, 5e-324, 1e300, positive(rng)]),
                            s=rng.choice([positive(rng), 1e-300, 1e300, short(rng, 3, 5, 4)])))
        elif key == "inverse_laplace_transform":
            out.append(dict(F=rational_text(rng), t=rng.choice([0.0, 5e-324, 1e-300, 1.0, 40.0, short(rng, 0, 10, 6)])))
        elif key == "partial_fraction_residues":
            out.append(dict(F=rational_text(rng)))
        elif key == "convolution_integral":
            out.append(dict(f=transform_text(rng), g=transform_text(rng), t=rng.choice([0.0, 5e-324, 1.0, 40.0, 1e3])))
    return out


SPECIAL = {}
for k in ("second_order_homogeneous_ivp", "characteristic_roots", "cauchy_euler_ivp", "undetermined_coefficients_polynomial",
          "undetermined_coefficients_exponential"):
    SPECIAL[k] = lambda key, rng: special_second_order(key, rng) + (special_linear(key, rng) if key in (
        "characteristic_roots", "second_order_homogeneous_ivp") else [])
for k in ("forced_oscillator_ivp", "undamped_resonance", "steady_state_amplitude", "practical_resonance", "simple_harmonic_motion",
          "damped_oscillator_parameters"):
    SPECIAL[k] = special_forced
SPECIAL["boundary_value_problem"] = lambda key, rng: special_bvp(rng)
for k in ("linear_first_order", "linear_first_order_exponential_forcing", "mixing_tank", "newton_cooling_time",
          "newton_cooling_temperature", "newton_cooling_constant", "radiometric_age", "logistic_value", "logistic_inflection",
          "logistic_harvesting", "separable_power", "quadratic_ode_blowup", "quadratic_drag_velocity", "torricelli_draining",
          "slope_field", "exponential_growth_value", "exponential_time_to_reach", "half_life_decay", "doubling_time",
          "exponential_from_two_points", "gompertz_growth", "linear_drag_velocity", "bernoulli_equation", "autonomous_equilibria"):
    SPECIAL[k] = special_first_order
for k in ("nonlinear_equilibrium_type", "competing_species_equilibrium", "brusselator_hopf", "lotka_volterra_equilibrium",
          "logistic_map_fixed_points", "logistic_map_two_cycle", "logistic_map_lyapunov", "lorenz_equilibria",
          "lorenz_hopf_threshold", "sir_epidemic"):
    SPECIAL[k] = special_dynamics
for k in ONE_STEP:
    SPECIAL[k] = special_steps
SPECIAL["runge_kutta_4_system"] = lambda key, rng: special_pairs(rng)
for k in ("heat_ftcs_steps", "crank_nicolson_steps"):
    SPECIAL[k] = special_heat
for k in ("fourier_sine_coefficient", "heat_equation_series", "wave_equation_string_series", "laplace_equation_rectangle",
          "dalembert_solution", "robin_eigenvalues", "sturm_liouville_eigenvalues"):
    SPECIAL[k] = special_pde
for k in ("euler_error_exponential", "amplification_factor", "explicit_step_limit", "explicit_heat_stability", "cfl_condition"):
    SPECIAL[k] = special_numerical
for k in ("routh_hurwitz", "linear_system_stability", "phase_portrait_2x2", "ode_step_response", "ode_impulse_response",
          "laplace_transform", "laplace_time_shift", "inverse_laplace_transform", "linear_system_solution",
          "partial_fraction_residues", "convolution_integral"):
    SPECIAL[k] = special_linear


# Boundaries between two answers typed as decimals, as a first course types them,
# each with its neighbours a unit in the last typed digit either side: the
# case decided on the values typed (b^2 = 4ac, c^2 = 4mk, tr^2 = 4 det, a
# zero of the Routh array, w^2 = c/a, s a characteristic root, c^2 = 2mk).
# Drawn from no generator, after every other request, so that none of those
# moves.
def typed_boundaries(key):
    return decimal_boundaries(key) + near_one_ratios(key) + beyond_doubles(key)


# A request with one input at each of the values.
def around(base, name, values):
    return [dict(base, **{name: v}) for v in values]


def decimal_boundaries(key):
    if key == "characteristic_roots":
        return (around(dict(a=1, b=0.2), "c", [0.009, 0.01, 0.011]) + around(dict(a=1, c=0.09), "b", [0.59, 0.6, 0.61]) +
                around(dict(a=0.5, b=0.3), "c", [0.044, 0.045, 0.046]) + around(dict(a=4, b=1.2), "c", [0.089, 0.09, 0.091]))
    if key == "second_order_homogeneous_ivp":
        return (around(dict(a=1, b=0.2, y0=1, v0=0, t=30), "c", [0.009, 0.01, 0.011]) +
                around(dict(a=1, b=0.6, y0=2, v0=-0.6, t=12.5), "c", [0.089, 0.09, 0.091]))
    if key == "cauchy_euler_ivp":
        return (around(dict(a=1, b=-0.4, y1=1, v1=0, t=2), "c", [0.48, 0.49, 0.5]) +
                around(dict(a=2, b=0.4, y1=1, v1=0, t=5), "c", [0.31, 0.32, 0.33]))
    if key == "damped_oscillator_parameters":
        return (around(dict(m=0.1, k=10), "c", [1.9, 2, 2.1, 1.999999999999999, 2.000000000000001]) +
                around(dict(m=0.5, k=0.02), "c", [0.19, 0.2, 0.21]) + around(dict(m=2.5, k=0.1), "c", [0.99, 1, 1.01]))
    if key == "undetermined_coefficients_exponential":
        return (around(dict(a=1, b=-0.3, c=0.02, F=1, y0=0, v0=0, t=1), "s", [0.09, 0.1, 0.11, 0.19, 0.2, 0.21]) +
                around(dict(a=1, b=-0.4, c=0.04, F=1, y0=0, v0=0, t=1), "s", [0.19, 0.2, 0.21]))
    if key == "forced_oscillator_ivp":
        return around(dict(a=0.3, b=0, F0=1, w=0.7, y0=0, v0=0, t=3), "c", [0.146, 0.147, 0.148])
    if key == "steady_state_amplitude":
        return around(dict(a=0.3, b=0.1, F0=2, w=0.7), "c", [0.146, 0.147, 0.148])
    if key == "practical_resonance":
        return (around(dict(m=0.1, k=0.2, F0=1), "c", [0.19, 0.2, 0.21]) +
                around(dict(m=0.3, k=0.6, F0=1), "c", [0.59, 0.6, 0.61]))
    if key == "phase_portrait_2x2":
        return [dict(A="[[0.1, 0.2], [%s, 0.3]]" % c) for c in ("-0.04", "-0.05", "-0.06")] + \
               [dict(A="[[-0.3, 0.1], [%s, -0.1]]" % c) for c in ("-0.09", "-0.1", "-0.11")] + \
               [dict(A="[[0.3, 0.6], [0.1, %s]]" % d) for d in ("0.19", "0.2", "0.21")] + \
               [dict(A="[[0.3, 0.2], [-0.7, %s]]" % d) for d in ("-0.29", "-0.3", "-0.31")]
    if key == "linear_system_stability":
        return [dict(A="[[-0.9, 0.1], [%s, 0.03]]" % c) for c in ("-0.26", "-0.27", "-0.28")] + \
               [dict(A="[[0.3, 0.2, 0], [-0.7, %s, 0], [0, 0, -0.5]]" % d) for d in ("-0.29", "-0.3", "-0.31")]
    if key == "routh_hurwitz":
        return [dict(coeffs="1, 0.3, 0.02, %s" % a) for a in ("0.005", "0.006", "0.007")] + \
               [dict(coeffs="1, 0.2, 0.45, %s" % a) for a in ("0.089", "0.09", "0.091")]
    return []


# Logarithms of ratios of typed values next to 1, each with its neighbours a
# unit in the last typed digit either side of the input next to another.
def near_one_ratios(key):
    if key == "newton_cooling_time":
        return (around(dict(T0=20.000001, Ta=20, k=0.1), "T1", [20.0000004, 20.0000005, 20.0000006]) +
                around(dict(T0=37.0000002, Ta=37.0000001, k=0.05), "T1", [37.00000014, 37.00000015, 37.00000016]) +
                around(dict(T0=90, Ta=20, k=0.1), "T1", [20.0, 20.0000001, 20.0000002]))
    if key == "newton_cooling_constant":
        return around(dict(T0=90, Ta=20, t1=0.3), "T1", [89.9999998, 89.9999999, 90.0])
    if key == "radiometric_age":
        return (around(dict(T=10), "p", [0.999999998, 0.999999999, 1.0]) +
                around(dict(T=25.31862017589842), "p", [0.999999999998, 0.999999999999, 1.0]))
    if key == "exponential_from_two_points":
        return (around(dict(t1=0, y1=100, t2=1), "y2", [100.0, 100.000001, 100.000002]) +
                around(dict(t1=100000000, y1=100, t2=100000001), "y2", [100.0, 100.0001, 100.0002]))
    if key == "exponential_time_to_reach":
        return around(dict(y0=100, k=1), "y1", [100.0, 100.000001, 100.000002])
    if key == "logistic_inflection":
        return around(dict(r=0.3, K=0.7), "P0", [0.3499998, 0.3499999, 0.35])
    if key == "gompertz_growth":
        return around(dict(r=1, K=100, t=-20), "y0", [100.0, 100.000001, 100.000002])
    return []


# Boundaries typed with more digits than a double holds, whose neighbours a
# unit in the last typed digit read as the boundary's own double; kept as
# texts, which a JSON number of the record would lose.
def beyond_doubles(key):
    def texts(last_digits, stem):
        return ["%s%s" % (stem, d) for d in last_digits]
    if key == "newton_cooling_time":
        return around(dict(T0="20.00000000000000002", Ta=20, k=0.1), "T1", texts("012", "20.0000000000000000"))
    if key == "radiometric_age":
        return around(dict(T=10), "p", ["0.99999999999999998", "0.99999999999999999", "1.00000000000000000"])
    if key == "logistic_inflection":
        return around(dict(r=0.3, K=0.7), "P0", ["0.34999999999999998", "0.34999999999999999", "0.35000000000000000"])
    if key == "logistic_map_fixed_points":
        return [dict(r=r) for r in ("0.9999999999999999", "1.0000000000000000", "1.0000000000000001",
                                    "2.9999999999999999", "3.0000000000000000", "3.0000000000000001",
                                    "3.9999999999999999", "4.0000000000000000", "4.0000000000000001")]
    if key == "logistic_map_two_cycle":
        return [dict(r=r) for r in ("2.9999999999999999", "3.0000000000000000", "3.0000000000000001")]
    if key == "lorenz_equilibria":
        return around(dict(sigma=10, beta=2.6666666666666665), "rho",
                      ["0.9999999999999999", "1.0000000000000000", "1.0000000000000001"])
    if key == "amplification_factor":
        h = ["0.79999999999999999", "0.80000000000000000", "0.80000000000000001"]
        return around(dict(method="euler", lam=-2.5), "h", h) + around(dict(method="backward euler", lam=2.5), "h", h)
    if key == "competing_species_equilibrium":
        return around(dict(b11=1.1, b12=0.7, a2=0.3, b21=0.2, b22=0.7), "a1",
                      ["0.29999999999999999", "0.30000000000000000", "0.30000000000000001"])
    if key == "practical_resonance":
        return around(dict(m=0.15, k=0.3, F0=2), "c", ["0.29999999999999999", "0.30000000000000000", "0.30000000000000001"])
    if key == "backward_euler_method":
        return (around(dict(f="-0.3*y", t0=0, y0=1, n=2), "h", texts("234", "3.333333333333333")) +
                around(dict(f="-0.4*y", t0=0, y0=1, n=2), "h", ["2.4999999999999999", "2.5000000000000000", "2.5000000000000001"]))
    return []


def texts_for(key, rng):
    """Fresh text inputs for an ordinary draw of a capability that takes text."""
    if key in ONE_STEP:
        return dict(f=step_f(rng))
    if key == "runge_kutta_4_system":
        f, g = pair_f(rng)
        return dict(f=f, g=g)
    if key == "slope_field":
        return dict(f=step_f(rng))
    if key == "autonomous_equilibria":
        return dict(f=equilibria_poly(rng))
    if key == "nonlinear_equilibrium_type":
        return jacobian_pair(rng)
    if key in ("laplace_transform", "laplace_time_shift"):
        return dict(f=transform_text(rng))
    if key == "convolution_integral":
        return dict(f=transform_text(rng), g=transform_text(rng))
    if key in ("inverse_laplace_transform", "partial_fraction_residues"):
        return dict(F=rational_text(rng))
    return {}


def ordinary(cap, rng):
    """Ordinary inputs: numbers from the declaration, texts, vectors and matrices from the family's own pools."""
    key = cap["procedure"]["key"]
    req = base_inputs(cap, rng)
    req.update(texts_for(key, rng))
    if key in ONE_STEP or key == "runge_kutta_4_system":
        req.update(h=log_uniform(rng, 1e-4, 1, 6), n=rng.choice([1, 2, 10, 50, 100, rng.randrange(1, 1001), 2000]),
                   t0=rng.choice([0.0, signed(rng)]))
    if key in ("heat_ftcs_steps", "crank_nicolson_steps"):
        req.update(u=grid(rng, rng.choice([3, 4, 5, 8, 20, 50]), "random"), r=short(rng, 0.01, 2, 6), n=rng.randrange(1, 301))
    if key in ("heat_equation_series", "wave_equation_string_series", "fourier_sine_coefficient"):
        req["f"] = series_profile(rng, req["L"])
        if "x" in req:
            req["x"] = req["L"] * rng.random()
        if key == "wave_equation_string_series" and rng.random() < 0.5:
            req["g"] = series_profile(rng, req["L"])
    if key == "laplace_equation_rectangle":
        req.update(f=series_profile(rng, req["a"]), x=req["a"] * rng.random(), y=req["b"] * rng.random())
    if key == "dalembert_solution":
        req.update(f=rng.choice(["sin(x)", "exp(-x^2)", "cos(%s*x)" % short(rng, 0.01, 2, 3)]),
                   g=rng.choice(["0", "exp(-(%s)*x^2)" % short(rng, 0.01, 2, 3), "1/(1 + x^2)"]))
    if key == "undetermined_coefficients_polynomial":
        req["p"] = [float("%.6g" % signed(rng)) for _ in range(rng.randrange(1, 5))]
    if key == "routh_hurwitz":
        req["coeffs"] = [float("%.4g" % signed(rng)) for _ in range(rng.randrange(2, 9))]
    if key in ("linear_system_stability", "linear_system_solution"):
        n = rng.randrange(1, 6)
        req["A"] = matrix(rng, n, "random")
        if key == "linear_system_solution":
            req["x0"] = [float("%.4g" % signed(rng)) for _ in range(n)]
    if key == "phase_portrait_2x2":
        req["A"] = matrix(rng, 2, "random")
    if key == "logistic_map_lyapunov":
        req["n"] = 2 * rng.randrange(1, 5000)
    if key == "cauchy_euler_ivp":
        req["t"] = abs(req["t"]) or 1.0
    consistent(key, req, rng)
    return req


def consistent(key, req, rng):
    """Ties between inputs that the declaration states in words: ends in order, a target between two
    temperatures, fractions that sum to at most 1, an equilibrium inside the quadrant."""
    if key == "boundary_value_problem":
        req["xb"] = req["xa"] + positive(rng)
        req["x"] = req["xa"] + (req["xb"] - req["xa"]) * rng.random()
    elif key == "mixing_tank":
        req["A0"] = abs(req["A0"])
    elif key in ("newton_cooling_time", "newton_cooling_constant"):
        req["T1"] = req["Ta"] + (req["T0"] - req["Ta"]) * rng.uniform(0.01, 0.99)
    elif key == "logistic_inflection":
        req["P0"] = req["K"] * rng.uniform(0.001, 0.499)
    elif key == "exponential_time_to_reach":
        req["y1"] = math.copysign(req["y1"], req["y0"])
        req["k"] = math.copysign(req["k"], math.log(abs(req["y1"] / req["y0"])) if req["y0"] and req["y1"] else 1.0)
    elif key == "exponential_from_two_points":
        req["y2"] = math.copysign(req["y2"], req["y1"])
    elif key == "competing_species_equilibrium":
        x, y = positive(rng), positive(rng)
        req["a1"] = req["b11"] * x + req["b12"] * y
        req["a2"] = req["b21"] * x + req["b22"] * y
    elif key == "lorenz_hopf_threshold":
        req["sigma"] = req["beta"] + 1 + positive(rng)
    elif key == "sir_epidemic":
        req["S0"] = short(rng, 0.01, 1, 6)
        req["I0"] = short(rng, 1e-6, 1 - req["S0"], 6) if req["S0"] < 1 else 1e-6
        req["S0"] = min(req["S0"], 1 - req["I0"])
    elif key == "linear_system_solution":
        req["t"] = short(rng, -3, 3, 6)
    elif key == "laplace_time_shift":
        req["s"] = short(rng, 2, 20, 4)
    elif key == "undetermined_coefficients_polynomial":
        req["t"] = short(rng, -5, 5, 6)


def requests_of(cap):
    key = cap["procedure"]["key"]
    rng = random.Random(zlib.crc32(key.encode()))
    out = list(worked_requests(cap))
    out += [ordinary(cap, rng) for _ in range(N_RANDOM)]
    out += with_edges(cap, rng, lambda: ordinary(cap, rng), N_EDGE)
    out += SPECIAL[key](key, rng)
    seen, unique = set(), []

    def add(r):
        text = json.dumps(r, sort_keys=True)
        if text not in seen:
            seen.add(text)
            unique.append({"key": key, "inputs": r, "clock": False})

    for r in out:
        add(r)
    # A capability of few inputs repeats itself at the edges: more ordinary draws make up the count.
    for _ in range(400):
        if len(unique) >= N_LEAST:
            break
        add(ordinary(cap, rng))
    for r in typed_boundaries(key):
        add(r)
    return unique


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "requests.jsonl")
    lines = []
    for cap in load_capabilities():
        lines += [json.dumps(r, separators=(",", ":")) for r in requests_of(cap)]
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("%d requests -> %s" % (len(lines), target))


if __name__ == "__main__":
    main()
