#!/bin/sh
# Exponential decay y(t) = A exp(-k t) + C at t = 0.5, 1.0, ..., 10.0 (twenty times),
# with A, k and C read from par.in, written by qorkald from par.tpl.
awk '{ v[$1] = $2 }
     END { for (i = 1; i <= 20; i++) printf "%.10e\n", v["A"] * exp(-v["k"] * 0.5 * i) + v["C"] }' \
  par.in > out.dat
