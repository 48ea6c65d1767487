"""Independent reference values for the backward Euler steps of an f polynomial in y
(polynomial_step_test.cpp, numerical_test.cpp). Run: python3 backward_euler_reference.py

Each step's equation Y - y_k - h f(t_(k+1), Y) = 0 is solved exactly: its
real roots by a Sturm chain and bisection on fractions, and the step by
numerical continuation in s from 0 to h of Y - s f(t_(k+1), Y) = y_k from
Y = y_k at 60 digits, which either reaches s = h at a root or turns back
(1 - s df/dy falls to 0) first.
"""
from fractions import Fraction as Q
from decimal import Decimal as D, getcontext
getcontext().prec = 80

def trim(p):
    p = list(p)
    while p and p[-1] == 0: p.pop()
    return p

def ev(p, x):
    r = 0
    for c in reversed(p): r = r * x + c
    return r

def deriv(p): return trim([i * p[i] for i in range(1, len(p))])

def rem(a, b):
    a = trim(a)
    while len(a) >= len(b) and a:
        c = a[-1] / b[-1]; k = len(a) - len(b)
        for i in range(len(b)): a[k + i] -= c * b[i]
        a = trim(a)
    return a

def sturm(p):
    ch = [trim(p), deriv(p)]
    while len(ch[-1]) > 1:
        r = rem(ch[-2], ch[-1])
        if not r: break
        ch.append([-c for c in r])
    return ch

def var(ch, x):
    s = [ev(q, x) for q in ch]; s = [v for v in s if v != 0]
    return sum(1 for a, b in zip(s, s[1:]) if (a > 0) != (b > 0))

def gcd(a, b):
    a, b = trim(a), trim(b)
    while b:
        a, b = b, rem(a, b)
    return [c / a[-1] for c in a]

def quotient(a, b):
    a = trim(a); q = [Q(0)] * (len(a) - len(b) + 1)
    while len(a) >= len(b) and a:
        c = a[-1] / b[-1]; k = len(a) - len(b); q[k] = c
        for i in range(len(b)): a[k + i] -= c * b[i]
        a = trim(a)
    return q

def real_roots(p, eps=Q(1, 10**45)):
    """Distinct real roots of p, ascending, each within eps of its size (of 1e-1000 next to 0)."""
    p = trim(p)
    g = gcd(p, deriv(p))
    if len(g) > 1: p = quotient(p, g)
    ch = sturm(p)
    B = 1 + sum(abs(c) for c in p[:-1]) / abs(p[-1])
    out = []
    def go(lo, hi):  # roots in (lo, hi]
        n = var(ch, lo) - var(ch, hi)
        if n == 0: return
        if n == 1:
            # A root at hi (0 among them) is no bracket's to narrow.
            if ev(p, hi) == 0: out.append(hi); return
            a, b = lo, hi
            while b - a >= eps * max(abs(a), abs(b)) or (a < 0 < b and b - a >= Q(1, 10**1000)):
                m = (a + b) / 2
                if ev(p, m) == 0: out.append(m); return
                if var(ch, a) - var(ch, m) == 1: b = m
                else: a = m
            out.append((a + b) / 2); return
        m = (lo + hi) / 2
        go(lo, m); go(m, hi)
    go(-B, B)
    return sorted(out)

def dec(q): return D(q.numerator) / D(q.denominator)

def branch(phi, y, h):
    """('root', Y) where the continuation from (s, Y) = (0, y) reaches s = h, else ('turn', s, Y).
    At an equilibrium (f(t, y) = 0) the branch is Y = y for every s; others cross it where 1 - s df/dy = 0,
    which is no turn."""
    if ev(phi, y) == 0: return ('root', dec(y))
    phi_d = [dec(c) for c in phi]; dphi = deriv(phi_d)
    yd, hd = dec(y), dec(h)
    s, Y = D(0), yd
    ds = hd / 1000
    tiny = hd * D(10) ** -50
    while s < hd:
        s1 = min(s + ds, hd)
        Z = Y + (s1 - s) * ev(phi_d, Y) / (1 - s * ev(dphi, Y))
        ok = False
        for _ in range(80):
            g = Z - yd - s1 * ev(phi_d, Z); gp = 1 - s1 * ev(dphi, Z)
            if gp <= 0: break
            step = g / gp; Z -= step
            if abs(step) <= D(10) ** -70 * (1 + abs(Z)): ok = True; break
        if ok and 1 - s1 * ev(dphi, Z) > 0 and abs(Z - Y) < D(1) / 8 * (1 + abs(Y)):
            s, Y = s1, Z; ds = min(ds * 2, hd)
        else:
            ds /= 2
            if ds < tiny: return ('turn', s, Y)
    return ('root', Y)

def step(coeffs_at, t, y, h):
    phi = trim(coeffs_at(t))
    g = [-h * c for c in phi] + [Q(0)] * max(0, 2 - len(phi))
    g[0] -= y; g[1] += 1
    g = trim(g)
    roots = real_roots(g)
    b = branch(phi, y, h)
    if len(roots) == 1:
        return 'one', roots[0], roots, b
    if b[0] == 'root':
        # At an equilibrium the step is y itself, exactly.
        taken = y if ev(phi, y) == 0 else min(roots, key=lambda r: abs(dec(r) - b[1]))
        return 'branch', taken, roots, b
    return ('none' if not roots else 'turns'), None, roots, b

def run(coeffs_at, t0, y0, h, n):
    """The run of n steps: ('answer', y_n, named) or ('refused', step, roots, turn)."""
    y = y0; named = None
    for k in range(n):
        kind, Y, roots, b = step(coeffs_at, t0 + (k + 1) * h, y, h)
        if kind in ('one', 'branch'):
            if kind == 'branch' and named is None:
                nearest = min(roots, key=lambda r: abs(r - Y))
                named = (k + 1, [r for r in roots if r is not nearest])
            y = Y
        else:
            return ('refused', k + 1, kind, roots, b)
    return ('answer', y, named)

def g12(x): return float('%.12g' % float(x))


def main():
    steps = [
        ("y**3", [0, 0, 0, 1], "0.5", "0.5", "1"), ("y**3", [0, 0, 0, 1], "1", "1", "0.385"),
        ("y**3", [0, 0, 0, 1], "1", "1", "0.3849"), ("y**2", [0, 0, 1], "0.25", "0.25", "1"),
        ("y**2", [0, 0, 1], "0.5", "0.5", "0.5"), ("y**2", [0, 0, 1], "1", "1", "1"),
        ("y**2", [0, 0, 1], "1", "1", "-2"), ("-0.5*y**2", [0, 0, Q(-1, 2)], "0.5", "0.5", "3"),
        ("-y**2", [0, 0, -1], "1", "1", "-0.2"), ("y*(1 - y)", [0, 1, -1], "2", "2", "1"),
        ("y**5 - 3*y**3 + y", [0, 1, 0, -3, 0, 1], "0", "3", "0.1"),
        ("y - y**3", [0, 1, 0, -1], "0", "2", "0"),
        ("y**3 - 2*y", [0, -2, 0, 1], "1", "1", "2.0000000000000000001"),
        ("y**3 - 2*y", [0, -2, 0, 1], "1", "1", "1.9999999999999999999"),
        ("y**3 - 2*y", [0, -2, 0, 1], "1", "1", "1.999999999999"),
        ("y**3 - 2*y", [0, -2, 0, 1], "1", "1", "-1.999999999999"),
        ("y**2", [0, 0, 1], "0.5", "0.5", "0.4999999999999"),
        ("y**2", [0, 0, 1], "0.5", "0.5", "0.499999999999999999"),
        ("y**2", [0, 0, 1], "0.5", "0.5", "0.500000000000000001"),
        ("1.541*y**5 - 1.028*y**2 - 2.028", [Q("-2.028"), 0, Q("-1.028"), 0, 0, Q("1.541")], "1.0922", "0.469", "1.001"),
        ("y**5 + 2*y**4 - y**3 - 3*y**2 + 2", [2, 0, -3, -1, 2, 1], "0", "1", "-1.9"),
    ]
    for text, c, t, h, y in steps:
        kind, Y, roots, b = step(lambda t, c=c: [Q(x) for x in c], Q(t), Q(y), Q(h))
        print(text, "t =", t, "h =", h, "y =", y, ":", kind, "root", None if Y is None else repr(float(Y)),
              "roots", [repr(float(r)) for r in roots], b[0], [format(v, ".17g") for v in b[1:]])
    quintic = lambda t: [Q("-2.028"), 0, Q("-1.028"), 0, 0, Q("1.541")]
    runs = [
        ("y^3 - 2*y", lambda t: [0, Q(-2), 0, Q(1)], "0", "2.0000000000000000001", "1", 1),
        ("y^3 - 2*y", lambda t: [0, Q(-2), 0, Q(1)], "0", "1.9999999999999999999", "1", 1),
        ("y^3 - 2*y", lambda t: [0, Q(-2), 0, Q(1)], "0", "1.999999999999", "1", 1),
        ("1.541*y^5 - 1.028*y^2 - 2.028", quintic, "0.6232", "1.001", "0.469", 1),
        ("1.541*y^5 - 1.028*y^2 - 2.028", quintic, "0.6232", "1.001", "0.469", 2),
        ("1.541*y^5 - 1.028*y^2 - 2.028", quintic, "0.6232", "1.001", "0.469", 3),
        ("y^2", lambda t: [0, 0, Q(1)], "0", "0.4999999999999", "0.5", 1),
        ("-0.5*y*y", lambda t: [0, 0, Q(-1, 2)], "0", "3", "0.5", 1),
        ("-0.5*y*y", lambda t: [0, 0, Q(-1, 2)], "0", "3.0000000000000000001", "0.5", 1),
        ("y*y", lambda t: [0, 0, Q(1)], "0", "1", "0.1", 5),
        ("y*(1 - y)", lambda t: [0, Q(1), Q(-1)], "0", "0.5", "0.1", 10),
        ("y^3", lambda t: [0, 0, 0, Q(1)], "0", "1", "0.5", 1),
        ("t*y^2 - y", lambda t: [0, Q(-1), t], "0", "2", "0.25", 4),
        ("y^2", lambda t: [0, 0, Q(1)], "0", "0.75", "0.25", 2),
        ("y^2", lambda t: [0, 0, Q(1)], "0", "0.75000000000000001", "0.25", 2),
        ("y^2", lambda t: [0, 0, Q(1)], "0", "0.74999999999999999", "0.25", 2),
    ]
    for text, f, t0, y0, h, n in runs:
        r = run(f, Q(t0), Q(y0), Q(h), n)
        if r[0] == "answer":
            print(text, "y0 =", y0, "h =", h, "n =", n, ": y_n", repr(g12(r[1])),
                  "named", r[2] and (r[2][0], [repr(g12(x)) for x in r[2][1]]))
        else:
            _, k, kind, roots, b = r
            print(text, "y0 =", y0, "h =", h, "n =", n, ": refused at step", k, kind,
                  [format(float(x), ".10g") for x in roots], b[0], [format(v, ".7g") for v in b[1:]])


if __name__ == "__main__":
    main()
